// Shared helpers of the kernel tests: a test application behind ev, module
// types that need no start-up registration, and a plain event loop.
#ifndef CORVEX_TESTS_KERNELTESTHELPERS_H
#define CORVEX_TESTS_KERNELTESTHELPERS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "envir/arglist.h"
#include "envir/corvexapp.h"
#include "envir/resultmanagers.h"
#include "sim/cclassregister.h"
#include "sim/ccomponenttype.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cmodule.h"
#include "sim/crng.h"
#include "sim/cscheduler.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"

namespace ktest {

// Replays a fixed list of values in [0,1) and counts how many were drawn.
class ScriptedRNG : public cRNG
{
  public:
    std::vector<double> values;
    size_t next = 0;

    void initialize(int, int, int, int, int, cConfiguration *) override {}
    void selfTest() override {}
    unsigned long intRand(unsigned long n) override { return (unsigned long)(doubleRand() * n); }
    unsigned long intRand() override { return (unsigned long)(doubleRand() * 4294967295.0); }
    unsigned long intRandMax() override { return 4294967295UL; }
    double doubleRand() override
    {
        numDrawn++;
        double v = values.empty() ? 0.5 : values[next % values.size()];
        next++;
        return v;
    }
    double doubleRandNonz() override { return doubleRand(); }
    double doubleRandIncl1() override { return doubleRand(); }
};

// Hands out in-memory streams for snapshots and keeps what was written.
class SnapshotCollector : public cSnapshotManager
{
  public:
    std::string text;
    bool giveNoStream = false;
    bool breakStream = false;
    std::ostringstream *current = nullptr;

    void startRun() override {}
    void endRun() override {}
    std::ostream *getStreamForSnapshot() override
    {
        if (giveNoStream)
            return nullptr;
        current = new std::ostringstream;
        if (breakStream)
            current->setstate(std::ios::badbit);
        return current;
    }
    void releaseStreamForSnapshot(std::ostream *) override
    {
        text += current->str();
        delete current;
        current = nullptr;
    }
    const char *fileName() const override { return "ktest.sna"; }
};

// The application behind ev during a test: records notifications, answers
// idle() as told, serves one scripted generator, a snapshot collector and an
// optional configuration.
class TestApp : public TCorvexApp
{
  public:
    std::vector<std::string> notes;
    bool idleAnswer = false;
    int idleCalls = 0;
    cConfiguration *cfg = nullptr;
    ScriptedRNG rng0;
    cRNG *rngTable[1];
    SnapshotCollector snap;

    TestApp() : TCorvexApp(new ArgList(0, nullptr), nullptr)
    {
        rngTable[0] = &rng0;
        rngs = rngTable;
        num_rngs = 1;
        snapshotmgr = &snap;
    }
    ~TestApp() noexcept override
    {
        rngs = nullptr;
        num_rngs = 0;
        snapshotmgr = nullptr;
    }

    int run() override { return 0; }
    void printInterfaceHelp() override {}
    bool isGUI() override { return false; }
    void putMessage(const char *) override {}
    void sputn(const char *, int) override {}
    void flush() override {}
    bool gets(const char *, char *, int) override { return true; }
    int askYesNo(const char *) override { return 0; }
    bool idle() override
    {
        idleCalls++;
        return idleAnswer;
    }
    cConfiguration *getConfig() override { return cfg; }
    void undisposedObject(cObject *) override {}

    void moduleCreated(cModule *m) override { notes.push_back("created " + m->fullPath()); }
    void moduleDeleted(cModule *m) override { notes.push_back("deleted " + m->fullPath()); }
    void moduleReparented(cModule *m, cModule *old) override
    {
        notes.push_back("reparented " + m->fullPath() + " from " + (old ? old->fullPath() : std::string("-")));
    }
    void messageDelivered(cMessage *msg) override { notes.push_back(std::string("delivered ") + msg->name()); }
    void moduleMethodCalled(cModule *from, cModule *to, const char *method) override
    {
        notes.push_back(std::string("call ") + (from ? from->fullPath() : std::string("-")) + " -> " + to->fullPath() + " " + method);
    }
};

// Installs an application as ev's for a scope.
struct AppScope
{
    explicit AppScope(TestApp &app) { ev.app = &app; }
    ~AppScope() { ev.app = nullptr; }
    AppScope(const AppScope &) = delete;
    AppScope &operator=(const AppScope &) = delete;
};

// The global simulation takes one scheduler for the whole program.
inline void ensureScheduler()
{
    static cSequentialScheduler sched;
    if (!simulation.scheduler()) {
        sched.setSimulation(&simulation);
        simulation.setScheduler(&sched);
    }
}

// Leaves the simulation empty at the end of a test, whatever happened in it;
// objects that modules still hold are deleted with them meanwhile.
struct NetworkGuard
{
    bool savedGC;
    NetworkGuard() : savedGC(cDefaultList::doGC)
    {
        ensureScheduler();
        cDefaultList::doGC = true;
    }
    ~NetworkGuard()
    {
        simulation.setGlobalContext();
        simulation.setContextType(CTX_EVENT);
        try {
            simulation.deleteNetwork();
        }
        catch (cException &e) {
            ADD_FAILURE() << "deleteNetwork() failed: " << e.message();
        }
        simulation.msgQueue.clear();
        simulation.setSimTime(0);
        simulation.setResumeModule(nullptr);
        cModule::pause_in_sendmsg = false;
        cDefaultList::doGC = savedGC;
    }
    NetworkGuard(const NetworkGuard &) = delete;
    NetworkGuard &operator=(const NetworkGuard &) = delete;
};

inline const char *emptyInterfaceName()
{
    static const char *name = nullptr;
    if (!name) {
        name = "KTestEmpty";
        if (!findModuleInterface(name)) {
            cContextSwitcher global(nullptr);
            cvxRegisterModuleInterface(new cModuleInterface(name));
        }
    }
    return name;
}

template <class T>
cModule *makeModuleObject()
{
    return new T();
}

// A module type for class T without declared gates or parameters; tests add
// gates and parameters to the modules themselves.
template <class T>
cModuleType *moduleTypeFor()
{
    static cModuleType *type = nullptr;
    if (!type) {
        const char *iface = emptyInterfaceName();
        cContextSwitcher global(nullptr);
        type = new cModuleType(cvxTypeName(typeid(T)), iface, &makeModuleObject<T>);
        type->removeFromOwnershipTree();
    }
    return type;
}

template <class T>
T *createModule(const char *name, cModule *parent, int vectorSize = -1, int index = 0)
{
    return check_and_cast<T *>(moduleTypeFor<T>()->create(name, parent, vectorSize, index));
}

// A compound module for building test networks.
class Net : public cCompoundModule
{
};

// An event-handler module whose behaviour the test plugs in.
class Handler : public cSimpleModule
{
  public:
    std::function<void(Handler *)> onInit;
    std::function<void(Handler *, cMessage *)> onMessage;
    std::function<void(Handler *)> onFinish;

  protected:
    void initialize() override
    {
        if (onInit)
            onInit(this);
    }
    void handleMessage(cMessage *msg) override
    {
        if (onMessage)
            onMessage(this, msg);
        else
            delete msg;
    }
    void finish() override
    {
        if (onFinish)
            onFinish(this);
    }
};

// A process-style module whose activity() the test plugs in.
class Process : public cSimpleModule
{
  public:
    static constexpr unsigned STACK = 256 * 1024;
    std::function<void(Process *)> body;
    Process() : cSimpleModule(STACK) {}

  protected:
    void activity() override
    {
        if (body)
            body(this);
    }
};

// Connects from.out to to.in (adding scalar gates that are missing).
inline cGate *link(cModule *from, const char *out, cModule *to, const char *in, cChannel *channel = nullptr)
{
    cGate *src = from->hasGate(out) ? from->gate(out) : from->addGate(out, 'O');
    cGate *dest = to->hasGate(in) ? to->gate(in) : to->addGate(in, 'I');
    src->connectTo(dest, channel);
    return src;
}

// Simulation time as a short text for event logs ("2.5").
inline std::string t2s(simtime_t t)
{
    char buf[32];
    snprintf(buf, sizeof(buf), "%g", t);
    return buf;
}

// What an operation raised: message, code and the module it names.
struct Raised
{
    bool raised = false;
    std::string message;
    int code = -1;
    std::string module;
};

template <class F>
Raised raisedBy(F f)
{
    Raised r;
    try {
        f();
    }
    catch (cException &e) {
        r.raised = true;
        r.message = e.message();
        r.code = e.errorCode();
        r.module = e.moduleFullPath();
    }
    return r;
}

// Runs events until the future event set is empty; returns how many ran.
// Errors propagate; a termination other than "no more events" too.
inline long runToCompletion(long maxEvents = 1000000)
{
    ensureScheduler();
    long n = 0;
    try {
        while (n < maxEvents) {
            cSimpleModule *mod = simulation.selectNextModule();
            if (!mod)
                break;
            simulation.doOneEvent(mod);
            n++;
        }
    }
    catch (cTerminationException &e) {
        if (e.errorCode() != eNOMOREEVENTS)
            throw;
    }
    return n;
}

// Runs exactly one event (after any discarded ones).
inline void runOneEvent()
{
    ensureScheduler();
    cSimpleModule *mod = simulation.selectNextModule();
    ASSERT_NE(mod, nullptr);
    simulation.doOneEvent(mod);
}

// The message of the exception that running a callable raises ("" when none).
template <class F>
std::string errorOf(F f)
{
    try {
        f();
    }
    catch (cException &e) {
        return e.message();
    }
    return std::string();
}

}  // namespace ktest

#endif
