// Schedulers decide what the simulation does next: the sequential one takes
// the first message of the future event set; the real-time one also waits
// until the wall clock has caught up with simulation time.
#ifndef CORVEX_SIM_CSCHEDULER_H
#define CORVEX_SIM_CSCHEDULER_H

#include <chrono>

#include "sim/cobject.h"

class cSimulation;
class cMessage;

class cScheduler : public cPolymorphic
{
  protected:
    cSimulation *sim = nullptr;

  public:
    virtual ~cScheduler() noexcept(false) {}
    virtual void setSimulation(cSimulation *_sim) { sim = _sim; }
    virtual void startRun() = 0;
    virtual void endRun() = 0;
    // Called when the user interface resumes running after a stop.
    virtual void executionResumed() {}
    // The next event (left in the future event set), or null when nothing is to be done now.
    virtual cMessage *getNextEvent() = 0;
};

class cSequentialScheduler : public cScheduler
{
  public:
    void startRun() override {}
    void endRun() override {}
    cMessage *getNextEvent() override;
};

class cRealTimeScheduler : public cScheduler
{
  protected:
    typedef std::chrono::steady_clock Clock;
    bool doScaling = false;
    double factor = 1;
    Clock::time_point baseTime;

    // Sleeps until target; false when the user interface asked for control back.
    virtual bool waitUntil(Clock::time_point target);
    // The configured scaling; a value out of range is a configuration error.
    static double configuredScaling();

  public:
    // Also checks the configured scaling, so that a wrong value stops the
    // program before a run has begun (and replaced its result files).
    void setSimulation(cSimulation *simul) override;
    void startRun() override;
    void endRun() override {}
    void executionResumed() override;
    cMessage *getNextEvent() override;
};

#endif
