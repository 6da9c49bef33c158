// Adaptive density estimators: the k-split tree (splits, new roots, leaf
// estimates) and the P² markers, their accuracy on known distributions,
// copying, state files and packing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/cclassregister.h"
#include "sim/cksplit.h"
#include "sim/cmersennetwister.h"
#include "sim/cpsquare.h"
#include "tests/statstestutil.h"

using ::testing::HasSubstr;

namespace {

// Exercises two density estimators by feeding them fixed or seeded sequences through collect() and
// reading the result back as cells, base points, densities, drawn values or saved text. Small
// inputs are compared with results worked out by hand; large ones are held to known distributions
// within stated bounds. leafTotal() and expectLeavesInOrder() check what a k-split tree must keep
// whatever its shape: no observation lost and no leaf without width. distributions() and fill()
// drive both accuracy tests with the same values. Tests that call random() on an estimator create
// a StatsTestApp first.
double leafTotal(const cKSplit &ks)
{
    double sum = 0;
    for (int k = 0; k < ks.cells(); k++)
        sum += ks.cell(k);
    return sum;
}

// Strictly rising base points mean that no leaf has zero width, which matters because the density
// is leaf content divided by width. There is one more base point than there are leaves; the last
// is the upper end of the range.
void expectLeavesInOrder(const cKSplit &ks)
{
    EXPECT_DOUBLE_EQ(ks.basepoint(0), ks.rangeMin());
    EXPECT_EQ(ks.basepoint(ks.cells()), ks.rangeMax());
    for (int k = 0; k < ks.cells(); k++)
        EXPECT_LT(ks.basepoint(k), ks.basepoint(k + 1)) << "leaf " << k;
}

//---- cKSplit

TEST(cKSplitTest, TransformsWhenTheBufferIsFull)
{
    // With no setRange() call, the range has to come from the first 100 buffered values.
    cKSplit ks("ks");
    // The multiplier 37 has no factor in common with 101, so the 100 values are all different and
    // run from 0 to 10 out of order. cells() is checked before each collect(), which shows that
    // only the hundredth value builds the tree.
    for (int i = 0; i < 100; i++) {
        EXPECT_EQ(ks.cells(), 0);
        ks.collect((i * 37) % 101 * 0.1);
    }
    ASSERT_TRUE(ks.transformed());
    EXPECT_GE(ks.cells(), 2);
    // automatic range: twice the spread 0..10, centred
    EXPECT_DOUBLE_EQ(ks.rangeMin(), -5);
    // The centre is 5 and the doubled spread 20, so the ends are 5 - 10 and 5 + 10.
    EXPECT_DOUBLE_EQ(ks.rangeMax(), 15);
    EXPECT_NEAR(leafTotal(ks), 100, 1e-9);  // the leaf estimates share out every observation
    expectLeavesInOrder(ks);
    // Indices past the last leaf are not errors here: the content is 0 and the base point stays at
    // the upper end. A negative index does raise an error, as the Misuse test shows.
    EXPECT_EQ(ks.cell(ks.cells()), 0);
    EXPECT_EQ(ks.cell(ks.cells() + 5), 0);
    EXPECT_EQ(ks.basepoint(ks.cells() + 5), ks.rangeMax());

    // the tree only grows from here on
    for (int i = 0; i < 1000; i++)
        ks.collect((i * 7919) % 1009 * 0.01);
    // The added values run from 0 to at most 10.08, inside -5..15, so none is lost outside the
    // range and the total is 100 + 1000.
    EXPECT_NEAR(leafTotal(ks), 1100, 1e-9);
    expectLeavesInOrder(ks);
}

TEST(cKSplitTest, CellsSplitAtTheCriterion)
{
    // range 0..8, all values 1.0: the root cell [0,4) splits when a fifth value
    // arrives, the cell [0,2) one level down when a ninth does
    struct Step {
        // A running total, not a number to add: the loop below collects only the difference from
        // the previous step.
        int values;
        int cells;
    };
    cKSplit ks("ks");
    // A given range makes the buffer unnecessary; two leaves exist after four values, long before
    // the hundredth.
    ks.setRange(0, 8);
    int collected = 0;
    // Each pair of steps stands just before and just after a split. The fifth value opens [0,2)
    // with a count of 1, values 6 to 12 bring it to 8, and the thirteenth is its ninth, which
    // splits it.
    for (Step s : {Step{4, 2}, Step{5, 3}, Step{12, 3}, Step{13, 4}}) {
        while (collected < s.values) {
            ks.collect(1.0);
            collected++;
        }
        EXPECT_EQ(ks.cells(), s.cells) << "after " << s.values;
        if (s.values == 5) {
            const cKSplit::Grid &root = ks.rootGrid();
            const cKSplit::Grid &g = ks.grid(2);
            // A negative entry is a link rather than a count: -2 leads to grid 2.
            EXPECT_EQ(root.cells[0], -2);
            EXPECT_EQ(root.total, 5);
            EXPECT_EQ(g.parent, 1);
            EXPECT_EQ(g.reldepth, 1);
            // The four values seen before the split stay in the mother count, since their places
            // within [0,4) are no longer known. Only the fifth is counted in the new grid's cells,
            // so the total is 4 + 1.
            EXPECT_EQ(g.mother, 4);
            EXPECT_EQ(g.total, 5);
            EXPECT_EQ(g.cells[0], 1);
            EXPECT_EQ(g.cells[1], 0);
            // half of the mother count spread evenly, half as the new counts go:
            // 0.5*1*4/1 + 0.5*4/2 + 1 = 4 and 0 + 1 + 0 = 1
            EXPECT_DOUBLE_EQ(ks.realCellValue(g, 0), 4);
            EXPECT_DOUBLE_EQ(ks.realCellValue(g, 1), 1);
            std::vector<double> cells, bases;
            // Going one past the last leaf also reads the end of the range, so three leaves give
            // four entries: content 0 and base point 8 close the lists.
            for (int k = 0; k <= ks.cells(); k++) {
                cells.push_back(ks.cell(k));
                bases.push_back(ks.basepoint(k));
            }
            EXPECT_EQ(cells, (std::vector<double>{4, 1, 0, 0}));
            EXPECT_EQ(bases, (std::vector<double>{0, 2, 4, 8}));
            EXPECT_DOUBLE_EQ(ks.pdf(1.0), 4.0 / 2 / 5);  // leaf content / width / samples
            EXPECT_DOUBLE_EQ(ks.pdf(3.0), 1.0 / 2 / 5);
            EXPECT_EQ(ks.pdf(5.0), 0);
            EXPECT_EQ(ks.pdf(8.0), 0);
            EXPECT_EQ(ks.treeDepth(), 2);
        }
    }
    // The levels are now the root, the grid over [0,4) and the grid over [0,2).
    EXPECT_EQ(ks.treeDepth(), 3);
}

TEST(cKSplitTest, OtherCriteriaAndDistributions)
{
    // Static storage keeps the parameters alive for as long as the estimator may read them through
    // the pointers.
    static double three[] = {3};
    static double ratio[] = {0, 1};
    cKSplit ks("ks");
    ks.setCritFunc(critfunc_const, three);
    ks.setDivFunc(divfunc_ratio, ratio);
    ks.setRange(0, 8);
    for (int i = 0; i < 4; i++)
        ks.collect(1.0);
    // split at the 4th (count 3); share = min((4-3)/(1*3), 1) = 1/3:
    // 1/3*1*3/1 + 2/3*3/2 + 1 = 3 and 0 + 1 + 0 = 1
    ASSERT_EQ(ks.cells(), 3);
    // The two leaves still add up to 4; the share decides only how the mother count is divided
    // between them. An even share of one half would give other contents for the same values.
    EXPECT_DOUBLE_EQ(ks.cell(0), 3);
    EXPECT_DOUBLE_EQ(ks.cell(1), 1);
}

TEST(cKSplitTest, RangeExtension)
{
    struct Case {
        const char *label;
        bool extend;
        double value;
        int cells;
        double rangemin, rangemax;
        // Values that fall outside while extension is off are counted here and do not enter the
        // tree.
        unsigned long under, over;
    };
    // A new root doubles the range towards the value and adds one leaf. For 20 the range goes from
    // 0..8 to 0..16 and then 0..32, so the two leaves become four. The upper end counts as
    // outside, which is why 8 itself needs a new root.
    std::vector<Case> cases = {
        {"below: one new root", true, -3, 3, -8, 8, 0, 0},
        {"far above: two new roots", true, 20, 4, 0, 32, 0, 0},
        {"at the maximum: one new root", true, 8, 3, 0, 16, 0, 0},
        {"below, extension off", false, -3, 2, 0, 8, 1, 0},
        {"at the maximum, extension off", false, 8, 2, 0, 8, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        cKSplit ks("ks");
        ks.rangeExtension(c.extend);
        ks.setRange(0, 8);
        ks.collect(1);
        ks.collect(c.value);
        EXPECT_EQ(ks.cells(), c.cells);
        EXPECT_EQ(ks.rangeMin(), c.rangemin);
        EXPECT_EQ(ks.rangeMax(), c.rangemax);
        EXPECT_EQ(ks.underflowCell(), c.under);
        EXPECT_EQ(ks.overflowCell(), c.over);
        expectLeavesInOrder(ks);
        // Leaves, underflow and overflow together must account for both values.
        EXPECT_NEAR(leafTotal(ks), 2.0 - c.under - c.over, 1e-12);
    }

    // below the range: the old root ends up in cell 1, the value in cell 0
    cKSplit ks("ks");
    ks.setRange(0, 8);
    ks.collect(1);
    ks.collect(-3);
    const cKSplit::Grid &root = ks.rootGrid();
    // Grids keep their index when a root is added above them, so the root is not always grid 1 and
    // has to be looked up.
    EXPECT_EQ(ks.rootGridIndex(), 2);
    EXPECT_EQ(root.cells[1], -1);
    EXPECT_EQ(root.cells[0], 1);
    EXPECT_EQ(root.total, 2);
    // Depth is counted relative to the first grid. A root placed above it gets -1, and the depths
    // below need no change.
    EXPECT_EQ(root.reldepth, -1);
    // The link has to be right in both directions: the new root points down to grid 1, and grid 1
    // names the new root as its parent.
    EXPECT_EQ(ks.grid(1).parent, 2);
    EXPECT_EQ(ks.cell(0), 1);
}

TEST(cKSplitTest, GridVectorGrowsEightAtATime)
{
    cKSplit ks("ks");
    ks.setRange(0, 1);
    // Subtracting the whole part keeps each value in [0,1), so no new root is needed and all
    // further grids come from splits.
    for (int i = 0; i < 1000; i++)
        ks.collect((i * 0.618034) - std::floor(i * 0.618034));
    EXPECT_GT(ks.lastGridIndex(), 8);
    // Together the two checks allow only as much spare room as one step of growth gives. With a
    // last index of 10, a size of 16 passes and 24 does not.
    EXPECT_EQ(ks.gridVectorSize() % 8, 0);
    EXPECT_LT(ks.gridVectorSize() - ks.lastGridIndex(), 8);
    // Grid 1 starts with two leaves, and a split replaces one leaf by two.
    EXPECT_EQ(ks.cells(), ks.lastGridIndex() + 1);  // every split adds one leaf
}

TEST(cKSplitTest, Misuse)
{
    cKSplit ks("ks");
    ks.setRange(0, 1);
    // One observation is enough to close the range to changes, which the setRange() check below
    // relies on.
    ks.collect(0.5);
    MemCommBuffer buf;
    EXPECT_THAT(errorOf([&] { ks.cdf(0.5); }), HasSubstr("cdf() not implemented"));
    EXPECT_THAT(errorOf([&] { ks.netPack(&buf); }), HasSubstr("netPack() not implemented"));
    EXPECT_THAT(errorOf([&] { ks.netUnpack(&buf); }), HasSubstr("netUnpack() not implemented"));
    EXPECT_THAT(errorOf([&] { ks.cell(-1); }), HasSubstr("invalid cell index -1"));
    EXPECT_THAT(errorOf([&] { ks.basepoint(-1); }), HasSubstr("invalid basepoint index -1"));
    EXPECT_THAT(errorOf([&] { ks.setRange(0, 2); }), HasSubstr("setRange() can only be called before collecting"));

    // Without observations the queries answer 0, so callers need not check for an empty estimator,
    // and pdf() does not end up dividing by a sample count of zero.
    cKSplit fresh;
    EXPECT_EQ(fresh.pdf(1), 0);
    EXPECT_EQ(fresh.cell(0), 0);
    EXPECT_EQ(fresh.treeDepth(), 0);
}

TEST(cKSplitTest, CopiesAreIndependent)
{
    cKSplit ks("ks");
    // A setting other than the default, so that the last check can tell whether the copy took it
    // over.
    ks.rangeExtension(false);
    // 300 values are well past the 100 that fill the buffer, so a whole tree is copied and not
    // just stored observations.
    for (int i = 0; i < 300; i++)
        ks.collect((i * 13) % 97);
    std::unique_ptr<cKSplit> d(ks.dup());
    cKSplit assigned("other");
    assigned = ks;
    for (cKSplit *c : {d.get(), &assigned}) {
        ASSERT_EQ(c->cells(), ks.cells());
        for (int k = 0; k <= ks.cells(); k++) {
            EXPECT_EQ(c->cell(k), ks.cell(k));
            EXPECT_EQ(c->basepoint(k), ks.basepoint(k));
        }
    }
    // Assignment takes over the contents but leaves the target its own name.
    EXPECT_STREQ(assigned.name(), "other");
    double before = ks.cell(3);
    int cellsBefore = ks.cells();
    // These go into one spot of the copy's tree. If the grids were shared, the counts or the
    // number of leaves in ks would move with them.
    for (int i = 0; i < 200; i++)
        d->collect(3.0);
    EXPECT_EQ(ks.cell(3), before);
    EXPECT_EQ(ks.cells(), cellsBefore);
    d->collect(1e6);  // the copy kept range extension off
    EXPECT_EQ(d->overflowCell(), 1u);
}

TEST(cKSplitTest, DescriptionAndGridDump)
{
    // The app catches what is written to ev, so it has to exist before printGrids() is called.
    StatsTestApp app;
    cKSplit ks("ks");
    ks.printGrids();
    ks.setRange(0, 8);
    for (int i = 0; i < 5; i++)
        ks.collect(1);
    ks.printGrids();
    // Without the flush, text might still sit in the stream when app.output is compared.
    ev.flush();
    EXPECT_EQ(app.output, "collecting initial observations; no grids yet.\n"
                          "Range: 0...8\n"
                          "Root grid: #1\n"
                          "grid #1: parent=#0  total=5  mother=0  ( -2 0 )\n"
                          "grid #2: parent=#1  total=5  mother=4  ( 1 0 )\n");
    std::ostringstream os;
    ks.writeContents(os);
    // The description shows the estimates 4 and 1, where the grid dump shows the raw counts 1 and
    // 0. The line for 8 is the upper end of the range, not another leaf.
    EXPECT_THAT(os.str(), HasSubstr("\n  cells:\n       >=0: 4\n       >=2: 1\n       >=4: 0\n       >=8: 0\n"));

    // while buffering, the description is that of a transformed copy
    cKSplit buffering("b");
    for (double x : {1.0, 2.0, 4.0})
        buffering.collect(x);
    std::ostringstream b;
    buffering.writeContents(b);
    EXPECT_THAT(b.str(), HasSubstr("  cells:\n"));
    // Describing the object must not transform it, or looking at an estimator would end its
    // buffering early and fix its range.
    EXPECT_FALSE(buffering.transformed());
}

TEST(cKSplitFileTest, RoundTripsAndRejectsBrokenTrees)
{
    // quarter values keep the range exact in the file's six digits
    cKSplit ks("ks");
    for (int i = 0; i < 500; i++)
        ks.collect((i * 37 % 97) * 0.25 + (i % 7));
    std::string text = saveText(ks);
    EXPECT_THAT(text, HasSubstr("\t #= gridv_size\n"));
    // Parent 0 marks the root; real grids are numbered from 1.
    EXPECT_THAT(text, HasSubstr("# grid 1\n0\t #= parent\n"));

    cKSplit loaded("ks");
    loadText(loaded, text);
    // Saving again and comparing text covers every field the file holds, including those no
    // accessor shows.
    EXPECT_EQ(saveText(loaded), text);
    ASSERT_EQ(loaded.cells(), ks.cells());
    for (int k = 0; k < ks.cells(); k++)
        EXPECT_NEAR(loaded.cell(k), ks.cell(k), 1e-9);
    // Equal leaves alone would not prove a full load: later splits also depend on the raw counts,
    // mother counts and links. Feeding both the same values brings out a difference there.
    for (int i = 0; i < 100; i++) {  // and it goes on collecting alike
        ks.collect(i * 0.05);
        loaded.collect(i * 0.05);
    }
    ASSERT_EQ(loaded.cells(), ks.cells());
    for (int k = 0; k <= ks.cells(); k++) {
        EXPECT_NEAR(loaded.cell(k), ks.cell(k), 1e-9);
        EXPECT_EQ(loaded.basepoint(k), ks.basepoint(k));
    }

    cKSplit buffering("b");
    // Forty values do not fill the buffer, so this round trip covers the state before any grid
    // exists.
    for (int i = 0; i < 40; i++)
        buffering.collect(i);
    cKSplit b2("b");
    std::string btext = saveText(buffering);
    loadText(b2, btext);
    EXPECT_EQ(saveText(b2), btext);

    // a cell that points at a grid that does not hang below it
    std::string bad = text;
    // Finds the label of the first cells line, goes back to the start of that line and replaces
    // just the numbers before the label. The link -1 leads to grid 1, whose stored parent is 0, so
    // no grid can rightly claim it as a child.
    size_t pos = bad.find("#= cells[0], cells[1]");
    size_t start = bad.rfind('\n', pos) + 1;
    bad.replace(start, pos - start, "-1 0\t ");
    cKSplit broken("ks");
    EXPECT_THAT(errorOf([&] { loadText(broken, bad); }), HasSubstr("inconsistent grid tree"));
}

// Draws from a known distribution: 100,000 values from a Mersenne Twister with a fixed seed.
struct Distribution {
    const char *name;
    std::function<double(double u)> draw;  // by inversion
    // quantile is the inverse of cdf and gives the heights that the inner P² markers are compared
    // with.
    std::function<double(double)> cdf, pdf, quantile;
    double mean, variance;
};

// The exponential draw solves u = 1 - exp(-x) for x, giving x = -log(1 - u); u = 0.5 gives about
// 0.693. Inside the range the densities are the derivatives of the distribution functions next to
// them.
std::vector<Distribution> distributions()
{
    return {
        {"uniform(0,1)", [](double u) { return u; },
         [](double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }, [](double x) { return x < 0 || x >= 1 ? 0.0 : 1.0; },
         [](double p) { return p; }, 0.5, 1.0 / 12},
        {"exponential(1)", [](double u) { return -std::log(1 - u); },
         [](double x) { return x < 0 ? 0 : 1 - std::exp(-x); }, [](double x) { return x < 0 ? 0 : std::exp(-x); },
         [](double p) { return -std::log(1 - p); }, 1, 1},
    };
}

// The tolerances below are matched to this size. The standard error of a share near one half is
// sqrt(0.25 / 100000), about 0.0016; fewer values would widen it.
const int N = 100000;

// The generator is local and seeded anew on each call, so both estimators see the same uniform
// numbers, whatever other tests have drawn.
template <class Est>
void fill(Est &est, const Distribution &d)
{
    cMersenneTwister mt;
    mt.seed(2024);
    for (int i = 0; i < N; i++)
        est.collect(d.draw(mt.doubleRand()));
}

TEST(cKSplitAccuracyTest, KnownDistributions)
{
    for (const Distribution &d : distributions()) {
        SCOPED_TRACE(d.name);
        StatsTestApp app(77);
        cKSplit ks("ks");
        fill(ks, d);

        // Cumulated leaf contents against the true distribution function at
        // every leaf boundary: within 0.01 (the sampling error alone is about
        // 0.005 at 100,000 values).
        double cum = 0;
        // After leaf k is added, cum estimates how many values lie below the start of leaf k + 1,
        // hence the comparison at that base point.
        for (int k = 0; k < ks.cells(); k++) {
            cum += ks.cell(k);
            ASSERT_NEAR(cum / N, d.cdf(ks.basepoint(k + 1)), 0.01) << "leaf " << k;
        }
        // The density integrates to 1; at single points it leans on how the
        // pre-split counts were spread, so it is only within 35%.
        double integral = 0;
        // The density is constant within a leaf, so its value at the midpoint times the width is
        // the exact share of that leaf and no integration error arises.
        for (int k = 0; k < ks.cells(); k++)
            integral += ks.pdf((ks.basepoint(k) + ks.basepoint(k + 1)) / 2) * (ks.basepoint(k + 1) - ks.basepoint(k));
        EXPECT_NEAR(integral, 1, 1e-9);
        // All the points lie inside (0,1), where both true densities are above zero; a relative
        // bound would shrink to nothing at a density of 0.
        for (double x : {0.05, 0.25, 0.5, 0.75, 0.95})
            EXPECT_NEAR(ks.pdf(x), d.pdf(x), 0.35 * d.pdf(x)) << "x=" << x;

        // Draws follow the estimate: mean within 0.01 and variance within 5%.
        cStdDev draws;
        for (int i = 0; i < N; i++)
            draws.collect(ks.random());
        EXPECT_NEAR(draws.mean(), d.mean, 0.01);
        EXPECT_NEAR(draws.variance(), d.variance, 0.05 * d.variance);
    }
}

TEST(cKSplitTest, RandomBeforeTransformAndWithoutData)
{
    StatsTestApp app(5);
    cKSplit ks("ks");
    // With no data at all random() returns 0 rather than raising an error.
    EXPECT_EQ(ks.random(), 0);
    // Three values leave the estimator buffering, so draws can only repeat the stored
    // observations. With even picks, the chance that 200 draws miss a given one is (2/3)^200,
    // practically nil.
    for (double x : {2.0, 4.0, 6.0})
        ks.collect(x);
    std::set<double> seen;
    for (int i = 0; i < 200; i++)
        seen.insert(ks.random());
    EXPECT_EQ(seen, (std::set<double>{2, 4, 6}));

    cKSplit outside("o");
    outside.rangeExtension(false);
    outside.setRange(0, 1);
    // The value counts as a sample but lies in the overflow cell, so the tree has nothing to draw
    // from. Unlike the empty estimator, this case is an error.
    outside.collect(3);
    EXPECT_THAT(errorOf([&] { outside.random(); }), HasSubstr("no observations inside the range"));
}

//---- cPSquare

// 1..count in an order fixed by the seed.
std::vector<double> shuffled(int count, uint32_t seed)
{
    std::vector<double> v;
    for (int i = 1; i <= count; i++)
        v.push_back(i);
    cMersenneTwister mt;
    mt.seed(seed);
    // Fisher-Yates shuffle: from the end down, each element changes places with one at or before
    // it, so every value stays in the list exactly once.
    for (int i = count - 1; i > 0; i--)
        std::swap(v[i], v[mt.intRand(i + 1)]);
    return v;
}

TEST(cPSquareTest, FirstObservationsBecomeTheMarkers)
{
    StatsTestApp app;
    cPSquare ps("ps", 10);
    // There is no buffering phase: the estimator counts as transformed before the first value.
    EXPECT_TRUE(ps.transformed());
    // The 3 comes twice to test ties among the first markers, and the twelfth value lies below all
    // the others.
    std::vector<double> values = {5, 3, 9, 3, 1, 7, 2, 8, 6, 4, 10, 0.5};
    // observations -> cells
    std::vector<int> cells = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10};
    for (size_t i = 0; i < values.size(); i++) {
        // Ten cells need eleven markers, and random() is refused until the eleventh value has set
        // the last of them.
        if (i < 11) {
            EXPECT_THAT(errorOf([&] { ps.random(); }),
                        HasSubstr("must collect at least num_cells values before random() can be used"));
        }
        ps.collect(values[i]);
        EXPECT_EQ(ps.cells(), cells[i]) << "after " << i + 1;
        if (i == 9) {
            // ten markers in use bound nine cells; the lowest also holds the minimum
            double total = 0;
            for (int k = 0; k < ps.cells(); k++)
                total += ps.cell(k);
            EXPECT_EQ(total, 10);
            EXPECT_EQ(ps.cell(0), 2);
        }
        if (i == 10) {
            // Markers are numbered from 1. The repeated 3 occupies two of them, so neighbouring
            // heights may be equal at this stage.
            std::vector<double> q;
            for (int m = 1; m <= 11; m++)
                q.push_back(ps.markerHeight(m));
            std::vector<double> sorted(values.begin(), values.begin() + 11);
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(q, sorted);
            EXPECT_NO_THROW(ps.random());
        }
    }
    EXPECT_EQ(ps.markerHeight(1), 0.5);  // a new minimum moves marker 1
    EXPECT_EQ(ps.basepoint(0), 0.5);
    EXPECT_EQ(ps.basepoint(10), 10);
    // Indices past the end are errors here, unlike in cKSplit: ten cells allow base points 0 to 10
    // and cells 0 to 9.
    EXPECT_THAT(errorOf([&] { ps.basepoint(11); }), HasSubstr("invalid basepoint index 11"));
    EXPECT_THAT(errorOf([&] { ps.cell(10); }), HasSubstr("invalid cell index 10"));
}

TEST(cPSquareTest, MarkersStayOrdered)
{
    cPSquare ps("ps", 10);
    for (double x : shuffled(1000, 31))
        ps.collect(x);
    EXPECT_EQ(ps.markerHeight(1), 1);
    EXPECT_EQ(ps.markerHeight(11), 1000);
    EXPECT_EQ(ps.markerPosition(1), 1);
    EXPECT_EQ(ps.markerPosition(11), 1000);
    for (int i = 2; i <= 11; i++) {
        // Neighbouring positions bound the content of a cell and neighbouring heights its width,
        // so a tie in either would leave a cell empty or without width.
        EXPECT_LT(ps.markerPosition(i - 1), ps.markerPosition(i));
        EXPECT_LT(ps.markerHeight(i - 1), ps.markerHeight(i));
        // on 1..1000 the height of a marker is about its position
        EXPECT_NEAR(ps.markerHeight(i), ps.markerPosition(i), 15);
    }
}

TEST(cPSquareTest, DistributionFunctionIsMonotoneFromZeroToOne)
{
    cPSquare ps("ps", 10);
    // Squaring the values skews them, so the cells differ widely in width.
    for (double x : shuffled(1000, 7))
        ps.collect(x * x);
    double qmin = ps.markerHeight(1), qmax = ps.markerHeight(11);
    EXPECT_EQ(ps.cdf(qmin - 1), 0);
    EXPECT_EQ(ps.pdf(qmin - 1), 0);
    EXPECT_EQ(ps.cdf(qmin), 0);
    EXPECT_EQ(ps.cdf(qmax), 1);
    EXPECT_EQ(ps.cdf(qmax + 1), 1);
    EXPECT_EQ(ps.pdf(qmax), 0);
    // An inner marker's position is the number of observations up to its height. Marker 1 is left
    // out because its position would give 1/1000, while the function is set to start at 0 there.
    for (int i = 2; i <= 10; i++)
        EXPECT_DOUBLE_EQ(ps.cdf(ps.markerHeight(i)), ps.markerPosition(i) / 1000.0);
    double prev = 0;
    for (double x = qmin; x <= qmax; x += (qmax - qmin) / 997) {
        double c = ps.cdf(x);
        ASSERT_GE(c, prev) << "x=" << x;
        prev = c;
    }
    // the density integrates to the cell contents
    double integral = 0;
    for (int k = 0; k < ps.cells(); k++)
        integral += ps.pdf((ps.basepoint(k) + ps.basepoint(k + 1)) / 2) * (ps.basepoint(k + 1) - ps.basepoint(k));
    EXPECT_NEAR(integral, 1, 1e-12);

    cPSquare empty;
    EXPECT_EQ(empty.cdf(1), 0);
    EXPECT_EQ(empty.pdf(1), 0);
}

TEST(cPSquareTest, RangeSettingsMakeNoSense)
{
    std::vector<std::function<void(cPSquare &)>> calls = {
        [](cPSquare &p) { p.setRange(0, 1); },
        [](cPSquare &p) { p.setRangeAuto(10, 2); },
        [](cPSquare &p) { p.setRangeAutoLower(1, 10, 2); },
        [](cPSquare &p) { p.setRangeAutoUpper(0, 10, 2); },
        [](cPSquare &p) { p.setNumFirstVals(10); },
    };
    for (size_t i = 0; i < calls.size(); i++) {
        SCOPED_TRACE(i);
        // A new object for each call keeps one refused setting from influencing the next.
        cPSquare ps;
        EXPECT_THAT(errorOf([&] { calls[i](ps); }),
                    HasSubstr("setRange..() and setNumFirstVals() makes no sense with cPSquare"));
    }
    EXPECT_THAT(errorOf([] { cPSquare p("p", 0); }), HasSubstr("invalid number of cells 0"));
}

TEST(cPSquareTest, CopyClearAndCreationByName)
{
    cPSquare ps("ps", 5);
    for (double x : shuffled(200, 3))
        ps.collect(x);
    std::unique_ptr<cPSquare> d(ps.dup());
    // Starts with 20 cells, so the assignment also has to change the number of markers.
    cPSquare assigned("a", 20);
    assigned = ps;
    for (cPSquare *c : {d.get(), &assigned}) {
        EXPECT_EQ(c->cells(), 5);
        EXPECT_EQ(c->observations(), 200);
        for (int i = 1; i <= 6; i++)
            EXPECT_EQ(c->markerHeight(i), ps.markerHeight(i));
        // Cutting the text at num_samples leaves out what comes before it, since the target of an
        // assignment keeps its own name.
        EXPECT_EQ(saveText(*c).substr(saveText(*c).find("num_samples")), saveText(ps).substr(saveText(ps).find("num_samples")));
    }
    // A new maximum moves the copy's top marker; marker 6 of the original must stay at 200.
    d->collect(5000);
    EXPECT_EQ(ps.markerHeight(6), 200);

    ps.clearResult();
    EXPECT_EQ(ps.samples(), 0);
    EXPECT_EQ(ps.cells(), 0);
    ps.collect(3);  // still collects after clearing
    ps.collect(1);
    EXPECT_EQ(ps.cells(), 1);
    EXPECT_EQ(ps.markerHeight(1), 1);

    cPolymorphic *p = createOne("cPSquare");
    // An object created by name has ten cells, as the count below shows, and belongs to the
    // caller.
    cPSquare *byName = check_and_cast<cPSquare *>(p);
    for (int i = 0; i < 20; i++)
        byName->collect(i);
    EXPECT_EQ(byName->cells(), 10);
    delete p;
}

TEST(cPSquareTest, DescriptionListsTheMarkers)
{
    // Two cells have three markers, which the three values fill exactly: sorted heights 1, 2, 4 at
    // positions 1, 2, 3.
    cPSquare ps("ps", 2);
    for (double x : {4.0, 1.0, 2.0})
        ps.collect(x);
    std::ostringstream os;
    ps.writeContents(os);
    EXPECT_THAT(os.str(), HasSubstr("\n  The quantiles (#(sample: sample<=marker)):\n      #samples\t<=marker\n"
                                    "       1\t 1\n       2\t 2\n       3\t 4\n"));
    EXPECT_THAT(os.str(), HasSubstr("Distribution density function"));
}

TEST(cPSquareFileTest, RoundTripsAndPacks)
{
    cPSquare ps("ps", 10);
    for (double x : shuffled(333, 11))
        ps.collect(x / 3);
    std::string text = saveText(ps);
    // The arrays are saved from index 0, one before the first marker, so n[] opens with 0 and
    // marker 1's position follows.
    EXPECT_THAT(text, HasSubstr("10\t #= numcells\n333\t #= numobs\n#= n[]\n 0\n 1\n"));
    EXPECT_THAT(text, HasSubstr("#= q[]\n -1e+50\n"));

    // Created with three cells to show that loading replaces the number of cells too.
    cPSquare loaded("ps", 3);
    loadText(loaded, text);
    EXPECT_EQ(saveText(loaded), text);
    EXPECT_EQ(loaded.cells(), 10);
    // Rounding to six digits leaves a relative error of up to 5e-6, so the bound scales with the
    // value.
    for (int k = 0; k <= 10; k++)
        EXPECT_NEAR(loaded.basepoint(k), ps.basepoint(k), 1e-5 * std::fabs(ps.basepoint(k)));  // six digits

    MemCommBuffer buf;
    ps.netPack(&buf);
    cPSquare unpacked;
    unpacked.netUnpack(&buf);
    // Unread bytes would mean that packing and unpacking disagree about the fields.
    EXPECT_TRUE(buf.fullyRead());
    EXPECT_EQ(saveText(unpacked), text);

    std::string bad = text;
    bad.replace(bad.find("10\t #= numcells"), 2, "0");
    cPSquare broken("ps");
    EXPECT_THAT(errorOf([&] { loadText(broken, bad); }), HasSubstr("invalid number of cells 0"));
}

TEST(cPSquareAccuracyTest, KnownDistributions)
{
    for (const Distribution &d : distributions()) {
        SCOPED_TRACE(d.name);
        StatsTestApp app(99);
        cPSquare ps("ps", 10);
        fill(ps, d);

        // Inner markers sit on the true deciles: within 0.005 for the uniform
        // and 0.03 for the exponential (about 3 sampling standard errors at
        // the 0.9 quantile); the outer markers are the extremes.
        double tol = d.variance < 0.5 ? 0.005 : 0.03;
        for (int i = 2; i <= 10; i++)
            EXPECT_NEAR(ps.markerHeight(i), d.quantile((i - 1) / 10.0), tol) << "marker " << i;
        // Marker 1 is the smallest of 100,000 draws, so its true share is around 1e-5, far inside
        // the bound.
        EXPECT_NEAR(d.cdf(ps.markerHeight(1)), 0, 1e-3);

        // Between the inner markers the distribution function is linear:
        // within 0.015 of the true one, which is what a straight line over
        // the widest exponential decile gives away. (Above the top inner
        // marker the exponential tail is too curved for any such bound.)
        for (double x = ps.markerHeight(1); x < ps.markerHeight(10); x += 0.01)
            ASSERT_NEAR(ps.cdf(x), d.cdf(x), 0.015) << "x=" << x;

        // Draws fall below marker i with the share its position gives:
        // within 0.01 of (i-1)/10.
        std::vector<double> draws;
        for (int i = 0; i < N; i++)
            draws.push_back(ps.random());
        std::sort(draws.begin(), draws.end());
        for (int i = 2; i <= 10; i++) {
            // upper_bound() counts the draws up to and including the marker height. The cast to
            // double is needed because the division would otherwise be done in integers and give 0
            // for nearly every marker.
            double share = (std::upper_bound(draws.begin(), draws.end(), ps.markerHeight(i)) - draws.begin()) / (double)N;
            EXPECT_NEAR(share, (i - 1) / 10.0, 0.01) << "marker " << i;
        }
    }
}

}  // namespace
