#!/usr/bin/python3
"""How fast corvex-results reads a large output vector file.

Runs tavel01 for 3000 s of simulation time (a .vec file of about 75 MB with
about 4.2 million values), then reads it with corvex_results.read_vec()
BENCH_REPS times (default 3) and prints the fastest run:

    results-read-vec file_mb=74.7 values=4175215 wall_s=2.91 values_per_s=1.43M peak_rss_mb=...

    bench/results_read.py               (the release build in build/, built if needed)
    BENCH_BUILD=dir bench/results_read.py
    BENCH_VEC=file.vec bench/results_read.py   (an existing file instead of the run)

peak_rss_mb is the process's peak resident memory after the reads (Python,
pandas and the file's DataFrame together).
"""
import os
import resource
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "results"))

from corvex_results import read_vec  # noqa: E402


def make_vec(workdir):
    build = os.environ.get("BENCH_BUILD")
    if not build:
        build = os.path.join(ROOT, "build")
        subprocess.run([os.path.join(ROOT, "scripts", "build.sh"), "release"], check=True,
                       stdout=subprocess.DEVNULL)
    ini = os.path.join(workdir, "long.ini")
    with open(ini, "w") as f:
        # the first value of a key counts: the longer limit goes before the include
        f.write("[General]\nsim-time-limit = 3000s\ninclude %s\n"
                % os.path.join(ROOT, "examples", "tavel01", "corvex.ini"))
    subprocess.run([os.path.join(build, "corvex"), "-u", "Vudodu", "-f", ini], cwd=workdir,
                   check=True, stdout=subprocess.DEVNULL, timeout=600)
    return os.path.join(workdir, "corvex.vec")


def main():
    reps = int(os.environ.get("BENCH_REPS", "3"))
    with tempfile.TemporaryDirectory() as workdir:
        path = os.environ.get("BENCH_VEC") or make_vec(workdir)
        best = None
        for _ in range(reps):
            start = time.perf_counter()
            df = read_vec(path)
            wall = time.perf_counter() - start
            best = wall if best is None else min(best, wall)
            rows = len(df)
            del df
        size = os.path.getsize(path)
    rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print("results-read-vec file_mb=%.1f values=%d wall_s=%.2f values_per_s=%.2fM peak_rss_mb=%.0f"
          % (size / 1e6, rows, best, rows / best / 1e6, rss))


if __name__ == "__main__":
    main()
