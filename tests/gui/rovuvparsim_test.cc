// Rovuv runs a partition of a parallel run: two Rovuv processes on the test's
// display run tavel01-parsim over named pipes, each window's title names its
// partition, and the two partitions' scalars are those of the sequential run.
// Every wait is bounded.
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

}  // namespace

TEST(RovuvParallelRun, TwoPartitionsRunInTheirWindowsAndGiveTheSequentialResults)
{
    if (!getenv("DISPLAY") || !*getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (scripts/test.sh starts Xvfb)";

    // the example's files side by side, and a working directory per process
    std::string dir = scratchDir("rovuv-parsim");
    for (const char *sub : {"tavel01-parsim", "tavel01-ned", "plugins", "seq", "p0", "p1"})
        mkdir((dir + "/" + sub).c_str(), 0755);
    for (const char *f : {"corvex.ini", "network.ini", "sequential.ini"})
        writeFileText(dir + "/tavel01-parsim/" + f, readFileText(exampleDir + "/tavel01-parsim/" + f));
    writeFileText(dir + "/tavel01-ned/tavel01.ned", readFileText(exampleDir + "/tavel01-ned/tavel01.ned"));
    mkdir((dir + "/pipes").c_str(), 0700);
    writeFileText(dir + "/tavel01-parsim/pipes.ini", "[General]\n"
                                                     "parsim-communications-class = cNamedPipeCommunications\n"
                                                     "parsim-namedpipecommunications-prefix = " +
                                                         dir + "/pipes/corvex\n");
    // once the window is up: say its title, run in express mode, answer the
    // dialog at the end of the run by printing it, and exit
    writeFileText(dir + "/plugins/script.tcl",
                  "proc messagebox {title text icon buttons} {puts \"dialog: $text\"; flush stdout; return ok}\n"
                  "after idle {after 100 {puts \"title: [wm title .]\"; flush stdout; cvx_run express; "
                  "puts \"state: [cvx_getsimulationstate]\"; flush stdout; cvx_exitcorvex}}\n");

    std::vector<std::unique_ptr<CorvexProcess>> parts;
    for (int p = 0; p < 2; p++)
        parts.emplace_back(new CorvexProcess(
            dir + "/p" + std::to_string(p),
            {"-u", "Rovuv", "-f", "../tavel01-parsim/pipes.ini", "-f", "../tavel01-parsim/corvex.ini",
             "-p" + std::to_string(p) + ",2"},
            "",
            {"CORVEX_PLUGIN_PATH=" + dir + "/plugins", "XDG_CONFIG_HOME=" + dir + "/config",
             "LSAN_OPTIONS=detect_leaks=0"}));
    for (int p = 0; p < 2; p++) {
        CorvexProcess &c = *parts[p];
        ASSERT_TRUE(c.started());
        ASSERT_TRUE(c.waitExit(90)) << "partition " << p << " did not end\n" << c.out() << c.err();
        EXPECT_EQ(0, c.exitCode()) << c.out() << c.err();
        EXPECT_THAT(c.out(), HasSubstr("title: Corvex/Rovuv - Proc " + std::to_string(p) + "/2 - Run #1: tavel01\n"));
        EXPECT_THAT(c.out(), HasSubstr("dialog: Simulation time limit reached -- simulation stopped.\n"));
        EXPECT_THAT(c.out(), HasSubstr("state: SIM_FINISHCALLED\n"));
    }

    CorvexProcess seq(dir + "/seq", {"-u", "Vudodu", "-f", "../tavel01-parsim/sequential.ini"});
    ASSERT_TRUE(seq.waitExit(60)) << seq.out() << seq.err();
    ASSERT_EQ(0, seq.exitCode()) << seq.out() << seq.err();
    std::vector<std::string> expected = scalarLines({dir + "/seq/corvex.sca"});
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, scalarLines({dir + "/p0/corvex-p0.sca", dir + "/p1/corvex-p1.sca"}));
}
