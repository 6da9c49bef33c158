// Simple modules: the checks of send, sendDirect and scheduleAt, self-messages,
// the blocking calls of process-style modules, ending, errors and deletion of
// a module whose coroutine is blocked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cqueue.h"
#include "tests/kerneltesthelpers.h"

using ::testing::HasSubstr;
using ktest::Handler;
using ktest::Process;
using ktest::raisedBy;
using ktest::t2s;

namespace {

// Builds net { a, b } with a.out --> b.in, plus a.in, a.dangling, a.ovec[2]
// and b.direct for the failure table.
struct TwoModules
{
    cModule *net;
    Handler *a, *b;
    TwoModules()
    {
        // The parent comes first, because a and b are created inside it.
        net = ktest::createModule<ktest::Net>("net", nullptr);
        a = ktest::createModule<Handler>("a", net);
        b = ktest::createModule<Handler>("b", net);
        ktest::link(a, "out", b, "in");
        a->addGate("in", 'I');
        a->addGate("dangling", 'O');
        a->addGate("ovec", 'O', true);
        // Size 2 gives the indices 0 and 1. The table can therefore ask both for a missing
        // element, ovec[5], and for an existing one without a connection, ovec[1].
        a->setGateSize("ovec", 2);
        // Stays unconnected on purpose: sendDirect() refuses a gate that has something linked to
        // its incoming side, as the row for b.in shows.
        b->addGate("direct", 'I');
    }
};

}  // namespace

// Puts one message into each state that matters (free, scheduled, in transit, owned elsewhere,
// queued), then makes one illegal call per table row. After each call it checks the text, the code
// and the reported module, and that the messages and the event queue are as before.
TEST(cSimpleModule, FailedSendsAndSchedulesNameTheModuleAndChangeNothing)
{
    ktest::NetworkGuard guard;
    TwoModules n;
    Handler *a = n.a, *b = n.b;
    // Time 2 makes scheduleAt(1) a call into the past, while the rows that use time 3 pass that
    // check and fail for their own reason.
    simulation.setSimTime(2);

    cMessage *own, *timer, *btimer, *transit, *bmsg, *queued;
    cQueue *q;
    {
        // A new message belongs to the module in context, so this block decides that a owns `own`,
        // and the next block that b owns `bmsg`. The context is also needed because scheduleAt()
        // and send() refuse to work for a module that is not current.
        cContextSwitcher ctx(a);
        own = new cMessage("own");
        timer = new cMessage("timer");
        a->scheduleAt(5, timer);
        transit = new cMessage("transit");
        // No event is executed in this test, so the message stays in the event queue, under way to
        // b, for the whole table.
        a->send(transit, "out");
        q = new cQueue("q");
        queued = new cMessage("queued");
        // Inserting hands the message over to the queue, so its owner is q and no longer the
        // module.
        q->insert(queued);
    }
    {
        cContextSwitcher ctx(b);
        btimer = new cMessage("btimer");
        b->scheduleAt(5, btimer);
        bmsg = new cMessage("bmsg");
    }
    const std::string A = std::string("(") + a->className() + ")net.a";
    const std::string B = std::string("(") + b->className() + ")net.b";
    const std::string lacks = ": method called from the latter module lacks Enter_Method() or Enter_Method_Silent()?";
    // Only the send and sendDirect rows append this; the scheduleAt row for a wrong context ends
    // after `lacks`.
    const std::string takeToo = " Also, if message to be sent is passed from that module, you'll need to call take(msg) after Enter_Method() as well";

    struct Row
    {
        std::string what;
        // The module that is current during the call. It is also the one the error has to name,
        // even when the call is made on another module.
        cModule *context;
        // The lambdas hold references to the locals above and run later, in the loop, so those
        // locals must outlive the table.
        std::function<void()> call;
        std::string message;
        int code;
    };
    const int C = eCUSTOM;
    // Each row is meant to break one rule only. The wrong-context rows, for example, run in b and
    // pass bmsg, which b owns, so ownership gives no reason to refuse. Where several rules are
    // broken, the order of the checks in the kernel would decide which text appears.
    std::vector<Row> rows = {
        {"send by id, no such gate", a, [&] { a->send(own, 99); }, "send()/sendDelayed(): module has no gate #99", C},
        {"send by name", a, [&] { a->send(own, "nope"); }, "send()/sendDelayed(): module has no gate `nope'", C},
        {"send by name and index", a, [&] { a->send(own, "ovec", 5); }, "send()/sendDelayed(): module has no gate `ovec[5]'", C},
        {"null gate", a, [&] { a->send(own, (cGate *)nullptr); }, "send()/sendDelayed(): gate pointer is NULL", C},
        {"input gate", a, [&] { a->send(own, "in"); }, "send()/sendDelayed(): cannot send via an input gate (`in')", C},
        {"gate leads nowhere", a, [&] { a->send(own, "dangling"); }, "send()/sendDelayed(): gate `dangling' not connected", C},
        {"vector gate leads nowhere", a, [&] { a->send(own, "ovec", 1); }, "send()/sendDelayed(): gate `ovec[1]' not connected", C},
        {"null message", a, [&] { a->send(nullptr, "out"); }, "send()/sendDelayed(): message pointer is NULL", C},
        {"not the context module", b, [&] { a->send(bmsg, "out"); },
         "send()/sendDelayed() of module " + A + " called in the context of module " + B + lacks + takeToo, C},
        {"own scheduled self-message", a, [&] { a->send(timer, "out"); },
         "send()/sendDelayed(): cannot send message (cMessage)timer, it is currently scheduled as a self-message for this module", C},
        {"another module's self-message", a, [&] { a->send(btimer, "out"); },
         "send()/sendDelayed(): cannot send message (cMessage)btimer, it is currently scheduled as a self-message for ANOTHER module", C},
        {"message in transit", a, [&] { a->send(transit, "out"); },
         "send()/sendDelayed(): cannot send message (cMessage)transit, it is currently in scheduled-events, being underway between two modules", C},
        {"owned by another module", a, [&] { a->send(bmsg, "out"); },
         "send()/sendDelayed(): cannot send message (cMessage)bmsg, it is currently contained/owned by " + B, C},
        {"held by a queue", a, [&] { a->send(queued, "out"); },
         "send()/sendDelayed(): cannot send message (cMessage)queued, it is currently contained/owned by (cQueue)net.a.q", C},
        {"negative delay", a, [&] { a->sendDelayed(own, -1, "out"); }, "sendDelayed(): negative delay -1", C},

        {"sendDirect, null module", a, [&] { a->sendDirect(own, 0, (cModule *)nullptr, 0); }, "sendDirect(): module ptr is NULL", C},
        {"sendDirect, null module by name", a, [&] { a->sendDirect(own, 0, (cModule *)nullptr, "direct"); }, "sendDirect(): module ptr is NULL", C},
        {"sendDirect by id", a, [&] { a->sendDirect(own, 0, b, 99); }, "sendDirect(): module `net.b' has no gate #99", C},
        {"sendDirect by name", a, [&] { a->sendDirect(own, 0, b, "nope"); }, "sendDirect(): module `net.b' has no gate `nope'", C},
        {"sendDirect by name and index", a, [&] { a->sendDirect(own, 0, b, "nope", 2); }, "sendDirect(): module `net.b' has no gate `nope[2]'", C},
        {"sendDirect, null gate", a, [&] { a->sendDirect(own, 0, (cGate *)nullptr); }, "sendDirect(): destination gate pointer is NULL", C},
        {"sendDirect to a connected gate", a, [&] { a->sendDirect(own, 0, b, "in"); },
         "sendDirect(): module must have dedicated gate(s) for receiving via sendDirect() (\"from\" side of dest. gate `net.b.in' should NOT be connected)", C},
        {"sendDirect, null message", a, [&] { a->sendDirect(nullptr, 0, b, "direct"); }, "sendDirect(): message pointer is NULL", C},
        {"sendDirect, not the context module", b, [&] { a->sendDirect(bmsg, 0, b, "direct"); },
         "sendDirect() of module " + A + " called in the context of module " + B + lacks + takeToo, C},
        {"sendDirect, own self-message", a, [&] { a->sendDirect(timer, 0, b, "direct"); },
         "sendDirect(): cannot send message (cMessage)timer, it is currently scheduled as a self-message for this module", C},
        {"sendDirect, another module's self-message", a, [&] { a->sendDirect(btimer, 0, b, "direct"); },
         "sendDirect(): cannot send message (cMessage)btimer, it is currently scheduled as a self-message for ANOTHER module", C},
        {"sendDirect, in transit", a, [&] { a->sendDirect(transit, 0, b, "direct"); },
         "sendDirect(): cannot send message (cMessage)transit, it is currently in scheduled-events, being underway between two modules", C},
        {"sendDirect, owned by another module", a, [&] { a->sendDirect(bmsg, 0, b, "direct"); },
         "sendDirect(): cannot send message (cMessage)bmsg, it is currently contained/owned by " + B, C},
        {"sendDirect, negative delay", a, [&] { a->sendDirect(own, -1, b, "direct"); }, "sendDirect(): negative delay -1", C},

        {"scheduleAt, null message", a, [&] { a->scheduleAt(3, nullptr); }, "scheduleAt(): message pointer is NULL", C},
        {"scheduleAt to the past", a, [&] { a->scheduleAt(1, own); }, "Cannot schedule message (cMessage)own to the past, t=1", eSCHPAST},
        {"scheduleAt, not the context module", b, [&] { a->scheduleAt(3, bmsg); },
         "scheduleAt() of module " + A + " called in the context of module " + B + lacks, C},
        {"scheduleAt, already scheduled", a, [&] { a->scheduleAt(3, timer); },
         "scheduleAt(): message (cMessage)timer is currently scheduled, use cancelEvent() before rescheduling", C},
        {"scheduleAt, another module's self-message", a, [&] { a->scheduleAt(3, btimer); },
         "scheduleAt(): cannot schedule message (cMessage)btimer, it is currently scheduled as self-message for ANOTHER module", C},
        {"scheduleAt, in transit", a, [&] { a->scheduleAt(3, transit); },
         "scheduleAt(): cannot schedule message (cMessage)transit, it is currently in scheduled-events, being underway between two modules", C},
        {"scheduleAt, owned by another module", a, [&] { a->scheduleAt(3, bmsg); },
         "scheduleAt(): cannot schedule message (cMessage)bmsg, it is currently contained/owned by " + B, C},

        {"cancelEvent(nullptr)", a, [&] { a->cancelEvent(nullptr); }, "cancelEvent(): message pointer is NULL", C},
        {"receive() in event-handler style", a, [&] { a->receive(); }, "Cannot use receive..() or wait() with handleMessage()", eNORECV},
        {"receive(t) in event-handler style", a, [&] { a->receive(1); }, "Cannot use receive..() or wait() with handleMessage()", eNORECV},
        {"wait() in event-handler style", a, [&] { a->wait(1); }, "Cannot use receive..() or wait() with handleMessage()", eNORECV},
        {"waitAndEnqueue() in event-handler style", a, [&] { a->waitAndEnqueue(1, q); }, "Cannot use receive..() or wait() with handleMessage()", eNORECV},
        {"pause() in event-handler style", a, [&] { a->pause("x"); }, "pause() is not supported for modules using handleMessage()", C},
    };

    // Taken once before the loop, with timer, transit and btimer already queued. An event left
    // behind by any row would make the comparison fail from that row on.
    int scheduled = simulation.msgQueue.length();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Declared outside the inner block so that the checks run after the context switch has
        // ended.
        ktest::Raised r;
        {
            cContextSwitcher ctx(row.context);
            r = raisedBy(row.call);
        }
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.message, row.message);
        EXPECT_EQ(r.code, row.code);
        EXPECT_EQ(r.module, row.context->fullPath());
        // nothing changed
        EXPECT_EQ(simulation.msgQueue.length(), scheduled);
        // `own` is reused by many rows, so a refused call must neither take it over nor stamp a
        // sender on it. A sender id of -1 means that it has not been sent.
        EXPECT_EQ(own->owner(), a);
        EXPECT_EQ(own->senderModuleId(), -1);
        EXPECT_EQ(bmsg->owner(), b);
        EXPECT_EQ(queued->owner(), q);
        EXPECT_TRUE(timer->isScheduled() && btimer->isScheduled() && transit->isScheduled());
    }
}

// Events of equal time are delivered in the order in which they were scheduled. "now" enters the
// queue while "go" is being handled, behind "same-time", and therefore comes last although both
// have time 1.
TEST(cSimpleModule, ScheduleAtNowIsDeliveredAfterEarlierSchedulesOfTheSameTime)
{
    ktest::NetworkGuard guard;
    std::vector<std::string> log;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Handler *h = ktest::createModule<Handler>("h", net);
    h->onInit = [&](Handler *self) {
        self->scheduleAt(1, new cMessage("go"));
        self->scheduleAt(1, new cMessage("same-time"));
    };
    h->onMessage = [&](Handler *self, cMessage *msg) {
        log.push_back(t2s(self->simTime()) + ":" + msg->name());
        if (msg->isName("go")) {
            cMessage *late = new cMessage("now");
            // nextafter() gives the closest double below 1, so the check for the past has no
            // tolerance. The refused message stays with the module and is scheduled properly two
            // lines later.
            ktest::Raised r = raisedBy([&] { self->scheduleAt(std::nextafter(1.0, 0.0), late); });
            EXPECT_EQ(r.code, eSCHPAST);
            self->scheduleAt(self->simTime(), late);
        }
        delete msg;
    };
    simulation.startRun();
    ktest::runToCompletion();
    EXPECT_EQ(log, (std::vector<std::string>{"1:go", "1:same-time", "1:now"}));
}

// Follows one timer through scheduling, a refused second scheduling, cancelling and scheduling
// again. Only the last time counts, so the log has a single entry at 2 and none at 1.
TEST(cSimpleModule, RescheduleNeedsCancelFirst)
{
    ktest::NetworkGuard guard;
    std::vector<std::string> log;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Handler *h = ktest::createModule<Handler>("h", net);
    Handler *other = ktest::createModule<Handler>("other", net);
    // Declared out here because onInit keeps a reference to it and runs only later.
    cMessage *timer = nullptr;
    h->onInit = [&](Handler *self) {
        timer = new cMessage("timer");
        self->scheduleAt(1, timer);
        EXPECT_THAT(raisedBy([&] { self->scheduleAt(2, timer); }).message, HasSubstr("use cancelEvent() before rescheduling"));
        // Cancelling takes the message out of the event queue and returns it undeleted. It then
        // belongs to the module again, which is what makes the next scheduleAt() legal.
        EXPECT_EQ(self->cancelEvent(timer), timer);
        EXPECT_FALSE(timer->isScheduled());
        EXPECT_EQ(timer->owner(), self);
        EXPECT_EQ(self->cancelEvent(timer), timer);  // unscheduled: returned unchanged
        self->scheduleAt(2, timer);
        // A null pointer is accepted here, whereas the failure table above shows that
        // cancelEvent() raises an error for it.
        self->cancelAndDelete(nullptr);
    };
    // any module may cancel a scheduled message, whoever scheduled it
    other->onInit = [&](Handler *self) {
        // Scheduled and cancelled within the same hook, so no event at time 3 is left for the run.
        cMessage *doomed = new cMessage("doomed");
        self->scheduleAt(3, doomed);
        self->cancelAndDelete(doomed);
    };
    h->onMessage = [&](Handler *self, cMessage *msg) {
        log.push_back(t2s(self->simTime()) + ":" + msg->name());
        delete msg;
    };
    simulation.startRun();
    ktest::runToCompletion();
    EXPECT_EQ(log, (std::vector<std::string>{"2:timer"}));
}

// The message leaves at 1 with a delay of 0.5 and is logged at 1.5. The sender's view is checked
// right after the call, and the receiver's gate when the message arrives.
TEST(cSimpleModule, SendDirectArrivesAtTheGateAfterTheDelay)
{
    ktest::NetworkGuard guard;
    ktest::TestApp app;
    ktest::AppScope scope(app);
    std::vector<std::string> log;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Handler *a = ktest::createModule<Handler>("a", net);
    Handler *b = ktest::createModule<Handler>("b", net);
    b->addGate("direct", 'I', true);
    b->setGateSize("direct", 2);
    a->onInit = [&](Handler *self) { self->scheduleAt(1, new cMessage("go")); };
    a->onMessage = [&](Handler *self, cMessage *msg) {
        delete msg;
        cMessage *m = new cMessage("hello");
        self->sendDirect(m, 0.5, b, "direct", 1);
        // m may still be read after sendDirect(), because delivery is a later event and b deletes
        // it only then. The sender gate is -1 since no output gate took part, and the sending time
        // is that of the call, not that of the arrival.
        EXPECT_EQ(m->senderModule(), self);
        EXPECT_EQ(m->senderGateId(), -1);
        EXPECT_EQ(m->sendingTime(), 1);
    };
    b->onMessage = [&](Handler *self, cMessage *msg) {
        log.push_back(t2s(self->simTime()) + ":" + msg->name() + (msg->arrivedOn("direct", 1) ? "@direct[1]" : ""));
        delete msg;
    };
    simulation.startRun();
    ktest::runToCompletion();
    EXPECT_EQ(log, (std::vector<std::string>{"1.5:hello@direct[1]"}));
}

// The first receive() starts at 0 and gets its message at 2, before its limit of 5. The second
// starts at 2 and finds nothing, so it returns null at 2 + 5 = 7.
TEST(cSimpleModule, ReceiveWithTimeout)
{
    ktest::NetworkGuard guard;
    std::vector<std::string> log;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Handler *src = ktest::createModule<Handler>("src", net);
    Process *p = ktest::createModule<Process>("p", net);
    p->addGate("in", 'I');
    src->onInit = [&](Handler *self) { self->scheduleAt(2, new cMessage("kick")); };
    src->onMessage = [&](Handler *self, cMessage *msg) {
        delete msg;
        self->sendDirect(new cMessage("hello"), 0, p, "in");
    };
    p->body = [&](Process *self) {
        cMessage *m = self->receive(5);
        log.push_back(t2s(self->simTime()) + ":" + (m ? m->name() : "null"));
        delete m;
        // the cancelled time-out of the first call does not fire at 5
        EXPECT_EQ(simulation.msgQueue.length(), 0);
        m = self->receive(5);
        log.push_back(t2s(self->simTime()) + ":" + (m ? m->name() : "null"));
        // m is null after the time-out, and deleting a null pointer does nothing.
        delete m;
        // A negative limit is refused before the process blocks, so the body goes on and returns
        // normally.
        ktest::Raised r = raisedBy([&] { self->receive(-1); });
        EXPECT_EQ(r.code, eNEGTOUT);
        EXPECT_EQ(r.message, "receive()/receiveNew(): negative timeout");
    };
    simulation.startRun();
    ktest::runToCompletion();
    EXPECT_EQ(log, (std::vector<std::string>{"2:hello", "7:null"}));
    // State 0 is what a module has after it has ended, here because its body returned.
    EXPECT_EQ(p->moduleState(), 0);
}

// wait(3) begins at 0 and would end at 3, but a message comes in at 1. The error is raised inside
// the blocked process, leaves its body and reaches the caller of the event loop.
TEST(cSimpleModule, WaitInterruptedByAnotherMessageIsAnError)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Handler *src = ktest::createModule<Handler>("src", net);
    Process *p = ktest::createModule<Process>("p", net);
    p->addGate("in", 'I');
    src->onInit = [&](Handler *self) { self->scheduleAt(1, new cMessage("kick")); };
    src->onMessage = [&](Handler *self, cMessage *msg) {
        delete msg;
        self->sendDirect(new cMessage("intruder"), 0, p, "in");
    };
    bool waited = false;
    p->body = [&](Process *self) {
        // This wait fails at once and is caught inside the body, so the process is still alive for
        // the real one.
        EXPECT_EQ(raisedBy([&] { self->wait(-1); }).code, eNEGTIME);
        self->wait(3);
        waited = true;
    };
    simulation.startRun();
    ktest::Raised r = raisedBy([] { ktest::runToCompletion(); });
    EXPECT_EQ(r.message, "message arrived during wait() call ((cMessage)intruder); if this should be allowed, use waitAndEnqueue() instead of wait()");
    // The error names the process that was waiting, not src, which sent the message.
    EXPECT_EQ(r.module, "net.p");
    EXPECT_EQ(simulation.simTime(), 1);
    // Still false because the exception left the body at wait(3). The process is ended by it, as
    // the state below shows.
    EXPECT_FALSE(waited);
    EXPECT_EQ(p->moduleState(), 0);
}

// Messages arriving at 1 and 2 do not interrupt the wait; they go into the queue, and the process
// continues at 3. A queue hands out the oldest entry first, which gives the order in the log.
TEST(cSimpleModule, WaitAndEnqueueCollectsWhatArrives)
{
    ktest::NetworkGuard guard;
    ktest::TestApp app;
    ktest::AppScope scope(app);
    std::vector<std::string> log;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Handler *src = ktest::createModule<Handler>("src", net);
    Process *p = ktest::createModule<Process>("p", net);
    p->addGate("in", 'I');
    src->onInit = [&](Handler *self) {
        self->scheduleAt(1, new cMessage("first"));
        self->scheduleAt(2, new cMessage("second"));
    };
    // A delivered message belongs to the handler, so it can be passed on instead of being deleted
    // and made anew.
    src->onMessage = [&](Handler *self, cMessage *msg) { self->sendDirect(msg, 0, p, "in"); };
    p->body = [&](Process *self) {
        // The queue is a local on the process's own stack, which stays intact while the process is
        // blocked, so its address remains valid during the wait.
        cQueue queue("queue");
        EXPECT_EQ(raisedBy([&] { self->waitAndEnqueue(1, nullptr); }).message, "waitAndEnqueue(): queue pointer is NULL");
        EXPECT_EQ(raisedBy([&] { self->waitAndEnqueue(-1, &queue); }).code, eNEGTIME);
        self->waitAndEnqueue(3, &queue);
        log.push_back(t2s(self->simTime()) + ":" + std::to_string(queue.length()));
        while (!queue.empty()) {
            cMessage *m = (cMessage *)queue.pop();
            log.push_back(m->name());
            delete m;
        }
    };
    simulation.startRun();
    // Drops the notes made during start-up, so that only those from the events remain.
    app.notes.clear();
    ktest::runToCompletion();
    EXPECT_EQ(log, (std::vector<std::string>{"3:2", "first", "second"}));
    std::vector<std::string> delivered;
    for (const std::string &n : app.notes)
        if (n.rfind("delivered", 0) == 0)
            delivered.push_back(n);
    // Each name appears twice because each message is delivered twice: to src as a timer, then to
    // p by sendDirect(). The second note shows that messages collected by waitAndEnqueue() are
    // reported as well.
    EXPECT_EQ(delivered, (std::vector<std::string>{"delivered first", "delivered first", "delivered second", "delivered second"}));
}

namespace {

// Records, from the destructor of a local of activity(), whether the module
// object was still there.
struct UnwindProbe
{
    // Points to a log that outlives the process, since the entry is written while the process's
    // stack is being taken down.
    std::vector<std::string> *log;
    // An id rather than a module pointer: looking up an id gives null once the module is gone,
    // whereas a stale pointer could not be tested.
    int id;
    ~UnwindProbe() { log->push_back(std::string("unwound ") + (simulation.module(id) ? "with module" : "without module")); }
};

}  // namespace

// A blocked process still has live locals on its own stack. Deleting the module has to unwind that
// stack first, while the module is still registered, and then return to whoever asked for the
// deletion. The order of the log entries proves both.
TEST(cSimpleModule, DeletingABlockedProcessRunsTheDestructorsOfItsLocals)
{
    struct Case
    {
        const char *what;
        bool deleterIsProcess;
    };
    for (Case c : {Case{"deleted from an event handler", false}, Case{"deleted from another process", true}}) {
        SCOPED_TRACE(c.what);
        ktest::NetworkGuard guard;
        std::vector<std::string> log;
        cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
        Process *victim = ktest::createModule<Process>("victim", net);
        // Kept now because `victim` must not be used once the module has been deleted.
        int victimId = victim->id();
        victim->body = [&](Process *self) {
            UnwindProbe probe{&log, self->id()};
            std::string big(100, 'x');  // a local with a destructor of its own
            // Waits without a time limit and nothing is sent to it, so the only way out is the
            // unwinding. The push after it must not run.
            self->receive();
            log.push_back("never");
        };
        if (c.deleterIsProcess) {
            Process *killer = ktest::createModule<Process>("killer", net);
            killer->body = [&](Process *self) {
                self->wait(1);
                // Here the deleter runs on a stack of its own, so control goes from the killer's
                // stack to the victim's and back again.
                victim->deleteModule();
                log.push_back("killer goes on at " + t2s(self->simTime()));
                // A second wait shows that the killer can still be suspended and resumed after the
                // deletion. It adds the entry at 1 + 1 = 2 that the event handler variant does not
                // have.
                self->wait(1);
                log.push_back("killer done at " + t2s(self->simTime()));
            };
        }
        else {
            Handler *killer = ktest::createModule<Handler>("killer", net);
            killer->onInit = [&](Handler *self) { self->scheduleAt(1, new cMessage("kill")); };
            killer->onMessage = [&](Handler *self, cMessage *msg) {
                delete msg;
                victim->deleteModule();
                log.push_back("killer goes on at " + t2s(self->simTime()));
            };
        }
        simulation.startRun();
        ktest::runToCompletion();
        EXPECT_EQ(simulation.module(victimId), nullptr);
        std::vector<std::string> expected = {"unwound with module", "killer goes on at 1"};
        if (c.deleterIsProcess)
            expected.push_back("killer done at 2");
        EXPECT_EQ(log, expected);
    }
}

// Two states in which a deleted process still has an event in the queue: its starter, if it has
// not run yet, or its time-out, if it is blocked in wait().
TEST(cSimpleModule, DeletingProcessesThatNeverRanOrWaitWithAScheduledTimeout)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Process *fresh = ktest::createModule<Process>("fresh", net);
    bool ran = false;
    fresh->body = [&](Process *) { ran = true; };
    simulation.startRun();  // schedules its starter message
    fresh->deleteModule();
    EXPECT_FALSE(ran);
    ktest::runToCompletion();  // the orphaned starter is discarded
    EXPECT_FALSE(ran);

    Process *waiter = ktest::createModule<Process>("waiter", net);
    // The run has already begun, so startRun() cannot start this module. The body may be set
    // afterwards because it is not used before the starter event is executed.
    waiter->scheduleStart(simulation.simTime());
    waiter->body = [&](Process *self) { self->wait(10); };
    ktest::runOneEvent();
    EXPECT_EQ(simulation.msgQueue.length(), 1);  // its time-out
    waiter->deleteModule();
    // No event is left to count, so deleting the module also removed its time-out. Had it stayed
    // queued, one would still come due for a module that no longer exists.
    EXPECT_EQ(ktest::runToCompletion(), 0);
    EXPECT_TRUE(simulation.msgQueue.empty());
}

// A process begins to run through its starter message. One that gets an ordinary message first is
// reported as an error, and its body is not entered.
TEST(cSimpleModule, ProcessCreatedDuringTheRunNeedsItsStarter)
{
    ktest::NetworkGuard guard;
    std::vector<std::string> log;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Handler *maker = ktest::createModule<Handler>("maker", net);
    Process *late = nullptr;
    maker->onInit = [&](Handler *self) { self->scheduleAt(1, new cMessage("make")); };
    maker->onMessage = [&](Handler *self, cMessage *msg) {
        delete msg;
        // a proper start at the current time
        cModule *started = ktest::moduleTypeFor<Process>()->createScheduleInit("started", net);
        EXPECT_EQ(started->parentModule(), net);
        // and one without its starter message
        late = check_and_cast<Process *>(ktest::moduleTypeFor<Process>()->create("late", net));
        // create() alone neither builds the module nor schedules its start. The missing
        // scheduleStart() is what the error below is about.
        late->addGate("in", 'I');
        late->body = [&](Process *) { log.push_back("late ran"); };
        // Sent with no delay, so it reaches `late` within this run before anything has started it.
        self->sendDirect(new cMessage("hello"), 0, late, "in");
    };
    EXPECT_THAT(raisedBy([&] { ktest::moduleTypeFor<Process>()->createScheduleInit("orphan", nullptr); }).message,
                HasSubstr("createScheduleInit(): parent module pointer cannot be NULL when creating module named 'orphan' of type"));
    simulation.startRun();
    ktest::Raised r = raisedBy([] { ktest::runToCompletion(); });
    EXPECT_EQ(r.message, "scheduleStart() should have been called for dynamically created module `net.late'");
    EXPECT_TRUE(log.empty());
    // Assigned only inside the handler, so it is checked before it is used.
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->moduleState(), 0);
    // The error ended the call, not the simulation: whatever is still queued can be processed
    // afterwards.
    ktest::runToCompletion();

    // a second start of the same module is refused
    Process *twice = ktest::createModule<Process>("twice", net);
    // The first call is valid and leaves a starter in the queue. The second is refused although
    // the module has not run yet.
    twice->scheduleStart(simulation.simTime());
    EXPECT_EQ(raisedBy([&] { twice->scheduleStart(simulation.simTime()); }).message, "scheduleStart(): module `net.twice' already started");
}

// Creates a process from inside an event at 1.5 and checks that its body begins at that time and
// not at 0.
TEST(cSimpleModule, ModulesStartedDuringTheRunBeginAtTheCurrentTime)
{
    ktest::NetworkGuard guard;
    std::vector<std::string> log;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Handler *maker = ktest::createModule<Handler>("maker", net);
    maker->onInit = [&](Handler *self) { self->scheduleAt(1.5, new cMessage("make")); };
    maker->onMessage = [&](Handler *, cMessage *msg) {
        delete msg;
        Process *p = check_and_cast<Process *>(ktest::moduleTypeFor<Process>()->create("p", net));
        p->body = [&](Process *self) { log.push_back("p starts at " + t2s(self->simTime())); };
        // The steps that follow create() when createScheduleInit() is not used: build the inside,
        // schedule the starter, then initialize. The body is set between creation and the starter
        // event because this handler returns to the event loop first.
        p->buildInside();
        p->scheduleStart(simulation.simTime());
        p->callInitialize();
    };
    simulation.startRun();
    ktest::runToCompletion();
    EXPECT_EQ(log, (std::vector<std::string>{"p starts at 1.5"}));
}

// Three ways to reach an ended module: a timer that e set for itself, a send from s, and a timer
// that p left behind. The timers vanish without a trace, while the send is refused when it is
// attempted.
TEST(cSimpleModule, EndedModulesReceiveNothingMore)
{
    ktest::NetworkGuard guard;
    std::vector<std::string> log;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Handler *e = ktest::createModule<Handler>("e", net);
    Handler *s = ktest::createModule<Handler>("s", net);
    Process *p = ktest::createModule<Process>("p", net);
    ktest::link(s, "out", e, "in");
    e->onInit = [&](Handler *self) {
        self->scheduleAt(1, new cMessage("stop"));
        self->scheduleAt(2, new cMessage("late"));  // discarded silently
    };
    e->onMessage = [&](Handler *self, cMessage *msg) {
        log.push_back(t2s(self->simTime()) + ":" + msg->name());
        delete msg;
        self->end();
    };
    // Time 3 is later than the end of e at 1, so the module at the other end of the link has
    // already ended.
    s->onInit = [&](Handler *self) { self->scheduleAt(3, new cMessage("try")); };
    s->onMessage = [&](Handler *self, cMessage *msg) {
        delete msg;
        cMessage *m = new cMessage("to-ended");
        ktest::Raised r = raisedBy([&] { self->send(m, "out"); });
        EXPECT_EQ(r.code, eMODFIN);
        EXPECT_EQ(r.message, "Message sent to already terminated module `net.e'");
        // The refused message has not changed hands, so s still has to delete it.
        EXPECT_EQ(m->owner(), self);
        delete m;
        log.push_back("send refused at " + t2s(self->simTime()));
    };
    p->body = [&](Process *self) {
        // Lies at 4, beyond the wait that ends at 1, so it does not interrupt that wait. It is
        // still queued when p ends and is dropped when its time comes.
        self->scheduleAt(4, new cMessage("p-late"));
        self->wait(1);
        log.push_back("p ends at " + t2s(self->simTime()));
        self->end();
    };
    simulation.startRun();
    ktest::runToCompletion();
    // "stop" comes before p although both happen at 1: it was queued earlier than the time-out of
    // p, which is scheduled only when p starts running.
    EXPECT_EQ(log, (std::vector<std::string>{"1:stop", "p ends at 1", "send refused at 3"}));
    EXPECT_EQ(e->moduleState(), 0);
    EXPECT_EQ(p->moduleState(), 0);
}

// Each way of leaving module code is tried from an event handler and from a process. In the second
// case the exception starts on the process's own stack and still has to reach the caller of the
// event loop with its class, code, text and module.
TEST(cSimpleModule, EndSimulationAndErrorsReachTheCallerWithTheirClass)
{
    struct Case
    {
        const char *what;
        bool process;
        // Takes the common base class, so one action can serve both kinds of module.
        std::function<void(cSimpleModule *)> act;
        bool termination;
        int code;
        std::string message;
    };
    // Exceptions that are not the simulator's own are converted to runtime errors with eCUSTOM.
    // The text of a standard exception is kept with its class name in front; the value of `throw
    // 42` is lost and a fixed text replaces it.
    std::vector<Case> cases = {
        {"endSimulation() in handleMessage", false, [](cSimpleModule *m) { m->endSimulation(); }, true, eENDSIM, "Simulation stopped with endSimulation()"},
        {"endSimulation() in activity", true, [](cSimpleModule *m) { m->endSimulation(); }, true, eENDSIM, "Simulation stopped with endSimulation()"},
        {"error() in handleMessage", false, [](cSimpleModule *m) { m->error("bad %d", 42); }, false, eUSER, "User error: bad 42"},
        {"error() in activity", true, [](cSimpleModule *m) { m->error("bad %d", 42); }, false, eUSER, "User error: bad 42"},
        {"standard exception in handleMessage", false, [](cSimpleModule *) { throw std::runtime_error("boom"); }, false, eCUSTOM,
         "standard C++ exception runtime_error: boom"},
        {"standard exception in activity", true, [](cSimpleModule *) { throw std::runtime_error("boom"); }, false, eCUSTOM,
         "standard C++ exception runtime_error: boom"},
        {"foreign exception in handleMessage", false, [](cSimpleModule *) { throw 42; }, false, eCUSTOM, "some exception occurred"},
        {"foreign exception in activity", true, [](cSimpleModule *) { throw 42; }, false, eCUSTOM, "some exception occurred"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ktest::NetworkGuard guard;
        cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
        cSimpleModule *m;
        if (c.process) {
            Process *p = ktest::createModule<Process>("m", net);
            p->body = [&](Process *self) {
                // Blocks once first, so the action runs in a process that has been suspended and
                // resumed rather than in its first stretch.
                self->wait(1);
                c.act(self);
            };
            m = p;
        }
        else {
            Handler *h = ktest::createModule<Handler>("m", net);
            h->onInit = [](Handler *self) { self->scheduleAt(1, new cMessage("go")); };
            h->onMessage = [&](Handler *self, cMessage *msg) {
                delete msg;
                c.act(self);
            };
            m = h;
        }
        simulation.startRun();
        bool termination = false;
        ktest::Raised r;
        // Written out instead of using raisedBy() because the class of the exception is itself
        // under test: a termination and an error take different clauses.
        try {
            ktest::runToCompletion();
        }
        catch (cTerminationException &e) {
            termination = true;
            r = {true, e.message(), e.errorCode(), e.moduleFullPath()};
        }
        catch (cRuntimeError &e) {
            r = {true, e.message(), e.errorCode(), e.moduleFullPath()};
        }
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(termination, c.termination);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.module, "net.m");
        // Neither pointer may survive the exception. If one did, code called from outside the
        // simulation would appear to run inside net.m.
        EXPECT_EQ(simulation.contextModule(), nullptr);
        EXPECT_EQ(simulation.runningModule(), nullptr);
        // An exception that leaves a body ends the process, since its stack is gone. An event
        // handler has no such stack and keeps its state of 1.
        EXPECT_EQ(m->moduleState(), c.process ? 0 : 1);
    }
}

// Returning from the body has the same result as calling end(), and the network can still be
// deleted afterwards.
TEST(cSimpleModule, ActivityThatReturnsEndsTheModuleCleanly)
{
    ktest::NetworkGuard guard;
    std::vector<std::string> log;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Process *p = ktest::createModule<Process>("p", net);
    Handler *h = ktest::createModule<Handler>("h", net);
    ktest::link(h, "out", p, "in");
    p->body = [&](Process *self) {
        self->wait(1);
        log.push_back("p returns");
    };
    h->onInit = [](Handler *self) { self->scheduleAt(0.5, new cMessage("go")); };
    h->onMessage = [&](Handler *self, cMessage *msg) {
        // Sent at 0.5, when p is still active, so the send is accepted. It arrives at 0.5 + 1 =
        // 1.5, after p returned at 1.
        self->sendDelayed(msg, 1, "out");  // arrives after p has ended: discarded
    };
    simulation.startRun();
    ktest::runToCompletion();
    EXPECT_EQ(log, (std::vector<std::string>{"p returns"}));
    EXPECT_EQ(p->moduleState(), 0);
    EXPECT_EQ(simulation.runningModule(), nullptr);
    EXPECT_NO_THROW(simulation.deleteNetwork());
}

// A module that overrides neither function gets an error that depends on its style: the stack size
// given to the constructor decides which function is called, and so which text is raised.
TEST(cSimpleModule, MissingBehaviourIsReported)
{
    class Bare : public cSimpleModule
    {
    };
    class BareProcess : public cSimpleModule
    {
      public:
        // A non-zero stack size selects the process style, so the default activity() is the one
        // that reports.
        BareProcess() : cSimpleModule(32768) {}
    };
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Bare *bare = ktest::createModule<Bare>("bare", net);
    ktest::createModule<BareProcess>("proc", net);
    {
        // The test itself is not a module, so it has to step into the context of `bare` before
        // scheduleAt() accepts the call.
        cContextSwitcher ctx(bare);
        bare->scheduleAt(1, new cMessage("x"));
    }
    simulation.startRun();
    // The starter of `proc` is due at 0 and comes before the message for `bare` at 1, which fixes
    // which error is first.
    ktest::Raised first = raisedBy([] { ktest::runOneEvent(); });
    EXPECT_EQ(first.message, "Redefine activity() or specify zero stack size to use handleMessage()");
    ktest::Raised second = raisedBy([] { ktest::runOneEvent(); });
    EXPECT_EQ(second.message, "Redefine handleMessage() or specify non-zero stack size to use activity()");
}

// Stack usage is a high-water mark: it covers the deepest point reached so far and does not fall
// when calls return. Modules in event handler style have no stack of their own and report 0.
TEST(cSimpleModule, StackQueries)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Handler *h = ktest::createModule<Handler>("h", net);
    Process *p = ktest::createModule<Process>("p", net);
    unsigned usedInside = 0;
    p->body = [&](Process *self) {
        // volatile keeps the compiler from dropping writes to a buffer that is not read.
        volatile char buf[4096];
        for (size_t i = 0; i < sizeof(buf); i++)
            buf[i] = (char)(i | 1);
        usedInside = self->stackUsage();
        self->wait(1);
    };
    EXPECT_EQ(h->stackSize(), 0u);
    EXPECT_EQ(h->stackUsage(), 0u);
    EXPECT_FALSE(h->stackOverflow());
    EXPECT_TRUE(p->usesActivity());
    EXPECT_FALSE(h->usesActivity());
    // At least, not equal: the size in use may be larger than the one asked for.
    EXPECT_GE(p->stackSize(), Process::STACK);
    simulation.startRun();
    // Runs p from its start to the wait, so the 4096 bytes have been written when the checks below
    // read the usage from outside.
    ktest::runOneEvent();
    EXPECT_GT(usedInside, 4096u);
    EXPECT_GE(p->stackUsage(), usedInside);
    EXPECT_LT(p->stackUsage(), p->stackSize());
    EXPECT_FALSE(p->stackOverflow());
    EXPECT_EQ(p->info(), "id=" + std::to_string(p->id()));
    p->setPhase("waiting");
    EXPECT_STREQ(p->phase(), "waiting");
}

// Writes nonzero bytes from about `target` (a little below it) up to this
// frame, and returns where the writing began (as a number: the memory is
// released on return). Nothing may run below the written area meanwhile,
// or the depth measured afterwards would be off: hence no memset() and no
// sanitizer instrumentation, which call into the runtime.
__attribute__((noinline, no_sanitize("address"))) uintptr_t fillStackDownTo(char *target)
{
    // Its address stands for the depth of this frame. The stack grows downwards, so `target` must
    // be lower than this; otherwise the difference would wrap to a huge size.
    char here;
    size_t n = (size_t)(&here - target);
    // The block is placed below the current frame and is as large as the distance to the target,
    // so it begins slightly below the target.
    volatile char *p = static_cast<volatile char *>(__builtin_alloca(n));
    for (size_t i = 0; i < n; i++)
        p[i] = 0x5a;
    return reinterpret_cast<uintptr_t>(p);
}

TEST(cSimpleModule, StackThatReachedItsRedZoneIsReported)
{
    // A deep excursion that has returned before the module blocks again is
    // found by the red-zone scan, a few hundred transfers later at the latest.
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Process *p = ktest::createModule<Process>("p", net);
    p->body = [&](Process *self) {
        // Where the stack ends is found in two steps. Used bytes are counted
        // from the top down to the deepest one ever written: from a local,
        // that overestimates the top (earlier calls went deeper); after
        // writing down to a known address it is exact.
        char here;
        // Rounds up to whole pages of 4096: 32768 stays as it is, while 32769 becomes 36864.
        size_t usable = (self->stackSize() + 4095) / 4096 * 4096;
        char *roughtop = &here + self->stackUsage();
        // Aims one page above the estimated bottom. As the top was estimated too high, the real
        // bottom is lower still, so this first write cannot run off the stack.
        char *low = reinterpret_cast<char *>(fillStackDownTo(roughtop - usable + 4096));
        // `low` is now the deepest byte written, so low + stackUsage() is the true top. Counting
        // addresses from the bottom of a 65536-byte stack: with low at 5000 the usage is 60536,
        // and 5000 + 60536 - 65536 = 0.
        char *bottom = low + self->stackUsage() - usable;
        // Goes almost to the end but not past it. The 128 bytes leave room for the block starting
        // a little below its target.
        fillStackDownTo(bottom + 128);
        // By now the deep call has returned and the stack looks normal. Each wait gives one more
        // transfer, and thus one more chance for the scan to find the marks.
        while (true)
            self->wait(1);
    };
    simulation.startRun();
    ktest::Raised r;
    int events = 0;
    // The limit ends the loop even if the violation is never found. The check below is stricter
    // and demands it within 300 events.
    while (!r.raised && events < 1000) {
        r = raisedBy([] { ktest::runOneEvent(); });
        events++;
    }
    EXPECT_TRUE(r.raised);
    EXPECT_LE(events, 300);
    EXPECT_THAT(r.message, HasSubstr("Stack violation in module (Process)net.p: module stack too small?"));
    EXPECT_TRUE(p->stackOverflow());
}

// pause() gives control back without an event of its own. The simulation remembers the paused
// module and picks it before anything in the queue, and deleting the module must clear that
// memory.
TEST(cSimpleModule, PausedProcessIsResumedFirstAndForgottenWhenDeleted)
{
    ktest::NetworkGuard guard;
    std::vector<std::string> log;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Process *p = ktest::createModule<Process>("p", net);
    Handler *h = ktest::createModule<Handler>("h", net);
    p->body = [&](Process *self) {
        self->pause("thinking");
        log.push_back("resumed at " + t2s(self->simTime()));
        self->pause("again");
        log.push_back("never");
    };
    h->onInit = [](Handler *self) { self->scheduleAt(2, new cMessage("tick")); };
    h->onMessage = [&](Handler *self, cMessage *msg) {
        log.push_back("tick at " + t2s(self->simTime()));
        delete msg;
    };
    simulation.startRun();
    ktest::runOneEvent();  // p starts and pauses
    EXPECT_EQ(simulation.resumeModule(), p);
    EXPECT_STREQ(p->phase(), "thinking");
    // p is chosen although "tick" is waiting in the queue. No simulated time passes during a
    // pause, which is why the log shows p resumed at 0.
    EXPECT_EQ(simulation.selectNextModule(), p);
    simulation.doOneEvent(p);  // resumed; pauses again
    EXPECT_EQ(simulation.resumeModule(), p);
    p->deleteModule();
    // If the pointer were kept, the next selection would return a module that has been deleted.
    EXPECT_EQ(simulation.resumeModule(), nullptr);
    ktest::runToCompletion();
    EXPECT_EQ(log, (std::vector<std::string>{"resumed at 0", "tick at 2"}));
}

// With the pause point switched on, send() stops before it hands over the message. The first event
// therefore ends with nothing logged and nothing queued, and the send is completed only when p is
// resumed.
TEST(cSimpleModule, PausePointsInSendsGiveControlBack)
{
    ktest::NetworkGuard guard;
    std::vector<std::string> log;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Process *p = ktest::createModule<Process>("p", net);
    Handler *h = ktest::createModule<Handler>("h", net);
    ktest::link(p, "out", h, "in");
    p->body = [&](Process *self) {
        self->send(new cMessage("m"), "out");
        log.push_back("sent");
    };
    h->onMessage = [&](Handler *, cMessage *msg) {
        log.push_back(std::string("got ") + msg->name());
        delete msg;
    };
    // A static member, so it applies to all modules and not just to p. It is set before the run
    // because p sends as soon as it starts.
    cModule::pause_in_sendmsg = true;
    simulation.startRun();
    ktest::runOneEvent();
    EXPECT_EQ(simulation.resumeModule(), p);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(simulation.msgQueue.length(), 0);  // not sent yet
    // Resumes p first, which finishes its send and logs "sent". Only then is the message in the
    // queue for h, hence the order of the log.
    ktest::runToCompletion();
    EXPECT_EQ(log, (std::vector<std::string>{"sent", "got m"}));
}

namespace {

// Offers the same action twice, with and without the switch of context, so that a caller in
// another module sees the difference.
class Callee : public ktest::Handler
{
  public:
    void poke()
    {
        // Makes this module the current one until the function returns, so the timer below is
        // created and scheduled as its own. The format and its argument give the text "poke(7)" in
        // the reported call.
        Enter_Method("poke(%d)", 7);
        scheduleAt(simTime() + 1, new cMessage("poked"));
    }
    // Leaves the caller as the current module, so scheduleAt() on this one is refused.
    void pokeRudely() { scheduleAt(simTime() + 1, new cMessage("rude")); }
};

}  // namespace

// The caller acts at 1 and poke() schedules for one unit later, so the callee gets its timer at 2.
// The rude call adds no event, and the log has just that one entry.
TEST(cSimpleModule, DirectMethodCallsSwitchTheContext)
{
    ktest::NetworkGuard guard;
    ktest::TestApp app;
    ktest::AppScope scope(app);
    std::vector<std::string> log;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    Handler *caller = ktest::createModule<Handler>("caller", net);
    Callee *callee = ktest::createModule<Callee>("callee", net);
    caller->onInit = [](Handler *self) { self->scheduleAt(1, new cMessage("go")); };
    caller->onMessage = [&](Handler *self, cMessage *msg) {
        delete msg;
        callee->poke();
        // The switch ends with the call: the caller is current again before its next statement.
        EXPECT_EQ(simulation.contextModule(), self);
        ktest::Raised r = raisedBy([&] { callee->pokeRudely(); });
        EXPECT_THAT(r.message, HasSubstr("lacks Enter_Method() or Enter_Method_Silent()?"));
    };
    callee->onMessage = [&](Handler *self, cMessage *msg) {
        log.push_back(t2s(self->simTime()) + ":" + msg->name());
        delete msg;
    };
    simulation.startRun();
    app.notes.clear();
    ktest::runToCompletion();
    EXPECT_EQ(log, (std::vector<std::string>{"2:poked"}));
    EXPECT_THAT(app.notes, ::testing::Contains("call net.caller -> net.callee poke(7)"));
}

namespace {

// Deletes a module on behalf of another, so that during the deletion the module in context is this
// one and not the process whose stack is running.
class Executioner : public ktest::Handler
{
  public:
    void execute(cModule *victim)
    {
        Enter_Method_Silent();
        victim->deleteModule();
    }
};

}  // namespace

// A process asks x to delete it while its own code is still executing. The body must not continue
// after that call, its locals must be destroyed, and the module must be gone once the event is
// over.
TEST(cSimpleModule, ARunningProcessDeletedThroughAnotherModuleEndsAfterItsEvent)
{
    ktest::NetworkGuard guard;
    std::vector<std::string> log;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    cModule *box = ktest::createModule<ktest::Net>("box", net);
    Process *p = ktest::createModule<Process>("p", box);
    Executioner *x = ktest::createModule<Executioner>("x", net);
    // Saved for the check at the end, when p can no longer be used.
    int pid = p->id();
    p->body = [&](Process *self) {
        struct Probe
        {
            std::vector<std::string> *log;
            ~Probe() { log->push_back("p unwound"); }
        } probe{&log};
        // From here on the process runs in its second event, after having been suspended once.
        self->wait(1);
        // the compound around the running module cannot go
        ktest::Raised r = raisedBy([&] { x->execute(box); });
        // The refusal looks at the module that is executing, which is p inside the box, and not at
        // the module in context, which is x. It is raised before anything is deleted, so p can
        // carry on.
        EXPECT_EQ(r.message, "(Net)net.box: it is not supported to delete module which contains the currently executing simple module");
        // Does not return to the body: the stack is unwound, which destroys the probe, and the
        // push below it is skipped.
        x->execute(self);
        log.push_back("never");
    };
    simulation.startRun();
    long events = ktest::runToCompletion();
    // The start of p at 0 and the end of its wait at 1. The event in which p is deleted is still
    // counted as a full one.
    EXPECT_EQ(events, 2);
    EXPECT_EQ(simulation.eventNumber(), 2);
    EXPECT_EQ(simulation.module(pid), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"p unwound"}));
}
