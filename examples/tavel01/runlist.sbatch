#!/bin/bash
# 100 runs of tavel01 as one Slurm job: Vudodu under mpirun spreads the run
# list over the job's processes. Process 0 hands the runs out and writes
# corvex.sca (and the vector files) in run-list order, as one process
# running the list would; the other 16 run the runs. Submit it from this
# directory:
#   sbatch runlist.sbatch
# corvex must be on the PATH of every node (or give its full path below).
#SBATCH --job-name=tavel01-runs
#SBATCH --ntasks=17
#SBATCH --time=01:00:00
#SBATCH --output=runlist-%j.out

# Where each process keeps its runs' private files until they are sent to
# process 0: Slurm's node-local scratch when it sets one.
export TMPDIR=${TMPDIR:-/tmp}

# As root (in a container, say), Open MPI must be told twice; without this
# mpirun prints a warning and starts nothing.
#export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

# At the time limit Slurm sends SIGTERM, which mpirun passes on: the runs
# that have ended are in corvex.sca, and the exit code says the job was cut short.
mpirun corvex -u Vudodu -f corvex.ini -r 1..100
