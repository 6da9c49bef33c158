// The scheduler of a parallel run: besides choosing the next event it
// sends the messages that leave this partition and takes in what arrives.
#ifndef CORVEX_PARSIM_CPARSIMSYNCHR_H
#define CORVEX_PARSIM_CPARSIMSYNCHR_H

#include "sim/cscheduler.h"
#include "sim/simtime.h"

class cParsimPartition;
class cParsimCommunications;
class cMessage;

/**
 * Created by class name ("parsim-synchronization-class") and installed as
 * the simulation's scheduler. The partition and the communications object
 * are not owned. getNextEvent() may return null (nothing to do now: the
 * user interface asked for control back while the synchronizer waited).
 */
class cParsimSynchronizer : public cScheduler
{
  protected:
    cParsimPartition *partition = nullptr;
    cParsimCommunications *comm = nullptr;
    simtime_t simTimeLimit = 0;

  public:
    virtual void attachContext(cSimulation *simul, cParsimPartition *seg, cParsimCommunications *commlayer);
    // Packs and sends a message that left through a proxy gate (data is the
    // gate's synchronizer data). The message stays the caller's.
    virtual void sendOutgoingMessage(cMessage *msg, int procId, int moduleId, int gateId, void *data) = 0;

    // The run's simulation time limit (0: none), set before startRun(). A
    // synchronizer may use it to end the run in every partition at once.
    virtual void setSimTimeLimit(simtime_t limit) { simTimeLimit = limit; }
    // True when the run has ended in every partition by agreement, so that
    // its ending need not be passed on to the other partitions.
    virtual bool runEndedEverywhere() const { return false; }
};

#endif
