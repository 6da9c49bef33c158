// One partition of a transport test, run as its own process (started by the
// tests directly, or by mpirun):
//   parsim_peer <transport class> <scenario> <work dir> [name=value]... [-p<id>,<n>]
// Settings: count=<buffers per partner> pad=<extra bytes per buffer>
// retries=<attempts>,<ms> (named pipes) deadline=<s> (the user interface
// asks to stop waiting after this long). Configuration comes from
// <work dir>/peer.ini when it exists. Results are printed as
// "RESULT p<id> ..." lines, failures as "ERROR p<id>: <message>".
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "envir/arglist.h"
#include "envir/cinifile.h"
#include "envir/corvexapp.h"
#include "parsim/cnamedpipecomm.h"
#include "parsim/cparsimcomm.h"
#include "sim/ccommbuffer.h"
#include "sim/cclassregister.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/csimulation.h"
#include "sim/onstartup.h"

namespace {

typedef std::chrono::steady_clock Clock;

// Stands in for a user interface: prints what the transport writes, and
// asks to stop waiting once the deadline has passed.
class PeerApp : public TCorvexApp
{
  public:
    Clock::time_point deadline;
    PeerApp(ArgList *args, cConfiguration *cfg) : TCorvexApp(args, cfg) {}
    int run() override { return 0; }
    void printInterfaceHelp() override {}
    bool isGUI() override { return false; }
    void putMessage(const char *str) override { printf("%s\n", str); }
    void sputn(const char *s, int n) override { fwrite(s, 1, n, stdout); }
    void flush() override { fflush(stdout); }
    bool gets(const char *, char *, int) override { return true; }
    int askYesNo(const char *) override { return -1; }
    bool idle() override { return Clock::now() > deadline; }
};

std::map<std::string, std::string> settings;
cParsimCommunications *comm = nullptr;
int me = -1;

int setting(const char *name, int def)
{
    auto it = settings.find(name);
    return it == settings.end() ? def : atoi(it->second.c_str());
}

void result(const std::string &text)
{
    printf("RESULT p%d %s\n", me, text.c_str());
    fflush(stdout);
}

[[noreturn]] void fail(const std::string &text)
{
    printf("ERROR p%d: %s\n", me, text.c_str());
    fflush(stdout);
    _exit(3);
}

// Blocks for the next buffer; an interrupted wait ends the process.
void receive(int filterTag, cCommBuffer *b, int &tag, int &source)
{
    if (!comm->waitReceive(filterTag, b, tag, source)) {
        printf("INTERRUPTED p%d\n", me);
        fflush(stdout);
        _exit(4);
    }
}

std::string textOf(int src, int seq)
{
    return "from " + std::to_string(src) + " #" + std::to_string(seq) + " a|b\nc";
}

void packNumbered(cCommBuffer *b, int dest, int seq, int pad)
{
    b->pack(me);
    b->pack(dest);
    b->pack(seq);
    b->pack(1234.56789 + seq);
    b->pack(textOf(me, seq).c_str());
    b->pack(pad);
    std::vector<char> bytes(pad, (char)seq);
    b->pack(bytes.data(), pad);
}

// Checks a buffer made by packNumbered(); returns the sequence number.
int checkNumbered(cCommBuffer *b, int source)
{
    int src, dest, seq, pad;
    double t;
    b->unpack(src);
    b->unpack(dest);
    b->unpack(seq);
    b->unpack(t);
    const char *s = nullptr;
    b->unpack(s);
    std::string text = s;
    delete[] s;
    b->unpack(pad);
    std::vector<char> bytes(pad > 0 ? pad : 0);
    b->unpack(bytes.data(), pad);
    b->checkFullyRead();
    if (src != source || dest != me)
        fail("buffer from " + std::to_string(src) + " for " + std::to_string(dest) + " arrived from " +
             std::to_string(source));
    if (t != 1234.56789 + seq || text != textOf(src, seq))
        fail("buffer contents changed on the way");
    for (char c : bytes)
        if (c != (char)seq)
            fail("padding changed on the way");
    return seq;
}

// Every partition sends count numbered buffers to every other one, then
// takes all it is sent: each sender's buffers must come in sending order.
// Then every partition broadcasts one buffer and takes the others'.
void exchange()
{
    int n = comm->partitionCount();
    int count = setting("count", 10);
    int pad = setting("pad", 0);
    for (int k = 0; k < count; k++) {
        for (int d = 0; d < n; d++) {
            if (d == me)
                continue;
            cCommBuffer *b = comm->newBuffer();
            packNumbered(b, d, k, pad);
            comm->sendBuffer(b, 100, d);
            comm->releaseBuffer(b);
        }
    }
    // The others' broadcasts may come before the last numbered buffers.
    cCommBuffer *b = comm->newBuffer();
    b->pack(me);
    b->pack("broadcast|\n");
    int numbered = 0, broadcasts = 0;
    std::vector<int> next(n, 0);
    std::string from;
    int tag, source;
    bool broadcastSent = false;
    cCommBuffer *r = comm->newBuffer();
    while (numbered < count * (n - 1) || broadcasts < n - 1) {
        if (!broadcastSent && numbered == count * (n - 1)) {
            comm->broadcast(b, 200);
            broadcastSent = true;
        }
        receive(-1, r, tag, source);
        if (tag == 100) {
            int seq = checkNumbered(r, source);
            if (seq != next[source])
                fail("out of order: buffer #" + std::to_string(seq) + " from " + std::to_string(source) +
                     " while #" + std::to_string(next[source]) + " was due");
            next[source]++;
            numbered++;
        }
        else if (tag == 200) {
            int who;
            const char *s = nullptr;
            r->unpack(who);
            r->unpack(s);
            std::string text = s;
            delete[] s;
            r->checkFullyRead();
            if (who != source || text != "broadcast|\n")
                fail("broadcast from " + std::to_string(source) + " changed on the way");
            if (next[source] != count)
                fail("broadcast from " + std::to_string(source) + " overtook its numbered buffers");
            from += " " + std::to_string(source);
            broadcasts++;
        }
        else {
            fail("unexpected tag " + std::to_string(tag));
        }
    }
    if (!broadcastSent)
        comm->broadcast(b, 200);
    comm->releaseBuffer(b);
    comm->releaseBuffer(r);
    result("exchanged " + std::to_string(count * (n - 1)) + " in order; broadcasts from" + from);
}

void sendText(int dest, int tag, const char *text)
{
    cCommBuffer *b = comm->newBuffer();
    b->pack(text);
    comm->sendBuffer(b, tag, dest);
    comm->releaseBuffer(b);
}

std::string receiveText(int filterTag, int &tag, int &source)
{
    cCommBuffer *b = comm->newBuffer();
    receive(filterTag, b, tag, source);
    const char *s = nullptr;
    b->unpack(s);
    std::string text = s;
    delete[] s;
    b->checkFullyRead();
    comm->releaseBuffer(b);
    return text;
}

// Partition 0 sends four buffers with three tags; partition 1 takes them by
// tag, then the rest in sending order.
void filter()
{
    int tag, source;
    if (me == 0) {
        sendText(1, 11, "first");
        sendText(1, 12, "second");
        sendText(1, 11, "third");
        sendText(1, 13, "fourth");
        std::string ack = receiveText(14, tag, source);
        result("got " + ack);
        return;
    }
    std::string order;
    for (int filterTag : {12, 13, -1, -1}) {
        std::string text = receiveText(filterTag, tag, source);
        order += " " + text + "/" + std::to_string(tag) + "/" + std::to_string(source);
    }
    cCommBuffer *b = comm->newBuffer();
    bool more = comm->pollReceive(-1, b, tag, source);
    comm->releaseBuffer(b);
    result("order" + order + (more ? " and more" : " and nothing more"));
    sendText(0, 14, "ack");
}

// Partition 1 answers one ping and dies; partition 0 goes on talking to it.
void die()
{
    int tag, source;
    if (me == 1) {
        receiveText(-1, tag, source);
        sendText(0, 1, "pong");
        _exit(7);
    }
    sendText(1, 1, "ping");
    receiveText(-1, tag, source);
    result("first round trip done");
    for (int i = 0; i < 1000; i++) {
        sendText(1, 1, "ping");
        receiveText(-1, tag, source);
    }
    result("partner answered after it died");
}

// A tag the transport cannot carry: the error, then a normal stop.
void badTag()
{
    if (me == 0) {
        cCommBuffer *b = comm->newBuffer();
        b->pack(1);
        try {
            comm->sendBuffer(b, -5, 1);
            result("sent with tag -5");
        }
        catch (cException &e) {
            result(std::string("error ") + e.message());
        }
        comm->releaseBuffer(b);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s <transport class> <scenario> <work dir> [name=value]... [-p<id>,<n>]\n", argv[0]);
        return 2;
    }
    for (int i = 4; i < argc; i++) {
        const char *eq = strchr(argv[i], '=');
        if (eq && argv[i][0] != '-')
            settings[std::string(argv[i], eq - argv[i])] = eq + 1;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    programRunning = true;
    simulation.init();
    ExecuteOnStartup::executeAll();

    std::string dir = argv[3];
    cIniFile *ini = new cIniFile();
    std::string inifile = dir + "/peer.ini";
    struct stat st;
    try {
        if (stat(inifile.c_str(), &st) == 0)
            ini->readFile(inifile.c_str());
    }
    catch (cException &e) {
        fail(e.message());
    }
    ArgList *args = new ArgList(argc, argv);
    PeerApp *app = new PeerApp(args, ini);
    app->deadline = Clock::now() + std::chrono::seconds(setting("deadline", 30));
    ev.app = app;

    std::string scenario = argv[2];
    try {
        cPolymorphic *obj = createOne(argv[1]);
        comm = dynamic_cast<cParsimCommunications *>(obj);
        if (!comm)
            fail(std::string(argv[1]) + " is not a transport");
        if (cNamedPipeCommunications *pipes = dynamic_cast<cNamedPipeCommunications *>(comm)) {
            auto it = settings.find("retries");
            if (it != settings.end())
                pipes->setConnectRetries(atoi(it->second.c_str()), atoi(strchr(it->second.c_str(), ',') + 1));
        }
        comm->startCommunications();
        me = comm->ownPartitionId();
        if (cNamedPipeCommunications *pipes = dynamic_cast<cNamedPipeCommunications *>(comm)) {
            struct stat fifo;
            std::string path = pipes->pipePath(me, me == 0 ? 1 : 0);
            char mode[16];
            if (lstat(path.c_str(), &fifo) == 0) {
                snprintf(mode, sizeof(mode), "%o", (unsigned)(fifo.st_mode & 07777));
                result(std::string(S_ISFIFO(fifo.st_mode) ? "fifo" : "not-a-fifo") + " mode " + mode);
            }
        }
        if (scenario == "exchange")
            exchange();
        else if (scenario == "filter")
            filter();
        else if (scenario == "die")
            die();
        else if (scenario == "badtag")
            badTag();
        else
            fail("unknown scenario " + scenario);
        comm->stopCommunications();
    }
    catch (cException &e) {
        fail(e.message());
    }
    result("done");
    return 0;
}
