/*
 * Gives a synchronizer the simulation, partition and transport it works with.
 */
#include "parsim/cparsimsynchr.h"

void cParsimSynchronizer::attachContext(cSimulation *simul, cParsimPartition *seg, cParsimCommunications *commlayer)
{
    setSimulation(simul);
    partition = seg;
    comm = commlayer;
}
