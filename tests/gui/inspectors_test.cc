// Rovuv's inspectors on the tavel01 network: every kind opened through the
// Tcl commands and followed while the simulation runs, the default choice
// among the factories, reopening, titles, write-back of edits (good and bad
// values), objects deleted under open inspectors, the structure panel, the
// lists, the object search, and every object the GUI lists opened, run and
// closed (the sanitizer build runs this too).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "rovuv/inspector.h"
#include "rovuv/inspectorfactory.h"
#include "rovuv/modinspectors.h"
#include "rovuv/textinspectors.h"
#include "rovuv/tkapp.h"
#include "rovuv/tkutil.h"
#include "sim/carray.h"
#include "sim/cclassregister.h"
#include "sim/cdensityestbase.h"
#include "sim/cenum.h"
#include "sim/cmessage.h"
#include "sim/cmodule.h"
#include "sim/coutvector.h"
#include "sim/cqueue.h"
#include "sim/cregistrylists.h"
#include "sim/csimulation.h"
#include "sim/cstructdescriptor.h"
#include "sim/cdisplaystring.h"
#include "sim/cwatch.h"
#include "tests/gui/guitestutil.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

//---- a graphical inspector for branches of the program without one

// Stands in for the graphical windows of modules, histograms and output
// vectors where the program has none, so that the default choice can be
// tested against them with the same quality.
class StubGraphicsInspector : public TInspector
{
  public:
    using TInspector::TInspector;
    void openWindow() override
    {
        TInspector::openWindow();
        createWindow(TclScript("inspector_createtoplevel"), TclScript());
    }
};

class StubGraphicsFactory : public cInspectorFactory
{
  public:
    explicit StubGraphicsFactory(const char *name) : cInspectorFactory(name) {}
    bool canInspect(cObject *obj) override
    {
        return dynamic_cast<cModule *>(obj) || dynamic_cast<cDensityEstBase *>(obj) || dynamic_cast<cOutVector *>(obj);
    }
    int inspectorTypeServed() override { return INSP_GRAPHICAL; }
    double defaultQuality(cObject *) override { return 3.0; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new StubGraphicsInspector(obj, type, geom, data);
    }
};

//---- an object with every kind of field, for the structure panel

enum { GUI_LOW = 1, GUI_HIGH = 2 };

struct GuiInner {
    double x = 1.5;
};

class GuiRefl : public cObject
{
  public:
    GuiInner inner, inners[1];
    int hops[2] = {3, 4};
    const char *className() const override { return "GuiRefl"; }
};

class GuiInnerDescriptor : public cStructDescriptor
{
  public:
    int getFieldCount() override { return 1; }
    const char *getFieldName(int f) override { return f == 0 ? "x" : nullptr; }
    int getFieldType(int f) override { return f == 0 ? FT_BASIC : FT_INVALID; }
    const char *getFieldTypeString(int f) override { return f == 0 ? "double" : nullptr; }
    const char *getFieldEnumName(int) override { return nullptr; }
    int getArraySize(int) override { return 0; }
    bool getFieldAsString(int f, int, char *buf, int size) override
    {
        if (f != 0)
            return false;
        snprintf(buf, size, "%g", static_cast<GuiInner *>(getStruct())->x);
        return true;
    }
    bool setFieldAsString(int, int, const char *) override { return false; }
    sFieldWrapper *getFieldWrapper(int, int) override { return nullptr; }
    const char *getFieldStructName(int) override { return nullptr; }
    void *getFieldStructPointer(int, int) override { return nullptr; }
};
Register_Class(GuiInnerDescriptor);

// Fields: a number, an enum, a special value, a structure, an array, an
// array of structures, an empty array, a structure without a descriptor,
// and a field of no known kind.
class GuiReflDescriptor : public cStructDescriptor
{
    struct Field {
        const char *name, *type;
        int kind;
        const char *enumname, *structname;
    };
    const Field fields[9] = {{"count", "int", FT_BASIC, nullptr, nullptr},
                             {"level", "Level", FT_BASIC, "GuiLevel", nullptr},
                             {"ctx", "cPolymorphic*", FT_SPECIAL, nullptr, nullptr},
                             {"inner", "Inner", FT_STRUCT, nullptr, "GuiInner"},
                             {"hops", "int", FT_BASIC_ARRAY, nullptr, nullptr},
                             {"inners", "Inner", FT_STRUCT_ARRAY, nullptr, "GuiInner"},
                             {"empty", "string", FT_BASIC_ARRAY, nullptr, nullptr},
                             {"blob", "Blob", FT_STRUCT, nullptr, "GuiBlob"},
                             {"what", "weird", 9, nullptr, nullptr}};
    bool valid(int f) const { return f >= 0 && f < 9; }
    GuiRefl *obj() { return static_cast<GuiRefl *>(getStruct()); }

  public:
    int getFieldCount() override { return 9; }
    const char *getFieldName(int f) override { return valid(f) ? fields[f].name : nullptr; }
    int getFieldType(int f) override { return valid(f) ? fields[f].kind : FT_INVALID; }
    const char *getFieldTypeString(int f) override { return valid(f) ? fields[f].type : nullptr; }
    const char *getFieldEnumName(int f) override { return valid(f) ? fields[f].enumname : nullptr; }
    int getArraySize(int f) override { return f == 4 ? 2 : f == 5 ? 1 : 0; }
    bool getFieldAsString(int f, int i, char *buf, int size) override
    {
        switch (f) {
            case 0: snprintf(buf, size, "7"); return true;
            case 1: snprintf(buf, size, "2"); return true;
            case 3: case 5: snprintf(buf, size, "(Inner)"); return true;
            case 4: snprintf(buf, size, "%d", obj()->hops[i]); return true;
            case 7: buf[0] = '\0'; return true;
            default: return false;
        }
    }
    bool setFieldAsString(int, int, const char *) override { return false; }
    sFieldWrapper *getFieldWrapper(int, int) override { return nullptr; }
    const char *getFieldStructName(int f) override { return valid(f) ? fields[f].structname : nullptr; }
    void *getFieldStructPointer(int f, int i) override
    {
        return f == 3 ? (void *)&obj()->inner : f == 5 ? (void *)&obj()->inners[i] : nullptr;
    }
};
Register_Class(GuiReflDescriptor);

cEnum *guiLevelEnum()
{
    static cEnum *e = nullptr;
    if (!e) {
        e = new cEnum("GuiLevel");
        e->insert(GUI_LOW, "LOW");
        e->insert(GUI_HIGH, "HIGH");
        e->removeFromOwnershipTree();
        enums->add(e);
    }
    return e;
}

class RovuvInspectorTest : public RovuvTest
{
  protected:
    StubGraphicsFactory *stub = nullptr;

    // tavel01 set up, the deletion notices recorded, and a helper that finds
    // objects by full path
    void startTavel01(const std::string &extra = "")
    {
        ASSERT_TRUE(startApp(tavel01Ini(extra)));
        eval("cvx_newrun 1");
        eval("set ::test_gone {}\n"
             "rename inspector_hostobjectdeleted test_hostobjectdeleted\n"
             "proc inspector_hostobjectdeleted {w} {lappend ::test_gone $w; test_hostobjectdeleted $w}\n"
             "proc test_find {path} {\n"
             "    foreach o [cvx_getsubobjects [cvx_object_simulation] 100000] {\n"
             "        if {[cvx_getobjectfullpath $o] eq $path} {return $o}\n"
             "    }\n"
             "    return ptr0\n"
             "}");
    }

    void TearDown() override
    {
        RovuvTest::TearDown();
        if (stub) {
            inspectorfactories->remove(stub);
            delete stub;
        }
    }

    // A graphical inspector for modules, histograms and vectors, unless the program has one.
    void addGraphicsStubIfNeeded()
    {
        std::string tvr = eval("cvx_modulebypath tavel01.TVR");
        if (eval("cvx_supported_insp_types " + tvr).find("As Graphics") != std::string::npos)
            return;
        stub = new StubGraphicsFactory("StubGraphicsFactory");
        stub->removeFromOwnershipTree();
        cvxRegisterInspectorFactory(stub);
    }

    std::string find(const std::string &path)
    {
        std::string ref = eval("test_find " + tclQuoted(path.c_str()));
        EXPECT_NE(ref, "ptr0") << path;
        return ref;
    }

    TInspector *inspector(const std::string &win) { return app->findInspectorByName(win.c_str()); }
    size_t numInspectors() { return app->getInspectors().size(); }

    // What a label shows, or an entry holds.
    std::string text(const std::string &w)
    {
        return eval("if {[winfo class " + w + "] in {TEntry TCombobox}} {" + w + " get} else {" + w + " cget -text}");
    }
    void setEntry(const std::string &w, const std::string &value)
    {
        eval(w + " delete 0 end; " + w + " insert 0 " + tclQuoted(value.c_str()));
    }
    // The names of a list box's lines, as shown.
    std::string rowNames(const std::string &lb)
    {
        return eval("lmap r [multicolumnlistbox_getrows " + lb + "] {dict get [lindex $r 1] name}");
    }
    int rowCount(const std::string &lb) { return std::stoi(eval("llength [multicolumnlistbox_getrows " + lb + "]")); }
    void steps(int n)
    {
        for (int i = 0; i < n; i++)
            eval("cvx_onestep");
    }
};

}  // namespace

//---- every kind

TEST_F(RovuvInspectorTest, EveryKindShowsItsObjectAndFollowsTheSimulation)
{
    startTavel01();
    testing::internal::CaptureStderr();
    std::string tvr = eval("cvx_modulebypath tavel01.TVR");
    std::string net = eval("cvx_object_systemmodule");
    std::string fes = eval("cvx_object_messagequeue");

    std::string mod = eval("cvx_inspect " + tvr + " 0");
    EXPECT_EQ(mod, "." + tvr + "-1");
    EXPECT_EQ(typeid(*inspector(mod)), typeid(TSimpleModInspector));
    EXPECT_EQ(text(mod + ".nb.info.name.e"), "TVR");
    EXPECT_EQ(text(mod + ".nb.info.id.e"), "2");
    EXPECT_EQ(text(mod + ".nb.info.state.e"), "Ready");
    EXPECT_EQ(text(mod + ".nb.info.stacksize.e"), "n/a");
    EXPECT_EQ(text(mod + ".nb.info.dispstr.e"), "p=119,88;i=device/server_l");
    EXPECT_THAT(rowNames(mod + ".nb.params.main.list"), StartsWith("ip1 ip2 mac gw "));
    EXPECT_EQ(text(mod + ".nb.params.label"), std::to_string(rowCount(mod + ".nb.params.main.list")) + " objects");
    EXPECT_EQ(rowNames(mod + ".nb.gates.main.list"), "{in[0]} {out[0]}");
    EXPECT_EQ(rowNames(mod + ".nb.vars.main.list"), "HopCount hopCountStats numSent numReceived");
    EXPECT_EQ(text(mod + ".nb.submods.label"), "0 modules");

    std::string compound = eval("cvx_inspect " + net + " 1");
    EXPECT_EQ(typeid(*inspector(compound)), typeid(TCompoundModInspector));
    EXPECT_EQ(rowNames(compound + ".nb.submods.main.list"), "TVR TVRA TVRK TVRKL");
    EXPECT_EQ(text(compound + ".nb.submods.label"), "4 modules");
    EXPECT_EQ(eval("winfo exists " + compound + ".nb.info.state"), "0");

    std::string output = eval("cvx_inspect " + tvr + " {Module output}");
    EXPECT_EQ(typeid(*inspector(output)), typeid(TModuleWindow));

    std::string gate = eval("cvx_inspect " + find("tavel01.TVR.out[0]") + " 1");
    EXPECT_EQ(typeid(*inspector(gate)), typeid(TGateInspector));
    EXPECT_EQ(text(gate + ".main.name.e"), "out");
    EXPECT_EQ(text(gate + ".main.delay.e"), "0.003");
    EXPECT_EQ(text(gate + ".main.to.e"), "(cGate) tavel01.TVRA.in[0]");

    std::string par = eval("cvx_inspect " + find("tavel01.TVR.ip1") + " 0");
    EXPECT_EQ(typeid(*inspector(par)), typeid(TParInspector));
    EXPECT_EQ(text(par + ".main.value.e"), "\"1.1.2.254\"");
    EXPECT_EQ(text(par + ".main.type.e"), " S string");
    EXPECT_EQ(text(par + ".main.input.e"), "0");
    EXPECT_EQ(text(par + ".main.indirection.e"), "n/a");

    std::string watch = eval("cvx_inspect " + find("tavel01.TVR.numSent") + " 0");
    EXPECT_EQ(typeid(*inspector(watch)), typeid(TWatchInspector));
    EXPECT_EQ(text(watch + ".main.name.l"), "long numSent");
    EXPECT_EQ(text(watch + ".main.name.e"), "1");

    std::string stat = eval("cvx_inspect " + find("tavel01.TVRA.hopCountStats") + " {As Object}");
    EXPECT_EQ(typeid(*inspector(stat)), typeid(TStatisticInspector));
    EXPECT_EQ(text(stat + ".main.count.e"), "0");

    std::string vec = eval("cvx_inspect " + find("tavel01.TVRA.HopCount") + " {As Object}");
    EXPECT_EQ(typeid(*inspector(vec)), typeid(TObjInspector));
    EXPECT_EQ(text(vec + ".nb.info.class.e"), "cOutVector");
    EXPECT_EQ(text(vec + ".nb.info.fullpath.e"), "tavel01.TVRA.HopCount");

    std::string fesw = eval("cvx_inspect " + fes + " 0");
    EXPECT_EQ(typeid(*inspector(fesw)), typeid(TContainerInspector));
    EXPECT_EQ(text(fesw + ".label"), "4 objects");
    EXPECT_EQ(rowCount(fesw + ".main.list"), 4);

    // the first message to arrive, which the steps below deliver and delete
    std::string msgref = eval("lindex [cvx_getchildobjects " + fes + "] 0");
    std::string msgname = eval("cvx_getobjectfullname " + msgref);
    std::string msg = eval("cvx_inspect " + msgref + " 0");
    EXPECT_EQ(typeid(*inspector(msg)), typeid(TMessageInspector));
    EXPECT_EQ(text(msg + ".nb.info.name.e"), msgname);
    EXPECT_EQ(text(msg + ".nb.send.owner.e"), "(cMessageHeap) simulation.scheduled-events");
    EXPECT_THAT(eval(msg + ".nb.fields.txt get 1.0 end"), StartsWith("class Tavel01Msg {\n    string source  =  "));

    // the simulation moves on: the fields follow
    std::string outputbefore = eval(output + ".main.text get 1.0 end");
    steps(40);
    EXPECT_NE(text(watch + ".main.name.e"), "1");
    EXPECT_NE(text(stat + ".main.count.e"), "0");
    EXPECT_THAT(eval(stat + ".cells.text get 1.0 end"), HasSubstr("underflow"));
    EXPECT_NE(text(vec + ".nb.info.info.e"), "");
    EXPECT_NE(rowNames(mod + ".nb.vars.main.list"), "");
    EXPECT_THAT(eval(output + ".main.text get 1.0 end"), HasSubstr("Module #2 `tavel01.TVR'"));
    EXPECT_NE(eval(output + ".main.text get 1.0 end"), outputbefore);
    EXPECT_EQ(text(fesw + ".label"), eval("llength [cvx_getchildobjects " + fes + "]") + " objects");
    // the message was delivered and deleted: its window went, and the scripts were told
    EXPECT_EQ(inspector(msg), nullptr);
    EXPECT_EQ(eval("winfo exists " + msg), "0");
    EXPECT_EQ(eval("set ::test_gone"), msg);

    // the output window in fast mode: the newest lines while it runs, all of them after
    eval("cvx_run fast 0 600");
    std::string banners = eval("regexp -all {Module #2 `tavel01.TVR'} [" + output + ".main.text get 1.0 end]");
    std::string mainbanners = eval("regexp -all {Module #2 `tavel01.TVR'} [.main.text get 1.0 end]");
    EXPECT_EQ(banners, mainbanners);

    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "") << "script errors";
}

// While a run goes, the inspectors follow at the refresh points of its mode
// (not more often than ten times a second); express mode leaves them alone
// unless "expressmode_autoupdate" is on; when a run stops they show its end.
TEST_F(RovuvInspectorTest, RefreshesFollowTheRulesOfEachRunMode)
{
    startTavel01();
    testing::internal::CaptureStderr();
    std::string ref = find("tavel01.TVR.numReceived");
    std::string watch = eval("cvx_inspect " + ref + " 0");
    std::string before = text(watch + ".main.name.e");
    // At each refresh point during a run: what the window shows, and what the
    // watch says. Each one waits a little longer than a tenth of a second, so
    // that the inspectors are due at every refresh point.
    eval("set ::seen {}\n"
         "rename inspectorupdate_callback test_updatecallback\n"
         "proc inspectorupdate_callback {} {\n"
         "    if {[is_running]} {\n"
         "        lappend ::seen [list [" + watch + ".main.name.e get] [cvx_getobjectinfostring " + ref + "]]\n"
         "        after 110\n"
         "    }\n"
         "    test_updatecallback\n"
         "}\n"
         "cvx_setsimoption updatefreq_express 250\n"
         "cvx_setsimoption updatefreq_fast 50");
    auto seen = [&]() {
        std::vector<std::pair<std::string, std::string>> v;
        int n = std::stoi(eval("llength $::seen"));
        for (int i = 0; i < n; i++)
            v.emplace_back(eval("lindex $::seen " + std::to_string(i) + " 0"),
                           eval("lindex $::seen " + std::to_string(i) + " 1"));
        eval("set ::seen {}");
        return v;
    };

    // express mode without its automatic update: the inspectors are not
    // refreshed; the window keeps what it showed, as seen from a timer that
    // runs whenever the run lets the windows handle their events
    eval("cvx_setsimoption expressmode_autoupdate 0\n"
         "set ::polled {}\n"
         "proc test_poll {} {\n"
         "    if {[is_running]} {lappend ::polled [" + watch + ".main.name.e get]}\n"
         "    set ::test_poll [after 1 test_poll]\n"
         "}\n"
         "test_poll");
    eval("cvx_run express 0 1000");
    eval("after cancel $::test_poll");
    EXPECT_TRUE(seen().empty()) << "no refresh of the inspectors";
    EXPECT_GE(std::stoi(eval("llength $::polled")), 1);
    EXPECT_EQ(eval("lsort -unique $::polled"), before);
    EXPECT_NE(eval("cvx_getobjectinfostring " + ref), before) << "the watch moved meanwhile";
    EXPECT_EQ(text(watch + ".main.name.e"), eval("cvx_getobjectinfostring " + ref)) << "shown when the run stopped";

    // with it, and in fast and normal mode: what the watch says at each refresh point
    eval("cvx_setsimoption expressmode_autoupdate 1");
    for (const char *run : {"express 0 2000", "fast 0 2200", "normal 0 2203"}) {
        eval(std::string("cvx_run ") + run);
        auto v = seen();
        EXPECT_GE(v.size(), 3u) << run;
        for (auto &s : v)
            EXPECT_EQ(s.first, s.second) << run;
        EXPECT_EQ(text(watch + ".main.name.e"), eval("cvx_getobjectinfostring " + ref)) << run;
    }

    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "") << "script errors";
}

//---- the network goes while inspectors are open

TEST_F(RovuvInspectorTest, ClosingTheNetworkClosesItsInspectorsAndTellsTheScripts)
{
    startTavel01();
    steps(5);
    std::string fes = eval("cvx_object_messagequeue");
    std::vector<std::string> windows;
    for (const char *path : {"tavel01", "tavel01.TVR", "tavel01.TVRA.gw", "tavel01.TVRK.out[1]", "tavel01.TVRKL.numReceived",
                             "tavel01.TVRA.hopCountStats"})
        windows.push_back(eval("cvx_inspect " + find(path) + " 1"));
    windows.push_back(eval("cvx_inspect " + find("tavel01.TVR") + " 3"));
    windows.push_back(eval("cvx_inspect [lindex [cvx_getchildobjects " + fes + "] 0] 0"));
    std::string fesw = eval("cvx_inspect " + fes + " 0");
    std::string simw = eval("cvx_inspect [cvx_object_simulation] 0");
    ASSERT_EQ(numInspectors(), windows.size() + 2);

    eval("cvx_newrun 1");
    // the network's objects went with their windows; the event set and the simulation stay
    for (TInspector *insp : app->getInspectors())
        EXPECT_TRUE(insp->windowPath() == fesw || insp->windowPath() == simw) << insp->windowPath();
    EXPECT_EQ(numInspectors(), 2u);
    for (const std::string &w : windows) {
        EXPECT_EQ(eval("winfo exists " + w), "0") << w;
        EXPECT_THAT(eval("set ::test_gone"), HasSubstr(w));
    }
    EXPECT_EQ(text(fesw + ".label"), "4 objects");
    EXPECT_EQ(rowNames(simw + ".main.list"), "tavel01 scheduled-events");

    steps(10);
    eval("cvx_rebuild");
    // rebuilding opens the network's window again
    EXPECT_EQ(numInspectors(), 3u);
    EXPECT_EQ(rowNames(simw + ".main.list"), "tavel01 scheduled-events");
}

//---- write-back

TEST_F(RovuvInspectorTest, ParameterValuesAreWrittenBackOrRefusedAlsoFromTheKeyboard)
{
    startTavel01();
    std::string par = eval("cvx_inspect " + find("tavel01.TVR.ip1") + " 0");
    std::string tvr = eval("cvx_modulebypath tavel01.TVR");

    // a good value, the type detected
    setEntry(par + ".main.value.e", "\"1.1.9.9\"");
    eval("cvx_writebackinspector " + par);
    EXPECT_EQ(eval("cvx_getmodulepar " + tvr + " ip1"), "\"1.1.9.9\"");
    EXPECT_EQ(numMessageBoxes(), 0);

    // a value that does not parse: the box, the old value in place
    setEntry(par + ".main.value.e", "1.2.3.4");
    eval("cvx_writebackinspector " + par);
    EXPECT_EQ(eval("cvx_getmodulepar " + tvr + " ip1"), "\"1.1.9.9\"");
    EXPECT_EQ(lastMessageBoxText(), "Syntax error, value not changed.");
    EXPECT_EQ(eval("lindex $::test_msgboxes end 0"), "Error");
    EXPECT_EQ(text(par + ".main.value.e"), "\"1.1.9.9\"");

    // a type given: a value of another type is refused
    setEntry(par + ".main.newtype.e", "L long int");
    setEntry(par + ".main.value.e", "\"text\"");
    eval("cvx_writebackinspector " + par);
    EXPECT_EQ(lastMessageBoxText(), "Syntax error or wrong type, value not changed.");
    EXPECT_EQ(text(par + ".main.type.e"), " S string");
    // and a fitting one changes the type; prompt and input flag go too
    setEntry(par + ".main.newtype.e", "L long int");
    setEntry(par + ".main.value.e", "42");
    setEntry(par + ".main.prompt.e", "Address?");
    setEntry(par + ".main.input.e", "1");
    eval("cvx_writebackinspector " + par);
    EXPECT_EQ(eval("cvx_getmodulepar " + tvr + " ip1"), "42");
    EXPECT_EQ(text(par + ".main.type.e"), " L long int");
    EXPECT_EQ(text(par + ".main.newtype.e"), "");
    EXPECT_EQ(text(par + ".main.prompt.e"), "Address?");
    EXPECT_EQ(eval(par + ".main.input.c instate selected"), "1");
    EXPECT_EQ(numMessageBoxes(), 2);
    eval("update");

    // in place, in a module's list of parameters: a good value, then a bad one
    std::string mod = eval("cvx_inspect " + tvr + " 1");
    std::string lb = mod + ".nb.params.main.list";
    std::string gw = find("tavel01.TVR.gw");
    eval(mod + ".nb select " + mod + ".nb.params; update");
    std::string item = eval("foreach i [" + lb + " children {}] {if {$::mclb(" + lb + ",row,$i) eq {" + gw + "}} {set it $i}}; set it");
    for (const char *value : {"\"5.5.5.5\"", "1.2.3"}) {
        eval("multicolumnlistbox_editcell " + lb + " " + item + " info");
        EXPECT_EQ(eval(lb + ".editor get"), eval("cvx_getmodulepar " + tvr + " gw"));
        setEntry(lb + ".editor", value);
        eval("update; focus -force " + lb + ".editor; update; event generate " + lb + ".editor <Return>");
        EXPECT_EQ(eval("winfo exists " + lb + ".editor"), "0");
    }
    EXPECT_EQ(eval("cvx_getmodulepar " + tvr + " gw"), "\"5.5.5.5\"");
    EXPECT_EQ(lastMessageBoxText(), "Syntax error, value not changed.");
    eval("update idletasks");
    EXPECT_EQ(eval("lindex [" + lb + " item " + item + " -values] 1"), "\"5.5.5.5\" (S)");

    // Enter in the value entry writes back too (through the window's binding)
    setEntry(par + ".main.value.e", "43");
    eval("update; focus -force " + par + ".main.value.e; update; event generate " + par + ".main.value.e <Return>");
    EXPECT_EQ(eval("cvx_getmodulepar " + tvr + " ip1"), "43");
}

TEST_F(RovuvInspectorTest, WatchesMessagesModulesAndGatesTakeEdits)
{
    startTavel01();
    // a watch of a long: assigned from text
    std::string watch = eval("cvx_inspect " + find("tavel01.TVR.numSent") + " 0");
    setEntry(watch + ".main.name.e", "42");
    eval("cvx_writebackinspector " + watch);
    EXPECT_EQ(text(watch + ".main.name.e"), "42");

    // a watch of a pointer cannot be assigned
    cObject *nothing = nullptr;
    cWatch_cPolymorphicPtr *ptrwatch = WATCH_PTR(nothing);
    std::string pw = eval(std::string("cvx_inspect ") + ptrToStr(ptrwatch) + " 0");
    EXPECT_EQ(text(pw + ".main.name.l"), "n/a nothing");
    EXPECT_EQ(text(pw + ".main.name.e"), "<null>");
    eval("cvx_writebackinspector " + pw);
    EXPECT_EQ(lastMessageBoxText(), "This inspector doesn't support changing the value.");
    delete ptrwatch;
    EXPECT_EQ(eval("winfo exists " + pw), "0");

    // a scheduled message: a new priority puts it back into the event set
    std::string fes = eval("cvx_object_messagequeue");
    std::string ref = eval("lindex [cvx_getchildobjects " + fes + "] end");
    cMessage *msg = dynamic_cast<cMessage *>(strToPtr(ref.c_str()));
    ASSERT_NE(msg, nullptr);
    std::string mw = eval("cvx_inspect " + ref + " 0");
    setEntry(mw + ".nb.info.name.e", "renamed");
    setEntry(mw + ".nb.info.prio.e", "-5");
    setEntry(mw + ".nb.info.kind.e", "abc");
    eval("cvx_writebackinspector " + mw);
    EXPECT_STREQ(msg->name(), "renamed");
    EXPECT_EQ(msg->priority(), -5);
    EXPECT_TRUE(msg->isScheduled());
    EXPECT_EQ(msg->kind(), 0);
    EXPECT_EQ(lastMessageBoxText(), "Syntax error, value not changed: kind.");
    EXPECT_EQ(text(mw + ".nb.info.kind.e"), "0");
    for (int i = 0; i < 2000 && inspector(mw); i++)
        eval("cvx_onestep");
    EXPECT_EQ(inspector(mw), nullptr);

    // a module: name and display string
    std::string mod = eval("cvx_inspect " + find("tavel01.TVRK") + " 0");
    setEntry(mod + ".nb.info.name.e", "TVRX");
    setEntry(mod + ".nb.info.dispstr.e", "i=block/queue;p=10,20");
    eval("cvx_writebackinspector " + mod);
    EXPECT_NE(simulation.moduleByPath("tavel01.TVRX"), nullptr);
    EXPECT_STREQ(simulation.moduleByPath("tavel01.TVRX")->displayString().getString(), "i=block/queue;p=10,20");
    EXPECT_EQ(eval("wm title " + mod), "(CTavel01) tavel01.TVRX");

    // a gate: its channel's values, clamped
    std::string gw = eval("cvx_inspect " + find("tavel01.TVR.out[0]") + " 1");
    setEntry(gw + ".main.delay.e", "-1");
    setEntry(gw + ".main.error.e", "7");
    setEntry(gw + ".main.datarate.e", "1e6");
    eval("cvx_writebackinspector " + gw);
    EXPECT_EQ(text(gw + ".main.delay.e"), "0");
    EXPECT_EQ(text(gw + ".main.error.e"), "1");
    EXPECT_EQ(text(gw + ".main.datarate.e"), "1e+06");
    // an input gate without a channel gets one only for values other than 0
    std::string in = eval("cvx_inspect " + find("tavel01.TVRA.in[0]") + " 1");
    eval("cvx_writebackinspector " + in);
    EXPECT_EQ(eval("cvx_getchildobjects " + find("tavel01.TVRA.in[0]")), "");
    setEntry(in + ".main.delay.e", "0.5");
    eval("cvx_writebackinspector " + in);
    EXPECT_EQ(eval("llength [cvx_getchildobjects " + find("tavel01.TVRA.in[0]") + "]"), "1");
}

//---- choosing, reopening, titles

TEST_F(RovuvInspectorTest, TheDefaultIsTheBestFactorysAndReopeningRaisesTheWindow)
{
    startTavel01();
    addGraphicsStubIfNeeded();
    struct Case {
        const char *path;
        int type;  // of the default inspector
        const std::type_info *kind;  // when it is textual
    } cases[] = {
        {"tavel01.TVR", INSP_OBJECT, &typeid(TSimpleModInspector)},  // 4.0 beats the graphical 3.0
        {"tavel01", INSP_GRAPHICAL, nullptr},                        // 3.0 beats 2.9
        {"tavel01.TVR.hopCountStats", INSP_GRAPHICAL, nullptr},      // the histogram window
        {"tavel01.TVR.HopCount", INSP_GRAPHICAL, nullptr},           // the vector window
        {"tavel01.TVR.gates", INSP_OBJECT, &typeid(TContainerInspector)},
        {"tavel01.TVR.numSent", INSP_OBJECT, &typeid(TWatchInspector)},
        {"tavel01.TVR.out[0]", INSP_GRAPHICAL, nullptr},             // the gate window: 3.0 beats 2.9
        {"simulation", INSP_OBJECT, &typeid(TContainerInspector)},
    };
    for (const Case &c : cases) {
        std::string ref = std::string(c.path) == "simulation" ? eval("cvx_object_simulation") : find(c.path);
        std::string win = eval("cvx_inspect " + ref + " 0");
        EXPECT_EQ(win, "." + ref + "-" + std::to_string(c.type)) << c.path;
        if (c.kind) {
            EXPECT_EQ(typeid(*inspector(win)), *c.kind) << c.path;
        }
        // opening again, by default or by its type, raises the same window
        size_t n = numInspectors();
        EXPECT_EQ(eval("cvx_inspect " + ref + " 0"), win) << c.path;
        EXPECT_EQ(eval("cvx_inspect " + ref + " " + std::to_string(c.type)), win) << c.path;
        EXPECT_EQ(numInspectors(), n) << c.path;
    }
    // a plain object: the generic inspector (1.0) beats the container inspector (0.9)
    std::string type = eval("lindex [cvx_getchildobjects [cvx_object_moduletypes]] 0");
    EXPECT_EQ(typeid(*inspector(eval("cvx_inspect " + type + " 0"))), typeid(TObjInspector));
    // no factory serves the type asked for
    size_t n = numInspectors();
    EXPECT_EQ(eval("cvx_inspect " + type + " 3"), "");
    EXPECT_EQ(lastMessageBoxText(), "Class `cModuleType' has no associated inspectors.");
    EXPECT_EQ(numInspectors(), n);
}

TEST_F(RovuvInspectorTest, ALongPathIsCutInTheTitle)
{
    startTavel01();
    cModule *tvr = simulation.moduleByPath("tavel01.TVR");
    std::string name(52, 'n');
    name.replace(40, 12, "_end_of_path");
    tvr->setName(name.c_str());
    ASSERT_EQ(tvr->fullPath().size(), 60u);
    std::string win = eval(std::string("cvx_inspect ") + ptrToStr(tvr) + " 1");
    EXPECT_EQ(eval("wm title " + win), "(CTavel01) ..." + tvr->fullPath().substr(20));
    EXPECT_EQ(eval("wm title " + win).size(), std::string("(CTavel01) ...").size() + 40);
    // a short one is not cut
    tvr->setName("TVR");
    eval("cvx_updateinspector " + win);
    EXPECT_EQ(eval("wm title " + win), "(CTavel01) tavel01.TVR");
}

//---- messages and the structure panel

TEST_F(RovuvInspectorTest, AMessageWithoutParametersGetsAnEmptyListAndItsFieldsAreShown)
{
    startTavel01();
    std::string fes = eval("cvx_object_messagequeue");
    std::string ref = eval("lindex [cvx_getchildobjects " + fes + "] 0");
    EXPECT_EQ(eval("cvx_getchildobjects " + ref), "");
    std::string win = eval("cvx_inspect " + ref + " 0");
    EXPECT_EQ(eval("cvx_getobjectfullname [lindex [cvx_getchildobjects " + ref + "] 0]"), "parameters");
    EXPECT_EQ(text(win + ".nb.params.label"), "0 objects");
    eval("update idletasks");
    EXPECT_EQ(eval(win + ".nb.params.main.list item dummy -text"), "(no objects)");
    EXPECT_EQ(eval(win + ".nb.controlinfo.txt get 1.0 end-1c"), "<none>");

    // the panel's commands read the fields one by one
    struct {
        std::string words, result;
    } ok[] = {{"count", "5"},         {"type 0", "basic"},        {"name 0", "source"},  {"typename 4", "int"},
              {"arraysize 4", "0"},   {"enumname 4", ""},         {"structname 0", ""},  {"type 9", "invalid"},
              {"value 2", "00-00-00-00"}, {"value 3 0", "0"},     {"name 9", ""}};
    for (auto &c : ok)
        EXPECT_EQ(eval("cvx_inspectorcommand " + win + " " + c.words), c.result) << c.words;
    struct {
        std::string words, error;
    } bad[] = {{"value 9", "error in getFieldAsString()"}, {"count 1", "wrong argcount"}, {"type", "wrong argcount"},
               {"value 1 2 3", "wrong argcount"},         {"frobnicate 1", ""}};
    for (auto &c : bad)
        EXPECT_EQ(evalError("cvx_inspectorcommand " + win + " " + c.words), c.error) << c.words;
    // inspectors without a panel know no commands
    std::string tvrw = eval("cvx_inspect [cvx_modulebypath tavel01.TVR] 1");
    EXPECT_EQ(evalError("cvx_inspectorcommand " + tvrw + " count"), "");
}

TEST_F(RovuvInspectorTest, TheStructurePanelNestsStructuresAndNamesEnumValues)
{
    startTavel01();
    guiLevelEnum();
    GuiRefl *obj = new GuiRefl();
    std::string win = eval(std::string("cvx_inspect ") + ptrToStr(obj) + " 0");
    EXPECT_EQ(typeid(*inspector(win)), typeid(TObjInspector));
    EXPECT_EQ(eval(win + ".nb.fields.txt get 1.0 end-1c"),
              "class GuiRefl {\n"
              "    int count  =  7\n"
              "    Level level  =  2 (HIGH)\n"
              "    cPolymorphic* ctx  =  ...\n"
              "    Inner inner  =  (Inner) {\n"
              "        double x  =  1.5\n"
              "    }\n"
              "    int hops[0]  =  3\n"
              "    int hops[1]  =  4\n"
              "    Inner inners[0]  =  (Inner) {\n"
              "        double x  =  1.5\n"
              "}\n"
              "    Blob blob  =   {...}\n"
              "    weird what  =  (unknown type)\n"
              "}\n");
    EXPECT_EQ(eval(win + ".nb.fields.txt tag ranges field"), "1.0 16.0");
    // the text follows the object
    obj->hops[1] = 99;
    eval("cvx_updateinspector " + win);
    EXPECT_THAT(eval(win + ".nb.fields.txt get 1.0 end"), HasSubstr("int hops[1]  =  99\n"));
    delete obj;
    EXPECT_EQ(inspector(win), nullptr);
}

//---- lists

TEST_F(RovuvInspectorTest, ListsSortByAColumnKeepOnlyWhatFitsAndFollowTheKeyboard)
{
    startTavel01();
    cQueue *queue = new cQueue("queue");
    std::vector<cMessage *> msgs;
    for (int i = 0; i < 1000; i++) {
        msgs.push_back(new cMessage(("m" + std::to_string(i)).c_str(), i % 3));
        queue->insert(msgs.back());
    }
    std::string win = eval(std::string("cvx_inspect ") + ptrToStr(queue) + " 0");
    std::string lb = win + ".main.list";
    EXPECT_EQ(typeid(*inspector(win)), typeid(TContainerInspector));
    EXPECT_EQ(text(win + ".label"), "1000 objects");
    eval("wm geometry " + win + " 600x400; update");
    int shown = std::stoi(eval("llength [" + lb + " children {}]"));
    EXPECT_GT(shown, 5);
    EXPECT_LT(shown, 40);
    // the queue's order (the tail first), then sorted by name down, up, and back
    EXPECT_EQ(eval("lindex [" + lb + " item r0 -values] 0"), "cMessage");
    EXPECT_EQ(eval(lb + " item r0 -text"), "m0");
    eval("multicolumnlistbox_sort " + lb + " name; multicolumnlistbox_sort " + lb + " name; update");
    EXPECT_EQ(eval(lb + " item r0 -text"), "m999");
    eval("multicolumnlistbox_sort " + lb + " name; update");
    EXPECT_EQ(eval(lb + " item r0 -text"), "m0");
    // the keys move through all lines, scrolling
    eval("focus -force " + lb + "; event generate " + lb + " <End>; update");
    EXPECT_EQ(eval("multicolumnlistbox_curselection " + lb),
              std::string(ptrToStr(msgs[999])));
    EXPECT_EQ(eval(lb + " item [" + lb + " selection] -text"), "m999");
    // Return opens the selected line
    eval("event generate " + lb + " <Return>");
    EXPECT_EQ(typeid(*inspector("." + std::string(ptrToStr(msgs[999])) + "-1")),
              typeid(TMessageInspector));
    // a line's object deleted: the list follows at the next refresh
    delete queue->pop();
    eval("cvx_updateinspectors; update");
    EXPECT_EQ(text(win + ".label"), "999 objects");
    // the deep list of the same queue, by full path
    std::string deep = eval(std::string("cvx_inspect ") + ptrToStr(queue) + " 1");
    EXPECT_EQ(deep, win);
    // the window's check box asks for all levels
    eval("set ::inspector_var(" + win + ",deep) 1; containerinspector_toggledeep " + win);
    win = "." + std::string(ptrToStr(queue)) + "-1";
    EXPECT_TRUE(static_cast<TContainerInspector *>(inspector(win))->isDeep());
    EXPECT_THAT(rowNames(win + ".main.list"), StartsWith(".queue .queue.m1 "));
    delete queue;
}

//---- finding objects

TEST_F(RovuvInspectorTest, TheSearchDialogFindsByKindAndPatternAndOpensWhatItFinds)
{
    startTavel01();
    eval("find_objects_dialog; update");
    std::string lb = ".findobj.res.list";
    eval("foreach c {m q s g v p c o} {set ::rovuv_find(cat$c) 0}; set ::rovuv_find(catm) 1");
    eval("set ::rovuv_find(path) TVRK; set ::rovuv_find(class) {}; set ::rovuv_find(order) {Full name}");
    eval("find_objects_refresh");
    EXPECT_EQ(rowNames(lb), "tavel01.TVRK tavel01.TVRKL");
    // the class pattern, parameters only, capped
    eval("set ::rovuv_find(catm) 0; set ::rovuv_find(catp) 1; set ::rovuv_find(path) {}; set ::rovuv_find(max) 3");
    eval("find_objects_refresh");
    EXPECT_EQ(rowCount(lb), 3);
    EXPECT_THAT(text(".findobj.count"), HasSubstr("3 objects found (the first 3 only"));
    eval("set ::rovuv_find(max) 200000; set ::rovuv_find(class) cModulePar; find_objects_refresh");
    EXPECT_EQ(text(".findobj.opts.max"), "100000");
    EXPECT_GT(rowCount(lb), 3);
    // a bad pattern is named, not thrown
    eval("set ::rovuv_find(path) \"tavel01.\\{\"; find_objects_refresh");
    EXPECT_THAT(text(".findobj.count"), StartsWith("Error: "));
    // a line opens its object's inspector
    eval("set ::rovuv_find(path) {*.gw}; set ::rovuv_find(class) {}; find_objects_refresh");
    std::string first = eval("lindex [multicolumnlistbox_getrows " + lb + "] 0 0");
    eval("set ::mclb(" + lb + ",sel) " + first + "; multicolumnlistbox_inspect " + lb);
    EXPECT_EQ(typeid(*inspector("." + first + "-1")), typeid(TParInspector));
}

//---- everything the GUI lists

TEST_F(RovuvInspectorTest, EveryObjectCanBeOpenedWatchedWhileRunningAndClosed)
{
    startTavel01();
    steps(3);
    testing::internal::CaptureStderr();
    // the simulation's objects and the registered types, in every kind the factories offer
    eval("set ::all [cvx_getsubobjects [cvx_object_simulation] 100000]\n"
         "foreach reg {cvx_object_networks cvx_object_moduletypes cvx_object_channeltypes cvx_object_functions "
         "cvx_object_classes} {\n"
         "    lappend ::all [$reg]\n"
         "    lappend ::all {*}[cvx_getchildobjects [$reg]]\n"
         "}\n"
         "set ::opened 0\n"
         "foreach o $::all {\n"
         "    foreach t [cvx_supported_insp_types $o] {\n"
         "        if {[cvx_inspect $o $t] ne {}} {incr ::opened}\n"
         "    }\n"
         "}");
    EXPECT_GT(std::stoi(eval("set ::opened")), 150);
    size_t open = numInspectors();
    EXPECT_GT(open, 150u);
    eval("update");
    // they follow a run in every mode; the messages among them go as they are deleted
    eval("cvx_run fast 0 300");
    eval("cvx_run normal 0 330");
    eval("cvx_run express 0 2000");
    steps(2);
    EXPECT_LT(numInspectors(), open);
    eval("update");
    // closed by the user, one by one
    eval("foreach w [winfo children .] {if {[string match .ptr* $w]} {inspector_close $w}}");
    EXPECT_EQ(numInspectors(), 0u);
    steps(2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "") << "script errors";
}

//---- looks

TEST_F(RovuvInspectorTest, ScreenshotOfAFewInspectors)
{
    if (system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's import is not installed";
    startTavel01();
    // enough hop counts for the histogram's cells
    eval("cvx_run fast 0 300");
    steps(4);
    std::string fes = eval("cvx_object_messagequeue");
    std::string fesw = eval("cvx_inspect " + fes + " 0");
    std::string msg = eval("cvx_inspect [lindex [cvx_getchildobjects " + fes + "] 0] 0");
    eval(msg + ".nb select " + msg + ".nb.fields");
    std::string mod = eval("cvx_inspect [cvx_modulebypath tavel01.TVRA] 1");
    eval(mod + ".nb select " + mod + ".nb.params");
    std::string par = eval("cvx_inspect " + find("tavel01.TVRA.gw") + " 0");
    std::string stat = eval("cvx_inspect " + find("tavel01.TVRA.hopCountStats") + " 1");

    // Tiled: the main window with two windows beside it, three below. A
    // window manager's frames (title bar, borders) are measured on the first
    // window and left room for.
    eval("wm geometry . 840x480+0+0; update");
    int top = std::stoi(eval("winfo rooty .menubar"));
    int left = std::stoi(eval("winfo rootx ."));
    int frame = std::stoi(eval("winfo rooty .")) - std::stoi(eval("winfo height .menubar")) - top;
    int mainbottom = std::stoi(eval("winfo rooty .")) + std::stoi(eval("winfo height ."));
    (void)frame;
    auto place = [&](const std::string &w, int width, int height, int x, int y) {
        eval("wm geometry " + w + " " + std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) +
             "+" + std::to_string(y) + "; update");
        // where the window's inside ended up, and how much the frame adds
        int dy = std::stoi(eval("winfo rooty " + w)) - y;
        int dx = std::stoi(eval("winfo rootx " + w)) - x;
        return std::make_pair(x + width + 2 * dx, y + height + dy + dx);
    };
    int right = std::stoi(eval("winfo rootx .")) + std::stoi(eval("winfo width .")) + left;
    auto fesend = place(fesw, 590, 210, right, 0);
    int rowtwo = std::max(mainbottom + left, 0);
    place(msg, 590, std::max(120, rowtwo - fesend.second - (fesend.second - 210)), right, fesend.second);
    auto modend = place(mod, 520, 380, 0, rowtwo);
    auto parend = place(par, 420, 380, modend.first, rowtwo);
    auto statend = place(stat, 490, 380, parend.first, rowtwo);
    eval("update; after 300; update");
    int width = statend.first, height = statend.second;
    std::string shot = std::string(CORVEX_BINARY_DIR) + "/tests/rovuv-inspectors.png";
    std::string cmd = "import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) +
                      "+0+0 +repage " + shot + " 2>/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    // the size asked for, and more than a few colours: not blank
    for (const std::string &file : {shot, std::string(CORVEX_SOURCE_DIR) + "/docs/rovuv-inspectors.png"}) {
        FILE *p = popen(("identify -format '%w %h %k' " + file).c_str(), "r");
        ASSERT_NE(p, nullptr);
        int w = 0, h = 0, colors = 0;
        EXPECT_EQ(fscanf(p, "%d %d %d", &w, &h, &colors), 3) << file;
        pclose(p);
        EXPECT_GE(w, 1000) << file;
        EXPECT_GE(h, 600) << file;
        EXPECT_GT(colors, 100) << file;
    }
}
