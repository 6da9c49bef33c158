// Result managers for the runs of a run list that worker processes run side
// by side: each writes what the file manager it stands in for would write,
// to a private file of the run, and remembers the file that it would have
// written, so that the coordinator of the run list can put the results in
// place in run-list order.
#ifndef CORVEX_VUDODU_BATCHRESULTMANAGERS_H
#define CORVEX_VUDODU_BATCHRESULTMANAGERS_H

#include <string>

#include "envir/cfileresultmanagers.h"

/**
 * Common part: the private file name for the next run (set before the run),
 * and the file name that the run's configuration gives (known once
 * startRun() has run; empty before).
 */
class BatchFileRedirect
{
  protected:
    std::string privatename;
    std::string targetname;
    bool started = false;

    void setTarget(const cvx_string &name)
    {
        targetname = name.c_str();
        started = true;
    }

  public:
    // Before a run: where its results go instead; forgets the last target.
    void redirectTo(const std::string &privatefile)
    {
        privatename = privatefile;
        targetname.clear();
        started = false;
    }
    // Whether the run got as far as startRun(), which names the file the results belong in.
    bool hasTarget() const { return started; }
    const std::string &target() const { return targetname; }
};

class cBatchOutputVectorManager : public cFileOutputVectorManager, public BatchFileRedirect
{
  public:
    void startRun() override;
    // The id that the next registered vector gets.
    long nextVectorId() const { return nextid; }
};

class cBatchOutputScalarManager : public cFileOutputScalarManager, public BatchFileRedirect
{
  public:
    void startRun() override;
};

class cBatchSnapshotManager : public cFileSnapshotManager, public BatchFileRedirect
{
  public:
    void startRun() override;
};

#endif
