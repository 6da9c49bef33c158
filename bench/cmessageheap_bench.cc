// The future event set under the hold model (take the first event, put it
// back with a later random time) at 1k, 64k and 1M pending messages, next to
// std::priority_queue over the same keys (time, priority, insertion number).
// Prints the rate ratio per size, and counts heap allocations in the steady
// state through a counting global operator new.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "sim/cenvir.h"
#include "sim/cmessage.h"
#include "sim/cmessageheap.h"
#include "sim/csimulation.h"
#include "sim/onstartup.h"

static unsigned long long allocationCount = 0;

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(std::size_t n)
{
    allocationCount++;
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n)
{
    return operator new(n);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// The same pseudo-random time increments and priorities for both contenders.
struct Increments
{
    std::vector<double> dt;
    std::vector<int> prio;
    size_t k = 0;
    Increments()
    {
        std::mt19937_64 gen(20261215);
        std::exponential_distribution<double> exp(1.0);
        std::uniform_int_distribution<int> p(0, 3);
        for (int i = 0; i < (1 << 16); i++) {
            dt.push_back(exp(gen));
            prio.push_back(p(gen));
        }
    }
    void next(double &d, int &p)
    {
        d = dt[k];
        p = prio[k];
        k = (k + 1) & ((1 << 16) - 1);
    }
};

void BM_cMessageHeap(benchmark::State &state)
{
    const int n = (int)state.range(0);
    Increments inc;
    cMessageHeap heap("fes");
    for (int i = 0; i < n; i++) {
        double d;
        int p;
        inc.next(d, p);
        cMessage *m = new cMessage(nullptr, 0, 0, p);
        m->setArrivalTime(d);
        heap.insert(m);
    }
    unsigned long long before = allocationCount;
    for (auto _ : state) {
        cMessage *m = heap.getFirst();
        double d;
        int p;
        inc.next(d, p);
        m->setArrivalTime(m->arrivalTime() + d);
        m->setPriority(p);
        heap.insert(m);
    }
    unsigned long long allocs = allocationCount - before;
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs"] = (double)allocs;
    benchmark::DoNotOptimize(heap.peekFirst());
}

struct Key
{
    double t;
    int prio;
    uint32_t order;
};

struct Later
{
    bool operator()(const Key &a, const Key &b) const
    {
        if (a.t != b.t)
            return a.t > b.t;
        if (a.prio != b.prio)
            return a.prio > b.prio;
        return a.order > b.order;
    }
};

void BM_PriorityQueue(benchmark::State &state)
{
    const int n = (int)state.range(0);
    Increments inc;
    std::vector<Key> storage;
    storage.reserve(n + 1);
    std::priority_queue<Key, std::vector<Key>, Later> pq(Later(), std::move(storage));
    uint32_t order = 0;
    for (int i = 0; i < n; i++) {
        double d;
        int p;
        inc.next(d, p);
        pq.push({d, p, order++});
    }
    unsigned long long before = allocationCount;
    for (auto _ : state) {
        Key k = pq.top();
        pq.pop();
        double d;
        int p;
        inc.next(d, p);
        pq.push({k.t + d, p, order++});
    }
    unsigned long long allocs = allocationCount - before;
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs"] = (double)allocs;
    benchmark::DoNotOptimize(pq.top());
}

BENCHMARK(BM_cMessageHeap)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_PriorityQueue)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);

// Remembers each benchmark's best rate so the ratio can be printed at the
// end. On a shared machine the best of several interleaved repetitions
// (--benchmark_repetitions, --benchmark_enable_random_interleaving) is the
// least disturbed one.
class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    std::map<std::string, double> rates;  // "BM_cMessageHeap/1024" -> operations per second

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration || r.cpu_accumulated_time <= 0)
                continue;
            std::string name = r.run_name.function_name + "/" + r.run_name.args;
            double rate = (double)r.iterations / r.cpu_accumulated_time;  // CPU time: descheduling does not count
            if (rate > rates[name])
                rates[name] = rate;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv)
{
    programRunning = true;
    simulation.init();
    ExecuteOnStartup::executeAll();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int n : {1 << 10, 1 << 16, 1 << 20}) {
        std::string suffix = "/" + std::to_string(n);
        auto h = reporter.rates.find("BM_cMessageHeap" + suffix);
        auto q = reporter.rates.find("BM_PriorityQueue" + suffix);
        if (h != reporter.rates.end() && q != reporter.rates.end())
            std::printf("hold model, %7d pending: cMessageHeap %.1f M ops/s, std::priority_queue %.1f M ops/s, ratio %.2f\n", n,
                        h->second / 1e6, q->second / 1e6, h->second / q->second);
    }
    benchmark::Shutdown();
    programRunning = false;
    return 0;
}
