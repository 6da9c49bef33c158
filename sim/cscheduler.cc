#include "sim/cscheduler.h"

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

void cRealTimeScheduler::startRun()
{
    cConfiguration *cfg = ev.config();
    double scaling = cfg ? cfg->getAsDouble("General", "realtimescheduler-scaling", 0) : 0;
    doScaling = scaling != 0;
    factor = doScaling ? 1.0 / scaling : 1.0;
    baseTime = Clock::now();
}

void cRealTimeScheduler::executionResumed()
{
    double t = sim->simTime();
    if (doScaling)
        t *= factor;
    baseTime = Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t));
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
    // microsecond resolution, rounded down
    auto offset = std::chrono::microseconds((long long)(t * 1e6));
    Clock::time_point target = baseTime + offset;
    if (target > Clock::now())
        if (!waitUntil(target))
            return nullptr;
    return msg;
}
