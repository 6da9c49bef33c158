// Coroutines: the cost of one round trip (switchTo + switchToMain), and the
// life of many process-style modules: creating 10,000 of them with 32 KiB
// stacks, running one event each, and deleting them (each blocked in
// receive(), so deletion unwinds its stack).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "sim/ccomponenttype.h"
#include "sim/ccoroutine.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmessage.h"
#include "sim/cmodule.h"
#include "sim/cscheduler.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "sim/onstartup.h"

namespace {

// Shared between the benchmark and its coroutine: pingPong reads it only when it is resumed, so
// setting it takes effect at the next switchTo.
bool stopPingPong = false;

void pingPong(void *)
{
    while (!stopPingPong)
        cCoroutine::switchToMain();
}

// Nanoseconds per round trip, written by TimeKeeper and printed by main; 0 means there is no
// result to print.
double roundTripNs = 0;

void BM_CoroutineRoundTrip(benchmark::State &state)
{
    // The library may call this function several times while it settles on an iteration count. A
    // flag left true by the previous call would let pingPong return at its first resume.
    stopPingPong = false;
    cCoroutine cor;
    if (!cor.setup(pingPong, nullptr, 64 * 1024)) {
        state.SkipWithError("cannot create a coroutine");
        return;
    }
    for (auto _ : state)
        cCoroutine::switchTo(&cor);
    // Set before the last switch, so that pingPong leaves its loop instead of still being
    // suspended inside switchToMain when cor goes out of scope.
    stopPingPong = true;
    cCoroutine::switchTo(&cor);  // lets the function return
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoroutineRoundTrip);

class BenchNet : public cCompoundModule
{
};

// One event (its start), then blocked in receive() until deleted.
class BenchProcess : public cSimpleModule
{
  public:
    BenchProcess() : cSimpleModule(32 * 1024) {}
    void activity() override { receive(); }
};

cModule *makeNet()
{
    return new BenchNet();
}
cModule *makeProcess()
{
    return new BenchProcess();
}

// Overwritten by each iteration, so the counter and main's summary describe the last one, not a
// mean.
double lifeSeconds = 0;

void BM_TenThousandProcessModules(benchmark::State &state)
{
    const int count = (int)state.range(0);
    // Kept across calls so that the interface is registered once, however often the library runs
    // this function.
    static cModuleInterface *iface = nullptr;
    if (!iface) {
        iface = new cModuleInterface("BenchEmpty");
        cvxRegisterModuleInterface(iface);
    }
    cModuleType netType("BenchNet", "BenchEmpty", makeNet);
    cModuleType procType("BenchProcess", "BenchEmpty", makeProcess);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        cModule *net = netType.create("net", nullptr);
        for (int i = 0; i < count; i++)
            procType.create("p", net, count, i);
        simulation.startRun();
        long events = 0;
        // The run ends either when selectNextModule returns null or by a cTerminationException;
        // other exceptions pass through.
        try {
            while (cSimpleModule *mod = simulation.selectNextModule()) {
                simulation.doOneEvent(mod);
                events++;
            }
        }
        catch (cTerminationException &) {
        }
        if (events != count)
            state.SkipWithError("not one event per module");
        simulation.deleteNetwork();
        // The span covers creation, events and deletion. For example, 0.05 s for 10000 modules
        // gives 5 us per module.
        lifeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["per_module_us"] = lifeSeconds / count * 1e6;
}
BENCHMARK(BM_TenThousandProcessModules)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

class TimeKeeper : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // Aggregate rows are skipped, and a zero iteration count would divide by zero. The
        // accumulated time is in seconds over all iterations: 0.2 s over 4,000,000 gives 50 ns.
        // With repetitions, the last run wins.
        for (const Run &r : runs)
            if (r.run_name.function_name == "BM_CoroutineRoundTrip" && r.run_type == Run::RT_Iteration && r.iterations)
                roundTripNs = r.cpu_accumulated_time / (double)r.iterations * 1e9;
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv)
{
    programRunning = true;
    simulation.init();
    ExecuteOnStartup::executeAll();
    cCoroutine::init(0, 0);
    static cSequentialScheduler scheduler;
    scheduler.setSimulation(&simulation);
    simulation.setScheduler(&scheduler);

    benchmark::Initialize(&argc, argv);
    TimeKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (roundTripNs > 0)
        std::printf("coroutine round trip (switchTo + switchToMain): %.1f ns\n", roundTripNs);
    // The 10000 here and in the text repeats the Arg of the benchmark's registration; change them
    // together.
    if (lifeSeconds > 0)
        std::printf("10,000 process modules with 32 KiB stacks: create, one event each, delete: %.1f ms (%.2f us per module)\n",
                    lifeSeconds * 1e3, lifeSeconds / 10000 * 1e6);
    benchmark::Shutdown();
    simulation.shutdown();
    programRunning = false;
    return 0;
}
