// Determinism: the corvex program run twice on the same configuration writes
// byte-identical result files, for the compiled and the NED-built networks,
// over several runs and with both generator classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/apptestutil.h"
#include "tests/testutil.h"

namespace {

const std::string examplesDir = std::string(CORVEX_TEST_DATA_DIR) + "/../../examples";

struct Scenario {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // name in the run directory, text
    std::string arguments;                                   // after -u Vudodu -f corvex.ini
    std::vector<std::string> results;                        // files to compare
};

// Runs the scenario in a fresh directory; returns the result files' contents.
std::vector<std::string> runScenario(const Scenario &s, const std::string &dir)
{
    for (const auto &f : s.files)
        writeFileText(dir + "/" + f.first, f.second);
    ProgramRun r = runCorvex(dir, "-u Vudodu -f corvex.ini " + s.arguments);
    EXPECT_EQ(0, r.exitcode) << s.name << "\n" << r.out << r.err;
    EXPECT_EQ("", r.err) << s.name;
    std::vector<std::string> contents;
    for (const std::string &name : s.results) {
        contents.push_back(readFileText(dir + "/" + name));
        EXPECT_FALSE(contents.back().empty()) << s.name << ": " << name << " is empty";
    }
    return contents;
}

// tavel01 over runs 1..3 with two generators per run (TVRA draws from the
// second one), each run writing its own vector file.
std::string compiledTavel01Ini(const char *rngclass)
{
    std::string ini = std::string("[General]\n"
                                  "network = tavel01\n"
                                  "sim-time-limit = 20s\n"
                                  "num-rngs = 2\n"
                                  "rng-class = ") + rngclass + "\n"
                      "tavel01.TVRA.rng-0 = 1\n";
    for (int run = 1; run <= 3; run++)
        ini += "[Run " + std::to_string(run) + "]\noutput-vector-file = run" + std::to_string(run) + ".vec\n";
    return ini;
}

}  // namespace

TEST(Determinism, SameConfigurationGivesIdenticalResultFiles)
{
    std::vector<Scenario> scenarios;
    for (const char *rngclass : {"cMersenneTwister", "cLCG32"}) {
        scenarios.push_back({std::string("compiled tavel01, ") + rngclass,
                             {{"corvex.ini", compiledTavel01Ini(rngclass)}},
                             "-r 1..3",
                             {"run1.vec", "run2.vec", "run3.vec", "corvex.sca"}});
    }
    scenarios.push_back({"NED tavel01",
                         // the first entry of a key wins: the shorter time limit goes first,
                         // and an empty fingerprint before the example's (which holds for its limit)
                         {{"corvex.ini", "[General]\nsim-time-limit = 20s\n"
                                         "[Run 1]\noutput-vector-file = run1.vec\nfingerprint =\n"
                                         "[Run 2]\noutput-vector-file = run2.vec\n" +
                                             readFileText(examplesDir + "/tavel01-ned/corvex.ini")},
                          {"tavel01.ned", readFileText(examplesDir + "/tavel01-ned/tavel01.ned")}},
                         "-r 1,2",
                         {"run1.vec", "run2.vec", "corvex.sca"}});
    scenarios.push_back({"token ring",
                         {{"corvex.ini", "[General]\nsim-time-limit = 20s\n[Run 1]\nfingerprint =\n" +
                                             readFileText(examplesDir + "/ring-ned/corvex.ini")},
                          {"ring.ned", readFileText(examplesDir + "/ring-ned/ring.ned")},
                          {"ringnode.ned", readFileText(examplesDir + "/ring-ned/ringnode.ned")}},
                         "-l '" CORVEX_BINARY_DIR "/examples/ring-ned/ringnode'",
                         {"corvex.vec", "corvex.sca"}});

    std::vector<std::string> mersenne;
    for (size_t i = 0; i < scenarios.size(); i++) {
        const Scenario &s = scenarios[i];
        std::string base = "determinism" + std::to_string(i);
        std::vector<std::string> first = runScenario(s, scratchDir(base + "a"));
        std::vector<std::string> second = runScenario(s, scratchDir(base + "b"));
        ASSERT_EQ(first.size(), second.size());
        for (size_t k = 0; k < first.size(); k++)
            EXPECT_TRUE(first[k] == second[k]) << s.name << ": " << s.results[k] << " differs between two runs";
        if (i == 0)
            mersenne = first;
        // the runs of a list draw different numbers, and so do the generator classes
        if (i <= 1) {
            EXPECT_NE(first[0], first[1]) << s.name;
            EXPECT_NE(first[1], first[2]) << s.name;
        }
        if (i == 1) {
            EXPECT_NE(mersenne[0], first[0]);
        }
    }
}
