// The cvx_ commands of Rovuv: the table and its word counts, object
// references (null, forged and stale ones), object queries, the utilities,
// the inspector commands on an inspector made for the test, and the rule that
// variable text reaches Tcl only as quoted words.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rovuv/inspector.h"
#include "rovuv/inspectorfactory.h"
#include "rovuv/tkapp.h"
#include "rovuv/tkutil.h"
#include "sim/carray.h"
#include "sim/ccomponenttype.h"
#include "sim/cexception.h"
#include "sim/cmessage.h"
#include "sim/cmessageheap.h"
#include "sim/cmodule.h"
#include "sim/csimulation.h"
#include "tests/gui/guitestutil.h"

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// The list has to hold exactly 69 different names. The first test compares the number of
// registered commands with 69 and then looks up each name here, so the two checks together prove
// that both sets are equal. A command added to the program needs an entry here, a new total in the
// test and a row in the word count table.
const char *const allCommands[] = {
    "cvx_newnetwork", "cvx_newrun", "cvx_rebuild", "cvx_onestep", "cvx_run", "cvx_onestepinmodule",
    "cvx_set_run_mode", "cvx_set_run_until", "cvx_set_run_until_module", "cvx_stopsimulation",
    "cvx_simulationisstopping", "cvx_finish_simulation", "cvx_start_all", "cvx_exitcorvex", "cvx_createsnapshot",
    "cvx_getsimulationstate", "cvx_getrunnumber", "cvx_getnetworktype", "cvx_getinisectionnames",
    "cvx_getinientryasstring", "cvx_getfilename", "cvx_getsimoption", "cvx_setsimoption", "cvx_loadlib",
    "cvx_loadnedfile", "cvx_object_nullpointer", "cvx_object_simulation", "cvx_object_systemmodule",
    "cvx_object_messagequeue", "cvx_object_networks", "cvx_object_moduletypes", "cvx_object_channeltypes",
    "cvx_object_functions", "cvx_object_classes", "cvx_getobjectfullname", "cvx_getobjectfullpath",
    "cvx_getobjectclassname", "cvx_getobjectinfostring", "cvx_getobjectbaseclass", "cvx_getobjectid",
    "cvx_getobjectfield", "cvx_getchildobjects", "cvx_getnumchildobjects", "cvx_haschildobjects",
    "cvx_getsubobjects", "cvx_getsubobjectsfilt", "cvx_modulebypath", "cvx_getmodulepar", "cvx_setmodulepar",
    "cvx_fesmsgs", "cvx_sortfesandgetrange", "cvx_msgarrtimefromnow", "cvx_inspect", "cvx_inspectbyname",
    "cvx_supported_insp_types", "cvx_inspectortype", "cvx_updateinspector", "cvx_writebackinspector",
    "cvx_deleteinspector", "cvx_markinspectorfordeletion", "cvx_inspmarkedfordeletion", "cvx_updateinspectors",
    "cvx_inspectorcommand", "cvx_hasdescriptor", "cvx_displaystring", "cvx_getstringhashcode", "cvx_hsb_to_rgb",
    "cvx_colorizeimage", "cvx_patmatch",
};

// A few words to make up a command line of n words.
std::string words(int n)
{
    // Each filler word brings its own leading blank, so the result can be appended straight to a
    // command name. For n = 2 it is " w w", and for n = 0 it is empty, which leaves the bare
    // command.
    std::string s;
    for (int i = 0; i < n; i++)
        s += " w";
    return s;
}

//---- an inspector kind for the tests

std::vector<std::string> inspectorEvents;

// An inspector that writes its life into the global inspectorEvents, so that tests can check which
// calls came and in what order. Its window is built by the Tcl procedure create_testinspector,
// which addTestFactories() defines. An inspector opened before that call would have nothing to
// build its window with.
class TestInspector : public TInspector
{
  public:
    TestInspector(cObject *obj, int type, const char *geom, void *data) : TInspector(obj, type, geom, data) {}
    ~TestInspector() override { inspectorEvents.push_back("deleted"); }
    void openWindow() override
    {
        // The base class goes first, then the window is made. The second script arrives as the
        // last argument of create_testinspector, after window path and geometry, and the inspector
        // test finds it there as "extra".
        TInspector::openWindow();
        createWindow(TclScript("create_testinspector"), TclScript("extra"));
    }
    void update() override
    {
        TInspector::update();
        // The label and the entry written here are the ones create_testinspector packs, so the
        // names ".name" and ".entry" must stay the same in both places. The event is pushed last,
        // after both widgets have been filled.
        setLabel(".name", object->fullName().c_str());
        setEntry(".entry", object->info().c_str());
        inspectorEvents.push_back("update");
    }
    // Records the text the entry holds at the moment of the call. This lets a test tell whether
    // edits were read before or after a refresh overwrote the entry.
    void applyEdits() override { inspectorEvents.push_back(std::string("edits ") + getEntry(".entry")); }
    int handleCommand(Tcl_Interp *interp, int argc, const char **argv) override
    {
        // The arguments come back joined by "|", which makes word boundaries visible: the words a,
        // {b c} and d give "a|b c|d". Had the blank inside the braces split the word, the answer
        // would be "a|b|c|d".
        std::string all;
        for (int i = 0; i < argc; i++)
            all += std::string(i ? "|" : "") + argv[i];
        Tcl_SetObjResult(interp, Tcl_NewStringObj(all.c_str(), -1));
        return TCL_OK;
    }
    void anyObjectDeleted(cObject *obj) override { inspectorEvents.push_back("other gone"); }
};

// Serves messages and modules as "As Object", better than the real inspectors
// (modules by default only when asked for by type: see below).
class TestInspectorFactory : public cInspectorFactory
{
  public:
    explicit TestInspectorFactory(const char *name) : cInspectorFactory(name) {}
    // The casts accept derived classes as well, so the network's own message and module classes
    // are served without being named here.
    bool canInspect(cObject *obj) override { return dynamic_cast<cMessage *>(obj) || dynamic_cast<cModule *>(obj); }
    int inspectorTypeServed() override { return INSP_OBJECT; }
    // For a module this 10.0 loses to the 11.0 of NullInspectorFactory. For a message that factory
    // does not compete, so a request for the default type ends up here.
    double defaultQuality(cObject *obj) override { return 10.0; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new TestInspector(obj, type, geom, data);
    }
};

// A second factory that offers modules a graphical type, better than any
// other, but makes nothing.
class NullInspectorFactory : public cInspectorFactory
{
  public:
    explicit NullInspectorFactory(const char *name) : cInspectorFactory(name) {}
    bool canInspect(cObject *obj) override { return dynamic_cast<cModule *>(obj); }
    int inspectorTypeServed() override { return INSP_GRAPHICAL; }
    double defaultQuality(cObject *obj) override { return 11.0; }
    // Returning nullptr lets a test reach the case where a factory was chosen by quality and still
    // gives no inspector. The command must then report it and open no window.
    TInspector *createInspector(cObject *, int, const char *, void *) override { return nullptr; }
};

class RovuvCommandTest : public RovuvTest
{
  protected:
    // Both stay null in tests that never call addTestFactories(), and TearDown() relies on that to
    // know whether there is anything to remove.
    cInspectorFactory *factory = nullptr;
    cInspectorFactory *nullfactory = nullptr;

    // Call this after startApp(), because it evaluates Tcl code in the running application. It
    // registers both factories, defines the Tcl side of TestInspector and empties the records.
    // Inspectors opened before the call come from the factories that were there already.
    void addTestFactories()
    {
        factory = new TestInspectorFactory("TestInspectorFactory");
        nullfactory = new NullInspectorFactory("NullInspectorFactory");
        // The factories leave the ownership tree because this fixture deletes them itself in
        // TearDown(). A second owner would mean a second delete.
        factory->removeFromOwnershipTree();
        nullfactory->removeFromOwnershipTree();
        cvxRegisterInspectorFactory(factory);
        cvxRegisterInspectorFactory(nullfactory);
        // The script also replaces inspector_hostobjectdeleted by a version that only notes the
        // window path in ::test_gone. Tests read that list to see which windows were told that
        // their object is gone.
        eval("proc create_testinspector {w geom extra} {\n"
             "    lappend ::test_created [list $w $geom $extra]\n"
             "    inspector_createtoplevel $w $geom\n"
             "    ttk::label $w.name; ttk::entry $w.entry\n"
             "    pack $w.name $w.entry}\n"
             "proc inspector_hostobjectdeleted {w} {lappend ::test_gone $w}\n"
             "set ::test_gone {}; set ::test_created {}");
        // The vector is global and outlives a test, so events left by an earlier test would
        // otherwise show up in this one.
        inspectorEvents.clear();
    }

    void TearDown() override
    {
        // The application stops while the factories still exist. After that each factory is taken
        // out of the global list before it is deleted, so that the list never holds a pointer to a
        // deleted object.
        stopApp();
        for (cInspectorFactory *f : {factory, nullfactory})
            if (f) {
                inspectorfactories->remove(f);
                delete f;
            }
    }
};

}  // namespace

//---- the table

TEST_F(RovuvCommandTest, All69CommandsAreThereAndCheckTheirWordCounts)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    std::set<std::string> registered;
    // Command names contain no blanks, so reading the Tcl list word by word splits it correctly.
    std::istringstream in(eval("lsort [info commands cvx_*]"));
    for (std::string w; in >> w;)
        registered.insert(w);
    EXPECT_EQ(registered.size(), 69u);
    for (const char *c : allCommands)
        EXPECT_EQ(registered.count(c), 1u) << c;

    // a word count each command does not take (the command name counts)
    struct Case {
        // The number includes the command itself, as argc does. The pair {"cvx_run", 5} therefore
        // becomes "cvx_run w w w w".
        const char *cmd;
        int words;
        const char *error;
    };
    // Commands with optional words are tried on both sides of their range: cvx_inspect takes 3 or
    // 4 words, so 2 and 5 must fail. cvx_loadnedfile and cvx_colorizeimage word their message
    // differently from the others, and the comparison is with the full text.
    const Case cases[] = {
        {"cvx_newnetwork", 1, "wrong argcount"}, {"cvx_newrun", 3, "wrong argcount"},
        {"cvx_rebuild", 2, "wrong argcount"}, {"cvx_onestep", 2, "wrong argcount"},
        {"cvx_run", 3, "wrong argcount"}, {"cvx_run", 5, "wrong argcount"},
        {"cvx_onestepinmodule", 4, "wrong argcount"}, {"cvx_set_run_mode", 1, "wrong argcount"},
        {"cvx_set_run_until", 2, "wrong argcount"}, {"cvx_set_run_until_module", 3, "wrong argcount"},
        {"cvx_stopsimulation", 2, "wrong argcount"}, {"cvx_simulationisstopping", 2, "wrong argcount"},
        {"cvx_finish_simulation", 2, "wrong argcount"}, {"cvx_start_all", 2, "wrong argcount"},
        {"cvx_exitcorvex", 2, "wrong argcount"}, {"cvx_createsnapshot", 1, "wrong argcount"},
        {"cvx_getsimulationstate", 2, "wrong argcount"}, {"cvx_getrunnumber", 2, "wrong argcount"},
        {"cvx_getnetworktype", 2, "wrong argcount"}, {"cvx_getinisectionnames", 2, "wrong argcount"},
        {"cvx_getinientryasstring", 2, "wrong argcount"}, {"cvx_getfilename", 1, "wrong argcount"},
        {"cvx_getsimoption", 3, "wrong argcount"}, {"cvx_setsimoption", 2, "wrong argcount"},
        {"cvx_loadlib", 1, "wrong argcount"}, {"cvx_loadnedfile", 3, "1 arg expected"},
        {"cvx_object_nullpointer", 2, "wrong argcount"}, {"cvx_object_simulation", 2, "wrong argcount"},
        {"cvx_object_systemmodule", 2, "wrong argcount"}, {"cvx_object_messagequeue", 2, "wrong argcount"},
        {"cvx_object_networks", 2, "wrong argcount"}, {"cvx_object_moduletypes", 2, "wrong argcount"},
        {"cvx_object_channeltypes", 2, "wrong argcount"}, {"cvx_object_functions", 2, "wrong argcount"},
        {"cvx_object_classes", 2, "wrong argcount"}, {"cvx_getobjectfullname", 1, "wrong argcount"},
        {"cvx_getobjectfullpath", 3, "wrong argcount"}, {"cvx_getobjectclassname", 3, "wrong argcount"},
        {"cvx_getobjectinfostring", 3, "wrong argcount"}, {"cvx_getobjectbaseclass", 3, "wrong argcount"},
        {"cvx_getobjectid", 3, "wrong argcount"}, {"cvx_getobjectfield", 2, "wrong argcount"},
        {"cvx_getchildobjects", 3, "wrong argcount"}, {"cvx_getnumchildobjects", 3, "wrong argcount"},
        {"cvx_haschildobjects", 3, "wrong argcount"}, {"cvx_getsubobjects", 2, "wrong argcount"},
        {"cvx_getsubobjectsfilt", 6, "wrong argcount"}, {"cvx_modulebypath", 3, "wrong argcount"},
        {"cvx_getmodulepar", 2, "wrong argcount"}, {"cvx_setmodulepar", 3, "wrong argcount"},
        {"cvx_fesmsgs", 1, "wrong argcount"}, {"cvx_sortfesandgetrange", 2, "wrong argcount"},
        {"cvx_msgarrtimefromnow", 1, "wrong argcount"}, {"cvx_inspect", 2, "wrong argcount"},
        {"cvx_inspect", 5, "wrong argcount"}, {"cvx_inspectbyname", 3, "wrong argcount"},
        {"cvx_supported_insp_types", 1, "wrong argcount"}, {"cvx_inspectortype", 3, "wrong argcount"},
        {"cvx_updateinspector", 1, "wrong argcount"}, {"cvx_writebackinspector", 3, "wrong argcount"},
        {"cvx_deleteinspector", 1, "wrong argcount"}, {"cvx_markinspectorfordeletion", 3, "wrong argcount"},
        {"cvx_inspmarkedfordeletion", 1, "wrong argcount"}, {"cvx_updateinspectors", 2, "wrong argcount"},
        {"cvx_inspectorcommand", 1, "wrong argcount"}, {"cvx_hasdescriptor", 3, "wrong argcount"},
        {"cvx_displaystring", 2, "wrong argcount"}, {"cvx_getstringhashcode", 1, "wrong argcount"},
        {"cvx_hsb_to_rgb", 1, "wrong argcount"}, {"cvx_colorizeimage", 3, "3 args expected"},
        {"cvx_patmatch", 2, "wrong argcount"},
    };
    // The filler words are no valid arguments, so a command that looked at its arguments before
    // counting them would answer with another message. Commands such as cvx_newrun and
    // cvx_exitcorvex must refuse before they act, or the state check after the loop would not
    // hold.
    for (const Case &c : cases)
        EXPECT_EQ(evalError(c.cmd + words(c.words - 1)), c.error) << c.cmd << " with " << c.words << " words";
    // nothing changed on the way
    EXPECT_EQ(state(), "SIM_NONET");
}

//---- references

TEST_F(RovuvCommandTest, NullForgedAndStaleReferencesFailCleanly)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    addTestFactories();
    const char *const NULLPTR = "null or malformed pointer";
    // The forms cover the null reference, missing or bad digits, a sign, a missing prefix, too
    // many digits and stray blanks. The braces around the word matter for the last group: without
    // them Tcl would drop the blanks or split the word, and the command would never see them.
    for (const char *bad : {"ptr0", "foo", "ptr", "ptrzz", "ptr-1", "0x1234", "ptr0x1", "ptr0x1234abcd",
                            "ptr0xffffffffffffffffff", " ptr0x10", "ptr 0x10", "ptr0x10 "})
        EXPECT_EQ(evalError(std::string("cvx_getobjectfullname {") + bad + "}"), NULLPTR) << bad;

    // a live object whose reference was never handed out: forged
    cMessage live("live");
    char forged[64];
    // The text has the form of a real reference and the address is that of a living object. It
    // must still be refused, because ptrToStr() was never called for it: what counts is the record
    // of references handed out, not the look of the address.
    snprintf(forged, sizeof(forged), "ptr%p", (void *)&live);
    EXPECT_EQ(evalError(std::string("cvx_getobjectfullname ") + forged), NULLPTR);
    EXPECT_EQ(evalError(std::string("cvx_inspect ") + forged + " 0"), NULLPTR);

    // handed out, then deleted: stale
    cMessage *msg = new cMessage("soon gone", 5);
    // ptrToStr() is what makes the reference valid, and the queries that follow prove it worked.
    // Without them the failures after the delete would show nothing, since a reference that never
    // worked would fail in the same way.
    std::string ref = ptrToStr(msg);
    EXPECT_EQ(eval("cvx_getobjectfullname " + ref), "soon gone");
    EXPECT_EQ(eval("cvx_getobjectfield " + ref + " kind"), "5");
    // Type 0 leaves the choice to the factories. For a message the test factory wins, and the
    // window path is the reference followed by "-1".
    std::string win = eval("cvx_inspect " + ref + " 0");
    EXPECT_EQ(win, "." + ref + "-1");
    delete msg;
    // These commands use the reference in different ways: plain queries, field access, the event
    // time, the children, opening an inspector and reading a display string. All of them have to
    // notice that the object is gone before touching it.
    for (const std::string &cmd : {"cvx_getobjectfullname " + ref, "cvx_getobjectfield " + ref + " kind",
                                   "cvx_msgarrtimefromnow " + ref, "cvx_getchildobjects " + ref,
                                   "cvx_inspect " + ref + " 0", "cvx_displaystring " + ref + " ptrparse a"})
        EXPECT_EQ(evalError(cmd), NULLPTR) << cmd;
    // its inspector went with it, and the window was told
    EXPECT_EQ(eval("set ::test_gone"), win);
    EXPECT_EQ(eval("winfo exists " + win), "0");
    // A window path is looked up among the open inspectors, not parsed as an object reference.
    // This is why the error text differs from the one for stale references.
    for (const char *cmd : {"cvx_updateinspector", "cvx_deleteinspector", "cvx_inspmarkedfordeletion", "cvx_hasdescriptor"})
        EXPECT_EQ(evalError(std::string(cmd) + " " + win), "wrong inspectorname string") << cmd;
    EXPECT_EQ(evalError("cvx_inspectorcommand " + win + " x"), "wrong inspectorname string");
    EXPECT_EQ(evalError("cvx_onestepinmodule " + win), "wrong inspectorname string");
    // The null reference is a proper result, for example for "no such module", although the
    // queries above refuse it as an argument.
    EXPECT_EQ(eval("cvx_object_nullpointer"), "ptr0");
}

//---- object queries

TEST_F(RovuvCommandTest, ObjectQueriesOnTheNetwork)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    // Before a run is set up there is no network, so the answer is the null reference and not an
    // error. The same holds for a path that leads to no module.
    EXPECT_EQ(eval("cvx_object_systemmodule"), "ptr0");
    eval("cvx_newrun 1");
    std::string net = eval("cvx_object_systemmodule");
    std::string tvr = eval("cvx_modulebypath tavel01.TVR");
    std::string fes = eval("cvx_object_messagequeue");
    EXPECT_EQ(eval("cvx_modulebypath tavel01.NOPE"), "ptr0");
    EXPECT_EQ(eval("cvx_getobjectfullpath " + tvr), "tavel01.TVR");
    EXPECT_EQ(eval("cvx_getobjectfullname " + tvr), "TVR");
    EXPECT_EQ(eval("cvx_getobjectclassname " + tvr), "CTavel01");
    EXPECT_EQ(eval("cvx_getobjectid " + tvr), "2");
    // Only some objects have an id. For the event set the result is empty and the command still
    // succeeds.
    EXPECT_EQ(eval("cvx_getobjectid " + fes), "");
    EXPECT_EQ(eval("cvx_getobjectfullpath [cvx_object_simulation]"), "simulation");

    struct Base {
        std::string ref, base;
    };
    std::string msg = eval("lindex [cvx_fesmsgs 1] 0");
    std::string gates = eval("lindex [cvx_getchildobjects " + tvr + "] 0");
    // The answer is the nearest class the user interface knows, not the object's own class: TVR is
    // a CTavel01 and reports cSimpleModule. The first child of a module is its gate array, hence
    // cArray for the last but one pair.
    for (const Base &b : {Base{tvr, "cSimpleModule"}, Base{net, "cCompoundModule"}, Base{fes, "cMessageHeap"},
                          Base{msg, "cMessage"}, Base{gates, "cArray"}, Base{eval("cvx_object_simulation"), "cSimulation"}})
        EXPECT_EQ(eval("cvx_getobjectbaseclass " + b.ref), b.base) << b.ref;

    // fields
    EXPECT_EQ(eval("cvx_getobjectfield " + tvr + " displayString"), "p=119,88;i=device/server_l");
    EXPECT_EQ(eval("cvx_getobjectfield " + net + " backgroundDisplayString"), "");
    EXPECT_EQ(eval("cvx_getobjectfield " + msg + " kind"), "0");
    EXPECT_EQ(eval("cvx_getobjectfield " + tvr + " className"), "CTavel01");
    // A field exists only for the kinds of object that have it: "kind" works for a message above
    // and fails here for a module. The fourth case fails for any object.
    for (const std::string &bad : {tvr + " kind", fes + " length", msg + " backgroundDisplayString", tvr + " nofield"})
        EXPECT_EQ(evalError("cvx_getobjectfield " + bad), "no such field in this object") << bad;

    // children: references with a blank after each
    std::string children = eval("cvx_getchildobjects " + tvr);
    EXPECT_EQ(children.back(), ' ');
    EXPECT_EQ(eval("cvx_getnumchildobjects " + tvr), eval("llength {" + children + "}"));
    EXPECT_EQ(eval("cvx_haschildobjects " + tvr), "1");
    EXPECT_EQ(eval("cvx_haschildobjects " + msg), "0");
    EXPECT_EQ(eval("llength [cvx_getchildobjects " + net + "]"), "6");  // gates, parameters, four nodes

    EXPECT_EQ(evalError("cvx_getsubobjects " + net + " 0"), "maxcount must be a nonzero integer");
    EXPECT_EQ(eval("llength [cvx_getsubobjects " + net + " 3]"), "3");
    // The search lists the object it starts from first, and that object counts towards the limit:
    // with 3 the result holds the network and two more.
    EXPECT_EQ(eval("lindex [cvx_getsubobjects " + net + " 3] 0"), net);

    // filtered search: modules and queues only, in visiting order
    std::string mods = eval("cvx_getsubobjectsfilt [cvx_object_simulation] mq {} {} 100 {}");
    std::string paths = eval("lmap o {" + mods + "} {cvx_getobjectfullpath $o}");
    EXPECT_EQ(paths, "tavel01 tavel01.TVR tavel01.TVRA tavel01.TVRK tavel01.TVRKL");
    EXPECT_EQ(eval("lmap o [cvx_getsubobjectsfilt [cvx_object_simulation] m {} *TVRK* 100 Name] {cvx_getobjectfullname $o}"),
              "TVRK TVRKL");
    EXPECT_EQ(eval("llength [cvx_getsubobjectsfilt [cvx_object_simulation] m CTavel01 {} 2 {}]"), "2");
    // The object found has the full path tavel01.TVRKL.ip1, so in this filter "*" reaches across a
    // dot. In cvx_patmatch, tested further down, a single "*" does not.
    EXPECT_EQ(eval("lmap o [cvx_getsubobjectsfilt [cvx_object_simulation] p {} {*TVRKL.ip1} 100 {Full name}] "
                   "{cvx_getobjectfullpath $o}"),
              "tavel01.TVRKL.ip1");
    EXPECT_EQ(evalError("cvx_getsubobjectsfilt " + net + " a {} {} 10 Size"), "wrong sort criteria");
    EXPECT_EQ(evalError("cvx_getsubobjectsfilt " + net + " a {} {} 0 {}"), "maxcount must be a nonzero integer");
    // After Tcl has handled the backslash, the class pattern is x{ with an open brace. The test
    // asks only that the command fails with some message, not for its wording.
    EXPECT_NE(evalError("cvx_getsubobjectsfilt " + net + " a \"x\\{\" {} 10 {}"), "");

    // parameters
    EXPECT_EQ(eval("cvx_getmodulepar " + tvr + " mac"), "\"10-00-00-01\"");
    eval("cvx_setmodulepar " + tvr + " mac {\"10-00-00-99\"}");
    EXPECT_EQ(eval("cvx_getmodulepar " + tvr + " mac"), "\"10-00-00-99\"");
    EXPECT_THAT(evalError("cvx_getmodulepar " + tvr + " nosuchpar"), HasSubstr("nosuchpar"));
    // The event set is a live object with a valid reference, but it is no module. The command
    // reports this with the same text as for a bad pointer.
    EXPECT_EQ(evalError("cvx_getmodulepar " + fes + " mac"), "null or malformed pointer");

    // the event set, in time order after sorting; from a later time, times are relative
    eval("cvx_run fast 0 10");
    // This must run before the heap is read below. Only after the sort does peek(i) go through the
    // events in order of time.
    std::string range = eval("cvx_sortfesandgetrange");
    cMessageHeap &heap = simulation.msgQueue;
    simtime_t now = simulation.simTime();
    ASSERT_EQ(heap.length(), 4);
    for (int i = 1; i < heap.length(); i++)
        EXPECT_LE(heap.peek(i - 1)->arrivalTime(), heap.peek(i)->arrivalTime());
    // The range begins at the first event that is later than now and ends at the last one. With
    // now = 5 and arrivals 5, 5, 5.2 and 6, firstlater stops at 2 and the text is "0.2 1". If all
    // four events were due now, firstlater would reach 4 and the first number would be 0.
    int firstlater = 0;
    while (firstlater < heap.length() && heap.peek(firstlater)->arrivalTime() == now)
        firstlater++;
    char expected[64];
    snprintf(expected, sizeof(expected), "%.12g %.12g", firstlater < 4 ? heap.peek(firstlater)->arrivalTime() - now : 0.0,
             heap.peek(3)->arrivalTime() - now);
    EXPECT_EQ(range, expected);
    // The argument is an upper limit. A larger number gives all four events, while zero and
    // negative numbers give an empty list and no error.
    EXPECT_EQ(eval("llength [cvx_fesmsgs 100]"), "4");
    EXPECT_EQ(eval("llength [cvx_fesmsgs 2]"), "2");
    EXPECT_EQ(eval("cvx_fesmsgs 0"), "");
    EXPECT_EQ(eval("cvx_fesmsgs -5"), "");
    snprintf(expected, sizeof(expected), "%.12g", heap.peek(3)->arrivalTime() - now);
    EXPECT_EQ(eval("cvx_msgarrtimefromnow [lindex [cvx_fesmsgs 4] 3]"), expected);

    // the ini file and the result files
    EXPECT_EQ(eval("cvx_getinisectionnames"), "General");
    EXPECT_EQ(eval("cvx_getinientryasstring General network"), "tavel01");
    EXPECT_EQ(eval("cvx_getinientryasstring General nokey"), "");
    EXPECT_EQ(eval("cvx_getfilename ini"), dir + "/corvex.ini");
    EXPECT_EQ(eval("cvx_getfilename outscalar"), dir + "/corvex.sca");
    EXPECT_EQ(evalError("cvx_getfilename other"), "");
    eval("cvx_createsnapshot {first look}");
    EXPECT_THAT(readFileText(dir + "/corvex.sna"), HasSubstr("| Label:        `first look'\n"));
}

//---- utilities

TEST_F(RovuvCommandTest, HashColoursPatternsAndDisplayStrings)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    struct Hash {
        const char *text;
        const char *hash;
    };
    // "a" has the same hash as the empty text, so equal hashes do not mean equal texts.
    for (const Hash &h : {Hash{"", "0"}, Hash{"a", "0"}, Hash{"ab", "58"}, Hash{"abc", "520"}})
        EXPECT_EQ(eval(std::string("cvx_getstringhashcode {") + h.text + "}"), h.hash) << h.text;
    // long texts wrap around in 32 bits
    EXPECT_EQ(eval("cvx_getstringhashcode [string repeat z 100000]"), "-1236350368");

    struct Hsb {
        const char *hsb, *rgb;
    };
    // The three pairs of digits are hue, saturation and brightness. The hue is divided by 256, not
    // 255, so 0x55 falls just short of pure green: 85 / 256 * 6 = 1.992, the remaining red is
    // 0.0078 * 255, rounded to 2, and the result is #02ff00. With 0x80 the division is exact and
    // gives #00ffff. Zero brightness gives black whatever the hue.
    for (const Hsb &c : {Hsb{"@000000", "#000000"}, Hsb{"@12ab00", "#000000"}, Hsb{"@00ffff", "#ff0000"},
                         Hsb{"@00FFFF", "#ff0000"}, Hsb{"@0000ff", "#ffffff"},
                         Hsb{"@00ff80", "#800000"}, Hsb{"@55ffff", "#02ff00"}, Hsb{"@aaffff", "#0004ff"},
                         Hsb{"@2affff", "#fffb00"}, Hsb{"@80ffff", "#00ffff"}})
        EXPECT_EQ(eval(std::string("cvx_hsb_to_rgb ") + c.hsb), c.rgb) << c.hsb;
    // In turn: no "@", five digits, seven digits, letters beyond f, and the sign of an RGB colour
    // instead of "@".
    for (const char *bad : {"000000", "@00000", "@0000000", "@00ggff", "#ff0000"})
        EXPECT_EQ(evalError(std::string("cvx_hsb_to_rgb ") + bad),
                  "malformed HSB color, format is @hhssbb where h,s,b are hex digits") << bad;

    EXPECT_EQ(eval("cvx_patmatch tavel01.TVR *.TVR"), "1");
    EXPECT_EQ(eval("cvx_patmatch tavel01.TVR *VR"), "0");  // "*" stops at dots
    EXPECT_EQ(eval("cvx_patmatch tavel01.TVR **VR"), "1");
    EXPECT_EQ(eval("cvx_patmatch tavel01.TVRA *.TVR"), "0");
    // The outer braces belong to Tcl. The pattern that arrives is node{1..9}, a numeric range that
    // includes 5.
    EXPECT_EQ(eval("cvx_patmatch node5 {node{1..9}}"), "1");
    EXPECT_THAT(evalError("cvx_patmatch x {a{1..}"), Not(::testing::IsEmpty()));

    // Each tag becomes an element of the array ds, holding the list of its arguments. Arguments
    // left out stay as empty elements, so "b=,,rect" keeps rect at index 2.
    eval("cvx_displaystring {p=10,20;i=block/queue,red;b=,,rect} parse ds");
    EXPECT_EQ(eval("set ds(p)"), "10 20");
    EXPECT_EQ(eval("set ds(i)"), "block/queue red");
    EXPECT_EQ(eval("set ds(b)"), "{} {} rect");
    // Arguments are counted from 0, so index 1 of p=10,20 is 20. A tag that is not there gives an
    // empty result, not an error.
    EXPECT_EQ(eval("cvx_displaystring {p=10,20;i=x} getTagArg p 1"), "20");
    EXPECT_EQ(eval("cvx_displaystring {p=10,20;i=x} getTagArg q 0"), "");
    EXPECT_EQ(evalError("cvx_displaystring x parse"), "wrong argcount for parse");
    EXPECT_EQ(evalError("cvx_displaystring x ptrparse"), "wrong argcount for ptrparse");
    EXPECT_EQ(evalError("cvx_displaystring x getTagArg p"), "wrong argcount for getTagArg");
    EXPECT_EQ(evalError("cvx_displaystring x unparse y"), "bad command");
    // ptrparse takes a reference to an object instead of the text itself, so a network has to
    // exist first.
    eval("cvx_newrun 1");
    eval("cvx_displaystring [cvx_modulebypath tavel01.TVR] ptrparse mod");
    EXPECT_EQ(eval("set mod(i)"), "device/server_l");

    // image colouring: a grey pixel becomes red at full weight
    eval("image create photo testimg -width 2 -height 1; testimg put #808080 -to 0 0 2 1");
    eval("cvx_colorizeimage testimg red 100");
    EXPECT_EQ(eval("testimg get 0 0"), "255 0 0");
    // The pixels are set to grey again because the call before has turned them red. With weight 0
    // the colour must have no effect, and 0x80 reads back as 128.
    eval("testimg put #808080 -to 0 0 2 1; cvx_colorizeimage testimg #0000ff 0");
    EXPECT_EQ(eval("testimg get 1 0"), "128 128 128");
    EXPECT_EQ(evalError("cvx_colorizeimage noimg red 50"), "image doesn't exist or is not a photo image");
    EXPECT_EQ(evalError("cvx_colorizeimage testimg nocolour 50"), "invalid color");
    EXPECT_EQ(evalError("cvx_colorizeimage testimg red 101"), "colorizing weight is out of range, should be between 0 and 100");

    EXPECT_EQ(eval("cvx_inspectortype 2"), "As Graphics");
    EXPECT_EQ(eval("cvx_inspectortype {As Object}"), "1");
    // The position in this list is the type number: 0 is the default choice, 1 is "As Object", 2
    // is "As Graphics" and 3 is "Module output". The tests below use both the numbers and the
    // names.
    EXPECT_EQ(eval("cvx_inspectortype all"), "{(default)} {As Object} {As Graphics} {Module output} ");
    EXPECT_EQ(evalError("cvx_inspectortype {As Nothing}"), "unrecognized inspector type");
    EXPECT_EQ(evalError("cvx_inspectortype 9"), "unrecognized inspector type");
    EXPECT_EQ(evalError("cvx_run sideways"), "wrong mode argument, should be slow, normal, fast or express");

    // files that are not there: a library fails the command, a NED file is reported and the command succeeds
    EXPECT_THAT(evalError("cvx_loadlib /nonexistent/nolib"), HasSubstr("Cannot load library '/nonexistent/nolib.so'"));
    // Emptying the list first makes the count of 1 below mean exactly the message of this one
    // command.
    eval("set ::test_msgboxes {}");
    EXPECT_EQ(eval("cvx_loadnedfile /nonexistent/none.ned"), "");
    EXPECT_EQ(numMessageBoxes(), 1);
    EXPECT_THAT(lastMessageBoxText(), HasSubstr("none.ned"));
    EXPECT_EQ(evalError("cvx_set_run_mode sideways"), "wrong mode argument, should be slow, normal, fast or express");
}

//---- inspectors

TEST_F(RovuvCommandTest, InspectorsOpenOnceRefreshAndGoWithTheirObject)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("cvx_newrun 1");
    std::string tvr = eval("cvx_modulebypath tavel01.TVR");
    // no factory serves messages as module output: a message box, no window
    std::string fesmsg = eval("lindex [cvx_fesmsgs 1] 0");
    // This runs before addTestFactories(), so only the program's own factories are asked.
    EXPECT_EQ(eval("cvx_inspect " + fesmsg + " 3"), "");
    EXPECT_EQ(lastMessageBoxText(), "Class `Tavel01Msg' has no associated inspectors.");

    addTestFactories();
    EXPECT_THAT(eval("cvx_supported_insp_types " + tvr), HasSubstr("{As Graphics} "));
    // the default choice: quality 3.0 of the graphical factory beats 0.5, but it makes nothing
    EXPECT_EQ(eval("cvx_inspect " + tvr + " 0"), "");
    EXPECT_EQ(lastMessageBoxText(), "Class `CTavel01' has no `As Graphics' inspector.");
    std::string win = eval("cvx_inspect " + tvr + " {As Object} deep");
    EXPECT_EQ(win, "." + tvr + "-1");
    EXPECT_EQ(eval("set ::test_created"), "{" + win + " {} extra}");
    EXPECT_EQ(eval(win + ".name cget -text"), "TVR");
    EXPECT_EQ(eval("wm title " + win), "(CTavel01) tavel01.TVR");
    EXPECT_EQ(eval(win + ".infobar.name cget -text"), "(CTavel01) tavel01.TVR  (id=2)  (" + tvr + ")");
    EXPECT_EQ(eval(win + ".toolbar.owner cget -command"), "cvx_inspect " + eval("cvx_object_systemmodule") + " 0");
    // opening again raises the same window
    EXPECT_EQ(eval("cvx_inspect " + tvr + " 1"), win);
    EXPECT_EQ(app->getInspectors().size(), 1u);
    EXPECT_EQ((const char *)app->getInspectors().front()->creationData(), std::string("deep"));

    // other objects going (messages of the step) are told too
    inspectorEvents.clear();
    eval("cvx_onestep");
    // The last event has to be the refresh that follows the step. The first has to be a deletion,
    // since the step deletes messages before the display is updated.
    EXPECT_EQ(inspectorEvents.back(), "update");
    EXPECT_EQ(inspectorEvents.front(), "other gone");
    inspectorEvents.clear();
    eval("cvx_updateinspector " + win);
    eval(win + ".entry delete 0 end; " + win + ".entry insert 0 {new text}");
    eval("cvx_writebackinspector " + win);
    // The first "update" comes from cvx_updateinspector. Writing back reads the entry first and
    // refreshes afterwards; in the other order the refresh would overwrite the typed text before
    // it was read.
    EXPECT_EQ(inspectorEvents, std::vector<std::string>({"update", "edits new text", "update"}));
    EXPECT_EQ(eval("cvx_inspectorcommand " + win + " a {b c} d"), "a|b c|d");
    EXPECT_EQ(eval("cvx_hasdescriptor " + win), "0");

    // a message of the event set: its inspector closes when it is delivered and deleted
    std::string msg = eval("lindex [cvx_fesmsgs 1] 0");
    std::string msgwin = eval("cvx_inspect " + msg + " 0");
    EXPECT_EQ(msgwin, "." + msg + "-1");
    EXPECT_EQ(eval("cvx_hasdescriptor " + msgwin), "1");
    eval("cvx_run fast 0 50");
    // The list holds this one window only: TVR was not deleted, so its inspector is the one that
    // remains open.
    EXPECT_EQ(eval("set ::test_gone"), msgwin);
    EXPECT_EQ(app->getInspectors().size(), 1u);

    // marked for deletion: deleted at the next refresh
    eval("cvx_markinspectorfordeletion " + win);
    // Marking only sets a flag. The inspector can still be found by its window path until the
    // refresh removes it.
    EXPECT_EQ(eval("cvx_inspmarkedfordeletion " + win), "1");
    eval("cvx_updateinspectors");
    EXPECT_TRUE(app->getInspectors().empty());
    EXPECT_EQ(eval("winfo exists " + win), "0");

    // inspect by name, and deleting on request
    eval("cvx_inspectbyname tavel01.TVRK CTavel01 1");
    ASSERT_EQ(app->getInspectors().size(), 1u);
    // The path is copied into a string because the inspector is deleted by the close call that
    // uses it.
    std::string tvrkwin = app->getInspectors().front()->windowPath();
    eval("cvx_inspectbyname tavel01.TVRK CTavel01 1");
    EXPECT_EQ(app->getInspectors().size(), 1u);
    eval("inspector_close " + tvrkwin);
    EXPECT_TRUE(app->getInspectors().empty());
    EXPECT_EQ(evalError("cvx_inspect " + tvr + " 7"), "unrecognized inspector type");
}

//---- quoting

TEST_F(RovuvCommandTest, VariableTextIsShownLiterallyAndNeverEvaluated)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    addTestFactories();
    const std::string marker = dir + "/evaluated";
    // The text mixes what Tcl would act on if it were pasted into a script: a command
    // substitution, a variable, braces that do not pair up, a backslash, quotes, a line break and
    // a second command. Each of its three commands would leave a trace that notEvaluated() looks
    // for.
    const std::string evil = "[set ::pwned 1]$tcl_version {open} \\ \"quote\" }{ [exec touch " + marker +
                             "]\nsecond line; destroy .";
    eval("unset -nocomplain ::pwned");
    // Checks the three traces: the variable ::pwned, the marker file, and the main window, which
    // "destroy ." would take away. It runs after each group of outputs, so a failure names the
    // group that let the text through.
    auto notEvaluated = [&](const std::string &where) {
        EXPECT_EQ(eval("info exists ::pwned"), "0") << where;
        struct stat st;
        EXPECT_NE(stat(marker.c_str(), &st), 0) << where;
        EXPECT_EQ(eval("winfo exists .main"), "1") << where;
    };

    // trace text from outside a module
    ev << evil << "\n";
    EXPECT_EQ(logText(), evil + "\n");
    notEvaluated("log");

    // message boxes and error texts
    app->putMessage(evil.c_str());
    EXPECT_EQ(lastMessageBoxText(), evil);
    // The text goes in as an argument of "%s" and not as the format itself, so a percent sign in
    // it, perhaps from the directory name, could not be taken for a conversion.
    cRuntimeError err("%s", evil.c_str());
    app->displayError(&err);
    EXPECT_EQ(lastMessageBoxText(), "Error: " + evil + ".");
    eval("set ::test_msgbox_answer no");
    app->askYesNo(evil.c_str());
    EXPECT_EQ(lastMessageBoxText(), evil);
    notEvaluated("message boxes");

    // the input dialog: prompt and default
    char buf[256];
    // The text includes the test directory's path and must stay below 256 bytes. A longer one
    // would be cut here and would no longer equal evil when the default shown in the dialog is
    // compared.
    snprintf(buf, sizeof(buf), "%s", evil.c_str());
    eval("set ::test_input_answer {}");
    app->gets(evil.c_str(), buf, sizeof(buf));
    EXPECT_EQ(eval("lindex $::test_inputs end 1"), evil);
    EXPECT_EQ(eval("lindex $::test_inputs end 2"), evil);
    notEvaluated("input dialog");

    // names of modules and networks on the status bar and in the title
    eval("cvx_newrun 1");
    cModule *tvr = simulation.moduleByPath("tavel01.TVR");
    tvr->setName(evil.c_str());
    cNetworkType *nettype = simulation.networkType();
    nettype->setName(evil.c_str());
    // Renaming an object does not redraw anything, so both displays are refreshed by hand before
    // their labels are read.
    app->updateNextModuleDisplay();
    app->updateNetworkRunDisplay();
    EXPECT_EQ(label(".statusbar.nextlabel"), "Next: tavel01." + evil + " (id=2)");
    EXPECT_EQ(label(".statusbar.networklabel"), "Run #1: " + evil);
    EXPECT_EQ(eval("wm title ."), "Corvex/Rovuv - Run #1: " + evil);
    notEvaluated("status bar");

    // event banners and module output, the message log
    eval("open_message_window; cvx_onestep");
    // The event of this step takes place in TVR, module 2, so its banner carries the new name. The
    // same line must reach both the main log and the message window, which was opened just before
    // the step.
    EXPECT_THAT(logText(), HasSubstr("Module #2 `tavel01." + evil + "'\n"));
    EXPECT_THAT(eval(".messagewindow.main.text get 1.0 end"), HasSubstr("Module #2 `tavel01." + evil + "'\n"));
    cMessage *msg = new cMessage(evil.c_str());
    app->messageSent(msg, nullptr);
    EXPECT_THAT(eval(".messagewindow.main.text get 1.0 end"), HasSubstr("SENT:\t (cMessage)" + evil + "\n"));
    notEvaluated("banners");

    // an inspector's title, labels, entries and list lines
    std::string ref = ptrToStr(msg);
    std::string win = eval("cvx_inspect " + ref + " 0");
    EXPECT_EQ(eval(win + ".name cget -text"), evil);
    // The title keeps only the last 40 characters of a long path and puts "..." in front, while
    // the name label above shows the whole text.
    EXPECT_EQ(eval("wm title " + win), std::string("(cMessage) ...") + evil.substr(evil.size() - 40));
    TInspector *insp = app->lookupInspector(msg, INSP_OBJECT);
    ASSERT_NE(insp, nullptr);
    // The test window has no list box and no owner button, so the widgets that the inspector's
    // helper methods expect are built here under the same names.
    eval("ttk::frame " + win + ".lb; ttk::frame " + win + ".lb.main; ttk::label " + win + ".lb.label");
    eval("multicolumnlistbox " + win + ".lb.main.list {name Name 100 class Class 100 info Info 100}");
    // The message has no children, which leaves the list empty with "0 objects" as its label. The
    // message itself is then inserted, to get a row with the difficult name.
    insp->fillListboxWithChildObjects(".lb", msg, false);
    EXPECT_EQ(eval(win + ".lb.label cget -text"), "0 objects");
    insp->insertIntoListbox(".lb", msg, false);
    EXPECT_EQ(eval("dict get [lindex [multicolumnlistbox_getrows " + win + ".lb.main.list] 0 1] name"), evil);
    // The stored row can be read at once, but the visible item r0 is looked up only after pending
    // idle work has been done.
    eval("update idletasks");
    EXPECT_EQ(eval(win + ".lb.main.list item r0 -text"), evil);
    eval("ttk::frame " + win + ".owner; ttk::button " + win + ".owner.e");
    insp->setLabelledInspectButton(".owner", msg, false, 0);
    EXPECT_EQ(eval(win + ".owner.e cget -text"), "(cMessage) " + evil);
    // The command behind the button contains the reference and the type number, never the object's
    // name, so the name has no way into a script that is run on a click.
    EXPECT_EQ(eval(win + ".owner.e cget -command"), "cvx_inspect " + ref + " 0");
    notEvaluated("inspector");
    // The test made this message and has to delete it. That comes after the last use of insp and
    // its window, because the inspector goes together with its object.
    delete msg;

    // Both objects were there before the renaming and get their old names back. The network type
    // is looked up by name when a run is set up, so it must be tavel01 again.
    tvr->setName("TVR");
    nettype->setName("tavel01");
}
