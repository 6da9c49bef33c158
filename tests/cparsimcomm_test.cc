// Transports of parallel runs: the -p switch, the file names and the checks
// on files that are not ours (in this process), and one table of scenarios
// run over every transport with each partition in its own process (started
// directly, or by mpirun for MPI).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "parsim/cfilecomm.h"
#include "parsim/cmemcommbuffer.h"
#include "parsim/cnamedpipecomm.h"
#include "parsim/cparsimcomm.h"
#include "sim/cexception.h"
#include "tests/apptestutil.h"
#include "tests/processtestutil.h"
#include "tests/testutil.h"

// Checks the transports from two sides. The parameterized fixture gives each scenario a scratch
// directory and a peer.ini, starts copies of a helper program there, and judges them by exit codes
// and by the RESULT, ERROR and INTERRUPTED lines in their collected output. The plain tests
// further down create transport objects directly, with a configuration and a command line made up
// for the occasion, and compare error texts, file names, contents and modes. Both sides depend on
// exact wording, so changing a message in a transport or in the helper program means changing the
// expectations here.
extern char **environ;

namespace {

// Turns the outcome of f into a string that can be compared. Only cException is caught; another
// exception type goes on to the test framework and fails the test there.
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    }
    catch (cException &e) {
        return e.message();
    }
    // A fixed marker rather than an empty string, so that success can be told from an error
    // without text. PartitionSwitch compares against exactly this wording.
    return "(no error)";
}

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

const std::string peer = CORVEX_BINARY_DIR "/tests/parsim_peer";

class Transport : public ::testing::TestWithParam<TransportCase>
{
  protected:
    std::string dir;

    void SetUp() override
    {
        // Skipping in SetUp() also keeps the test body from running, so dir stays empty for a
        // skipped test and nothing is started.
        if (GetParam().mpi && (!mpiBuiltIn() || findMpirun().empty()))
            GTEST_SKIP() << "MPI transport or mpirun not available";
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->name());
        // The name of a parameterized test contains a slash before the parameter's name, which
        // would make a nested path. "PartnerThatNeverComesUp/pipes" gives the directory name
        // "parsim-PartnerThatNeverComesUp-pipes", so each transport works in a directory of its
        // own.
        for (char &c : name)
            if (c == '/')
                c = '-';
        dir = scratchDir("parsim-" + name);
        mkdir((dir + "/comm").c_str(), 0700);
        // The mode matters: the pipe transport refuses a directory that other users can write, as
        // PipesLiveInAPrivateDirectoryAndAreNeverFollowed checks.
        mkdir((dir + "/pipes").c_str(), 0700);
        // Prefixes are put in front of file names as they are. The first ends in a slash, so
        // message files land inside comm/; the second ends in a name part, which gives pipes such
        // as pipes/corvex-1-0.
        writeFileText(dir + "/peer.ini", "[General]\n"
                                         "parsim-filecommunications-prefix = " + dir + "/comm/\n"
                                         "parsim-namedpipecommunications-prefix = " + dir + "/pipes/corvex\n");
    }

    // Runs the scenario in n partitions (only those in `only`, when given).
    Outcome run(const std::string &scenario, int n, const std::vector<std::string> &settings, int timeoutSec = 60,
                std::vector<int> only = {})
    {
        const TransportCase &t = GetParam();
        std::vector<std::string> base = {peer, t.className, scenario, dir};
        base.insert(base.end(), settings.begin(), settings.end());
        // With MPI there is a single command: mpirun starts the n copies and no -p switch is
        // passed. The outcome then holds one exit code, that of mpirun, and `only` has no effect.
        if (t.mpi) {
            std::vector<std::string> cmd = {findMpirun(), "-n", std::to_string(n)};
            cmd.insert(cmd.end(), base.begin(), base.end());
            return runProcesses(dir, {cmd}, mpiEnv, timeoutSec);
        }
        std::vector<std::vector<std::string>> cmds;
        // One command per partition, in ascending order; the tests rely on this when they read
        // exitCodes[0] as partition 0's. With n = 2 and only = {0}, one process is started with
        // -p0,2, and it still expects a partner.
        for (int i = 0; i < n; i++) {
            if (!only.empty() && std::find(only.begin(), only.end(), i) == only.end())
                continue;
            std::vector<std::string> cmd = base;
            cmd.push_back("-p" + std::to_string(i) + "," + std::to_string(n));
            cmds.push_back(cmd);
        }
        return runProcesses(dir, cmds, {}, timeoutSec);
    }

    // The RESULT line of partition p that starts with what, or "".
    static std::string resultOf(const Outcome &o, int p, const std::string &what)
    {
        // The space after the number belongs to the match: without it, a search for p1 would also
        // find p10.
        std::string prefix = "RESULT p" + std::to_string(p) + " " + what;
        size_t pos = o.output.find(prefix);
        if (pos == std::string::npos)
            return "";
        // If the output ends without a newline, end is npos and the length becomes larger than the
        // rest of the text; substr() then simply returns everything up to the end.
        size_t end = o.output.find('\n', pos);
        return o.output.substr(pos, end - pos);
    }

    // Uses EXPECT and not ASSERT, so the caller goes on to its own checks and one run shows as
    // many differences as possible. The whole output is attached because the processes' own
    // messages are the only trace of what went wrong.
    static void expectAllSucceeded(const Outcome &o)
    {
        EXPECT_FALSE(o.timedOut) << o.output;
        for (int code : o.exitCodes)
            EXPECT_EQ(0, code) << o.output;
    }
};

// The generated name becomes part of the test name, so the names in the table must be unique and
// made of letters, digits and underscores, as the framework requires.
INSTANTIATE_TEST_SUITE_P(Parsim, Transport, ::testing::ValuesIn(transports),
                         [](const ::testing::TestParamInfo<TransportCase> &p) { return std::string(p.param.name); });

}  // namespace

TEST_P(Transport, PartitionsExchangeTaggedBuffersAndBroadcasts)
{
    for (int n = 2; n <= 4; n++) {
        Outcome o = run("exchange", n, {"count=50"});
        expectAllSucceeded(o);
        for (int p = 0; p < n; p++) {
            std::string line = resultOf(o, p, "exchanged");
            // Each partition gets 50 buffers from each of its partners: 50 with two partitions,
            // 100 with three and 150 with four.
            EXPECT_TRUE(contains(line, "exchanged " + std::to_string(50 * (n - 1)) + " in order")) << o.output;
            std::set<std::string> from;
            // 15 is the length of "broadcasts from". Cutting there keeps the partition number and
            // the buffer count at the front of the line from being collected as senders.
            std::string rest = line.substr(line.find("broadcasts from") + 15);
            const std::regex number("\\d+");
            for (std::sregex_iterator it(rest.begin(), rest.end(), number), end; it != end; ++it)
                from.insert(it->str());
            // For partition 1 of 3 this is {"0", "2"}. Comparing sets leaves the order of arrival
            // open, since broadcasts of different senders may overtake each other, but a missing
            // sender or the partition's own number shows up.
            std::set<std::string> expected;
            for (int q = 0; q < n; q++)
                if (q != p)
                    expected.insert(std::to_string(q));
            EXPECT_EQ(expected, from) << line;
            EXPECT_NE("", resultOf(o, p, "done")) << o.output;
        }
        if (!GetParam().mpi) {  // every process announced itself
            for (int p = 0; p < n; p++)
                EXPECT_TRUE(contains(o.output, std::string(GetParam().className) + ": started as process " +
                                                   std::to_string(p) + " out of " + std::to_string(n) + "."))
                    << o.output;
        }
    }
}

// 10,000 small buffers each way (more than a pipe holds, so sending and
// receiving overlap), and 1 MB buffers sent by all at once.
TEST_P(Transport, EachSendersOrderHoldsUnderLoad)
{
    Outcome o = run("exchange", 2, {"count=10000", "pad=100", "retries=100,20"}, 120);
    expectAllSucceeded(o);
    EXPECT_NE("", resultOf(o, 0, "exchanged 10000 in order")) << o.output;
    EXPECT_NE("", resultOf(o, 1, "exchanged 10000 in order")) << o.output;

    // Three buffers from each of two partners make the 6 expected below.
    o = run("exchange", 3, {"count=3", "pad=1048576", "retries=100,20"}, 120);
    expectAllSucceeded(o);
    for (int p = 0; p < 3; p++)
        EXPECT_NE("", resultOf(o, p, "exchanged 6 in order")) << o.output;
}

TEST_P(Transport, FilterTagSelectsAndTheRestKeepTheirOrder)
{
    Outcome o = run("filter", 2, {"retries=100,20"});
    expectAllSucceeded(o);
    // The whole line is compared, so both the order and the absence of extra buffers count.
    // "second" and "fourth" come out ahead of buffers sent earlier, while "first" and "third",
    // which share tag 11, stay in sequence.
    EXPECT_EQ("RESULT p1 order second/12/0 fourth/13/0 first/11/0 third/11/0 and nothing more",
              resultOf(o, 1, "order"))
        << o.output;
    EXPECT_NE("", resultOf(o, 0, "got ack")) << o.output;
}

// Partition 1 answers once and dies. Pipes notice the closed pipe; mpirun
// ends the job; with files the survivor finds the partner's presence file
// naming a process that is gone.
TEST_P(Transport, PartnerDyingMidRunEndsTheSurvivorsWait)
{
    Outcome o = run("die", 2, {"deadline=3", "retries=100,20"}, 60);
    EXPECT_FALSE(o.timedOut) << o.output;
    EXPECT_NE("", resultOf(o, 0, "first round trip done")) << o.output;
    EXPECT_FALSE(contains(o.output, "partner answered after it died")) << o.output;
    std::string t = GetParam().name;
    if (t == "files") {
        EXPECT_TRUE(std::regex_search(o.output, std::regex("ERROR p0: cFileCommunications: partition 1 \\(process "
                                                           "[0-9]+\\) has ended without stopping its communications: "
                                                           "it died or was killed")))
            << o.output;
        EXPECT_EQ(3, o.exitCodes[0]);
    }
    else if (t == "pipes") {
        // Either operation may be the first to notice the dead partner, depending on what the
        // survivor is doing at that moment, so both wordings are accepted.
        EXPECT_TRUE(std::regex_search(o.output, std::regex("ERROR p0: cNamedPipeCommunications: cannot (write pipe to|read "
                                                           "from pipe to) procId=1: .*(Broken pipe|without a goodbye)")))
            << o.output;
        EXPECT_EQ(3, o.exitCodes[0]);
    }
    else {
        EXPECT_NE(0, o.exitCodes[0]) << o.output;  // mpirun reports the failed job
        // Here exitCodes[0] belongs to mpirun and not to partition 0, so the check above asks only
        // for a nonzero value, and this one looks for the word in the output.
        EXPECT_TRUE(contains(o.output, "exited")) << o.output;
    }
}

// Only partition 0 is started. Pipes give up after the retries (fewer and
// shorter than the default 60 s here); MPI started by hand, without mpirun,
// is a job of one process, which does not match -p0,2; files wait.
TEST_P(Transport, PartnerThatNeverComesUp)
{
    const TransportCase &t = GetParam();
    Outcome o;
    if (t.mpi) {
        // Bypasses run(), which would put mpirun in front and leave out the -p switch. The error
        // carries p-1 because starting failed; processes that got through the start report under
        // their own number.
        o = runProcesses(dir, {{peer, t.className, "exchange", dir, "-p0,2"}}, {}, 60);
        EXPECT_TRUE(contains(o.output, "ERROR p-1: cMPICommunications: switch '-p0,2' does not match this process's "
                                       "place in the MPI job (rank 0 of 1)"))
            << o.output;
    }
    else {
        o = run("exchange", 2, {"retries=6,50", "deadline=2"}, 60, {0});
        if (std::string(t.name) == "pipes") {
            // A pipe's name gives the reader first and the writer second: corvex-1-0 is what
            // partition 0 writes and partition 1 reads. As "retry 5 of 6" follows the opening line
            // directly, the retries before it must be silent.
            EXPECT_TRUE(contains(o.output, "cNamedPipeCommunications: opening pipe '" + dir +
                                               "/pipes/corvex-1-0' for write...\nretry 5 of 6...\n"))
                << o.output;
            EXPECT_TRUE(contains(o.output, "ERROR p-1: cNamedPipeCommunications: CreateFile operation failed: error "))
                << o.output;
            EXPECT_EQ(3, o.exitCodes[0]);
        }
        else {
            // Files need no partner to start, so partition 0 has its number already and is
            // interrupted while waiting, where the pipe transport failed to start.
            EXPECT_TRUE(contains(o.output, "INTERRUPTED p0")) << o.output;
        }
    }
    EXPECT_FALSE(o.timedOut);
}

// A suite of its own, so that it can be instantiated for MPI alone; the skipping, the directory
// setup and run() are inherited.
class MpiTransport : public Transport
{
};

// Picks the MPI entry by position, so the order of the shared transports table matters: if entries
// are moved, this suite runs over the wrong transport.
INSTANTIATE_TEST_SUITE_P(Parsim, MpiTransport, ::testing::Values(transports[2]),
                         [](const ::testing::TestParamInfo<TransportCase> &p) { return std::string(p.param.name); });

TEST_P(MpiTransport, ErrorsNameTheCallAndMpisText)
{
    Outcome o = run("badtag", 2, {});
    // The failed send does not make the processes fail: the scenario reports the error as a RESULT
    // line and ends with code 0. The pattern fixes our part of the message and leaves the rest
    // loose, because that text comes from the MPI library.
    expectAllSucceeded(o);
    EXPECT_TRUE(std::regex_search(resultOf(o, 0, "error"),
                                  std::regex("^RESULT p0 error cMPICommunications: MPI_Isend failed: .*tag")))
        << o.output;
}

//---- in this process

namespace {

// A transport whose sends to some partitions fail.
class FailingSends : public cParsimCommunications
{
  public:
    std::vector<int> sentTo;
    std::set<int> failFor;
    void startCommunications() override {}
    void stopCommunications() override {}
    int partitionCount() override { return 5; }
    // With 5 partitions and own number 2, a broadcast has to go to 0, 1, 3 and 4. An own number in
    // the middle shows that it is skipped rather than cut off at either end.
    int ownPartitionId() override { return 2; }
    cCommBuffer *newBuffer() override { return new cMemCommBuffer(); }
    void sendBuffer(cCommBuffer *, int, int destination) override
    {
        // Recorded before the failure is raised, so sentTo lists the attempts and not the
        // successes.
        sentTo.push_back(destination);
        if (failFor.count(destination))
            throw cRuntimeError("cannot reach %d", destination);
    }
    bool waitReceive(int, cCommBuffer *, int &, int &) override { return false; }
    bool pollReceive(int, cCommBuffer *, int &, int &) override { return false; }
};

}  // namespace

TEST(ParsimComm, BroadcastReachesEveryoneItCanAndRaisesTheFirstFailure)
{
    FailingSends t;
    cMemCommBuffer b;
    t.broadcast(&b, 7);
    EXPECT_EQ((std::vector<int>{0, 1, 3, 4}), t.sentTo);
    t.sentTo.clear();
    // Two failures, so that the first can be told from the last: the error must name 1, and the
    // attempts must still include 3 and 4.
    t.failFor = {1, 3};
    EXPECT_EQ("cannot reach 1", errorOf([&] { t.broadcast(&b, 7); }));
    EXPECT_EQ((std::vector<int>{0, 1, 3, 4}), t.sentTo);
}

TEST(ParsimComm, PartitionSwitch)
{
    struct Case {
        std::vector<std::string> args;
        std::string expected;  // "id/count" or the error
    };
    const std::string invalid = "cFileCommunications: invalid switch '%s' -- should have the format "
                                "-p<procId>,<numPartitions>";
    auto invalidFor = [&](const std::string &arg) {
        std::string s = invalid;
        return s.replace(s.find("%s"), 2, arg);
    };
    // Partition numbers run from 0 to count - 1, which is why -p2,2 is refused. The other refused
    // forms lack a part, have a negative number or have characters left over after the count.
    const Case cases[] = {
        {{"corvex", "-f", "x.ini", "-p1,2"}, "1/2"},
        {{"corvex", "-p0,1", "-p5,9"}, "0/1"},  // the first one counts
        {{"corvex", "-p2,2"}, invalidFor("-p2,2")},
        {{"corvex", "-p1"}, invalidFor("-p1")},
        {{"corvex", "-p-1,2"}, invalidFor("-p-1,2")},
        {{"corvex", "-p"}, invalidFor("-p")},
        {{"corvex", "-p0,2x"}, invalidFor("-p0,2x")},
        {{"corvex", "-f", "x.ini"}, "cFileCommunications: missing -p<procId>,<numPartitions> switch on the command line"},
    };
    std::string dir = scratchDir("parsim-switch");
    for (const Case &c : cases) {
        // The configuration object is declared before the transport in each round, so it exists
        // when the transport is created and is destroyed after it.
        ConfigTestApp app(iniFrom(dir, "[General]\nparsim-filecommunications-prefix = " + dir + "/\n"), c.args);
        cFileCommunications comm;
        std::string got = errorOf([&] { comm.startCommunications(); });
        if (got == "(no error)")
            got = std::to_string(comm.ownPartitionId()) + "/" + std::to_string(comm.partitionCount());
        EXPECT_EQ(c.expected, got) << c.args.back();
    }
    ConfigTestApp app(iniFrom(dir, "[General]\nparsim-namedpipecommunications-prefix = " + dir + "/pipes\n"),
                      {"corvex"});
    cNamedPipeCommunications pipes;
    EXPECT_EQ("cNamedPipeCommunications: missing -p<procId>,<numPartitions> switch on the command line",
              errorOf([&] { pipes.startCommunications(); }));
}

namespace {

// Runs f in dir (the default prefixes are relative to the working directory).
void inDirectory(const std::string &dir, const std::function<void()> &f)
{
    char old[4096];
    ASSERT_NE(nullptr, getcwd(old, sizeof(old)));
    ASSERT_EQ(0, chdir(dir.c_str()));
    f();
    // A failed ASSERT inside f returns only from f, so this line is still reached. The working
    // directory belongs to the whole process, and later tests would otherwise run in the wrong
    // place.
    ASSERT_EQ(0, chdir(old));
}

}  // namespace

TEST(ParsimComm, MessageFilesAreNamedWrittenAndTakenAsDocumented)
{
    std::string dir = scratchDir("parsim-filenames");
    mkdir((dir + "/comm").c_str(), 0755);
    mkdir((dir + "/comm/read").c_str(), 0755);
    inDirectory(dir, [&] {
        {
            // The inner block ends the sender and its configuration before the receiver's are
            // created, so the two partitions exist one after the other in this process. The
            // message files outlive the sender.
            ConfigTestApp app(iniFrom(dir, "[General]\n"), {"corvex", "-p0,2"});
            cFileCommunications sender;
            sender.startCommunications();
            cCommBuffer *b = sender.newBuffer();
            b->pack(0.1234567);
            sender.sendBuffer(b, 1002, 1);
            // The same buffer goes out twice without being packed again: sending leaves its
            // content in place, and the caller still has to release it.
            sender.sendBuffer(b, 1003, 1);
            sender.releaseBuffer(b);
            // The name holds a running number, source, destination and tag. The number rises with
            // each send, which lets a receiver take files in sending order.
            EXPECT_EQ("d 0.1234567\n", readFileText("comm/#000000-s0-d1-t1002.msg"));
            EXPECT_EQ("d 0.1234567\n", readFileText("comm/#000001-s0-d1-t1003.msg"));
            // The file is written under a .tmp name and appears as .msg afterwards, so a receiver
            // looking for .msg files does not pick up a half-written one.
            EXPECT_NE(0, access("comm/#000000-s0-d1-t1002.tmp", F_OK));
            struct stat st;
            ASSERT_EQ(0, stat("comm/#000000-s0-d1-t1002.msg", &st));
            EXPECT_EQ(0600u, st.st_mode & 0777);
        }
        ConfigTestApp app(iniFrom(dir, "[General]\nparsim-filecommunications-preserve-read = true\n"),
                          {"corvex", "-p1,2"});
        cFileCommunications receiver;
        receiver.startCommunications();
        cCommBuffer *b = receiver.newBuffer();
        int tag = 0, source = -1;
        ASSERT_TRUE(receiver.pollReceive(1003, b, tag, source));  // the filter skips the earlier file
        EXPECT_EQ(1003, tag);
        EXPECT_EQ(0, source);
        double d = 0;
        b->unpack(d);
        EXPECT_EQ(0.1234567, d);
        b->checkFullyRead();
        ASSERT_TRUE(receiver.pollReceive(-1, b, tag, source));
        EXPECT_EQ(1002, tag);
        EXPECT_FALSE(receiver.pollReceive(-1, b, tag, source));
        // With preserve-read set, a message that was taken is moved into comm/read/ rather than
        // lost; it must be gone from comm/, or the next poll would take it again.
        EXPECT_NE(0, access("comm/#000000-s0-d1-t1002.msg", F_OK));
        EXPECT_EQ("d 0.1234567\n", readFileText("comm/read/#000000-s0-d1-t1002.msg"));
        receiver.releaseBuffer(b);
    });
}

TEST(ParsimComm, FilesThatAreNotOursAreRefused)
{
    std::string dir = scratchDir("parsim-notours");
    mkdir((dir + "/comm").c_str(), 0700);
    writeFileText(dir + "/secret", "not a message");
    ConfigTestApp app(iniFrom(dir, "[General]\nparsim-filecommunications-prefix = " + dir + "/comm/\n"),
                      {"corvex", "-p0,2"});
    cFileCommunications comm;
    comm.startCommunications();
    cCommBuffer *b = comm.newBuffer();
    int tag, source;

    // a symbolic link posing as a message for us is neither followed nor read
    ASSERT_EQ(0, symlink((dir + "/secret").c_str(), (dir + "/comm/#000000-s1-d0-t5.msg").c_str()));
    EXPECT_TRUE(contains(errorOf([&] { comm.pollReceive(-1, b, tag, source); }), "is a symbolic link"));
    EXPECT_EQ("not a message", readFileText(dir + "/secret"));
    // Removed so that the next poll meets only the FIFO and its error is not hidden by this one.
    unlink((dir + "/comm/#000000-s1-d0-t5.msg").c_str());

    // nor is a FIFO (opening one could block forever)
    ASSERT_EQ(0, mkfifo((dir + "/comm/#000001-s1-d0-t5.msg").c_str(), 0600));
    EXPECT_TRUE(contains(errorOf([&] { comm.pollReceive(-1, b, tag, source); }),
                         "is not a regular file owned by this user"));
    unlink((dir + "/comm/#000001-s1-d0-t5.msg").c_str());

    // a link where the sender writes its next file
    ASSERT_EQ(0, symlink((dir + "/secret").c_str(), (dir + "/comm/#000000-s0-d1-t5.tmp").c_str()));
    EXPECT_TRUE(contains(errorOf([&] { comm.sendBuffer(b, 5, 1); }),
                         "cFileCommunications: cannot open " + dir + "/comm/#000000-s0-d1-t5.tmp for write"));
    EXPECT_EQ("not a message", readFileText(dir + "/secret"));
    comm.releaseBuffer(b);
}

TEST(ParsimComm, PipesLiveInAPrivateDirectoryAndAreNeverFollowed)
{
    std::string dir = scratchDir("parsim-pipedir");
    auto startWith = [&](const std::string &prefix) {
        ConfigTestApp app(iniFrom(dir, "[General]\nparsim-namedpipecommunications-prefix = " + prefix + "\n"),
                          {"corvex", "-p0,2"});
        cNamedPipeCommunications pipes;
        // No partner exists in this test, so waiting for one would only cost time. Reaching the
        // failure to open the write pipe means that the directory and the read pipe were accepted.
        pipes.setConnectRetries(1, 0);
        std::string e = errorOf([&] { pipes.startCommunications(); });
        return e;
    };
    writeFileText(dir + "/secret", "keep");

    mkdir((dir + "/open").c_str(), 0777);
    // mkdir() applies the umask: with 022, mode 0777 would become 0755 and the directory would not
    // be writable by others. chmod() sets the bits regardless.
    chmod((dir + "/open").c_str(), 0777);
    EXPECT_EQ("cNamedPipeCommunications: cannot use directory " + dir + "/open for the pipes: other users can write it",
              startWith(dir + "/open/corvex"));
    ASSERT_EQ(0, symlink((dir + "/open").c_str(), (dir + "/link").c_str()));
    EXPECT_EQ("cNamedPipeCommunications: cannot use directory " + dir + "/link for the pipes: it is a symbolic link",
              startWith(dir + "/link/corvex"));

    // a directory of our own, created when missing, with mode 0700
    std::string priv = dir + "/private";
    EXPECT_TRUE(contains(startWith(priv + "/corvex"), "CreateFile operation failed"));  // no partner
    struct stat st;
    ASSERT_EQ(0, lstat(priv.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_NE(0, access((priv + "/corvex-0-1").c_str(), F_OK));  // our read pipe is cleaned up

    // something else under a pipe's name, on the read side and on the write side
    ASSERT_EQ(0, symlink((dir + "/secret").c_str(), (priv + "/corvex-0-1").c_str()));
    EXPECT_EQ("cNamedPipeCommunications: CreateNamedPipe operation failed: " + priv +
                  "/corvex-0-1 exists but is not a FIFO owned by this user",
              startWith(priv + "/corvex"));
    unlink((priv + "/corvex-0-1").c_str());
    ASSERT_EQ(0, symlink((dir + "/secret").c_str(), (priv + "/corvex-1-0").c_str()));
    EXPECT_EQ("cNamedPipeCommunications: CreateFile operation failed: " + priv +
                  "/corvex-1-0 exists but is not a FIFO owned by this user",
              startWith(priv + "/corvex"));
    unlink((priv + "/corvex-1-0").c_str());
    // A regular file of our own is refused too: the right owner is not enough, it has to be a
    // FIFO.
    writeFileText(priv + "/corvex-1-0", "");
    EXPECT_TRUE(contains(startWith(priv + "/corvex"), "corvex-1-0 exists but is not a FIFO owned by this user"));
    unlink((priv + "/corvex-1-0").c_str());
    EXPECT_EQ("keep", readFileText(dir + "/secret"));

    // a FIFO that belongs to someone else (only root can make one here)
    if (geteuid() == 0) {
        ASSERT_EQ(0, mkfifo((priv + "/corvex-0-1").c_str(), 0600));
        // Root could open this FIFO whatever its mode, so only the comparison of owners can refuse
        // it.
        ASSERT_EQ(0, chown((priv + "/corvex-0-1").c_str(), 65534, 65534));
        EXPECT_EQ("cNamedPipeCommunications: CreateNamedPipe operation failed: " + priv +
                      "/corvex-0-1 exists but is not a FIFO owned by this user",
                  startWith(priv + "/corvex"));
    }
}
