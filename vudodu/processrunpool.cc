#include "vudodu/processrunpool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "envir/signalhandlers.h"
#include "vudodu/runlistcommitter.h"
#include "vudodu/runreport.h"

namespace {

// Holds the interrupt signals back for a scope (they are taken when it ends).
class InterruptBlock
{
    sigset_t old;
    bool blocked = true;

  public:
    InterruptBlock()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~InterruptBlock() { release(); }
    InterruptBlock(const InterruptBlock &) = delete;
    InterruptBlock &operator=(const InterruptBlock &) = delete;
    void release()
    {
        if (blocked)
            sigprocmask(SIG_SETMASK, &old, nullptr);
        blocked = false;
    }
};

struct Child {
    pid_t pid;
    int fd;  // the report comes through it; end of file when the child is gone
    size_t index;
    std::string report;
};

// In a new child: ends it when the coordinator dies, whatever kills it, so
// that no run goes on that nobody will collect. False when the coordinator
// is already gone.
bool dieWithParent(pid_t coordinator)
{
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    return getppid() == coordinator;
}

void redirect(int fd, const std::string &file, int flags)
{
    int f = open(file.c_str(), flags, 0644);
    if (f < 0)
        _exit(3);
    if (f != fd) {
        dup2(f, fd);
        close(f);
    }
}

void writeAll(int fd, const std::string &text)
{
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= (size_t)n;
    }
}

// The child's side: one run, then the report, then the end without the
// coordinator's shut-down (which is not the child's to do).
[[noreturn]] void runInChild(RunWorker &worker, const FileNameIdentity &identity, pid_t coordinator, int reportfd,
                             int runnumber, const std::string &prefix, InterruptBlock &block)
{
    setpgid(0, 0);  // a terminal's Ctrl-C reaches the coordinator, which passes it on once
    if (!dieWithParent(coordinator))
        _exit(2);
    InterruptSignals::afterFork();
    block.release();
    redirect(0, "/dev/null", O_RDONLY);
    redirect(1, prefix + ".out", O_WRONLY | O_CREAT | O_TRUNC);
    redirect(2, prefix + ".err", O_WRONLY | O_CREAT | O_TRUNC);
    RunReport report;
    report.status = RunReport::ENDED_WITH_ERROR;
    try {
        worker.becomeWorker(identity);
        report = worker.runAsWorker(runnumber, prefix);
    }
    catch (std::exception &e) {
        fprintf(stderr, "<!> Error: %s.\n", e.what());
    }
    fflush(nullptr);
    writeAll(reportfd, report.encode());
    _exit(0);
}

std::string howTheChildEnded(pid_t pid, int status)
{
    std::string who = "its worker process (pid " + std::to_string((long)pid) + ")";
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        return who + (sig == SIGKILL ? " was killed by signal " : " died of signal ") + signalName(sig);
    }
    if (WIFEXITED(status))
        return who + " exited with code " + std::to_string(WEXITSTATUS(status)) + " without a report";
    return who + " ended without a report";
}

// Kills and collects the children that are still there when the
// coordinator leaves early (an error while putting results in place).
struct ChildReaper {
    std::vector<Child> &children;
    ~ChildReaper()
    {
        for (Child &c : children) {
            kill(c.pid, SIGKILL);
            waitpid(c.pid, nullptr, 0);
            close(c.fd);
        }
    }
};

}  // namespace

int ProcessRunPool::run(const std::vector<int> &runs, int jobs, RunWorker &worker)
{
    if ((size_t)jobs > runs.size())
        jobs = (int)runs.size();
    RunListCommitter committer(runs, jobs);
    committer.printStart(("up to " + std::to_string(jobs) + " at a time in worker processes; each run's output "
                          "follows when the runs before it are done")
                             .c_str());
    const FileNameIdentity identity = FileNameIdentity::ofThisProcess();
    const pid_t self = getpid();

    std::vector<Child> children;
    ChildReaper reaper{children};
    size_t next = 0;
    int interrupt = 0;
    while (true) {
        while (!interrupt && (int)children.size() < jobs && next < runs.size()) {
            // An interrupt must not fall between the test and the fork (a run
            // would start after it), nor reach the child before it has its
            // own handling set up (the child would lose it): blocked until then.
            InterruptBlock block;
            if (InterruptSignals::pending())
                break;
            size_t index = next++;
            std::string prefix = committer.privatePrefix(index);
            int fds[2];
            fflush(stdout);
            fflush(stderr);
            pid_t pid = -1;
            int forkerrno = 0;
            if (pipe2(fds, O_CLOEXEC) == 0) {
                pid = fork();
                forkerrno = errno;
                if (pid < 0) {
                    close(fds[0]);
                    close(fds[1]);
                }
            }
            else {
                forkerrno = errno;
            }
            if (pid == 0) {
                close(fds[0]);
                runInChild(worker, identity, self, fds[1], runs[index], prefix, block);
            }
            block.release();
            committer.runStarted(index);
            if (pid < 0) {
                RunReport lost;
                committer.runEnded(index, lost, std::string("cannot start a worker process: ") + strerror(forkerrno));
                continue;
            }
            close(fds[1]);
            children.push_back(Child{pid, fds[0], index, std::string()});
        }
        if (children.empty())
            break;

        std::vector<struct pollfd> pfds;
        for (const Child &c : children)
            pfds.push_back({c.fd, POLLIN, 0});
        // once taken in, the interrupt stays readable: watch it only until then
        if (!interrupt && InterruptSignals::wakeupFd() >= 0)
            pfds.push_back({InterruptSignals::wakeupFd(), POLLIN, 0});
        int rc = poll(pfds.data(), pfds.size(), interrupt ? -1 : 1000);
        if (rc < 0 && errno != EINTR)
            break;  // cannot happen with valid descriptors; the reaper ends the children

        if (!interrupt && InterruptSignals::pending()) {
            interrupt = InterruptSignals::pending();
            committer.stopping();
            for (const Child &c : children)
                kill(c.pid, interrupt);
        }
        for (size_t k = 0; k < children.size() && rc > 0;) {
            if (!(pfds[k].revents & (POLLIN | POLLHUP | POLLERR))) {
                k++;
                continue;
            }
            Child &c = children[k];
            char buf[4096];
            ssize_t n = read(c.fd, buf, sizeof(buf));
            if (n > 0 || (n < 0 && errno == EINTR)) {
                if (n > 0)
                    c.report.append(buf, (size_t)n);
                k++;
                continue;
            }
            // end of the report: the child is leaving
            close(c.fd);
            int status = 0;
            while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR)
                ;
            RunReport report;
            std::string why;
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0 && RunReport::decode(c.report, report))) {
                report = RunReport();
                why = howTheChildEnded(c.pid, status);
            }
            size_t index = c.index;
            children.erase(children.begin() + k);
            pfds.erase(pfds.begin() + k);
            committer.runEnded(index, report, why);
        }
    }
    if (interrupt)
        committer.commitEndedRuns();
    bool allok = committer.printSummary(interrupt != 0);
    if (interrupt)
        return 128 + interrupt;
    return allok ? 0 : 1;
}
