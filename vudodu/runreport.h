// What passes between the coordinator of a run list and the workers that
// run its runs side by side (in child processes or on the ranks of an MPI
// job): the worker's side of the user interface, and its report of a run.
#ifndef CORVEX_VUDODU_RUNREPORT_H
#define CORVEX_VUDODU_RUNREPORT_H

#include <string>

/**
 * How a run ended and where its results belong: the files that its
 * configuration names (known only to the run, since per-run sections and
 * "fname-append-host" decide them), and the output-vector ids it used, so
 * that the coordinator can number the vectors as one process running the
 * whole list would have.
 */
struct RunReport {
    enum Status { ENDED_OK, ENDED_WITH_ERROR, INTERRUPTED, LOST };
    Status status = LOST;
    bool hasScalarFile = false, hasVectorFile = false, hasSnapshotFile = false;
    std::string scalarFile, vectorFile, snapshotFile;
    long vectorIdBase = 0;   // the id of the run's first vector in its private file
    long vectorIdCount = 0;  // how many ids the run used

    // A text form that survives any file name; decode() returns false on anything else.
    std::string encode() const;
    static bool decode(const std::string &text, RunReport &report);
};

/**
 * The process-wide identity that "fname-append-host" adds to result file
 * names: the coordinator's, so that a worker names the files as one
 * process running the whole list would have.
 */
struct FileNameIdentity {
    bool hasHost = false;  // none set is an error when the names need one
    std::string host;
    long pid = 0;
    // This process's own: HOST, HOSTNAME or COMPUTERNAME, and its process id.
    static FileNameIdentity ofThisProcess();
};

/**
 * The worker's side of the user interface.
 */
class RunWorker
{
  public:
    virtual ~RunWorker() {}
    // Once per worker process, before its first run: from now on results go
    // to private files, and file names are formed with the given identity.
    virtual void becomeWorker(const FileNameIdentity &identity) = 0;
    // Runs one run; its results go to files whose names begin with
    // privateprefix (".sca", ".vec", ".sna" appended). Raises nothing.
    virtual RunReport runAsWorker(int runnumber, const std::string &privateprefix) = 0;
};

#endif
