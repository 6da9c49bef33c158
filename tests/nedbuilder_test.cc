// The NED loader and network builder: registration of loaded types, the
// networks they build (submodules, parameters, gates, connections, channels,
// display strings) and the errors on bad input, each naming file and line.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "netbuilder/cdynamictypes.h"
#include "netbuilder/nedbuilder.h"
#include "netbuilder/nedloader.h"
#include "ned/nedparser.h"
#include "sim/carray.h"
#include "sim/cchannel.h"
#include "sim/ccomponenttype.h"
#include "sim/cdisplaystring.h"
#include "sim/cgate.h"
#include "sim/cmersennetwister.h"
#include "sim/cmodule.h"
#include "sim/cregistrylists.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "sim/cxmlelement.h"
#include "sim/simtime.h"
#include "tests/rngtestapp.h"
#include "tests/testutil.h"

namespace {

// The behaviour behind the simple modules the fixtures declare.
class NbSimple : public cSimpleModule
{
  public:
    NbSimple() : cSimpleModule(0) {}
    // The module is the last receiver of a message, so it deletes it; forwarding nothing keeps the
    // fixtures' networks quiet.
    void handleMessage(cMessage *msg) override { delete msg; }
};

// One factory serves all the module types registered below. Their class name is therefore NbSimple
// whatever the NED type is called, which is why expected messages read `(NbSimple)e4.x` while the
// declaration says NbErr.
cModule *createNbSimple() { return new NbSimple(); }

// Puts NAME in both string arguments and registers the type at program startup, before a test
// loads NED text. A simple module that a test builds needs an entry in this list; without one the
// builder reports that its module type definition is not found. NbDecl has no entry because its
// test reads the declaration and builds nothing.
#define NB_SIMPLE(NAME) EXECUTE_ON_STARTUP(cvxRegisterModuleType(new cModuleType(#NAME, #NAME, createNbSimple)))
NB_SIMPLE(NbNode);
NB_SIMPLE(NbSink);
NB_SIMPLE(NbRelay);
NB_SIMPLE(NbTwice);
NB_SIMPLE(NbErr);
NB_SIMPLE(NbXml);
NB_SIMPLE(NbFn);
NB_SIMPLE(NbPort);

// Answers parameter questions from a map (unlisted parameters keep their
// default), hands out one XML element, and keeps everything written to ev.
class NedTestApp : public RngTestApp
{
  public:
    // Keyed by the name that getParameter() is asked for, which is the full path with indices,
    // such as "nbBasics.node[1].asked".
    std::map<std::string, std::string> values;
    // Borrowed: the test that sets it keeps ownership. While it is null, an xmldoc() value ends in
    // the "element not found" error that case E19 expects.
    cXMLElement *xml = nullptr;
    // Holds the latest request as "filename|path"; an earlier one is overwritten.
    std::string xmlRequest;

    explicit NedTestApp(std::vector<cRNG *> gens) : RngTestApp(gens) {}
    // An empty string stands for "nothing configured". The run number is ignored, so an entry in
    // values holds for whichever run is set up.
    std::string getParameter(int, const char *parname) override
    {
        auto it = values.find(parname);
        return it == values.end() ? "" : it->second;
    }
    // Accepts the default without a dialogue. With nothing in values, `asked` of node[0] thus ends
    // up as 42.
    bool getParameterUseDefault(int, const char *) override { return true; }
    // The requested path does not affect the result: the same element is returned for all
    // requests, and a test checks the path through xmlRequest. A null path is written as "(null)",
    // since a null pointer must not be appended to a std::string.
    cXMLElement *getXMLDocument(const char *filename, const char *path) override
    {
        xmlRequest = std::string(filename) + "|" + (path ? path : "(null)");
        return xml;
    }
};

// Gives each test a fresh app with one random generator and removes the network afterwards. Loaded
// declarations are not unregistered here, so they outlast the test in the same process. New tests
// should use type and network names of their own, or count on replacing an earlier declaration and
// on the warning this prints.
class NedBuilderTest : public ::testing::Test
{
  protected:
    std::unique_ptr<NedTestApp> app;

    void SetUp() override
    {
        cMersenneTwister *rng = new cMersenneTwister;
        // A fixed seed makes the drawn numbers the same in each run, so checks such as "two draws
        // differ" cannot fail by chance.
        rng->seed(4711);
        app.reset(new NedTestApp({rng}));
    }
    void TearDown() override
    {
        // The network goes first, while the app is still there for whatever the modules do on
        // their way out. Deleting is also needed after a failed setup, which can leave a partly
        // built network behind.
        simulation.deleteNetwork();
        app.reset();
    }

    std::string output()
    {
        // Text written without a closing newline may still be held back in ev; flushing brings it
        // into app->output before that is read.
        ev.flushlastline();
        return app->output;
    }

    // Looks the network up by name and builds it as run 1. Build errors leave as exceptions, which
    // tests catch with errorOf().
    void setup(const char *network)
    {
        cNetworkType *nt = findNetwork(network);
        // A fatal assertion leaves just this helper, not the calling test. The test goes on
        // without a network, and an errorOf() around the call then returns "<no error>".
        ASSERT_NE(nullptr, nt) << network;
        simulation.setupNetwork(nt, 1);
    }

    cModule *mod(const char *path) { return simulation.moduleByPath(path); }
};

// Runs f and turns its outcome into text that can be compared. Only cRuntimeError is caught;
// another exception type goes on to the test framework and fails the test there. The text for a
// normal return makes a missing error show up plainly in a failed comparison.
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    }
    catch (cRuntimeError &e) {
        return e.message();
    }
    return "<no error>";
}

std::string displayText(cModule *m) { return m->hasDisplayString() ? m->displayString().getString() : "<none>"; }

// "peer" of an output gate: the gate it leads to, with channel parameters
std::string linkOf(cGate *g, bool withChannelName = true)
{
    // A missing gate and an unconnected one both give "-", so callers may pass the result of a
    // lookup unchecked.
    if (!g || !g->toGate())
        return "-";
    // Follows a single hop. For a gate leading to the border of a compound module this is the
    // border gate, not the final destination.
    std::string s = g->toGate()->fullPath();
    // Without the channel name the parameters still appear, as in "x.in via {delay=0.1 (D) }". A
    // null name is treated like an empty one.
    if (cChannel *ch = g->channel())
        s += " via " + std::string(withChannelName && ch->name() ? ch->name() : "") + "{" + ch->info() + "}";
    return s;
}

//---- loading and registration

TEST_F(NedBuilderTest, LoadingRegistersEveryKindAndWarnsOnReplacement)
{
    std::string path = testDataPath("nedbuilder/replace.ned");
    simulation.loadNedFile(path.c_str());

    cModuleInterface *simple = findModuleInterface("NbTwice");
    ASSERT_NE(nullptr, simple);
    EXPECT_EQ(1, simple->numGates());
    EXPECT_EQ('I', simple->gateType(0));
    // The casts prove that the registered objects are the ones the NED loader makes; a lookup by
    // name alone would also be satisfied by a compiled type.
    EXPECT_NE(nullptr, dynamic_cast<cDynamicChannelType *>(findChannelType("NbTwiceLink")));
    EXPECT_NE(nullptr, dynamic_cast<cDynamicNetworkType *>(findNetwork("nbDup")));

    // the second declaration of a compound module replaces the first
    auto *dup = dynamic_cast<cDynamicModuleType *>(findModuleType("NbDup"));
    ASSERT_NE(nullptr, dup);
    cModuleInterface *dupiface = findModuleInterface("NbDup");
    ASSERT_NE(nullptr, dupiface);
    // Two parameters, the first named "second", identify which of the two declarations in the file
    // has won.
    EXPECT_EQ(2, dupiface->numParams());
    EXPECT_STREQ("second", dupiface->paramName(0));
    // Already the first load warns, because the file declares NbDup twice and the later
    // declaration meets the earlier one.
    EXPECT_NE(std::string::npos, output().find("Warning: replacing existing declaration for compound module type `NbDup'\n"));

    // loading the file again replaces every declaration, each with its warning
    app->output.clear();
    simulation.loadNedFile(path.c_str());
    // NbDup appears twice: its first declaration replaces the one left from the previous load, and
    // its second then replaces that. The output was cleared before, so the comparison is exact and
    // also fixes the order of the lines.
    EXPECT_EQ("Warning: replacing existing declaration for simple module type `NbTwice'\n"
              "Warning: replacing existing declaration for channel type `NbTwiceLink'\n"
              "Warning: replacing existing declaration for compound module type `NbDup'\n"
              "Warning: replacing existing declaration for compound module type `NbDup'\n"
              "Warning: replacing existing declaration for network `nbDup'\n",
              output());
    // The registry now holds another object. The old pointer serves as an address to compare and
    // is not dereferenced after the reload.
    EXPECT_NE(dup, findModuleType("NbDup"));
}

TEST_F(NedBuilderTest, ParameterDeclarationsMapToAllowedTypes)
{
    std::string path = scratchDir("nbdecl") + "/decl.ned";
    // Covers each way of writing a type, with `a, b` sharing one and `c: const` giving no type
    // besides const. No C++ class is needed for NbDecl, as the test stops at the interface.
    writeFileText(path, "simple NbDecl\n"
                        "    parameters:\n"
                        "        a, b: numeric, c: const, d: string, e: bool, f: xml, g: anytype;\n"
                        "    gates:\n"
                        "        in: i, iv[];\n"
                        "        out: o[];\n"
                        "endsimple\n");
    simulation.loadNedFile(path.c_str());
    cModuleInterface *mi = findModuleInterface("NbDecl");
    ASSERT_NE(nullptr, mi);
    std::vector<std::string> types;
    for (int i = 0; i < mi->numParams(); i++)
        types.push_back(std::string(mi->paramName(i)) + "=" + mi->paramType(i));
    // The numeric letters are the same for a, b and c: a bare `const` counts as numeric, and the
    // added '#' marks it as constant. isParamConst(2) below checks the same property of c through
    // the interface.
    EXPECT_EQ((std::vector<std::string>{"a=LDFTXCB", "b=LDFTXCB", "c=LDFTXCB#", "d=S", "e=B", "f=M", "g=*"}), types);
    ASSERT_EQ(3, mi->numGates());
    // The digit after the type letter is the vector flag: `iv[]` and `o[]` give 1, the scalar `i`
    // gives 0.
    EXPECT_EQ("i I 0, iv I 1, o O 1",
              std::string(mi->gateName(0)) + " " + mi->gateType(0) + " " + std::to_string(mi->isGateVector(0)) + ", " +
                  mi->gateName(1) + " " + mi->gateType(1) + " " + std::to_string(mi->isGateVector(1)) + ", " +
                  mi->gateName(2) + " " + mi->gateType(2) + " " + std::to_string(mi->isGateVector(2)));
    EXPECT_TRUE(mi->isParamConst(2));
}

// A file with an error anywhere registers nothing, not even what precedes the
// error; the one error raised names the file and the problems with their lines.
// The NED library prints what it finds as well, one line each.
TEST_F(NedBuilderTest, FaultyFileRegistersNothing)
{
    std::string dir = scratchDir("nbfaulty");
    // The cases fail at three successive stages: the parser, the validation of the parsed file,
    // and the loader itself. Their order matters, because the n-th case must declare NbFaulty<n>
    // and nbFaulty<n>; the loop below builds the names from its counter.
    struct Case {
        const char *name;
        const char *text;
        std::string expected;  // "%F" stands for the file's path
        std::string printed;   // the start of what the library prints on standard error; "%F" as above
    } cases[] = {
        {"syntax", "module NbFaulty1\nendmodule\nnetwork nbFaulty1 : NbFaulty1\nendnetwork\nmodule ???\n",
         "errors while loading or parsing file `%F': %F:5: syntax error, unexpected '?', expecting NAME",
         "error: %F:5: syntax error, unexpected '?', expecting NAME\n"},
        {"semantic", "module NbFaulty2\n    parameters:\n        a, a;\nendmodule\nnetwork nbFaulty2 : NbFaulty2\nendnetwork\n",
         "errors during validation of file `%F': %F:3: ", "%F:3: error: "},
        {"unsupported", "module NbFaulty3\nendmodule\nnetwork nbFaulty3 : NbFaulty3\nendnetwork\ncplusplus {{ int x; }};\n",
         "%F:5: Error loading `cplusplus': unsupported element", ""},
    };
    // Replaces the two characters "%F" until none is left. The path must not contain "%F" itself,
    // or the search would find it again without end.
    auto withPath = [](std::string s, const std::string &path) {
        for (size_t p; (p = s.find("%F")) != std::string::npos;)
            s.replace(p, 2, path);
        return s;
    };
    int k = 1;
    for (const Case &c : cases) {
        std::string path = dir + "/" + c.name + ".ned";
        writeFileText(path, c.text);
        std::string expected = withPath(c.expected, path);
        // GoogleTest allows one capture of standard error at a time, so each one must be fetched
        // before the next begins. errorOf() swallows the loader's exception, which makes sure that
        // GetCapturedStderr() below is reached.
        testing::internal::CaptureStderr();
        std::string err = errorOf([&] { simulation.loadNedFile(path.c_str()); });
        // Compares as many characters as the case supplies. The "semantic" case uses this to stop
        // after the line number and leave the library's wording open.
        EXPECT_EQ(expected, err.substr(0, expected.size())) << c.name;
        std::string printed = withPath(c.printed, path);
        std::string captured = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, captured.substr(0, printed.size())) << c.name;
        // An empty prefix would match any output, so this check is what proves that nothing was
        // printed in the "unsupported" case. There the loader finds the problem, not the NED
        // library.
        EXPECT_EQ(printed.empty(), captured.empty()) << c.name << ": " << captured;
        std::string n = std::to_string(k++);
        EXPECT_EQ(nullptr, findModuleType(("NbFaulty" + n).c_str())) << c.name;
        EXPECT_EQ(nullptr, findModuleInterface(("NbFaulty" + n).c_str())) << c.name;
        EXPECT_EQ(nullptr, findNetwork(("nbFaulty" + n).c_str())) << c.name;
    }

    std::string missing = dir + "/missing.ned";
    testing::internal::CaptureStderr();
    // Here the whole message and the whole printed line are known, so both are compared in full
    // rather than by prefix.
    EXPECT_EQ("errors while loading or parsing file `" + missing + "': cannot read " + missing,
              errorOf([&] { simulation.loadNedFile(missing.c_str()); }));
    EXPECT_EQ("error: cannot read " + missing + "\n", testing::internal::GetCapturedStderr());
}

//---- building: submodules and parameters

TEST_F(NedBuilderTest, SubmoduleVectorsAndParameterForms)
{
    simulation.loadNedFile(testDataPath("nedbuilder/basics.ned").c_str());
    // Configures one element of the vector. node[0] has no entry, so the checks on `asked` see
    // both the configured value and the default.
    app->values["nbBasics.node[1].asked"] = "99";
    setup("nbBasics");

    cModule *top = simulation.systemModule();
    ASSERT_NE(nullptr, top);
    // The top module takes its name from the network and its class name from the NED compound
    // type.
    EXPECT_STREQ("nbBasics", top->name());
    EXPECT_STREQ("NbBasics", top->className());
    EXPECT_STREQ("b=300,200", top->backgroundDisplayString().getString());

    // network parameters: a constant is a number, a random function stays an expression
    EXPECT_EQ('D', top->par("n").type());
    // type() shows how a value is stored: 'D' is a plain number, 'X' an expression that is
    // evaluated when the value is read. Later checks use this to tell constants from live
    // parameters.
    EXPECT_EQ('X', top->par("noise").type());

    // the vector: three nodes, a vector of size 0 creates none
    std::vector<std::string> names;
    for (cSubModIterator it(*top); !it.end(); it++)
        names.push_back(it()->fullName());
    EXPECT_EQ((std::vector<std::string>{"node[0]", "node[1]", "node[2]", "sink"}), names);
    for (int i = 0; i < 3; i++) {
        cModule *node = top->submodule("node", i);
        ASSERT_NE(nullptr, node);
        // size() is the size of the vector the module belongs to, so it is 3 for each element,
        // whatever its index.
        EXPECT_EQ(3, node->size());
        EXPECT_EQ("i=block/routing;p=10,20", displayText(node));
    }
    cModule *node0 = top->submodule("node", 0), *node1 = top->submodule("node", 1);

    // string constant; index in a live expression; a condition on a parameter block
    EXPECT_STREQ("node", node1->par("address").stringValue());
    EXPECT_EQ(7, node0->par("weight").longValue());
    EXPECT_EQ('X', node1->par("weight").type());
    EXPECT_EQ(10, node1->par("weight").longValue());
    EXPECT_EQ(20, top->submodule("node", 2)->par("weight").longValue());

    // declared const: 2+3 is stored as the number 5
    EXPECT_EQ('D', node1->par("limit").type());
    EXPECT_EQ(5.0, node1->par("limit").doubleValue());

    // a bool constant for a bool parameter
    EXPECT_EQ('B', node1->par("flag").type());
    EXPECT_TRUE(node1->par("flag").boolValue());

    // uniform(0,1) stays live: every read draws again
    EXPECT_EQ('X', node1->par("draw").type());
    // Each doubleValue() call evaluates the expression anew and takes another number from the
    // generator.
    double d1 = node1->par("draw").doubleValue(), d2 = node1->par("draw").doubleValue();
    EXPECT_NE(d1, d2);
    EXPECT_GE(d1, 0.0);
    EXPECT_LT(d1, 1.0);

    // a plain reference copies the value, "ref" follows the referenced parameter
    EXPECT_EQ(4.0, node1->par("copied").doubleValue());
    EXPECT_TRUE(node1->par("linked").isRedirected());
    // Changing the source after the build is what tells the two forms apart: `copied` still reads
    // 4, while `linked` now reads 6.
    top->par("base").setDoubleValue(6);
    EXPECT_EQ(4.0, node1->par("copied").doubleValue());
    EXPECT_EQ(6.0, node1->par("linked").doubleValue());

    // a copied random parameter keeps drawing
    EXPECT_EQ('X', node1->par("twice").type());
    EXPECT_NE(node1->par("twice").doubleValue(), node1->par("twice").doubleValue());

    // input(): the configured value where there is one, else the default; the prompt is kept
    EXPECT_EQ(99.0, node1->par("asked").doubleValue());
    EXPECT_EQ(42.0, node0->par("asked").doubleValue());
    EXPECT_STREQ("How much?", node0->par("asked").prompt());

    // sizeof of a vector, also of one of size 0; gate sizes from an expression
    cModule *sink = top->submodule("sink");
    EXPECT_EQ(3, sink->par("count").longValue());
    EXPECT_EQ(3, sink->gateSize("in"));
    EXPECT_EQ("i=block/sink", displayText(sink));
}

TEST_F(NedBuilderTest, LikeXmldocAndInputPrompts)
{
    std::string path = scratchDir("nblike") + "/like.ned";
    // The submodule's type is not written in the module: `x: kind like NbXml` takes it from the
    // string parameter `kind`, which the network sets. `name` has a default and a prompt, whereas
    // `size = input()` has neither, so the test must configure a value for it.
    writeFileText(path, "simple NbXml\n"
                        "    parameters:\n"
                        "        doc: xml, sub: xml, name: string, size: numeric;\n"
                        "endsimple\n"
                        "module NbLike\n"
                        "    parameters:\n"
                        "        kind: string;\n"
                        "    submodules:\n"
                        "        x: kind like NbXml;\n"
                        "            parameters:\n"
                        "                doc = xmldoc(\"cfg.xml\"),\n"
                        "                sub = xmldoc(\"cfg.xml\", \"/root/item\"),\n"
                        "                name = input(\"anon\", \"Name?\"),\n"
                        "                size = input();\n"
                        "endmodule\n"
                        "network nbLike : NbLike\n"
                        "    parameters:\n"
                        "        kind = \"NbXml\";\n"
                        "endnetwork\n");
    simulation.loadNedFile(path.c_str());
    // Owned by this test; the app and the xml parameters merely point to it.
    std::unique_ptr<cXMLElement> doc(new cXMLElement("root", "cfg.xml:1", nullptr));
    app->xml = doc.get();
    app->values["nbLike.x.size"] = "12";
    setup("nbLike");
    cModule *x = simulation.moduleByPath("nbLike.x");
    ASSERT_NE(nullptr, x);
    EXPECT_STREQ("NbXml", x->moduleType()->name());
    EXPECT_EQ(doc.get(), x->par("doc").xmlValue());
    // Both parameters yield the same element because the app returns it for any path. That the
    // path argument did arrive is checked through xmlRequest on the next line.
    EXPECT_EQ(doc.get(), x->par("sub").xmlValue());
    EXPECT_EQ("cfg.xml|/root/item", app->xmlRequest);
    EXPECT_STREQ("anon", x->par("name").stringValue());
    EXPECT_STREQ("Name?", x->par("name").prompt());
    EXPECT_EQ(12, x->par("size").longValue());
    // Needed here although TearDown() deletes the network as well: doc is destroyed at the end of
    // this function, before TearDown() runs, and the parameters must not outlive the element they
    // point to.
    simulation.deleteNetwork();
}

//---- building: connections

TEST_F(NedBuilderTest, ConnectionsLoopsConditionsAndChannels)
{
    simulation.loadNedFile(testDataPath("nedbuilder/connections.ned").c_str());
    setup("nbConnections");
    cModule *inner = mod("nbConnections.inner");
    ASSERT_NE(nullptr, inner);

    // every output gate inside, with where it leads
    std::vector<std::string> links;
    // Null slots are skipped, and so are placeholders, the gate objects that stand for a vector of
    // size 0. Neither is a real gate, and listing them would add entries that no connection made.
    auto collect = [&](cModule *m) {
        for (int i = 0; i < m->gates(); i++) {
            cGate *g = m->gate(i);
            if (g && g->type() == 'O' && !g->isZeroSizePlaceholder())
                links.push_back(g->fullPath() + " -> " + linkOf(g));
        }
    };
    for (cSubModIterator it(*inner); !it.end(); it++)
        collect(it());
    std::vector<std::string> ins;
    // The compound module's own input gates lead inwards and are not reached by the loop over
    // submodules. Its output gate needs no such pass, as the link into it is listed at its source,
    // b.out[0].
    for (int i = 0; i < inner->gates(); i++) {
        cGate *g = inner->gate(i);
        if (g && g->type() == 'I' && !g->isZeroSizePlaceholder())
            ins.push_back(g->fullPath() + " -> " + linkOf(g));
    }

    // The space at the end is part of what info() prints after each channel parameter, so it must
    // stay for the texts to match.
    const char *channel01 = "delay=0.1 (D) ";
    // With three elements in a, the ring gives 0 to 1 and 2 to 0, as i == 1 is left out. The
    // double loop runs for (0,0), (0,1) and (1,1), so a[0] is the source twice and a[1] once, and
    // b.in fills up from 0 to 2. Links are listed by source gate and not in the order they were
    // made. Those without "via" have no channel.
    EXPECT_EQ((std::vector<std::string>{
                  // the ring loop skips i == 1; "2..0" creates nothing; i=0..1, j=i..1 gives three
                  "nbConnections.inner.a[0].out[0] -> nbConnections.inner.a[1].in[0]",
                  "nbConnections.inner.a[0].out[1] -> nbConnections.inner.b.in[0]",
                  "nbConnections.inner.a[0].out[2] -> nbConnections.inner.b.in[1]",
                  "nbConnections.inner.a[1].out[0] -> nbConnections.inner.b.in[2]",
                  "nbConnections.inner.a[2].out[0] -> nbConnections.inner.a[0].in[0]",
                  std::string("nbConnections.inner.a[2].out[1] -> nbConnections.inner.b.single via {") + channel01 + "}",
                  "nbConnections.inner.b.out[0] -> nbConnections.inner.extout via channel{delay=0.25 (D) error=reverse Polish expression }",
              }),
              links);
    // A plain connection from the compound module's gate to a submodule gate, again without a
    // channel.
    EXPECT_EQ((std::vector<std::string>{"nbConnections.inner.ext[0] -> nbConnections.inner.a[0].single",
                                        "nbConnections.inner.ext[1] -> nbConnections.inner.a[1].single"}),
              ins);

    // an attribute gives an unnamed basic channel; the display string goes to the source gate
    cGate *g = inner->submodule("a", 2)->gate("out", 1);
    // delay() is read through cBasicChannel, and the cast also proves that an attribute alone
    // produces this class.
    auto *ch = dynamic_cast<cBasicChannel *>(g->channel());
    ASSERT_NE(nullptr, ch);
    EXPECT_STREQ("", ch->name());
    EXPECT_DOUBLE_EQ(0.1, ch->delay());
    EXPECT_STREQ("ls=red,3", g->displayString().getString());
    // a named channel type gives a channel named "channel" of that type
    cChannel *link = inner->submodule("b")->gate("out", 0)->channel();
    EXPECT_STREQ("NbLink", link->channelType()->name());
}

TEST_F(NedBuilderTest, PlusPlusTakesTheFirstFreeGate)
{
    simulation.loadNedFile(testDataPath("nedbuilder/plusplus.ned").c_str());
    setup("nbPlusPlus");
    cModule *hub = mod("nbPlusPlus.hub");
    ASSERT_NE(nullptr, hub);
    std::vector<std::string> from, to;
    // Expects all gates of the vector to be connected, since fromGate() is used without a null
    // check; for the out vector linkOf() would print "-" instead.
    for (int i = 0; i < hub->gateSize("in"); i++)
        from.push_back(hub->gate("in", i)->fromGate()->fullPath());
    for (int i = 0; i < hub->gateSize("out"); i++)
        to.push_back(linkOf(hub->gate("out", i)));
    // The position in the list is the gate index: in[0] is fed by leaf[1] and in[1] by leaf[0].
    // The six entries also fix the final size of the vector, so a spare unconnected gate would be
    // noticed.
    EXPECT_EQ((std::vector<std::string>{"nbPlusPlus.leaf[1].out[0]", "nbPlusPlus.leaf[0].out[0]",
                                        "nbPlusPlus.leaf[2].out[0]", "nbPlusPlus.leaf[3].out[0]",
                                        "nbPlusPlus.leaf[4].out[0]", "nbPlusPlus.leaf[5].out[0]"}),
              from);
    EXPECT_EQ((std::vector<std::string>{"nbPlusPlus.leaf[1].in[0]", "nbPlusPlus.leaf[2].in[0]",
                                        "nbPlusPlus.leaf[3].in[0]", "nbPlusPlus.leaf[4].in[0]",
                                        "nbPlusPlus.leaf[5].in[0]"}),
              to);
    // each vector's gates have consecutive ids
    for (const char *name : {"in", "out"})
        for (int i = 0; i < hub->gateSize(name); i++)
            EXPECT_EQ(hub->gate(name, i)->id(), hub->findGate(name) + i);
}

//---- the NED version of the compiled network

// Everything of a network that shapes a run: modules, parameters, display
// strings, gates and links in id order.
std::string describeNetwork()
{
    std::ostringstream os;
    // Module ids start at 1. An id without a module gives null and is skipped, but the ids of the
    // others are printed, so two networks match only if their modules were created in the same
    // order.
    for (int id = 1; id <= simulation.lastModuleId(); id++) {
        cModule *m = simulation.module(id);
        if (!m)
            continue;
        os << id << " " << m->fullPath() << " disp=" << (m->hasDisplayString() ? m->displayString().getString() : "")
           << "\n";
        // The type letter is printed next to the value, so a parameter stored as a number differs
        // from an expression that happens to give the same number.
        for (int i = 0; i < m->params(); i++)
            os << "  par " << m->par(i).name() << "=" << m->par(i).getAsText() << " " << m->par(i).type() << "\n";
        // Channel names are left out and channel parameters kept: networks count as equal even if
        // their channels are named differently.
        for (int i = 0; i < m->gates(); i++)
            if (cGate *g = m->gate(i))
                os << "  gate " << g->id() << " " << g->fullName() << " " << g->type() << " -> " << linkOf(g, false) << "\n";
    }
    return os.str();
}

TEST_F(NedBuilderTest, NedTavel01BuildsTheCompiledNetwork)
{
    cModuleInterface *compiled = findModuleInterface("CTavel01");
    ASSERT_NE(nullptr, compiled);
    // Writes an interface as text, one line for each parameter and gate. Text can be kept and
    // compared after the interface has been replaced.
    auto declarations = [](cModuleInterface *mi) {
        std::string s;
        for (int i = 0; i < mi->numParams(); i++)
            s += std::string("P ") + mi->paramName(i) + " " + mi->paramType(i) + "\n";
        for (int i = 0; i < mi->numGates(); i++)
            s += std::string("G ") + mi->gateName(i) + " " + mi->gateType(i) + (mi->isGateVector(i) ? "[]" : "") + "\n";
        return s;
    };
    // Must be taken before the NED file is loaded, because the file declares CTavel01 too and
    // replaces the compiled declaration.
    std::string compiledDecls = declarations(compiled);

    setup("tavel01");
    std::string compiledNet = describeNetwork();
    // The compiled network must be gone before the other is built. Module ids then start again
    // from 1, which the comparison of the two descriptions relies on.
    simulation.deleteNetwork();

    // the example under another network name, so the compiled network stays registered
    std::string text = readFileText(std::string(CORVEX_TEST_DATA_DIR) + "/../../examples/tavel01-ned/tavel01.ned");
    size_t pos = text.find("network tavel01 :");
    ASSERT_NE(std::string::npos, pos);
    // 17 is the length of "network tavel01 :". The colon is part of the searched text, so the
    // declaration itself is found and not a mere mention of the name.
    text.replace(pos, 17, "network tavel01ned :");
    std::string path = scratchDir("nbtavel") + "/tavel01.ned";
    writeFileText(path, text);
    simulation.loadNedFile(path.c_str());
    EXPECT_NE(std::string::npos, output().find("Warning: replacing existing declaration for simple module type `CTavel01'\n"));
    EXPECT_EQ(compiledDecls, declarations(findModuleInterface("CTavel01")));

    setup("tavel01ned");
    std::string nedNet = describeNetwork();
    // only the top-level module's name differs
    size_t p;
    // The 10 characters of "tavel01ned" shrink to "tavel01", so each pass removes one occurrence
    // and the loop ends.
    while ((p = nedNet.find("tavel01ned")) != std::string::npos)
        nedNet.replace(p, 10, "tavel01");
    EXPECT_EQ(compiledNet, nedNet);
}

//---- errors

struct ErrorCase {
    const char *name;
    const char *ned;
    const char *network;
    int line;              // line of the element the message names
    // A null pointer limits the check to the file and line.
    const char *message;   // after "file:line: "
};

TEST_F(NedBuilderTest, BuildErrorsNameFileAndLine)
{
    const ErrorCase cases[] = {
        {"unknown submodule type",
         "module E1\n"
         "    submodules:\n"
         "        x: NoSuchType;\n"
         "endmodule\n"
         "network e1 : E1\nendnetwork\n",
         "e1", 3,
         "dynamic module builder: module type definition `NoSuchType' for submodule x in (E1)e1 not found "
         "(Define_Module() missing from C++ source?)"},
        {"unknown network type",
         "network e2 : NoSuchModule endnetwork\n", "e2", 1,
         "dynamic module builder: module type definition `NoSuchModule' for network e2 not found "
         "(Define_Module() missing from C++ source?)"},
        {"unknown like type",
         "module E3\n"
         "    parameters:\n"
         "        t: string;\n"
         "    submodules:\n"
         "        x: t like NbErr;\n"
         "endmodule\n"
         "network e3 : E3\n    parameters:\n        t = \"Nothing\";\nendnetwork\n",
         "e3", 5,
         "dynamic module builder: module type definition `Nothing' for submodule x in (E3)e3 not found "
         "(Define_Module() missing from C++ source?)"},
        {"missing gate",
         "simple NbErr\n    gates:\n        in: in;\n        out: out[];\nendsimple\n"
         "module E4\n"
         "    submodules:\n"
         "        x: NbErr;\n"
         "        y: NbErr;\n"
         "    connections nocheck:\n"
         "        x.nogate --> y.in;\n"
         "endmodule\n"
         "network e4 : E4\nendnetwork\n",
         "e4", 11, "dynamic module builder: module (NbSimple)e4.x has no gate `nogate'"},
        {"gate index out of range",
         "simple NbErr\n    gates:\n        in: in;\n        out: out[];\nendsimple\n"
         "module E5\n"
         "    submodules:\n"
         "        x: NbErr;\n"
         "        y: NbErr;\n"
         "    connections nocheck:\n"
         "        x.out[5] --> y.in;\n"
         "endmodule\n"
         "network e5 : E5\nendnetwork\n",
         "e5", 11, "dynamic module builder: module (NbSimple)e5.x has no gate `out[5]'"},
        {"missing submodule",
         "simple NbErr\n    gates:\n        in: in;\n        out: out[];\nendsimple\n"
         "module E6\n"
         "    submodules:\n"
         "        x: NbErr[2];\n"
         "    connections nocheck:\n"
         "        x[2].out++ --> x[0].in;\n"
         "        z.out++ --> x[0].in;\n"
         "endmodule\n"
         "network e6 : E6\nendnetwork\n",
         "e6", 10, "dynamic module builder: submodule `x[2]' in (E6)e6 not found"},
        {"wrong direction",
         "simple NbErr\n    gates:\n        in: in;\n        out: out[];\nendsimple\n"
         "module E7\n"
         "    gates:\n"
         "        in: ext;\n"
         "    submodules:\n"
         "        x: NbErr;\n"
         "    connections nocheck:\n"
         "        ext --> x.out++;\n"
         "endmodule\n"
         "network e7 : E7\nendnetwork\n",
         "e7", 12,
         "dynamic module builder: gate e7.x.out[0] in (E7)e7 is being connected the wrong way: directions don't match"},
        {"++ on a scalar gate",
         "simple NbErr\n    gates:\n        in: in;\n        out: out[];\nendsimple\n"
         "module E8\n"
         "    submodules:\n"
         "        x: NbErr;\n"
         "    connections nocheck:\n"
         "        x.out++ --> x.in++;\n"
         "endmodule\n"
         "network e8 : E8\nendnetwork\n",
         "e8", 10, "dynamic module builder: e8.x has no in[] gate"},
        {"++ with no free gate of the compound module",
         "simple NbErr\n    gates:\n        in: in;\n        out: out[];\nendsimple\n"
         "module E9\n"
         "    gates:\n"
         "        in: ext[];\n"
         "    submodules:\n"
         "        x: NbErr;\n"
         "    connections nocheck:\n"
         "        ext++ --> x.in;\n"
         "endmodule\n"
         "network e9 : E9\nendnetwork\n",
         "e9", 12, "ext[] gates are all connected, no gate left for `++' operator"},
        {"loop of connections",
         "module Pass\n"
         "    gates:\n"
         "        in: i;\n"
         "        out: o;\n"
         "    connections:\n"
         "        i --> o;\n"
         "endmodule\n"
         "module E10\n"
         "    submodules:\n"
         "        p: Pass;\n"
         "    connections:\n"
         "        p.o --> p.i;\n"
         "endmodule\n"
         "network e10 : E10\nendnetwork\n",
         "e10", 6, "dynamic module builder: connecting e10.p.i to e10.p.o would close a loop of connections"},
        {"missing parameter",
         "simple NbErr\n    gates:\n        in: in;\n        out: out[];\nendsimple\n"
         "module E11\n"
         "    submodules:\n"
         "        x: NbErr;\n"
         "            parameters:\n"
         "                nosuch = 1;\n"
         "    connections nocheck:\n"
         "endmodule\n"
         "network e11 : E11\nendnetwork\n",
         "e11", 10, "has no parameter called `nosuch'"},
        {"unknown channel type",
         "simple NbErr\n    gates:\n        in: in;\n        out: out[];\nendsimple\n"
         "module E12\n"
         "    submodules:\n"
         "        x: NbErr;\n"
         "    connections nocheck:\n"
         "        x.out++ --> NoSuchChannel --> x.in;\n"
         "endmodule\n"
         "network e12 : E12\nendnetwork\n",
         "e12", 10, "dynamic module builder: channel type NoSuchChannel not found"},
        {"unknown function",
         "simple NbFn\n    parameters:\n        p: numeric;\nendsimple\n"
         "module E13\n"
         "    submodules:\n"
         "        x: NbFn;\n"
         "            parameters:\n"
         "                p = nosuchfunc(1) + 1;\n"
         "endmodule\n"
         "network e13 : E13\nendnetwork\n",
         "e13", 9, "dynamic module builder: function nosuchfunc with 1 args not found"},
        {"unconnected gate",
         "simple NbErr\n    gates:\n        in: in;\n        out: out[];\nendsimple\n"
         "module E14\n"
         "    submodules:\n"
         "        x: NbErr;\n"
         "endmodule\n"
         "network e14 : E14\nendnetwork\n",
         "e14", 6, "Gate `e14.x.in' is not connected to sibling or parent module"},
        {"sizeof of a scalar submodule",
         "simple NbFn\n    parameters:\n        p: numeric;\nendsimple\n"
         "module E16\n"
         "    submodules:\n"
         "        x: NbFn;\n"
         "            parameters:\n"
         "                p = 1;\n"
         "        y: NbFn[sizeof(x)];\n"
         "endmodule\n"
         "network e16 : E16\nendnetwork\n",
         "e16", 10, "dynamic module builder: evaluate: sizeof(): x is not a vector submodule"},
        {"remainder by zero",
         "simple NbFn\n    parameters:\n        p: numeric;\nendsimple\n"
         "module E17\n"
         "    submodules:\n"
         "        x: NbFn[5 % 0];\n"
         "endmodule\n"
         "network e17 : E17\nendnetwork\n",
         "e17", 7, "dynamic module builder: evaluate: remainder by zero"},
        {"parameter reference in a network",
         "module E18\n"
         "    parameters:\n"
         "        a: numeric;\n"
         "endmodule\n"
         "network e18 : E18\n    parameters:\n        a = other;\nendnetwork\n",
         "e18", 7, "dynamic module builder: parameter reference occurs in wrong context"},
        {"xmldoc without document",
         "simple NbXml\n    parameters:\n        doc: xml;\nendsimple\n"
         "module E19\n"
         "    submodules:\n"
         "        x: NbXml;\n"
         "            parameters:\n"
         "                doc = xmldoc(\"none.xml\", \"/a\");\n"
         "endmodule\n"
         "network e19 : E19\nendnetwork\n",
         "e19", 9, "(cModulePar)doc: xmldoc(\"none.xml\", \"/a\"): element not found"},
        {"sizeof in the vector's own size",
         "module E20\n"
         "    submodules:\n"
         "        a: NbErr[sizeof(a)];\n"
         "endmodule\n"
         "network e20 : E20\nendnetwork\n",
         "e20", 3, "dynamic module builder: evaluate: sizeof(a) cannot be used in the vector size of a itself"},
    };

    std::string dir = scratchDir("nberrors");
    int k = 0;
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The file number follows the position in the table, not the number in the module name:
        // E15 is not used, so E16 is in e15.ned.
        std::string path = dir + "/e" + std::to_string(++k) + ".ned";
        writeFileText(path, c.ned);
        // Outside errorOf() on purpose: these texts must load without an error. Unknown types,
        // gates and functions are found when the network is built, and an exception here fails the
        // test.
        simulation.loadNedFile(path.c_str());
        std::string msg = errorOf([&] { setup(c.network); });
        std::string prefix = path + ":" + std::to_string(c.line) + ": ";
        // find() must return 0, so the location has to open the message and not just occur in it.
        EXPECT_EQ(0u, msg.find(prefix)) << msg;
        if (c.message) {
            EXPECT_EQ(prefix + c.message, msg);
        }
        // The failed setup leaves its unfinished network in place; it has to go before the next
        // case builds its own.
        simulation.deleteNetwork();
    }
}

// Sizes that no memory holds fail before anything is created, not once
// memory has run out.
TEST_F(NedBuilderTest, TooLargeVectorsNameTheirSize)
{
    std::string dir = scratchDir("nbhuge");
    writeFileText(dir + "/h.ned", "simple NbErr\n    gates:\n        in: in[];\nendsimple\n"
                                  "module NbHuge\n    submodules:\n        a: NbErr[2000000000];\nendmodule\n"
                                  "module NbHugeGate\n    submodules:\n        a: NbErr;\n"
                                  "            gatesizes:\n                in[2000000000];\nendmodule\n"
                                  "network nbHuge : NbHuge\nendnetwork\nnetwork nbHugeGate : NbHugeGate\nendnetwork\n");
    simulation.loadNedFile((dir + "/h.ned").c_str());
    std::string msg = errorOf([&] { setup("nbHuge"); });
    // The match ends before the amounts of memory, which are not compared.
    EXPECT_EQ(0u, msg.find(dir + "/h.ned:7: dynamic module builder: submodule vector `a' of size 2000000000 needs at least "))
        << msg;
    EXPECT_NE(std::string::npos, msg.find("GiB of memory, more than the ")) << msg;
    // The top module exists, since it is created before its submodules, but the vector has not got
    // even its first element. This shows that the size is checked ahead of the creation.
    EXPECT_EQ(nullptr, simulation.systemModule()->submodule("a", 0));
    simulation.deleteNetwork();
    msg = errorOf([&] { setup("nbHugeGate"); });
    EXPECT_EQ(0u, msg.find(dir + "/h.ned:13: dynamic module builder: gate vector `in' of size 2000000000 needs at least "))
        << msg;
}

TEST_F(NedBuilderTest, ModuleContainingItselfIsRefused)
{
    std::string path = scratchDir("nbrecursive") + "/r.ned";
    // The lines the messages name, counted over the joined text: `inner` of NbSelf is on 3,
    // `inner` of NbTwo on 11, and `a` of NbB on 25.
    writeFileText(path, "module NbSelf\n    submodules:\n        inner: NbSelf;\nendmodule\nnetwork nbSelf : NbSelf\nendnetwork\n"
                        // the parameter tells the levels apart: only a deeper level with the same value repeats
                        "module NbTwo\n    parameters:\n        k: numeric const;\n    submodules:\n"
                        "        inner: NbTwo;\n            parameters:\n                k = k > 0 ? k - 1 : 0;\nendmodule\n"
                        "network nbTwo : NbTwo\n    parameters:\n        k = 3;\nendnetwork\n"
                        // two types that hold each other
                        "module NbA\n    submodules:\n        b: NbB;\nendmodule\n"
                        "module NbB\n    submodules:\n        a: NbA;\nendmodule\nnetwork nbAB : NbA\nendnetwork\n");
    simulation.loadNedFile(path.c_str());
    std::string msg = errorOf([&] { setup("nbSelf"); });
    EXPECT_EQ(path + ":3: dynamic module builder: module type `NbSelf' contains itself: nbSelf.inner would repeat its "
                     "ancestor nbSelf without end (same type and parameter values)",
              msg);
    simulation.deleteNetwork();
    msg = errorOf([&] { setup("nbTwo"); });
    // k is 3 at the top and then 2, 1 and 0 going down. The next level would compute 0 again, so
    // the fourth `inner` has the same type and value as the third and is the first to be refused.
    EXPECT_EQ(path + ":11: dynamic module builder: module type `NbTwo' contains itself: nbTwo.inner.inner.inner.inner "
                     "would repeat its ancestor nbTwo.inner.inner.inner without end (same type and parameter values)",
              msg);
    simulation.deleteNetwork();
    msg = errorOf([&] { setup("nbAB"); });
    // The repeated ancestor need not be the parent: nbAB.b is of another type, and the match is
    // nbAB two levels up. The line is that of the submodule `a` inside NbB, where the repetition
    // would be created.
    EXPECT_EQ(path + ":25: dynamic module builder: module type `NbA' contains itself: nbAB.b.a would repeat its "
                     "ancestor nbAB without end (same type and parameter values)",
              msg);
}

// A type may contain itself while a parameter counts the levels down; trees
// of a thousand levels and more build, run and go, without nesting native
// calls level by level; the depth limit is an error naming file and line.
TEST_F(NedBuilderTest, DeepModuleTrees)
{
    std::string path = scratchDir("nbdeep") + "/d.ned";
    // In both types the recursion ends with a vector of size 0: NbTree stops when depth reaches 0,
    // NbChain when n reaches 1. The parameter differs on each level, so no module repeats an
    // ancestor. `n = input(1000)` lets the test below change the length without another NED file.
    writeFileText(path, "module NbTree\n    parameters:\n        depth: numeric const;\n    submodules:\n"
                        "        sub: NbTree[depth > 0 ? 2 : 0];\n            parameters:\n                depth = depth - 1;\n"
                        "endmodule\n"
                        "network nbTree : NbTree\n    parameters:\n        depth = 3;\nendnetwork\n"
                        "module NbChain\n    parameters:\n        n: numeric const;\n    submodules:\n"
                        "        next: NbChain[n > 1 ? 1 : 0];\n            parameters:\n                n = n - 1;\n"
                        "endmodule\n"
                        "network nbChain : NbChain\n    parameters:\n        n = input(1000);\nendnetwork\n");
    simulation.loadNedFile(path.c_str());

    setup("nbTree");
    // Depth 3 gives levels of 1, 2, 4 and 8 modules, 15 in all.
    EXPECT_EQ(15, simulation.lastModuleId());
    // creation order: depth first, every module's submodules before the next sibling's inside
    std::vector<std::string> order;
    // In a network just built the ids run from 1 without gaps, so order[i] is the module with id i
    // + 1.
    for (int id = 1; id <= simulation.lastModuleId(); id++)
        order.push_back(simulation.module(id)->fullPath());
    // Both elements of a vector are created before either is filled, and then the first is filled
    // completely before the second. So sub[0] and sub[1] come first, sub[0]'s two children take 3
    // and 4, the four modules below those take 5 to 8, and sub[1]'s first child follows at 9.
    EXPECT_EQ("nbTree", order[0]);
    EXPECT_EQ("nbTree.sub[0]", order[1]);
    EXPECT_EQ("nbTree.sub[1]", order[2]);
    EXPECT_EQ("nbTree.sub[0].sub[0]", order[3]);
    EXPECT_EQ("nbTree.sub[0].sub[0].sub[0]", order[5]);
    EXPECT_EQ("nbTree.sub[0].sub[1]", order[4]);
    EXPECT_EQ("nbTree.sub[0].sub[1].sub[0]", order[7]);
    EXPECT_EQ("nbTree.sub[1].sub[0]", order[9]);
    simulation.deleteNetwork();

    setup("nbChain");
    // n falls from 1000 to 1 by one per level, which makes 1000 modules, each holding the next.
    EXPECT_EQ(1000, simulation.lastModuleId());
    // The highest id belongs to the module created last, which is the innermost one here.
    cModule *bottom = simulation.module(1000);
    int depth = 0;
    for (cModule *m = bottom; m; m = m->parentModule())
        depth++;
    // The count includes both the bottom module and the top one, whose parent is null.
    EXPECT_EQ(1000, depth);
    simulation.systemModule()->callInitialize();
    simulation.callFinish();
    simulation.deleteNetwork();

    // Overrides the default of 1000, so the chain would be exactly one level deeper than allowed.
    app->values["nbChain.n"] = std::to_string((int)NedBuilder::MAX_MODULE_DEPTH + 1);
    std::string msg = errorOf([&] { setup("nbChain"); });
    // The message goes on with the full path of the offending module, one ".next[0]" for each
    // level. The comparison therefore stops after two of them, and a failure prints no more than
    // 300 characters.
    EXPECT_EQ(0u, msg.find(path + ":17: dynamic module builder: module tree deeper than " +
                           std::to_string((int)NedBuilder::MAX_MODULE_DEPTH) + " levels (at nbChain.next[0].next[0]."))
        << msg.substr(0, 300);
}

// Expressions as deep as the parser lets through evaluate, compile and
// build: as a vector size, a live parameter and a connection condition.
TEST_F(NedBuilderTest, DeepestExpressionsEvaluate)
{
    std::string chain = "1";
    // Adds one operator per pass, giving 1+0*1+0*1 and so on. The added products are all 0, so the
    // value stays 1 however long the chain is.
    for (int i = 0; i < NEDParser::MAX_EXPRESSION_DEPTH; i++)
        chain += i % 2 ? "*1" : "+0";
    std::string path = scratchDir("nbdeepexpr") + "/e.ned";
    // substr(4) drops the leading "1+0*" and with it two operators, making room for uniform() and
    // the plus sign in front of the rest. The remainder still evaluates to 1. uniform(0, 0) adds
    // nothing to the value but keeps the parameter from being reduced to a constant.
    writeFileText(path, "simple NbFn\n    parameters:\n        p: numeric;\n    gates:\n        in: in[];\n"
                        "        out: out[];\nendsimple\n"
                        "module NbDeepExpr\n    submodules:\n        v: NbFn[" + chain + "];\n"
                        "            parameters:\n                p = uniform(0, 0) + " + chain.substr(4) + ";\n"
                        "    connections nocheck:\n        v[0].out++ --> v[0].in++ if " + chain + ";\n"
                        "endmodule\nnetwork nbDeepExpr : NbDeepExpr\nendnetwork\n");
    simulation.loadNedFile(path.c_str());
    setup("nbDeepExpr");
    cModule *v = simulation.systemModule()->submodule("v", 0);
    ASSERT_NE(nullptr, v);
    // The chain gave a vector size of exactly 1, so there is a v[0] and no v[1].
    EXPECT_EQ(nullptr, simulation.systemModule()->submodule("v", 1));
    EXPECT_EQ('X', v->par("p").type());
    EXPECT_EQ(1.0, v->par("p").doubleValue());
    // The condition was true and the connection was made: `out` started without gates, and the ++
    // operator added one.
    EXPECT_EQ(1, v->gateSize("out"));
}

// Values pass through unchanged: time constants keep every digit, sizeof is
// the whole vector's size also while the vector is being created.
TEST_F(NedBuilderTest, TimeConstantsAndSizeofOfTheOwnVector)
{
    std::string path = scratchDir("nbvalues") + "/v.ned";
    writeFileText(path, "simple NbFn\n    parameters:\n        p: numeric, q: numeric, t: numeric;\nendsimple\n"
                        "module NbValues\n    submodules:\n        a: NbFn[3];\n            parameters:\n"
                        "                p = sizeof(a), q = (index + 1) % sizeof(a), t = 1234567us;\n"
                        "endmodule\nnetwork nbValues : NbValues\nendnetwork\n");
    simulation.loadNedFile(path.c_str());
    setup("nbValues");
    for (int i = 0; i < 3; i++) {
        cModule *a = simulation.systemModule()->submodule("a", i);
        ASSERT_NE(nullptr, a);
        // Also holds for a[0]. If sizeof counted the elements created so far, the earlier ones
        // would see a smaller number.
        EXPECT_EQ(3, a->par("p").longValue());
        // With a size of 3 this gives 1, 2 and 0 for the indices 0, 1 and 2, so each element can
        // name its successor in a ring.
        EXPECT_EQ((i + 1) % 3, a->par("q").longValue());
        // Both comparisons are exact, without a tolerance: the constant must equal what
        // strToSimtime() makes of the same text as well as the literal 1.234567.
        EXPECT_EQ(strToSimtime("1234567us"), a->par("t").doubleValue());
        EXPECT_EQ(1.234567, a->par("t").doubleValue());
    }
}

TEST_F(NedBuilderTest, TooManyLoopVariables)
{
    std::string ned = "simple NbErr\n    gates:\n        in: in[];\n        out: out[];\nendsimple\n"
                      "module NbLoops\n    submodules:\n        x: NbErr;\n    connections nocheck:\n        for ";
    // Writes "v0 = 0..0, v1 = 0..0" up to v32, one variable more than the 32 allowed. Each range
    // holds a single value, so the number of variables is the one thing that is excessive.
    for (int i = 0; i < 33; i++)
        ned += (i ? ", v" : "v") + std::to_string(i) + " = 0..0";
    ned += " do\n            x.out++ --> x.in++;\n        endfor;\nendmodule\nnetwork nbLoops : NbLoops\nendnetwork\n";
    std::string path = scratchDir("nbloops") + "/l.ned";
    writeFileText(path, ned);
    simulation.loadNedFile(path.c_str());
    std::string msg = errorOf([&] { setup("nbLoops"); });
    EXPECT_NE(std::string::npos, msg.find(": dynamic module builder: nesting of for loops is too deep, max 32 is allowed"))
        << msg;
    EXPECT_EQ(0u, msg.find(path + ":10: ")) << msg;
}

//---- expressions

TEST_F(NedBuilderTest, OperatorsEvaluateLikeTheirCompiledForm)
{
    // each expression once as a vector size (evaluated at once) and once as a live parameter
    const struct {
        // Sums combine several operators in one check. In "(6 & 3) + (6 | 3) + (6 # 3)" the parts
        // are 2, 7 and 5, as # is exclusive or. In "(1 && 0) + (1 || 0) * 2 + (1 ## 1) * 4" the
        // weights 1, 2 and 4 let the result show which operator went wrong. ^ is a power: 7 % 3 +
        // 2 ^ 3 is 1 + 8.
        const char *expr;
        // Compared in full for the parameter; the vector size can show only its whole,
        // non-negative part.
        double value;
    } cases[] = {
        {"7 % 3 + 2 ^ 3", 9},          {"-(1 + 1) * 3", -6},       {"!0 + !5", 1},
        {"~0 == 4294967295", 1},       {"(6 & 3) + (6 | 3) + (6 # 3)", 14},
        {"1 << 4 >> 2", 4},            {"(1 && 0) + (1 || 0) * 2 + (1 ## 1) * 4", 2},
        {"3 < 4 ? 10 : 20", 10},       {"(2 <= 2) + (2 >= 3) + (2 != 2)", 1},
        {"max(3, 8) - min(3, 8)", 5},  {"true + 1.5", 2.5},    {"0x10 + 1ms * 1000", 17},
    };
    std::string ned = "simple NbFn\n    parameters:\n        p: numeric;\nendsimple\nmodule NbOps\n    submodules:\n";
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        std::string n = std::to_string(i);
        // v<n> uses the expression as its vector size, and its own parameter just needs some
        // value. l<n> is a single module that takes the expression as parameter p.
        ned += "        v" + n + ": NbFn[" + cases[i].expr + "];\n            parameters:\n                p = 0;\n";
        ned += "        l" + n + ": NbFn;\n            parameters:\n                p = " + cases[i].expr + ";\n";
    }
    ned += "endmodule\nnetwork nbOps : NbOps\nendnetwork\n";
    std::string path = scratchDir("nbops") + "/ops.ned";
    writeFileText(path, ned);
    simulation.loadNedFile(path.c_str());
    setup("nbOps");
    cModule *top = simulation.systemModule();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        std::string n = std::to_string(i);
        SCOPED_TRACE(cases[i].expr);
        cModule *live = top->submodule(("l" + n).c_str());
        ASSERT_NE(nullptr, live);
        EXPECT_DOUBLE_EQ(cases[i].value, live->par("p").doubleValue());
        int count = 0;
        // name() is without the index, so all elements of one vector match. The comparison must be
        // of the whole name, since the twelve cases include v1 as well as v10 and v11.
        for (cSubModIterator it(*top); !it.end(); it++)
            if (!strcmp(it()->name(), ("v" + n).c_str()))
                count++;
        // A size below 1 creates no module, as with -6, and a fraction is cut off: 2.5 gives two
        // elements.
        EXPECT_EQ(cases[i].value < 1 ? 0 : (int)cases[i].value, count);
    }
}

}  // namespace
