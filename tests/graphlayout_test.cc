// The spring-embedder layout: edge lengths, the degenerate inputs, the area
// modes, reproducibility (with a few positions pinned down, so that any
// change of behaviour shows) and the progress drawing through Tcl.
#include <gtest/gtest.h>

#include <tcl.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rovuv/graphlayout.h"

namespace {

// The layouter only uses module pointers as keys; distinct addresses will do.
char keyStorage[256];
cModule *mod(int i)
{
    return reinterpret_cast<cModule *>(&keyStorage[i]);
}

std::pair<int, int> pos(GraphLayouter &l, int i)
{
    int x, y;
    l.nodePosition(mod(i), x, y);
    return {x, y};
}

std::vector<std::pair<int, int>> positions(GraphLayouter &l, int n)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < n; i++)
        v.push_back(pos(l, i));
    return v;
}

// Five 40x24 boxes: a triangle with a tail, and one loose node; the way the
// module window lays out a compound module (scaled into 740x500, border 50).
void buildTriangle(BasicSpringEmbedderLayout &l, int seed)
{
    l.setSeed(seed);
    l.setScaleToArea(740, 500, 50);
    for (int i = 0; i < 5; i++)
        l.addFreeNode(mod(i), 40, 24);
    l.connectNodes(mod(0), mod(1), 0);
    l.connectNodes(mod(1), mod(2), 0);
    l.connectNodes(mod(2), mod(0), 0);
    l.connectNodes(mod(2), mod(3), 0);
}

// Every kind of node, confined to an area: a pinned node, a vector of three
// on one anchor, a one-element anchor, two free nodes.
void buildMixed(BasicSpringEmbedderLayout &l)
{
    l.setSeed(7);
    l.setConfineToArea(400, 300, 10);
    l.addPinnedNode(mod(0), 100, 100, 40, 24);
    l.addNodeOnAnchor(mod(1), "v", 0, 0, 32, 32);
    l.addNodeOnAnchor(mod(2), "v", 80, 0, 32, 32);
    l.addNodeOnAnchor(mod(3), "v", 160, 0, 32, 32);
    l.addFreeNode(mod(4), 60, 60);
    l.addNodeOnAnchor(mod(5), "w", 0, 0, 20, 20);
    l.addFreeNode(mod(6), 40, 24);
    l.connectNodes(mod(4), mod(0), 0);
    l.connectNodes(mod(4), mod(2), 30);
    l.connectNodes(mod(5), mod(4), 0);
}

// The generator's draws after `skip` others, from a seed.
std::vector<double> draws(int seed, int skip, int count)
{
    long long s = seed;
    std::vector<double> v;
    for (int i = 0; i < skip + count; i++) {
        s = s * 16807 % 2147483647;
        if (i >= skip)
            v.push_back(s / 2147483647.0);
    }
    return v;
}

TEST(GraphLayout, EdgeLengthAddsTheSmallerSideOfEachBox)
{
    struct Case
    {
        int defaultLen, fromW, fromH, toW, toH, len, expected;
    } cases[] = {
        {40, 40, 24, 40, 24, 0, 88},    // 40 + 24 + 24
        {40, 40, 24, 40, 24, -5, 88},   // non-positive: the default
        {40, 40, 24, 40, 24, 10, 58},
        {60, 40, 24, 40, 24, 0, 108},
        {40, 30, 50, 40, 24, 0, 94},    // 40 + 30 + 24
        {40, 41, 25, 41, 25, 0, 88},    // half sizes are whole numbers
        {40, 0, 0, 0, 0, 0, 40},
    };
    for (const Case &c : cases) {
        BasicSpringEmbedderLayout l;
        l.setDefaultEdgeLength(c.defaultLen);
        l.addFreeNode(mod(0), c.fromW, c.fromH);
        l.addFreeNode(mod(1), c.toW, c.toH);
        l.connectNodes(mod(0), mod(1), c.len);
        EXPECT_EQ(c.expected, l.edgeLength(0)) << "len " << c.len << ", boxes " << c.fromW << "x"
                                               << c.fromH << " and " << c.toW << "x" << c.toH;
    }
}

TEST(GraphLayout, SpringSettlesAtItsLength)
{
    for (int len : {0, 10, 200}) {
        BasicSpringEmbedderLayout l;
        l.setRepulsionCoefficient(0);
        l.addFreeNode(mod(0), 40, 24);
        l.addFreeNode(mod(1), 40, 24);
        l.connectNodes(mod(0), mod(1), len);
        l.runLayout();
        auto a = pos(l, 0), b = pos(l, 1);
        double d = std::hypot(a.first - b.first, a.second - b.second);
        // Positions are truncated towards zero: up to 1 per coordinate and
        // node off, and a node on either side of 0 widens that.
        EXPECT_NEAR(l.edgeLength(0), d, 3) << "len " << len;
        EXPECT_LT(l.iterationsDone(), 499) << "settled before the iteration limit";
    }
}

TEST(GraphLayout, UnknownModulesAreRejected)
{
    BasicSpringEmbedderLayout l;
    l.addFreeNode(mod(0), 40, 24);
    EXPECT_THROW(l.connectNodes(mod(0), mod(1), 0), std::invalid_argument);
    int x, y;
    EXPECT_THROW(l.nodePosition(mod(1), x, y), std::invalid_argument);
    EXPECT_EQ(0, l.edgeCount());
}

// With nothing to move, nothing moves and nothing is drawn.
TEST(GraphLayout, NothingToLayOut)
{
    Tcl_FindExecutable(nullptr);
    Tcl_Interp *interp = Tcl_CreateInterp();
    ASSERT_EQ(TCL_OK, Tcl_Eval(interp, "set calls {}; proc .c {args} {lappend ::calls $args};"
                                       "proc layouter_debugDraw_finish {args} {lappend ::calls $args}"));
    {
        BasicSpringEmbedderLayout empty;
        empty.setDebugDrawing(interp, ".c");
        empty.runLayout();
    }
    BasicSpringEmbedderLayout l;
    l.setDebugDrawing(interp, ".c");
    l.setScaleToArea(740, 500, 50);
    l.addPinnedNode(mod(0), 10, 20, 40, 24);
    l.addPinnedNode(mod(1), -30, 400, 40, 24);
    l.connectNodes(mod(0), mod(1), 0);
    l.runLayout();
    EXPECT_EQ(0, l.iterationsDone());
    EXPECT_EQ(std::make_pair(10, 20), pos(l, 0));
    EXPECT_EQ(std::make_pair(-30, 400), pos(l, 1));
    EXPECT_STREQ("", Tcl_GetVar(interp, "calls", TCL_GLOBAL_ONLY));
    Tcl_DeleteInterp(interp);
}

// A free node that starts on top of a pinned one (closer than 1 in both
// coordinates) is pushed away by a random amount rather than by 0/0.
TEST(GraphLayout, CoincidentNodesArePushedApart)
{
    for (int seed : {1, 99, 4711}) {
        // The free node starts at 100 times the 4th and 5th draw.
        std::vector<double> r = draws(seed, 3, 2);
        int px = (int)std::lround(100 * r[0]), py = (int)std::lround(100 * r[1]);
        BasicSpringEmbedderLayout l;
        l.setSeed(seed);
        l.addPinnedNode(mod(0), px, py, 40, 24);
        l.addFreeNode(mod(1), 40, 24);
        l.runLayout();
        auto p = pos(l, 1);
        double d = std::hypot(p.first - px, p.second - py);
        EXPECT_GT(d, 50) << "seed " << seed << ": free node at " << p.first << "," << p.second;
        EXPECT_LT(d, 1000) << "seed " << seed;
    }
}

TEST(GraphLayout, SameInputSameResultNewSeedNewResult)
{
    BasicSpringEmbedderLayout a, b, c;
    buildTriangle(a, 1);
    buildTriangle(b, 1);
    buildTriangle(c, 2);
    a.runLayout();
    b.runLayout();
    c.runLayout();
    EXPECT_EQ(positions(a, 5), positions(b, 5));
    EXPECT_NE(positions(a, 5), positions(c, 5));

    // The seed is the state of the generator: it moves on with every layout.
    int after = a.seed();
    EXPECT_NE(1, after);
    BasicSpringEmbedderLayout d;
    buildTriangle(d, after);
    d.runLayout();
    EXPECT_NE(positions(a, 5), positions(d, 5));
}

// Positions that the layout gives today. They were checked against a
// separate implementation of the same algorithm; if they change, the
// pictures of every saved model change with them.
TEST(GraphLayout, KnownPositions)
{
    BasicSpringEmbedderLayout tri;
    buildTriangle(tri, 1);
    tri.runLayout();
    EXPECT_EQ(154, tri.iterationsDone());
    std::vector<std::pair<int, int>> expectTri = {{70, 151}, {74, 62}, {151, 110}, {242, 111}, {123, 237}};
    EXPECT_EQ(expectTri, positions(tri, 5));

    BasicSpringEmbedderLayout mixed;
    buildMixed(mixed);
    mixed.runLayout();
    EXPECT_EQ(499, mixed.iterationsDone());
    std::vector<std::pair<int, int>> expectMixed = {{100, 100}, {10, 298}, {90, 298}, {170, 298},
                                                    {20, 195},  {10, 73},  {144, 10}};
    EXPECT_EQ(expectMixed, positions(mixed, 7));
}

// Centres are scaled into the area (the boxes keep their size); the
// picture is shrunk, never enlarged.
TEST(GraphLayout, ScaleToAreaShrinksIntoTheBorder)
{
    auto build = [](BasicSpringEmbedderLayout &l) {
        for (int i = 0; i < 20; i++)
            l.addFreeNode(mod(i), 20, 10);
        for (int i = 1; i < 20; i++)
            l.connectNodes(mod(i - 1), mod(i), 100);
    };
    auto extent = [](const std::vector<std::pair<int, int>> &ps) {
        int x1 = 1 << 30, y1 = 1 << 30, x2 = -x1, y2 = -y1;
        for (auto p : ps) {
            x1 = std::min(x1, p.first), x2 = std::max(x2, p.first);
            y1 = std::min(y1, p.second), y2 = std::max(y2, p.second);
        }
        return std::vector<int>{x1, y1, x2, y2};
    };
    BasicSpringEmbedderLayout free, big, small;
    build(free);
    build(big);
    build(small);
    big.setScaleToArea(5000, 5000, 50);
    small.setScaleToArea(200 + 2 * 20, 150 + 2 * 20, 20);
    free.runLayout();
    big.runLayout();
    small.runLayout();

    std::vector<int> f = extent(positions(free, 20)), b = extent(positions(big, 20)),
                     s = extent(positions(small, 20));
    ASSERT_GT(f[2] - f[0], 200);
    ASSERT_GT(f[3] - f[1], 150);
    // Room enough: moved so that the box edges touch the border, not enlarged.
    EXPECT_NEAR(50 + 10, b[0], 1);
    EXPECT_NEAR(50 + 5, b[1], 1);
    EXPECT_NEAR(f[2] - f[0], b[2] - b[0], 1);
    EXPECT_NEAR(f[3] - f[1], b[3] - b[1], 1);
    // Too little room: every centre inside the area within the border.
    EXPECT_GE(s[0], 20);
    EXPECT_GE(s[1], 20);
    EXPECT_LE(s[2], 220);
    EXPECT_LE(s[3], 170);
    EXPECT_GT(s[2] - s[0], 178);  // 200 less one box, less truncation
    EXPECT_GT(s[3] - s[1], 138);
}

// Anchored nodes (rows, rings) are only moved into place, never squeezed:
// the result equals the unconstrained one, shifted so that the leftmost and
// topmost box edges touch the border.
TEST(GraphLayout, ScaleToAreaWithAnchorsOnlyShifts)
{
    auto build = [](BasicSpringEmbedderLayout &l) {
        l.setSeed(3);
        for (int i = 0; i < 6; i++)
            l.addNodeOnAnchor(mod(i), "row", 300 * i, 0, 40, 24);  // 1540 wide
        l.addFreeNode(mod(6), 60, 40);
        l.connectNodes(mod(6), mod(2), 0);
    };
    BasicSpringEmbedderLayout free, scaled;
    build(free);
    build(scaled);
    scaled.setScaleToArea(740, 500, 50);
    free.runLayout();
    scaled.runLayout();

    auto f = positions(free, 7), s = positions(scaled, 7);
    int left = 1 << 30, top = 1 << 30;
    for (int i = 0; i < 7; i++) {
        int hw = i < 6 ? 20 : 30, hh = i < 6 ? 12 : 20;
        left = std::min(left, s[i].first - hw);
        top = std::min(top, s[i].second - hh);
        // Same shape: each node keeps its distance to node 0 (up to truncation).
        EXPECT_NEAR(f[i].first - f[0].first, s[i].first - s[0].first, 1) << i;
        EXPECT_NEAR(f[i].second - f[0].second, s[i].second - s[0].second, 1) << i;
    }
    EXPECT_NEAR(50, left, 1);
    EXPECT_NEAR(50, top, 1);
    EXPECT_EQ(1500, s[5].first - s[0].first);
}

// A wide, flat area: anchors and free nodes stay inside it, x within the
// horizontal range and y within the vertical one.
TEST(GraphLayout, ConfineToAreaClampsEachCoordinateToItsOwnRange)
{
    BasicSpringEmbedderLayout l;
    l.setSeed(5);
    l.setConfineToArea(1000, 10, 0);   // x in [0, 1000], y in [0, 10]
    for (int i = 0; i < 6; i++)
        l.addNodeOnAnchor(mod(i), std::string(1, char('a' + i)).c_str(), 0, 0, 20, 20);
    for (int i = 6; i < 9; i++)
        l.addFreeNode(mod(i), 20, 20);
    l.runLayout();
    int xmin = 1 << 30, xmax = -xmin;
    for (auto p : positions(l, 9)) {
        EXPECT_GE(p.first, 0);
        EXPECT_LE(p.first, 1000);
        EXPECT_GE(p.second, 0);
        EXPECT_LE(p.second, 10);
        xmin = std::min(xmin, p.first);
        xmax = std::max(xmax, p.first);
    }
    EXPECT_GT(xmax - xmin, 100) << "repulsion spreads the nodes along the wide side";
}

class GraphLayoutDrawing : public ::testing::Test
{
  protected:
    Tcl_Interp *interp = nullptr;

    void SetUp() override
    {
        Tcl_FindExecutable(nullptr);
        interp = Tcl_CreateInterp();
        ASSERT_EQ(TCL_OK, Tcl_Eval(interp, "set calls {}\n"
                                           "proc layouter_debugDraw_finish {c msg} {lappend ::calls [list finish $c $msg]}"));
    }
    void TearDown() override { Tcl_DeleteInterp(interp); }

    // A canvas command that records its calls, under the given name.
    void fakeCanvas(const std::string &name, const std::string &body = "")
    {
        Tcl_Obj *script = Tcl_NewListObj(0, nullptr);
        Tcl_IncrRefCount(script);
        const std::string procBody = body + "\nlappend ::calls $args";
        for (const char *w : {"proc", name.c_str(), "args", procBody.c_str()})
            Tcl_ListObjAppendElement(nullptr, script, Tcl_NewStringObj(w, -1));
        ASSERT_EQ(TCL_OK, Tcl_EvalObjEx(interp, script, 0)) << Tcl_GetStringResult(interp);
        Tcl_DecrRefCount(script);
    }

    std::vector<std::string> calls()
    {
        std::vector<std::string> v;
        Tcl_Obj *list = Tcl_GetVar2Ex(interp, "calls", nullptr, TCL_GLOBAL_ONLY);
        int n = 0;
        Tcl_Obj **items;
        Tcl_ListObjGetElements(nullptr, list, &n, &items);
        for (int i = 0; i < n; i++)
            v.push_back(Tcl_GetString(items[i]));
        return v;
    }

    // Two connected nodes and a loose one, for 11 steps: drawn after step 5 and 10.
    void layOut(const char *canvas)
    {
        BasicSpringEmbedderLayout l;
        l.setDebugDrawing(interp, canvas);
        l.setMaxIterations(12);
        l.addFreeNode(mod(0), 40, 24);
        l.addFreeNode(mod(1), 40, 24);
        l.addFreeNode(mod(2), 30, 30);
        l.connectNodes(mod(0), mod(1), 0);
        l.runLayout();
        EXPECT_EQ(11, l.iterationsDone());
    }
};

TEST_F(GraphLayoutDrawing, DrawsEveryFifthStepAndClearsAtTheEnd)
{
    fakeCanvas(".c");
    layOut(".c");
    std::vector<std::string> c = calls();
    ASSERT_EQ(2 * 7 + 4u, c.size());
    for (int k = 0; k < 2; k++) {
        const std::string *s = &c[7 * k];
        EXPECT_EQ("delete all", s[0]);
        // Boxes in the colour of their component (0 black, 1 red), edges in
        // the colour of their from-node.
        const char *colour[3] = {"black", "black", "red"};
        const double size[3][2] = {{40, 24}, {40, 24}, {30, 30}};
        for (int i = 0; i < 3; i++) {
            double x1, y1, x2, y2;
            char col[16], tag[16];
            ASSERT_EQ(6, sscanf(s[1 + i].c_str(), "create rectangle %lf %lf %lf %lf -outline %15s -tag %15s",
                                &x1, &y1, &x2, &y2, col, tag)) << s[1 + i];
            EXPECT_STREQ(colour[i], col);
            EXPECT_STREQ("node", tag);
            EXPECT_NEAR(size[i][0], x2 - x1, 0.01);
            EXPECT_NEAR(size[i][1], y2 - y1, 0.01);
        }
        EXPECT_EQ(0u, s[4].find("create line ")) << s[4];
        EXPECT_NE(std::string::npos, s[4].find(" -fill black")) << s[4];
        EXPECT_EQ("raise node", s[5]);
        EXPECT_EQ(std::string("finish .c {after step ") + (k ? "10" : "5") + "}", s[6]);
    }
    EXPECT_EQ("delete all", c[14]);
    EXPECT_EQ("config -scrollregion {0 0 1 1}", c[15]);
    EXPECT_EQ("xview moveto 0", c[16]);
    EXPECT_EQ("yview moveto 0", c[17]);
}

// The canvas path reaches Tcl as one word, whatever characters it holds.
TEST_F(GraphLayoutDrawing, CanvasPathIsOneWord)
{
    fakeCanvas("[x] $y;z");
    layOut("[x] $y;z");
    std::vector<std::string> c = calls();
    ASSERT_EQ(2 * 7 + 4u, c.size());
    EXPECT_EQ("finish {[x] $y;z} {after step 5}", c[6]);
}

// When the canvas refuses to be cleared, that step draws nothing more.
TEST_F(GraphLayoutDrawing, FailedClearSkipsTheStep)
{
    fakeCanvas(".c", "if {$args eq {delete all}} {error {no such canvas}}");
    testing::internal::CaptureStderr();
    layOut(".c");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("no such canvas")) << err;
    std::vector<std::string> c = calls();
    // Only the final script gets past its first command... which fails too.
    EXPECT_TRUE(c.empty()) << c.size();
}

} // namespace
