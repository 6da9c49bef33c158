// The PHOLD workload as a bare loop over std::priority_queue: the reference
// for what any kernel can do on this machine. Same variates (Mersenne
// Twister, uniform and exponential by inversion) as the plugin.
//   phold_ref <numLPs> <initialEvents> <simTimeLimit> [lookahead meanDelay remoteProb]
// Prints: events=<n> wall_s=<s> ev_per_s=<rate>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <random>
#include <vector>

struct Event {
    double t;
    unsigned long seq;
    int dest;
    bool operator>(const Event &o) const { return t != o.t ? t > o.t : seq > o.seq; }
};

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s numLPs initialEvents simTimeLimit [lookahead meanDelay remoteProb]\n", argv[0]);
        return 2;
    }
    int n = atoi(argv[1]);
    int e = atoi(argv[2]);
    double limit = atof(argv[3]);
    double L = argc > 4 ? atof(argv[4]) : 0.1;
    double M = argc > 5 ? atof(argv[5]) : 1.0;
    double P = argc > 6 ? atof(argv[6]) : 0.25;

    std::mt19937 rng(1);
    auto u01 = [&]() { return rng() * (1.0 / 4294967296.0); };
    auto expo = [&]() {
        double u;
        do
            u = u01();
        while (u == 0);
        return -M * std::log(u);
    };

    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> fes;
    unsigned long seq = 0;
    for (int lp = 0; lp < n; lp++)
        for (int k = 0; k < e; k++)
            fes.push({L + expo(), seq++, lp});

    auto start = std::chrono::steady_clock::now();
    unsigned long events = 0;
    volatile int sink = 0;
    while (!fes.empty()) {
        Event ev = fes.top();
        if (ev.t >= limit)
            break;
        fes.pop();
        events++;
        sink = ev.dest;
        int dest = u01() < P ? (int)(rng() % (unsigned)n) : ev.dest;
        fes.push({ev.t + L + expo(), seq++, dest});
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("events=%lu wall_s=%.3f ev_per_s=%.0f\n", events, wall, events / wall);
    (void)sink;
    return 0;
}
