// One partition of a parallel run: it connects the proxy gates to the gates
// they stand for, delivers the messages that arrive from other partitions,
// and carries errors and terminations between the partitions.
#ifndef CORVEX_PARSIM_CPARSIMPARTITION_H
#define CORVEX_PARSIM_CPARSIMPARTITION_H

#include <deque>
#include <vector>

#include "sim/cobject.h"

class cSimulation;
class cParsimCommunications;
class cParsimSynchronizer;
class cCommBuffer;
class cMessage;
class cException;

/**
 * The runtime shell creates it with the communications object and the
 * synchronizer (neither owned), then per run calls prepareRun() after the
 * network is set up and before the synchronizer starts, concludeRun() at
 * the end, and closeDown() at shut-down.
 *
 * prepareRun() is a barrier: every partition waits until it has every other
 * partition's gate table. Buffers that a partner sends for the new run after
 * its table (its first messages) are kept for the synchronizer; what a
 * partner sent before its table belongs to the run before, and is dropped,
 * except an error, which stops this run too. "parsim-debug" (default true)
 * traces every message that leaves.
 */
class cParsimPartition : public cPolymorphic
{
  protected:
    cSimulation *sim = nullptr;
    cParsimCommunications *comm = nullptr;
    cParsimSynchronizer *synch = nullptr;
    bool debug = true;

    struct KeptBuffer {
        int tag;
        int source;
        std::vector<char> data;
    };
    // Buffers that arrived for the synchronizer during the gate table exchange.
    std::deque<KeptBuffer> early;
    // Buffers that a partner sent after its part of this run was over, for
    // the next table exchange.
    std::deque<KeptBuffer> nextRun;

    static KeptBuffer copyOf(cCommBuffer *buffer, int tag, int source);
    static void restore(cCommBuffer *buffer, const KeptBuffer &kept);

  public:
    cParsimPartition();
    ~cParsimPartition() noexcept(false) override {}

    void attach(cSimulation *simul, cParsimCommunications *commlayer, cParsimSynchronizer *sync);
    cParsimCommunications *communications() const { return comm; }
    cParsimSynchronizer *synchronizer() const { return synch; }

    void prepareRun();
    void concludeRun() {}
    // Tells the others that this process is going away, then stops the transport.
    void closeDown();
    void connectRemoteGates();

    // Called by a proxy gate: passes the message to the synchronizer.
    virtual void forwardOutgoingMessage(cMessage *msg, int procId, int moduleId, int gateId, void *data);
    // Buffers the synchronizer does not handle itself: terminations and errors.
    virtual void processReceivedBuffer(cCommBuffer *buffer, int tag, int sourceProcId);
    // Delivers a message that arrived from another partition to the local gate it is for.
    virtual void deliverReceivedMessage(cMessage *msg, int moduleId, int gateId, int sourceProcId);
    // Pass the exception's text on to every other partition; never raise.
    virtual void broadcastTermination(cException *e);
    virtual void broadcastError(cException *e);

    // Takes the earliest buffer kept from the gate table exchange; false when none is left.
    bool takeEarlyBuffer(cCommBuffer *buffer, int &tag, int &source);
    // Keeps a buffer that a partner sent after it had finished this run (the
    // synchronizer knows when): the next run's table exchange takes it first.
    void keepForNextRun(cCommBuffer *buffer, int tag, int source);
};

#endif
