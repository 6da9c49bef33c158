/*
 * Starts and stops MPI for the whole process, remembering in one flag whether this code did the
 * start. Rank and size queries start MPI on demand, and failed calls that go through check()
 * become exceptions.
 */
#include "parsim/mpisession.h"

#include <mpi.h>

#include "sim/cexception.h"

namespace mpisession {

static bool initializedHere = false;

void check(int rc, const char *who, const char *call)
{
    if (rc == MPI_SUCCESS)
        return;
    // One byte more than MPI's longest error text, for the terminator written at text[len].
    char text[MPI_MAX_ERROR_STRING + 1];
    int len = 0;
    if (MPI_Error_string(rc, text, &len) != MPI_SUCCESS)
        len = 0;
    text[len] = '\0';
    throw cRuntimeError("%s: %s failed: %s", who, call, len > 0 ? text : "unknown MPI error");
}

void initialize()
{
    int finalized = 0;
    // Asked first because MPI cannot be started again once finalized.
    MPI_Finalized(&finalized);
    if (finalized)
        throw cRuntimeError("MPI: cannot be used again after it was shut down (MPI_Finalize)");
    int initialized = 0;
    MPI_Initialized(&initialized);
    if (initialized)
        return;
    int provided = 0;
    check(MPI_Init_thread(nullptr, nullptr, MPI_THREAD_SINGLE, &provided), "MPI", "MPI_Init_thread");
    // Set before the next call, so that finalize() still shuts MPI down if setting the error
    // handler fails.
    initializedHere = true;
    check(MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN), "MPI", "MPI_Comm_set_errhandler");
}

void finalize()
{
    int initialized = 0, finalized = 0;
    MPI_Initialized(&initialized);
    MPI_Finalized(&finalized);
    // MPI started by other code is left for that code to finalize.
    if (!initializedHere || !initialized || finalized)
        return;
    // Cleared first, so a failed MPI_Finalize is not tried again.
    initializedHere = false;
    check(MPI_Finalize(), "MPI", "MPI_Finalize");
}

bool isActive()
{
    int initialized = 0, finalized = 0;
    MPI_Initialized(&initialized);
    MPI_Finalized(&finalized);
    return initialized && !finalized;
}

int worldRank()
{
    initialize();
    int rank = 0;
    check(MPI_Comm_rank(MPI_COMM_WORLD, &rank), "MPI", "MPI_Comm_rank");
    return rank;
}

int worldSize()
{
    initialize();
    int size = 0;
    check(MPI_Comm_size(MPI_COMM_WORLD, &size), "MPI", "MPI_Comm_size");
    return size;
}

}  // namespace mpisession
