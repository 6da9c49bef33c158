/*
 * Runs module behaviour in two styles: a handler called once per event, or a coroutine that
 * blocks. A coroutine begins with scheduleStart(), which queues a starter message; activate()
 * turns that message into the reusable timeout message and runs activity(). The receiving and
 * waiting calls give control to the main flow and, once back, take the event that woke them from
 * the front of simulation.msgQueue. Sends and schedules check their arguments, pass the pause
 * point, and only then touch the message. Exceptions cannot leave a coroutine's stack, so they are
 * stored in the simulation and rethrown on the main one.
 */
#include "sim/csimplemodule.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "sim/cclassregister.h"
#include "sim/ccoroutine.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cqueue.h"
#include "sim/csimulation.h"
#include "sim/cvxstring.h"
#include "sim/sidetable.h"

// Set while a destructor unwinds a coroutine. The destructor raises it on one stack and the
// coroutine reads it on another, so it has to be false at every ordinary switch.
bool cSimpleModule::stack_cleanup_requested = false;
cSimpleModule *cSimpleModule::after_cleanup_transfer_to = nullptr;

// The environment's extra stack is added to the size asked for: 16384 with an extra of 4096 sets
// up 20480 bytes.
cSimpleModule::cSimpleModule(unsigned stksize)
{
    usesactivity = stksize != 0;
    state = 1;
    if (usesactivity) {
        unsigned extra = ev.extraStackForEnvir();
        coroutine = new cCoroutine();
        if (!coroutine->setup(cSimpleModule::activate, this, stksize + extra)) {
            // When a constructor throws, the destructor does not run, so the coroutine has to be
            // freed here.
            delete coroutine;
            coroutine = nullptr;
            throw cRuntimeError("Cannot create coroutine with %d+%d bytes of stack space for module `%s' -- "
                                "see Manual for hints on how to increase the number of coroutines that can be created, "
                                "or rewrite modules to use handleMessage() instead of activity()",
                                stksize, extra, fullPath().c_str());
        }
    }
}

cSimpleModule::cSimpleModule(const char *, cModule *, unsigned stksize) : cSimpleModule(stksize)
{
}

// Takes over the style flag only: the coroutine, the timeout message and the phase keep their
// empty defaults, and the state starts at 1 even if mod has ended.
cSimpleModule::cSimpleModule(const cSimpleModule &mod) : cModule(mod)
{
    usesactivity = mod.usesactivity;
    state = 1;
}

cSimpleModule &cSimpleModule::operator=(const cSimpleModule &mod)
{
    usesactivity = mod.usesactivity;
    cModule::operator=(mod);
    return *this;
}

cSimpleModule *cSimpleModule::dup() const
{
    throw cRuntimeError(this, eCANTDUP);
}

// Refuses to destroy the context module, whose code would go on running in a dead object. A
// blocked coroutine has to be unwound before it is deleted, or the locals on its stack would never
// be destroyed.
cSimpleModule::~cSimpleModule() noexcept(false)
{
    if (simulation.contextModule() == this)
        throw cRuntimeError(this, "cannot delete itself, only via deleteModule()");

    // a paused module must not be resumed once it is gone
    if (simulation.resumeModule() == this)
        simulation.setResumeModule(nullptr);

    if (usesactivity && coroutine) {
        if (!coroutine->finished()) {
            // the coroutine is blocked inside activity(): unwind its stack so
            // that the destructors of activity()'s locals run
            after_cleanup_transfer_to = simulation.runningModule();
            // The coroutine sees the flag when its blocking call returns, or at the top of
            // activate() if it never started. It counts as the running module while it unwinds;
            // the earlier value is restored because the delete may come from another module's
            // coroutine.
            stack_cleanup_requested = true;
            cSimpleModule *savedrunning = simulation.runningmodp;
            simulation.runningmodp = this;
            cCoroutine::switchTo(coroutine);
            simulation.runningmodp = savedrunning;
            stack_cleanup_requested = false;
            after_cleanup_transfer_to = nullptr;
        }
        // a scheduled starter/timeout stays in the future event set and is discarded there
        if (timeoutmsg && !timeoutmsg->isScheduled())
            delete timeoutmsg;
        timeoutmsg = nullptr;
        delete coroutine;
        coroutine = nullptr;
    }
    if (hasphase)
        setPhase(nullptr);
}

std::string cSimpleModule::info() const
{
    return "id=" + std::to_string(id());
}

namespace {
// The phase texts of the modules that have one.
SideTable<cSimpleModule, std::string> phases;
}  // namespace

const char *cSimpleModule::phase() const
{
    return hasphase ? phases.at(this).c_str() : "";
}

void cSimpleModule::setPhase(const char *phase)
{
    if (phase && *phase) {
        phases[this] = phase;
        hasphase = true;
    }
    else if (hasphase) {
        phases.erase(this);
        hasphase = false;
    }
}

simtime_t cSimpleModule::simTime() const
{
    return simulation.simTime();
}

// A starter scheduled earlier names the old id as its destination, and the event loop finds
// modules by that id, so the message is addressed anew.
void cSimpleModule::setId(int n)
{
    cModule::setId(n);
    if (timeoutmsg)
        timeoutmsg->setArrival(this, -1);
}

void cSimpleModule::activity()
{
    throw cRuntimeError("Redefine activity() or specify zero stack size to use handleMessage()");
}

void cSimpleModule::handleMessage(cMessage *)
{
    throw cRuntimeError("Redefine handleMessage() or specify non-zero stack size to use activity()");
}

//---- the coroutine body

void cSimpleModule::activate(void *p)
{
    // Everything from here on runs on the coroutine's own stack. Each way out first names an exit
    // target, null meaning the main flow, and then returns.
    cSimpleModule *mod = (cSimpleModule *)p;

    if (stack_cleanup_requested) {
        // deleted before it ever ran
        cCoroutine::setExitTarget(after_cleanup_transfer_to ? after_cleanup_transfer_to->coroutine : nullptr);
        return;
    }

    // The event loop only peeked at the event that caused this first switch, so it is still at the
    // front of the queue. It must be the module's own starter; otherwise the error is stored for
    // transferTo() to rethrow.
    cMessage *starter = simulation.msgQueue.getFirst();
    if (!starter || starter != mod->timeoutmsg) {
        simulation.storeException(std::make_exception_ptr(
            cRuntimeError("scheduleStart() should have been called for dynamically created module `%s'",
                          mod->fullPath().c_str())));
        mod->setEnded();
        cCoroutine::setExitTarget(nullptr);
        return;
    }

    // the starter message lives on as the timeout message of wait() and receive()
    char buf[32];
    // For module 7, starter-7 with kind -1 becomes timeout-7 with kind -2; the object, and so
    // timeoutmsg, stays the same.
    snprintf(buf, sizeof(buf), "timeout-%d", mod->id());
    starter->setKind(-2);
    starter->setName(buf);

    // Stack cleanup is the one exception that is not stored: it is no error, and the destructor
    // that asked for it is waiting to get control back.
    try {
        mod->activity();
    }
    catch (cStackCleanupException &) {
        mod->setEnded();
        cCoroutine::setExitTarget(after_cleanup_transfer_to ? after_cleanup_transfer_to->coroutine : nullptr);
        return;
    }
    catch (cEndModuleException &) {
        simulation.storeException(std::current_exception());
    }
    catch (cTerminationException &) {
        simulation.storeException(std::current_exception());
    }
    catch (cException &) {
        simulation.storeException(std::current_exception());
    }
    catch (std::exception &e) {
        simulation.storeException(std::make_exception_ptr(
            cRuntimeError("standard C++ exception %s: %s", cvxTypeName(typeid(e)), e.what())));
    }
    catch (...) {
        // anything else would end the process when it leaves the coroutine
        simulation.storeException(std::make_exception_ptr(cRuntimeError("some exception occurred")));
    }
    // a coroutine that has returned cannot be resumed: the module has ended
    mod->setEnded();
    cCoroutine::setExitTarget(nullptr);
}

// Has to follow every return from transferToMain(), before the module goes on. The exception runs
// the destructors of activity()'s locals on its way to activate().
void cSimpleModule::checkStackCleanup()
{
    if (stack_cleanup_requested)
        throw cStackCleanupException();
}

// Only a module with its own stack can be left standing here; a handler shares the main one. If
// the module is deleted during the pause, the cleanup exception skips the last line, but by then
// the destructor has cleared the resume module.
void cSimpleModule::pausePoint()
{
    if (pause_in_sendmsg && usesactivity) {
        simulation.setResumeModule(this);
        simulation.transferToMain();
        checkStackCleanup();
        simulation.setResumeModule(nullptr);
    }
}

// The handler style has nothing to start. A second starter would overwrite the pointer to the
// first, hence the error when timeoutmsg is set.
void cSimpleModule::scheduleStart(simtime_t t)
{
    if (!usesactivity)
        return;
    if (timeoutmsg)
        throw cRuntimeError("scheduleStart(): module `%s' already started", fullPath().c_str());
    char buf[32];
    snprintf(buf, sizeof(buf), "starter-%d", id());
    timeoutmsg = new cMessage(buf, -1);
    timeoutmsg->setSentFrom(nullptr, -1, 0);
    timeoutmsg->setArrival(this, -1, t);
    simulation.msgQueue.insert(timeoutmsg);
}

// Queues an incoming message for this module. At time 5 an arrival at 5 passes, and anything
// earlier is a causality violation. A module that has ended refuses new messages here, while those
// queued before it ended are dropped by selectNextModule().
void cSimpleModule::arrived(cMessage *msg, int ongate, simtime_t t)
{
    if (state == 0)
        throw cRuntimeError(eMODFIN, fullPath().c_str());
    if (t < simulation.simTime()) {
        char buf[64];
        throw cRuntimeError("causality violation: message `%s' arrival time %s at module `%s' "
                            "is earlier than current simulation time",
                            msg->name(), simtimeToStr(t, buf), fullPath().c_str());
    }
    msg->setArrival(this, ongate, t);
    simulation.msgQueue.insert(msg);
}

//---- ownership checks

enum MsgOp { OP_SEND, OP_SENDDIRECT, OP_SCHEDULE };

static const char *opName(MsgOp op)
{
    return op == OP_SEND ? "send()/sendDelayed()" : op == OP_SENDDIRECT ? "sendDirect()" : "scheduleAt()";
}

// Raises the error that explains why this module may not send or schedule msg.
static void throwOwnershipError(cSimpleModule *self, cMessage *msg, MsgOp op)
{
    // All paths from here throw, and the tests merely select the text: first a wrong context, then
    // a message still in the event queue, then any other owner.
    const char *what = opName(op);
    cModule *ctx = simulation.contextModule();
    if (ctx != self) {
        std::string selfpath = self->fullPath();
        std::string ctxpath = ctx ? ctx->fullPath() : std::string();
        if (op == OP_SCHEDULE)
            throw cRuntimeError("%s of module (%s)%s called in the context of module (%s)%s: "
                                "method called from the latter module lacks Enter_Method() or Enter_Method_Silent()?",
                                what, self->className(), selfpath.c_str(), ctx ? ctx->className() : "", ctxpath.c_str());
        throw cRuntimeError("%s of module (%s)%s called in the context of module (%s)%s: "
                            "method called from the latter module lacks Enter_Method() or Enter_Method_Silent()? "
                            "Also, if message to be sent is passed from that module, you'll need to call take(msg) "
                            "after Enter_Method() as well",
                            what, self->className(), selfpath.c_str(), ctx ? ctx->className() : "", ctxpath.c_str());
    }
    std::string msgname = msg->fullName();
    cObject *owner = msg->owner();
    if (owner == &simulation.msgQueue) {
        // scheduleAt() sets the arrival gate to -1, while arrived() sets the gate it was given, so
        // -1 tells a self-message from one under way. If module 4 scheduled it, a send() by module
        // 4 reports its own message, and one by module 9 that of ANOTHER module.
        if (msg->arrivalGateId() == -1) {
            if (msg->arrivalModuleId() == self->id()) {
                if (op == OP_SCHEDULE)
                    throw cRuntimeError("scheduleAt(): message (%s)%s is currently scheduled, use cancelEvent() before rescheduling",
                                        msg->className(), msgname.c_str());
                throw cRuntimeError("%s: cannot send message (%s)%s, it is currently scheduled as a self-message for this module",
                                    what, msg->className(), msgname.c_str());
            }
            if (op == OP_SCHEDULE)
                throw cRuntimeError("scheduleAt(): cannot schedule message (%s)%s, it is currently scheduled as self-message for ANOTHER module",
                                    msg->className(), msgname.c_str());
            throw cRuntimeError("%s: cannot send message (%s)%s, it is currently scheduled as a self-message for ANOTHER module",
                                what, msg->className(), msgname.c_str());
        }
        if (op == OP_SCHEDULE)
            throw cRuntimeError("scheduleAt(): cannot schedule message (%s)%s, it is currently in scheduled-events, being underway between two modules",
                                msg->className(), msgname.c_str());
        throw cRuntimeError("%s: cannot send message (%s)%s, it is currently in scheduled-events, being underway between two modules",
                            what, msg->className(), msgname.c_str());
    }
    std::string ownerpath = owner ? owner->fullPath() : std::string();
    if (op == OP_SCHEDULE)
        throw cRuntimeError("scheduleAt(): cannot schedule message (%s)%s, it is currently contained/owned by (%s)%s",
                            msg->className(), msgname.c_str(), owner ? owner->className() : "", ownerpath.c_str());
    throw cRuntimeError("%s: cannot send message (%s)%s, it is currently contained/owned by (%s)%s",
                        what, msg->className(), msgname.c_str(), owner ? owner->className() : "", ownerpath.c_str());
}

//---- sending

int cSimpleModule::send(cMessage *msg, int g)
{
    return sendDelayed(msg, 0.0, g);
}

int cSimpleModule::send(cMessage *msg, const char *gatename, int sn)
{
    return sendDelayed(msg, 0.0, gatename, sn);
}

int cSimpleModule::send(cMessage *msg, cGate *outgate)
{
    return sendDelayed(msg, 0.0, outgate);
}

int cSimpleModule::sendDelayed(cMessage *msg, simtime_t delay, int g)
{
    cGate *outgate = gate(g);
    if (!outgate)
        throw cRuntimeError("send()/sendDelayed(): module has no gate #%d", g);
    return sendDelayed(msg, delay, outgate);
}

int cSimpleModule::sendDelayed(cMessage *msg, simtime_t delay, const char *gatename, int sn)
{
    cGate *outgate = gate(gatename, sn);
    if (!outgate) {
        if (sn < 0)
            throw cRuntimeError("send()/sendDelayed(): module has no gate `%s'", gatename ? gatename : "");
        throw cRuntimeError("send()/sendDelayed(): module has no gate `%s[%d]'", gatename ? gatename : "", sn);
    }
    return sendDelayed(msg, delay, outgate);
}

// Every send() and sendDelayed() ends up here. The owner check rules out a message that is still
// queued or held by another object; a zero delay is valid, and send() relies on it.
int cSimpleModule::sendDelayed(cMessage *msg, simtime_t delay, cGate *outgate)
{
    if (!outgate)
        throw cRuntimeError("send()/sendDelayed(): gate pointer is NULL");
    if (outgate->type() == 'I')
        throw cRuntimeError("send()/sendDelayed(): cannot send via an input gate (`%s')", outgate->name());
    if (!outgate->toGate())
        throw cRuntimeError("send()/sendDelayed(): gate `%s' not connected", outgate->fullName().c_str());
    if (!msg)
        throw cRuntimeError("send()/sendDelayed(): message pointer is NULL");
    if (msg->owner() != this)
        throwOwnershipError(this, msg, OP_SEND);
    if (delay < 0)
        throw cRuntimeError("sendDelayed(): negative delay %g", delay);
    pausePoint();

    simtime_t delivtime = simTime() + delay;
    // The stamp includes the delay: at time 2 with a delay of 0.5 the message counts as sent at
    // 2.5. sendDirect() stamps the current time, 2, and adds the delay only to the arrival.
    msg->setSentFrom(this, outgate->id(), delivtime);
    // A false result leaves the message to this method, which deletes it, but only after the
    // environment has been told, as that call is given the object.
    bool keepit = outgate->deliver(msg, delivtime);
    ev.messageSent(msg, nullptr);
    if (!keepit)
        delete msg;
    return 0;
}

int cSimpleModule::sendDirect(cMessage *msg, simtime_t delay, cModule *mod, int g)
{
    if (!mod)
        throw cRuntimeError("sendDirect(): module ptr is NULL");
    cGate *togate = mod->gate(g);
    if (!togate)
        throw cRuntimeError("sendDirect(): module `%s' has no gate #%d", mod->fullPath().c_str(), g);
    return sendDirect(msg, delay, togate);
}

int cSimpleModule::sendDirect(cMessage *msg, simtime_t delay, cModule *mod, const char *gatename, int sn)
{
    if (!mod)
        throw cRuntimeError("sendDirect(): module ptr is NULL");
    cGate *togate = mod->gate(gatename, sn);
    if (!togate) {
        if (sn < 0)
            throw cRuntimeError("sendDirect(): module `%s' has no gate `%s'", mod->fullPath().c_str(), gatename ? gatename : "");
        throw cRuntimeError("sendDirect(): module `%s' has no gate `%s[%d]'", mod->fullPath().c_str(), gatename ? gatename : "", sn);
    }
    return sendDirect(msg, delay, togate);
}

int cSimpleModule::sendDirect(cMessage *msg, simtime_t delay, cGate *togate)
{
    if (!togate)
        throw cRuntimeError("sendDirect(): destination gate pointer is NULL");
    if (togate->fromGate())
        throw cRuntimeError("sendDirect(): module must have dedicated gate(s) for receiving via sendDirect() "
                            "(\"from\" side of dest. gate `%s' should NOT be connected)", togate->fullPath().c_str());
    if (!msg)
        throw cRuntimeError("sendDirect(): message pointer is NULL");
    if (msg->owner() != this)
        throwOwnershipError(this, msg, OP_SENDDIRECT);
    // a negative delay would only surface later as a causality violation
    if (delay < 0)
        throw cRuntimeError("sendDirect(): negative delay %g", delay);
    pausePoint();

    msg->setSentFrom(this, -1, simTime());
    bool keepit = togate->deliver(msg, simTime() + delay);
    ev.messageSent(msg, togate);
    if (!keepit)
        delete msg;
    return 0;
}

//---- self-messages

int cSimpleModule::scheduleAt(simtime_t t, cMessage *msg)
{
    if (!msg)
        throw cRuntimeError("scheduleAt(): message pointer is NULL");
    if (t < simTime())
        throw cRuntimeError(eSCHPAST, msg->className(), msg->name(), t);
    if (msg->owner() != this)
        throwOwnershipError(this, msg, OP_SCHEDULE);
    pausePoint();

    msg->setSentFrom(this, -1, simTime());
    // Gate -1 marks a self-message. Once inserted, the message belongs to the queue, so scheduling
    // it again without cancelEvent() fails the owner check.
    msg->setArrival(this, -1, t);
    ev.messageSent(msg, nullptr);
    simulation.msgQueue.insert(msg);
    return 0;
}

// A message that is not scheduled comes back as it was, so callers need not test for that. Null is
// an error here but is ignored by cancelAndDelete().
cMessage *cSimpleModule::cancelEvent(cMessage *msg)
{
    if (!msg)
        throw cRuntimeError("cancelEvent(): message pointer is NULL");
    if (msg->isScheduled())
        simulation.msgQueue.get(msg);
    return msg;
}

void cSimpleModule::cancelAndDelete(cMessage *msg)
{
    if (msg)
        delete cancelEvent(msg);
}

//---- receiving

void cSimpleModule::doReceiveCheck()
{
    if (!usesactivity)
        throw cRuntimeError(eNORECV);
}

// Blocks without a time limit. The event loop leaves the message at the front of the queue, so
// getFirst() takes the very one that woke the module.
cMessage *cSimpleModule::receive()
{
    doReceiveCheck();
    simulation.transferToMain();
    checkStackCleanup();
    cMessage *newmsg = simulation.msgQueue.getFirst();
    ev.messageDelivered(newmsg);
    return newmsg;
}

cMessage *cSimpleModule::receive(simtime_t timeout)
{
    doReceiveCheck();
    if (timeout < 0)
        throw cRuntimeError(eNEGTOUT);
    timeoutmsg->setSentFrom(this, -1, simTime());
    timeoutmsg->setArrival(this, -1, simTime() + timeout);
    simulation.msgQueue.insert(timeoutmsg);

    simulation.transferToMain();
    checkStackCleanup();

    cMessage *newmsg = simulation.msgQueue.getFirst();
    if (newmsg == timeoutmsg)
        return nullptr;
    // The timeout message has to leave the queue, or it would wake the module later and be
    // inserted twice by the next timed call.
    simulation.msgQueue.get(timeoutmsg);
    ev.messageDelivered(newmsg);
    return newmsg;
}

void cSimpleModule::wait(simtime_t t)
{
    doReceiveCheck();
    if (t < 0)
        throw cRuntimeError(eNEGTIME);
    timeoutmsg->setSentFrom(this, -1, simTime());
    timeoutmsg->setArrival(this, -1, simTime() + t);
    simulation.msgQueue.insert(timeoutmsg);

    simulation.transferToMain();
    checkStackCleanup();

    cMessage *newmsg = simulation.msgQueue.getFirst();
    if (newmsg != timeoutmsg)
        throw cRuntimeError("message arrived during wait() call ((%s)%s); if this should be allowed, "
                            "use waitAndEnqueue() instead of wait()", newmsg->className(), newmsg->fullName().c_str());
}

void cSimpleModule::waitAndEnqueue(simtime_t t, cQueue *queue)
{
    doReceiveCheck();
    if (t < 0)
        throw cRuntimeError(eNEGTIME);
    if (!queue)
        throw cRuntimeError("waitAndEnqueue(): queue pointer is NULL");
    timeoutmsg->setSentFrom(this, -1, simTime());
    timeoutmsg->setArrival(this, -1, simTime() + t);
    simulation.msgQueue.insert(timeoutmsg);

    // The timeout message stays queued across the rounds, so the end time does not move. Waiting 5
    // from time 10, messages at 11 and 14 go into the queue and the timeout at 15 ends the loop.
    while (true) {
        simulation.transferToMain();
        checkStackCleanup();
        cMessage *newmsg = simulation.msgQueue.getFirst();
        if (newmsg == timeoutmsg)
            break;
        ev.messageDelivered(newmsg);
        queue->insert(newmsg);
    }
}

// Stops without waiting for an event: selectNextModule() picks the resume module ahead of the
// event queue, so simulation time stands still. A null phase leaves the previous text in place.
void cSimpleModule::pause(const char *phase)
{
    if (!usesactivity)
        throw cRuntimeError("pause() is not supported for modules using handleMessage()");
    if (phase)
        setPhase(phase);
    simulation.setResumeModule(this);
    simulation.transferToMain();
    checkStackCleanup();
    simulation.setResumeModule(nullptr);
}

//---- ending and errors

void cSimpleModule::setEnded()
{
    // State 0 makes arrived() refuse new messages, and the next call makes the event loop drop
    // those already queued. A second call, as after end() in a coroutine, changes nothing further.
    state = 0;
    simulation.moduleEnded(this);
}

// Abandons the running handler or activity() by exception. deleteModule() passes true to the same
// exception to ask for deletion as well.
void cSimpleModule::end()
{
    setEnded();
    throw cEndModuleException();
}

void cSimpleModule::deleteModule()
{
    // The module whose code runs (directly, or through a method called on
    // another module) cannot go away under its own feet: unwind it first,
    // the simulation manager deletes it afterwards.
    if (simulation.contextModule() == this || simulation.runningModule() == this)
        throw cEndModuleException(true);
    cModule::deleteModule();
}

void cSimpleModule::endSimulation()
{
    throw cTerminationException(eENDSIM);
}

void cSimpleModule::error(const char *fmt, ...) const
{
    va_list va;
    va_start(va, fmt);
    char buf[512];
    cvx_vsnprintf(buf, sizeof(buf), fmt, va);
    va_end(va);
    throw cRuntimeError(eUSER, buf);
}

void cSimpleModule::breakpoint(const char *label)
{
    ev.breakpointHit(label, this);
}

bool cSimpleModule::snapshot(cObject *object, const char *label)
{
    return simulation.snapshot(object ? object : (cObject *)&simulation, label);
}

void cSimpleModule::recordScalar(const char *name, double value)
{
    ev.recordScalar(this, name, value);
}

// Like the two methods after it, this also answers for a module without a coroutine, with false or
// 0.
bool cSimpleModule::stackOverflow() const
{
    return coroutine ? coroutine->stackOverflow() : false;
}

unsigned cSimpleModule::stackSize() const
{
    return coroutine ? coroutine->stackSize() : 0;
}

unsigned cSimpleModule::stackUsage() const
{
    return coroutine ? coroutine->stackUsage() : 0;
}
