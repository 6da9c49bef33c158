// Histograms: range modes and the buffering of first values, cell layout,
// counting, pdf, draws that follow the cells, descriptions, state files and
// packing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/cclassregister.h"
#include "sim/chistogram.h"
#include "tests/statstestutil.h"

using ::testing::HasSubstr;

namespace {

// Both ends are included: range(0, 9) gives ten values, and range(1, 100) gives the hundred that
// fill the default buffer. The result is empty if from is above to.
std::vector<double> range(double from, double to)
{
    std::vector<double> v;
    for (double x = from; x <= to; x++)
        v.push_back(x);
    return v;
}

// Leaves out underflow and overflow, which callers add when they want every collected value.
// Before the transformation there are no cells and the sum is 0.
double cellTotal(const cDensityEstBase &h)
{
    double sum = 0;
    for (int k = 0; k < h.cells(); k++)
        sum += h.cell(k);
    return sum;
}

// The values must fill the buffer exactly: the test expects no transformation before any of them
// and a finished one after the last.
struct RangeCase {
    const char *label;
    bool longHist;
    // Runs before the first value, the only time when range settings are accepted. Null keeps the
    // defaults.
    std::function<void(cEqdHistogramBase &)> setup;
    std::vector<double> values;
    int cells;
    double rangemin, rangemax, cellsize;
};

// With one bound given, the distance from it to the far end of the data is stretched by the
// factor. For the bound 100, values 50 to 59 and factor 2 that is (100-50)*2 = 100, so the range
// is 0 to 100. If all the data lies on the wrong side of the bound, the range becomes one unit
// wide next to it, as with 4 to 5 for the bound 5 and a minimum of 7.
TEST(cHistogramTest, RangeIsDerivedWhenTheBufferIsFull)
{
    // The values 1 to 100 have a spread of 99, doubled to 198 around the centre 50.5: -48.5 to
    // 149.5, or 3.96 for each of 50 cells. The long histogram widens this to the whole numbers -49
    // to 150 and puts the edges half a unit outside, which gives 200 cells of size 1.
    std::vector<RangeCase> cases = {
        {"double default: twice the spread, centred", false, nullptr, range(1, 100), 50, -48.5, 149.5, 3.96},
        {"double, zero spread: width 1", false, nullptr, std::vector<double>(100, 7.0), 50, 6.5, 7.5, 0.02},
        {"long default: aligned to half-integers", true, nullptr, range(1, 100), 200, -49.5, 150.5, 1},
        {"long, wide range: cells of ceil(r/10000)", true, [](cEqdHistogramBase &h) { h.setRangeAuto(2, 1.0); },
         {0, 25000}, 8334, -0.5, 25001.5, 3},
        {"long, given cells: excess split below and above", true,
         [](cEqdHistogramBase &h) {
             // The ten integers 0 to 9 in 3 cells need a cell size of ceil(10/3) = 4. That covers
             // 12 integers, 2 too many, so the range grows by one on each side, from -0.5..9.5 to
             // -1.5..10.5.
             h.setRangeAuto(10, 1.0);
             h.setNumCells(3);
         },
         range(0, 9), 3, -1.5, 10.5, 4},
        {"auto lower", false, [](cEqdHistogramBase &h) { h.setRangeAutoLower(100, 10, 2.0); h.setNumCells(10); },
         range(50, 59), 10, 0, 100, 10},
        {"auto lower, minimum above the bound", false,
         [](cEqdHistogramBase &h) { h.setRangeAutoLower(5, 3, 2.0); h.setNumCells(10); }, {7, 8, 9}, 10, 4, 5, 0.1},
        {"auto upper", false, [](cEqdHistogramBase &h) { h.setRangeAutoUpper(0, 10, 2.0); h.setNumCells(4); },
         range(1, 10), 4, 0, 20, 5},
        {"auto upper, maximum below the bound", false,
         [](cEqdHistogramBase &h) { h.setRangeAutoUpper(5, 2, 2.0); h.setNumCells(2); }, {1, 2}, 2, 5, 6, 0.5},
        {"long auto lower: the minimum moves down", true,
         [](cEqdHistogramBase &h) {
             // (100.2-50)*2 = 100.4 puts the minimum at -0.2. Rounded outward this is -1 to 101,
             // or 103 integers, so ten cells need size 11 and cover 110. The 7 left over all go
             // below, from -1.5 to -8.5, and the end with the given bound stays at 101.5.
             h.setRangeAutoLower(100.2, 5, 2.0);
             h.setNumCells(10);
         },
         range(50, 54), 10, -8.5, 101.5, 11},
    };
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<cEqdHistogramBase> h;
        if (c.longHist)
            h.reset(new cLongHistogram("h"));
        else
            h.reset(new cDoubleHistogram("h"));
        if (c.setup)
            c.setup(*h);
        for (size_t i = 0; i < c.values.size(); i++) {
            // Checked before each value, so a transformation that comes one value early is noticed
            // as well as one that comes late.
            EXPECT_FALSE(h->transformed());
            EXPECT_EQ(h->cells(), 0);
            h->collect(c.values[i]);
        }
        ASSERT_TRUE(h->transformed());
        EXPECT_EQ(h->cells(), c.cells);
        EXPECT_DOUBLE_EQ(h->rangeMin(), c.rangemin);
        EXPECT_DOUBLE_EQ(h->rangeMax(), c.rangemax);
        EXPECT_DOUBLE_EQ(h->cellSize(), c.cellsize);
        EXPECT_DOUBLE_EQ(h->basepoint(0), c.rangemin);
        // An index equal to the number of cells is valid here and gives the upper edge of the last
        // cell.
        EXPECT_DOUBLE_EQ(h->basepoint(h->cells()), c.rangemax);
        // the buffered values were replayed into the cells
        EXPECT_EQ(cellTotal(*h) + h->underflowCell() + h->overflowCell(), (double)c.values.size());
    }
}

// With a fixed range nothing needs to be buffered, so each value goes straight to a cell, the
// underflow or the overflow. The expected counts are tallied from the index noted beside each
// value.
TEST(cHistogramTest, FixedRangeCounts)
{
    // value -> cell index, or -1 underflow, -2 overflow
    struct Case {
        double value;
        int where;
    };
    struct HistCase {
        const char *label;
        bool longHist;
        std::vector<Case> values;
        double rangemin, rangemax;
    };
    // In the double case the lower edge belongs to the range and the upper one does not: 0 goes to
    // cell 0 and 10 overflows. In the long case the 11 integers 0 to 10 need cells of size 2, so
    // 10 falls into cell (10+0.5)/2 = 5. The value -0.2 underflows although it is above -0.5,
    // because it is rounded down to -1 first.
    std::vector<HistCase> cases = {
        {"double", false, {{10, -2}, {-0.001, -1}, {0, 0}, {9.999, 9}, {5, 5}, {4.999, 4}}, 0, 10},
        // integer cells of size 2 from -0.5; the fixed range grows upward to hold all 10
        {"long", true, {{10, 5}, {10.7, 5}, {-0.2, -1}, {19, 9}, {20, -2}, {0, 0}}, -0.5, 19.5},
    };
    for (const HistCase &hc : cases) {
        SCOPED_TRACE(hc.label);
        std::unique_ptr<cEqdHistogramBase> h;
        if (hc.longHist)
            h.reset(new cLongHistogram("h", 10));
        else
            h.reset(new cDoubleHistogram("h", 10));
        // Has to come before the first value, which already sets up the cells.
        h->setRange(0, 10);
        h->collect(hc.values[0].value);
        EXPECT_TRUE(h->transformed());  // no buffer: transformed at the first value
        for (size_t i = 1; i < hc.values.size(); i++)
            h->collect(hc.values[i].value);

        EXPECT_EQ(h->rangeMin(), hc.rangemin);
        EXPECT_EQ(h->rangeMax(), hc.rangemax);
        // Goes up to basepoint(cells()), so the upper edge of the last cell is checked too.
        for (int k = 0; k < h->cells(); k++)
            EXPECT_LT(h->basepoint(k), h->basepoint(k + 1));
        std::vector<double> expected(10, 0);
        unsigned long under = 0, over = 0;
        for (const Case &c : hc.values) {
            if (c.where == -1)
                under++;
            else if (c.where == -2)
                over++;
            else
                expected[c.where]++;
        }
        for (int k = 0; k < 10; k++)
            EXPECT_EQ(h->cell(k), expected[k]) << "cell " << k;
        EXPECT_EQ(h->underflowCell(), under);
        EXPECT_EQ(h->overflowCell(), over);
    }
}

// Each call gets a fresh histogram of ten cells that has already collected a value and is
// therefore transformed. That alone makes the setters come too late; the other cases use indices
// just outside the limits or operations the class refuses.
TEST(cHistogramTest, Misuse)
{
    struct Case {
        const char *label;
        std::function<void(cDoubleHistogram &)> call;
        const char *error;
    };
    // With ten cells the valid cell indices are 0 to 9 and the valid basepoints 0 to 10, hence the
    // errors at 10 and 11. A negative index is handled as an unsigned 32-bit number, which is why
    // -1 is reported as 4294967295.
    std::vector<Case> cases = {
        {"setRange late", [](cDoubleHistogram &h) { h.setRange(0, 1); },
         "setRange() can only be called before collecting any values"},
        {"setRangeAuto late", [](cDoubleHistogram &h) { h.setRangeAuto(10, 2); },
         "setRange...() can only be called before collecting any values"},
        {"setRangeAutoLower late", [](cDoubleHistogram &h) { h.setRangeAutoLower(1, 10, 2); },
         "setRange...() can only be called before collecting any values"},
        {"setRangeAutoUpper late", [](cDoubleHistogram &h) { h.setRangeAutoUpper(1, 10, 2); },
         "setRange...() can only be called before collecting any values"},
        {"setNumFirstVals late", [](cDoubleHistogram &h) { h.setNumFirstVals(5); },
         "setNumFirstVals() can only be called before collecting any values"},
        {"setNumCells late", [](cDoubleHistogram &h) { h.setNumCells(5); },
         "setNumCells(): too late, cells already set up"},
        {"cdf", [](cDoubleHistogram &h) { h.cdf(1); }, "cdf() not implemented"},
        {"basepoint past the end", [](cDoubleHistogram &h) { h.basepoint(11); }, "invalid basepoint index 11"},
        {"basepoint negative", [](cDoubleHistogram &h) { h.basepoint(-1); }, "invalid basepoint index 4294967295"},
        {"cell past the end", [](cDoubleHistogram &h) { h.cell(10); }, "invalid cell index 10"},
        {"dup", [](cDoubleHistogram &h) { delete h.dup(); }, "Assignment, copying, dup() not supported by this class"},
        {"copy", [](cDoubleHistogram &h) { cDoubleHistogram c(h); }, "Assignment, copying, dup() not supported"},
        {"assign", [](cDoubleHistogram &h) { cDoubleHistogram c; c = h; }, "Assignment, copying, dup() not supported"},
        {"transform twice", [](cDoubleHistogram &h) { h.transform(); }, "already transformed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        cDoubleHistogram h("h", 10);
        h.setRange(0, 10);
        h.collect(1);
        EXPECT_THAT(errorOf([&] { c.call(h); }), HasSubstr(c.error));
    }

    // Has collected nothing and has no cells yet, so there is nothing to compute a density from.
    cDoubleHistogram early("early");
    EXPECT_THAT(errorOf([&] { early.pdf(1); }), HasSubstr("pdf(x) cannot be called before histogram is transformed"));
    EXPECT_THAT(errorOf([] { cLongHistogram h("h", 0); }), HasSubstr("invalid number of cells 0"));
    // No number of cells is given here. The first value fixes it because the range is set, and
    // after that it cannot be changed.
    cLongHistogram late("late");
    late.setRange(0, 1);
    late.collect(0);
    EXPECT_THAT(errorOf([&] { late.setNumCells(4); }), HasSubstr("too late"));
}

TEST(cHistogramTest, DensityFromTheCells)
{
    cDoubleHistogram h("h", 10);
    h.setRange(0, 10);
    for (double x : {1.0, 1.5, 2.0, 15.0})
        h.collect(x);
    EXPECT_DOUBLE_EQ(h.pdf(1.2), 2.0 / 1 / 4);
    EXPECT_DOUBLE_EQ(h.pdf(2.9), 1.0 / 4);
    EXPECT_EQ(h.pdf(-1), 0);
    // The upper edge is outside the range, as it is when counting.
    EXPECT_EQ(h.pdf(10), 0);
    EXPECT_DOUBLE_EQ(h.cellPDF(1), 0.5);
    EXPECT_EQ(h.cellPDF(5), 0);
    EXPECT_EQ(h.overflowCell(), 1u);

    cDoubleHistogram empty("e", 2);
    empty.setRange(0, 1);
    // Transformed by hand without any value. With zero samples the results must be 0 and not the
    // outcome of a division by zero.
    empty.transform();
    EXPECT_EQ(empty.cellPDF(0), 0);
    EXPECT_EQ(empty.pdf(0.5), 0);
}

// Covers the different sources of a draw: nothing collected, values still buffered, real-valued
// cells and integer cells, and finally a histogram whose cells are all empty.
TEST(cHistogramTest, RandomFollowsTheCells)
{
    // A fixed seed makes the statistical checks below repeatable.
    StatsTestApp app(4242);

    cDoubleHistogram buffering("b");
    EXPECT_EQ(buffering.random(), 0);
    for (double x : {3.0, 8.0, 13.0})
        buffering.collect(x);
    std::set<double> seen;
    // With three equally likely values, the chance that 200 draws miss one of them is negligible.
    for (int i = 0; i < 200; i++)
        seen.insert(buffering.random());
    EXPECT_EQ(seen, (std::set<double>{3, 8, 13}));  // one of the buffered values

    // 30 values in [2,3), 10 in [7,8), 5 overflows: draws land only in the two
    // cells, in proportion 3:1 (0.75 within 5 standard errors, 0.015)
    cDoubleHistogram d("d", 10);
    d.setRange(0, 10);
    for (int i = 0; i < 30; i++)
        d.collect(2.5);
    for (int i = 0; i < 10; i++)
        d.collect(7.5);
    for (int i = 0; i < 5; i++)
        d.collect(50);
    int low = 0;
    const int n = 20000;
    for (int i = 0; i < n; i++) {
        // The bounds are half-open like the cells, so a draw of exactly 3 or 8 would fail.
        double r = d.random();
        bool inLow = r >= 2 && r < 3, inHigh = r >= 7 && r < 8;
        ASSERT_TRUE(inLow || inHigh) << r;
        low += inLow;
    }
    // The expected share is 30/40 and not 30/45, as overflows take no part. One standard error is
    // sqrt(0.75*0.25/20000), about 0.003.
    EXPECT_NEAR((double)low / n, 0.75, 0.015);

    // integer cells [3.5,5.5) and [11.5,13.5): draws are 4, 5, 12 or 13
    cLongHistogram l("l", 10);
    // As in the counting test, the cells get size 2 and the range reaches 19.5, so 12 is not an
    // overflow. A draw can be any integer of a hit cell, so 5 and 13 turn up although they were
    // never collected.
    l.setRange(0, 10);
    for (double x : {4.0, 4.0, 4.0, 12.0})
        l.collect(x);
    std::set<double> ints;
    for (int i = 0; i < 400; i++)
        ints.insert(l.random());
    EXPECT_EQ(ints, (std::set<double>{4, 5, 12, 13}));

    // The single value is an overflow. The histogram is not empty, yet no cell can be drawn from,
    // and that is an error and not a 0 as for a histogram without values.
    cDoubleHistogram outside("o", 2);
    outside.setRange(0, 1);
    outside.collect(5);
    EXPECT_THAT(errorOf([&] { outside.random(); }), HasSubstr("no observations inside the histogram range"));
}

TEST(cHistogramTest, DescriptionShowsTheCells)
{
    cDoubleHistogram h("h", 2);
    h.setRange(0, 2);
    for (double x : {0.5, 0.5, 1.5})
        h.collect(x);
    std::ostringstream os;
    h.writeContents(os);
    // The deviation divides by n-1: (1/9 + 1/9 + 4/9) / 2 = 1/3, whose root is 0.57735. One value
    // gives a bar of 28 dashes ending in "*"; the bar for two values stops at 54 dashes and ends
    // in ">" to show that it is cut off.
    EXPECT_EQ(os.str(), "  Number of values = 3\n"
                        "  Mean value     = 0.833333\n"
                        "  Standard dev.  = 0.57735\n"
                        "  Minimal value  = 0.5\n"
                        "  Maximal value  = 1.5\n"
                        "\n  Distribution density function:\n"
                        "   <     0.000000     2 :" + std::string(54, '-') + ">\n"
                        "   <     1.000000     1 :" + std::string(28, '-') + "*\n"
                        "   >=    2.000000     0 :*\n"
                        "\n");

    // an estimator still buffering is described as it would look transformed,
    // and stays as it was
    cLongHistogram buffering("b");
    // Gets the same values as the other histogram but is transformed explicitly, so its text is
    // the reference for the comparison.
    cLongHistogram manual("m");
    for (double x : {3.0, 5.0, 5.0, 9.0}) {
        buffering.collect(x);
        manual.collect(x);
    }
    manual.transform();
    std::ostringstream a, b;
    buffering.writeContents(a);
    manual.writeContents(b);
    EXPECT_EQ(a.str(), b.str());
    EXPECT_THAT(a.str(), HasSubstr("Distribution density function"));
    // Writing the description must not change the object, or later values would no longer help to
    // choose the range.
    EXPECT_FALSE(buffering.transformed());
    EXPECT_EQ(buffering.samples(), 4);
}

// Clearing drops the range mode along with the values and cells, so a new range may be set and
// counting starts from zero.
TEST(cHistogramTest, ClearResultStartsOver)
{
    cDoubleHistogram h("h");
    for (double x : range(1, 100))
        h.collect(x);
    h.clearResult();
    EXPECT_FALSE(h.transformed());
    EXPECT_EQ(h.cells(), 0);
    EXPECT_EQ(h.rangeMode(), cDensityEstBase::RANGE_NOTSET);
    EXPECT_EQ(h.samples(), 0);
    h.setRange(0, 1);  // allowed again
    // The new range is fixed, so a single value is enough for the transformation. The number of
    // cells was never given, and the default of 50 applies again.
    h.collect(0.5);
    EXPECT_TRUE(h.transformed());
    EXPECT_EQ(h.cells(), 50);
    EXPECT_EQ(h.underflowCell(), 0u);

    // Made through the class register by name, as an object without constructor arguments.
    // check_and_cast raises an error on a wrong type instead of returning null, and the caller
    // owns the object.
    cPolymorphic *p = createOne("cLongHistogram");
    cLongHistogram *l = check_and_cast<cLongHistogram *>(p);
    for (double x : range(1, 100))
        l->collect(x);
    EXPECT_EQ(l->cells(), 200);  // created with the number of cells chosen automatically
    delete p;
}

TEST(cHistogramFileTest, TransformedHistogramsRoundTrip)
{
    cDoubleHistogram h("h");
    // The first 100 values fill the buffer and fix the range, and the other 50 are counted
    // directly, so the saved state contains both kinds.
    for (int i = 0; i < 150; i++)
        h.collect(std::sin(i) * 10 + i * 0.01);
    std::string text = saveText(h);
    // Compares runs of neighbouring lines, so the order of the fields and their labels are pinned
    // down as well as the values.
    EXPECT_THAT(text, HasSubstr("1\t #= transformed\n2\t #= range_mode\n2\t #= range_ext_factor\n"));
    EXPECT_THAT(text, HasSubstr("0\t #= firstvals[] exists\n50\t #= num_cells\n1\t #= cellv[] exists\n"));

    cDoubleHistogram g("h");
    loadText(g, text);
    // Saving the loaded histogram must reproduce the text exactly, so repeated saving and loading
    // does not drift.
    EXPECT_EQ(saveText(g), text);
    ASSERT_EQ(g.cells(), h.cells());
    EXPECT_TRUE(g.transformed());
    for (int k = 0; k < h.cells(); k++) {
        EXPECT_EQ(g.cell(k), h.cell(k));
        // Counts come back exactly, but edges go through decimal text with limited digits and are
        // compared with a tolerance.
        EXPECT_NEAR(g.basepoint(k), h.basepoint(k), 1e-4);
    }
    EXPECT_NEAR(g.basepoint(g.cells()), h.basepoint(h.cells()), 1e-4);
    EXPECT_EQ(g.underflowCell(), h.underflowCell());
}

TEST(cHistogramFileTest, BufferingHistogramsRoundTripAndGoOn)
{
    cLongHistogram h("h");
    std::vector<double> values;
    // 37 and 61 have no common factor, so the first 61 values are all different and cover 0 to 60
    // in mixed order.
    for (int i = 0; i < 100; i++)
        values.push_back((i * 37) % 61);
    // Half of the 100 values the buffer holds, so the file is written in the middle of buffering.
    for (int i = 0; i < 50; i++)
        h.collect(values[i]);
    std::string text = saveText(h);
    EXPECT_THAT(text, HasSubstr("0\t #= transformed\n"));
    EXPECT_THAT(text, HasSubstr("100\t #= num_firstvals\n1\t #= firstvals[] exists\n"));

    cLongHistogram g("h");
    loadText(g, text);
    EXPECT_EQ(saveText(g), text);
    // Both histograms get the same second half. The last value triggers the transformation in
    // each, and g has to choose the same range from its 50 restored values and the 50 new ones.
    for (int i = 50; i < 100; i++) {
        h.collect(values[i]);
        g.collect(values[i]);
    }
    ASSERT_TRUE(g.transformed());
    ASSERT_EQ(g.cells(), h.cells());
    for (int k = 0; k < h.cells(); k++)
        EXPECT_EQ(g.cell(k), h.cell(k));
    EXPECT_EQ(saveText(g), saveText(h));
}

// Starts from a valid file and makes one edit per case, so the reported error can be traced to
// that edit.
TEST(cHistogramFileTest, InconsistentFilesAreRejected)
{
    cDoubleHistogram h("h", 4);
    h.setRange(0, 4);
    h.collect(1);
    std::string text = saveText(h);
    struct Case {
        const char *label, *from, *to, *error;
    };
    // The one value lies in cell 1 of four, so the cell lines read 0, 1, 0, 0. The third case
    // removes the last of them, and the reader meets something else where it expects a count.
    std::vector<Case> cases = {
        {"cells claimed without a count", "4\t #= num_cells", "0\t #= num_cells", "invalid number of cells 0"},
        {"transformed without cells", "1\t #= cellv[] exists", "0\t #= cellv[] exists", "transformed histogram without cells"},
        {"cell line missing", " 1\n 0\n 0\n", " 1\n 0\n", "bad file format"},
        {"unknown range mode", "1\t #= range_mode", "7\t #= range_mode", "invalid range mode 7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::string bad = text;
        size_t pos = bad.find(c.from);
        // Guards the test itself: if the saved format changes and the text to replace is missing,
        // the case stops here instead of loading an undamaged file.
        ASSERT_NE(pos, std::string::npos);
        bad.replace(pos, strlen(c.from), c.to);
        cDoubleHistogram g("h", 4);
        EXPECT_THAT(errorOf([&] { loadText(g, bad); }), HasSubstr(c.error));
    }
}

// Packs a transformed and a still buffering histogram one after the other into the same buffer.
// They have to be unpacked in the same order, as the second starts where the first ends.
TEST(cHistogramPackTest, PackedHistogramsUnpackAlike)
{
    cDoubleHistogram h("h", 8);
    cLongHistogram buffering("b");
    // More than the 100 values of the buffer, so this one is transformed, while the 30 values
    // below leave the other one buffering.
    for (int i = 0; i < 120; i++)
        h.collect((i * 7) % 23 + 0.5);
    for (int i = 0; i < 30; i++)
        buffering.collect(i);
    MemCommBuffer buf;
    h.netPack(&buf);
    buffering.netPack(&buf);
    // Created without the 8 cells of the original, so the number of cells has to come from the
    // buffer.
    cDoubleHistogram h2;
    cLongHistogram b2;
    h2.netUnpack(&buf);
    b2.netUnpack(&buf);
    // Checks that unpacking reads exactly as much as packing wrote; leftover data would mean that
    // the two do not match.
    EXPECT_TRUE(buf.fullyRead());
    EXPECT_EQ(saveText(h2), saveText(h));
    EXPECT_EQ(saveText(b2), saveText(buffering));
}

}  // namespace
