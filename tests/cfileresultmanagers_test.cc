// The result file managers: the vector, scalar and snapshot files with their
// exact formats, over runs and invocations, with intervals, precision, host
// name suffixes and failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <fstream>
#include <string>
#include <vector>

#include "envir/cfileresultmanagers.h"
#include "sim/ccomponenttype.h"
#include "sim/cmodule.h"
#include "sim/csimulation.h"
#include "tests/apptestutil.h"

namespace {

// Runs the vector, scalar and snapshot file managers and compares the files they leave with the
// exact expected text. A test writes its settings with load(), sets up a network with beginRun(),
// then takes a manager through startRun(), recording and endRun() before it reads the file back.
// That order matters, because the managers take names, precision and intervals from the
// configuration and the run number and network name from the global simulation. The working
// directory is shared state as well: it is moved to a scratch directory for the test and restored
// afterwards. Number formatting is checked separately, against snprintf().
class ResultFiles : public testing::Test
{
  protected:
    std::string dir;
    ConfigTestApp *app = nullptr;

    std::string olddir;

    // Default file names are relative to the working directory: work in the scratch directory.
    void SetUp() override
    {
        dir = scratchDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        char cwd[1024];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        olddir = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void load(const std::string &ini)
    {
        // The old application goes before the new one is built, so the two do not overlap. On the
        // first call app is null and the delete does nothing.
        delete app;
        app = new ConfigTestApp(iniFrom(dir, ini));
    }
    // Sets the tavel01 network up as the given run, so that the managers see its number and name.
    void beginRun(int run)
    {
        // The network of the previous run is destroyed here, so a pointer obtained from node()
        // must not be kept across a call.
        simulation.deleteNetwork();
        simulation.setupNetwork(findNetwork("tavel01"), run);
    }
    cModule *node(const char *name) { return simulation.systemModule()->submodule(name); }
    std::string file(const std::string &name) { return readFileText(dir + "/" + name); }
    // F_OK asks just whether the name exists, so this is true for a directory or a pipe as well as
    // for a regular file.
    bool exists(const std::string &name) { return access((dir + "/" + name).c_str(), F_OK) == 0; }
    void TearDown() override
    {
        delete app;
        EXPECT_EQ(chdir(olddir.c_str()), 0);
    }
};

// Restores an environment variable when it goes out of scope.
struct EnvGuard {
    std::string name;
    // An unset variable and one set to the empty string both leave value empty; this flag tells
    // them apart, so that an unset one is removed again and not set to "".
    bool had;
    std::string value;
    explicit EnvGuard(const char *n) : name(n)
    {
        const char *v = getenv(n);
        had = v != nullptr;
        value = v ? v : "";
    }
    ~EnvGuard()
    {
        if (had)
            setenv(name.c_str(), value.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

}  // namespace

//---- output vectors

TEST_F(ResultFiles, VectorsAreDeclaredBeforeTheirFirstValueAndIdsContinueOverRuns)
{
    load("[General]\noutput-vector-file = out.vec\n");
    cFileOutputVectorManager m;
    beginRun(1);
    m.startRun();
    // A name from the ini file comes back with that file's directory in front. Default names come
    // back bare, as the snapshot test shows.
    EXPECT_EQ(std::string(m.fileName()), dir + "/out.vec");
    void *v1 = m.registerOutputVector("net.a", "v1", 1);
    void *v2 = m.registerOutputVector("net.a", "pairs", 2);
    // This vector uses up id 2 although it writes nothing, not even a declaration. That is why the
    // vector of the second run is number 3.
    void *silent = m.registerOutputVector("net.b", "never", 1);
    EXPECT_TRUE(m.recordInOutputVector(v1, 1.5, 2.25));
    EXPECT_TRUE(m.recordInOutputVector(v2, 2, 1, 0.1));
    EXPECT_TRUE(m.recordInOutputVector(v1, 3, -4));
    m.endRun();
    EXPECT_EQ(file("out.vec"), "vector 0  \"net.a\"  \"v1\"  1\n"
                               "0\t1.5\t2.25\n"
                               "vector 1  \"net.a\"  \"pairs\"  2\n"
                               "1\t2\t1\t0.1\n"
                               "0\t3\t-4\n");
    m.deregisterOutputVector(v1);
    m.deregisterOutputVector(v2);
    m.deregisterOutputVector(silent);

    // the second run replaces the file; its vectors number on
    beginRun(2);
    m.startRun();
    // startRun() has removed the old file, and the new one is not created until a value is
    // recorded.
    EXPECT_FALSE(exists("out.vec"));
    void *v = m.registerOutputVector("net.a", "v1", 1);
    EXPECT_TRUE(m.recordInOutputVector(v, 0.25, 1e-20));
    m.endRun();
    m.deregisterOutputVector(v);
    EXPECT_EQ(file("out.vec"), "vector 3  \"net.a\"  \"v1\"  1\n3\t0.25\t1e-20\n");
}

TEST_F(ResultFiles, IntervalsAndDisabledVectorsFilterWhatIsWritten)
{
    load("[OutVectors]\n"
         "tavel01.TVR.HopCount.interval = 10..20\n"
         "tavel01.TVRA.HopCount.enabled = no\n"
         "tavel01.TVRK.HopCount.interval = 10..\n");
    cFileOutputVectorManager m;
    beginRun(1);
    m.startRun();
    void *tvr = m.registerOutputVector("tavel01.TVR", "HopCount", 1);
    void *tvra = m.registerOutputVector("tavel01.TVRA", "HopCount", 1);
    void *tvrk = m.registerOutputVector("tavel01.TVRK", "HopCount", 2);
    // The result tells whether the value was written. With 10..20, time 5 is too early and 25 too
    // late, so just the value at 15 stays. The interval 10.. has no upper end: 9 is dropped and
    // 1e6 passes.
    EXPECT_FALSE(m.recordInOutputVector(tvr, 5, 1));
    EXPECT_TRUE(m.recordInOutputVector(tvr, 15, 2));
    EXPECT_FALSE(m.recordInOutputVector(tvr, 25, 3));
    EXPECT_FALSE(m.recordInOutputVector(tvra, 15, 4));
    EXPECT_FALSE(m.recordInOutputVector(tvrk, 9, 5, 5));
    EXPECT_TRUE(m.recordInOutputVector(tvrk, 1e6, 6, 6));
    m.endRun();
    // Id 1 belongs to the disabled vector. As none of its values is written, its declaration is
    // missing too.
    EXPECT_EQ(file("corvex.vec"), "vector 0  \"tavel01.TVR\"  \"HopCount\"  1\n"
                                  "0\t15\t2\n"
                                  "vector 2  \"tavel01.TVRK\"  \"HopCount\"  2\n"
                                  "2\t1000000\t6\t6\n");
    for (void *h : {tvr, tvra, tvrk})
        m.deregisterOutputVector(h);
}

TEST_F(ResultFiles, VectorThatNeverRecordsLeavesNoFile)
{
    load("");
    writeFileText(dir + "/corvex.vec", "old run\n");
    cFileOutputVectorManager m;
    beginRun(1);
    m.startRun();
    void *h = m.registerOutputVector("net.a", "v", 1);
    m.endRun();
    m.deregisterOutputVector(h);
    EXPECT_FALSE(exists("corvex.vec")) << "the old file is gone and no new one was made";
}

TEST_F(ResultFiles, PrecisionComesFromTheConfiguration)
{
    load("[General]\noutput-vector-precision = 3\noutput-scalar-precision = 3\n");
    cFileOutputVectorManager vm;
    cFileOutputScalarManager sm;
    beginRun(1);
    vm.startRun();
    sm.startRun();
    void *h = vm.registerOutputVector("net.a", "v", 1);
    // Precision counts significant digits, not decimals, and applies to the time as well: 1.23456
    // becomes 1.23 and 3.14159 becomes 3.14.
    vm.recordInOutputVector(h, 1.23456, 3.14159);
    sm.recordScalar(node("TVR"), "pi", 3.14159);
    vm.endRun();
    sm.endRun();
    vm.deregisterOutputVector(h);
    EXPECT_EQ(file("corvex.vec"), "vector 0  \"net.a\"  \"v\"  1\n0\t1.23\t3.14\n");
    EXPECT_EQ(file("corvex.sca"), "run 1 \"tavel01\"\nscalar \"tavel01.TVR\" \t\"pi\" \t3.14\n");
}

TEST(NumberFormat, TheSameTextAsPrintf)
{
    // Awkward values (ties, the switches between fixed and exponent form,
    // the ends of the range, subnormals, values that are no numbers) at the
    // precisions that matter, then random bit patterns.
    std::vector<double> values = {
        0.0, -0.0, 1, -1, 0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, -123.456, 0.5, 1.5, 2.5, 3.5, 0.125, 0.375,
        1e-4, 9.99999e-5, 0.0001000005, 1e-5, 123456, 1234567, 999999.5, 99999.95, 9.9999995, 0.99999999999999989,
        1e15, 1e16, 1e17, 1e21, 1e22, 1e23, 123456789012345678.0, 9007199254740993.0, 1.0000000000000002,
        std::ldexp(1.0, 63), 1e300, 1.7976931348623157e308, 2.2250738585072014e-308, 4.9406564584124654e-324,
        1e-320, 3.14159, 2.718281828459045, 6.02214076e23, -1e-7, 100, 1e6, 4.35, 0.015, 1.005,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    // The fixed seed gives the same values on each run, so the index in a failure message leads
    // back to the value.
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 10000; i++) {
        uint64_t bits = rng();
        double d;
        // Copying the 64 bits reaches the whole range of exponents, including subnormals,
        // infinities and NaNs, which arithmetic on random integers would hardly produce.
        memcpy(&d, &bits, sizeof(d));
        values.push_back(d);
    }
    // decimals of a few to many digits, as times and measurements look
    for (int i = 0; i < 10000; i++) {
        // digits runs from 1 to 17 and scale from -4 to 19. With digits 3 and scale 2, for
        // example, the values lie between 0 and 9.99; a negative scale multiplies instead.
        int digits = 1 + (int)(rng() % 17), scale = (int)(rng() % 24) - 4;
        double d = (double)(rng() % (uint64_t)std::pow(10.0, digits)) / std::pow(10.0, scale);
        values.push_back(rng() % 2 ? d : -d);
    }
    // whole numbers of every length, and the powers of ten and their neighbours
    for (int i = 0; i < 4000; i++) {
        // Nineteen digits is the most that works here: 10^19 still fits into uint64_t, 10^20 would
        // not.
        int digits = 1 + (int)(rng() % 19);
        double d = (double)(rng() % (uint64_t)std::pow(10.0, digits));
        values.push_back(rng() % 2 ? d : -d);
    }
    // The neighbours differ from p up to 1e15. From 1e16 on, doubles are more than 1 apart and p -
    // 1 rounds back to p.
    for (double p = 1; p < 1e20; p *= 10) {
        values.push_back(p);
        values.push_back(p - 1);
        values.push_back(-(p + 1));
    }
    for (int prec : {0, 1, 2, 3, 6, 12, 15, 16, 17, 18, 25, 40, 400, 1000}) {
        // The buffer has exactly the size that formatNumberRoom() gives for this precision, so the
        // test also covers the promise that this is enough.
        std::vector<char> buf(formatNumberRoom(prec));
        std::vector<char> ref(2000);
        for (size_t i = 0; i < values.size(); i++) {
            // Above precision 40, the values up to index 1000 are all compared, then one in fifty.
            if (prec > 40 && i > 1000 && i % 50)
                continue;  // the long forms: the table and a sample suffice
            double x = values[i];
            char *end = formatNumber(buf.data(), buf.data() + buf.size(), x, prec);
            snprintf(ref.data(), ref.size(), "%.*g", prec, x);
            // The result ends at the returned pointer, so no terminating zero is relied on.
            // Comparing text rather than numbers lets NaN match itself and keeps -0 apart from 0.
            ASSERT_EQ(std::string(buf.data(), end), std::string(ref.data())) << "%.*g with precision " << prec << " of value #" << i;
        }
    }
}

TEST_F(ResultFiles, VectorLinesAreThePrintfLines)
{
    load("[General]\noutput-vector-precision = 17\n");
    cFileOutputVectorManager m;
    beginRun(1);
    m.startRun();
    void *a = m.registerOutputVector("net.a", "one", 1);
    void *b = m.registerOutputVector("net.b", "two", 2);
    void *c = m.registerOutputVector("net.c", "late", 1);
    std::string expected = "vector 0  \"net.a\"  \"one\"  1\n";
    char line[256];
    double t = 0;
    // more than the megabyte the lines are gathered in, with a declaration after a few of them
    for (int i = 0; i < 20000; i++) {
        t += 0.1 / (i + 1);
        // The exponent cycles from -20 to 19, so the lines mix fixed and exponent form. At i = 0
        // the sine is 0, and the second value of vector b is written as "-0".
        double v = std::sin(i) * std::pow(10.0, i % 40 - 20);
        m.recordInOutputVector(a, t, v);
        snprintf(line, sizeof(line), "%ld\t%.*g\t%.*g\n", 0L, 17, t, 17, v);
        expected += line;
        // Vector b records for the first time after a has written its line, so its declaration
        // comes second and not at the top of the file.
        if (i == 0)
            expected += "vector 1  \"net.b\"  \"two\"  2\n";
        m.recordInOutputVector(b, t, v, -v / 3);
        snprintf(line, sizeof(line), "%ld\t%.*g\t%.*g\t%.*g\n", 1L, 17, t, 17, v, 17, -v / 3);
        expected += line;
        if (i >= 15000) {
            if (i == 15000)
                expected += "vector 2  \"net.c\"  \"late\"  1\n";
            m.recordInOutputVector(c, t, i);
            snprintf(line, sizeof(line), "%ld\t%.*g\t%.*g\n", 2L, 17, t, 17, (double)i);
            expected += line;
        }
    }
    // After flush() the file must be complete while the manager still has it open. The same
    // comparison after endRun() shows that closing adds nothing and repeats nothing.
    m.flush();
    EXPECT_EQ(file("corvex.vec"), expected) << "flushed";
    m.endRun();
    m.deregisterOutputVector(a);
    m.deregisterOutputVector(b);
    m.deregisterOutputVector(c);
    EXPECT_EQ(file("corvex.vec"), expected);
}

TEST_F(ResultFiles, VectorDataThatCannotBeWrittenOutIsAnError)
{
    // On Linux /dev/full can be opened like a normal file, but writes to it fail for lack of
    // space. Systems without it skip the test.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    load("[General]\noutput-vector-file = /dev/full\n");
    beginRun(1);
    cFileOutputVectorManager m;
    m.startRun();
    void *h = m.registerOutputVector("net.a", "v", 1);
    m.recordInOutputVector(h, 1, 2);  // buffered: the failure shows when the file is closed
    EXPECT_EQ(kernelErrorOf([&] { m.endRun(); }), "Cannot write output vector file `/dev/full'");
    m.deregisterOutputVector(h);
}

//---- output scalars

TEST_F(ResultFiles, ScalarsOfEveryRunAndInvocationAccumulateUnderRunHeaders)
{
    // The section for run 2 overrides the file name for that run alone; runs 1 and 3 use the
    // default corvex.sca.
    load("[Run 2]\noutput-scalar-file = run2.sca\n");
    {
        cFileOutputScalarManager m;
        beginRun(1);
        m.startRun();
        m.recordScalar(node("TVR"), "#sent", 4);
        // A null name does not fail; it is written as "(null)".
        m.recordScalar(node("TVRA"), nullptr, 0.1);
        m.endRun();

        beginRun(3);
        m.startRun();
        m.endRun();  // records nothing: no header either

        beginRun(2);
        m.startRun();
        m.recordScalar(node("TVRK"), "#received", 22436);
        m.endRun();
    }
    {
        // a later invocation appends
        cFileOutputScalarManager m;
        // Scalar files are not removed at startRun() as vector files are. The new manager writes
        // its own run header, so "run 1" stands in the file twice.
        beginRun(1);
        m.startRun();
        m.recordScalar(node("TVRKL"), "hop count.mean", 1.23800186741);
        m.endRun();
    }
    EXPECT_EQ(file("corvex.sca"), "run 1 \"tavel01\"\n"
                                  "scalar \"tavel01.TVR\" \t\"#sent\" \t4\n"
                                  "scalar \"tavel01.TVRA\" \t\"(null)\" \t0.1\n"
                                  "run 1 \"tavel01\"\n"
                                  "scalar \"tavel01.TVRKL\" \t\"hop count.mean\" \t1.23800186741\n");
    EXPECT_EQ(file("run2.sca"), "run 2 \"tavel01\"\nscalar \"tavel01.TVRK\" \t\"#received\" \t22436\n");
}

//---- file names and failures

TEST_F(ResultFiles, HostNameAndProcessIdAreAppendedOnRequest)
{
    // The guards put the variables back even if an assertion leaves the test early.
    EnvGuard host("HOST"), hostname("HOSTNAME"), computername("COMPUTERNAME");
    load("[General]\nfname-append-host = true\n");
    app->readOptions();
    setenv("HOST", "pc1", 1);
    cFileOutputVectorManager m;
    beginRun(1);
    m.startRun();
    EXPECT_EQ(std::string(m.fileName()), "corvex.vec.pc1." + std::to_string(getpid()));

    unsetenv("HOST");
    setenv("HOSTNAME", "pc2", 1);
    // The name is worked out anew at each startRun(). HOST was removed first, so the host part now
    // has to come from HOSTNAME.
    m.startRun();
    EXPECT_EQ(std::string(m.fileName()), "corvex.vec.pc2." + std::to_string(getpid()));

    unsetenv("HOSTNAME");
    unsetenv("COMPUTERNAME");
    EXPECT_EQ(kernelErrorOf([&] { m.startRun(); }),
              "Cannot append hostname to file name `corvex.vec': no HOST, HOSTNAME or COMPUTERNAME (Windows) environment variable");
}

TEST_F(ResultFiles, AResultFileThatCannotBeOpenedIsNamed)
{
    load("[General]\noutput-vector-file = nodir/x.vec\noutput-scalar-file = nodir/x.sca\nsnapshot-file = nodir/x.sna\n");
    beginRun(1);
    cFileOutputVectorManager vm;
    cFileOutputScalarManager sm;
    cFileSnapshotManager snm;
    // startRun() succeeds although nodir does not exist. The files are opened later, at the first
    // recorded value or when a snapshot stream is asked for, and the errors appear there.
    vm.startRun();
    sm.startRun();
    snm.startRun();
    void *h = vm.registerOutputVector("net.a", "v", 1);
    EXPECT_EQ(kernelErrorOf([&] { vm.recordInOutputVector(h, 0, 1); }), "Cannot open output file `" + dir + "/nodir/x.vec'");
    EXPECT_EQ(kernelErrorOf([&] { sm.recordScalar(node("TVR"), "s", 1); }), "Cannot open output file `" + dir + "/nodir/x.sca'");
    EXPECT_EQ(kernelErrorOf([&] { snm.getStreamForSnapshot(); }), "Cannot open snapshot file `" + dir + "/nodir/x.sna'");
    vm.deregisterOutputVector(h);
}

TEST_F(ResultFiles, DataThatCannotBeWrittenOutIsAnError)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    load("[General]\noutput-scalar-file = /dev/full\n");
    beginRun(1);
    cFileOutputScalarManager m;
    m.startRun();
    m.recordScalar(node("TVR"), "s", 1);  // buffered: the failure shows when the file is closed
    // kernelErrorOf() returns the message of the error raised by the call, or an empty string if
    // there was none, as the second endRun() shows.
    EXPECT_EQ(kernelErrorOf([&] { m.endRun(); }), "Cannot write output scalar file `/dev/full'");
    EXPECT_EQ(kernelErrorOf([&] { m.endRun(); }), "") << "reported once";
}

TEST_F(ResultFiles, OnlyFilesAreRemovedAtTheStartOfARun)
{
    ASSERT_EQ(mkfifo((dir + "/pipe.vec").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/adir.vec").c_str(), 0700), 0);
    load("[General]\noutput-vector-file = pipe.vec\n[Run 2]\noutput-vector-file = adir.vec\n");
    cFileOutputVectorManager m;
    beginRun(1);
    // Nothing is recorded in this run: opening a pipe for writing would block until a reader came.
    m.startRun();
    struct stat st;
    ASSERT_EQ(stat((dir + "/pipe.vec").c_str(), &st), 0) << "a special file stays";
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    beginRun(2);
    // The reason is built with strerror(), so the expected text follows the system's own wording
    // for EISDIR.
    EXPECT_EQ(kernelErrorOf([&] { m.startRun(); }),
              "Cannot remove old output vector file `" + dir + "/adir.vec': " + strerror(EISDIR));
    EXPECT_TRUE(exists("adir.vec"));
}

//---- snapshots

TEST_F(ResultFiles, SnapshotsAppendToAFileRemovedAtTheStartOfEachRun)
{
    load("");
    writeFileText(dir + "/corvex.sna", "from an old run\n");
    cFileSnapshotManager m;
    beginRun(1);
    m.startRun();
    EXPECT_EQ(std::string(m.fileName()), "corvex.sna");
    EXPECT_FALSE(exists("corvex.sna"));
    // Two rounds are needed to show appending: the first creates the file anew, and the second
    // must add to it rather than overwrite it.
    for (const char *text : {"first\n", "second\n"}) {
        std::ostream *os = m.getStreamForSnapshot();
        *os << text;
        // The stream goes back to the manager instead of being deleted here, and the file is read
        // after the last one has been released.
        m.releaseStreamForSnapshot(os);
    }
    EXPECT_EQ(file("corvex.sna"), "first\nsecond\n");
}
