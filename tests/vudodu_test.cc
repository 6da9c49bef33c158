// Vudodu, the console interface: run lists, input without a terminal, and the
// corvex program run end to end on small ini files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "envir/arglist.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "tests/apptestutil.h"
#include "vudodu/vudoduapp.h"

namespace {

std::string exampleIni()
{
    // The example is read in place, by way of the test data directory, so a change to its ini
    // changes the input of these tests too.
    return readFileText(std::string(CORVEX_TEST_DATA_DIR) + "/../../examples/tavel01/corvex.ini");
}

// Counts newline characters, so a last line without one is not counted; an error text of one
// complete line gives 1.
int countLines(const std::string &s)
{
    return (int)std::count(s.begin(), s.end(), '\n');
}

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// Runs corvex -u Vudodu on the ini text in a fresh scratch directory.
ProgramRun runVudodu(const std::string &dir, const std::string &ini, const std::string &extra = "",
                     const std::string &env = "")
{
    writeFileText(dir + "/corvex.ini", ini);
    return runCorvex(dir, "-u Vudodu -f corvex.ini " + extra, env);
}

// A run stopped by an error in a module leaves the message being handled
// undisposed in that module (reported, not deleted, unless perform-gc is on);
// the leak checker of the sanitizer build would add its report to stderr.
const char *const noLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

// The running test's name becomes the directory name. Calling this again within a test empties the
// same directory, which gives every case of a loop a fresh start.
std::string testDir()
{
    return scratchDir(testing::UnitTest::GetInstance()->current_test_info()->name());
}

}  // namespace

TEST(VudoduRunList, NumbersAndRanges)
{
    struct Case {
        const char *text;
        std::vector<int> runs;
    };
    // Ranges include both ends, so 5..8 gives four runs; blanks around numbers are skipped, and 0
    // is accepted as a run number.
    const Case good[] = {
        {"1", {1}},
        {"1,3,5..8", {1, 3, 5, 6, 7, 8}},
        {" 2 , 4..5 ", {2, 4, 5}},
        {"0..0", {0}},
    };
    for (const Case &c : good)
        EXPECT_EQ(TVudoduApp::parseRunList(c.text), c.runs) << c.text;
    // Refused as a whole: empty items, a descending or chained range, a sign, a wrong separator, a
    // number of ten digits. err stays empty when nothing is thrown, so a text accepted by mistake
    // fails the comparison below.
    for (const char *bad : {"", " ", "1,", ",1", "a", "3..1", "1..", "1;2", "1..2..3", "-1", "1234567890"}) {
        std::string err;
        try {
            TVudoduApp::parseRunList(bad);
        }
        catch (cRuntimeError &e) {
            err = e.message();
        }
        EXPECT_EQ(err, std::string("Error parsing run list `") + bad + "': expected numbers and ranges like 1,3,5..8") << bad;
    }
}

// Replaces standard input with a pipe holding the given text; the writing end
// is closed unless keepOpen.
class StdinPipe
{
    // Duplicate of the descriptor 0 found at construction; the destructor puts it back.
    int saved;

  public:
    explicit StdinPipe(const std::string &text)
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        // Nobody is reading yet, so the text must fit in the pipe's own buffer, or this write
        // would block.
        EXPECT_EQ(write(fds[1], text.data(), text.size()), (ssize_t)text.size());
        // With no writing end left open, a reader gets the text and then end of file instead of
        // waiting for more.
        close(fds[1]);
        saved = dup(0);
        dup2(fds[0], 0);
        // Descriptor 0 now refers to the reading end, so this second one is not needed.
        close(fds[0]);
    }
    ~StdinPipe()
    {
        dup2(saved, 0);
        close(saved);
    }
};

TEST(VudoduInput, AnswersComeFromStandardInputAndItsEndCancels)
{
    const char *argv[] = {"corvex", nullptr};
    TVudoduApp app(new ArgList(1, const_cast<char **>(argv)), nullptr);
    ev.app = &app;
    {
        // The text serves the questions in order: 42 tests that the carriage return is dropped,
        // the empty line takes the default, and askYesNo has to pass over maybe and read Y from
        // the line after it. Nothing is left for the question about z.
        StdinPipe in("42\r\n\nmaybe\nY\n");
        EXPECT_EQ(ev.gets("Enter x", "7"), "42");
        EXPECT_EQ(ev.gets("Enter y", "7"), "7") << "an empty answer keeps the default";
        EXPECT_TRUE(ev.askYesNo("Go on?"));
        int code = 0;
        try {
            ev.gets("Enter z", "1");
        }
        catch (cRuntimeError &e) {
            code = e.errorCode();
        }
        EXPECT_EQ(code, eCANCEL) << "no more input: cancelled, not hanging";
    }
    {
        // Here the input is at its end from the start, so the yes/no question must be cancelled at
        // its first read.
        StdinPipe in("");
        int code = 0;
        try {
            ev.askYesNo("Really?");
        }
        catch (cRuntimeError &e) {
            code = e.errorCode();
        }
        EXPECT_EQ(code, eCANCEL);
    }
    ev.flush();
    // app is destroyed when the test returns, and the global ev must not go on pointing to it.
    ev.app = nullptr;
}

//---- the program end to end

TEST(VudoduProgram, TheExampleRunsToItsTimeLimitAndWritesBothResultFiles)
{
    std::string dir = testDir();
    // The example is run without extra options, so run 1 and the express mode checked below are
    // what a user gets from it.
    ProgramRun r = runVudodu(dir, exampleIni());
    EXPECT_EQ(r.exitcode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(contains(r.out, "Setting up Vudodu...\n"));
    EXPECT_TRUE(contains(r.out, "Run 1: setting up network `tavel01'...\n"));
    EXPECT_TRUE(contains(r.out, "Run 1 ended: Simulation time limit reached -- simulation stopped.\n")) << r.out;
    // express mode: progress, then the nodes' own summaries, but no per-event text
    EXPECT_TRUE(contains(r.out, "   messages scheduled: "));
    EXPECT_FALSE(contains(r.out, "Forwarding message"));
    EXPECT_TRUE(contains(r.out, "Sent:     "));
    EXPECT_TRUE(contains(r.out, "Hop count, stddev: "));

    std::string vec = readFileText(dir + "/corvex.vec");
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // "starts with". The first sample line has to follow the declaration directly.
    EXPECT_EQ(vec.rfind("vector 0  \"tavel01.TVR\"  \"HopCount\"  1\n0\t0\t0\n", 0), 0u) << vec.substr(0, 200);
    for (const char *node : {"TVR", "TVRA", "TVRK", "TVRKL"})
        EXPECT_TRUE(contains(vec, std::string("  \"tavel01.") + node + "\"  \"HopCount\"  1\n")) << node;

    std::string sca = readFileText(dir + "/corvex.sca");
    EXPECT_EQ(sca.rfind("run 1 \"tavel01\"\n", 0), 0u) << sca;
    for (const char *node : {"TVR", "TVRA", "TVRK", "TVRKL"})
        for (const char *name : {"#sent", "#received", "hop count.samples", "hop count.mean", "hop count.stddev",
                                 "hop count.min", "hop count.max"})
            EXPECT_TRUE(contains(sca, std::string("scalar \"tavel01.") + node + "\" \t\"" + name + "\" \t")) << node << " " << name;
    // One run line and seven scalars for each of four nodes make 29 lines, so a surplus scalar
    // fails the test as well as a missing one.
    EXPECT_EQ(countLines(sca), 1 + 4 * 7);
}

TEST(VudoduProgram, TheSameConfigurationGivesByteIdenticalResults)
{
    // Each testDir() call empties the same directory, so both are made before a and b are created
    // in it.
    std::string a = testDir() + "/a", b = testDir() + "/b";
    ASSERT_EQ(system(("mkdir -p '" + a + "' '" + b + "'").c_str()), 0);
    std::string ini = exampleIni() + "\n[General]\nsim-time-limit = 20s\n";
    ASSERT_EQ(runVudodu(a, ini).exitcode, 0);
    ASSERT_EQ(runVudodu(b, ini).exitcode, 0);
    std::string veca = readFileText(a + "/corvex.vec"), scaa = readFileText(a + "/corvex.sca");
    // Keeps two missing files from passing as equal, since readFileText gives an empty string for
    // a file that it cannot read.
    EXPECT_GT(veca.size(), 1000u);
    EXPECT_EQ(veca, readFileText(b + "/corvex.vec"));
    EXPECT_EQ(scaa, readFileText(b + "/corvex.sca"));
}

TEST(VudoduProgram, SeveralRunsKeepTheResultsOfFinishedRunsWhenALaterOneFails)
{
    std::string dir = testDir();
    // Run 1 has no section and takes everything from [General]. Run 2 has its own time limit and
    // vector file, and run 3 names an unknown network, so it fails after two runs have finished.
    ProgramRun r = runVudodu(dir,
                             "[General]\n"
                             "network = tavel01\n"
                             "sim-time-limit = 0.5s\n"
                             "[Run 2]\n"
                             "sim-time-limit = 1s\n"
                             "output-vector-file = run2.vec\n"
                             "[Run 3]\n"
                             "network = nosuch\n",
                             "-r 1..3");
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_TRUE(contains(r.out, "Run 1 ended: Simulation time limit reached"));
    EXPECT_TRUE(contains(r.out, "Run 2 ended: Simulation time limit reached"));
    EXPECT_TRUE(contains(r.out, "Run 3 ended with an error.\n"));
    // The one line is that of run 3; the two finished runs add nothing to standard error.
    EXPECT_EQ(countLines(r.err), 1) << r.err;
    EXPECT_TRUE(contains(r.err, "<!> Error: Network `nosuch' not found (network= in ")) << r.err;
    EXPECT_TRUE(contains(r.err, "available networks: tavel01)")) << r.err;

    std::string sca = readFileText(dir + "/corvex.sca");
    // Run 2 names no scalar file of its own, so its block must follow that of run 1 in the same
    // corvex.sca.
    size_t run1 = sca.find("run 1 \"tavel01\"\n"), run2 = sca.find("run 2 \"tavel01\"\n");
    EXPECT_EQ(run1, 0u);
    EXPECT_NE(run2, std::string::npos);
    EXPECT_FALSE(contains(sca, "run 3"));
    // Run 1 declares one vector for each of the four nodes, with ids 0 to 3, which is why run 2 is
    // expected to begin at 4.
    EXPECT_EQ(readFileText(dir + "/corvex.vec").rfind("vector 0  \"tavel01.TVR\"", 0), 0u);
    // vector ids go on in the second run of the same process
    EXPECT_TRUE(contains(readFileText(dir + "/run2.vec"), "vector 4  \"tavel01.TVR\"  \"HopCount\"  1\n"));
}

TEST(VudoduProgram, RunsToExecuteComesFromTheIniUnlessGivenWithR)
{
    std::string dir = testDir();
    // Neither run 2 nor run 4 has a section, so both use the settings in [General].
    std::string ini = "[General]\nnetwork = tavel01\nsim-time-limit = 0.1s\n[Vudodu]\nruns-to-execute = 2,4\n";
    ProgramRun r = runVudodu(dir, ini);
    EXPECT_EQ(r.exitcode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Run 2: setting up"));
    EXPECT_TRUE(contains(r.out, "Run 4: setting up"));
    EXPECT_FALSE(contains(r.out, "Run 1: setting up"));

    // The option replaces the list 2,4 and does not add to it. The ini text is unchanged, and only
    // the new program output is looked at.
    r = runVudodu(dir, ini, "-r 3");
    EXPECT_EQ(r.exitcode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Run 3: setting up"));
    EXPECT_FALSE(contains(r.out, "Run 2: setting up"));
}

TEST(VudoduProgram, NormalModeShowsBannersAndModuleOutputAsConfigured)
{
    struct Case {
        const char *options;
        bool banners, moduleText;
    };
    // The two options are independent: switching one off must leave the output of the other in
    // place.
    const Case cases[] = {
        {"", true, true},
        {"event-banners = false\n", false, true},
        {"module-messages = no\n", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        std::string dir = testDir();
        ProgramRun r = runVudodu(dir, std::string("[General]\nnetwork = tavel01\nsim-time-limit = 0.02s\n"
                                                  "[Vudodu]\nexpress-mode = false\n") + c.options);
        EXPECT_EQ(r.exitcode, 0) << r.err;
        EXPECT_EQ(contains(r.out, "** Event #0  T="), c.banners) << r.out;
        EXPECT_EQ(contains(r.out, "Forwarding message (Tavel01Msg)"), c.moduleText);
        // The nodes' closing summaries are module output as well, so module-messages = no silences
        // them along with the forwarding lines.
        EXPECT_EQ(contains(r.out, "Sent:     "), c.moduleText);
        // These progress lines belong to express mode, which each case here switches off.
        EXPECT_FALSE(contains(r.out, "messages scheduled:"));
        EXPECT_TRUE(contains(r.out, "Run 1 ended: Simulation time limit reached"));
    }
}

TEST(VudoduProgram, BadInputGivesOneErrorLineNamingTheKeyOrFileAndNoResults)
{
    struct Case {
        const char *ini;
        const char *args;
        // Only a part of the expected message, looked for with contains(), so texts that go on
        // with a path can stop before it.
        const char *error;
    };
    const Case cases[] = {
        {"[General]\nsim-time-limit = 1s\n", "", "No network to set up: give its name with network= in [Run 1] or [General]"},
        {"[General]\nnetwork =\n", "", "No network to set up"},
        {"[General]\nnetwork = nosuch\n", "", "Network `nosuch' not found (network= in "},
        {"[General]\nnetwork = tavel01\nsim-time-limit =\n", "", "sim-time-limit= is not a valid time"},
        {"[General]\nnetwork = tavel01\n[Vudodu]\nexpress-mode = maybe\n", "", "[Vudodu] express-mode=maybe is not a valid bool value"},
        {"[General]\nnetwork = tavel01\n[Vudodu]\nstatus-frequency = often\n", "", "[Vudodu] status-frequency=often is not a valid time"},
        {"[General]\nnetwork = tavel01\n", "-r 3..1", "Error parsing run list `3..1'"},
        {"[General]\nnetwork = tavel01\n", "-r", "Option -r needs a run list"},
        {"[General]\nnetwork = tavel01\nsim-time-limit = 1s\noutput-vector-file = nodir/x.vec\n", "", "Cannot open output file `"},
    };
    for (const Case &c : cases) {
        // The checks are shared by all cases, so the trace has to tell which ini text and
        // arguments failed.
        SCOPED_TRACE(c.ini + std::string(" ") + c.args);
        std::string dir = testDir();
        ProgramRun r = runVudodu(dir, c.ini, c.args, noLeakCheck);
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_EQ(countLines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("<!> Error", 0), 0u) << r.err;
        EXPECT_TRUE(contains(r.err, c.error)) << r.err;
        // The message must go to standard error alone and not be repeated in the normal output.
        EXPECT_FALSE(contains(r.out, "Error")) << r.out;
        // access gives -1 for a file that does not exist; the directory was emptied before the
        // run, so a file found here would come from the failed run.
        EXPECT_EQ(access((dir + "/corvex.sca").c_str(), F_OK), -1) << "no scalars after a failed run";
        EXPECT_EQ(access((dir + "/corvex.vec").c_str(), F_OK), -1) << "no vectors after a failed run";
    }
}

TEST(VudoduProgram, AScalarFileThatCannotBeWrittenFailsTheRun)
{
    std::string dir = testDir();
    // The scratch directory has no nodir, so the file cannot be opened even though the network and
    // the time limit are valid.
    ProgramRun r = runVudodu(dir, "[General]\nnetwork = tavel01\nsim-time-limit = 0.1s\noutput-scalar-file = nodir/x.sca\n");
    EXPECT_EQ(r.exitcode, 1);
    // The ini gives a relative name, and the message has to show it completed with the directory
    // of the run.
    EXPECT_TRUE(contains(r.err, "Cannot open output file `" + dir + "/nodir/x.sca'")) << r.err;
    EXPECT_EQ(countLines(r.err), 1) << r.err;
}
