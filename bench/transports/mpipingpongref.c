/* The bare MPI figures that the MPI transport is compared with: the same
 * three phases as transport_bench (64-byte round trips, 64-byte buffers one
 * way, 1 MB buffers one way) written with plain blocking MPI calls.
 *   mpirun -n 2 mpi_pingpong_ref [seconds]
 * Output: one line
 *   transport=bare-MPI roundtrip_64B_per_s=<n> oneway_64B_per_s=<n> oneway_1MB_MB_per_s=<x> */
#include <mpi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Rank 0 measures and rank 1 answers. On rank 0, main() times each phase and closes it with
   finish(), while rank 1 spends one serve() call on it, so both branches must list the phases in
   the same order. The tags are the protocol: TAG_DATA carries payload, TAG_END closes a phase, and
   TAG_ACK brings back the number of messages received. Ranks above 1 take neither branch and go
   straight on to MPI_Finalize(). */
enum { TAG_DATA = 1, TAG_END = 2, TAG_ACK = 3 };

static double seconds;
static char small[64];
static char *large;

static long serve(int echo, char *buf, int size)
{
    long count = 0;
    MPI_Status st;
    for (;;) {
        MPI_Recv(buf, size, MPI_BYTE, 0, MPI_ANY_TAG, MPI_COMM_WORLD, &st);
        if (st.MPI_TAG == TAG_END)
            break;
        count++;
        if (echo)
            MPI_Send(buf, 64, MPI_BYTE, 0, TAG_DATA, MPI_COMM_WORLD);
    }
    /* MPI keeps the order of messages between two ranks, so this reply leaves only after the
       phase's data has been received. */
    MPI_Send(&count, 1, MPI_LONG, 0, TAG_ACK, MPI_COMM_WORLD);
    return count;
}

static long finish(void)
{
    long count = 0;
    MPI_Send(small, 0, MPI_BYTE, 1, TAG_END, MPI_COMM_WORLD);
    MPI_Recv(&count, 1, MPI_LONG, 1, TAG_ACK, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return count;
}

int main(int argc, char **argv)
{
    MPI_Init(&argc, &argv);
    seconds = argc > 1 ? atof(argv[1]) : 1.0;
    large = malloc(1 << 20);
    memset(large, 'y', 1 << 20);
    memset(small, 'x', sizeof(small));
    int rank;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    if (rank == 1) {
        serve(1, small, 64);
        serve(0, small, 64);
        serve(0, large, 1 << 20);
    }
    else if (rank == 0) {
        long n = 0;
        double start = MPI_Wtime(), elapsed = 0;
        /* The clock is read once per 100 round trips, so the phase overruns by up to one batch. */
        while (elapsed < seconds) {
            for (int i = 0; i < 100; i++, n++) {
                MPI_Send(small, 64, MPI_BYTE, 1, TAG_DATA, MPI_COMM_WORLD);
                MPI_Recv(small, 64, MPI_BYTE, 1, TAG_DATA, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            }
            elapsed = MPI_Wtime() - start;
        }
        finish();
        double trips = n / elapsed;

        n = 0;
        start = MPI_Wtime();
        while (MPI_Wtime() - start < seconds)
            for (int i = 0; i < 1000; i++, n++)
                MPI_Send(small, 64, MPI_BYTE, 1, TAG_DATA, MPI_COMM_WORLD);
        finish();
        /* Read after finish(), so the time includes the receiver taking in what was still under
           way. */
        double smallRate = n / (MPI_Wtime() - start);

        n = 0;
        start = MPI_Wtime();
        while (MPI_Wtime() - start < seconds)
            for (int i = 0; i < 4; i++, n++)
                MPI_Send(large, 1 << 20, MPI_BYTE, 1, TAG_DATA, MPI_COMM_WORLD);
        finish();
        /* Buffers are 2^20 bytes but the rate is in units of 10^6: 100 buffers in one second print
           as 105. */
        double mb = n * (double)(1 << 20) / 1e6 / (MPI_Wtime() - start);
        printf("transport=bare-MPI roundtrip_64B_per_s=%.0f oneway_64B_per_s=%.0f oneway_1MB_MB_per_s=%.0f\n", trips,
               smallRate, mb);
    }
    free(large);
    MPI_Finalize();
    return 0;
}
