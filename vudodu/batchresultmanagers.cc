#include "vudodu/batchresultmanagers.h"

#include <cstdio>

// The old file of the run's name stays: removing it is the coordinator's
// part, when the run's turn comes, as it would be in a sequential run list.

void cBatchOutputVectorManager::startRun()
{
    closeFile();
    setTarget(resultFileNameOfRun("output-vector-file", "corvex.vec"));
    fname = privatename.c_str();
    remove(privatename.c_str());
}

void cBatchOutputScalarManager::startRun()
{
    closeFile();
    setTarget(resultFileNameOfRun("output-scalar-file", "corvex.sca"));
    fname = privatename.c_str();
    initialized = false;
    remove(privatename.c_str());
}

void cBatchSnapshotManager::startRun()
{
    setTarget(resultFileNameOfRun("snapshot-file", "corvex.sna"));
    fname = privatename.c_str();
    remove(privatename.c_str());
}
