// The corvex program as a real process that a test watches, signals and
// waits for, every wait bounded.
#ifndef CORVEX_TESTS_CORVEXPROCESS_H
#define CORVEX_TESTS_CORVEXPROCESS_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/testutil.h"

/**
 * The corvex program running in a directory: standard output comes through a
 * pipe that the test reads as it goes, standard error goes to stderr.txt.
 * Standard input is /dev/null, or the terminal given by its file name; env
 * adds VAR=value settings to the environment. No core files are written.
 * The destructor kills a process that is still there.
 */
class CorvexProcess
{
    pid_t pid = -1;
    int outfd = -1;
    std::string outtext;
    std::string dir;
    int status = 0;
    bool exited = false;

    // Reads what standard output has for up to ms milliseconds; false at its end.
    bool readSome(int ms)
    {
        struct pollfd pfd = {outfd, POLLIN, 0};
        if (poll(&pfd, 1, ms) <= 0)
            return true;
        char buf[4096];
        ssize_t n = read(outfd, buf, sizeof(buf));
        if (n <= 0)
            return false;
        outtext.append(buf, n);
        return true;
    }

  public:
    CorvexProcess(const std::string &dir, const std::vector<std::string> &args, const std::string &terminal = "",
                  const std::vector<std::string> &env = {})
        : dir(dir)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            if (!terminal.empty())
                setsid();  // the terminal becomes ours, as an interactive user's would be
            int in = open(terminal.empty() ? "/dev/null" : terminal.c_str(), O_RDWR);
            int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(fds[1], 1);
            dup2(err, 2);
            close(fds[0]);
            for (const std::string &e : env)
                putenv(strdup(e.c_str()));
            struct rlimit nocore = {0, 0};
            setrlimit(RLIMIT_CORE, &nocore);
            std::vector<char *> argv;
            std::string program = CORVEX_BINARY_DIR "/corvex";
            argv.push_back(&program[0]);
            std::vector<std::string> words = args;
            for (std::string &w : words)
                argv.push_back(&w[0]);
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        outfd = fds[0];
    }

    ~CorvexProcess()
    {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (outfd >= 0)
            close(outfd);
    }

    bool started() const { return pid > 0 && outfd >= 0; }

    // Waits until standard output holds text at or after position from; false after the timeout.
    bool waitForOutput(const std::string &text, size_t from = 0, int timeoutsec = 60)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutsec);
        while (outtext.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !readSome(100))
                return outtext.find(text, from) != std::string::npos;
        }
        return true;
    }

    void signal(int sig) { kill(pid, sig); }
    pid_t processId() const { return pid; }

    // The processes it has started and that are still there.
    std::vector<pid_t> children() const
    {
        std::vector<pid_t> r;
        std::istringstream in(readFileText("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
        for (pid_t c; in >> c;)
            r.push_back(c);
        return r;
    }

    // Whether the signal is still waiting to be taken by the process.
    bool signalPending(int sig)
    {
        std::istringstream in(readFileText("/proc/" + std::to_string(pid) + "/status"));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
                unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
                if (mask & (1ULL << (sig - 1)))
                    return true;
            }
        }
        return false;
    }

    // Waits for the process to end, reading its output meanwhile; false after the timeout.
    bool waitExit(int timeoutsec = 60)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutsec);
        while (!exited) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            if (!readSome(50))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // what is left in the pipe
        char buf[4096];
        ssize_t n;
        fcntl(outfd, F_SETFL, O_NONBLOCK);
        while ((n = read(outfd, buf, sizeof(buf))) > 0)
            outtext.append(buf, n);
        return true;
    }

    const std::string &out() const { return outtext; }
    std::string err() const { return readFileText(dir + "/stderr.txt"); }
    // The exit code, or -1 when the process was ended by a signal.
    int exitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    // The signal that ended the process, or 0.
    int termSignal() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
};

#endif
