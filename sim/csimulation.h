// The simulation manager, one global object `simulation`. It owns the future
// event set and the network's module table, knows simulation time and the
// event number, tracks the context module (on whose behalf code runs) and the
// context type, and executes one event at a time for the user interface.
#ifndef CORVEX_SIM_CSIMULATION_H
#define CORVEX_SIM_CSIMULATION_H

#include <exception>

#include "sim/cmessageheap.h"
#include "sim/cobject.h"
#include "sim/simtime.h"

class cCoroutine;

class cModule;
class cSimpleModule;
class cNetworkType;
class cScheduler;
class cException;

// What kind of code is executing.
enum {
    CTX_BUILD = 0,
    CTX_INITIALIZE = 1,
    CTX_EVENT = 2,
    CTX_FINISH = 3
};

class cSimulation : public cObject
{
    friend class cSimpleModule;

  private:
    int size = 0;
    int delta = 32;
    int last_id = 0;
    cModule **vect = nullptr;
    // Beside vect: where the module is a simple module that has not ended,
    // RECEIVES_MESSAGES or RECEIVES_IN_ACTIVITY, else 0, so that choosing the
    // next event does not wait for the module object to come from memory (it
    // is fetched meanwhile).
    enum { RECEIVES_MESSAGES = 1, RECEIVES_IN_ACTIVITY = 2 };
    unsigned char *receiving = nullptr;
    // Beside vect too: the coroutine of a process-style module (else null),
    // fetched while the module is, instead of after it.
    cCoroutine **coroutines = nullptr;

    cModule *systemmodp = nullptr;
    cSimpleModule *runningmodp = nullptr;
    cModule *contextmodp = nullptr;
    int contexttype = CTX_EVENT;
    cNetworkType *networktype = nullptr;
    cScheduler *schedulerp = nullptr;

    simtime_t sim_time = 0;
    long event_num = 0;
    int run_number = 0;

    // an exception that escaped a coroutine, rethrown in the main flow with its class intact
    std::exception_ptr exception;

    cSimpleModule *backtomod = nullptr;

    // The embedded event set goes away with the simulation object at exit.
    void ownedObjectDeleted(cObject *obj) override;

  public:
    // the future event set
    cMessageHeap msgQueue;

    explicit cSimulation(const char *name);
    cSimulation(const cSimulation &r);
    virtual ~cSimulation() noexcept(false);
    cSimulation &operator=(const cSimulation &);
    cSimulation *dup() const override;

    const char *fullPath(char *buffer, int bufsize) const override;
    std::string fullPath() const override;
    void writeContents(std::ostream &os) override;
    void forEachChild(cVisitor *v) override;

    // start-up and the run life cycle
    void init();
    void shutdown();
    void setScheduler(cScheduler *scheduler);
    cScheduler *scheduler() const { return schedulerp; }
    void loadNedFile(const char *nedfile);
    void setupNetwork(cNetworkType *net, int run_num);
    void startRun();
    void callFinish();
    void endRun() {}
    void deleteNetwork();

    // the module table
    int registerModule(cModule *mod);
    void deregisterModule(cModule *mod);
    int lastModuleId() const { return last_id; }
    cModule *moduleByPath(const char *modulepath) const;
    cModule *module(int id) const { return (id >= 0 && id < size) ? vect[id] : nullptr; }
    cModule *operator[](int id) const { return module(id); }
    void setSystemModule(cModule *p);
    // A simple module's state changed to ended (called by cSimpleModule).
    void moduleEnded(cModule *mod);
    cModule *systemModule() const { return systemmodp; }

    // the event loop
    cSimpleModule *selectNextModule();
    void doOneEvent(cSimpleModule *m);
    cMessage *guessNextEvent();
    simtime_t guessNextSimtime();
    cSimpleModule *guessNextModule();
    void transferTo(cSimpleModule *p);
    void transferToMain();
    // Stores an exception that escaped activity(), to be rethrown in the main flow.
    void storeException(std::exception_ptr e) { exception = e; }

    // context
    void setContextModule(cModule *p);
    void setGlobalContext();
    void setContextType(int ctxtype) { contexttype = ctxtype; }
    cModule *contextModule() const { return contextmodp; }
    int contextType() const { return contexttype; }
    cSimpleModule *contextSimpleModule() const;
    cSimpleModule *runningModule() const { return runningmodp; }

    // time and counters
    simtime_t simTime() const { return sim_time; }
    void setSimTime(simtime_t time) { sim_time = time; }
    long eventNumber() const { return event_num; }
    int runNumber() const { return run_number; }
    cNetworkType *networkType() const { return networktype; }
    unsigned long getUniqueNumber();

    bool snapshot(cObject *obj, const char *label);

    // the module to resume before the next event (pause points inside activity())
    cSimpleModule *resumeModule() const { return backtomod; }
    void setResumeModule(cSimpleModule *m) { backtomod = m; }
};

extern cSimulation simulation;

// Shorthand for the current simulation time.
inline simtime_t simTime() { return simulation.simTime(); }

/**
 * Makes a module the context for a scope, restoring the previous one after.
 * Models use it (through Enter_Method) at the start of every public method
 * that other modules call directly.
 */
class cContextSwitcher
{
  private:
    cModule *callerContext;

  public:
    explicit cContextSwitcher(cModule *thisptr);
    ~cContextSwitcher();
    cContextSwitcher(const cContextSwitcher &) = delete;
    cContextSwitcher &operator=(const cContextSwitcher &) = delete;
    // Reports the call to the environment (animated by the GUI).
    void methodCall(const char *fmt, ...);
};

/**
 * Sets the context type for a scope.
 */
class cContextTypeSwitcher
{
  private:
    int savedcontexttype;

  public:
    explicit cContextTypeSwitcher(int contexttype);
    ~cContextTypeSwitcher();
    cContextTypeSwitcher(const cContextTypeSwitcher &) = delete;
    cContextTypeSwitcher &operator=(const cContextTypeSwitcher &) = delete;
};

// Enter_Method("fmt", ...): switch into this module for a method called from another module.
#define Enter_Method cContextSwitcher __ctx(this); __ctx.methodCall
#define Enter_Method_Silent() cContextSwitcher __ctx(this)

#endif
