// Run lists in worker processes (-j): the same result files as one process
// running the list, a failed or lost run that does not stop the others, and
// interrupts passed on to every worker. The corvex program runs as a real
// process; every wait is bounded.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "envir/signalhandlers.h"
#include "tests/apptestutil.h"
#include "tests/corvexprocess.h"
#include "tests/testutil.h"

namespace {

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

int count(const std::string &s, const std::string &part)
{
    int n = 0;
    for (size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1))
        n++;
    return n;
}

std::string testDir()
{
    return scratchDir(testing::UnitTest::GetInstance()->current_test_info()->name());
}

std::vector<std::string> filesIn(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The "run N" header lines of a scalar file.
std::string runHeaders(const std::string &sca)
{
    std::string r;
    std::istringstream in(sca);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("run ", 0) == 0)
            r += line + "\n";
    return r;
}

// Six runs of tavel01 with seeds of their own; runs 2 and 5 write vector
// files of their own, the others share corvex.vec (the last one's stays).
const char *const sixRuns =
    "[General]\n"
    "network = tavel01\n"
    "sim-time-limit = 10s\n"
    "num-rngs = 1\n"
    "rng-class = cMersenneTwister\n"
    "[Run 1]\nseed-0-mt = 101\n"
    "[Run 2]\nseed-0-mt = 202\noutput-vector-file = run2.vec\n"
    "[Run 3]\nseed-0-mt = 303\n"
    "[Run 4]\nseed-0-mt = 404\n"
    "[Run 5]\nseed-0-mt = 505\noutput-vector-file = run5.vec\n"
    "[Run 6]\nseed-0-mt = 606\n";

// Runs the list with the given -j in a fresh directory dir/j<jobs>.
ProgramRun runList(const std::string &dir, const std::string &ini, int jobs, const std::string &runs,
                   const std::string &extra = "", const std::string &env = "")
{
    std::string d = dir + "/j" + std::to_string(jobs);
    mkdir(d.c_str(), 0755);
    writeFileText(d + "/corvex.ini", ini);
    return runCorvex(d, "-u Vudodu -f corvex.ini -r " + runs + " -j " + std::to_string(jobs) + " " + extra,
                     "TMPDIR='" + dir + "/tmp' " + env);
}

}  // namespace

// The files of -j 2 and -j 3 are those of -j 1 byte for byte: the scalars
// of every run in run-list order, each run's vector file, the shared
// corvex.vec of the last run with the vector ids one process gives it; the
// output of every run comes in run-list order, and the private directory is
// gone at the end.
TEST(RunListInProcesses, TheFilesAreThoseOfOneProcess)
{
    std::string dir = testDir();
    mkdir((dir + "/tmp").c_str(), 0755);
    for (int jobs : {1, 2, 3}) {
        ProgramRun r = runList(dir, sixRuns, jobs, "1..6");
        ASSERT_EQ(r.exitcode, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        size_t pos = 0;
        for (int run = 1; run <= 6; run++) {
            size_t at = r.out.find("Run " + std::to_string(run) + " ended: Simulation time limit reached", pos);
            EXPECT_NE(at, std::string::npos) << "run " << run << "'s output, in order, with -j " << jobs << ":\n" << r.out;
            pos = at == std::string::npos ? pos : at;
        }
        if (jobs > 1) {
            EXPECT_EQ(count(r.out, " ended normally in "), 6) << r.out;
            EXPECT_TRUE(contains(r.out, "; 6 of 6 runs done\n")) << r.out;
            EXPECT_TRUE(std::regex_search(r.out, std::regex("; 1 of 6 runs done, about [0-9.ms ]+ left\n"))) << r.out;
            EXPECT_TRUE(contains(r.out, "Batch: 6 of 6 runs done in ")) << r.out;
        }
    }
    std::string sca = readFileText(dir + "/j1/corvex.sca");
    EXPECT_EQ(runHeaders(sca), "run 1 \"tavel01\"\nrun 2 \"tavel01\"\nrun 3 \"tavel01\"\n"
                               "run 4 \"tavel01\"\nrun 5 \"tavel01\"\nrun 6 \"tavel01\"\n");
    EXPECT_EQ(readFileText(dir + "/j1/corvex.vec").rfind("vector 20  ", 0), 0u)
        << "run 6's first vector continues after the 4 vectors of each run before it";
    for (const char *file : {"corvex.sca", "corvex.vec", "run2.vec", "run5.vec"}) {
        std::string seq = readFileText(dir + "/j1/" + file);
        ASSERT_FALSE(seq.empty()) << file;
        EXPECT_TRUE(seq == readFileText(dir + "/j2/" + file)) << file << " differs with -j 2";
        EXPECT_TRUE(seq == readFileText(dir + "/j3/" + file)) << file << " differs with -j 3";
    }
    EXPECT_EQ(filesIn(dir + "/tmp"), std::vector<std::string>{}) << "private files left behind";
}

// A run that fails in the middle of the list fails alone: the others run,
// their scalars are in place, the error is on standard error, the exit code is 1.
// With fname-append-host every file carries the coordinator's process id,
// as in one process.
TEST(RunListInProcesses, AFailedRunFailsAlone)
{
    std::string dir = testDir();
    mkdir((dir + "/tmp").c_str(), 0755);
    std::string ini = std::string(sixRuns) + "[Run 3]\nnetwork = nosuchnet\n";
    ProgramRun seq = runList(dir, ini, 1, "1..6");
    ProgramRun par = runList(dir, ini, 2, "1..6");
    EXPECT_EQ(seq.exitcode, 1);
    EXPECT_EQ(par.exitcode, 1) << par.out << par.err;
    EXPECT_TRUE(contains(par.out, "Batch: run 3 ended with an error in ")) << par.out;
    EXPECT_TRUE(contains(par.out, "failed: run 3\n")) << par.out;
    EXPECT_EQ(std::regex_replace(par.err, std::regex("/j2/"), "/j1/"), seq.err);
    EXPECT_TRUE(contains(par.err, "<!> Error: Network `nosuchnet' not found")) << par.err;
    EXPECT_TRUE(readFileText(dir + "/j1/corvex.sca") == readFileText(dir + "/j2/corvex.sca"));
    EXPECT_EQ(runHeaders(readFileText(dir + "/j2/corvex.sca")),
              "run 1 \"tavel01\"\nrun 2 \"tavel01\"\nrun 4 \"tavel01\"\nrun 5 \"tavel01\"\nrun 6 \"tavel01\"\n");

    ProgramRun host = runList(dir, "[General]\nfname-append-host = true\n" + std::string(sixRuns), 3, "1..4", "",
                              "HOST=testhost");
    ASSERT_EQ(host.exitcode, 0) << host.out << host.err;
    std::vector<std::string> files = filesIn(dir + "/j3");
    std::vector<std::string> sca, vec;
    for (const std::string &f : files) {
        if (f.find(".sca.testhost.") != std::string::npos)
            sca.push_back(f);
        if (f.find(".vec.testhost.") != std::string::npos)
            vec.push_back(f);
    }
    ASSERT_EQ(sca.size(), 1u) << "one scalar file for the whole list";
    EXPECT_EQ(vec.size(), 2u) << "corvex.vec and run2.vec";
    EXPECT_EQ(runHeaders(readFileText(dir + "/j3/" + sca[0])),
              "run 1 \"tavel01\"\nrun 2 \"tavel01\"\nrun 3 \"tavel01\"\nrun 4 \"tavel01\"\n");
}

// A worker that crashes or is killed takes only its run along: a line says
// so, the other runs end and are kept, the exit code is 1.
TEST(RunListInProcesses, ALostWorkerFailsOnlyItsRun)
{
    std::string dir = testDir();
    writeFileText(dir + "/corvex.ini", "[General]\npreload-ned-files = " + testDataPath("faults/faults.ned") +
                                           "\nnetwork = tavel01\nsim-time-limit = 2s\n"
                                           "[Run 2]\nnetwork = divzero\n"
                                           "[Run 4]\nnetwork = spin\n");
    CorvexProcess p(dir, {"-u", "Vudodu", "-l", CORVEX_FAULTYMODULES_LIB, "-f", "corvex.ini", "-r", "1..5", "-j", "2"},
                    "", {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_TRUE(p.started());
    // every run but the spinning one ends; then kill its worker
    ASSERT_TRUE(p.waitForOutput("4 of 5 runs done")) << p.out() << p.err();
    std::vector<pid_t> workers = p.children();
    ASSERT_EQ(workers.size(), 1u) << p.out();
    kill(workers[0], SIGKILL);
    ASSERT_TRUE(p.waitExit()) << p.out();

    EXPECT_EQ(p.exitCode(), 1) << p.err();
    EXPECT_TRUE(std::regex_search(p.out(), std::regex("Batch: run 2 failed in [0-9.]+s, its worker process \\(pid [0-9]+\\) "
                                                      "(died of signal SIGFPE|exited with code 1 without a report)")))
        << p.out();
    EXPECT_TRUE(std::regex_search(p.out(), std::regex("Batch: run 4 failed in [0-9.]+s, its worker process \\(pid " +
                                                      std::to_string(workers[0]) + "\\) was killed by signal SIGKILL")))
        << p.out();
    EXPECT_TRUE(contains(p.err(), "<!> Run 4 failed: its worker process (pid " + std::to_string(workers[0]) +
                                      ") was killed by signal SIGKILL; the other runs go on.\n"))
        << p.err();
    EXPECT_TRUE(contains(p.out(), "3 ended normally, 2 lost with their worker processes; failed: runs 2,4")) << p.out();
    EXPECT_EQ(runHeaders(readFileText(dir + "/corvex.sca")), "run 1 \"tavel01\"\nrun 3 \"tavel01\"\nrun 5 \"tavel01\"\n");
}

// Ctrl-C or a batch system's SIGTERM to the coordinator: every worker's run
// ends as an interrupted run does, no run starts after it, the runs that
// ended are kept in order, and the exit code is 128 + the signal.
TEST(RunListInProcesses, AnInterruptReachesEveryWorker)
{
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalName(sig));
        std::string dir = testDir();
        mkdir((dir + "/tmp").c_str(), 0755);
        writeFileText(dir + "/corvex.ini", "[General]\nnetwork = tavel01\nsim-time-limit = 1s\n"
                                           "[Run 3]\nsim-time-limit = 1000000s\n"
                                           "[Run 4]\nsim-time-limit = 1000000s\noutput-vector-file = run4.vec\n");
        CorvexProcess p(dir, {"-u", "Vudodu", "-f", "corvex.ini", "-r", "1..6", "-j", "2"}, "",
                        {"TMPDIR=" + dir + "/tmp"});
        ASSERT_TRUE(p.started());
        ASSERT_TRUE(p.waitForOutput("2 of 6 runs done")) << p.out() << p.err();
        std::vector<pid_t> workers;
        for (int i = 0; i < 600 && workers.size() < 2; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            workers = p.children();
        }
        ASSERT_EQ(workers.size(), 2u) << "the workers of runs 3 and 4";
        p.signal(sig);
        ASSERT_TRUE(p.waitExit()) << "still running after the signal:\n" << p.out();

        EXPECT_EQ(p.exitCode(), 128 + sig) << p.err();
        for (int run : {3, 4})
            EXPECT_TRUE(contains(p.err(), "Run " + std::to_string(run) + " interrupted by signal " + signalName(sig) +
                                              " at event #"))
                << p.err();
        EXPECT_TRUE(contains(p.out(), "Batch: run 3 was interrupted in ")) << p.out();
        EXPECT_FALSE(contains(p.out(), "Run 5")) << "no run starts after the interrupt";
        EXPECT_TRUE(contains(p.out(), ", interrupted: 2 ended normally, 2 interrupted, 2 not done")) << p.out();
        EXPECT_EQ(runHeaders(readFileText(dir + "/corvex.sca")), "run 1 \"tavel01\"\nrun 2 \"tavel01\"\n");
        EXPECT_NE(readFileText(dir + "/run4.vec"), "") << "the interrupted run's vectors, as in one process";
        for (pid_t w : workers)
            EXPECT_NE(kill(w, 0), 0) << "worker " << w << " is still there";
        EXPECT_EQ(filesIn(dir + "/tmp"), std::vector<std::string>{});
    }
}

// -j and jobs= take a number of processes; anything else is an error that names it.
TEST(RunListInProcesses, TheNumberOfProcesses)
{
    struct Case {
        const char *args;
        const char *ini;
        const char *error;
    };
    const Case cases[] = {
        {"-j 0", "", "Option -j 0: a number of processes from 1 to 1024 expected"},
        {"-j x", "", "Option -j x: a number of processes from 1 to 1024 expected"},
        {"-j 2000", "", "Option -j 2000: a number of processes from 1 to 1024 expected"},
        {"-j", "", "Option -j needs a number of processes, for example -j 4"},
        {"", "[Vudodu]\njobs = two\n", "[Vudodu] jobs=two is not a number of processes from 1 to 1024 ("},
    };
    std::string dir = testDir();
    for (const Case &c : cases) {
        writeFileText(dir + "/corvex.ini", std::string("[General]\nnetwork = tavel01\nsim-time-limit = 1s\n") + c.ini);
        ProgramRun r = runCorvex(dir, std::string("-u Vudodu -f corvex.ini ") + c.args);
        EXPECT_EQ(r.exitcode, 1) << c.args << c.ini;
        EXPECT_TRUE(contains(r.out + r.err, c.error)) << c.args << c.ini << "\n" << r.out << r.err;
    }
    writeFileText(dir + "/corvex.ini", "[General]\nnetwork = tavel01\nsim-time-limit = 1s\n[Vudodu]\njobs = 2\n");
    ProgramRun r = runCorvex(dir, "-u Vudodu -f corvex.ini -r 1..2");
    EXPECT_EQ(r.exitcode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Batch: 2 runs, up to 2 at a time in worker processes")) << r.out;
}
