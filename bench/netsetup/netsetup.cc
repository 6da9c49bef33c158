// Set-up benchmarks for large networks, as a plugin for corvex (load it with
// -l, together with the NED files of this folder). Two SetupClock modules
// bracket the network being measured: the first is created before it and
// initialised right after the build, the second initialised after every
// module of the network was. The second prints one line:
//   netsetup: <n> modules built in <s> s, initialized in <s> s, heap <bytes>
//   bytes built (<per> per module), <bytes> initialized (<per> per module)
// Heap figures are malloc's own (mallinfo2: bytes in use in the arenas plus
// mapped blocks, headers included) plus the blocks the kernel's object pool
// mapped itself, the difference to the first clock's
// creation. BenchHub and BenchNode are modules without behaviour for the
// gate-growth networks.
#include <malloc.h>

#include <chrono>
#include <cstdio>

#include "sim/ccomponenttype.h"
#include "sim/cobjectpool.h"
#include "sim/cmessage.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"

namespace {

using Clock = std::chrono::steady_clock;

size_t heapInUse()
{
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd + cObjectPool::bytesMapped();
}

struct Probe {
    int clocks = 0;
    Clock::time_point created, built, initialized;
    size_t heapCreated = 0, heapBuilt = 0, heapInitialized = 0;
    int firstId = 0, lastId = 0;
} probe;

class SetupClock : public cSimpleModule
{
    bool first;

  public:
    SetupClock() : cSimpleModule(0), first(probe.clocks++ % 2 == 0)
    {
        if (first) {
            probe.heapCreated = heapInUse();
            probe.created = Clock::now();
        }
    }

    void initialize() override
    {
        if (first) {
            probe.built = Clock::now();
            probe.heapBuilt = heapInUse();
            probe.firstId = id();
            probe.lastId = simulation.lastModuleId();
            return;
        }
        probe.initialized = Clock::now();
        probe.heapInitialized = heapInUse();
        // the modules between the two clocks
        int n = probe.lastId - probe.firstId - 1;
        if (n < 1)
            n = 1;
        double tb = std::chrono::duration<double>(probe.built - probe.created).count();
        double ti = std::chrono::duration<double>(probe.initialized - probe.created).count();
        double hb = (double)probe.heapBuilt - (double)probe.heapCreated;
        double hi = (double)probe.heapInitialized - (double)probe.heapCreated;
        ::printf("netsetup: %d modules built in %.6f s, initialized in %.6f s, heap %.0f bytes built (%.1f per module), "
                 "%.0f initialized (%.1f per module)\n",
                 n, tb, ti, hb, hb / n, hi, hi / n);
        ::fflush(stdout);
    }

    void handleMessage(cMessage *msg) override { delete msg; }
};

Define_Module(SetupClock);

class BenchNode : public cSimpleModule
{
  public:
    BenchNode() : cSimpleModule(0) {}
    void handleMessage(cMessage *msg) override { delete msg; }
};

Define_Module(BenchNode);

class BenchHub : public cSimpleModule
{
  public:
    BenchHub() : cSimpleModule(0) {}
    void handleMessage(cMessage *msg) override { delete msg; }
};

Define_Module(BenchHub);

}  // namespace
