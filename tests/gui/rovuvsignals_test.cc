// Interrupt signals end Rovuv as they end Vudodu's runs: the running
// simulation stops after its event, one line on standard error says where,
// the result files are complete, and the exit code is 128 + the signal; an
// idle window and a dialog waiting for an answer close just the same. Rovuv
// runs as a real process on the test's display; every wait is bounded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include "envir/signalhandlers.h"
#include "tests/corvexprocess.h"
#include "tests/gui/guitestutil.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

// Rovuv in a directory of its own, with a plug-in that does `script` once
// the main window is up and prints `ready` before.
class RovuvProcessTest : public ::testing::Test
{
  protected:
    std::string dir;

    void SetUp() override
    {
        if (!getenv("DISPLAY") || !*getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (scripts/test.sh starts Xvfb)";
    }

    std::unique_ptr<CorvexProcess> start(const std::string &name, const std::string &script)
    {
        dir = scratchDir("rovuv-signal-" + name);
        std::string ini = tavel01Ini();
        ini.replace(ini.find("sim-time-limit = 100s"), 21, "sim-time-limit = 100000s");
        writeFileText(dir + "/corvex.ini", ini);
        mkdir((dir + "/plugins").c_str(), 0755);
        writeFileText(dir + "/plugins/script.tcl",
                      "after idle {after 100 {puts ready; flush stdout; " + script + "}}\n");
        // Tcl and Tk keep what they allocate until the end
        return std::unique_ptr<CorvexProcess>(
            new CorvexProcess(dir, {"-u", "Rovuv", "-f", "corvex.ini"}, "",
                              {"CORVEX_PLUGIN_PATH=" + dir + "/plugins", "XDG_CONFIG_HOME=" + dir + "/config",
                               "LSAN_OPTIONS=detect_leaks=0"}));
    }
};

}  // namespace

TEST_F(RovuvProcessTest, AnInterruptStopsTheRunClosesTheFilesAndExitsWithItsCode)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        std::string name = signalName(sig);
        std::unique_ptr<CorvexProcess> p = start(name, "cvx_run fast");
        ASSERT_TRUE(p->started());
        ASSERT_TRUE(p->waitForOutput("ready", 0, 60)) << name << "\n" << p->out() << p->err();
        // let it run a little
        usleep(400 * 1000);
        p->signal(sig);
        ASSERT_TRUE(p->waitExit(60)) << name;
        EXPECT_EQ(p->exitCode(), 128 + sig) << name;
        EXPECT_THAT(p->err(), MatchesRegex("Run 1 interrupted by signal " + name + " at event #[1-9][0-9]*, t=[0-9.]+\n"))
            << name;
        // the vector file ends with a whole line
        std::string vec = readFileText(dir + "/corvex.vec");
        EXPECT_THAT(vec, EndsWith("\n")) << name;
        EXPECT_THAT(p->out(), HasSubstr("End run of Corvex")) << name;
    }
}

TEST_F(RovuvProcessTest, AnIdleWindowAndAWaitingDialogCloseOnAnInterrupt)
{
    // nothing running: the event loop wakes up
    std::unique_ptr<CorvexProcess> p = start("idle", "");
    ASSERT_TRUE(p->waitForOutput("ready", 0, 60)) << p->out() << p->err();
    p->signal(SIGTERM);
    ASSERT_TRUE(p->waitExit(60));
    EXPECT_EQ(p->exitCode(), 128 + SIGTERM);
    EXPECT_EQ(p->err(), "Run 1 interrupted by signal SIGTERM at event #0, t=0\n");

    // a message box waiting for the user gives up, and so does the run behind it
    p = start("dialog", "after 2000 {puts asked; flush stdout}; messagebox {Question} {Go on?} question yesno; cvx_run fast");
    ASSERT_TRUE(p->waitForOutput("asked", 0, 60)) << p->out() << p->err();
    p->signal(SIGINT);
    ASSERT_TRUE(p->waitExit(60));
    EXPECT_EQ(p->exitCode(), 128 + SIGINT);
    EXPECT_EQ(p->err(), "Run 1 interrupted by signal SIGINT at event #0, t=0\n");
}
