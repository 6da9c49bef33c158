// Signals: interrupts end a run cleanly (complete result files, earlier runs'
// scalars kept, exit code 128 + the signal), a second interrupt ends the
// process at once, and a crash in model code is reported with the module and
// event before the process dies of it. The corvex program runs as a real
// process; every wait for it is bounded, so that a fault fails the test
// instead of hanging it.
#include <gtest/gtest.h>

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

#include "envir/signalhandlers.h"
#include "tests/corvexprocess.h"
#include "tests/testutil.h"

namespace {

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string testDir()
{
    return scratchDir(testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Every line of a vector file is complete: a declaration or id, time and value.
void expectCompleteVectorFile(const std::string &vec, const std::string &what)
{
    ASSERT_FALSE(vec.empty()) << what;
    EXPECT_EQ(vec.back(), '\n') << what << " ends in the middle of a line";
    int values = 0;
    for (const std::string &line : linesOf(vec)) {
        if (line.rfind("vector ", 0) == 0)
            continue;
        std::istringstream in(line);
        long id;
        double t, v;
        std::string rest;
        EXPECT_TRUE(in >> id >> t >> v && !(in >> rest)) << what << ": `" << line << "'";
        values++;
    }
    EXPECT_GT(values, 0) << what;
}

const char *const tavelRunList =
    "[General]\n"
    "network = tavel01\n"
    "sim-time-limit = 0.5s\n"
    "[Run 2]\n"
    "sim-time-limit = 1000000s\n"
    "output-vector-file = run2.vec\n"
    "[Run 3]\n"
    "output-vector-file = run3.vec\n"
    "[Vudodu]\n"
    "status-frequency = 0.1s\n";

}  // namespace

TEST(InterruptSignals, TheHandlerOnlyRecordsTheSignalAndWakesWaitingCode)
{
    InterruptSignals::install();
    ASSERT_EQ(InterruptSignals::pending(), 0);
    ASSERT_GE(InterruptSignals::wakeupFd(), 0);
    raise(SIGTERM);
    EXPECT_EQ(InterruptSignals::pending(), SIGTERM);
    EXPECT_EQ(InterruptSignals::exitCode(), 128 + SIGTERM);
    struct pollfd pfd = {InterruptSignals::wakeupFd(), POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 0), 1) << "readable for code that waits in poll()";
    InterruptSignals::clear();
    EXPECT_EQ(InterruptSignals::pending(), 0);
    EXPECT_EQ(poll(&pfd, 1, 0), 0);
    InterruptSignals::uninstall();
    struct sigaction now;
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "uninstall() puts the previous handlers back";

    EXPECT_STREQ(signalName(SIGINT), "SIGINT");
    EXPECT_STREQ(signalName(SIGHUP), "SIGHUP");
    EXPECT_STREQ(signalName(SIGSEGV), "SIGSEGV");
    EXPECT_STREQ(signalName(64), "signal 64");
}

// A run list interrupted in its second, long run: the run ends at the next
// event with one line on standard error; run 1's scalars stay, run 2's
// vectors are complete lines, run 3 never starts, and the exit code is 128
// plus the signal number.
TEST(InterruptSignals, ARunListEndsCleanlyAtTheNextEvent)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalName(sig));
        std::string dir = testDir();
        writeFileText(dir + "/corvex.ini", tavelRunList);
        CorvexProcess p(dir, {"-u", "Vudodu", "-f", "corvex.ini", "-r", "1..3"});
        ASSERT_TRUE(p.started());
        ASSERT_TRUE(p.waitForOutput("Run 2: running")) << p.out() << p.err();
        ASSERT_TRUE(p.waitForOutput("** Event #", p.out().find("Run 2: running"))) << p.out() << p.err();
        p.signal(sig);
        ASSERT_TRUE(p.waitExit()) << "still running after the signal:\n" << p.out();

        EXPECT_EQ(p.exitCode(), 128 + sig) << p.err();
        std::vector<std::string> errlines = linesOf(p.err());
        ASSERT_EQ(errlines.size(), 1u) << p.err();
        EXPECT_EQ(errlines[0].rfind(std::string("Run 2 interrupted by signal ") + signalName(sig) + " at event #", 0), 0u)
            << errlines[0];
        EXPECT_TRUE(contains(errlines[0], ", t=")) << errlines[0];
        EXPECT_TRUE(contains(p.out(), "Run 1 ended: Simulation time limit reached"));
        EXPECT_FALSE(contains(p.out(), "Run 3")) << "no run starts after an interrupt";
        size_t finish = p.out().find("** Calling finish()");
        EXPECT_EQ(p.out().find("** Calling finish()", finish + 1), std::string::npos) << "finish() after the interrupt:\n"
                                                                                     << p.out();
        EXPECT_TRUE(contains(p.out(), "End run of Corvex")) << "the program shuts down as usual";

        std::string sca = readFileText(dir + "/corvex.sca");
        EXPECT_EQ(sca.rfind("run 1 \"tavel01\"\n", 0), 0u) << sca;
        EXPECT_EQ(linesOf(sca).size(), 1u + 4 * 7) << "run 1's scalars, none of the interrupted run:\n" << sca;
        expectCompleteVectorFile(readFileText(dir + "/corvex.vec"), "run 1's corvex.vec");
        expectCompleteVectorFile(readFileText(dir + "/run2.vec"), "the interrupted run's run2.vec");
        EXPECT_EQ(access((dir + "/run3.vec").c_str(), F_OK), -1);
    }
}

// The first interrupt waits for the event to end; a model that never ends
// its event is stopped by a second one, at once.
TEST(InterruptSignals, ASecondInterruptEndsTheProcessAtOnce)
{
    std::string dir = testDir();
    writeFileText(dir + "/corvex.ini", "[General]\npreload-ned-files = " + testDataPath("faults/faults.ned") +
                                           "\nnetwork = spin\nsim-time-limit = 1s\n");
    CorvexProcess p(dir, {"-u", "Vudodu", "-l", CORVEX_FAULTYMODULES_LIB, "-f", "corvex.ini"});
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.waitForOutput("FaultyNode: spinning")) << p.out() << p.err();
    p.signal(SIGINT);
    // the second signal must come after the handler took the first, or the two merge into one
    for (int i = 0; i < 600 && p.signalPending(SIGINT); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(p.signalPending(SIGINT));
    p.signal(SIGINT);
    ASSERT_TRUE(p.waitExit()) << "the second SIGINT did not end the spinning model";
    EXPECT_EQ(p.termSignal(), SIGINT) << "exit code " << p.exitCode() << "\n" << p.err();
}

// A run that waits for something other than events notices the interrupt
// there: a question at a terminal, and the real-time scheduler's sleep.
TEST(InterruptSignals, WaitingRunsNoticeTheInterrupt)
{
    {
        SCOPED_TRACE("waiting for an answer at a terminal");
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        std::string terminal = ptsname(master);
        std::string dir = testDir();
        writeFileText(dir + "/corvex.ini", "[General]\npreload-ned-files = " +
                                               testDataPath("malformed/ned/missingparam.ned") + "\nnetwork = net\n");
        CorvexProcess p(dir, {"-u", "Vudodu", "-f", "corvex.ini"}, terminal);
        ASSERT_TRUE(p.started());
        ASSERT_TRUE(p.waitForOutput("Enter parameter `net.a.")) << p.out() << p.err();
        p.signal(SIGTERM);
        ASSERT_TRUE(p.waitExit()) << "still waiting for the answer after SIGTERM";
        close(master);
        EXPECT_EQ(p.exitCode(), 128 + SIGTERM) << p.err();
        EXPECT_EQ(p.err(), "Run 1 interrupted by signal SIGTERM while setting up the network\n");
    }
    {
        SCOPED_TRACE("sleeping in the real-time scheduler");
        std::string dir = testDir();
        // 2 ms of simulation time take 20 s: the scheduler sleeps before the first relayed packet
        writeFileText(dir + "/corvex.ini", "[General]\nnetwork = tavel01\nsim-time-limit = 1s\n"
                                           "scheduler-class = cRealTimeScheduler\nrealtimescheduler-scaling = 0.0001\n");
        CorvexProcess p(dir, {"-u", "Vudodu", "-f", "corvex.ini"});
        ASSERT_TRUE(p.started());
        ASSERT_TRUE(p.waitForOutput("Run 1: running")) << p.out() << p.err();
        p.signal(SIGINT);
        ASSERT_TRUE(p.waitExit(15)) << "still sleeping after SIGINT";
        EXPECT_EQ(p.exitCode(), 128 + SIGINT) << p.err();
        EXPECT_EQ(p.err().rfind("Run 1 interrupted by signal SIGINT at event #", 0), 0u) << p.err();
    }
}

// A crash in model code: one line naming the fault, the module (class and
// path), the event and the simulation time; the values recorded before it
// are in the vector file; then the process dies of the signal itself.
//
// The sanitizer build has its own handlers for SIGSEGV, SIGBUS and SIGFPE
// (AddressSanitizer) and catches a null pointer store or a division by zero
// before it happens (UBSan); its report then takes the place of ours, and
// only the abnormal end is checked. The trap (SIGILL) is ours in both builds.
TEST(FatalSignals, ACrashNamesTheModuleAndEventAndTheProcessDiesOfTheSignal)
{
    struct Case {
        const char *network;
        int sig;
        std::vector<std::string> parts;
        bool sanitizerTakesIt;
    };
    const Case cases[] = {
        {"nullderef", SIGSEGV,
         {"<!> Fatal error: SIGSEGV (invalid memory access at 0x0) in module (FaultyNode) nullderef.node[1] at event #5, t=0.003"},
         true},
        {"divzero", SIGFPE,
         {"<!> Fatal error: SIGFPE (integer division by zero at 0x", ") in module (FaultyNode) divzero.node[1] at event #5, t=0.003"},
         true},
        {"trap", SIGILL,
         {"<!> Fatal error: SIGILL (illegal instruction at 0x", ") in module (FaultyNode) trap.node[1] at event #5, t=0.003"},
         false},
        {"recurse", SIGSEGV,
         {"<!> Fatal error: stack overflow in module (FaultyNode) recurse.node[1] at event #5, t=0.003: ",
          "at the end of the process stack", "ulimit -s"},
         true},
        {"recursion", SIGSEGV,
         {"<!> Fatal error: stack overflow in activity() of module (DeepRecursion) recursion.deep at event #2, t=0.002: ",
          "guard page of its coroutine stack of 16384 bytes", "cSimpleModule constructor"},
         true},
    };
#ifdef CORVEX_SANITIZE
    const bool sanitized = true;
#else
    const bool sanitized = false;
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.network);
        std::string dir = testDir();
        writeFileText(dir + "/corvex.ini", "[General]\npreload-ned-files = " + testDataPath("faults/faults.ned") +
                                               "\nnetwork = " + c.network + "\nsim-time-limit = 1s\n");
        CorvexProcess p(dir, {"-u", "Vudodu", "-l", CORVEX_FAULTYMODULES_LIB, "-f", "corvex.ini"});
        ASSERT_TRUE(p.started());
        ASSERT_TRUE(p.waitExit()) << p.out() << p.err();
        if (sanitized && c.sanitizerTakesIt) {
            EXPECT_NE(p.exitCode(), 0) << p.err();
            EXPECT_TRUE(contains(p.err(), "AddressSanitizer") || contains(p.err(), "runtime error")) << p.err();
            continue;
        }
        EXPECT_EQ(p.termSignal(), c.sig) << "exit code " << p.exitCode() << "\n" << p.err();
        std::vector<std::string> errlines = linesOf(p.err());
        ASSERT_EQ(errlines.size(), 1u) << p.err();
        for (const std::string &part : c.parts)
            EXPECT_TRUE(contains(errlines[0], part)) << errlines[0] << "\nlacks: " << part;
        std::string vec = readFileText(dir + "/corvex.vec");
        expectCompleteVectorFile(vec, "corvex.vec");
        if (std::string(c.network) != "recursion") {
            EXPECT_TRUE(contains(vec, "\n1\t0.003\t3\n")) << "the last value before the crash:\n" << vec;
        }
    }
}
