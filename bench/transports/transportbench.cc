// Speed of a parallel-simulation transport between two processes:
//   transport_bench <transport class> <work dir> [seconds] [-p<id>,2]
// (partition 1 serves, partition 0 measures and prints). Three phases, each
// about `seconds` long (default 1):
//   - round trips of a 64-byte buffer (send, wait for the echo);
//   - 64-byte buffers sent one way as fast as they go, the receiver counting;
//   - 1 MB buffers sent one way.
// Configuration (prefixes) comes from <work dir>/bench.ini when it exists.
// Output: one line
//   transport=<class> roundtrip_64B_per_s=<n> oneway_64B_per_s=<n> oneway_1MB_MB_per_s=<x>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "envir/arglist.h"
#include "envir/cinifile.h"
#include "envir/corvexapp.h"
#include "parsim/ccommbufferbase.h"
#include "parsim/cparsimcomm.h"
#include "sim/cclassregister.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/csimulation.h"
#include "sim/onstartup.h"

namespace {

// Sets up just enough of the simulation environment to create a transport by its class name, then
// lets measure() on partition 0 and serve() on partition 1 run against each other. A phase is a
// stream of TAG_DATA buffers closed by finishPhase(), which sends TAG_END and gets TAG_ACK back
// with the number of buffers received. The helpers share comm, which main() sets and starts before
// they run. serve() goes through exactly three phases, so measure() has to close exactly three.
typedef std::chrono::steady_clock Clock;

// Stands in as ev.app so that arguments and configuration can be reached through ev. Its text goes
// to stderr, which leaves stdout to the result line.
class BenchApp : public TCorvexApp
{
  public:
    BenchApp(ArgList *args, cConfiguration *cfg) : TCorvexApp(args, cfg) {}
    int run() override { return 0; }
    void printInterfaceHelp() override {}
    bool isGUI() override { return false; }
    void putMessage(const char *str) override { fprintf(stderr, "%s\n", str); }
    void sputn(const char *s, int n) override { fwrite(s, 1, n, stderr); }
    void flush() override {}
    // True means cancelled here, as does the negative answer of askYesNo(), so cEnvir turns either
    // question into an eCANCEL error.
    bool gets(const char *, char *, int) override { return true; }
    int askYesNo(const char *) override { return -1; }
};

enum { TAG_DATA = 1, TAG_END = 2, TAG_ACK = 3 };

cParsimCommunications *comm;

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void receive(cCommBuffer *b, int &tag)
{
    int source;
    // The -1 accepts whatever tag comes next, so data and end marks arrive in sending order
    // through one call.
    if (!comm->waitReceive(-1, b, tag, source))
        throw cRuntimeError("wait interrupted");
}

// measure() fills a buffer once and sends it repeatedly, which keeps packing out of the timed
// loops.
void fill(cCommBufferBase *b, const std::vector<char> &payload)
{
    b->clear();
    b->pack(payload.data(), (int)payload.size());
}

// Partition 1: echoes in the first phase, counts in the others.
void serve()
{
    cCommBufferBase *b = static_cast<cCommBufferBase *>(comm->newBuffer());
    cCommBufferBase *ack = static_cast<cCommBufferBase *>(comm->newBuffer());
    for (int phase = 0; phase < 3; phase++) {
        long count = 0;
        int tag;
        for (;;) {
            receive(b, tag);
            if (tag == TAG_END)
                break;
            count++;
            if (phase == 0)
                comm->sendBuffer(b, TAG_DATA, 0);
        }
        // The buffer serves all three phases, so it is emptied first to leave this phase's count
        // alone in the reply.
        ack->clear();
        ack->pack(count);
        comm->sendBuffer(ack, TAG_ACK, 0);
    }
    comm->releaseBuffer(b);
    comm->releaseBuffer(ack);
}

// Sends the end mark and returns the count in the acknowledgement.
long finishPhase(cCommBufferBase *b)
{
    // The end mark needs no content, since serve() looks only at the tag. The reply then lands in
    // the same buffer, so measure() passes r and keeps the payload in b.
    b->clear();
    comm->sendBuffer(b, TAG_END, 1);
    int tag;
    receive(b, tag);
    long count = 0;
    b->unpack(count);
    return count;
}

void measure(double seconds)
{
    cCommBufferBase *b = static_cast<cCommBufferBase *>(comm->newBuffer());
    cCommBufferBase *r = static_cast<cCommBufferBase *>(comm->newBuffer());
    std::vector<char> small(64, 'x'), large(1 << 20, 'y');
    int tag;

    // round trips
    fill(b, small);
    long trips = 0;
    Clock::time_point start = Clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
        for (int i = 0; i < 100; i++, trips++) {
            comm->sendBuffer(b, TAG_DATA, 1);
            receive(r, tag);
        }
        elapsed = secondsSince(start);
    }
    // The count is not needed, as the loop waited for every echo, but the call is: it moves
    // serve() on to its next phase.
    finishPhase(r);
    double roundTrips = trips / elapsed;

    // one way, small
    long sent = 0;
    // b still holds the 64-byte payload of the first phase.
    start = Clock::now();
    while (secondsSince(start) < seconds)
        for (int i = 0; i < 1000; i++, sent++)
            comm->sendBuffer(b, TAG_DATA, 1);
    long got = finishPhase(r);
    // Taken after the acknowledgement, so the rate counts delivered buffers rather than merely
    // queued ones.
    elapsed = secondsSince(start);
    if (got != sent)
        throw cRuntimeError("%ld small buffers sent, %ld received", sent, got);
    double smallRate = sent / elapsed;

    // one way, large
    fill(b, large);
    sent = 0;
    start = Clock::now();
    while (secondsSince(start) < seconds)
        for (int i = 0; i < 4; i++, sent++)
            comm->sendBuffer(b, TAG_DATA, 1);
    got = finishPhase(r);
    elapsed = secondsSince(start);
    if (got != sent)
        throw cRuntimeError("%ld large buffers sent, %ld received", sent, got);
    // For example, 40 buffers in 2 seconds are 41.94 million bytes, or 20.97 MB per second,
    // printed as 21.
    double megabytes = sent * (double)large.size() / 1e6 / elapsed;

    printf("transport=%s roundtrip_64B_per_s=%.0f oneway_64B_per_s=%.0f oneway_1MB_MB_per_s=%.0f\n",
           comm->className(), roundTrips, smallRate, megabytes);
    fflush(stdout);
    comm->releaseBuffer(b);
    comm->releaseBuffer(r);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s <transport class> <work dir> [seconds] [-p<id>,2]\n", argv[0]);
        return 2;
    }
    // A third argument starting with "-" is an option: with -p0,2 in that place the default of one
    // second stays.
    double seconds = argc > 3 && argv[3][0] != '-' ? atof(argv[3]) : 1.0;
    programRunning = true;
    simulation.init();
    // Queued start-up code has to run before createOne() looks up the transport by name, the same
    // order as in cEnvir::setup().
    ExecuteOnStartup::executeAll();
    try {
        cIniFile *ini = new cIniFile();
        std::string inifile = std::string(argv[2]) + "/bench.ini";
        struct stat st;
        if (stat(inifile.c_str(), &st) == 0)
            ini->readFile(inifile.c_str());
        // Installed before the transport is created, so that queries to ev during its creation and
        // start find an application.
        ev.app = new BenchApp(new ArgList(argc, argv), ini);
        comm = dynamic_cast<cParsimCommunications *>(createOne(argv[1]));
        if (!comm)
            throw cRuntimeError("%s is not a transport", argv[1]);
        comm->startCommunications();
        if (comm->partitionCount() != 2)
            throw cRuntimeError("run with two partitions");
        if (comm->ownPartitionId() == 0)
            measure(seconds);
        else
            serve();
        comm->stopCommunications();
    }
    catch (cException &e) {
        fprintf(stderr, "transport_bench: %s\n", e.message());
        return 1;
    }
    return 0;
}
