// Runs the runs of a run list on the processes of an MPI job (mpirun
// without "parallel-simulation"): on the machines of a cluster.
#ifndef CORVEX_VUDODU_MPIRUNFARM_H
#define CORVEX_VUDODU_MPIRUNFARM_H

#include <vector>

class RunWorker;
class cParsimCommunications;

/**
 * Process 0 of the job hands the runs out one at a time to the other
 * processes as they become free, receives each run's output and result
 * files over MPI (in 1 MB pieces), and puts them in place in run-list order
 * with a RunListCommitter, so that the files equal those of the run list
 * run by one process. It runs no simulation itself. The other processes run
 * what they are given, with their output and results in private files in
 * $TMPDIR, and send them back.
 *
 * The messages travel on the MPI transport of parallel runs
 * (cMPICommunications). On an interrupt (mpirun passes Ctrl-C and a batch
 * system's SIGTERM on to every process as SIGTERM, and kills them all a
 * second later), process 0 puts the runs that have ended in place at once,
 * skipping those under way, and leaves; a worker ends its run as an
 * interrupted run and leaves. A process that dies ends the whole job
 * (mpirun's rule); the runs put in place before stay.
 */
class MpiRunFarm
{
  public:
    // Whether an MPI launcher (mpirun, mpiexec, or srun with PMI or PMIx)
    // started this process, by the variables Open MPI, MPICH and PMIx set.
    static bool launchedByMpi();
    // The number of processes of the job as those variables give it, 0 when they do not.
    static int jobSizeFromEnvironment();
    static bool mpiBuiltIn();
    // Connects to the other processes of the job; the caller owns the
    // result. Raises cRuntimeError when MPI fails.
    static cParsimCommunications *connect();
    // Runs the run list over the job (at least 2 processes); the exit code as
    // ProcessRunPool::run() gives it, on every process.
    static int run(const std::vector<int> &runs, RunWorker &worker, cParsimCommunications *comm);
};

#endif
