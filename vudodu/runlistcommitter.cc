/*
 * Takes reports of runs that end in any order and turns them into output and result files in
 * run-list order. runEnded() stores a report and lets commitInOrder() advance nextToCommit over
 * the unbroken stretch of ended runs. For each of them commit() copies the output, appends scalars
 * at once, and parks the vector and snapshot files in one pending slot per kind, which a later run
 * may take over. nextVectorId carries the vector numbering from one committed run to the next, so
 * commits must go in ascending index order. printSummary() comes last, after commitEndedRuns()
 * when the list was interrupted.
 */
#include "vudodu/runlistcommitter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "sim/cexception.h"

namespace {

struct FileCloser {
    void operator()(FILE *f) const
    {
        if (f)
            fclose(f);
    }
};
typedef std::unique_ptr<FILE, FileCloser> FilePtr;

bool fileExists(const std::string &name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

// Closes a file written to; a failure to write out is an error.
void closeWritten(FilePtr &f, const std::string &name, const char *what)
{
    // Ownership leaves the FilePtr here, so the file is closed once and the result of fclose() can
    // be checked; buffered data may fail to reach the disk only at that point. ferror() has to be
    // asked before the stream is gone.
    FILE *p = f.release();
    bool failed = ferror(p) != 0;
    if (fclose(p) != 0)
        failed = true;
    if (failed)
        throw cRuntimeError("Cannot write %s `%s'", what, name.c_str());
}

// Removes the old result file of a run as the file managers do at the start
// of a run: only files (a device such as /dev/null is written to as it is),
// and a directory is an error.
void removeOldFile(const std::string &name, const char *what)
{
    struct stat st;
    // lstat() looks at a symbolic link itself, so the link is removed and its target is left
    // alone.
    if (lstat(name.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return;
        throw cRuntimeError("Cannot remove %s `%s': %s", what, name.c_str(), strerror(errno));
    }
    // Checked before remove(), which would delete an empty directory.
    if (S_ISDIR(st.st_mode))
        throw cRuntimeError("Cannot remove %s `%s': %s", what, name.c_str(), strerror(EISDIR));
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return;
    if (remove(name.c_str()) != 0 && errno != ENOENT)
        throw cRuntimeError("Cannot remove %s `%s': %s", what, name.c_str(), strerror(errno));
}

// Stops quietly on an error and leaves it in the stream's error flag; callers that care check
// ferror() or use closeWritten().
void copyBytes(FILE *in, FILE *out)
{
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), in)) > 0)
        if (fwrite(buf, 1, n, out) != n)
            break;
}

const char *statusText(RunReport::Status s)
{
    switch (s) {
        case RunReport::ENDED_OK: return "ended normally";
        case RunReport::ENDED_WITH_ERROR: return "ended with an error";
        case RunReport::INTERRUPTED: return "was interrupted";
        default: return "failed";
    }
}

}  // namespace

std::string formatDuration(double seconds)
{
    // Smaller units are cut off, not rounded: 185 gives "3m 05s", and both 7620 and 7679 give "2h
    // 07m".
    char buf[64];
    if (seconds < 0)
        seconds = 0;
    if (seconds < 60)
        snprintf(buf, sizeof(buf), "%.1fs", seconds);
    else if (seconds < 3600)
        snprintf(buf, sizeof(buf), "%dm %02ds", (int)seconds / 60, (int)seconds % 60);
    else
        snprintf(buf, sizeof(buf), "%ldh %02dm", (long)seconds / 3600, (int)((long)seconds % 3600) / 60);
    return buf;
}

// With shift 5, "vector 3 ..." becomes "vector 8 ..." and a data line starting with 3 and a tab
// starts with 8 and a tab. Write errors stay in the flag of out, which replaceFile() checks
// through closeWritten().
void copyVectorFileShiftingIds(FILE *in, FILE *out, long shift)
{
    char *line = nullptr;
    size_t cap = 0;
    struct LineFreer {
        // A reference, because getline() may move the buffer when it grows it; the final pointer
        // is the one to free.
        char *&p;
        ~LineFreer() { free(p); }
    } freer{line};
    ssize_t len;
    while ((len = getline(&line, &cap, in)) > 0) {
        // "vector <id>  ..." declarations and "<id>\t..." data lines
        const char *p = line;
        const char *prefix = "";
        if (strncmp(line, "vector ", 7) == 0) {
            prefix = "vector ";
            p = line + 7;
        }
        const char *digits = p;
        while (*p >= '0' && *p <= '9')
            p++;
        // A number counts as an id only with its proper delimiter, a space after "vector " and a
        // tab otherwise. At most 18 digits are accepted, which fit a 64-bit long; other lines pass
        // unchanged.
        bool numbered = p > digits && p - digits < 19 && (*prefix ? *p == ' ' : *p == '\t');
        if (!numbered) {
            fwrite(line, 1, (size_t)len, out);
            continue;
        }
        char num[24];
        int n = 0;
        unsigned long v = (unsigned long)(strtol(digits, nullptr, 10) + shift);
        // Digits come out last first (128 is stored as 8, 2, 1) and are written backwards below.
        // The do loop makes id 0 yield one digit.
        do {
            num[n++] = (char)('0' + v % 10);
            v /= 10;
        } while (v);
        fputs(prefix, out);
        while (n)
            fputc(num[--n], out);
        fwrite(p, 1, (size_t)(len - (p - line)), out);
    }
    // getline() returns -1 at end of file and on a read error alike; only the flag tells them
    // apart.
    if (ferror(in))
        throw cRuntimeError("Cannot read a run's private vector file: %s", strerror(errno));
}

RunListCommitter::RunListCommitter(const std::vector<int> &runlist, int workers)
    : runs(runlist), entries(runlist.size()), workers(workers)
{
    const char *tmp = getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string templ = base + "/corvex-runs-XXXXXX";
    // mkdtemp() fills in the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw cRuntimeError("Cannot make a directory for the runs' private files in `%s': %s", base.c_str(),
                            strerror(errno));
    dir = buf.data();
    startTime = std::chrono::steady_clock::now();
}

RunListCommitter::~RunListCommitter()
{
    // left early (an error elsewhere): what has been put in place is complete
    writePendingFiles();
    // With an error code remove_all() does not throw on a file system error, which a destructor
    // must not let out.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string RunListCommitter::privatePrefix(size_t index) const
{
    // Named by index, not run number, so a run listed twice gets separate files.
    return dir + "/" + std::to_string(index);
}

void RunListCommitter::printStart(const char *how)
{
    printf("Batch: %d run%s, %s\n", (int)runs.size(), runs.size() == 1 ? "" : "s", how);
    fflush(stdout);
}

void RunListCommitter::runStarted(size_t index)
{
    entries[index].started = true;
    entries[index].startTime = std::chrono::steady_clock::now();
}

void RunListCommitter::runEnded(size_t index, const RunReport &report, const std::string &lostwhy)
{
    Entry &e = entries[index];
    // A second report for the same run is ignored; otherwise endedCount would count it twice.
    if (e.ended)
        return;
    auto now = std::chrono::steady_clock::now();
    e.ended = true;
    e.report = report;
    e.seconds = e.started ? std::chrono::duration<double>(now - e.startTime).count() : 0;
    endedCount++;

    if (report.status == RunReport::LOST) {
        fflush(stdout);
        fprintf(stderr, "<!> Run %d failed: %s; the other runs go on.\n", runs[index], lostwhy.c_str());
        fflush(stderr);
    }
    std::string how = std::string(statusText(report.status)) + " in " + formatDuration(e.seconds);
    if (report.status == RunReport::LOST)
        how += ", " + lostwhy;
    std::string left;
    if (endedCount < runs.size() && !stopped) {
        double elapsed = std::chrono::duration<double>(now - startTime).count();
        // Wall time per ended run times the runs left, so parallel work is already accounted for:
        // 3 of 12 runs after 60 s gives 60 / 3 * 9 = 180 s. endedCount is at least 1 here.
        double estimate = elapsed / endedCount * (runs.size() - endedCount);
        left = ", about " + formatDuration(estimate) + " left";
    }
    printf("Batch: run %d %s; %d of %d runs done%s\n", runs[index], how.c_str(), (int)endedCount, (int)runs.size(),
           left.c_str());
    fflush(stdout);
    commitInOrder();
}

void RunListCommitter::commitInOrder()
{
    // If runs end in the order 2, 0, 1, run 2 waits, run 0 is committed alone, and the end of run
    // 1 releases both 1 and 2.
    while (nextToCommit < entries.size() && entries[nextToCommit].ended)
        commit(nextToCommit++);
}

void RunListCommitter::commitEndedRuns()
{
    for (size_t i = nextToCommit; i < entries.size(); i++)
        if (entries[i].ended && !entries[i].committed)
            commit(i);
    // Closes the list: a run reported after this is counted but no longer put in place.
    nextToCommit = entries.size();
    writePendingFiles();
}

void RunListCommitter::commit(size_t index)
{
    Entry &e = entries[index];
    e.committed = true;
    std::string prefix = privatePrefix(index);
    copyOutput(prefix + ".out", stdout);
    copyOutput(prefix + ".err", stderr);
    const RunReport &r = e.report;
    if (r.status != RunReport::LOST) {
        try {
            if (r.hasScalarFile)
                appendScalars(prefix + ".sca", r.scalarFile);
            // The shift maps the run's id base to the next free id: with nextVectorId 40 and
            // vectorIdBase 12 it is 28, so id 12 becomes 40.
            if (r.hasVectorFile)
                replaceLater(pendingVectors, index, prefix + ".vec", r.vectorFile, "output vector file",
                             nextVectorId - r.vectorIdBase);
            if (r.hasSnapshotFile)
                replaceLater(pendingSnapshots, index, prefix + ".sna", r.snapshotFile, "snapshot file", 0);
        }
        catch (cException &ex) {
            writeFailures++;
            fflush(stdout);
            fprintf(stderr, "<!> Error: run %d: %s.\n", runs[index], ex.message());
            fflush(stderr);
        }
        // Outside the try block, so the ids advance even when writing failed and later runs keep
        // their numbering.
        nextVectorId += r.vectorIdCount;
    }
    remove((prefix + ".sca").c_str());
    // No later run can replace the files of the last one, so they need not wait.
    if (index + 1 == entries.size())
        writePendingFiles();
}

void RunListCommitter::replaceLater(PendingFile &pending, size_t index, const std::string &from,
                                    const std::string &to, const char *what, long idshift)
{
    if (pending.waiting && pending.to == to) {
        // in one process this run would remove that file before writing its own
        remove(pending.from.c_str());
        pending.waiting = false;
    }
    // Writes out a waiting file with a different target name; after the branch above it does
    // nothing.
    writePending(pending);
    pending.waiting = true;
    pending.index = index;
    pending.from = from;
    pending.to = to;
    pending.what = what;
    pending.idshift = idshift;
}

void RunListCommitter::writePending(PendingFile &pending)
{
    if (!pending.waiting)
        return;
    // Cleared before the attempt, so a failed file is reported once and not tried again by a later
    // call or the destructor.
    pending.waiting = false;
    try {
        replaceFile(pending.from, pending.to, pending.what, pending.idshift);
    }
    catch (cException &ex) {
        writeFailures++;
        fflush(stdout);
        fprintf(stderr, "<!> Error: run %d: %s.\n", runs[pending.index], ex.message());
        fflush(stderr);
    }
    remove(pending.from.c_str());
}

void RunListCommitter::writePendingFiles()
{
    writePending(pendingVectors);
    writePending(pendingSnapshots);
}

void RunListCommitter::copyOutput(const std::string &file, FILE *to)
{
    FilePtr in(fopen(file.c_str(), "r"));
    if (!in)
        return;
    // Also flushed when the target is stderr, so that this run's standard output appears before
    // its errors.
    fflush(stdout);
    copyBytes(in.get(), to);
    fflush(to);
    in.reset();
    remove(file.c_str());
}

void RunListCommitter::appendScalars(const std::string &from, const std::string &to)
{
    FilePtr in(fopen(from.c_str(), "r"));
    if (!in)
        return;  // the run recorded none
    FilePtr out(fopen(to.c_str(), "a"));
    if (!out)
        throw cRuntimeError("Cannot open output file `%s'", to.c_str());
    copyBytes(in.get(), out.get());
    if (ferror(in.get()))
        throw cRuntimeError("Cannot read a run's private scalar file `%s'", from.c_str());
    closeWritten(out, to, "output scalar file");
}

void RunListCommitter::replaceFile(const std::string &from, const std::string &to, const char *what, long idshift)
{
    removeOldFile(to, (std::string("old ") + what).c_str());
    if (!fileExists(from))
        return;  // the run wrote nothing: no file, as in one process
    // moved as it is where it can be (on the same file system, to a name that is free now)
    struct stat st;
    // A device left by removeOldFile() still occupies the name, so the data is copied into it
    // instead of renaming over it. Across file systems rename() fails and the copy below takes
    // over.
    if (idshift == 0 && lstat(to.c_str(), &st) != 0 && errno == ENOENT && rename(from.c_str(), to.c_str()) == 0)
        return;
    FilePtr in(fopen(from.c_str(), "r"));
    if (!in)
        throw cRuntimeError("Cannot read a run's private %s `%s'", what, from.c_str());
    FilePtr out(fopen(to.c_str(), "a"));
    if (!out)
        throw cRuntimeError("Cannot open output file `%s'", to.c_str());
    if (idshift != 0) {
        copyVectorFileShiftingIds(in.get(), out.get(), idshift);
    }
    else {
        copyBytes(in.get(), out.get());
        if (ferror(in.get()))
            throw cRuntimeError("Cannot read a run's private %s `%s'", what, from.c_str());
    }
    closeWritten(out, to, what);
}

bool RunListCommitter::printSummary(bool interrupted)
{
    // Must precede the counting, since a failure here still adds to writeFailures and so to the
    // result.
    writePendingFiles();
    int counts[4] = {0, 0, 0, 0};
    std::string failed;
    for (size_t i = 0; i < entries.size(); i++) {
        if (!entries[i].ended)
            continue;
        // The status serves as array index, so its values must stay within 0 to 3.
        counts[entries[i].report.status]++;
        if (entries[i].report.status != RunReport::ENDED_OK)
            failed += (failed.empty() ? "" : ",") + std::to_string(runs[i]);
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
    std::string text;
    auto add = [&](int n, const char *what) {
        if (n)
            text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(counts[RunReport::ENDED_OK], "ended normally");
    add(counts[RunReport::ENDED_WITH_ERROR], "ended with an error");
    add(counts[RunReport::INTERRUPTED], "interrupted");
    add(counts[RunReport::LOST],
        counts[RunReport::LOST] == 1 ? "lost with its worker process" : "lost with their worker processes");
    if (text.empty())
        text = "none ended";
    if (size_t notrun = entries.size() - endedCount)
        text += ", " + std::to_string(notrun) + " not done";
    if (!failed.empty())
        text += (failed.find(',') == std::string::npos ? "; failed: run " : "; failed: runs ") + failed;
    printf("Batch: %d of %d runs done in %s with %d worker%s%s: %s\n", (int)endedCount, (int)entries.size(),
           formatDuration(elapsed).c_str(), workers, workers == 1 ? "" : "s", interrupted ? ", interrupted" : "",
           text.c_str());
    if (writeFailures)
        printf("Batch: %d run%s could not be written to the result files (see the errors above)\n", writeFailures,
               writeFailures == 1 ? "" : "s");
    fflush(stdout);
    // Compared with the whole list, so a run that never ended also makes the result false.
    return counts[RunReport::ENDED_OK] == (int)entries.size() && writeFailures == 0;
}
