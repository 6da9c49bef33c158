// Base of every module that has behaviour. Event-handler style (stack size
// 0): the kernel calls handleMessage() once per event. Process style (stack
// size > 0): activity() runs as a coroutine on its own stack and blocks in
// receive(), wait() and friends. Every message operation first checks that
// the module owns the message, so a failed call changes nothing.
#ifndef CORVEX_SIM_CSIMPLEMODULE_H
#define CORVEX_SIM_CSIMPLEMODULE_H

#include "sim/cmodule.h"

class cCoroutine;
class cQueue;

class cSimpleModule : public cModule
{
    friend class cSimulation;
    friend class cModule;

  private:
    bool usesactivity;
    // Few modules name a phase: the text is kept in a table beside them (see phase()).
    bool hasphase = false;
    int state;
    cMessage *timeoutmsg = nullptr;
    cCoroutine *coroutine = nullptr;

    static bool stack_cleanup_requested;
    static cSimpleModule *after_cleanup_transfer_to;

    static void activate(void *p);
    // Module state 0: no more messages (the simulation is told too).
    void setEnded();
    // The pause point of sends and schedules in step-by-step mode.
    void pausePoint();
    // After a blocking switch: unwind if the module is being deleted.
    static void checkStackCleanup();
    void doReceiveCheck();

  protected:
    virtual void activity();
    virtual void handleMessage(cMessage *msg);
    void arrived(cMessage *msg, int n, simtime_t t) override;

  public:
    void setId(int n) override;

  public:
    explicit cSimpleModule(unsigned stacksize = 0);
    cSimpleModule(const char *name, cModule *parent, unsigned stacksize);
    cSimpleModule(const cSimpleModule &mod);
    virtual ~cSimpleModule() noexcept(false);
    cSimpleModule &operator=(const cSimpleModule &mod);
    cSimpleModule *dup() const override;
    std::string info() const override;

    void scheduleStart(simtime_t t) override;
    void deleteModule() override;

    bool isSimple() const override { return true; }
    bool usesActivity() const { return usesactivity; }
    int moduleState() const { return state; }
    const char *phase() const;
    void setPhase(const char *phase);
    simtime_t simTime() const;

    // sending
    int send(cMessage *msg, int gateid);
    int send(cMessage *msg, const char *gatename, int sn = -1);
    int send(cMessage *msg, cGate *outputgate);
    int sendDelayed(cMessage *msg, simtime_t delay, int gateid);
    int sendDelayed(cMessage *msg, simtime_t delay, const char *gatename, int sn = -1);
    int sendDelayed(cMessage *msg, simtime_t delay, cGate *outputgate);
    int sendDirect(cMessage *msg, simtime_t delay, cModule *mod, int inputgateid);
    int sendDirect(cMessage *msg, simtime_t delay, cModule *mod, const char *inputgatename, int sn = -1);
    int sendDirect(cMessage *msg, simtime_t delay, cGate *inputgate);

    // self-messages
    int scheduleAt(simtime_t t, cMessage *msg);
    cMessage *cancelEvent(cMessage *msg);
    void cancelAndDelete(cMessage *msg);

    // receiving (process style)
    cMessage *receive();
    cMessage *receive(simtime_t timeout);
    void wait(simtime_t time);
    void waitAndEnqueue(simtime_t time, cQueue *queue);
    void pause(const char *phase = nullptr);

    // ending and errors
    void end();
    void endSimulation();
    [[noreturn]] void error(const char *format, ...) const;
    void breakpoint(const char *label);
    bool snapshot(cObject *obj = nullptr, const char *label = nullptr);
    void recordScalar(const char *name, double value);

    virtual bool stackOverflow() const;
    virtual unsigned stackSize() const;
    virtual unsigned stackUsage() const;

    // for the simulation manager and the coroutine body
    cMessage *timeoutMessage() const { return timeoutmsg; }
    cCoroutine *coroutineOf() const { return coroutine; }
};

#endif
