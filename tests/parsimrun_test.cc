// Parallel runs of the corvex program, one process per partition, over every
// transport: the partitioned examples give the scalars of their sequential
// runs, and a partition that fails or dies ends the others within seconds.
// Every run is bounded by a time-out.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/processtestutil.h"
#include "tests/testutil.h"

namespace {

const std::string corvex = CORVEX_BINARY_DIR "/corvex";
const std::string sourceDir = CORVEX_TEST_DATA_DIR "/../..";
const std::string pholdLib = CORVEX_BINARY_DIR "/examples/phold-parsim/pholdpar";
const std::string pingLib = CORVEX_BINARY_DIR "/tests/parsimtestnet";

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// The scalar lines of the result files, sorted ("run" lines left out).
std::vector<std::string> scalarLines(const std::vector<std::string> &files)
{
    std::vector<std::string> lines;
    for (const std::string &f : files) {
        std::istringstream in(readFileText(f));
        std::string line;
        while (std::getline(in, line))
            if (line.compare(0, 7, "scalar ") == 0)
                lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The names in a directory, blank-separated and sorted.
std::string listDirectory(const std::string &path)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(path.c_str())) {
        while (struct dirent *de = readdir(d))
            if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0)
                names.push_back(de->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string &n : names)
        text += (text.empty() ? "" : " ") + n;
    return text;
}

// The values of the output vectors: "module vector time value" lines, sorted
// (vector ids differ between files, and lines come in the order of recording).
std::vector<std::string> vectorValues(const std::vector<std::string> &files)
{
    std::vector<std::string> values;
    for (const std::string &f : files) {
        std::map<std::string, std::string> names;
        std::istringstream in(readFileText(f));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string first;
            words >> first;
            if (first == "vector") {
                std::string id;
                words >> id;
                names[id] = line.substr(line.find('"'));
            }
            else if (!first.empty() && isdigit((unsigned char)first[0])) {
                std::string rest;
                std::getline(words, rest);
                values.push_back(names[first] + rest);
            }
        }
    }
    std::sort(values.begin(), values.end());
    return values;
}

void copyFile(const std::string &from, const std::string &to)
{
    writeFileText(to, readFileText(from));
}

class ParallelRun : public ::testing::TestWithParam<TransportCase>
{
  protected:
    std::string dir;

    void SetUp() override
    {
        if (GetParam().mpi && (!mpiBuiltIn() || findMpirun().empty()))
            GTEST_SKIP() << "MPI transport or mpirun not available";
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir = scratchDir("parsimrun-" + name);
        mkdir((dir + "/comm").c_str(), 0700);
        mkdir((dir + "/pipes").c_str(), 0700);
        // read before the example's own ini files: the first entry found wins
        writeFileText(dir + "/transport.ini", std::string("[General]\n") +
                                                  "parsim-communications-class = " + GetParam().className + "\n"
                                                  "parsim-filecommunications-prefix = " + dir + "/comm/\n"
                                                  "parsim-namedpipecommunications-prefix = " + dir + "/pipes/corvex\n");
    }

    // Runs n partitions of `corvex -u Vudodu <args>` in cwd, the transport's
    // settings first: n processes with -p, or one mpirun.
    Outcome runPartitions(const std::string &cwd, int n, const std::vector<std::string> &args, int timeoutSec = 90)
    {
        std::vector<std::string> base = {corvex, "-u", "Vudodu", "-f", dir + "/transport.ini"};
        base.insert(base.end(), args.begin(), args.end());
        if (GetParam().mpi) {
            std::vector<std::string> cmd = {findMpirun(), "-n", std::to_string(n)};
            cmd.insert(cmd.end(), base.begin(), base.end());
            return runProcesses(dir, {cmd}, mpiEnv, timeoutSec, cwd);
        }
        std::vector<std::vector<std::string>> cmds;
        for (int i = 0; i < n; i++) {
            cmds.push_back(base);
            cmds.back().push_back("-p" + std::to_string(i) + "," + std::to_string(n));
        }
        return runProcesses(dir, cmds, {}, timeoutSec, cwd);
    }

    Outcome runSequential(const std::string &cwd, const std::vector<std::string> &args)
    {
        std::vector<std::string> cmd = {corvex, "-u", "Vudodu"};
        cmd.insert(cmd.end(), args.begin(), args.end());
        return runProcesses(dir, {cmd}, {}, 90, cwd);
    }

    std::vector<std::string> partitionFiles(const std::string &cwd, int n)
    {
        std::vector<std::string> files;
        for (int i = 0; i < n; i++)
            files.push_back(cwd + "/corvex-p" + std::to_string(i) + ".sca");
        return files;
    }

    static void expectAllSucceeded(const Outcome &o)
    {
        EXPECT_FALSE(o.timedOut) << o.output;
        for (int code : o.exitCodes)
            EXPECT_EQ(0, code) << o.output;
        EXPECT_FALSE(contains(o.output, "Error")) << o.output;
    }
};

INSTANTIATE_TEST_SUITE_P(Parsim, ParallelRun, ::testing::ValuesIn(transports),
                         [](const ::testing::TestParamInfo<TransportCase> &p) { return std::string(p.param.name); });

}  // namespace

// tavel01 in two partitions; TVR and TVRA write corvex-p0.sca, TVRK and
// TVRKL corvex-p1.sca, and together they hold the sequential run's scalars.
TEST_P(ParallelRun, Tavel01InTwoPartitionsGivesTheSequentialResults)
{
    std::string work = dir + "/tavel01-parsim";
    mkdir(work.c_str(), 0700);
    mkdir((dir + "/tavel01-ned").c_str(), 0700);
    for (const char *f : {"corvex.ini", "network.ini", "sequential.ini"})
        copyFile(sourceDir + "/examples/tavel01-parsim/" + f, work + "/" + f);
    copyFile(sourceDir + "/examples/tavel01-ned/tavel01.ned", dir + "/tavel01-ned/tavel01.ned");
    // a shorter run than the example's has another fingerprint: none is checked
    writeFileText(work + "/short.ini", "[General]\nsim-time-limit = 4s\n[Run 1]\nfingerprint =\n");

    Outcome seq = runSequential(work, {"-f", "short.ini", "-f", "sequential.ini"});
    expectAllSucceeded(seq);
    std::vector<std::string> expected = scalarLines({work + "/corvex.sca"});
    ASSERT_EQ(28u, expected.size()) << seq.output;

    Outcome par = runPartitions(work, 2, {"-f", "short.ini", "-f", "corvex.ini"});
    expectAllSucceeded(par);
    EXPECT_EQ(expected, scalarLines(partitionFiles(work, 2))) << par.output;
    std::vector<std::string> vectors = vectorValues({work + "/corvex.vec"});
    EXPECT_GT(vectors.size(), 100u);
    EXPECT_TRUE(vectors == vectorValues({work + "/corvex-p0.vec", work + "/corvex-p1.vec"}));
    // a run over files that ended normally leaves no message files behind:
    // the next one in the same directory runs as well
    if (std::string(GetParam().name) == "files") {
        EXPECT_EQ("", listDirectory(dir + "/comm"));
        for (const std::string &f : partitionFiles(work, 2))
            unlink(f.c_str());
        par = runPartitions(work, 2, {"-f", "short.ini", "-f", "corvex.ini"});
        expectAllSucceeded(par);
        EXPECT_EQ(expected, scalarLines(partitionFiles(work, 2))) << par.output;
    }
    std::string p0 = readFileText(work + "/corvex-p0.sca"), p1 = readFileText(work + "/corvex-p1.sca");
    EXPECT_TRUE(contains(p0, "\"tavel01.TVRA\"") && !contains(p0, "\"tavel01.TVRK\"")) << p0;
    EXPECT_TRUE(contains(p1, "\"tavel01.TVRKL\"") && !contains(p1, "\"tavel01.TVR\"")) << p1;
    std::regex ended("Run 1 ended: Simulation time limit reached -- simulation stopped\\.");
    EXPECT_EQ(2, std::distance(std::sregex_iterator(par.output.begin(), par.output.end(), ended), std::sregex_iterator()))
        << par.output;
}

// PHOLD in four partitions (one cluster each), and in two.
TEST_P(ParallelRun, PholdInTwoAndFourPartitionsGivesTheSequentialResults)
{
    std::string work = dir + "/phold-parsim";
    mkdir(work.c_str(), 0700);
    for (const char *f : {"corvex.ini", "partitions4.ini", "network.ini", "sequential.ini"})
        copyFile(sourceDir + "/examples/phold-parsim/" + f, work + "/" + f);
    writeFileText(work + "/short.ini", "[General]\nsim-time-limit = 60s\n[Run 1]\nfingerprint =\n");

    Outcome seq = runSequential(work, {"-l", pholdLib, "-f", "short.ini", "-f", "sequential.ini"});
    expectAllSucceeded(seq);
    std::vector<std::string> expected = scalarLines({work + "/corvex.sca"});
    ASSERT_EQ(128u, expected.size()) << seq.output;

    for (int n : {4, 2}) {
        SCOPED_TRACE(std::to_string(n) + " partitions");
        for (const std::string &f : partitionFiles(work, 4))
            unlink(f.c_str());
        Outcome par = runPartitions(work, n, {"-l", pholdLib, "-f", "short.ini", "-f",
                                              n == 4 ? "partitions4.ini" : "corvex.ini"});
        expectAllSucceeded(par);
        EXPECT_EQ(expected, scalarLines(partitionFiles(work, n))) << par.output;
    }
}

// Partition 1 fails in its model code in run 2: partition 0 ends with the
// error it passed on, both end the job, and run 1's results are complete.
TEST_P(ParallelRun, AnErrorInOnePartitionEndsEveryPartition)
{
    writeFileText(dir + "/corvex.ini", "[General]\n"
                                       "parallel-simulation = true\n"
                                       "parsim-debug = false\n"
                                       "network = pingnet\n"
                                       "sim-time-limit = 20s\n"
                                       "[Run 2]\n"
                                       "pingnet.b.failAt = 5\n"
                                       "[Parameters]\n"
                                       "pingnet.linkDelay = 0.25\n"
                                       "pingnet.*.failAt = -1\n"
                                       "pingnet.*.dieAt = -1\n"
                                       "[Partitioning]\n"
                                       "pingnet.a.partition-id = 0\n"
                                       "pingnet.b.partition-id = 1\n");
    Outcome o = runPartitions(dir, 2, {"-l", pingLib, "-f", "corvex.ini", "-r", "1..3"}, 60);
    EXPECT_FALSE(o.timedOut) << o.output;
    for (int code : o.exitCodes)
        EXPECT_NE(0, code) << o.output;
    EXPECT_TRUE(contains(o.output, "<!> Error in module (PingNode) pingnet.b: test failure in pingnet.b at t=5.25."))
        << o.output;
    EXPECT_TRUE(contains(o.output, "<!> Error: Error occurred in procId=1: test failure in pingnet.b at t=5.25."))
        << o.output;
    EXPECT_TRUE(contains(o.output, "Parallel run: the remaining runs are not started after an error.")) << o.output;
    EXPECT_FALSE(contains(o.output, "Run 3: setting up")) << o.output;
    // run 1 ended normally in both, and its scalars are there: a's start at
    // 0 and a ping every 0.5 s up to the first event at the limit (20 s), to
    // b one every 0.5 s from 0.25 s on
    EXPECT_EQ((std::vector<std::string>{"scalar \"pingnet.a\" \t\"received\" \t41",
                                        "scalar \"pingnet.b\" \t\"received\" \t40"}),
              scalarLines(partitionFiles(dir, 2)))
        << o.output;
}

// Partition 1 is killed: partition 0 notices within seconds.
TEST_P(ParallelRun, AKilledPartitionEndsTheOthers)
{
    writeFileText(dir + "/corvex.ini", "[General]\n"
                                       "parallel-simulation = true\n"
                                       "parsim-debug = false\n"
                                       "network = pingnet\n"
                                       "sim-time-limit = 1000s\n"
                                       "[Parameters]\n"
                                       "pingnet.linkDelay = 0.25\n"
                                       "pingnet.b.dieAt = 5\n"
                                       "pingnet.*.failAt = -1\n"
                                       "pingnet.*.dieAt = -1\n"
                                       "[Partitioning]\n"
                                       "pingnet.a.partition-id = 0\n"
                                       "pingnet.b.partition-id = 1\n");
    Outcome o = runPartitions(dir, 2, {"-l", pingLib, "-f", "corvex.ini"}, 60);
    EXPECT_FALSE(o.timedOut) << o.output;
    std::string t = GetParam().name;
    if (t == "mpi") {
        EXPECT_NE(0, o.exitCodes[0]) << o.output;  // mpirun ends the job
    }
    else {
        EXPECT_EQ(-SIGKILL, o.exitCodes[1]) << o.output;
        EXPECT_EQ(1, o.exitCodes[0]) << o.output;
        if (t == "pipes")
            EXPECT_TRUE(std::regex_search(o.outputs[0], std::regex("<!> Error: cNamedPipeCommunications: cannot "
                                                                   "(read from|write) pipe to procId=1")))
                << o.outputs[0];
        else
            EXPECT_TRUE(contains(o.outputs[0], "<!> Error: cFileCommunications: partition 1 (process ")) << o.outputs[0];
    }
}

// A link into another partition without delay leaves no lookahead.
TEST_P(ParallelRun, ZeroLinkDelayIsAnErrorAtTheStart)
{
    writeFileText(dir + "/corvex.ini", "[General]\n"
                                       "parallel-simulation = true\n"
                                       "network = pingnet\n"
                                       "sim-time-limit = 10s\n"
                                       "[Parameters]\n"
                                       "pingnet.linkDelay = 0\n"
                                       "pingnet.*.failAt = -1\n"
                                       "pingnet.*.dieAt = -1\n"
                                       "[Partitioning]\n"
                                       "pingnet.a.partition-id = 0\n"
                                       "pingnet.b.partition-id = 1\n");
    Outcome o = runPartitions(dir, 2, {"-l", pingLib, "-f", "corvex.ini"}, 60);
    EXPECT_FALSE(o.timedOut) << o.output;
    for (int code : o.exitCodes)
        EXPECT_NE(0, code) << o.output;
    for (const char *from : {"pingnet.a.out", "pingnet.b.out"})
        EXPECT_TRUE(contains(o.output, std::string("<!> Error: cLinkDelayLookahead: zero delay on link from gate `") +
                                           from + "', no lookahead for parallel simulation."))
            << o.output;
    EXPECT_FALSE(contains(o.output, "Run 1: running")) << o.output;
}
