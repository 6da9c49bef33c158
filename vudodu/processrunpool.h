// Runs the runs of a run list side by side in child processes of this one,
// on the cores of one machine ("-j N").
#ifndef CORVEX_VUDODU_PROCESSRUNPOOL_H
#define CORVEX_VUDODU_PROCESSRUNPOOL_H

#include <vector>

class RunWorker;

/**
 * Up to `jobs` runs at a time, one child process per run, forked from the
 * set-up application (so a run starts from the same state as in a run list
 * run by one process, and a crash takes only its own run along). A child
 * writes its output and results to private files and reports how the run
 * ended through a pipe; a RunListCommitter puts everything in place in
 * run-list order.
 *
 * Children run in process groups of their own and die with the coordinator
 * (Linux: PR_SET_PDEATHSIG). An interrupt of the coordinator (InterruptSignals)
 * is passed on to every child, whose run then ends as an interrupted run
 * does; no further run starts, and the runs that ended are kept.
 */
class ProcessRunPool
{
  public:
    // The exit code of the run list: 0 when every run ended normally and its
    // results were written, 128 + the signal after an interrupt, 1 otherwise.
    // Raises cRuntimeError when the private directory cannot be made.
    static int run(const std::vector<int> &runs, int jobs, RunWorker &worker);
};

#endif
