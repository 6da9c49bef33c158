// The graphical module window, the gate window and the animation, on small
// NED networks of the nodes below: where submodules land (read back from the
// canvas), arrow end points, the question before drawing huge modules,
// redraws after changes during the run, parameters in display strings, and
// the order of the animation calls for sends through compound modules,
// direct sends and method calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "rovuv/graphicalmodwindow.h"
#include "rovuv/inspector.h"
#include "rovuv/tkapp.h"
#include "rovuv/tkutil.h"
#include "sim/ccomponenttype.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cmodule.h"
#include "sim/cpar.h"
#include "sim/cqueue.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "tests/gui/guitestutil.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A node that does one thing at t=1, by its "action" parameter: "send" a
// message on out[0], "direct" (sendDirect to the gate "direct" of the module
// whose path is "target"), "call" the target's ping(), or "spawn" a new
// sibling; "" does nothing.
class MwNode : public cSimpleModule
{
  public:
    MwNode() : cSimpleModule(0) {}
    void ping() { Enter_Method("ping()"); }

  protected:
    void initialize() override
    {
        if (*par("action").stringValue())
            scheduleAt(1, new cMessage("go"));
    }
    void handleMessage(cMessage *msg) override
    {
        bool self = msg->arrivalGateId() < 0;
        delete msg;
        if (!self)
            return;
        std::string action = par("action").stringValue();
        cModule *target = simulation.moduleByPath(par("target").stringValue());
        if (action == "send")
            send(new cMessage("pkt"), "out", 0);
        else if (action == "direct")
            sendDirect(new cMessage("direct"), 0.5, target, "direct");
        else if (action == "call")
            dynamic_cast<MwNode &>(*target).ping();
        else if (action == "spawn")
            findModuleType("MwPlain")->createScheduleInit("extra", parentModule());
    }
};

// Nothing but gates (and, for the queue tests, a queue of three jobs).
class MwPlain : public cSimpleModule
{
  public:
    MwPlain() : cSimpleModule(0) {}
};

class MwQueueHolder : public cSimpleModule
{
    cQueue queue;

  public:
    MwQueueHolder() : cSimpleModule(0), queue("jobs") {}

  protected:
    void initialize() override
    {
        for (int i = 0; i < 3; i++)
            queue.insert(new cMessage("job"));
    }
};

Define_Module(MwNode);
Define_Module(MwPlain);
Define_Module(MwQueueHolder);

const char *const nodeTypes =
    "simple MwNode\n"
    "    parameters:\n"
    "        action: string, target: string;\n"
    "    gates:\n"
    "        in: in[], direct;\n"
    "        out: out[];\n"
    "endsimple\n"
    "simple MwPlain\n"
    "    gates:\n"
    "        in: in[];\n"
    "        out: out[];\n"
    "endsimple\n"
    "simple MwQueueHolder\n"
    "endsimple\n";

class ModWindowTest : public RovuvTest
{
  protected:
    // Sets up the network of the NED text (with the node types above).
    void startNed(const std::string &ned, const std::string &network, const std::string &ini = "")
    {
        writeFileText(dir + "/net.ned", std::string(nodeTypes) + ned);
        ASSERT_TRUE(startApp("[General]\nnetwork = " + network + "\npreload-ned-files = net.ned\n" + ini));
        eval("cvx_newrun 1");
        ASSERT_EQ(state(), "SIM_NEW") << messageBoxes();
        // the questions before large drawings are answered and recorded
        eval("set ::test_asked {}; set ::test_answer yes\n"
             "proc tk_messageBox {args} {lappend ::test_asked $args; return $::test_answer}");
    }

    std::string ref(const std::string &path) { return eval("cvx_modulebypath {" + path + "}"); }

    // Opens the graphical window of a module; its window name.
    // Opens the graphical window of a module, drawn (the first drawing comes
    // when Tk is idle); its window name.
    std::string openWindow(const std::string &path)
    {
        std::string w = eval("cvx_inspect " + ref(path) + " 2");
        eval("update idletasks");
        return w;
    }

    TGraphicalModWindow *window(const std::string &path)
    {
        return dynamic_cast<TGraphicalModWindow *>(app->lookupInspector(simulation.moduleByPath(path.c_str()), INSP_GRAPHICAL));
    }

    std::vector<double> numbers(const std::string &text)
    {
        std::vector<double> v;
        std::istringstream in(text);
        for (double d; in >> d;)
            v.push_back(d);
        return v;
    }

    // The centre of a submodule's box (or icon) on the window's canvas.
    std::pair<double, double> centre(const std::string &w, const std::string &path)
    {
        std::string r = ref(path);
        std::vector<double> c = numbers(eval(w + ".c coords {box&&" + r + "}"));
        if (c.size() == 4)
            return {(c[0] + c[2]) / 2, (c[1] + c[3]) / 2};
        c = numbers(eval(w + ".c coords {icon&&" + r + "}"));
        EXPECT_EQ(c.size(), 2u) << path;
        return c.size() == 2 ? std::make_pair(c[0], c[1]) : std::make_pair(-1.0, -1.0);
    }
};

typedef std::pair<double, double> XY;

}  // namespace

//---- placement

TEST_F(ModWindowTest, SubmodulesLandWhereTheirDisplayStringsSay)
{
    startNed("module MwPlace\n"
             "    submodules:\n"
             "        row: MwPlain[4];\n"
             "            display: \"p=10,20,row;b=40,24\";\n"
             "        ring: MwPlain[4];\n"
             "            display: \"p=,,ring;b=40,24\";\n"
             "        col: MwPlain[3];\n"
             "            display: \"p=500,20,column\";\n"
             "        mat: MwPlain[7];\n"
             "            display: \"p=600,100,matrix,3,50,30\";\n"
             "        exact: MwPlain;\n"
             "            display: \"p=700,100,exact,5,-5\";\n"
             "        noicon: MwPlain;\n"
             "            display: \"p=300,300;i=no/such_icon\";\n"
             "        emptyicon: MwPlain;\n"
             "            display: \"p=400,300;i=\";\n"
             "        server: MwPlain;\n"
             "            display: \"p=800,300;i=device/server_l\";\n"
             "        nomatrix: MwPlain[2];\n"
             "            display: \"p=900,20,m,0\";\n"
             "endmodule\n"
             "network mwplace : MwPlace\n"
             "endnetwork\n",
             "mwplace");
    std::string w = openWindow("mwplace");
    ASSERT_NE(w, "");
    EXPECT_EQ(numMessageBoxes(), 0) << messageBoxes();

    for (int k = 0; k < 4; k++)
        EXPECT_EQ(centre(w, "mwplace.row[" + std::to_string(k) + "]"), XY(10 + 80 * k, 20)) << k;
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(centre(w, "mwplace.col[" + std::to_string(k) + "]"), XY(500, 20 + 48 * k)) << k;
    for (int k = 0; k < 7; k++)
        EXPECT_EQ(centre(w, "mwplace.mat[" + std::to_string(k) + "]"), XY(600 + 50 * (k % 3), 100 + 30 * (k / 3))) << k;
    EXPECT_EQ(centre(w, "mwplace.exact"), XY(705, 95));
    // a matrix of no columns has one
    EXPECT_EQ(centre(w, "mwplace.nomatrix[1]"), XY(900, 68));

    // a ring without a position: the layout places the ring, the offsets keep
    // its shape (rx = ry = 4 * (40 + 24) / 4 = 64; floor(64 - 64 sin(pi))
    // lands one short of 64)
    TGraphicalModWindow *win = window("mwplace");
    ASSERT_NE(win, nullptr);
    SubmoduleCoords c0 = win->submoduleCoords(simulation.moduleByPath("mwplace.ring[0]"));
    EXPECT_EQ(c0.x, 64);
    EXPECT_EQ(c0.y, 0);
    EXPECT_FALSE(c0.explicitPosition);
    EXPECT_TRUE(c0.obeysLayout);
    XY r0 = centre(w, "mwplace.ring[0]");
    for (int k = 1; k < 4; k++) {
        XY rk = centre(w, "mwplace.ring[" + std::to_string(k) + "]");
        double a = 2 * M_PI * k / 4;
        XY offset(floor(64 - 64 * sin(a)) - 64, floor(64 - 64 * cos(a)));
        EXPECT_EQ(XY(rk.first - r0.first, rk.second - r0.second), offset) << k;
    }
    // one of them a pixel short: sin(pi) is not quite 0
    EXPECT_EQ(centre(w, "mwplace.ring[2]").first - r0.first, -1);

    // a missing or unnamed icon takes 32 x 32 and shows the placeholder
    for (const char *path : {"mwplace.noicon", "mwplace.emptyicon"}) {
        SubmoduleCoords c = win->submoduleCoords(simulation.moduleByPath(path));
        EXPECT_EQ(c.sx, 32) << path;
        EXPECT_EQ(c.sy, 32) << path;
        EXPECT_EQ(eval(w + ".c itemcget {icon&&" + ref(path) + "} -image"), "placeholder") << path;
    }
    SubmoduleCoords server = win->submoduleCoords(simulation.moduleByPath("mwplace.server"));
    EXPECT_EQ(server.sx, 60);
    EXPECT_EQ(server.sy, 60);
    EXPECT_EQ(eval(w + ".c itemcget {icon&&" + ref("mwplace.server") + "} -image"), "device/server_l");
    EXPECT_EQ(eval("cvx_inspectorcommand " + w + " submodulecount"), "24");
}

TEST_F(ModWindowTest, BadLayoutNamesAndParameterReferences)
{
    startNed("module MwPars\n"
             "    parameters:\n"
             "        x0: numeric, label: string;\n"
             "    submodules:\n"
             "        a: MwPlain;\n"
             "            display: \"p=$x0,30;b=40,24\";\n"
             "        b: MwPlain;\n"
             "            display: \"p=100,100,sideways\";\n"
             "endmodule\n"
             "network mwpars : MwPars\n"
             "    parameters:\n"
             "        x0 = 55, label = \"hello\";\n"
             "endnetwork\n",
             "mwpars");
    std::string w = openWindow("mwpars");
    EXPECT_EQ(centre(w, "mwpars.a"), XY(55, 30));
    // the bad layout is reported at every placement and leaves the base position
    EXPECT_THAT(lastMessageBoxText(),
                "Error: invalid layout `sideways' in `p' tag of display string \"p=100,100,sideways\"");
    EXPECT_EQ(centre(w, "mwpars.b"), XY(100, 100));

    std::string a = ref("mwpars.a");
    EXPECT_EQ(eval("cvx_inspectorcommand " + w + " dispstrpar " + a + " x0 1"), "55");
    EXPECT_EQ(eval("cvx_inspectorcommand " + w + " dispstrpar " + a + " label 1"), "hello");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " dispstrpar " + a + " x0 0"),
              "module `mwpars.a' has no parameter `x0'");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " dispstrpar " + a + " nosuch 1"),
              "module `mwpars.a' and its parent have no parameter `nosuch'");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " dispstrpar " + a + " x0"), "wrong number of args");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " dispstrpar ptr0 x0 1"), "null or malformed pointer");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w), "wrong number of args");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " nosuchcommand"), "");

    // a reference to a missing parameter fails the relayout with the kernel's message
    simulation.moduleByPath("mwpars.a")->setDisplayString("p=$nosuch,1");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " relayout"),
              "module `mwpars.a' and its parent have no parameter `nosuch'");
}

TEST_F(ModWindowTest, ArrowEndPointsBetweenBoxes)
{
    startNed("module MwArrows\n"
             "    submodules:\n"
             "        a: MwPlain;\n"
             "            display: \"p=100,100;b=40,24\";\n"
             "        b: MwPlain;\n"
             "            display: \"p=300,100;b=40,24\";\n"
             "    connections nocheck:\n"
             "        a.out++ --> b.in++;\n"
             "endmodule\n"
             "network mwarrows : MwArrows\n"
             "endnetwork\n",
             "mwarrows");
    std::string w = openWindow("mwarrows");
    cGate *gate = simulation.moduleByPath("mwarrows.a")->gate("out", 0);
    std::string line = eval(w + ".c coords {conn&&" + ptrToStr(gate) + "}");
    EXPECT_EQ(numbers(line), (std::vector<double>{120, 100, 280, 100}));

    struct Case {
        const char *words;
        const char *result;
    };
    const Case cases[] = {
        // the edge case: side by side, equal heights, mode a
        {"0 0 40 24  100 0 140 24  0 1 0 1  a - - - -", "40 12 100 12"},
        // the destination to the left: from the source's left edge
        {"100 0 140 24  0 0 40 24  0 1 0 1  - - - - -", "100 12 40 12"},
        // one above the other
        {"0 0 40 24  0 100 40 124  0 1 0 1  a - - - -", "20 24 20 100"},
        // gate 1 of 3 sits at the middle of the side
        {"0 0 40 40  100 0 140 40  1 3 0 1  a - - - -", "40 20 100 20"},
        // diagonal: clipped at both borders along the centre line
        {"0 0 40 40  100 100 140 140  0 1 0 1  a - - - -", "40 40 100 100"},
        // a module connected to itself: a wide one across, a tall one downwards
        {"0 0 40 24  0 0 40 24  0 1 0 1  a - - - -", "20 0 20 24"},
        {"0 0 24 40  0 0 24 40  0 1 0 1  a - - - -", "0 20 24 20"},
        // from the enclosing frame to a submodule near its top edge
        {"0 0 400 300  100 20 140 44  0 1 0 1  a - - - -", "120 0 120 20"},
        // ... near its right edge, and out of a submodule near the left edge
        {"0 0 400 300  350 100 390 124  0 1 0 1  a - - - -", "400 112 390 112"},
        {"10 100 50 124  0 0 400 300  0 1 0 1  a - - - -", "10 112 0 112"},
        // mode m with anchors: from the source's right edge centre to the
        // destination's top left corner
        {"0 0 40 40  100 100 140 140  0 1 0 1  m 100 50 0 0", "40 20 100 100"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval("cvx_inspectorcommand " + w + " arrowcoords " + c.words), c.result) << c.words;
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " arrowcoords 0 0 40 24 100 0 140 24 0 1 0 1 x - - - -"),
              "mode must be one of (a,m,n,e,w,s)");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " arrowcoords 0 0 40 24"), "17 args expected");
}

TEST_F(ModWindowTest, HugeModulesAskBeforeDrawingAndDecliningLeavesTheCanvasEmpty)
{
    startNed("module MwHuge\n"
             "    submodules:\n"
             "        s: MwPlain[1001];\n"
             "endmodule\n"
             "network mwhuge : MwHuge\n"
             "endnetwork\n"
             "module MwGates\n"
             "    submodules:\n"
             "        g: MwPlain[10];\n"
             "            gatesizes:\n"
             "                in[401];\n"
             "endmodule\n"
             "network mwgates : MwGates\n"
             "endnetwork\n",
             "mwhuge");
    eval("set ::test_answer no");
    std::string w = openWindow("mwhuge");
    ASSERT_NE(w, "");
    EXPECT_EQ(eval("llength $::test_asked"), "1");
    EXPECT_EQ(eval("lindex $::test_asked 0"),
              "-parent " + w + " -type yesno -title Warning -icon question -message {Module 'mwhuge' contains more "
              "than 1000 submodules (exactly 1001), it may take a long time to display the graphics. Do you want to "
              "proceed with drawing?}");
    EXPECT_EQ(eval(w + ".c find all"), "");
    TGraphicalModWindow *win = window("mwhuge");
    EXPECT_TRUE(win->isDrawingDeclined());
    // updates leave it empty
    eval("cvx_updateinspectors");
    EXPECT_EQ(eval(w + ".c find all"), "");
    // until the next relayout, answered yes
    eval("set ::test_answer yes");
    eval("cvx_inspectorcommand " + w + " relayout");
    EXPECT_FALSE(win->isDrawingDeclined());
    EXPECT_EQ(eval("llength [" + w + ".c find withtag box]"), "1001");

    eval("set ::test_answer no; set ::test_asked {}");
    eval("cvx_newnetwork mwgates");
    std::string g = openWindow("mwgates");
    EXPECT_THAT(eval("lindex $::test_asked 0"),
                HasSubstr("{Module 'mwgates' may contain a lot of connections (modules have a large number of gates), "
                          "it may take a long time"));
    EXPECT_EQ(eval(g + ".c find all"), "");

    // the window closed while it asks: the question's answer goes nowhere
    eval("proc tk_messageBox {args} {cvx_deleteinspector " + g + "; return yes}");
    eval("cvx_inspectorcommand " + g + " relayout");
    EXPECT_EQ(eval("winfo exists " + g), "0");
    EXPECT_EQ(app->lookupInspector(simulation.systemModule(), INSP_GRAPHICAL), nullptr);
}

TEST_F(ModWindowTest, NewSubmodulesAppearAtTheNextUpdateAndTheOthersStayPut)
{
    startNed("module MwGrow\n"
             "    submodules:\n"
             "        spawner: MwNode;\n"
             "            parameters:\n"
             "                action = \"spawn\", target = \"\";\n"
             "        a: MwPlain;\n"
             "        b: MwPlain;\n"
             "        c: MwQueueHolder;\n"
             "            display: \"q=jobs\";\n"
             "    connections nocheck:\n"
             "        a.out++ --> b.in++;\n"
             "endmodule\n"
             "network mwgrow : MwGrow\n"
             "endnetwork\n",
             "mwgrow");
    std::string w = openWindow("mwgrow");
    XY before[3] = {centre(w, "mwgrow.spawner"), centre(w, "mwgrow.a"), centre(w, "mwgrow.b")};
    EXPECT_FALSE(window("mwgrow")->isRedrawPending());
    // the queue's length shows beside its module
    EXPECT_EQ(eval(w + ".c itemcget {qlen&&" + ref("mwgrow.c") + "} -text"), "q:3");
    std::string c = ref("mwgrow.c");
    EXPECT_EQ(eval("cvx_inspectorcommand " + w + " getsubmodqlen " + c + " jobs"), "3");
    EXPECT_EQ(eval("cvx_inspectorcommand " + w + " getsubmodqlen " + c + " nojobs"), "");
    EXPECT_EQ(eval("cvx_getobjectfullpath [cvx_inspectorcommand " + w + " getsubmodq " + c + " jobs]"), "mwgrow.c.jobs");
    EXPECT_EQ(eval("cvx_inspectorcommand " + w + " getsubmodq " + c + " nojobs"), "ptr0");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " getsubmodq " + c), "wrong number of args");

    eval("cvx_onestep");
    ASSERT_NE(simulation.moduleByPath("mwgrow.extra"), nullptr);
    EXPECT_EQ(eval("llength [" + w + ".c find withtag {box&&" + ref("mwgrow.extra") + "}]"), "1");
    EXPECT_EQ(centre(w, "mwgrow.spawner"), before[0]);
    EXPECT_EQ(centre(w, "mwgrow.a"), before[1]);
    EXPECT_EQ(centre(w, "mwgrow.b"), before[2]);
    EXPECT_EQ(eval("cvx_inspectorcommand " + w + " submodulecount"), "5");

    // a display string changed during the run redraws too
    simulation.moduleByPath("mwgrow.a")->setDisplayString("p=33,44;b=40,24");
    EXPECT_TRUE(window("mwgrow")->isRedrawPending());
    eval("cvx_updateinspectors");
    EXPECT_EQ(centre(w, "mwgrow.a"), XY(33, 44));

    // a relayout re-seeds: the same modules, placed anew
    int seed = window("mwgrow")->currentLayoutSeed();
    eval("cvx_inspectorcommand " + w + " relayout");
    EXPECT_EQ(window("mwgrow")->currentLayoutSeed(), seed + 1);
}

TEST_F(ModWindowTest, MessagesOnTheirWayAndTheNextEventMarker)
{
    startNed("module MwFlow\n"
             "    submodules:\n"
             "        a: MwNode;\n"
             "            parameters:\n"
             "                action = \"send\", target = \"\";\n"
             "            display: \"p=100,100;b=40,24\";\n"
             "        b: MwNode;\n"
             "            parameters:\n"
             "                action = \"\", target = \"\";\n"
             "            display: \"p=300,100;b=40,24\";\n"
             "    connections nocheck:\n"
             "        a.out++ --> delay 1s --> b.in++;\n"
             "endmodule\n"
             "network mwflow : MwFlow\n"
             "endnetwork\n",
             "mwflow");
    std::string w = openWindow("mwflow");
    // no marker before anything ran (not animating yet)
    EXPECT_EQ(eval(w + ".c find withtag nexteventmarker"), "");
    eval("cvx_onestep");
    // the packet waits on its connection, at its end; b has the next event
    std::vector<double> m = numbers(eval(w + ".c bbox msg"));
    ASSERT_EQ(m.size(), 4u);
    EXPECT_NEAR((m[0] + m[2]) / 2, 268, 1);
    EXPECT_NEAR((m[1] + m[3]) / 2, 100, 1);
    EXPECT_EQ(eval(w + ".c itemcget msglabel -text"), "(cMessage)pkt");
    std::vector<double> marker = numbers(eval(w + ".c coords nexteventmarker"));
    EXPECT_EQ(marker, (std::vector<double>{276, 84, 324, 116}));
    EXPECT_EQ(eval(w + ".c itemcget nexteventmarker -dash"), "");
    // a second message waiting at the same point: its label stands above the first's
    std::string msg = eval("lindex [" + w + ".c gettags msglabel] end");
    std::string gate = eval("lindex [split [array names ::modwin_connitem " + w + ".c,*] ,] 1");
    eval("graphmodwin_draw_message_on_gate " + w + ".c " + gate + " " + msg);
    std::vector<double> labels = numbers(eval("concat {*}[lmap i [" + w + ".c find withtag msglabel] {" + w +
                                              ".c bbox $i}]"));
    ASSERT_EQ(labels.size(), 8u);
    EXPECT_EQ(labels[0], labels[4]);
    EXPECT_LE(labels[7], labels[1] + 1);
    eval("cvx_onestep");
    EXPECT_EQ(eval(w + ".c find withtag msg"), "");
}

//---- the gate window

TEST_F(ModWindowTest, GateWindowDrawsTheChainWithLevels)
{
    startNed("module MwBox\n"
             "    gates:\n"
             "        in: in;\n"
             "        out: out;\n"
             "    submodules:\n"
             "        inner: MwNode;\n"
             "            parameters:\n"
             "                action = \"\", target = \"\";\n"
             "    connections nocheck:\n"
             "        in --> inner.in++;\n"
             "        inner.out++ --> out;\n"
             "endmodule\n"
             "module MwChain\n"
             "    submodules:\n"
             "        a: MwPlain;\n"
             "        box: MwBox;\n"
             "    connections nocheck:\n"
             "        a.out++ --> delay 3ms --> box.in;\n"
             "        box.out --> a.in++;\n"
             "endmodule\n"
             "network mwchain : MwChain\n"
             "endnetwork\n",
             "mwchain");
    eval("set ::test_gates {}; set ::test_conns {}\n"
         "rename draw_module_gate real_draw_module_gate\n"
         "proc draw_module_gate {c mod gate modpath gatename k level kind insp} {\n"
         "    lappend ::test_gates [list $modpath $gatename $k $level $kind $insp]\n"
         "    real_draw_module_gate $c $mod $gate $modpath $gatename $k $level $kind $insp}\n"
         "rename draw_conn real_draw_conn\n"
         "proc draw_conn {c src dest label ds} {\n"
         "    lappend ::test_conns [list [cvx_getobjectfullpath $src] [cvx_getobjectfullpath $dest] $label]\n"
         "    real_draw_conn $c $src $dest $label $ds}");
    // the gate inside the box: the chain starts at a's output gate
    cGate *inner = simulation.moduleByPath("mwchain.box.inner")->gate("in", 0);
    std::string w = eval(std::string("cvx_inspect ") + ptrToStr(inner) + " 2");
    ASSERT_NE(w, "");
    EXPECT_EQ(eval("set ::test_gates"),
              "{mwchain.a {out[0]} 0 0 O 0} {mwchain.box in 1 0 I 0} {mwchain.box.inner {in[0]} 2 -1 I 1}");
    EXPECT_EQ(eval("set ::test_conns"),
              "{{mwchain.a.out[0]} mwchain.box.in {delay 0.003s  }} {mwchain.box.in {mwchain.box.inner.in[0]} {}}");
    // and going out of the box: up a level
    eval("set ::test_gates {}");
    cGate *out = simulation.moduleByPath("mwchain.box.inner")->gate("out", 0);
    eval(std::string("cvx_inspect ") + ptrToStr(out) + " 2");
    EXPECT_EQ(eval("set ::test_gates"),
              "{mwchain.box.inner {out[0]} 0 0 O 1} {mwchain.box out 1 1 O 0} {mwchain.a {in[0]} 2 1 I 0}");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w), "wrong number of args");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + w + " draw"), "invalid arg: must be 'redraw'");
    EXPECT_EQ(eval("cvx_inspectorcommand " + w + " redraw"), "");
}

//---- animation

namespace {

// The animation procedures replaced by recorders: each call is listed with
// window and object references turned into paths.
const char *const recordAnimations =
    "set ::test_anim {}\n"
    "proc test_names {args} {\n"
    "    set out {}\n"
    "    foreach a $args {\n"
    "        if {[regexp {^\\.(ptr[0-9a-fx]+)-2$} $a -> r]} {set a \"win:[cvx_getobjectfullpath $r]\"\n"
    "        } elseif {[string match ptr* $a] && [cvx_getobjectbaseclass $a] eq \"cMessage\"} {\n"
    "            set a [cvx_getobjectfullname $a]\n"
    "        } elseif {[string match ptr* $a]} {set a [cvx_getobjectfullpath $a]}\n"
    "        lappend out $a\n"
    "    }\n"
    "    return $out\n"
    "}\n"
    "foreach p {animate_on_conn animate_senddirect_horiz animate_senddirect_ascent animate_senddirect_descent\n"
    "           animate_senddirect_delivery animate_senddirect_cleanup animate_methodcall_horiz\n"
    "           animate_methodcall_ascent animate_methodcall_descent animate_methodcall_cleanup} {\n"
    "    proc graphmodwin_$p {args} \"lappend ::test_anim \\[concat $p \\[test_names {*}\\$args\\]\\]\"\n"
    "}\n"
    "proc graphmodwin_animate_methodcall_wait {} {lappend ::test_anim wait}\n";

const char *const animNet =
    "module MwBox\n"
    "    parameters:\n"
    "        action: string, target: string;\n"
    "    gates:\n"
    "        in: in;\n"
    "        out: out;\n"
    "    submodules:\n"
    "        inner: MwNode;\n"
    "            parameters:\n"
    "                action = action, target = target;\n"
    "    connections nocheck:\n"
    "        in --> inner.in++;\n"
    "        inner.out++ --> out;\n"
    "endmodule\n"
    "module MwAnim\n"
    "    parameters:\n"
    "        boxaction: string, boxtarget: string, caction: string, ctarget: string;\n"
    "    submodules:\n"
    "        box: MwBox;\n"
    "            parameters:\n"
    "                action = boxaction, target = boxtarget;\n"
    "        b: MwNode;\n"
    "            parameters:\n"
    "                action = \"\", target = \"\";\n"
    "        c: MwNode;\n"
    "            parameters:\n"
    "                action = caction, target = ctarget;\n"
    "    connections nocheck:\n"
    "        box.out --> delay 1ms --> b.in++;\n"
    "endmodule\n"
    "network mwanim : MwAnim\n"
    "endnetwork\n";

std::string animIni(const char *boxaction, const char *boxtarget, const char *caction, const char *ctarget)
{
    return std::string("[Parameters]\nmwanim.boxaction = \"") + boxaction + "\"\nmwanim.boxtarget = \"" + boxtarget +
           "\"\nmwanim.caction = \"" + caction + "\"\nmwanim.ctarget = \"" + ctarget + "\"\n";
}

}  // namespace

TEST_F(ModWindowTest, AMessageThroughACompoundModulesGateAnimatesHopByHop)
{
    startNed(animNet, "mwanim", animIni("send", "", "", ""));
    openWindow("mwanim");
    std::string box = openWindow("mwanim.box");
    eval(recordAnimations);

    eval("cvx_onestep");  // box.inner sends
    EXPECT_EQ(eval("join $::test_anim \\n"),
              "animate_on_conn win:mwanim.box {mwanim.box.inner.out[0]} pkt thru\n"
              "animate_on_conn win:mwanim mwanim.box.out pkt beg");
    eval("set ::test_anim {}");
    eval("cvx_onestep");  // b receives
    EXPECT_EQ(eval("join $::test_anim \\n"), "animate_on_conn win:mwanim mwanim.box.out pkt end");

    // with the compound module's window closed, the other hop still moves
    eval("cvx_rebuild");
    eval(recordAnimations);
    if (TInspector *insp = window("mwanim.box"))
        app->deleteInspector(insp);
    eval("cvx_onestep");
    EXPECT_EQ(eval("join $::test_anim \\n"), "animate_on_conn win:mwanim mwanim.box.out pkt beg");
}

TEST_F(ModWindowTest, MethodCallsGoUpAcrossAndDown)
{
    startNed(animNet, "mwanim", animIni("call", "mwanim.b", "call", "mwanim.box.inner"));
    openWindow("mwanim");
    openWindow("mwanim.box");
    eval(recordAnimations);

    eval("cvx_onestep");  // box.inner calls b: out of the box, across
    EXPECT_EQ(eval("join $::test_anim \\n"),
              "animate_methodcall_ascent win:mwanim.box mwanim.box mwanim.box.inner ping()\n"
              "animate_methodcall_horiz win:mwanim mwanim.box mwanim.b ping()\n"
              "wait\n"
              "animate_methodcall_cleanup win:mwanim.box\n"
              "animate_methodcall_cleanup win:mwanim");
    eval("set ::test_anim {}");
    eval("cvx_onestep");  // c calls box.inner: across, into the box
    EXPECT_EQ(eval("join $::test_anim \\n"),
              "animate_methodcall_horiz win:mwanim mwanim.c mwanim.box ping()\n"
              "animate_methodcall_descent win:mwanim.box mwanim.box mwanim.box.inner ping()\n"
              "wait\n"
              "animate_methodcall_cleanup win:mwanim\n"
              "animate_methodcall_cleanup win:mwanim.box");

    // a module calling its own submodule: only the way down; and back up
    cModule *boxmod = simulation.moduleByPath("mwanim.box");
    cModule *inner = simulation.moduleByPath("mwanim.box.inner");
    cModule *net = simulation.systemModule();
    eval("set ::test_anim {}");
    ev.moduleMethodCalled(net, inner, "down()");
    ev.moduleMethodCalled(inner, net, "up()");
    EXPECT_EQ(eval("join $::test_anim \\n"),
              "animate_methodcall_descent win:mwanim mwanim mwanim.box down()\n"
              "animate_methodcall_descent win:mwanim.box mwanim.box mwanim.box.inner down()\n"
              "wait\n"
              "animate_methodcall_cleanup win:mwanim\n"
              "animate_methodcall_cleanup win:mwanim.box\n"
              "animate_methodcall_ascent win:mwanim.box mwanim.box mwanim.box.inner up()\n"
              "animate_methodcall_ascent win:mwanim mwanim mwanim.box up()\n"
              "wait\n"
              "animate_methodcall_cleanup win:mwanim.box\n"
              "animate_methodcall_cleanup win:mwanim");

    // with the box's window closed only the step in the network's window is shown
    app->deleteInspector(window("mwanim.box"));
    eval("set ::test_anim {}");
    ev.moduleMethodCalled(simulation.moduleByPath("mwanim.c"), inner, "ping()");
    ev.moduleMethodCalled(boxmod, inner, "hidden()");
    EXPECT_EQ(eval("join $::test_anim \\n"),
              "animate_methodcall_horiz win:mwanim mwanim.c mwanim.box ping()\n"
              "wait\n"
              "animate_methodcall_cleanup win:mwanim");
}

TEST_F(ModWindowTest, DirectSendsAnimateTheirWayAndTheirDelivery)
{
    startNed(animNet, "mwanim", animIni("", "", "direct", "mwanim.box.inner"));
    openWindow("mwanim");
    openWindow("mwanim.box");
    eval(recordAnimations);
    eval("cvx_onestep");
    EXPECT_EQ(eval("join $::test_anim \\n"),
              "animate_senddirect_horiz win:mwanim mwanim.c mwanim.box direct thru\n"
              "animate_senddirect_descent win:mwanim.box mwanim.box mwanim.box.inner direct beg\n"
              "animate_senddirect_cleanup win:mwanim\n"
              "animate_senddirect_cleanup win:mwanim.box");
    eval("set ::test_anim {}");
    eval("cvx_onestep");
    EXPECT_EQ(eval("join $::test_anim \\n"), "animate_senddirect_delivery win:mwanim.box mwanim.box.inner direct");
}

TEST_F(ModWindowTest, FastModeAnimatesNothingButTheMessageLogGoesOn)
{
    startNed(animNet, "mwanim", animIni("send", "", "call", "mwanim.b"));
    openWindow("mwanim");
    openWindow("mwanim.box");
    eval(recordAnimations);
    eval("open_message_window");
    eval("cvx_run fast 0 3");
    EXPECT_EQ(simulation.eventNumber(), 3);
    EXPECT_EQ(eval("set ::test_anim"), "");
    std::string log = eval(".messagewindow.main.text get 1.0 end");
    EXPECT_THAT(log, HasSubstr("SENT:\t (cMessage)pkt"));
    EXPECT_THAT(log, HasSubstr("DELIVD:\t (cMessage)pkt"));
}

// A movement lasts its length at the pace of "animation-speed" (60 x 4.8^speed
// pixels a second), however long the machine takes for a frame: the scripts'
// clock and frame wait are replaced by a clock that the frames advance.
TEST_F(ModWindowTest, MovementsTakeTheTimeTheirLengthAndSpeedAskAtAnyFrameRate)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("cvx_newrun 1");
    std::string w = openWindow("tavel01");
    eval("rename clock test_real_clock\n"
         "proc clock {args} {\n"
         "    if {$args eq \"milliseconds\"} {return $::test_now}\n"
         "    test_real_clock {*}$args\n"
         "}\n"
         "rename anim_wait_ms test_real_anim_wait_ms\n"
         "proc anim_wait_ms {ms} {incr ::test_now $::test_frame; incr ::test_frames}");
    struct Case {
        double speed;
        int frameMs;
    } cases[] = {{0, 16}, {0, 50}, {1.5, 16}, {1.5, 100}, {3, 16}};
    for (const Case &c : cases) {
        eval("cvx_setsimoption animation_speed " + std::to_string(c.speed));
        eval("set ::test_now 0; set ::test_frames 0; set ::test_frame " + std::to_string(c.frameMs));
        // 160 pixels
        eval("anim_move " + w + ".c nothing 100 100 196 228");
        double planned = 1000.0 * 160 / (60 * std::pow(4.8, c.speed));
        double took = std::stod(eval("set ::test_now"));
        EXPECT_GE(took, planned - 1) << c.speed << " " << c.frameMs;
        EXPECT_LT(took, planned + c.frameMs) << c.speed << " " << c.frameMs;
        EXPECT_EQ(std::stoi(eval("set ::test_frames")), (int)std::ceil(took / c.frameMs)) << c.speed;
    }
    eval("rename clock {}; rename test_real_clock clock\n"
         "rename anim_wait_ms {}; rename test_real_anim_wait_ms anim_wait_ms");
}

// Other inspectors follow a run ten times a second; the module windows of a
// watched run (normal mode) after every event, even without animation.
TEST_F(ModWindowTest, NormalModeRedrawsTheWindowAfterEveryEvent)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("cvx_newrun 1");
    openWindow("tavel01");
    eval("cvx_setsimoption animation_enabled 0; cvx_setsimoption print_banners 0");
    eval("set ::test_updates 0\n"
         "rename graphmodwin_update_submod test_real_update_submod\n"
         "proc graphmodwin_update_submod {c mod} {\n"
         "    if {$mod eq {" + ref("tavel01.TVR") + "}} {incr ::test_updates}\n"
         "    test_real_update_submod $c $mod\n"
         "}");
    eval("cvx_run normal 0 200");
    EXPECT_EQ(simulation.eventNumber(), 200);
    EXPECT_GE(std::stoi(eval("set ::test_updates")), 200);
}

TEST_F(ModWindowTest, BubblesShowInTheParentsWindowUnlessSwitchedOff)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("cvx_newrun 1");
    std::string w = eval("cvx_inspect [cvx_object_systemmodule] 2");
    eval("update idletasks");
    eval(recordAnimations);
    eval("set ::test_bubbles {}\n"
         "rename graphmodwin_bubble real_graphmodwin_bubble\n"
         "proc graphmodwin_bubble {c mod text} {\n"
         "    lappend ::test_bubbles [list $c [cvx_getobjectfullpath $mod] $text]\n"
         "    real_graphmodwin_bubble $c $mod $text}");
    for (int i = 0; i < 20 && eval("set ::test_bubbles") == ""; i++)
        eval("cvx_onestep");
    EXPECT_THAT(eval("lindex $::test_bubbles 0"), StartsWith(w + ".c tavel01.TVR"));
    // drawn over the module, as text in a balloon
    EXPECT_EQ(eval("llength [" + w + ".c find withtag bubble]"), "2");
    eval("cvx_setsimoption bubbles 0; set ::test_bubbles {}");
    for (int i = 0; i < 20; i++)
        eval("cvx_onestep");
    EXPECT_EQ(eval("set ::test_bubbles"), "");
}

// A fast run shows bubbles too, but each replaces the one before on its
// module: only the last one per module is drawn at a refresh, so thousands
// of bubbles a second leave neither canvas items nor timers behind them.
TEST_F(ModWindowTest, BubblesOfAFastRunAreDrawnAtItsRefreshesOnlyTheLastPerModule)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("cvx_newrun 1");
    std::string w = eval("cvx_inspect [cvx_object_systemmodule] 2");
    eval("update idletasks");
    eval("set ::test_bubbles 0\n"
         "rename graphmodwin_bubble real_graphmodwin_bubble\n"
         "proc graphmodwin_bubble {c mod text} {incr ::test_bubbles; real_graphmodwin_bubble $c $mod $text}");
    int timersbefore = std::stoi(eval("llength [after info]"));
    eval("cvx_run fast 0 20000");
    ASSERT_EQ(simulation.eventNumber(), 20000);
    // tavel01 shows a bubble in nearly every event
    int drawn = std::stoi(eval("set ::test_bubbles"));
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, 2000);
    EXPECT_LE(std::stoi(eval("llength [" + w + ".c find withtag bubble]")), 2 * 4);
    EXPECT_LT(std::stoi(eval("llength [after info]")), timersbefore + 2000);
    // the run's last event is watched: its bubble is drawn at once
    eval("set ::test_bubbles 0");
    for (int i = 0; i < 20 && eval("set ::test_bubbles") == "0"; i++)
        eval("cvx_onestep");
    EXPECT_EQ(eval("set ::test_bubbles"), "1");
}

//---- looks

namespace {

// Takes a screenshot of a window into build/tests/<name>.png; the number of
// colours in it (a blank or unpainted window has a handful).
int screenshotColours(ModWindowTest *t, Tcl_Interp *interp, const std::string &w, const std::string &name)
{
    std::string shot = std::string(CORVEX_BINARY_DIR) + "/tests/" + name + ".png";
    std::string script = "update; after 100; update; exec import -window root -crop [winfo width " + w +
                         "]x[winfo height " + w + "]+[winfo rootx " + w + "]+[winfo rooty " + w + "] +repage " + shot;
    if (Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK) {
        ADD_FAILURE() << Tcl_GetStringResult(interp);
        return 0;
    }
    FILE *p = popen(("identify -format '%k' " + shot).c_str(), "r");
    if (!p)
        return 0;
    int colours = 0;
    if (fscanf(p, "%d", &colours) != 1)
        colours = 0;
    pclose(p);
    return colours;
}

}  // namespace

TEST_F(ModWindowTest, ScreenshotsOfTavel01MidAnimationAndOfAHistogram)
{
    if (system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's import is not installed";
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("wm geometry . 900x600+0+0");
    eval("startup_commands");
    std::string w = eval("set _ .[cvx_object_systemmodule]-2");
    ASSERT_EQ(eval("winfo exists " + w), "1");
    eval("wm geometry " + w + " 580x440+0+0; update");
    for (int i = 0; i < 6; i++)
        eval("cvx_onestep");
    // the third long movement is stopped halfway for the picture
    eval("set ::test_moves 0; set ::test_colours 0\n"
         "rename anim_move test_real_anim_move\n"
         "proc anim_move {c tag x1 y1 x2 y2 {maxms 4000}} {\n"
         "    if {hypot($x2 - $x1, $y2 - $y1) < 80 || [incr ::test_moves] != 3} {\n"
         "        return [test_real_anim_move $c $tag $x1 $y1 $x2 $y2 $maxms]}\n"
         "    set mx [expr {($x1 + $x2) / 2.0}]; set my [expr {($y1 + $y2) / 2.0}]\n"
         "    test_real_anim_move $c $tag $x1 $y1 $mx $my $maxms\n"
         "    test_screenshot\n"
         "    test_real_anim_move $c $tag $mx $my $x2 $y2 $maxms\n"
         "}");
    Tcl_CreateObjCommand(
        interp, "test_screenshot",
        [](ClientData data, Tcl_Interp *in, int, Tcl_Obj *const *) -> int {
            auto *self = static_cast<std::pair<ModWindowTest *, std::string> *>(data);
            int colours = screenshotColours(self->first, in, self->second, "rovuv-tavel01-animation");
            Tcl_SetVar(in, "test_colours", std::to_string(colours).c_str(), TCL_GLOBAL_ONLY);
            return TCL_OK;
        },
        new std::pair<ModWindowTest *, std::string>(this, w), [](ClientData data) {
            delete static_cast<std::pair<ModWindowTest *, std::string> *>(data);
        });
    for (int i = 0; i < 10 && std::stoi(eval("set ::test_moves")) < 3; i++)
        eval("cvx_onestep");
    EXPECT_GT(std::stoi(eval("set ::test_colours")), 100);
    eval("rename anim_move {}; rename test_real_anim_move anim_move");

    // the hop counts of TVRA after a while
    eval("cvx_run fast 0 3000");
    std::string h = eval("lindex [cvx_getsubobjectsfilt [cvx_modulebypath tavel01.TVRA] a {} *hopCountStats 1 {}] 0");
    std::string hw = eval("cvx_inspect " + h + " 2");
    ASSERT_NE(hw, "");
    eval("wm geometry " + hw + " 520x340+0+0; update; cvx_updateinspectors; update");
    EXPECT_EQ(eval("llength [" + hw + ".main.canvas find withtag cell1]"), "1");
    EXPECT_GT(screenshotColours(this, interp, hw, "rovuv-histogram"), 20);
}
