// Summary statistics: sums and the values derived from them, draws that follow
// the data, text state files, detectors, scalar recording and packing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "sim/cclassregister.h"
#include "sim/ccomponenttype.h"
#include "sim/cdetect.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "sim/cstatistic.h"
#include "tests/statstestutil.h"

using ::testing::HasSubstr;

namespace {

// Feeds known observations to the two statistics classes through +=, collect() and collect2(),
// then compares the sums, summaries, texts, draws and packed copies that come out with expected
// values. Tests that draw random numbers, read printed warnings or look at recorded scalars keep
// an app object on the stack for as long as they need it. The do-nothing module type below gives
// inSimpleModule() something to install as context module, without which recordScalar() raises an
// error. The detector tests watch the order of calls through a shared log that must be cleared
// before use.
class StatsProbe : public cSimpleModule
{
  public:
    void handleMessage(cMessage *) override {}
};
// findModuleType("StatsProbe") in inSimpleModule() looks the type up by this registered name.
Define_Module(StatsProbe);
ModuleInterface(StatsProbe) EndInterface
Register_ModuleInterface(StatsProbe);

// Runs f with a fresh simple module as the context module.
template <class F>
void inSimpleModule(F f)
{
    cModule *mod = findModuleType("StatsProbe")->create("probe", nullptr);
    simulation.setContextModule(mod);
    try {
        f(static_cast<cSimpleModule *>(mod));
    }
    catch (...) {
        // The context is reset before the network is deleted, so the simulation is not left
        // pointing at a dead module. The rethrow lets the caller still see the error from f.
        simulation.setGlobalContext();
        simulation.deleteNetwork();
        throw;
    }
    simulation.setGlobalContext();
    simulation.deleteNetwork();
}

// The summaries, computed from the sums the way the class must compute them.
struct StdDevCase {
    const char *label;
    std::vector<double> values;
    long samples;
    // The variance is the sample variance, divided by n-1. The textbook values have sum 40 and
    // square sum 232, so it is (232 - 1600/8) / 7 = 32/7.
    double mean, variance, min, max;
};

TEST(cStdDevTest, SummariesFollowTheKeptSums)
{
    std::vector<StdDevCase> cases = {
        {"empty", {}, 0, 0, 0, 0, 0},
        {"single", {3.5}, 1, 3.5, 0, 3.5, 3.5},
        {"textbook", {2, 4, 4, 4, 5, 5, 7, 9}, 8, 5, 32.0 / 7, 2, 9},
        {"negative first", {-3, 1}, 2, -1, 8, -3, 1},
        {"descending", {9, 5, 1}, 3, 5, 16, 1, 9},
        // rounding must not give a tiny negative variance
        {"equal", {0.1, 0.1, 0.1}, 3, 0.1, 0, 0.1, 0.1},
    };
    for (const StdDevCase &c : cases) {
        SCOPED_TRACE(c.label);
        cStdDev s("s");
        for (double x : c.values)
            s += x;
        EXPECT_EQ(s.samples(), c.samples);
        // Without explicit weights each observation weighs 1, so the total weight equals the
        // count.
        EXPECT_EQ(s.weights(), (double)c.samples);
        EXPECT_DOUBLE_EQ(s.mean(), c.mean);
        EXPECT_NEAR(s.variance(), c.variance, 1e-12);
        EXPECT_GE(s.variance(), 0);
        EXPECT_DOUBLE_EQ(s.stddev(), std::sqrt(s.variance()));
        EXPECT_EQ(s.min(), c.min);
        EXPECT_EQ(s.max(), c.max);

        // Adding the values in the same order as the statistic received them makes exact
        // comparison of doubles possible. Another order could differ in the last bits.
        double sum = 0, sqr = 0;
        for (double x : c.values) {
            sum += x;
            sqr += x * x;
        }
        EXPECT_EQ(s.sum(), sum);
        EXPECT_EQ(s.sqrSum(), sqr);
        // With fewer than two samples the divisor n-1 would be 0 or -1, so the formula applies
        // from two on. For 9, 5, 1 it gives (107 - 225/3) / 2 = 16.
        if (c.samples >= 2) {
            double n = c.samples, v = (sqr - sum * sum / n) / (n - 1);
            EXPECT_EQ(s.variance(), v > 0 ? v : 0);
        }
    }
}

TEST(cStdDevTest, DescriptionsAndClearResult)
{
    cStdDev s("s");
    for (double x : {2, 4, 4, 4, 5, 5, 7, 9})
        s.collect(x);
    EXPECT_EQ(s.info(), "n=8 mean=5 stddev=2.13809 min=2 max=9");
    std::ostringstream os;
    s.writeContents(os);
    EXPECT_EQ(os.str(), "  Number of values = 8\n  Mean value     = 5\n  Standard dev.  = 2.13809\n"
                        "  Minimal value  = 2\n  Maximal value  = 9\n");

    s.clearResult();
    EXPECT_EQ(s.samples(), 0);
    EXPECT_EQ(s.sum(), 0);
    EXPECT_EQ(s.max(), 0);
    // The first value after a clear must set both extremes. If the cleared zeros were merely
    // widened, max would stay 0 instead of becoming -1.
    s.collect(-1);
    EXPECT_EQ(s.min(), -1);
    EXPECT_EQ(s.max(), -1);
    std::ostringstream one;
    // A single observation has no spread to describe, so the text shrinks to the count and the
    // value.
    s.writeContents(one);
    EXPECT_EQ(one.str(), "  Number of values = 1\n  Value          = -1\n");
    EXPECT_THAT(errorOf([&] { s.collect2(1, 2); }), HasSubstr("collect2() not implemented"));
}

TEST(cStdDevTest, CopiesAndCreationByName)
{
    cStdDev s("orig");
    // A generator index other than the default 0 shows that dup() carries it over.
    s.setGenK(1);
    s.collect(1);
    s.collect(3);
    cStdDev *d = s.dup();
    EXPECT_STREQ(d->name(), "orig");
    EXPECT_EQ(d->samples(), 2);
    EXPECT_EQ(d->sqrSum(), 10);
    EXPECT_EQ(d->genK(), 1);
    cStdDev a("other");
    a = s;
    EXPECT_STREQ(a.name(), "other");  // assignment keeps the name
    EXPECT_EQ(a.mean(), 2);
    delete d;

    // createOne() returns only the base type, so the cast is what proves that the name led to the
    // right class.
    cPolymorphic *p = createOne("cWeightedStdDev");
    EXPECT_NE(dynamic_cast<cWeightedStdDev *>(p), nullptr);
    delete p;
}

TEST(cStdDevTest, RandomFollowsTheData)
{
    StatsTestApp app(777, 2);
    cStdDev fresh, single;
    // With no data the draw is 0, and with one observation it is that observation, since there is
    // no deviation to draw from.
    EXPECT_EQ(fresh.random(), 0);
    single.collect(3.5);
    EXPECT_EQ(single.random(), 3.5);

    // normal with the statistic's mean and deviation: over 100,000 draws the
    // sample mean is within 4 standard errors (0.03) and the deviation within 2%
    cStdDev s;
    for (double x : {2, 4, 4, 4, 5, 5, 7, 9})
        s.collect(x);
    cStdDev draws;
    for (int i = 0; i < 100000; i++)
        draws.collect(s.random());
    // The standard error is 2.138 / sqrt(100000), about 0.0068. Four of them make 0.027, rounded
    // up to 0.03.
    EXPECT_NEAR(draws.mean(), 5, 0.03);
    EXPECT_NEAR(draws.stddev(), s.stddev(), 0.02 * s.stddev());
}

TEST(cStdDevTest, RandomDrawsFromItsGeneratorIndex)
{
    // streams 0 and 1 seeded alike: a statistic on stream 1 repeats the draws
    // of one on stream 0, and leaves stream 0 alone
    std::vector<cRNG *> gens;
    for (int i = 0; i < 2; i++) {
        cMersenneTwister *mt = new cMersenneTwister;
        mt->seed(99);
        gens.push_back(mt);
    }
    RngTestApp app(gens);
    cStdDev a, b;
    // Both statistics need the same data, because the draws depend on mean and deviation as well
    // as on the stream.
    for (double x : {1, 2, 6}) {
        a.collect(x);
        b.collect(x);
    }
    b.setGenK(1);
    std::vector<double> ra, rb;
    for (int i = 0; i < 5; i++)
        ra.push_back(a.random());
    // The count is read after a has finished drawing, so any use of stream 0 by b would show up as
    // a higher number.
    unsigned long drawn0 = ev.rng(0)->numbersDrawn();
    for (int i = 0; i < 5; i++)
        rb.push_back(b.random());
    EXPECT_EQ(ra, rb);
    EXPECT_EQ(ev.rng(0)->numbersDrawn(), drawn0);
}

TEST(cStdDevTest, ObservationCountOverflowWarnsAndGoesOn)
{
    StatsTestApp app;
    cStdDev s("big");
    // Loading a state puts the count at the top of its 32-bit range at once, so a single collect()
    // is enough to wrap it.
    loadText(s, "\n#\n# (cStdDev) big\n#\n2147483647\t #= num_samples\n1 9\t #= min, max\n100\t #= sum\n"
                "1000\t #= square sum\n");
    ASSERT_EQ(s.samples(), INT32_MAX);

    s.collect(20);
    // Flushing comes before app.output is read, so that text still held by the stream has arrived
    // there.
    ev.flush();
    EXPECT_EQ(s.samples(), INT32_MIN);  // the count wraps and keeps counting
    EXPECT_THAT(app.output, HasSubstr("WARNING: (cStdDev)"));
    EXPECT_THAT(app.output, HasSubstr("big: observation count overflow!"));
    EXPECT_EQ(s.sum(), 120);
    EXPECT_EQ(s.sqrSum(), 1400);
    // the extremes seen so far survive the wrap-around
    EXPECT_EQ(s.min(), 1);
    EXPECT_EQ(s.max(), 20);

    // The count is negative by now and must not be taken for an empty statistic. The new value
    // widens the range, so min drops from 1 to 0.5 while max stays 20.
    s.collect(0.5);
    EXPECT_EQ(s.samples(), (long)INT32_MIN + 1);
    EXPECT_EQ(s.min(), 0.5);
    EXPECT_EQ(s.max(), 20);
}

TEST(cWeightedStdDevTest, WeightsScaleTheObservations)
{
    cWeightedStdDev w("w");
    // The first argument is the value, the second its weight. The sum is 10*2 + 20*1 = 40 and the
    // total weight 2 + 1 = 3, while samples() counts calls. Both products are 20, so min and max
    // coincide.
    w.collect2(10, 2);
    w.collect2(20, 1);
    EXPECT_EQ(w.samples(), 2);
    EXPECT_EQ(w.weights(), 3);
    EXPECT_EQ(w.sum(), 40);
    EXPECT_DOUBLE_EQ(w.mean(), 40.0 / 3);
    EXPECT_EQ(w.min(), 20);  // the products
    EXPECT_EQ(w.max(), 20);
    EXPECT_THAT(errorOf([&] { w.stddev(); }), HasSubstr("variance()/stddev() not implemented"));
    // random() needs the deviation, so on a weighted statistic it fails with the same message as
    // stddev().
    EXPECT_THAT(errorOf([&] { w.random(); }), HasSubstr("variance()/stddev() not implemented"));
    // descriptions leave the deviation out instead of failing
    EXPECT_EQ(w.info(), "n=2 mean=13.3333 min=20 max=20");
    std::ostringstream os;
    w.writeContents(os);
    EXPECT_THAT(os.str(), HasSubstr("  Mean value     = 13.3333\n"));

    w.collect(5);  // weight 1
    EXPECT_EQ(w.weights(), 4);
    EXPECT_EQ(w.min(), 5);
    cWeightedStdDev copy(w);
    EXPECT_EQ(copy.weights(), 4);
    w.clearResult();
    EXPECT_EQ(w.weights(), 0);
    // The mean divides by the total weight, so a cleared statistic must answer 0 rather than
    // compute 0/0.
    EXPECT_EQ(w.mean(), 0);
}

TEST(cStatisticFileTest, SavedTextHasTheFixedLayout)
{
    cStdDev s("delay");
    s.collect(1.5);
    s.collect(2.5);
    std::string path = s.fullPath();
    EXPECT_EQ(saveText(s), "\n#\n# (cStdDev) " + path +
                               "\n#\n2\t #= num_samples\n1.5 2.5\t #= min, max\n4\t #= sum\n8.5\t #= square sum\n");

    // The square sum takes the square of the product, (3 * 0.5)^2 = 2.25, not the weight times the
    // squared value, which would be 4.5. The total weight follows as an extra last line.
    cWeightedStdDev w("w");
    w.collect2(3, 0.5);
    EXPECT_THAT(saveText(w), ::testing::EndsWith("2.25\t #= square sum\n0.5\t #= sum_weights\n"));
}

TEST(cStatisticFileTest, SaveLoadRoundTripsAreByteStable)
{
    cStdDev a("a");
    cWeightedStdDev wa("wa");
    // Most of these fractions have no short decimal form, so saving rounds them. That is why the
    // loaded numbers are compared with a relative tolerance of 1e-5, while the texts must match
    // byte for byte.
    for (int i = 1; i <= 50; i++) {
        a.collect(1.0 / i);
        wa.collect2(i * 0.37, 1.0 / i);
    }
    struct Case {
        cStatistic *src;
        cStatistic *dst;
    };
    // The targets carry the same names as the sources because the header line contains the path,
    // and a different name could make the texts differ.
    cStdDev b("a");
    cWeightedStdDev wb("wa");
    for (Case c : {Case{&a, &b}, Case{&wa, &wb}}) {
        SCOPED_TRACE(c.src->className());
        std::string first = saveText(*c.src);
        loadText(*c.dst, first);
        EXPECT_EQ(saveText(*c.dst), first);
        EXPECT_EQ(c.dst->samples(), c.src->samples());
        EXPECT_NEAR(c.dst->sum(), c.src->sum(), 1e-5 * std::fabs(c.src->sum()));
        EXPECT_NEAR(c.dst->sqrSum(), c.src->sqrSum(), 1e-5 * std::fabs(c.src->sqrSum()));
        EXPECT_NEAR(c.dst->min(), c.src->min(), 1e-5 * std::fabs(c.src->min()));
        EXPECT_NEAR(c.dst->max(), c.src->max(), 1e-5 * std::fabs(c.src->max()));
        EXPECT_NEAR(c.dst->weights(), c.src->weights(), 1e-5 * c.src->weights());
    }
}

TEST(cStatisticFileTest, LongHeaderLinesDoNotShiftTheFields)
{
    // The name makes one header line over 150 characters long. If a reader took such a line in
    // pieces, the rest would count as the next line and each field would be read one line too
    // early.
    cStdDev s(std::string(150, 'x').c_str());
    s.collect(4);
    std::string text = saveText(s);
    cStdDev t;
    loadText(t, text);
    EXPECT_EQ(t.samples(), 1);
    EXPECT_EQ(t.sum(), 4);
}

TEST(cStatisticFileTest, DamagedFilesAreRejected)
{
    const std::string good = "\n#\n# (cStdDev) s\n#\n2\t #= num_samples\n1 2\t #= min, max\n3\t #= sum\n5\t #= square sum\n";
    struct Case {
        const char *label;
        std::string text;
        // An empty string marks a text that must load without an error.
        const char *error;
    };
    // Each damaged text breaks one thing. "summa" begins with "sum", so a tag must match as a
    // whole and not just by prefix. The last "5\t" in the good text starts the square sum line, so
    // cutting there removes exactly that field. Carriage returns at line ends are accepted.
    std::vector<Case> cases = {
        {"other tag", "\n#\n# (cStdDev) s\n#\n2\t #= num_samples\n1 2\t #= min, max\n3\t #= summa\n5\t #= square sum\n",
         "bad file format in loadFromFile(): expected `%g\t #= sum' and got `3\t #= summa'"},
        {"tag missing", "\n#\n# (cStdDev) s\n#\n2\n1 2\t #= min, max\n3\t #= sum\n5\t #= square sum\n",
         "bad file format in loadFromFile(): expected `%ld\t #= num_samples' and got `2'"},
        {"not a number", "\n#\n# (cStdDev) s\n#\nmany\t #= num_samples\n1 2\t #= min, max\n3\t #= sum\n5\t #= square sum\n",
         "bad file format in loadFromFile()"},
        {"cut short", good.substr(0, good.rfind("5\t")), "unexpected end of file"},
        {"windows line ends ok", "\r\n#\r\n# (cStdDev) s\r\n#\r\n2\t #= num_samples\r\n1 2\t #= min, max\r\n3\t #= sum\r\n5\t #= square sum\r\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh statistic for each case keeps fields from a half-finished load out of the next
        // one.
        cStdDev s("s");
        std::string err = errorOf([&] { loadText(s, c.text); });
        if (*c.error)
            EXPECT_THAT(err, HasSubstr(c.error));
        else {
            EXPECT_EQ(err, "");
            EXPECT_EQ(s.sqrSum(), 5);
        }
    }
}

// Logs what reaches it, to check the order in which a statistic feeds detectors.
std::vector<std::string> detectorLog;

class LoggingTD : public cTransientDetection
{
  public:
    // The value is cut to an integer to keep the log entries short, so tests should feed whole
    // products.
    void collect(double v) override { detectorLog.push_back("td " + std::to_string((int)v)); }
    bool detected() const override { return false; }
    void reset() override {}
    void stop() override {}
    void start() override {}
};

class LoggingAD : public cAccuracyDetection
{
  public:
    void collect(double v) override { detectorLog.push_back("ad " + std::to_string((int)v)); }
    bool detected() const override { return false; }
    void reset() override {}
    void stop() override {}
    void start() override {}
};

TEST(cStatisticDetectorTest, ObservationsReachTheDetectorsAfterTheUpdate)
{
    detectorLog.clear();
    cWeightedStdDev s("s");
    LoggingTD *td = new LoggingTD;
    LoggingAD *ad = new LoggingAD;
    // The accuracy detector is attached first, yet the log below shows the transient one served
    // first. The order is fixed by the statistic, not by the order of attaching.
    s.addAccuracyDetection(ad);
    s.addTransientDetection(td);
    EXPECT_EQ(td->owner(), &s);
    EXPECT_EQ(ad->hostObject(), &s);
    EXPECT_EQ(s.transientDetectionObject(), td);

    s.collect2(3, 2);  // detectors see the product
    s.collect(1);
    EXPECT_EQ(detectorLog, (std::vector<std::string>{"td 6", "ad 6", "td 1", "ad 1"}));

    // This detector lives on the stack. A refused call must leave its owner unchanged, or the
    // statistic would hold an object that the end of the scope destroys.
    LoggingTD second;
    EXPECT_THAT(errorOf([&] { s.addTransientDetection(&second); }),
                HasSubstr("addTransientDetection(): object already has a transient detection algorithm"));
    EXPECT_EQ(s.transientDetectionObject(), td);
    EXPECT_EQ(second.owner(), cObject::defaultOwner());
    LoggingAD secondAd;
    EXPECT_THAT(errorOf([&] { s.addAccuracyDetection(&secondAd); }),
                HasSubstr("addAccuracyDetection(): object already has an accuracy detection algorithm"));

    s.clearResult();
    EXPECT_EQ(s.transientDetectionObject(), td);  // detectors stay attached
}

TEST(cStatisticDetectorTest, CopiesCarryTheirOwnDetectors)
{
    cStdDev s("s");
    s.addTransientDetection(new cTDExpandingWindows("td"));
    s.addAccuracyDetection(new cADByStddev("ad"));
    // Collecting after the detectors are attached gives the transient detector one stored value,
    // which the copy must also have.
    s.collect(1);
    cStdDev *d = s.dup();
    ASSERT_NE(d->transientDetectionObject(), nullptr);
    EXPECT_NE(d->transientDetectionObject(), s.transientDetectionObject());
    EXPECT_EQ(d->transientDetectionObject()->owner(), d);
    // The host must be the copy as well, otherwise its detector would go on referring to the
    // original statistic.
    EXPECT_EQ(d->transientDetectionObject()->hostObject(), d);
    EXPECT_EQ(d->accuracyDetectionObject()->owner(), d);
    EXPECT_EQ(static_cast<cTDExpandingWindows *>(d->transientDetectionObject())->storedCount(), 1);

    cStdDev plain("plain");
    *d = plain;  // drops the copies it had
    EXPECT_EQ(d->transientDetectionObject(), nullptr);
    EXPECT_EQ(d->accuracyDetectionObject(), nullptr);
    delete d;
}

TEST(cStatisticRecordTest, RecordsFiveScalarsOfTheContextModule)
{
    StatsTestApp app;
    cStdDev s("delay");
    s.collect(1);
    s.collect(3);
    EXPECT_THAT(errorOf([&] { s.recordScalar(); }),
                HasSubstr("recordScalar() may only be invoked from within a simple module"));

    // The module is deleted before inSimpleModule() returns, so this pointer may later be compared
    // but not dereferenced.
    cModule *where = nullptr;
    inSimpleModule([&](cSimpleModule *mod) {
        where = mod;
        // Without an argument the statistic's own name becomes the prefix; a given name replaces
        // it.
        s.recordScalar();
        s.recordScalar("hops");
    });
    std::vector<std::string> names;
    for (const auto &sc : app.scamgr.scalars) {
        EXPECT_EQ(sc.module, where);
        names.push_back(sc.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"delay.samples", "delay.mean", "delay.stddev", "delay.min", "delay.max",
                                               "hops.samples", "hops.mean", "hops.stddev", "hops.min", "hops.max"}));
    ASSERT_EQ(app.scamgr.scalars.size(), 10u);
    EXPECT_EQ(app.scamgr.scalars[0].value, 2);
    EXPECT_EQ(app.scamgr.scalars[1].value, 2);
    // For 1 and 3 the variance is (10 - 16/2) / 1 = 2.
    EXPECT_DOUBLE_EQ(app.scamgr.scalars[2].value, std::sqrt(2.0));
    EXPECT_EQ(app.scamgr.scalars[3].value, 1);
    EXPECT_EQ(app.scamgr.scalars[4].value, 3);
}

TEST(cStatisticPackTest, PackedStatisticsUnpackAlike)
{
    cStdDev s("s");
    s.setGenK(3);
    cWeightedStdDev w("w");
    for (int i = 0; i < 10; i++) {
        s.collect(i * 1.25);
        w.collect2(i, 0.5 + i);
    }
    MemCommBuffer buf;
    s.netPack(&buf);
    w.netPack(&buf);
    cStdDev s2;
    cWeightedStdDev w2;
    // Unpacking follows the order of packing, because the buffer holds both objects one after the
    // other with the fields in sequence.
    s2.netUnpack(&buf);
    w2.netUnpack(&buf);
    // Leftover data would mean that packing writes more than unpacking reads.
    EXPECT_TRUE(buf.fullyRead());
    EXPECT_STREQ(s2.name(), "s");
    EXPECT_EQ(s2.genK(), 3);
    EXPECT_EQ(s2.samples(), 10);
    EXPECT_EQ(s2.sqrSum(), s.sqrSum());
    EXPECT_EQ(s2.max(), s.max());
    EXPECT_EQ(w2.weights(), w.weights());
    EXPECT_EQ(w2.mean(), w.mean());
}

}  // namespace
