// The application base class over a real ini file: per-run options, parameter
// values, generator mapping, output vector settings, set-up by class name,
// NED file preloading, clocks and time limits, error reporting.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "envir/cfileresultmanagers.h"
#include "envir/corvexapp.h"
#include "sim/ccomponenttype.h"
#include "sim/cexception.h"
#include "sim/cmodule.h"
#include "sim/crng.h"
#include "sim/csimulation.h"
#include "tests/apptestutil.h"

// set by the NED loader when it is linked in
extern void (*cvxNedFileLoader)(const char *fname);

namespace {

// Gives every test a scratch directory named after it and at most one application at a time, built
// from ini text by load() and deleted in TearDown().
class RunConfig : public testing::Test
{
  protected:
    std::string dir;
    // Owned by the fixture. A test that builds its own kind of application stores it here to have
    // it deleted.
    ConfigTestApp *app = nullptr;

    void SetUp() override { dir = scratchDir(testing::UnitTest::GetInstance()->current_test_info()->name()); }
    // Replaces the current application by one that reads the given ini text. The reference
    // returned is good until the next call, which deletes the object behind it; the tests that
    // loop over cases therefore fetch a new one in each round.
    ConfigTestApp &load(const std::string &ini, std::vector<std::string> argv = {"corvex"})
    {
        delete app;
        app = new ConfigTestApp(iniFrom(dir, ini), std::move(argv));
        return *app;
    }
    void TearDown() override
    {
        delete app;
        // These switches are global and outlive the application, so a value set by one test would
        // carry over into the next.
        cModule::pause_in_sendmsg = false;
        ev.debug_on_errors = false;
    }
};

// An application whose NED loading records the file it would load, resolved
// against the working directory of that moment.
class NedRecordingApp : public ConfigTestApp
{
  public:
    // Absolute names in the order of loading.
    std::vector<std::string> loaded;
    using ConfigTestApp::ConfigTestApp;
    // Takes the place of the real loading, so the files need not exist. A relative name is
    // completed with the working directory at the time of the call: b.ned, requested while the
    // program is in /tmp/lists, is recorded as /tmp/lists/b.ned.
    void globAndLoadNedFile(const char *pattern) override
    {
        char cwd[1024];
        std::string p = pattern;
        loaded.push_back(p[0] == '/' ? p : std::string(getcwd(cwd, sizeof(cwd))) + "/" + p);
    }
};

}  // namespace

//---- per-run options

TEST_F(RunConfig, RunSectionsOverrideGeneralForTheirRunOnly)
{
    ConfigTestApp &a = load("[General]\n"
                            "network = tavel01\n"
                            "sim-time-limit = 10s\n"
                            "cpu-time-limit = 90.7s\n"
                            "[Run 2]\n"
                            "network = other\n"
                            "sim-time-limit = 5s\n"
                            "pause-in-sendmsg = true\n");
    a.readOptions();
    // There is no section for run 1, so all its values come from the general one.
    a.readPerRunOptions(1);
    EXPECT_STREQ(a.networkName(), "tavel01");
    EXPECT_EQ(a.simTimeLimit(), 10);
    // The limit is kept in whole seconds: 90.7 is cut to 90, not rounded to 91.
    EXPECT_EQ(a.cpuTimeLimit(), 90);
    EXPECT_FALSE(cModule::pause_in_sendmsg);

    a.readPerRunOptions(2);
    EXPECT_STREQ(a.networkName(), "other");
    EXPECT_EQ(a.simTimeLimit(), 5);
    // Run 2 does not mention this entry, so the general value still holds.
    EXPECT_EQ(a.cpuTimeLimit(), 90);
    EXPECT_TRUE(cModule::pause_in_sendmsg);

    // Run 3 has no section either. Every option has to be read anew: the 5 seconds and the pause
    // switch of run 2 must not stay behind.
    a.readPerRunOptions(3);
    EXPECT_EQ(a.simTimeLimit(), 10);
    EXPECT_FALSE(cModule::pause_in_sendmsg);
}

TEST_F(RunConfig, AnEmptyConfigurationGivesTheDefaults)
{
    ConfigTestApp &a = load("");
    a.readOptions();
    // With no entry at all, the network is called default, both limits are 0 and there is one
    // generator.
    a.readPerRunOptions(1);
    EXPECT_STREQ(a.networkName(), "default");
    EXPECT_EQ(a.simTimeLimit(), 0);
    EXPECT_EQ(a.cpuTimeLimit(), 0);
    EXPECT_EQ(a.numRNGs(), 1);
    EXPECT_STREQ(a.rng(0)->className(), "cMersenneTwister");
    EXPECT_TRUE(a.messages.empty());
}

TEST_F(RunConfig, BadTimeLimitsAreRejectedNamingTheKey)
{
    // One ini entry and the beginning of the error message it must cause.
    struct Case {
        const char *entry, *error;
    };
    const Case cases[] = {
        {"sim-time-limit =", "Configuration error: sim-time-limit= is not a valid time"},
        {"sim-time-limit = soon", "Configuration error: sim-time-limit=soon is not a valid time"},
        {"cpu-time-limit = -5s", "Configuration error: cpu-time-limit=-5s is not a valid time"},
    };
    for (const Case &c : cases) {
        ConfigTestApp &a = load(std::string("[General]\n") + c.entry + "\n");
        // Outside the error check, because reading the general options has to succeed; the time
        // limits are examined when a run is read.
        a.readOptions();
        std::string err = kernelErrorOf([&] { a.readPerRunOptions(1); });
        // The error has to come first in the message. The location follows it, which the next
        // check looks for by the name of the ini file.
        EXPECT_EQ(err.find(c.error), 0u) << c.entry << ": " << err;
        EXPECT_NE(err.find("test.ini"), std::string::npos) << err;
    }
}

TEST_F(RunConfig, ObsoleteEntriesGiveOneWarningEach)
{
    ConfigTestApp &a = load("[General]\n"
                            "distributed = true\n"
                            "gen0-seed = 5\n"
                            "[Run 3]\n"
                            "random-seed = 7\n");
    a.readOptions();
    // Three obsolete entries give two warnings, because the two kinds of seed share one. The seed
    // in the section of run 3 is found although no run has been selected yet.
    ASSERT_EQ(a.messages.size(), 2u);
    EXPECT_EQ(a.messages[0], "Warning: config entry distributed= is obsolete (parallel simulation support was reimplemented for version 3.0)");
    EXPECT_EQ(a.messages[1], "Warning: config entries random-seed= and genX-seed= are obsolete!\n"
                             "THE SEEDS YOU SPECIFIED ARE NOT USED. Please update your ini file to the Corvex 3.0 Random Number Architecture.");
}

//---- generators

TEST_F(RunConfig, GeneratorsAreCreatedPerRunAndSeededByRunNumber)
{
    ConfigTestApp &a = load("[General]\nnum-rngs = 3\n");
    a.readOptions();
    a.readPerRunOptions(1);
    ASSERT_EQ(a.numRNGs(), 3);
    // The first number of each of the three streams, kept for comparison with later runs.
    unsigned long run1[3];
    for (int i = 0; i < 3; i++)
        run1[i] = a.rng(i)->intRand();
    EXPECT_NE(run1[0], run1[1]);
    // Valid indices are 0 to 2. Both ends are checked, and the message repeats the configured
    // number.
    EXPECT_EQ(kernelErrorOf([&] { a.rng(3); }), "RNG index 3 is out of range (num-rngs=3, check the configuration)");
    EXPECT_EQ(kernelErrorOf([&] { a.rng(-1); }), "RNG index -1 is out of range (num-rngs=3, check the configuration)");

    // Reading the options of a run replaces the generators. Run 2 starts differently, and going
    // back to run 1 gives its first numbers again, although they had already been drawn.
    a.readPerRunOptions(2);
    EXPECT_NE(a.rng(0)->intRand(), run1[0]);
    a.readPerRunOptions(1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(a.rng(i)->intRand(), run1[i]) << "stream " << i << " repeats for the same run";

    // Two numbers are used up, so a counter that kept running would return 2 below. Reading the
    // options of a run sets it back to 0.
    a.getUniqueNumber();
    a.getUniqueNumber();
    a.readPerRunOptions(1);
    EXPECT_EQ(a.getUniqueNumber(), 0ul);
}

TEST_F(RunConfig, GeneratorAndNumberErrors)
{
    // One ini entry and a part of the message it must cause; where that part ends in an opening
    // bracket, more text follows in the message.
    struct Case {
        const char *ini, *error;
    };
    const Case cases[] = {
        {"rng-class = cFileOutputVectorManager", "Class \"cFileOutputVectorManager\" is not subclassed from cRNG"},
        {"rng-class = NoSuchGenerator", "NoSuchGenerator"},
        // numbers that would overflow or take all memory are out of range, naming the entry
        {"num-rngs = -2", "Configuration error: num-rngs=-2 is out of range: 0 to 100000 generators allowed ("},
        {"num-rngs = 2147483647", "Configuration error: num-rngs=2147483647 is out of range: 0 to 100000 generators allowed ("},
        {"total-stack-kb = 2147483647", "Configuration error: total-stack-kb=2147483647 is out of range: 0 to 4194303 kilobytes allowed ("},
        {"total-stack-kb = -1", "Configuration error: total-stack-kb=-1 is out of range: 0 to 4194303 kilobytes allowed ("},
        // the shell's own options do not fall back to their defaults on a bad value
        {"num-rngs = abc", "Configuration error: num-rngs=abc is not a valid integer ("},
        {"num-rngs = 2x", "Configuration error: num-rngs=2x is not a valid integer ("},
        {"fname-append-host = maybe", "Configuration error: fname-append-host=maybe is not a valid bool value"},
        {"warnings = Yes", "Configuration error: warnings=Yes is not a valid bool value"},
        {"netif-check-freq = 0x", "Configuration error: netif-check-freq=0x is not a valid integer ("},
        {"sim-time-limit = nan", "Configuration error: sim-time-limit=nan is not a valid time ("},
        {"cpu-time-limit = inf -inf", "Configuration error: cpu-time-limit=inf -inf is not a valid time ("},
    };
    for (const Case &c : cases) {
        ConfigTestApp &a = load(std::string("[General]\n") + c.ini + "\n");
        // Both stages are inside the check, so an entry counts as rejected no matter which of them
        // reads it.
        std::string err = kernelErrorOf([&] {
            a.readOptions();
            a.readPerRunOptions(1);
        });
        EXPECT_NE(err.find(c.error), std::string::npos) << c.ini << ": " << err;
    }
}

TEST_F(RunConfig, GeneratorMappingOfAModule)
{
    // An ini text with the expected result: either the generator for each local index from 0
    // upwards, or an error message and an empty map.
    struct Case {
        const char *ini;
        std::vector<int> map;  // mapRNG(0..), when no error
        const char *error;
    };
    // A local index without an entry maps to itself. With rng-3 = 1, local 3 uses generator 1
    // while 4 remains 4, even with two generators configured: the range check applies to the
    // values written in the entries. An entry for another module changes nothing.
    const Case cases[] = {
        {"num-rngs = 4\nnet.node.rng-1 = 3\n", {0, 3, 2}, ""},
        {"num-rngs = 2\nnet.node.rng-3 = 1\n", {0, 1, 2, 1, 4}, ""},
        {"num-rngs = 2\nnet.other.rng-1 = 1\n", {0, 1, 2}, ""},
        {"num-rngs = 3\nnet.node.rng-1 = 3\n", {}, "Configuration error: rng-1=3 of module net.node: RNG index out of range (num-rngs=3)"},
        {"num-rngs = 3\nnet.node.rng-0 = -1\n", {}, "Configuration error: rng-0=-1 of module net.node: RNG index out of range (num-rngs=3)"},
        {"num-rngs = 3\nnet.node.rng-x = 1\n", {}, "Configuration error: rng-x=1 of module net.node: numeric RNG indices expected"},
        {"num-rngs = 3\nnet.node.rng-1 = two\n", {}, "Configuration error: rng-1=two of module net.node: numeric RNG indices expected"},
        {"num-rngs = 3\nnet.node.rng-100 = 1\n", {}, "Configuration error: rng-100=... of module net.node: local RNG index out of supported range 0..99"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        ConfigTestApp &a = load(std::string("[General]\n") + c.ini);
        // the modules are made without the application, which would map them on creation
        ev.app = nullptr;
        // A network with one module in it, so the full name is net.node, which the entries above
        // refer to.
        cModule *net = findModuleType("Tavel01")->create("net", nullptr);
        cModule *node = findModuleType("CTavel01")->create("node", net);
        // Put back before the options are read, now that both modules exist.
        ev.app = &a;
        a.readOptions();
        a.readPerRunOptions(1);
        // Applies the entries that match the module's full name. This is the call that is tested,
        // and the errors have to come from here and not from reading the options.
        std::string err = kernelErrorOf([&] { a.getRNGMappingFor(node); });
        // An empty text stands for no error, so the successful cases go through the same
        // comparison.
        EXPECT_EQ(err, c.error);
        // For the error cases the map is empty and nothing is compared.
        for (size_t k = 0; k < c.map.size(); k++)
            EXPECT_EQ(node->mapRNG((int)k), c.map[k]) << "local " << k;
        // The modules have to go before the next round creates new ones with the same names.
        simulation.deleteNetwork();
    }
}

//---- parameter values

TEST_F(RunConfig, ParameterValuesComeFromTheRunSectionThenParametersFirstMatchWinning)
{
    ConfigTestApp &a = load("[Parameters]\n"
                            "*.node.x = 1\n"
                            "net.node.x = 2\n"
                            "net.node.s = \"text\"\n"
                            "net.node.d.use-default = true\n"
                            "[Run 2]\n"
                            "net.node.x = 3\n");
    // Both patterns match, and the first one in the section wins, even though the second is more
    // exact.
    EXPECT_EQ(a.getParameter(1, "net.node.x"), "1");
    // The section of the run is searched before the general parameters, so its entry wins although
    // it comes last in the file.
    EXPECT_EQ(a.getParameter(2, "net.node.x"), "3");
    // The value is returned as written, including its quotes.
    EXPECT_EQ(a.getParameter(1, "net.node.s"), "\"text\"");
    // An entry that asks for the default leaves the value empty; the separate query below tells
    // this from a parameter that has a value.
    EXPECT_EQ(a.getParameter(1, "net.node.d"), "");
    EXPECT_TRUE(a.getParameterUseDefault(1, "net.node.d"));
    EXPECT_FALSE(a.getParameterUseDefault(1, "net.node.x"));
}

TEST_F(RunConfig, XmldocFileNamesAreTakenRelativeToTheIniFileThatHoldsThem)
{
    // the entries live in an ini file of a subdirectory, read after the main one
    std::string sub = dir + "/sub";
    ASSERT_EQ(system(("mkdir -p '" + sub + "'").c_str()), 0);
    // Doubled backslashes here are single ones in the file. The entries cover a file name alone,
    // one with a second argument, a similar function name, a missing closing quote, two kinds of
    // backslash and a plain string.
    writeFileText(sub + "/params.ini",
                  "[Parameters]\n"
                  "a.p1 = xmldoc(\"cfg.xml\")\n"
                  "a.p2 = xmldoc(\"cfg.xml\", \"/root/item\")\n"
                  "a.p3 = xmldocs(\"cfg.xml\")\n"
                  "a.p4 = xmldoc(\"cfg.xml\n"
                  "a.p5 = xmldoc(\"a\\\"b.xml\")\n"
                  "a.p6 = xmldoc(\"d\\\\\", \"p\")\n"
                  "a.p7 = \"cfg.xml\"\n");
    ConfigTestApp &a = load("[General]\n");
    // Adds the second file to the configuration already in use. The names must follow the
    // directory of this file, not that of the main one.
    static_cast<cIniFile *>(a.getConfig())->readFile((sub + "/params.ini").c_str());
    EXPECT_EQ(a.getParameter(1, "a.p1"), "xmldoc(\"" + sub + "/cfg.xml\")");
    // The file name alone is completed. The second argument also begins with a slash, but it is a
    // path inside the document and stays as it is.
    EXPECT_EQ(a.getParameter(1, "a.p2"), "xmldoc(\"" + sub + "/cfg.xml\", \"/root/item\")");
    // The function name has to match exactly; xmldocs is something else and is left alone.
    EXPECT_EQ(a.getParameter(1, "a.p3"), "xmldocs(\"cfg.xml\")");
    // Without a closing quote there is no complete file name, so the text is returned unchanged.
    EXPECT_EQ(a.getParameter(1, "a.p4"), "xmldoc(\"cfg.xml");
    // a quote after one backslash is part of the name, after two it closes it
    // (and the backslashes of the name become separators)
    EXPECT_EQ(a.getParameter(1, "a.p5"), "xmldoc(\"" + sub + "/a/\"b.xml\")");
    EXPECT_EQ(a.getParameter(1, "a.p6"), "xmldoc(\"" + sub + "/d/\", \"p\")");
    // A plain string is not touched, even if it looks like a file name.
    EXPECT_EQ(a.getParameter(1, "a.p7"), "\"cfg.xml\"");
}

//---- output vector settings

TEST_F(RunConfig, OutputVectorSwitchesAndIntervals)
{
    // An ini text, the vector asked for in a given run, and either the settings expected or the
    // error message.
    struct Case {
        const char *ini;
        int run;
        const char *module, *vector;
        bool enabled;
        double start, stop;
        const char *error;
    };
    // An end left out of an interval is reported as 0, so "..2.5" gives 0 and 2.5, and "1m.."
    // gives 60 and 0. Names must match in full: the entry for TVR does not apply to TVRA. A vector
    // is enabled unless an entry turns it off, and the section of the run goes before the general
    // one.
    const Case cases[] = {
        {"[OutVectors]\n**.enabled = no\n", 1, "tavel01.TVR", "HopCount", false, 0, 0, ""},
        {"[OutVectors]\n**.enabled = no\n[Run 2]\ntavel01.TVR.HopCount.enabled = yes\n", 2, "tavel01.TVR", "HopCount", true, 0, 0, ""},
        {"[OutVectors]\ntavel01.TVR.HopCount.interval = 10..20\n", 1, "tavel01.TVR", "HopCount", true, 10, 20, ""},
        {"[OutVectors]\ntavel01.TVR.HopCount.interval = 10..20\n", 1, "tavel01.TVRA", "HopCount", true, 0, 0, ""},
        {"[OutVectors]\n*.*.HopCount.interval = ..2.5\n", 1, "tavel01.TVR", "HopCount", true, 0, 2.5, ""},
        {"[OutVectors]\n*.*.HopCount.interval = 1m..\n", 1, "tavel01.TVR", "HopCount", true, 60, 0, ""},
        {"[OutVectors]\n*.*.HopCount.interval = 10-20\n", 1, "tavel01.TVR", "HopCount", true, 0, 0,
         "Error in output vector interval tavel01.TVR.HopCount.interval=10-20 -- contains no `..'"},
        {"[OutVectors]\n*.*.HopCount.interval = 10..2x\n", 1, "tavel01.TVR", "HopCount", true, 0, 0,
         "Error in output vector interval tavel01.TVR.HopCount.interval=10..2x"},
        {"[OutVectors]\n*.*.HopCount.interval = x..2\n", 1, "tavel01.TVR", "HopCount", true, 0, 0,
         "Error in output vector interval tavel01.TVR.HopCount.interval=x..2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        ConfigTestApp &a = load(c.ini);
        // Starts with the opposite of the expected value, and the times with -1, so the
        // comparisons fail if the call leaves one of them unset.
        bool enabled = !c.enabled;
        double start = -1, stop = -1;
        std::string err = kernelErrorOf([&] { a.getOutVectorConfig(c.run, c.module, c.vector, enabled, start, stop); });
        EXPECT_EQ(err, c.error);
        // After an error the three results have no defined values to compare.
        if (*c.error)
            continue;
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(stop, c.stop);
    }
}

//---- set-up

TEST_F(RunConfig, SetUpCreatesTheManagersAndTheSchedulerByClassName)
{
    ConfigTestApp &a = load("[General]\n");
    a.setup();
    // If the set-up fails, the first message is shown, which normally holds the reason.
    ASSERT_TRUE(a.isInitialized()) << (a.messages.empty() ? "" : a.messages[0]);
    EXPECT_STREQ(a.vectorManager()->className(), "cFileOutputVectorManager");
    EXPECT_STREQ(a.scalarManager()->className(), "cFileOutputScalarManager");
    EXPECT_STREQ(a.snapshotManager()->className(), "cFileSnapshotManager");
    ASSERT_NE(simulation.scheduler(), nullptr);
    EXPECT_STREQ(simulation.scheduler()->className(), "cSequentialScheduler");
}

TEST_F(RunConfig, SetUpErrorsAreDisplayedAndLeaveTheApplicationUninitialised)
{
    // One ini entry and a part of the message that must be displayed.
    struct Case {
        const char *ini, *message;
    };
    // The class names in the first four cases do exist, but each belongs to another kind of
    // object, so the class is found and the check of its base class has to reject it.
    const Case cases[] = {
        {"outputvectormanager-class = cMersenneTwister", "Error: Class \"cMersenneTwister\" is not subclassed from cOutputVectorManager."},
        {"outputscalarmanager-class = cFileOutputVectorManager", "Error: Class \"cFileOutputVectorManager\" is not subclassed from cOutputScalarManager."},
        {"snapshotmanager-class = cFileOutputScalarManager", "Error: Class \"cFileOutputScalarManager\" is not subclassed from cSnapshotManager."},
        {"scheduler-class = cFileSnapshotManager", "Error: Class \"cFileSnapshotManager\" is not subclassed from cScheduler."},
        // numbers that would make the program run out of memory or overflow: out of range, naming the entry
        {"output-vector-precision = -1", "Error: Configuration error: output-vector-precision=-1 is not a valid precision (a number of significant digits from 0 to 17 expected) ("},
        {"output-vector-precision = 18", "output-vector-precision=18 is not a valid precision (a number of significant digits from 0 to 17 expected) ("},
        {"output-scalar-precision = 2147483647", "output-scalar-precision=2147483647 is not a valid precision (a number of significant digits from 0 to 17 expected) ("},
        {"preload-ned-files = nodir*/x.ned", "nodir*/: wildcard characters in directory names are not allowed."},
        // only regular files are read: a device would feed the reader forever
        {"preload-ned-files = /dev/zero", "cannot read /dev/zero: not a regular file"},
        {"preload-ned-files = @/dev/zero", "Cannot read list file '/dev/zero': not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        ConfigTestApp &a = load(std::string("[General]\n") + c.ini + "\n");
        // Called without an error check around it: setup() handles the error itself and turns it
        // into a message, so an exception arriving here would fail the test.
        a.setup();
        EXPECT_FALSE(a.isInitialized());
        // One failure gives one message; the set-up stops there and does not report errors that
        // follow from the first.
        ASSERT_EQ(a.messages.size(), 1u);
        EXPECT_NE(a.messages[0].find(c.message), std::string::npos) << a.messages[0];
        EXPECT_EQ(a.messages[0].rfind("Error: ", 0), 0u) << a.messages[0];
        if (strstr(c.message, "Configuration error")) {
            EXPECT_NE(a.messages[0].find("test.ini:2)."), std::string::npos) << a.messages[0];
        }
    }
}

TEST_F(RunConfig, HelpOptionPrintsHelpAndSetsNothingUp)
{
    ConfigTestApp &a = load("[General]\n", {"corvex", "-h"});
    a.setup();
    EXPECT_FALSE(a.isInitialized());
    EXPECT_NE(a.output.find("Command line options:"), std::string::npos);
    // The search below starts at this heading, so the network name has to appear after it; the
    // same name earlier in the help text would not count.
    size_t networks = a.output.find("  networks:\n");
    ASSERT_NE(networks, std::string::npos);
    EXPECT_NE(a.output.find("    tavel01\n", networks), std::string::npos);
    // No manager was created, so the option was handled before the set-up proper.
    EXPECT_EQ(a.vectorManager(), nullptr);
}

TEST_F(RunConfig, PreloadedNedFilesAndListFilesResolveTheirNames)
{
    ASSERT_EQ(system(("mkdir -p '" + dir + "/lists'").c_str()), 0);
    // Contains a comment and an empty line, both to be skipped, a file name and a nested list. The
    // two names are relative to the directory of this list.
    writeFileText(dir + "/lists/rel.lst", "# names relative to this list\nb.ned\n\n@inner.lst\n");
    writeFileText(dir + "/lists/inner.lst", "c.ned\n");
    // Requested with a double @ below: the list itself is found relative to the ini file, but the
    // names in it are relative to the working directory.
    writeFileText(dir + "/lists/cwd.lst", "d.ned\n");
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);

    delete app;
    // Cleared at once, so that TearDown() does not delete the old object a second time if creating
    // the new one fails.
    app = nullptr;
    // Built here and not by load(), which would make an ordinary application.
    auto *a = new NedRecordingApp(iniFrom(dir, "[General]\npreload-ned-files = a.ned @lists/rel.lst @@lists/cwd.lst\n"));
    app = a;
    a->setup();
    ASSERT_TRUE(a->isInitialized()) << (a->messages.empty() ? "" : a->messages[0]);
    // In order: a.ned next to the ini file, b.ned from the first list, c.ned from the list nested
    // in it, and d.ned in the directory in which the program runs.
    std::vector<std::string> expected = {dir + "/a.ned", dir + "/lists/b.ned", dir + "/lists/c.ned", std::string(cwd) + "/d.ned"};
    EXPECT_EQ(a->loaded, expected);
    EXPECT_NE(a->output.find("Processing listfile: " + dir + "/lists/rel.lst\n"), std::string::npos) << a->output;
    char after[1024];
    // Names were resolved from several directories, and the process must end up where it started;
    // otherwise relative names in later tests would lead elsewhere.
    EXPECT_STREQ(getcwd(after, sizeof(after)), cwd) << "the working directory is restored";
}

TEST_F(RunConfig, AMissingNedLoaderIsAnErrorNotSilence)
{
    // a program built without the NED loader
    auto savedLoader = cvxNedFileLoader;
    // A null pointer stands for a program without the loader. It is global, so it is put back
    // right after the set-up, before the first check that could leave the test early.
    cvxNedFileLoader = nullptr;
    ConfigTestApp &a = load("[General]\npreload-ned-files = net.ned\n");
    a.setup();
    cvxNedFileLoader = savedLoader;
    EXPECT_FALSE(a.isInitialized());
    ASSERT_EQ(a.messages.size(), 1u);
    // The message has to name the file that could not be loaded.
    EXPECT_NE(a.messages[0].find("net.ned"), std::string::npos) << a.messages[0];
}

TEST_F(RunConfig, AListFileThatCannotBeOpenedIsNamed)
{
    ConfigTestApp &a = load("[General]\npreload-ned-files = @missing.lst\n");
    a.setup();
    ASSERT_EQ(a.messages.size(), 1u);
    // The name is shown in full, completed with the directory of the ini file.
    EXPECT_EQ(a.messages[0], "Error: Cannot open list file '" + dir + "/missing.lst'.");
}

//---- clocks, limits and reports

TEST_F(RunConfig, SimulationTimeLimitStopsAtTheFirstCheckAtOrPastIt)
{
    ConfigTestApp &a = load("[General]\nsim-time-limit = 10s\n");
    a.readOptions();
    a.readPerRunOptions(1);
    // The clock belongs to the global simulation object, so its value is saved and put back for
    // the tests that follow.
    simtime_t saved = simulation.simTime();
    simulation.setSimTime(9.999);
    // Just below the limit of 10 nothing happens. At exactly 10 the next check ends the
    // simulation, so the limit itself counts as reached.
    EXPECT_NO_THROW(a.checkTimeLimits());
    simulation.setSimTime(10);
    try {
        a.checkTimeLimits();
        // Reached when no exception was thrown; without this line the test would skip the handler
        // and say less about the cause.
        ADD_FAILURE() << "no termination";
    }
    catch (cTerminationException &e) {
        // The code tells this termination from others, such as one for the processor time.
        EXPECT_EQ(e.errorCode(), eSIMTIME);
        // Shown while the exception still exists. A termination is a normal end, so its text
        // carries no "Error:" in front.
        a.displayMessage(&e);
    }
    simulation.setSimTime(saved);
    ASSERT_EQ(a.messages.size(), 1u);
    EXPECT_EQ(a.messages[0], "Simulation time limit reached -- simulation stopped.");
}

TEST_F(RunConfig, ErrorsAndTerminationsAreReportedWithTheirModule)
{
    ConfigTestApp &a = load("");
    // Created outside any module, so its message names none.
    cRuntimeError plain("Something failed");
    a.displayError(&plain);
    cModule *net = findModuleType("Tavel01")->create("net", nullptr);
    cModule *node = findModuleType("CTavel01")->create("node", net);
    {
        // Makes node the current module until the end of the block. The two exceptions are created
        // and displayed within it, so both reports carry its class and full name.
        cContextSwitcher ctx(node);
        cRuntimeError inmodule("bad packet");
        cTerminationException done("all done");
        a.displayError(&inmodule);
        a.displayMessage(&done);
    }
    // An error starts with "Error" and adds the module after it, while a termination starts with
    // the module itself. Each text gets a full stop at its end.
    std::vector<std::string> expected = {"Error: Something failed.", "Error in module (CTavel01) net.node: bad packet.",
                                         "Module (CTavel01) net.node: all done."};
    EXPECT_EQ(a.messages, expected);
}

TEST_F(RunConfig, SpeedometerGivesNoRatesBeforeAnyMeasurement)
{
    Speedometer s;
    EXPECT_EQ(s.eventsPerSec(), 0);
    // Starts measuring at simulation time 0. The interval closed next contains no events and no
    // simulated time, so all three rates must be 0 and not the result of a division by zero.
    s.start(0);
    s.beginNewInterval();  // nothing counted: no rates
    EXPECT_EQ(s.eventsPerSec(), 0);
    EXPECT_EQ(s.simSecPerSec(), 0);
    EXPECT_EQ(s.eventsPerSimSec(), 0);
}

TEST_F(RunConfig, RunSectionNamesFollowTheRunNumber)
{
    ConfigTestApp &a = load("");
    EXPECT_STREQ(a.getRunSectionName(3), "Run 3");
    EXPECT_STREQ(a.getRunSectionName(12), "Run 12");
    // Asked again after a longer name: "Run 3" must come back without a digit left over from "Run
    // 12".
    EXPECT_STREQ(a.getRunSectionName(3), "Run 3");
}
