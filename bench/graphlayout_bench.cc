// The spring-embedder layout on random connected graphs of unplaced nodes
// (40x24 boxes, a random spanning tree plus random extra edges), laid out
// the way the module window does it: scaled into 740x500 with a border of 50.
// Reports the steps performed; the work per step is quadratic in the nodes.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "rovuv/graphlayout.h"

namespace {

// The layouter only uses module pointers as keys.
std::vector<char> keyStorage(100000);
cModule *mod(int i)
{
    return reinterpret_cast<cModule *>(&keyStorage[i]);
}

void buildGraph(BasicSpringEmbedderLayout &l, int nodes, int edges)
{
    std::mt19937 rng(20240611);  // same graph everywhere: raw outputs only
    l.setScaleToArea(740, 500, 50);
    l.setSeed(1);
    for (int i = 0; i < nodes; i++)
        l.addFreeNode(mod(i), 40, 24);
    for (int i = 1; i < nodes; i++)
        l.connectNodes(mod(i), mod(rng() % i), 0);
    for (int e = nodes - 1; e < edges; e++) {
        int a = rng() % nodes, b = rng() % nodes;
        if (a == b)
            b = (b + 1) % nodes;
        l.connectNodes(mod(a), mod(b), 0);
    }
}

void BM_SpringEmbedder(benchmark::State &state)
{
    const int nodes = (int)state.range(0), edges = (int)state.range(1);
    int steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BasicSpringEmbedderLayout l;
        buildGraph(l, nodes, edges);
        state.ResumeTiming();
        l.runLayout();
        steps = l.iterationsDone();
        int x, y;
        l.nodePosition(mod(0), x, y);
        benchmark::DoNotOptimize(x + y);
    }
    state.counters["steps"] = steps;
}

} // namespace

BENCHMARK(BM_SpringEmbedder)->Args({200, 400})->Args({1000, 2000})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
