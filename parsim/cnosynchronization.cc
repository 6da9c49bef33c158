/*
 * Takes in pending arrivals before handing out the earliest queued event, blocks only when the
 * queue is empty, and returns null if that wait fails.
 */
#include "parsim/cnosynchronization.h"

#include "sim/cclassregister.h"
#include "sim/cenvir.h"
#include "sim/cmessage.h"
#include "sim/csimulation.h"

Register_Class(cNoSynchronization);

cMessage *cNoSynchronization::getNextEvent()
{
    if (!sim->msgQueue.empty()) {
        drainIncoming();
        return sim->msgQueue.peekFirst();
    }
    ev.printf("no local events, waiting for something to arrive from other partitions\n");
    if (!waitIncoming())
        return nullptr;
    return sim->msgQueue.peekFirst();
}
