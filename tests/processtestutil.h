// Tests that run several processes at once (the partitions of a parallel
// run, or an mpirun job), each wait bounded.
#ifndef CORVEX_TESTS_PROCESSTESTUTIL_H
#define CORVEX_TESTS_PROCESSTESTUTIL_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "parsim/cparsimcomm.h"
#include "tests/testutil.h"

extern char **environ;

// The transports of a parallel run, for tests that run over each of them.
struct TransportCase {
    const char *name;
    const char *className;
    bool mpi;  // started by mpirun
};

inline void PrintTo(const TransportCase &t, std::ostream *os)
{
    *os << t.className;
}

inline const TransportCase transports[] = {
    {"files", "cFileCommunications", false},
    {"pipes", "cNamedPipeCommunications", false},
    {"mpi", "cMPICommunications", true},
};

struct Outcome {
    std::vector<int> exitCodes;  // -signal for a killed process
    bool timedOut = false;
    std::string output;  // everything the processes printed, one process after the other
    std::vector<std::string> outputs;  // ... and what each one printed
};

// Starts each command line in its own process group (in cwd when given) with
// stdout and stderr going to dir/out<k>.txt, waits for all of them (at most timeoutSec: then
// they are killed and timedOut is set), and collects their output.
inline Outcome runProcesses(const std::string &dir, const std::vector<std::vector<std::string>> &commands,
                     const std::vector<std::string> &extraEnv, int timeoutSec, const std::string &cwd = "")
{
    std::vector<std::string> envStrings;
    for (char **e = environ; *e; e++)
        envStrings.push_back(*e);
    for (const std::string &e : extraEnv)
        envStrings.push_back(e);
    std::vector<char *> envp;
    for (std::string &e : envStrings)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);

    Outcome r;
    std::vector<pid_t> pids;
    for (size_t k = 0; k < commands.size(); k++) {
        std::vector<std::string> words = commands[k];
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        std::string out = dir + "/out" + std::to_string(k) + ".txt";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        if (!cwd.empty())
            posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        pid_t pid = -1;
        int rc = posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        EXPECT_EQ(0, rc) << "cannot start " << words[0];
        pids.push_back(rc == 0 ? pid : -1);
    }

    r.exitCodes.assign(pids.size(), -999);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec);
    size_t running = 0;
    for (pid_t p : pids)
        running += p > 0;
    while (running > 0) {
        for (size_t k = 0; k < pids.size(); k++) {
            int status;
            if (pids[k] > 0 && waitpid(pids[k], &status, WNOHANG) == pids[k]) {
                r.exitCodes[k] = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
                pids[k] = -1;
                running--;
            }
        }
        if (running > 0 && std::chrono::steady_clock::now() > deadline) {
            r.timedOut = true;
            for (pid_t p : pids)
                if (p > 0)
                    kill(-p, SIGKILL);
            deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (size_t k = 0; k < commands.size(); k++) {
        r.outputs.push_back(readFileText(dir + "/out" + std::to_string(k) + ".txt"));
        r.output += r.outputs.back();
    }
    return r;
}

// Where mpirun is, or "" when it is not installed.
inline std::string findMpirun()
{
    const char *path = getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/mpirun";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

inline bool mpiBuiltIn()
{
    for (const std::string &t : cParsimCommunications::builtInTransports())
        if (t == "cMPICommunications")
            return true;
    return false;
}

// mpirun refuses to run as root unless told twice (and then exits 0), and
// needs the shared-memory transport to be named on a machine without a
// network. Under the leak checker, what Open MPI keeps is not reported.
inline const std::vector<std::string> mpiEnv = {
    "OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1", "OMPI_MCA_btl=vader,self",
    "OMPI_MCA_rmaps_base_oversubscribe=1", "OMPI_MCA_mca_base_component_disable_dlclose=1",
    "LSAN_OPTIONS=suppressions=" CORVEX_TEST_DATA_DIR "/lsan-mpi.supp:fast_unwind_on_malloc=0:print_suppressions=0"};

#endif
