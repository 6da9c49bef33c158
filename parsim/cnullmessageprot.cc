#include "parsim/cnullmessageprot.h"

#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>

#include "parsim/cnmplookahead.h"
#include "parsim/cparsimcomm.h"
#include "parsim/cparsimpartition.h"
#include "parsim/parsimtags.h"
#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cconfiguration.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmessage.h"
#include "sim/csimulation.h"

Register_Class(cNullMessageProtocol);

namespace {
// Gives a buffer back to the transport however the scope is left.
struct BufferGuard {
    cParsimCommunications *comm;
    cCommBuffer *buffer;
    explicit BufferGuard(cParsimCommunications *c) : comm(c), buffer(c->newBuffer()) {}
    ~BufferGuard() { comm->releaseBuffer(buffer); }
    BufferGuard(const BufferGuard &) = delete;
    BufferGuard &operator=(const BufferGuard &) = delete;
};

const char *nameOf(const cMessage *msg)
{
    return msg->name() ? msg->name() : "";
}
// An EIT or resend-EOT event. The future event set owns it while it is
// scheduled and deletes it when it is emptied, as when the network goes
// before the run has ended (a user interface closed in the middle of a
// run): the protocol's pointer to it is then cleared, so that the protocol
// neither takes it out of the set nor deletes it again. The protocol always
// deletes its events before its table of partners changes or goes.
class InternalEvent : public cMessage
{
    cMessage **slot;

  public:
    InternalEvent(const char *name, int kind, cMessage **slot) : cMessage(name, kind), slot(slot) {}
    ~InternalEvent() override
    {
        if (*slot == this)
            *slot = nullptr;
    }
};

}  // namespace

cNullMessageProtocol::cNullMessageProtocol()
{
    std::string lookaheadClass = "cLinkDelayLookahead";
    if (cConfiguration *cfg = ev.config()) {
        laziness = cfg->getAsDouble("General", "parsim-nullmessageprotocol-laziness", 0.5);
        debug = cfg->getAsBool("General", "parsim-debug", true);
        lookaheadClass = cfg->getAsString("General", "parsim-nullmessageprotocol-lookahead-class", "cLinkDelayLookahead");
    }
    // Promises must move on: with no laziness a partner would be sent the
    // same promise over and over without the clock ever advancing.
    if (!(laziness > 0))
        throw cRuntimeError("cNullMessageProtocol: parsim-nullmessageprotocol-laziness=%g: must be greater than 0",
                            laziness);
    cPolymorphic *obj = createOne(lookaheadClass.c_str());
    lookaheadcalc = dynamic_cast<cNMPLookahead *>(obj);
    if (!lookaheadcalc) {
        delete obj;
        throw cRuntimeError("Class \"%s\" is not subclassed from cNMPLookahead", lookaheadClass.c_str());
    }
}

cNullMessageProtocol::~cNullMessageProtocol() noexcept(false)
{
    deleteInternalEvents();
    delete lookaheadcalc;
}

void cNullMessageProtocol::attachContext(cSimulation *simul, cParsimPartition *seg, cParsimCommunications *commlayer)
{
    cParsimProtocolBase::attachContext(simul, seg, commlayer);
    lookaheadcalc->setContext(simul, seg, commlayer);
}

// Both kinds of internal event carry their partner's id in the context pointer.
static int partnerOf(const cMessage *msg)
{
    return (int)(intptr_t)msg->contextPointer();
}

bool cNullMessageProtocol::isEIT(const cMessage *msg) const
{
    if (msg->kind() != MK_PARSIM_EIT)
        return false;
    int procId = partnerOf(msg);
    return procId >= 0 && procId < numPartitions() && segInfo[procId].eitEvent == msg;
}

bool cNullMessageProtocol::isResendEOT(const cMessage *msg) const
{
    if (msg->kind() != MK_PARSIM_RESENDEOT)
        return false;
    int procId = partnerOf(msg);
    return procId >= 0 && procId < numPartitions() && segInfo[procId].eotEvent == msg;
}

void cNullMessageProtocol::unschedule(cMessage *event)
{
    if (event && event->isScheduled() && sim)
        sim->msgQueue.get(event);
}

void cNullMessageProtocol::deleteInternalEvents()
{
    for (PartitionInfo &seg : segInfo) {
        for (cMessage **event : {&seg.eitEvent, &seg.eotEvent}) {
            if (!*event)
                continue;
            cMessage *e = *event;
            unschedule(e);
            delete e;  // clears *event
            *event = nullptr;
        }
    }
}

void cNullMessageProtocol::moveEvent(cMessage *event, simtime_t t)
{
    unschedule(event);
    event->setArrivalTime(t);
    sim->msgQueue.insert(event);
}

void cNullMessageProtocol::startRun()
{
    ev.printf("starting Null Message Protocol...\n");
    deleteInternalEvents();
    int n = comm->partitionCount();
    int self = comm->ownPartitionId();
    segInfo.assign(n, PartitionInfo());
    endState = RUNNING;
    candidateSent = false;
    messagesSent = promisesCarried = nullMessagesSent = timesBlocked = 0;

    char name[32];
    ev.printf("  scheduling 'resend-EOT' events...\n");
    for (int i = 0; i < n; i++) {
        if (i == self)
            continue;
        snprintf(name, sizeof(name), "resendEOT-%d", i);
        cMessage *event = new InternalEvent(name, MK_PARSIM_RESENDEOT, &segInfo[i].eotEvent);
        event->setContextPointer((void *)(intptr_t)i);
        segInfo[i].eotEvent = event;
        moveEvent(event, 0);
    }
    ev.printf("  scheduling 'EIT' events...\n");
    for (int i = 0; i < n; i++) {
        if (i == self)
            continue;
        snprintf(name, sizeof(name), "EIT-%d", i);
        cMessage *event = new InternalEvent(name, MK_PARSIM_EIT, &segInfo[i].eitEvent);
        event->setContextPointer((void *)(intptr_t)i);
        segInfo[i].eitEvent = event;
        moveEvent(event, 0);
    }
    lookaheadcalc->beginLookahead();
    ev.printf("  setup done.\n");
}

void cNullMessageProtocol::endRun()
{
    if (!segInfo.empty())
        ev.printf("cNullMessageProtocol: sent %ld messages to other partitions (%ld carrying a promise) and %ld null "
                  "messages; blocked %ld times\n",
                  messagesSent, promisesCarried, nullMessagesSent, timesBlocked);
    lookaheadcalc->endLookahead();
    deleteInternalEvents();
}

cMessage *cNullMessageProtocol::getNextEvent()
{
    switch (endState) {
    case ENDING:
        return continueEnding();
    case FINAL_EVENT:
    case ENDED:
        endState = ENDED;
        throw cTerminationException(eSIMTIME);
    case RUNNING:
        break;
    }

    cMessageHeap &fes = sim->msgQueue;
    while (true) {
        cMessage *msg = fes.peekFirst();
        while (msg && isResendEOT(msg)) {
            // a message has carried the promise since: not due yet
            PartitionInfo &seg = segInfo[partnerOf(msg)];
            if (msg->arrivalTime() < seg.nextResend)
                moveEvent(msg, seg.nextResend);
            else
                emitNullMessage(partnerOf(msg), msg->arrivalTime());
            msg = fes.peekFirst();
        }
        if (!msg) {
            // Nothing is left here, and no partner can send anything more (a
            // partner still running has its EIT event here): a partition of
            // its own has run out of events, the others have ended the run.
            if (simTimeLimit > 0)
                return beginEnding();
            throw cTerminationException(eNOMOREEVENTS);
        }
        // The first event at or past the limit: nothing earlier is left
        // here, and the promises (EIT events, not before it) say that
        // nothing earlier can come.
        if (simTimeLimit > 0 && msg->arrivalTime() >= simTimeLimit)
            return beginEnding();
        if (!isEIT(msg)) {
            // Take in what has arrived now and then, not only when blocked: a
            // transport whose receive side fills up (MPI's shared-memory
            // queues) would otherwise hold the sender's next send until this
            // partition blocks. Earlier promises also mean less blocking.
            if ((++eventsSinceDrain & (DRAIN_INTERVAL - 1)) == 0) {
                drainIncoming();
                continue;
            }
            return msg;
        }
        // the partner's promise has moved on meanwhile
        PartitionInfo &seg = segInfo[partnerOf(msg)];
        if (seg.eit > msg->arrivalTime()) {
            moveEvent(msg, seg.eit);
            continue;
        }
        if (debug)
            ev.printf("blocking on EIT event `%s'\n", nameOf(msg));
        timesBlocked++;
        if (!waitIncoming())
            return nullptr;
    }
}

void cNullMessageProtocol::sendOutgoingMessage(cMessage *msg, int procId, int moduleId, int gateId, void *data)
{
    // the final event of a run that ends at its time limit: nobody executes anything more
    if (endState != RUNNING)
        return;
    if (procId < 0 || procId >= numPartitions() || procId == comm->ownPartitionId())
        throw cRuntimeError("cNullMessageProtocol: cannot send to procId=%d", procId);
    PartitionInfo &seg = segInfo[procId];
    cCommBuffer *buffer = outBuffer();
    int tag = TAG_CMESSAGE;
    if (!seg.runEnded) {
        simtime_t now = sim->simTime();
        simtime_t la = lookaheadcalc->lookaheadFor(msg, procId, data);
        simtime_t eot = now + la;
        if (eot < seg.lastEotSent)
            throw cRuntimeError("cNullMessageProtocol error: attempt to decrease EOT");
        if (eot > seg.lastEotSent) {
            seg.lastEotSent = eot;
            simtime_t nextResend = now + laziness * la;
            seg.nextResend = nextResend;
            if (debug)
                ev.printf("piggybacking null msg on `%s' to %d, lookahead=%lg, EOT=%lg; next resend at %lg\n",
                          nameOf(msg), procId, (double)la, (double)eot, (double)nextResend);
            buffer->pack((double)eot);
            tag = TAG_CMESSAGE_WITH_NULLMESSAGE;
            promisesCarried++;
        }
    }
    messagesSent++;
    if (tag == TAG_CMESSAGE && debug)
        ev.printf("sending `%s' to %d\n", nameOf(msg), procId);
    buffer->pack(moduleId);
    buffer->pack(gateId);
    buffer->packObject(msg);
    comm->sendBuffer(buffer, tag, procId);
}

void cNullMessageProtocol::emitNullMessage(int procId, simtime_t t)
{
    PartitionInfo &seg = segInfo[procId];
    simtime_t la = lookaheadcalc->lookaheadTo(procId);
    simtime_t eot = t + la;
    simtime_t nextResend = t + la * laziness;
    if (eot < seg.lastEotSent)
        throw cRuntimeError("cNullMessageProtocol error: attempt to decrease EOT");
    if (eot == seg.lastEotSent) {
        // The promise stands (a message carried it already): look again
        // later. With no lookahead it could never move on.
        if (!(nextResend > t))
            throw cRuntimeError("cNullMessageProtocol error: lookahead to procId=%d is zero, the promise to it "
                                "cannot move on",
                                procId);
        seg.nextResend = nextResend;
        moveEvent(seg.eotEvent, nextResend);
        return;
    }
    seg.lastEotSent = eot;
    seg.nextResend = nextResend;
    // an unlimited promise is made once and for all
    if (std::isinf(nextResend))
        unschedule(seg.eotEvent);
    else
        moveEvent(seg.eotEvent, nextResend);
    if (debug)
        ev.printf("sending null msg to %d, lookahead=%lg, EOT=%lg; next resend at %lg\n", procId, (double)la,
                  (double)eot, (double)nextResend);
    cCommBuffer *buffer = outBuffer();
    buffer->pack((double)eot);
    comm->sendBuffer(buffer, TAG_NULLMESSAGE, procId);
    nullMessagesSent++;
}

void cNullMessageProtocol::acceptEIT(int procId, simtime_t eit)
{
    if (debug)
        ev.printf("null msg received from %d, EIT=%lg, rescheduling EIT event\n", procId, (double)eit);
    PartitionInfo &seg = segInfo[procId];
    // once a partner or this partition has ended the run, promises no longer matter
    if (seg.runEnded || endState != RUNNING)
        return;
    // the EIT event follows when it comes first (getNextEvent())
    if (eit > seg.eit)
        seg.eit = eit;
}

void cNullMessageProtocol::dispatchReceivedBuffer(cCommBuffer *buffer, int tag, int sourceProcId)
{
    if (sourceProcId < 0 || sourceProcId >= numPartitions() || sourceProcId == comm->ownPartitionId())
        throw cRuntimeError("cNullMessageProtocol: buffer from invalid procId %d", sourceProcId);
    // A partner that has named its final event candidate is done with this
    // run: what it sends now (its shutting down, or the next run's gate
    // table) is not for this run.
    if (endState == ENDING && segInfo[sourceProcId].candidateKnown) {
        partition->keepForNextRun(buffer, tag, sourceProcId);
        return;
    }
    switch (tag) {
    case TAG_CMESSAGE:
    case TAG_CMESSAGE_WITH_NULLMESSAGE: {
        if (tag == TAG_CMESSAGE_WITH_NULLMESSAGE) {
            double eit;
            buffer->unpack(eit);
            acceptEIT(sourceProcId, eit);
        }
        int moduleId, gateId;
        buffer->unpack(moduleId);
        buffer->unpack(gateId);
        cObject *obj = buffer->unpackObject();
        cMessage *msg = dynamic_cast<cMessage *>(obj);
        if (!msg) {
            std::string cls = obj ? obj->className() : "null";
            delete obj;
            throw cRuntimeError("parallel simulation error: received a %s where a message was expected", cls.c_str());
        }
        acceptReceivedMessage(msg, moduleId, gateId, sourceProcId);
        break;
    }
    case TAG_NULLMESSAGE: {
        double eit;
        buffer->unpack(eit);
        acceptEIT(sourceProcId, eit);
        break;
    }
    case TAG_RUN_END:
        partnerEndedRun(sourceProcId, buffer);
        break;
    case TAG_RUN_END_CANDIDATE:
        candidateReceived(sourceProcId, buffer);
        break;
    default:
        partition->processReceivedBuffer(buffer, tag, sourceProcId);
        break;
    }
    buffer->checkFullyRead();
}

//---- ending the run together at the time limit

void cNullMessageProtocol::partnerEndedRun(int procId, cCommBuffer *buffer)
{
    double limit;
    buffer->unpack(limit);
    PartitionInfo &seg = segInfo[procId];
    if (seg.runEnded)
        throw cRuntimeError("cNullMessageProtocol: procId=%d ended the run twice", procId);
    if (limit != simTimeLimit)
        throw cRuntimeError("cNullMessageProtocol: the partitions disagree on the simulation time limit: %g here, "
                            "%g in procId=%d (check sim-time-limit in the ini files)",
                            (double)simTimeLimit, limit, procId);
    if (debug)
        ev.printf("procId=%d has nothing left to do below the simulation time limit\n", procId);
    seg.runEnded = true;
    // it sends nothing more, so nothing need wait for its promises, nor it for ours
    unschedule(seg.eitEvent);
    unschedule(seg.eotEvent);
}

void cNullMessageProtocol::candidateReceived(int procId, cCommBuffer *buffer)
{
    PartitionInfo &seg = segInfo[procId];
    if (!seg.runEnded || seg.candidateKnown)
        throw cRuntimeError("cNullMessageProtocol: unexpected final event candidate from procId=%d", procId);
    seg.candidateKnown = true;
    seg.hasCandidate = buffer->checkFlag();
    if (seg.hasCandidate) {
        double t;
        buffer->unpack(t);
        buffer->unpack(seg.candidatePriority);
        seg.candidateTime = t;
    }
}

cMessage *cNullMessageProtocol::beginEnding()
{
    if (debug)
        ev.printf("nothing left to do below the simulation time limit: ending the run with the other partitions\n");
    endState = ENDING;
    for (PartitionInfo &seg : segInfo) {
        unschedule(seg.eitEvent);
        unschedule(seg.eotEvent);
    }
    BufferGuard guard(comm);
    guard.buffer->pack((double)simTimeLimit);
    comm->broadcast(guard.buffer, TAG_RUN_END);
    return continueEnding();
}

cMessage *cNullMessageProtocol::continueEnding()
{
    int self = comm->ownPartitionId();
    auto allPartners = [&](bool PartitionInfo::*what) {
        for (int i = 0; i < numPartitions(); i++)
            if (i != self && !(segInfo[i].*what))
                return false;
        return true;
    };
    cMessage *first = nullptr;
    while (true) {
        // with every partner ended, nothing more can arrive: the future event set is final
        if (!candidateSent && allPartners(&PartitionInfo::runEnded)) {
            first = sim->msgQueue.peekFirst();
            BufferGuard guard(comm);
            if (guard.buffer->packFlag(first != nullptr)) {
                guard.buffer->pack((double)first->arrivalTime());
                guard.buffer->pack(first->priority());
            }
            comm->broadcast(guard.buffer, TAG_RUN_END_CANDIDATE);
            candidateSent = true;
        }
        if (candidateSent && allPartners(&PartitionInfo::candidateKnown))
            break;
        // One buffer at a time: a partner that has decided may shut down at
        // once, and what it sends then must not be taken for part of this run.
        BufferGuard guard(comm);
        int tag, source;
        if (!receiveBuffer(true, guard.buffer, tag, source))
            return nullptr;
        dispatchReceivedBuffer(guard.buffer, tag, source);
    }

    first = sim->msgQueue.peekFirst();
    int winner = first ? self : -1;
    simtime_t bestTime = first ? first->arrivalTime() : 0;
    int bestPriority = first ? first->priority() : 0;
    for (int i = 0; i < numPartitions(); i++) {
        const PartitionInfo &seg = segInfo[i];
        if (i == self || !seg.hasCandidate)
            continue;
        bool earlier = winner == -1 || seg.candidateTime < bestTime ||
                       (seg.candidateTime == bestTime && (seg.candidatePriority < bestPriority ||
                                                          (seg.candidatePriority == bestPriority && i < winner)));
        if (earlier) {
            winner = i;
            bestTime = seg.candidateTime;
            bestPriority = seg.candidatePriority;
        }
    }
    if (winner == self) {
        if (debug)
            ev.printf("executing the first event at or past the simulation time limit, then ending the run\n");
        endState = FINAL_EVENT;
        return first;
    }
    endState = ENDED;
    throw cTerminationException(winner == -1 ? eNOMOREEVENTS : eSIMTIME);
}
