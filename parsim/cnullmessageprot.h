// Conservative synchronization of a parallel run with null messages: every
// partition promises each other one a time before which it will send it
// nothing more, and executes an event only when the promises it holds are
// past it.
#ifndef CORVEX_PARSIM_CNULLMESSAGEPROT_H
#define CORVEX_PARSIM_CNULLMESSAGEPROT_H

#include <vector>

#include "parsim/cparsimprotocolbase.h"

class cNMPLookahead;

/**
 * Promises (EOT, earliest output time) go out as null messages from a
 * "resendEOT-<i>" event per partner, or ride on an outgoing message; a
 * partner's latest promise (EIT, earliest input time) is the time of its
 * "EIT-<i>" event, at which this partition blocks until the partner moves
 * the promise on. Both kinds of event live in the future event set for the
 * whole run (message kinds -1002 and -1001); getNextEvent() never returns
 * them. A partner's promise moves on by "laziness" times the lookahead
 * ("parsim-nullmessageprotocol-laziness", default 0.5, must be positive).
 *
 * With a simulation time limit, the partitions end the run together: a
 * partition with nothing left to execute below the limit, and nothing that
 * could arrive below it, says so to the others (TAG_RUN_END) and waits for
 * theirs; then each names its first event at or past the limit
 * (TAG_RUN_END_CANDIDATE), and only the earliest of these (by time, then
 * priority, then partition id) is executed, as the sequential run executes
 * just the first event at or past the limit. The run then ends everywhere
 * with "Simulation time limit reached", and no partition passes its ending
 * on to the others.
 *
 * At the end of a run it prints how many messages and null messages it sent
 * and how often it blocked.
 */
class cNullMessageProtocol : public cParsimProtocolBase
{
  protected:
    enum { MK_PARSIM_EIT = -1001, MK_PARSIM_RESENDEOT = -1002 };

    struct PartitionInfo {
        cMessage *eitEvent = nullptr;
        cMessage *eotEvent = nullptr;
        simtime_t lastEotSent = 0;
        // The EIT and resend-EOT events are moved lazily, when they come
        // first: a message carrying a promise costs no event moves. These
        // are the times they are due for.
        simtime_t eit = 0;
        simtime_t nextResend = 0;
        bool runEnded = false;  // has sent TAG_RUN_END
        // its first event at or past the time limit (TAG_RUN_END_CANDIDATE)
        bool candidateKnown = false;
        bool hasCandidate = false;
        simtime_t candidateTime = 0;
        int candidatePriority = 0;
    };
    std::vector<PartitionInfo> segInfo;
    double laziness = 0.5;
    bool debug = true;
    cNMPLookahead *lookaheadcalc = nullptr;

    // what the run cost, printed at its end
    long messagesSent = 0, promisesCarried = 0, nullMessagesSent = 0, timesBlocked = 0;

    // events between two looks at what has arrived (a power of 2)
    enum { DRAIN_INTERVAL = 32 };
    unsigned eventsSinceDrain = 0;

    enum EndState { RUNNING, ENDING, FINAL_EVENT, ENDED };
    EndState endState = RUNNING;
    bool candidateSent = false;

    int numPartitions() const { return (int)segInfo.size(); }
    bool isEIT(const cMessage *msg) const;
    bool isResendEOT(const cMessage *msg) const;
    // Takes an internal event out of the future event set (if it is there).
    void unschedule(cMessage *event);
    void deleteInternalEvents();
    void partnerEndedRun(int procId, cCommBuffer *buffer);
    void candidateReceived(int procId, cCommBuffer *buffer);
    // Ending the run at the time limit (see above); null when the user
    // interface asked for control back meanwhile.
    cMessage *beginEnding();
    cMessage *continueEnding();

  public:
    cNullMessageProtocol();
    ~cNullMessageProtocol() noexcept(false) override;

    void attachContext(cSimulation *simul, cParsimPartition *seg, cParsimCommunications *commlayer) override;
    void startRun() override;
    void endRun() override;
    cMessage *getNextEvent() override;
    void sendOutgoingMessage(cMessage *msg, int procId, int moduleId, int gateId, void *data) override;
    void dispatchReceivedBuffer(cCommBuffer *buffer, int tag, int sourceProcId) override;
    bool runEndedEverywhere() const override { return endState == FINAL_EVENT || endState == ENDED; }

    virtual void acceptEIT(int procId, simtime_t eit);
    virtual void emitNullMessage(int procId, simtime_t t);
    virtual void moveEvent(cMessage *event, simtime_t t);

    cNMPLookahead *lookahead() const { return lookaheadcalc; }
};

#endif
