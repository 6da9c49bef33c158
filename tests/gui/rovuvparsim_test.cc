// Rovuv runs a partition of a parallel run: two Rovuv processes on the test's
// display run tavel01-parsim over named pipes, each window's title names its
// partition, and the two partitions' scalars are those of the sequential run;
// a partition waiting for the other can be stopped and closed. Every wait is
// bounded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/corvexprocess.h"
#include "tests/testutil.h"

using ::testing::HasSubstr;

namespace {

const std::string exampleDir = CORVEX_SOURCE_DIR "/examples";

std::vector<std::string> scalarLines(const std::vector<std::string> &files)
{
    std::vector<std::string> lines;
    for (const std::string &f : files) {
        std::istringstream in(readFileText(f));
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, 7, "scalar ") == 0)
                lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The example's files side by side in a scratch directory, with a working
// directory per process (seq, p0, p1) and pipes of its own.
std::string exampleCopy(const std::string &name)
{
    std::string dir = scratchDir(name);
    for (const char *sub : {"tavel01-parsim", "tavel01-ned", "seq", "p0", "p1"})
        mkdir((dir + "/" + sub).c_str(), 0755);
    for (const char *f : {"corvex.ini", "network.ini", "sequential.ini"})
        writeFileText(dir + "/tavel01-parsim/" + f, readFileText(exampleDir + "/tavel01-parsim/" + f));
    writeFileText(dir + "/tavel01-ned/tavel01.ned", readFileText(exampleDir + "/tavel01-ned/tavel01.ned"));
    mkdir((dir + "/pipes").c_str(), 0700);
    writeFileText(dir + "/tavel01-parsim/pipes.ini", "[General]\n"
                                                     "parsim-communications-class = cNamedPipeCommunications\n"
                                                     "parsim-namedpipecommunications-prefix = " +
                                                         dir + "/pipes/corvex\n");
    // A tenth of the example's run: with a lookahead of 2 ms the partitions
    // wait for each other every other event, and on a busy machine every
    // wait is a turn on the processor.
    writeFileText(dir + "/tavel01-parsim/short.ini", "[General]\nsim-time-limit = 10s\n[Run 1]\nfingerprint =\n");
    return dir;
}

// Partition p in Rovuv, doing `script` once its window is up; dialogs are
// answered at once and printed.
std::unique_ptr<CorvexProcess> startPartition(const std::string &dir, int p, const std::string &script)
{
    std::string plugins = dir + "/plugins" + std::to_string(p);
    mkdir(plugins.c_str(), 0755);
    writeFileText(plugins + "/script.tcl",
                  "proc messagebox {title text icon buttons} {puts \"dialog: $text\"; flush stdout; return ok}\n"
                  // an error in the script is printed (Tk's own error dialog would wait for a click)
                  "proc bgerror {text} {puts \"error: $text\"; flush stdout}\n"
                  // the run is set up only once the other partition has come up: on a slow machine
                  // the script's timer would fire while this one still waits for it
                  "proc when_set_up {script} {\n"
                  "    if {[cvx_getsimulationstate] ne \"SIM_NEW\"} {after 100 [list when_set_up $script]; return}\n"
                  "    uplevel #0 $script\n"
                  "}\n"
                  "after idle {when_set_up {" + script + "}}\n");
    return std::unique_ptr<CorvexProcess>(new CorvexProcess(
        dir + "/p" + std::to_string(p),
        {"-u", "Rovuv", "-f", "../tavel01-parsim/short.ini", "-f", "../tavel01-parsim/pipes.ini", "-f",
         "../tavel01-parsim/corvex.ini",
         "-p" + std::to_string(p) + ",2"},
        "",
        {"CORVEX_PLUGIN_PATH=" + plugins, "XDG_CONFIG_HOME=" + dir + "/config", "LSAN_OPTIONS=detect_leaks=0"}));
}

bool haveDisplay()
{
    return getenv("DISPLAY") && *getenv("DISPLAY");
}

}  // namespace

TEST(RovuvParallelRun, TwoPartitionsRunInTheirWindowsAndGiveTheSequentialResults)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no X display (scripts/test.sh starts Xvfb)";
    std::string dir = exampleCopy("rovuv-parsim");
    // say the window's title, run in express mode, say how it ended, exit
    std::vector<std::unique_ptr<CorvexProcess>> parts;
    for (int p = 0; p < 2; p++)
        parts.push_back(startPartition(dir, p,
                                       "puts \"title: [wm title .]\"; flush stdout; cvx_run express; "
                                       "puts \"state: [cvx_getsimulationstate]\"; flush stdout; cvx_exitcorvex"));
    bool ended[2];
    for (int p = 0; p < 2; p++)
        ended[p] = parts[p]->waitExit(50);
    for (int p = 0; p < 2; p++) {
        CorvexProcess &c = *parts[p];
        ASSERT_TRUE(ended[0] && ended[1]) << "partition " << p << (ended[p] ? " ended\n" : " did not end\n")
                                          << c.out() << c.err() << "\nthe other:\n"
                                          << parts[1 - p]->out() << parts[1 - p]->err();
        EXPECT_EQ(0, c.exitCode()) << c.out() << c.err();
        EXPECT_THAT(c.out(), HasSubstr("title: Corvex/Rovuv - Proc " + std::to_string(p) + "/2 - Run #1: tavel01\n"));
        EXPECT_THAT(c.out(), HasSubstr("dialog: Simulation time limit reached -- simulation stopped.\n"));
        EXPECT_THAT(c.out(), HasSubstr("state: SIM_FINISHCALLED\n"));
    }

    CorvexProcess seq(dir + "/seq",
                      {"-u", "Vudodu", "-f", "../tavel01-parsim/short.ini", "-f", "../tavel01-parsim/sequential.ini"});
    ASSERT_TRUE(seq.waitExit(60)) << seq.out() << seq.err();
    ASSERT_EQ(0, seq.exitCode()) << seq.out() << seq.err();
    std::vector<std::string> expected = scalarLines({dir + "/seq/corvex.sca"});
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, scalarLines({dir + "/p0/corvex-p0.sca", dir + "/p1/corvex-p1.sca"}));
}

// Partition 0 runs while partition 1 is left idle: its window still answers,
// so the run can be stopped, and both close in the middle of the run.
TEST(RovuvParallelRun, APartitionWaitingForTheOtherCanBeStoppedAndClosed)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no X display (scripts/test.sh starts Xvfb)";
    std::string dir = exampleCopy("rovuv-parsim-stop");
    std::unique_ptr<CorvexProcess> running = startPartition(
        dir, 0,
        "after 1000 {puts stopping; flush stdout; cvx_stopsimulation}; cvx_run express; "
        "puts \"state: [cvx_getsimulationstate]\"; flush stdout; cvx_exitcorvex");
    std::unique_ptr<CorvexProcess> idle =
        startPartition(dir, 1, "puts idle; flush stdout; after 5000 {cvx_exitcorvex}");
    ASSERT_TRUE(running->waitExit(60)) << running->out() << running->err();
    EXPECT_EQ(0, running->exitCode()) << running->out() << running->err();
    EXPECT_THAT(running->out(), HasSubstr("stopping\nstate: SIM_READY\n"));
    ASSERT_TRUE(idle->waitExit(60)) << idle->out() << idle->err();
    EXPECT_EQ(0, idle->exitCode()) << idle->out() << idle->err();
    EXPECT_THAT(idle->out(), HasSubstr("idle\n"));
}
