/*
 * Spreads a run list over the processes of an MPI job. Process 0 hands each worker one run at a
 * time; the worker runs it with its output and results in private files, sends these in pieces,
 * and then sends a report, which also serves as the request for more work. Process 0 joins the
 * pieces and passes ended runs to a RunListCommitter. The transport must be connected first, and
 * run() then picks the role by partition id. An interrupt is noticed through InterruptSignals in
 * the loops of both roles.
 */
#include "vudodu/mpirunfarm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "envir/signalhandlers.h"
#include "parsim/cparsimcomm.h"
#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cvxstring.h"
#include "vudodu/runlistcommitter.h"
#include "vudodu/runreport.h"

namespace {

// Message tags of the farm (a range of their own, apart from parallel runs').
enum {
    TAG_TASK = 7101,  // 0 -> worker: index, run number, file name identity
    TAG_STOP = 7102,  // 0 -> worker: no more runs
    TAG_FILE = 7103,  // worker -> 0: index, kind, a piece of a file
    TAG_DONE = 7104   // worker -> 0: index, report, whether the worker is leaving
};

// The files of a run, in the order they are sent.
const char *const kinds[] = {".out", ".err", ".sca", ".vec", ".sna"};
// Must equal the length of kinds, because process 0 checks a received kind against it before using
// it as a subscript.
const int NUMKINDS = 5;
// The largest piece is 1 MiB, so sendFiles() needs memory for one piece and not for a whole file.
const size_t PIECE = 1 << 20;

// A buffer of the transport, given back when done.
class Buffer
{
    // Not owned; it has to outlive this object, whose destructor gives buf back to it.
    cParsimCommunications *comm;
    cCommBuffer *buf;

  public:
    explicit Buffer(cParsimCommunications *c) : comm(c), buf(c->newBuffer()) {}
    ~Buffer() { comm->releaseBuffer(buf); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    cCommBuffer *operator->() { return buf; }
    cCommBuffer *get() { return buf; }
};

// The tag alone carries the meaning, so the buffer stays empty.
void sendStop(cParsimCommunications *comm, int worker)
{
    Buffer b(comm);
    comm->sendBuffer(b.get(), TAG_STOP, worker);
}

// The order of packing is the message format, and work() unpacks in the same order. index is the
// place in the run list, not the run number: in the list 3,5 run 5 has index 1.
void sendTask(cParsimCommunications *comm, int worker, int index, int runnumber, const FileNameIdentity &id)
{
    Buffer b(comm);
    b->pack(index);
    b->pack(runnumber);
    b->pack(id.hasHost);
    b->pack(id.host.c_str());
    b->pack(id.pid);
    comm->sendBuffer(b.get(), TAG_TASK, worker);
}

// The worker's private directory, removed at the end.
class PrivateDir
{
    std::string dir;

  public:
    PrivateDir()
    {
        const char *tmp = getenv("TMPDIR");
        // An empty TMPDIR counts as unset.
        std::string base = tmp && *tmp ? tmp : "/tmp";
        std::string templ = base + "/corvex-runs-XXXXXX";
        // mkdtemp writes the final name over the X's, so it needs a writable copy that ends in a
        // null character.
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data()))
            throw cRuntimeError("Cannot make a directory for the runs' private files in `%s': %s", base.c_str(),
                                strerror(errno));
        dir = buf.data();
    }
    ~PrivateDir()
    {
        std::error_code ec;
        // The form with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::filesystem::remove_all(dir, ec);
    }
    const std::string &path() const { return dir; }
};

// Standard output and error to files for the length of a run.
class OutputToFiles
{
    int savedout, savederr;

    static void to(int fd, const std::string &file)
    {
        int f = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (f < 0)
            throw cRuntimeError("Cannot open `%s': %s", file.c_str(), strerror(errno));
        dup2(f, fd);
        close(f);
    }

    void restore()
    {
        // Text still buffered belongs to the run and has to reach its files before the descriptors
        // are switched back.
        fflush(stdout);
        fflush(stderr);
        dup2(savedout, 1);
        dup2(savederr, 2);
        close(savedout);
        close(savederr);
    }

  public:
    explicit OutputToFiles(const std::string &prefix)
    {
        // Text buffered before the run must go to the old outputs, or it would turn up in the
        // run's files.
        fflush(stdout);
        fflush(stderr);
        savedout = dup(1);
        savederr = dup(2);
        // No destructor runs for an object whose constructor throws, so the old descriptors are
        // put back here.
        try {
            to(1, prefix + ".out");
            to(2, prefix + ".err");
        }
        catch (...) {
            restore();
            throw;
        }
    }
    ~OutputToFiles() { restore(); }
};

void sendFiles(cParsimCommunications *comm, int index, const std::string &prefix)
{
    std::vector<char> data(PIECE);
    for (int kind = 0; kind < NUMKINDS; kind++) {
        std::string name = prefix + kinds[kind];
        FILE *f = fopen(name.c_str(), "rb");
        // A kind of file that the run did not write is skipped; an empty one sends no piece
        // either.
        if (!f)
            continue;
        size_t n;
        // A file of 2.5 MiB goes as pieces of 1, 1 and 0.5 MiB. Process 0 appends them as they
        // arrive, so they carry no position and must stay in order.
        while ((n = fread(data.data(), 1, PIECE, f)) > 0) {
            Buffer b(comm);
            b->pack(index);
            b->pack(kind);
            b->pack((int)n);
            b->pack(data.data(), (int)n);
            comm->sendBuffer(b.get(), TAG_FILE, 0);
        }
        fclose(f);
        remove(name.c_str());
    }
}

int work(RunWorker &worker, cParsimCommunications *comm)
{
    PrivateDir dir;
    bool stopped = false;
    while (!InterruptSignals::pending()) {
        Buffer b(comm);
        int tag, source;
        if (!comm->waitReceive(-1, b.get(), tag, source))
            break;  // interrupted while waiting
        if (tag == TAG_STOP) {
            stopped = true;
            break;
        }
        if (tag != TAG_TASK)
            throw cRuntimeError("Run farm: unexpected message (tag %d) from process %d", tag, source);
        int index, runnumber;
        FileNameIdentity id;
        cvx_string host;
        b->unpack(index);
        b->unpack(runnumber);
        b->unpack(id.hasHost);
        b->unpack(host);
        b->unpack(id.pid);
        id.host = host.c_str();

        std::string prefix = dir.path() + "/" + std::to_string(index);
        RunReport report;
        // Holds if becomeWorker() or runAsWorker() throws, so process 0 still gets a report for
        // the run.
        report.status = RunReport::ENDED_WITH_ERROR;
        {
            // Lives only for this block: its end flushes the output into the files before they are
            // sent, and gives this process its own standard error back.
            OutputToFiles redirect(prefix);
            try {
                worker.becomeWorker(id);
                report = worker.runAsWorker(runnumber, prefix);
            }
            catch (std::exception &e) {
                // Ends up in the run's .err file, as the redirection is still in force.
                fprintf(stderr, "<!> Error: %s.\n", e.what());
            }
        }
        // Interrupted: process 0 is most likely leaving too and takes no
        // files any more (a large one would wait for it in vain); the run's
        // errors go to this process's own standard error instead.
        bool leaving = InterruptSignals::pending() != 0;
        if (!leaving) {
            // The files go before TAG_DONE, because process 0 takes the run as ended on that
            // message.
            sendFiles(comm, index, prefix);
        }
        else {
            if (FILE *f = fopen((prefix + ".err").c_str(), "r")) {
                char buf[4096];
                size_t n;
                while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
                    fwrite(buf, 1, n, stderr);
                fclose(f);
            }
        }
        Buffer done(comm);
        done->pack(index);
        done->pack(report.encode().c_str());
        done->pack(leaving);
        comm->sendBuffer(done.get(), TAG_DONE, 0);
    }
    // A worker that was told to stop shuts down the transport in order even if an interrupt has
    // come since; one that leaves because of an interrupt does not.
    if (stopped || InterruptSignals::pending() == 0)
        comm->stopCommunications();
    return InterruptSignals::pending() ? InterruptSignals::exitCode() : 0;
}

int coordinate(const std::vector<int> &runs, cParsimCommunications *comm)
{
    // Process 0 runs nothing itself, so a job of four processes has three workers.
    int numworkers = comm->partitionCount() - 1;
    RunListCommitter committer(runs, numworkers);
    committer.printStart(("on " + std::to_string(numworkers) + " worker process" + (numworkers == 1 ? "" : "es") +
                          " of the MPI job; process 0 hands them out and writes the results, each run's output "
                          "following when the runs before it are done")
                             .c_str());
    FileNameIdentity identity = FileNameIdentity::ofThisProcess();

    std::map<int, int> busy;  // worker -> index of its run
    size_t next = 0;
    // The first round gives each worker one run; with two runs and three workers, the third worker
    // is stopped at once.
    for (int w = 1; w <= numworkers; w++) {
        if (next < runs.size()) {
            committer.runStarted(next);
            sendTask(comm, w, (int)next, runs[next], identity);
            busy[w] = (int)next++;
        }
        else {
            sendStop(comm, w);
        }
    }

    int interrupt = 0;
    // A worker is in busy from its task until its TAG_DONE, so an empty map means that no report
    // is outstanding.
    while (!busy.empty()) {
        // mpirun passes an interrupt on to every process and kills them all a
        // moment later (a second, by Open MPI's default): what has ended is
        // put in place now, what is under way is left behind
        if (InterruptSignals::pending()) {
            interrupt = InterruptSignals::pending();
            committer.stopping();
            break;
        }
        Buffer b(comm);
        int tag = -1, source = -1;
        // Without a message the loop starts over, which looks at the interrupt flag again.
        if (!comm->waitReceive(-1, b.get(), tag, source))
            continue;
        if (tag == TAG_FILE) {
            int index, kind, n;
            b->unpack(index);
            b->unpack(kind);
            b->unpack(n);
            if (index < 0 || (size_t)index >= runs.size() || kind < 0 || kind >= NUMKINDS || n < 0)
                throw cRuntimeError("Run farm: malformed file piece from process %d", source);
            std::vector<char> data((size_t)n);
            b->unpack(data.data(), n);
            std::string name = committer.privatePrefix((size_t)index) + kinds[kind];
            // Append mode creates the file with its first piece and joins the later ones to it.
            FILE *f = fopen(name.c_str(), "ab");
            if (!f || fwrite(data.data(), 1, (size_t)n, f) != (size_t)n || fclose(f) != 0)
                throw cRuntimeError("Cannot write `%s': %s", name.c_str(), strerror(errno));
        }
        else if (tag == TAG_DONE) {
            int index;
            cvx_string text;
            bool leaving;
            b->unpack(index);
            b->unpack(text);
            b->unpack(leaving);
            RunReport report;
            std::string why;
            if (!RunReport::decode(text.c_str(), report))
                why = "its report from process " + std::to_string(source) + " could not be read";
            // The worker is entered again below if it gets another run.
            busy.erase(source);
            // Comes before runEnded(), so the committer already knows of the interrupt when it
            // handles this run.
            if (InterruptSignals::pending())
                committer.stopping();
            if (index >= 0 && (size_t)index < runs.size())
                committer.runEnded((size_t)index, report, why);
            // A leaving worker is past its receive loop, so it gets neither a task nor a stop
            // message.
            if (leaving)
                continue;
            // Whoever finishes first gets the next run, so long and short runs even out among the
            // workers.
            if (next < runs.size()) {
                committer.runStarted(next);
                sendTask(comm, source, (int)next, runs[next], identity);
                busy[source] = (int)next++;
            }
            else {
                sendStop(comm, source);
            }
        }
        else {
            throw cRuntimeError("Run farm: unexpected message (tag %d) from process %d", tag, source);
        }
    }
    if (interrupt) {
        if (!busy.empty()) {
            fflush(stdout);
            fprintf(stderr, "<!> Run farm: interrupted with %d run%s under way: left behind\n", (int)busy.size(),
                    busy.size() == 1 ? "" : "s");
            fflush(stderr);
        }
        committer.commitEndedRuns();
    }
    bool allok = committer.printSummary(interrupt != 0);
    // with a run still under way, MPI cannot be shut down in order: leaving
    // without it makes mpirun end the rest of the job
    if (busy.empty())
        comm->stopCommunications();
    // Follows the shell's convention for an end by signal: signal 2 gives 130.
    if (interrupt)
        return 128 + interrupt;
    return allok ? 0 : 1;
}

}  // namespace

// Only the presence of one of these variables counts, not its value.
bool MpiRunFarm::launchedByMpi()
{
    for (const char *var : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK"})
        if (getenv(var))
            return true;
    return false;
}

// 0 means that the size is unknown: with PMIX_RANK alone, launchedByMpi() is true but there is no
// size to read.
int MpiRunFarm::jobSizeFromEnvironment()
{
    for (const char *var : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE"})
        if (const char *v = getenv(var))
            return atoi(v);
    return 0;
}

bool MpiRunFarm::mpiBuiltIn()
{
    // The name has to be the one that connect() passes to createOne().
    for (const std::string &t : cParsimCommunications::builtInTransports())
        if (t == "cMPICommunications")
            return true;
    return false;
}

cParsimCommunications *MpiRunFarm::connect()
{
    cPolymorphic *obj = createOne("cMPICommunications");
    cParsimCommunications *comm = dynamic_cast<cParsimCommunications *>(obj);
    if (!comm) {
        delete obj;
        throw cRuntimeError("Run farm: cMPICommunications is not a transport");
    }
    // Deletes the transport if starting it throws; on success release() hands it to the caller,
    // who then owns it.
    std::unique_ptr<cParsimCommunications> owner(comm);
    // the transport announces itself in a line per process; the farm says
    // what it does in one line of its own
    bool wasdisabled = ev.disable_tracing;
    ev.disable_tracing = true;
    try {
        comm->startCommunications();
    }
    catch (...) {
        ev.disable_tracing = wasdisabled;
        throw;
    }
    ev.disable_tracing = wasdisabled;
    return owner.release();
}

int MpiRunFarm::run(const std::vector<int> &runs, RunWorker &worker, cParsimCommunications *comm)
{
    // Only process 0 uses runs, and only the others use worker: they learn their run numbers from
    // the tasks.
    if (comm->ownPartitionId() == 0)
        return coordinate(runs, comm);
    return work(worker, comm);
}
