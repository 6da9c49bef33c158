// Run lists spread over the processes of an MPI job (mpirun without
// parallel simulation): the result files of one process running the list.
// mpirun is bounded by timeout(1), so that a hang fails the test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/apptestutil.h"
#include "tests/testutil.h"
#include "vudodu/mpirunfarm.h"

namespace {

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

bool haveMpirun()
{
    return system("command -v mpirun >/dev/null 2>&1") == 0;
}

// mpirun refuses to run as root unless told twice (and then exits 0), and
// needs the shared-memory transport to be named on a machine without a
// network. Under the leak checker, what Open MPI keeps is not reported.
const std::string mpiEnv =
    "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_btl=vader,self "
    "OMPI_MCA_rmaps_base_oversubscribe=1 OMPI_MCA_mca_base_component_disable_dlclose=1 "
    "LSAN_OPTIONS=suppressions=" CORVEX_TEST_DATA_DIR "/lsan-mpi.supp:fast_unwind_on_malloc=0:print_suppressions=0";

// Runs the list in dir/<name> by one corvex process, or by mpirun with np processes.
ProgramRun runList(const std::string &dir, const std::string &name, const std::string &ini, int np)
{
    std::string d = dir + "/" + name;
    mkdir(d.c_str(), 0755);
    writeFileText(d + "/corvex.ini", ini);
    if (np == 0)
        return runCorvex(d, "-u Vudodu -f corvex.ini");
    std::string cmd = "cd '" + d + "' && " + mpiEnv + " timeout -k 5 60 mpirun -np " + std::to_string(np) +
                      " '" CORVEX_BINARY_DIR "/corvex' -u Vudodu -f corvex.ini </dev/null >stdout.txt 2>stderr.txt";
    ProgramRun r;
    int status = system(cmd.c_str());
    r.exitcode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFileText(d + "/stdout.txt");
    r.err = readFileText(d + "/stderr.txt");
    return r;
}

const char *const fiveRuns =
    "[General]\n"
    "network = tavel01\n"
    "sim-time-limit = 5s\n"
    "num-rngs = 1\n"
    "rng-class = cMersenneTwister\n"
    "[Run 1]\nseed-0-mt = 11\n"
    "[Run 2]\nseed-0-mt = 22\noutput-vector-file = run2.vec\n"
    "[Run 3]\nseed-0-mt = 33\n"
    "[Run 4]\nseed-0-mt = 44\n"
    "[Run 5]\nseed-0-mt = 55\n"
    "[Vudodu]\nruns-to-execute = 1..5\n";

}  // namespace

// With 2 and 3 processes (1 and 2 workers) the files are those of one
// process; process 0 prints every run's output in order. A failed run fails
// alone and makes the job's exit code non-zero.
TEST(MpiRunFarm, TheFilesAreThoseOfOneProcess)
{
    if (!MpiRunFarm::mpiBuiltIn() || !haveMpirun())
        GTEST_SKIP() << "MPI not built in or mpirun not installed";
    std::string dir = scratchDir("mpirunfarm");
    ProgramRun seq = runList(dir, "seq", fiveRuns, 0);
    ASSERT_EQ(seq.exitcode, 0) << seq.err;
    for (int np : {2, 3}) {
        std::string name = "np" + std::to_string(np);
        ProgramRun r = runList(dir, name, fiveRuns, np);
        ASSERT_FALSE(contains(r.out + r.err, "run as root")) << "mpirun refused:\n" << r.out << r.err;
        EXPECT_EQ(r.exitcode, 0) << r.out << r.err;
        std::string workers = np == 2 ? "1 worker process" : "2 worker processes";
        EXPECT_TRUE(contains(r.out, "Batch: 5 runs, on " + workers + " of the MPI job")) << r.out;
        EXPECT_TRUE(contains(r.out, "Batch: 5 of 5 runs done in ")) << r.out;
        size_t pos = 0;
        for (int run = 1; run <= 5; run++) {
            size_t at = r.out.find("Run " + std::to_string(run) + " ended: Simulation time limit reached", pos);
            EXPECT_NE(at, std::string::npos) << "run " << run << " in order:\n" << r.out;
            pos = at == std::string::npos ? pos : at;
        }
        for (const char *file : {"corvex.sca", "corvex.vec", "run2.vec"}) {
            std::string expected = readFileText(dir + "/seq/" + file);
            ASSERT_FALSE(expected.empty()) << file;
            EXPECT_TRUE(expected == readFileText(dir + "/" + name + "/" + file)) << file << " differs with " << np
                                                                                 << " processes";
        }
    }

    ProgramRun failing = runList(dir, "failing", std::string(fiveRuns) + "[Run 3]\nnetwork = nosuchnet\n", 3);
    EXPECT_NE(failing.exitcode, 0) << failing.out;
    EXPECT_TRUE(contains(failing.out, "Batch: run 3 ended with an error in ")) << failing.out;
    EXPECT_TRUE(contains(failing.err, "Network `nosuchnet' not found")) << failing.err;
    EXPECT_TRUE(contains(failing.out, "4 ended normally, 1 ended with an error; failed: run 3")) << failing.out;
}
