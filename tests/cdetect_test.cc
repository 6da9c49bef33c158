// Transient detection by expanding windows and accuracy detection by the
// standard deviation: when the tests run, when they pass, and the callbacks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim/cdetect.h"
#include "sim/csimulation.h"
#include "sim/cstatistic.h"
#include "tests/statstestutil.h"

namespace {

struct Calls {
    int td = 0, ad = 0;
    void *lastDetector = nullptr;
};

void onTransient(cTransientDetection *d, void *data)
{
    static_cast<Calls *>(data)->td++;
    static_cast<Calls *>(data)->lastDetector = d;
}

void onAccuracy(cAccuracyDetection *d, void *data)
{
    static_cast<Calls *>(data)->ad++;
    static_cast<Calls *>(data)->lastDetector = d;
}

// Feeds values at the given simulation times, recording the remaining repeats after each.
std::vector<int> feed(cTDExpandingWindows &td, const std::vector<double> &values, const std::vector<double> &times)
{
    std::vector<int> rem;
    for (size_t i = 0; i < values.size(); i++) {
        simulation.setSimTime(times.empty() ? 0 : times[i]);
        td.collect(values[i]);
        rem.push_back(td.remainingRepeats());
    }
    simulation.setSimTime(0);
    return rem;
}

TEST(cTDExpandingWindowsTest, DefaultsTestTheNewestNineFromTheNinthOn)
{
    Calls calls;
    cTDExpandingWindows td("td");
    td.setPostDetectFunction(onTransient, &calls);
    EXPECT_EQ(td.firstWindowSize(), 4);
    EXPECT_EQ(td.secondWindowSize(), 5);

    // constant input: both window levels are 0, so every test passes
    std::vector<int> rem = feed(td, std::vector<double>(12, 7.0), {});
    EXPECT_EQ(rem, (std::vector<int>{3, 3, 3, 3, 3, 3, 3, 3, 2, 1, 0, -1}));
    EXPECT_TRUE(td.detected());
    EXPECT_EQ(td.storedCount(), 9);
    EXPECT_EQ(calls.td, 2);  // at the 11th and again at the 12th
    EXPECT_EQ(calls.lastDetector, &td);
}

TEST(cTDExpandingWindowsTest, WindowLevelsAreTimeWeighted)
{
    // Expected remaining repeats worked out from the window formulas: the
    // reference level is the minimum without the second-oldest value, each
    // interval is weighted by the value at its later end.
    struct Case {
        const char *label;
        std::vector<double> values, times;
        std::vector<int> remaining;
    };
    std::vector<Case> cases = {
        {"irregular times",
         {5.04, 5.25, 5.32, 5.26, 5.63, 5.12, 5.31, 5.54, 5.53, 5.59, 5.17, 5.26, 5.77, 5.99, 5.17, 5.09},
         {0.35, 0.9, 1.16, 1.89, 2.24, 2.86, 3.02, 3.51, 4.34, 4.69, 5.04, 5.81, 6.0, 6.58, 7.3, 7.8},
         {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 1, 0}},
        // a level that keeps rising never settles: the newer window is far above the older
        {"linear trend", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        cTDExpandingWindows td;
        EXPECT_EQ(feed(td, c.values, c.times), c.remaining);
    }
}

TEST(cTDExpandingWindowsTest, StopStartResetAndCopy)
{
    Calls calls;
    cTDExpandingWindows td("td", 2, 3, 1.0, 0.5, onTransient, &calls);
    EXPECT_EQ(td.secondWindowSize(), 3);
    feed(td, {1, 1, 1, 1}, {});
    td.stop();
    feed(td, {1, 1, 1}, {});
    EXPECT_EQ(td.storedCount(), 4);  // nothing considered while stopped
    td.start();

    cTDExpandingWindows copy(td);
    EXPECT_EQ(copy.storedCount(), 4);
    EXPECT_EQ(copy.hostObject(), nullptr);
    feed(td, {1, 1, 1}, {});
    EXPECT_EQ(feed(copy, {1, 1, 1}, {}), (std::vector<int>{2, 1, 0}));
    EXPECT_TRUE(td.detected());
    EXPECT_EQ(calls.td, 2);  // both the original and the copy call it

    td.reset();
    EXPECT_FALSE(td.detected());
    EXPECT_EQ(td.storedCount(), 0);
    EXPECT_EQ(td.remainingRepeats(), 2);

    cTDExpandingWindows assigned;
    assigned = copy;
    EXPECT_TRUE(assigned.detected());
    EXPECT_EQ(assigned.storedCount(), 6);
    cTransientDetection *d = copy.dup();
    EXPECT_EQ(static_cast<cTDExpandingWindows *>(d)->storedCount(), 6);
    delete d;
}

TEST(cADByStddevTest, WaitsForStartAndSevenObservations)
{
    Calls calls;
    cADByStddev ad("ad");
    ad.setPostDetectFunction(onAccuracy, &calls);
    for (int i = 0; i < 10; i++)
        ad.collect(4);
    EXPECT_EQ(ad.count(), 0);  // ignored until started

    ad.start();
    std::vector<int> rem;
    for (int i = 0; i < 10; i++) {
        ad.collect(4);
        rem.push_back(ad.remainingRepeats());
    }
    // constant input: s = 0, so from the 7th on every test passes
    EXPECT_EQ(rem, (std::vector<int>{3, 3, 3, 3, 3, 3, 2, 1, 0, -1}));
    EXPECT_EQ(calls.ad, 2);
    EXPECT_TRUE(ad.detected());

    // reset keeps the remaining repeats, so the next passing test reports again
    ad.reset();
    EXPECT_FALSE(ad.detected());
    EXPECT_EQ(ad.count(), 0);
    for (int i = 0; i < 6; i++)
        ad.collect(4);
    EXPECT_FALSE(ad.detected());
    ad.collect(4);
    EXPECT_TRUE(ad.detected());
    EXPECT_EQ(calls.ad, 3);

    ad.stop();
    ad.collect(4);
    EXPECT_EQ(ad.count(), 7);
}

TEST(cADByStddevTest, DeviationIsScaledByTheSquaredCount)
{
    // 0, 1000, 0, 1000, ...: s/n² is 10.10 at n = 7 and 7.81 at n = 8
    struct Case {
        double accuracy;
        int detectedAt;  // observation number, 0: not within 8
    };
    for (Case c : {Case{11, 7}, Case{10, 8}, Case{7.5, 0}}) {
        SCOPED_TRACE(c.accuracy);
        cADByStddev ad("ad", c.accuracy, 1);
        ad.start();
        int at = 0;
        for (int i = 1; i <= 8 && !at; i++) {
            ad.collect(i % 2 ? 0 : 1000);
            if (ad.detected())
                at = i;
        }
        EXPECT_EQ(at, c.detectedAt);
    }
}

TEST(cADByStddevTest, CopiesKeepTheSums)
{
    cADByStddev ad;
    ad.start();
    for (double x : {1, 2, 3, 4, 10})
        ad.collect(x);
    cADByStddev copy(ad);
    EXPECT_DOUBLE_EQ(copy.stddev(), ad.stddev());
    EXPECT_DOUBLE_EQ(ad.stddev(), std::sqrt((130 - 400.0 / 5) / 5));
    cADByStddev assigned;
    assigned = ad;
    assigned.collect(5);  // it was running too
    EXPECT_EQ(assigned.count(), 6);
    cAccuracyDetection *d = ad.dup();
    EXPECT_DOUBLE_EQ(static_cast<cADByStddev *>(d)->stddev(), ad.stddev());
    delete d;
}

TEST(cDetectorTest, AttachedToAStatistic)
{
    Calls calls;
    cStdDev s("s");
    cADByStddev *ad = new cADByStddev("ad", 0.01, 3, onAccuracy, &calls);
    cTDExpandingWindows *td = new cTDExpandingWindows("td", 3, 4, 1.3, 0.3, onTransient, &calls);
    s.addAccuracyDetection(ad);
    s.addTransientDetection(td);
    ad->start();
    for (int i = 0; i < 11; i++)
        s.collect(2);
    EXPECT_TRUE(td->detected());
    EXPECT_TRUE(ad->detected());
    EXPECT_EQ(calls.td, 1);
    EXPECT_EQ(calls.ad, 3);  // 9th, 10th and 11th
    EXPECT_EQ(ad->hostObject(), &s);
}

// A bare interface with no copying of its own.
class BareTD : public cTransientDetection
{
  public:
    void collect(double) override {}
    bool detected() const override { return false; }
    void reset() override {}
    void stop() override {}
    void start() override {}
};

TEST(cDetectorTest, BareInterfacesCannotBeCopied)
{
    BareTD td;
    EXPECT_THAT(errorOf([&] { delete td.dup(); }), ::testing::HasSubstr("Assignment, copying, dup() not supported"));
}

}  // namespace
