// The coordinator's side of a run list whose runs end in any order: it
// shows progress as runs end, and puts each run's output and result files
// in place in run-list order, so that the files equal those of the same
// run list run in one process.
#ifndef CORVEX_VUDODU_RUNLISTCOMMITTER_H
#define CORVEX_VUDODU_RUNLISTCOMMITTER_H

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "vudodu/runreport.h"

/**
 * Runs are known by their index in the run list. Each run's worker writes
 * its files (standard output ".out", standard error ".err", scalars ".sca",
 * vectors ".vec", snapshots ".sna") under privatePrefix(index), in a
 * private directory that the committer makes in $TMPDIR (else /tmp) and
 * removes at the end.
 *
 * When run i has ended and every run before it has been put in place, its
 * turn comes: its standard output and standard error are copied to the
 * coordinator's, its scalars are appended to its scalar file, and its
 * vector and snapshot files replace the old ones of their names, the vector
 * ids renumbered to continue where the runs before it ended. A vector or
 * snapshot file waits until the next run's turn: when that run replaces
 * the same file, it is never written (with one file for all runs, as by
 * default, only the last run's is). A lost run (its worker died) puts only
 * its output in place. Failures to write are printed as errors and count as
 * failed runs.
 */
class RunListCommitter
{
  public:
    RunListCommitter(const std::vector<int> &runs, int workers);
    ~RunListCommitter();
    RunListCommitter(const RunListCommitter &) = delete;
    RunListCommitter &operator=(const RunListCommitter &) = delete;

    size_t size() const { return runs.size(); }
    int runNumber(size_t index) const { return runs[index]; }
    const std::string &privateDir() const { return dir; }
    std::string privatePrefix(size_t index) const;

    // Prints the line that says how the list will run.
    void printStart(const char *how);
    void runStarted(size_t index);
    // The run has ended (or its worker was lost: status LOST, lostwhy saying
    // how): prints the progress line and puts in place what is next in turn.
    void runEnded(size_t index, const RunReport &report, const std::string &lostwhy = "");
    // No more runs will start (an interrupt): no more estimates of the time left.
    void stopping() { stopped = true; }
    // After an interrupt: puts the runs that have ended in place, in order,
    // skipping those that never ended.
    void commitEndedRuns();
    // The last line: how many runs ended how. True when every run ended normally.
    bool printSummary(bool interrupted);

  private:
    struct Entry {
        bool started = false, ended = false, committed = false;
        RunReport report;
        std::chrono::steady_clock::time_point startTime;
        double seconds = 0;
    };
    // A run's vector or snapshot file, waiting to see whether the next run replaces it.
    struct PendingFile {
        bool waiting = false;
        size_t index = 0;
        std::string from, to;
        const char *what = "";
        long idshift = 0;
    };
    std::vector<int> runs;
    std::vector<Entry> entries;
    PendingFile pendingVectors, pendingSnapshots;
    int workers;
    std::string dir;
    size_t nextToCommit = 0;
    size_t endedCount = 0;
    long nextVectorId = 0;  // what the next run's first vector id would be in one process
    int writeFailures = 0;
    bool stopped = false;
    std::chrono::steady_clock::time_point startTime;

    void commitInOrder();
    void commit(size_t index);
    void copyOutput(const std::string &file, FILE *to);
    void appendScalars(const std::string &from, const std::string &to);
    void replaceFile(const std::string &from, const std::string &to, const char *what, long idshift);
    // The run's file replaces the one that waits when they have the same name.
    void replaceLater(PendingFile &pending, size_t index, const std::string &from, const std::string &to,
                      const char *what, long idshift);
    void writePending(PendingFile &pending);
    void writePendingFiles();
};

// Seconds as "1.2s", "3m 05s" or "2h 07m".
std::string formatDuration(double seconds);

// Copies a vector file, adding shift to every vector id (in declaration and
// data lines); other lines are copied as they are. Raises on read or write errors.
void copyVectorFileShiftingIds(FILE *in, FILE *out, long shift);

#endif
