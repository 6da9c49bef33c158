// The chart windows: the output vector's ring of the newest 100 values, its
// scaling and configuration, and the histogram's bars and summaries, read
// back from the window's commands and canvas.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "rovuv/chartinspectors.h"
#include "rovuv/inspector.h"
#include "rovuv/tkapp.h"
#include "rovuv/tkutil.h"
#include "sim/chistogram.h"
#include "sim/coutvector.h"
#include "tests/gui/guitestutil.h"

using ::testing::StartsWith;

namespace {

class ChartTest : public RovuvTest
{
  protected:
    std::string open(cObject *obj)
    {
        TInspector *insp = app->openInspector(obj, INSP_GRAPHICAL);
        return insp ? insp->windowPath() : "";
    }
    std::string cmd(const std::string &w, const std::string &words) { return eval("cvx_inspectorcommand " + w + " " + words); }

    std::vector<double> numbers(const std::string &text)
    {
        std::vector<double> v;
        std::istringstream in(text);
        for (double d; in >> d;)
            v.push_back(d);
        return v;
    }
};

}  // namespace

TEST_F(ChartTest, OutputVectorKeepsTheNewest100ValuesScaledToThem)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    // values recorded before the window opened are not shown
    cOutVector *v = new cOutVector("v");
    v->disable();  // the window is told of every value, written or not
    v->recordWithTimestamp(0, -7);
    std::string w = open(v);
    ASSERT_NE(w, "");
    eval("update");  // the window on the screen, its canvas of its size
    EXPECT_EQ(eval(w + ".bot.info cget -text"), "(no write since opening window)");
    EXPECT_EQ(cmd(w, "value"), "(no write since opening window)");
    EXPECT_EQ(cmd(w, "config"), "1 1 0 10 lines");

    for (int i = 1; i <= 150; i++)
        v->recordWithTimestamp(0, i);
    TOutVectorWindow *win = dynamic_cast<TOutVectorWindow *>(app->lookupInspector(v, INSP_GRAPHICAL));
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->validEntries(), 100);
    EXPECT_EQ(win->entryFromOldest(0).value1, 51);
    EXPECT_EQ(win->entryFromOldest(99).value1, 150);
    // value i names a slot of the ring: the oldest kept is the 51st value
    EXPECT_EQ(cmd(w, "value " + std::to_string(win->oldestIndex())), "t=0.0000000  ( 0.00s)  value=51");
    eval("cvx_updateinspectors");
    EXPECT_EQ(eval(w + ".bot.info cget -text"), "Last value: t=0.0000000  ( 0.00s)  value=150");
    EXPECT_EQ(cmd(w, "config"), "1 1 51 150 lines");
    // one shape per kept value, tagged with its slot
    for (int slot : {0, 49, 50, 99})
        EXPECT_EQ(eval("llength [" + w + ".main.canvas find withtag value" + std::to_string(slot) + "]"), "1") << slot;
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " value 100"), "no such value");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " value 1 2"), "wrong argcount");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " nosuch"), "");

    // a constant series: a range of a third of the value each way; a constant 0: half a unit
    for (int i = 0; i < 100; i++)
        v->recordWithTimestamp(0, 5);
    eval("cvx_updateinspectors");
    EXPECT_EQ(cmd(w, "config"), "1 1 3.33333 6.66667 lines");
    for (int i = 0; i < 100; i++)
        v->recordWithTimestamp(0, 0);
    eval("cvx_updateinspectors");
    EXPECT_EQ(cmd(w, "config"), "1 1 -0.5 0.5 lines");

    // a minimum above the maximum: both become the minimum, then widened
    cmd(w, "config 0 2.5 3 1 dots");
    EXPECT_EQ(cmd(w, "config"), "0 2.5 2 4 dots");
    // an unknown style is ignored; a time factor that is no number of seconds too
    cmd(w, "config 0 0 -1 1 zigzag");
    EXPECT_EQ(cmd(w, "config"), "0 2.5 -1 1 dots");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " config 1 2"), "wrong argcount");
    eval("cvx_updateinspectors");
    // dots: a 4 x 4 square per value, in red
    std::vector<double> dot = numbers(eval(w + ".main.canvas coords value0"));
    ASSERT_EQ(dot.size(), 4u);
    EXPECT_EQ(dot[2] - dot[0], 4);
    EXPECT_EQ(eval(w + ".main.canvas itemcget value0 -fill"), "red");

    // deleting the vector closes its window
    delete v;
    EXPECT_EQ(app->lookupInspector(v, INSP_GRAPHICAL), nullptr);
    EXPECT_EQ(eval("winfo exists " + w), "0");
}

TEST_F(ChartTest, TwoValueVectorsShowBothValues)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    cOutVector *v = new cOutVector("pair", 2);
    v->disable();
    std::string w = open(v);
    eval("update");
    v->recordWithTimestamp(0, 1, 2);
    v->recordWithTimestamp(0, 3, -4);
    eval("cvx_updateinspectors");
    EXPECT_EQ(cmd(w, "value 1"), "t=0.0000000  ( 0.00s)  val1=3  val2=-4");
    EXPECT_EQ(eval(w + ".bot.info cget -text"), "Last value: t=0.0000000  ( 0.00s)  val1=3  val2=-4");
    // the range covers both values
    EXPECT_EQ(cmd(w, "config"), "1 1 -4 3 lines");
    EXPECT_EQ(eval("lsort [lmap i [" + w + ".main.canvas find withtag value0] {" + w +
                   ".main.canvas itemcget $i -fill}]"),
              "blue red");

    // the marker at now has no label of its own (now's is there); moved, it has
    std::string texts = "llength [lsearch -all [lmap i [" + w + ".main.canvas find all] {" + w +
                        ".main.canvas type $i}] text]";
    EXPECT_EQ(eval(texts), "5");
    v->recordWithTimestamp(0.5, 0, 0);
    cmd(w, "value 2");
    eval("cvx_updateinspectors");
    EXPECT_EQ(eval(texts), "6");
    delete v;
}

TEST_F(ChartTest, HistogramDrawsItsCellsOnceTransformed)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    cDoubleHistogram *h = new cDoubleHistogram("h", 4);
    h->setRange(0, 8);
    h->setNumFirstVals(5);
    std::string w = open(h);
    ASSERT_NE(w, "");
    eval("update");
    for (int x : {1, 1, 3})
        h->collect(x);
    eval("cvx_updateinspectors");
    // still collecting: the summary only, nothing drawn
    EXPECT_EQ(eval(w + ".bot.info cget -text"), "(collecting initial values, N=3)");
    EXPECT_EQ(cmd(w, "cell"), "(collecting initial values, N=3)");
    EXPECT_EQ(eval(w + ".main.canvas find all"), "");

    for (int x : {5, 6, 7})
        h->collect(x);
    ASSERT_TRUE(h->transformed());
    eval("cvx_updateinspectors");
    EXPECT_EQ(eval(w + ".bot.info cget -text"), "Histogram: (0...8)  N=6  #cells=4");
    EXPECT_EQ(cmd(w, "cell 0"), "Cell #0:  (0...2)  n=2  PDF=0.166667");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " cell 1 2"), "wrong argcount");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " cell 9"), "(cDoubleHistogram)h: invalid basepoint index 9");

    // bars across the width less 10 on each side, the densest reaching 10 from the top
    int width = std::stoi(eval("winfo width " + w + ".main.canvas"));
    int height = std::stoi(eval("winfo height " + w + ".main.canvas"));
    ASSERT_GT(width, 100);
    std::vector<double> first = numbers(eval(w + ".main.canvas coords cell0"));
    std::vector<double> last = numbers(eval(w + ".main.canvas coords cell3"));
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(first[0], 10);
    EXPECT_EQ(last[2], width - 10);
    // cells 0 and 3 hold two values each, the densest: from the bottom (less 10) up to 10
    EXPECT_EQ(first[1], 10);
    EXPECT_EQ(first[3], height - 10);
    EXPECT_EQ(eval(w + ".main.canvas itemcget cell1 -fill"), "black");
    // the axis and the highest density come with every drawing, the summary changed or not
    for (int i = 0; i < 2; i++) {
        eval("cvx_updateinspectors; update");
        EXPECT_EQ(eval(w + ".main.canvas itemcget axislabel -text"), "highest density 0.1667") << i;
        EXPECT_EQ(eval("llength [" + w + ".main.axis find withtag all]"), "11") << i;  // a line, 5 ticks, 5 values
    }
    delete h;
}
