// MPI start-up and shut-down, once per process, for every user of MPI in the
// program: the MPI transport of parallel runs, and anything else that hands
// work between the processes of an mpirun job.
#ifndef CORVEX_PARSIM_MPISESSION_H
#define CORVEX_PARSIM_MPISESSION_H

/**
 * MPI may be initialized and finalized only once per process. initialize()
 * does it on first use (and sets MPI_COMM_WORLD to return errors instead of
 * aborting); later calls only check that MPI is still usable. finalize()
 * finalizes MPI if this process initialized it and has not finalized it yet,
 * and does nothing otherwise. Failures raise cRuntimeError naming the MPI
 * call and MPI's error text.
 */
namespace mpisession {

void initialize();
void finalize();
// True between initialize() and finalize().
bool isActive();
// Rank and size in MPI_COMM_WORLD (initializes MPI first).
int worldRank();
int worldSize();
// Raises cRuntimeError "<who>: <call> failed: <MPI error text>" unless rc is MPI_SUCCESS.
void check(int rc, const char *who, const char *call);

}  // namespace mpisession

#endif
