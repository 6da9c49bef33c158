#include "sim/cscheduler.h"

#include <cmath>
#include <thread>

#include "sim/cclassregister.h"
#include "sim/cconfiguration.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmessage.h"
#include "sim/csimulation.h"

Register_Class(cSequentialScheduler);
Register_Class(cRealTimeScheduler);

cMessage *cSequentialScheduler::getNextEvent()
{
    cMessage *msg = sim->msgQueue.peekFirst();
    if (!msg)
        throw cTerminationException(eNOMOREEVENTS);
    return msg;
}

// Smallest scaling accepted: a simulated nanosecond per wall-clock second.
static const double MIN_SCALING = 1e-9;

// The wall-clock time from the base time to simulation time t (already
// scaled), in whole microseconds, rounded down. A wait beyond a billion
// seconds is as good as endless; it is cut there, which keeps the clock
// arithmetic within range whatever the times.
static std::chrono::microseconds wallClockOffset(double t)
{
    const double maxSeconds = 1e9;
    if (!(t < maxSeconds))  // NaN too
        t = maxSeconds;
    if (t < 0)
        t = 0;
    return std::chrono::microseconds((long long)(t * 1e6));
}

double cRealTimeScheduler::configuredScaling()
{
    cConfiguration *cfg = ev.config();
    double scaling = cfg ? cfg->getAsDouble("General", "realtimescheduler-scaling", 0) : 0;
    if (scaling != 0 && !(scaling >= MIN_SCALING && std::isfinite(scaling)))
        throw cRuntimeError("Configuration error: realtimescheduler-scaling=%s is out of range: 0 (no scaling) or a number "
                            "from %g up expected (%s)",
                            cfg->getAsCustom("General", "realtimescheduler-scaling", ""), MIN_SCALING,
                            cfg->getLocation("General", "realtimescheduler-scaling").c_str());
    return scaling;
}

void cRealTimeScheduler::setSimulation(cSimulation *simul)
{
    cScheduler::setSimulation(simul);
    configuredScaling();
}

void cRealTimeScheduler::startRun()
{
    double scaling = configuredScaling();
    doScaling = scaling != 0;
    factor = doScaling ? 1.0 / scaling : 1.0;
    baseTime = Clock::now();
}

void cRealTimeScheduler::executionResumed()
{
    double t = sim->simTime();
    if (doScaling)
        t *= factor;
    baseTime = Clock::now() - wallClockOffset(t);
}

bool cRealTimeScheduler::waitUntil(Clock::time_point target)
{
    while (true) {
        auto now = Clock::now();
        auto remaining = target - now;
        // close enough: sleep the rest in one go
        if (remaining < std::chrono::milliseconds(200)) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(remaining);
            if (ms.count() > 0)
                std::this_thread::sleep_for(ms);
            return true;
        }
        // far away: sleep in slices and let the user interface have its say
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (ev.idle())
            return false;
    }
}

cMessage *cRealTimeScheduler::getNextEvent()
{
    cMessage *msg = sim->msgQueue.peekFirst();
    if (!msg)
        throw cTerminationException(eNOMOREEVENTS);
    double t = msg->arrivalTime();
    if (doScaling)
        t *= factor;
    Clock::time_point target = baseTime + wallClockOffset(t);
    if (target > Clock::now())
        if (!waitUntil(target))
            return nullptr;
    return msg;
}
