// The message-flow ring as a bare loop over std::priority_queue: the
// reference for bench/flow. Node i passes each token to node i+1 after
// linkDelay * (1 + (i mod 8) / 8); every node starts with tokensPerNode
// tokens at time 0.
//   flow_ref <numNodes> <tokensPerNode> <simTimeLimit> <linkDelay>
// Prints: events=<n> wall_s=<s> ev_per_s=<rate>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <vector>

struct Event {
    double t;
    unsigned long seq;
    int node;
    bool operator>(const Event &o) const { return t != o.t ? t > o.t : seq > o.seq; }
};

int main(int argc, char **argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: %s numNodes tokensPerNode simTimeLimit linkDelay\n", argv[0]);
        return 2;
    }
    int n = atoi(argv[1]);
    int tokens = atoi(argv[2]);
    double limit = atof(argv[3]);
    double delay = atof(argv[4]);
    if (n < 1) {
        fprintf(stderr, "numNodes must be at least 1\n");
        return 2;
    }
    std::vector<double> linkDelay(n);
    for (int i = 0; i < n; i++)
        linkDelay[i] = delay * (1 + (i % 8) / 8.0);

    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> fes;
    unsigned long seq = 0;
    for (int i = 0; i < n; i++)
        for (int k = 0; k < tokens; k++)
            fes.push({0 + linkDelay[i], seq++, (i + 1) % n});

    auto start = std::chrono::steady_clock::now();
    unsigned long events = 0;
    while (!fes.empty()) {
        Event ev = fes.top();
        if (ev.t >= limit)
            break;
        fes.pop();
        events++;
        fes.push({ev.t + linkDelay[ev.node], seq++, (ev.node + 1) % n});
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("events=%lu wall_s=%.3f ev_per_s=%.0f\n", events, wall, events / wall);
    return 0;
}
