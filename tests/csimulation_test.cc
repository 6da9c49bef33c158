// The simulation manager: the module table, the event loop and what it
// discards, path lookup, snapshots, the initialization and finish protocol,
// the schedulers, and a small network run end to end in both module styles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "envir/cinifile.h"
#include "sim/cchannel.h"
#include "sim/cgate.h"
#include "sim/cpar.h"
#include "tests/kerneltesthelpers.h"
#include "tests/testutil.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ktest::Handler;
using ktest::Net;
using ktest::Process;
using ktest::raisedBy;
using ktest::t2s;

// Ids follow creation order across the whole network, not per parent: the system module takes 1
// and the seventy vector elements take 2 to 71. That number of modules is there to push the table
// through growth, after which both lookup forms must still agree for every id.
TEST(cSimulation, ModuleIdsStartAtOneAndTheTableGrows)
{
    ktest::NetworkGuard guard;
    ASSERT_EQ(simulation.lastModuleId(), 0);
    cModule *net = ktest::createModule<Net>("net", nullptr);
    EXPECT_EQ(net->id(), 1);
    EXPECT_EQ(simulation.systemModule(), net);
    EXPECT_EQ(net->owner(), &simulation);
    std::vector<cModule *> mods = {net};
    for (int i = 0; i < 70; i++)
        mods.push_back(ktest::createModule<Handler>("m", net, 70, i));
    EXPECT_EQ(simulation.lastModuleId(), 71);
    for (size_t i = 0; i < mods.size(); i++) {
        ASSERT_EQ(mods[i]->id(), (int)i + 1);
        ASSERT_EQ(simulation.module(i + 1), mods[i]);
        ASSERT_EQ(simulation[i + 1], mods[i]);
    }
    // Lookups outside the range in use must give nullptr rather than fail. 72 is the first id not
    // yet handed out, and the others lie below 1 or further past the end.
    for (int id : {-1, 0, 72, 95, 96, 100000})
        EXPECT_EQ(simulation.module(id), nullptr) << id;

    // ids are not reused while the network exists
    mods[5]->deleteModule();
    EXPECT_EQ(simulation.module(6), nullptr);
    // The deletion freed id 6, yet the new module gets 72, one past the last id. A stale id
    // therefore finds nullptr and not some unrelated newer module.
    EXPECT_EQ(ktest::createModule<Handler>("late", net)->id(), 72);

    simulation.deleteNetwork();
    EXPECT_EQ(simulation.systemModule(), nullptr);
    EXPECT_EQ(simulation.lastModuleId(), 0);
    EXPECT_EQ(simulation.module(1), nullptr);
    // Deleting the network is what resets the numbering, so the next system module has id 1 again.
    EXPECT_EQ(ktest::createModule<Net>("again", nullptr)->id(), 1);
}

// The timeline is kill at 1, doomed due at b at 2, later at 3. Since b is deleted at 1, the
// message at 2 has no receiver when its time comes, and it must neither reach a handler nor stop
// the run.
TEST(cSimulation, MessagesForDeletedModulesAreDiscarded)
{
    ktest::NetworkGuard guard;
    std::vector<std::string> log;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    Handler *a = ktest::createModule<Handler>("a", net);
    Handler *b = ktest::createModule<Handler>("b", net);
    Handler *c = ktest::createModule<Handler>("c", net);
    ktest::link(a, "out", b, "in");
    a->onInit = [](Handler *self) { self->sendDelayed(new cMessage("doomed"), 2, "out"); };
    c->onInit = [](Handler *self) {
        self->scheduleAt(1, new cMessage("kill"));
        self->scheduleAt(3, new cMessage("later"));
    };
    c->onMessage = [&](Handler *self, cMessage *msg) {
        log.push_back(t2s(self->simTime()) + ":" + msg->name());
        // One module deletes another from inside its own event. Here c carries on afterwards,
        // unlike a module that deletes itself.
        if (msg->isName("kill"))
            b->deleteModule();
        delete msg;
    };
    b->onMessage = [&](Handler *, cMessage *msg) {
        log.push_back("b got it");
        delete msg;
    };
    simulation.startRun();
    // Taken after startRun() because the three messages are created in the onInit hooks. The later
    // difference then covers only what the run itself frees.
    long live = cMessage::liveMessageCount();
    // Only kill and later count as events. The discarded message adds nothing to the returned
    // count or to the event number.
    EXPECT_EQ(ktest::runToCompletion(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"1:kill", "3:later"}));
    EXPECT_EQ(simulation.eventNumber(), 2);
    // Two messages are deleted by c's handler, and the third is doomed, which the kernel has to
    // free itself. A difference of 2 would mean that the discarded message leaked.
    EXPECT_EQ(cMessage::liveMessageCount(), live - 3);
}

// The same scenario runs once with a coroutine module and once with a handleMessage() module,
// because leaving the module's code halfway works differently in the two styles.
TEST(cSimulation, EndModuleWithDeleteFlagDeletesAfterTheEventAndCountsIt)
{
    for (bool process : {false, true}) {
        SCOPED_TRACE(process ? "process" : "event handler");
        ktest::NetworkGuard guard;
        std::vector<std::string> log;
        cModule *net = ktest::createModule<Net>("net", nullptr);
        cSimpleModule *m;
        if (process) {
            Process *p = ktest::createModule<Process>("m", net);
            p->body = [&](Process *self) {
                self->wait(1);
                // A module deleting itself does not return from this call, so the log line below
                // must stay unreached. The same holds for the handler variant.
                self->deleteModule();
                log.push_back("never");
            };
            m = p;
        }
        else {
            Handler *h = ktest::createModule<Handler>("m", net);
            h->onInit = [](Handler *self) { self->scheduleAt(1, new cMessage("die")); };
            h->onMessage = [&](Handler *self, cMessage *msg) {
                // The message is deleted first because nothing after deleteModule() would run to
                // free it.
                delete msg;
                self->deleteModule();
                log.push_back("never");
            };
            m = h;
        }
        // The id is saved now because m dangles once the module has deleted itself. Looking the id
        // up in the table is the way left to check that it is gone.
        int id = m->id();
        // A second module with a later event shows that the loop goes on normally after the
        // deletion.
        Handler *other = ktest::createModule<Handler>("other", net);
        other->onInit = [](Handler *self) { self->scheduleAt(2, new cMessage("tick")); };
        other->onMessage = [&](Handler *self, cMessage *msg) {
            log.push_back("tick at " + t2s(self->simTime()));
            delete msg;
        };
        simulation.startRun();
        long events = ktest::runToCompletion();
        EXPECT_EQ(simulation.module(id), nullptr);
        EXPECT_EQ(log, (std::vector<std::string>{"tick at 2"}));
        EXPECT_EQ(simulation.eventNumber(), events);
        // The process needs one event more, for its start at time 0, before the wake-up at 1 and
        // the tick at 2. The handler variant has only the message at 1 and the tick. The event in
        // which the module dies is counted in both.
        EXPECT_EQ(events, process ? 3 : 2);
        // The module that was in context no longer exists, so both the context and the default
        // owner must have been reset and must not point at freed memory.
        EXPECT_EQ(simulation.contextModule(), nullptr);
        EXPECT_EQ(cObject::defaultOwner(), &defaultList);
    }
}

TEST(cSimulation, ModuleByPath)
{
    ktest::NetworkGuard guard;
    EXPECT_EQ(simulation.moduleByPath("net"), nullptr);  // no network
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *a = ktest::createModule<Net>("a", net);
    // The last two arguments are vector size and index, so this creates only element 1 of a vector
    // of two. That is why net.v[0] is a well-formed path that finds nothing.
    cModule *v1 = ktest::createModule<Handler>("v", net, 2, 1);
    cModule *deep = ktest::createModule<Handler>("deep", a, 3, 2);
    struct Case
    {
        const char *path;
        cModule *expected;
    };
    // The network name at the front is optional, so net.a and a lead to the same module. A vector
    // element is found only with its index, hence nullptr for a bare v. An index that is not a
    // number also counts as not found and raises nothing.
    for (const Case &c : std::vector<Case>{{"net", net}, {"net.a", a}, {"a", a}, {"net.v[1]", v1}, {"v[1]", v1}, {"a.deep[2]", deep},
                                           {"net.a.deep[2]", deep}, {"net.v[0]", nullptr}, {"net.x", nullptr}, {"net.a.x.y", nullptr},
                                           {"v", nullptr}, {"net.v[x]", nullptr}}) {
        EXPECT_EQ(simulation.moduleByPath(c.path), c.expected) << c.path;
    }
    // Only malformed brackets are errors: one that is never closed, or text after the closing one.
    // The message quotes the full path as it was passed in.
    EXPECT_EQ(raisedBy([] { simulation.moduleByPath("net.v[1"); }).message, "moduleByPath(): syntax error in path `net.v[1'");
    EXPECT_EQ(raisedBy([] { simulation.moduleByPath("a.deep[2]x"); }).message, "moduleByPath(): syntax error in path `a.deep[2]x'");
}

TEST(cSimulation, GuessesAboutTheNextEvent)
{
    ktest::NetworkGuard guard;
    // With nothing scheduled, the guessed time is -1, which cannot be mistaken for an event at
    // time 0.
    EXPECT_EQ(simulation.guessNextSimtime(), -1);
    EXPECT_EQ(simulation.guessNextEvent(), nullptr);
    EXPECT_EQ(simulation.guessNextModule(), nullptr);
    cModule *net = ktest::createModule<Net>("net", nullptr);
    Handler *h = ktest::createModule<Handler>("h", net);
    h->onInit = [](Handler *self) {
        self->scheduleAt(4, new cMessage("a"));
        self->scheduleAt(7, new cMessage("b"));
    };
    h->onMessage = [](Handler *self, cMessage *msg) {
        delete msg;
        // The module ends while its second message is still queued, which sets up the last two
        // expectations.
        self->end();
    };
    simulation.startRun();
    EXPECT_EQ(simulation.guessNextSimtime(), 4);
    EXPECT_STREQ(simulation.guessNextEvent()->name(), "a");
    EXPECT_EQ(simulation.guessNextModule(), h);
    EXPECT_EQ(simulation.simTime(), 0);  // guessing changes nothing
    ktest::runOneEvent();
    // The time still comes from the queued message at 7, but the module guess checks whether the
    // receiver can take it. Callers must therefore expect nullptr for the module even when an
    // event is pending.
    EXPECT_EQ(simulation.guessNextSimtime(), 7);
    EXPECT_EQ(simulation.guessNextModule(), nullptr);  // h has ended
}

namespace {

// Builds a fixed tree of four modules whose ids, 1 to 4 in creation order, are spelled out in the
// expected snapshot text.
class SnapNetwork : public cNetworkType
{
  public:
    SnapNetwork() : cNetworkType("KTestSnapNet") {}
    void setupNetwork() override
    {
        cModule *net = ktest::createModule<Net>("net", nullptr);
        ktest::createModule<Handler>("a", net);
        cModule *box = ktest::createModule<Net>("box", net);
        ktest::createModule<Handler>("b", box, 2, 1);
    }
};

// Builds the exact header text a snapshot must begin with. The initiator is passed as a whole line
// because its wording differs between a user's snapshot and one taken by a module.
std::string header(const std::string &of, const std::string &label, simtime_t t, const std::string &network, int run,
                   const std::string &initiator)
{
    const std::string rule = "================================================";
    char buf[64];
    return rule + "\n||               SNAPSHOT                     ||\n" + rule + "\n| Of object:    `" + of + "'\n| Label:        `" +
           label + "'\n| Sim. time:     " + simtimeToStr(t, buf) + "\n| Network:      `" + network + "'\n| Run no.        " +
           std::to_string(run) + "\n" + initiator + "\n" + rule + "\n\n";
}

}  // namespace

TEST(cSimulation, SnapshotsWriteAHeaderAndTheObjectTree)
{
    ktest::NetworkGuard guard;
    ktest::TestApp app;
    ktest::AppScope scope(app);
    SnapNetwork *nt = new SnapNetwork;
    // Taken out of the ownership tree so that the test alone owns the object, and it deletes it
    // explicitly at the end.
    nt->removeFromOwnershipTree();
    simulation.setupNetwork(nt, 3);
    EXPECT_EQ(simulation.runNumber(), 3);
    EXPECT_EQ(simulation.networkType(), nt);
    Handler *a = check_and_cast<Handler *>(simulation.moduleByPath("net.a"));
    a->onInit = [](Handler *self) { self->scheduleAt(2.5, new cMessage("snap")); };
    a->onMessage = [](Handler *self, cMessage *msg) {
        delete msg;
        // Runs inside an event, so the header must name this module as the initiator and show the
        // event's time, 2.5.
        self->snapshot(self, "inside");
    };
    simulation.startRun();

    // taken by the user, between events
    EXPECT_TRUE(simulation.snapshot(&simulation, nullptr));
    std::string text = app.snap.text;
    EXPECT_THAT(text, StartsWith(header("simulation", "", 0, "KTestSnapNet", 3, "| Initiated by:  user")));
    // Each nesting level adds four spaces, and a vector element shows its index, as in b[1].
    EXPECT_THAT(text, HasSubstr("(cSimulation) `simulation' begin\n  Modules in the network:\n"
                                "     `net' id=1 (Net)\n"
                                "         `a' id=2 (Handler)\n"
                                "         `box' id=3 (Net)\n"
                                "             `b[1]' id=4 (Handler)\n"
                                "end\n\n"));
    EXPECT_THAT(text, HasSubstr("(cMessageHeap) `simulation.scheduled-events' begin\n"));

    // taken by module code
    app.snap.text.clear();
    ktest::runToCompletion();
    EXPECT_THAT(app.snap.text, StartsWith(header("net.a", "inside", 2.5, "KTestSnapNet", 3, "| Initiated from: `net.a'")));
    EXPECT_THAT(app.snap.text, HasSubstr("(Handler) `net.a' begin\n"));

    EXPECT_EQ(raisedBy([] { simulation.snapshot(nullptr, "x"); }).message, "snapshot(): object pointer is NULL");
    // The two failures are switched on one at a time: first no stream is supplied at all, then a
    // stream that fails on writing. The first flag is cleared again because otherwise the second
    // case would stop at stream creation.
    app.snap.giveNoStream = true;
    EXPECT_EQ(raisedBy([] { simulation.snapshot(&simulation, "x"); }).message, "Could not create stream for snapshot");
    app.snap.giveNoStream = false;
    app.snap.breakStream = true;
    EXPECT_EQ(raisedBy([] { simulation.snapshot(&simulation, "x"); }).message, "Could not write snapshot");
    delete nt;
}

namespace {

// Shared by all Staged modules, which have no log member of their own. It must point to a live
// vector before any of them is initialized or finished.
std::vector<std::string> *stageLog;

// A compound module with a chosen number of initialization stages that logs
// what it is asked to do, and in which context.
class Staged : public cCompoundModule
{
  public:
    int stages = 1;
    int numInitStages() const override { return stages; }
    void initialize(int stage) override
    {
        stageLog->push_back(std::string(name()) + " init " + std::to_string(stage) +
                            (simulation.contextModule() == this && simulation.contextType() == CTX_INITIALIZE ? "" : " (wrong context)"));
    }
    void finish() override
    {
        stageLog->push_back(std::string(name()) + " finish" +
                            (simulation.contextModule() == this && simulation.contextType() == CTX_FINISH ? "" : " (wrong context)"));
    }
};

}  // namespace

// Stage 0 visits the tree parent first and skips C, which has no stages. Stage 1 reaches A and B,
// and stage 2 only B. A stage is completed for the whole tree before the next begins, so a module
// may rely on what others did in earlier stages.
TEST(cSimulation, InitializationStagesRunTreeWideAndFinishRunsChildrenFirst)
{
    ktest::NetworkGuard guard;
    std::vector<std::string> log;
    stageLog = &log;
    Staged *top = ktest::createModule<Staged>("top", nullptr);
    Staged *a = ktest::createModule<Staged>("A", top);
    Staged *b = ktest::createModule<Staged>("B", a);
    Staged *c = ktest::createModule<Staged>("C", top);
    top->stages = 1;
    a->stages = 2;
    b->stages = 3;
    c->stages = 0;
    simulation.startRun();
    EXPECT_EQ(log, (std::vector<std::string>{"top init 0", "A init 0", "B init 0", "A init 1", "B init 1", "B init 2"}));
    EXPECT_EQ(simulation.contextModule(), nullptr);
    EXPECT_EQ(simulation.contextType(), CTX_EVENT);
    log.clear();
    simulation.callFinish();
    // C had no initialization stage but still gets finish(). Children come before their parent, so
    // top is last and can still use results from everything below it.
    EXPECT_EQ(log, (std::vector<std::string>{"B finish", "A finish", "C finish", "top finish"}));
}

TEST(cSimulation, ErrorsLeaveTimeAndEventNumberOfTheFailedEvent)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    Handler *h = ktest::createModule<Handler>("h", net);
    h->onInit = [](Handler *self) {
        self->scheduleAt(1, new cMessage("ok"));
        self->scheduleAt(2, new cMessage("bad"));
    };
    h->onMessage = [](Handler *self, cMessage *msg) {
        // The name is read before the message is deleted, and the message is deleted before the
        // throw, as nothing after the throw would free it.
        bool bad = msg->isName("bad");
        delete msg;
        if (bad)
            throw cRuntimeError("broken");
    };
    simulation.startRun();
    ktest::Raised r = raisedBy([] { ktest::runToCompletion(); });
    EXPECT_EQ(r.message, "broken");
    EXPECT_EQ(r.module, "net.h");
    // The first event completed and raised the number to 1. The failing one has already moved the
    // time to 2 but is not counted, so time and number together point at the event that failed.
    EXPECT_EQ(simulation.eventNumber(), 1);
    EXPECT_EQ(simulation.simTime(), 2);
    EXPECT_EQ(simulation.contextModule(), nullptr);
    EXPECT_EQ(cObject::defaultOwner(), &defaultList);
}

namespace {

// Records the context type during setup and can fail after the system module has been created,
// leaving a partly built network behind.
class BuildingNetwork : public cNetworkType
{
  public:
    bool fail = false;
    int contextTypeSeen = -1;
    BuildingNetwork() : cNetworkType("KTestBuildNet") {}
    void setupNetwork() override
    {
        contextTypeSeen = simulation.contextType();
        ktest::createModule<Net>("net", nullptr);
        if (fail)
            throw std::logic_error("bad build");
    }
};

}  // namespace

TEST(cSimulation, SetupNetworkAndOtherManagerErrors)
{
    ktest::NetworkGuard guard;
    ktest::Raised none = raisedBy([] { simulation.setupNetwork(nullptr, 0); });
    EXPECT_EQ(none.code, eNONET);
    EXPECT_EQ(none.message, "Network definition not found");

    BuildingNetwork nt;
    simulation.setupNetwork(&nt, 1);
    EXPECT_EQ(nt.contextTypeSeen, CTX_BUILD);
    // The build context lasts only for the setup call, and the type is back to CTX_EVENT
    // afterwards.
    EXPECT_EQ(simulation.contextType(), CTX_EVENT);
    ASSERT_NE(simulation.systemModule(), nullptr);
    // Deletes the modules and clears the network type, but nt itself lives on the stack and
    // survives, so it can be set up a second time below.
    simulation.deleteNetwork();
    EXPECT_EQ(simulation.networkType(), nullptr);

    nt.fail = true;
    EXPECT_EQ(raisedBy([&] { simulation.setupNetwork(&nt, 1); }).message, "standard C++ exception logic_error: bad build");
    EXPECT_NE(simulation.systemModule(), nullptr);  // left for deleteNetwork()
    simulation.deleteNetwork();

    cSequentialScheduler other;
    EXPECT_THAT(raisedBy([&] { simulation.setScheduler(&other); }).message, EndsWith("setScheduler() can only be called once"));
    EXPECT_EQ(raisedBy([] { simulation.transferTo(nullptr); }).message, "transferTo(): attempt to transfer to NULL");
}

TEST(cSimulation, NetworkCannotBeDeletedFromARunningModule)
{
    ktest::NetworkGuard guard;
    std::string seen;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    Process *p = ktest::createModule<Process>("p", net);
    // The error is caught inside the process body, so the process ends normally and the run
    // completes. The refused call must have left the network untouched, which the final check on
    // the system module confirms.
    p->body = [&](Process *) { seen = raisedBy([] { simulation.deleteNetwork(); }).message; };
    simulation.startRun();
    ktest::runToCompletion();
    EXPECT_EQ(seen, "Attempt to delete network during simulation");
    EXPECT_EQ(simulation.systemModule(), net);
}

// The switchers restore in their destructors, so nested scopes unwind in reverse order and each
// level gets back exactly the module, default owner and type it had before.
TEST(cSimulation, ContextSwitchersRestoreWhatTheyFound)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    Handler *a = ktest::createModule<Handler>("a", net);
    Handler *b = ktest::createModule<Handler>("b", net);
    {
        cContextSwitcher outer(a);
        EXPECT_EQ(simulation.contextModule(), a);
        EXPECT_EQ(simulation.contextSimpleModule(), a);
        EXPECT_EQ(cObject::defaultOwner(), a);
        {
            cContextSwitcher inner(net);
            // The context module is now net, which is a compound module, so asking for the simple
            // module in context gives nullptr even though a context is set.
            EXPECT_EQ(simulation.contextSimpleModule(), nullptr);
            EXPECT_EQ(cObject::defaultOwner(), net);
            cContextTypeSwitcher type(CTX_FINISH);
            EXPECT_EQ(simulation.contextType(), CTX_FINISH);
        }
        EXPECT_EQ(simulation.contextType(), CTX_EVENT);
        EXPECT_EQ(simulation.contextModule(), a);
        EXPECT_EQ(cObject::defaultOwner(), a);
        (void)b;
    }
    EXPECT_EQ(simulation.contextModule(), nullptr);
    EXPECT_EQ(cObject::defaultOwner(), &defaultList);
}

TEST(cSimulation, RealTimeSchedulerKeepsTheOrderAndGivesControlBack)
{
    ktest::NetworkGuard guard;
    ktest::TestApp app;
    ktest::AppScope scope(app);
    std::string dir = scratchDir("rtsched");
    writeFileText(dir + "/fast.ini", "[General]\nrealtimescheduler-scaling = 1000\n");
    cIniFile ini;
    ini.readFile((dir + "/fast.ini").c_str());
    // The configuration must be in place before the scheduler is attached below, because the
    // scaling is read and checked at that point and again in startRun().
    app.cfg = &ini;

    std::vector<std::string> log;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    Handler *h = ktest::createModule<Handler>("h", net);
    h->onInit = [](Handler *self) {
        // Scheduled out of order on purpose: the log must come out sorted by time and not by the
        // order of these calls.
        self->scheduleAt(1.5, new cMessage("third"));
        self->scheduleAt(0.5, new cMessage("first"));
        self->scheduleAt(1, new cMessage("second"));
    };
    h->onMessage = [&](Handler *self, cMessage *msg) {
        log.push_back(t2s(self->simTime()) + ":" + msg->name());
        delete msg;
    };
    cRealTimeScheduler rt;
    rt.setSimulation(&simulation);
    rt.startRun();
    simulation.startRun();
    while (!simulation.msgQueue.empty()) {
        cMessage *next = rt.getNextEvent();  // waits about a millisecond per simulated second
        ASSERT_NE(next, nullptr);
        // getNextEvent() waits for the event and returns it but leaves it at the head of the
        // queue. The runOneEvent() call below is what takes it out, and without it the loop would
        // not end.
        EXPECT_EQ(next, simulation.msgQueue.peekFirst());
        ktest::runOneEvent();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"0.5:first", "1:second", "1.5:third"}));
    // The queue is empty now. That case is reported by an error code, which keeps it apart from
    // the nullptr that means the wait was interrupted.
    ktest::Raised end = raisedBy([&] { rt.getNextEvent(); });
    EXPECT_EQ(end.code, eNOMOREEVENTS);

    // unscaled, an event 10 s away is waited for in slices; the user interface
    // asking for control back ends the wait
    app.cfg = nullptr;
    // Starting again rereads the configuration, and with none present the scaling of 1000 no
    // longer applies.
    rt.startRun();
    {
        // scheduleAt() is called from outside any event, so h has to be put in context by hand for
        // the call.
        cContextSwitcher ctx(h);
        h->scheduleAt(10, new cMessage("far"));
    }
    app.idleAnswer = true;
    // The answer true from the idle callback ends the wait after the first slice, so the test does
    // not take ten real seconds. The event stays in the queue.
    EXPECT_EQ(rt.getNextEvent(), nullptr);
    EXPECT_EQ(app.idleCalls, 1);

    // after a stop, resuming lines the wall clock up with simulation time again
    simulation.setSimTime(10);
    rt.executionResumed();
    // With simulation time set to 10 and the clock lined up with it, the event is due at once. It
    // is returned without another idle call, so the count stays at 1.
    EXPECT_STREQ(rt.getNextEvent()->name(), "far");
    EXPECT_EQ(app.idleCalls, 1);

    // times beyond what the clock holds are waited for like any far event, without overflow
    {
        cContextSwitcher ctx(h);
        h->scheduleAt(1e300, new cMessage("never"));
    }
    // Removes the event at 10, so that the one at 1e300 becomes the next to wait for.
    ktest::runOneEvent();  // "far"
    EXPECT_EQ(rt.getNextEvent(), nullptr);
    EXPECT_EQ(app.idleCalls, 2);
}

// A scaling so small that the wall-clock times would overflow, or one that is
// not a positive number, is a configuration error naming the entry.
TEST(cSimulation, RealTimeSchedulerScalingOutOfRange)
{
    ktest::TestApp app;
    ktest::AppScope scope(app);
    std::string dir = scratchDir("rtscaling");
    // Covers a value far too small, a negative one, one just below the limit of 1e-09, and
    // infinity.
    for (const char *value : {"1e-300", "-1", "1e-10", "inf"}) {
        writeFileText(dir + "/s.ini", std::string("[General]\n\nrealtimescheduler-scaling = ") + value + "\n");
        cIniFile ini;
        ini.readFile((dir + "/s.ini").c_str());
        app.cfg = &ini;
        std::string expected = std::string("Configuration error: realtimescheduler-scaling=") + value +
                               " is out of range: 0 (no scaling) or a number from 1e-09 up expected (" + dir + "/s.ini:3)";
        // as soon as the scheduler is attached, and again when a run starts
        cRealTimeScheduler rt;
        EXPECT_EQ(expected, raisedBy([&] { rt.setSimulation(&simulation); }).message);
        EXPECT_EQ(expected, raisedBy([&] { rt.startRun(); }).message);
    }
    // The ini objects were local to the loop body, so the pointer is cleared here to keep it from
    // outliving the last one.
    app.cfg = nullptr;
}

namespace {

// Sends three 1000-bit packets at time 0 and logs the acknowledgements.
class Client : public cSimpleModule
{
  public:
    std::vector<std::string> *log = nullptr;
    void initialize() override
    {
        for (int i = 0; i < 3; i++)
            send(new cMessage(("pkt" + std::to_string(i)).c_str(), 0, 1000), "out");
    }
    void handleMessage(cMessage *msg) override
    {
        log->push_back("client got " + std::string(msg->name()) + "@" + t2s(simTime()) + " on " + msg->arrivalGate()->fullName());
        delete msg;
    }
};

// Answers every packet with a zero-length acknowledgement.
class Server : public cSimpleModule
{
  public:
    std::vector<std::string> *log = nullptr;
    // The constructor argument is the coroutine's stack size. A non-zero value is what makes the
    // kernel run activity() rather than handleMessage().
    Server() : cSimpleModule(128 * 1024) {}
    void activity() override
    {
        while (true) {
            cMessage *msg = receive();
            log->push_back("server got " + std::string(msg->name()) + "@" + t2s(simTime()));
            // Keeps the part after the three-letter prefix, so pkt2 is answered by ack2. The
            // string is built before the message is deleted because the name belongs to the
            // message. A name shorter than three characters would make substr() throw.
            std::string ack = "ack" + std::string(msg->name()).substr(3);
            delete msg;
            send(new cMessage(ack.c_str()), "out");
        }
    }
};

}  // namespace

TEST(cSimulation, SmallNetworkRunsEndToEndInBothStyles)
{
    // net { hostA { client }, hostB { server } }; hostA.out --> hostB.in over
    // 10 kbit/s with 10 ms delay, hostB.out --> hostA.in with 20 ms delay
    ktest::NetworkGuard guard;
    std::vector<std::string> log;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *hostA = ktest::createModule<Net>("hostA", net);
    cModule *hostB = ktest::createModule<Net>("hostB", net);
    Client *client = ktest::createModule<Client>("client", hostA);
    Server *server = ktest::createModule<Server>("server", hostB);
    client->log = server->log = &log;
    // The casts give all list elements one type, which the braced list in a range-based for needs.
    // Gates must exist before the connections below can look up their ids.
    for (cModule *m : {(cModule *)hostA, (cModule *)hostB, (cModule *)client, (cModule *)server}) {
        m->addGate("in", 'I');
        m->addGate("out", 'O');
    }
    auto gateId = [](cModule *m, const char *g) { return m->findGate(g); };
    // The typed null selects the overload that takes a channel type, and here means a plain
    // connection with no delay or data rate.
    connect(client, gateId(client, "out"), (cChannelType *)nullptr, hostA, gateId(hostA, "out"));
    cPar *delay = new cPar("delay");
    delay->setDoubleValue(0.01);
    cPar *rate = new cPar("datarate");
    rate->setDoubleValue(10000);
    // The null between delay and rate leaves the error parameter unset. This is the only hop in
    // the forward direction that takes time.
    connect(hostA, gateId(hostA, "out"), delay, nullptr, rate, hostB, gateId(hostB, "in"));
    connect(hostB, gateId(hostB, "in"), (cChannelType *)nullptr, server, gateId(server, "in"));
    connect(server, gateId(server, "out"), (cChannelType *)nullptr, hostB, gateId(hostB, "out"));
    cBasicChannel *back = new cBasicChannel("back");
    back->setDelay(0.02);
    hostB->gate("out")->connectTo(hostA->gate("in"), back);
    connect(hostA, gateId(hostA, "in"), (cChannelType *)nullptr, client, gateId(client, "in"));
    EXPECT_TRUE(hostA->checkInternalConnections());
    EXPECT_TRUE(net->checkInternalConnections());
    // Checks the whole path from the client's gate through both host boundaries, which must start
    // and end at simple modules.
    EXPECT_TRUE(client->gate("out")->isRouteOK());

    simulation.startRun();
    long events = ktest::runToCompletion();
    // A 1000-bit packet takes 0.1 s at 10000 bit/s, so the three transmissions end at 0.1, 0.2 and
    // 0.3. Adding the 0.01 delay gives arrivals at 0.11, 0.21 and 0.31. An acknowledgement has no
    // length, so only the 0.02 delay back is added: 0.11 + 0.02 = 0.13.
    EXPECT_EQ(log, (std::vector<std::string>{"server got pkt0@0.11", "client got ack0@0.13 on in", "server got pkt1@0.21",
                                             "client got ack1@0.23 on in", "server got pkt2@0.31", "client got ack2@0.33 on in"}));
    EXPECT_EQ(events, 7);  // the server's start and six arrivals
    EXPECT_EQ(simulation.eventNumber(), 7);
    EXPECT_EQ(server->moduleState(), 1);  // still blocked in receive()
}
