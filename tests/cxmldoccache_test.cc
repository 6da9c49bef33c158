// The XML document cache and the environment's document access: caching by
// file name, failures, path queries on loaded documents, and XML-valued
// module parameters whose files are named in an ini file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "envir/cinifile.h"
#include "envir/corvexapp.h"
#include "envir/cxmldoccache.h"
#include "sim/ccomponenttype.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmodule.h"
#include "sim/cpar.h"
#include "sim/csimulation.h"
#include "sim/cxmlelement.h"
#include "tests/testutil.h"

namespace {

// An empty module type without parameters. The tests create it as the network and as a child,
// because path variables such as $MODULE_NAME need a module to be resolved against.
class XmlDocTestNet : public cCompoundModule
{
};
Define_Module(XmlDocTestNet);
ModuleInterface(XmlDocTestNet) EndInterface
Register_ModuleInterface(XmlDocTestNet);

// Carries a single XML parameter, cfg, which is left for the ini file to assign. A test decides
// through the module's name which ini entry applies to it.
class XmlDocTestNode : public cCompoundModule
{
};
Define_Module(XmlDocTestNode);
ModuleInterface(XmlDocTestNode)
    Parameter(cfg, ParType_XML)
EndInterface
Register_ModuleInterface(XmlDocTestNode);

// Installed as ev.app for its lifetime; owns the configuration it is given.
class XmlDocTestApp : public TCorvexApp
{
  public:
    // The destructor sets ev.app to null and does not restore an earlier value, so two of these
    // objects must not overlap in lifetime.
    explicit XmlDocTestApp(cConfiguration *cfg = nullptr) : TCorvexApp(nullptr, cfg) { ev.app = this; }
    ~XmlDocTestApp() override { ev.app = nullptr; }
    int run() override { return 0; }
    void printInterfaceHelp() override {}
    bool isGUI() override { return false; }
    void putMessage(const char *) override {}
    void sputn(const char *, int) override {}
    void flush() override {}
    bool gets(const char *, char *, int) override { return true; }
    int askYesNo(const char *) override { return -1; }
};

// Makes cache hits visible: a request answered from the cache leaves the counter alone, while one
// that reaches the file raises it.
class CountingCache : public cXMLDocCache
{
  public:
    int parses = 0;

  protected:
    cXMLElement *parseDocument(const char *filename) override
    {
        // Counted before the base class runs, so a parse that throws is counted too.
        parses++;
        return cXMLDocCache::parseDocument(filename);
    }
};

// Changes the working directory for one test.
class WorkingDirectory
{
  private:
    // Stays empty if the current directory could not be read; the destructor then leaves the
    // working directory as it is.
    std::string saved;

  public:
    // The old directory has to be recorded before the change. ADD_FAILURE marks the test as failed
    // but does not stop it, so the body still runs in the wrong directory.
    explicit WorkingDirectory(const std::string &dir)
    {
        char buf[4096];
        if (getcwd(buf, sizeof(buf)))
            saved = buf;
        if (chdir(dir.c_str()) != 0)
            ADD_FAILURE() << "cannot change to " << dir;
    }
    ~WorkingDirectory()
    {
        if (!saved.empty() && chdir(saved.c_str()) != 0)
            ADD_FAILURE() << "cannot change back to " << saved;
    }
};

// Catches cRuntimeError alone; another type of exception passes through to the test framework. If
// nothing is thrown, the returned text differs from the expected message, so a missing error also
// fails the comparison.
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    }
    catch (cRuntimeError &e) {
        return e.message();
    }
    return "(no error)";
}

// "tag" and the first of its name/key attributes, for readable expectations.
std::string describe(const cXMLElement *e)
{
    // A word in place of null lets a failed lookup stand in the same table of expected strings as
    // a match.
    if (!e)
        return "null";
    std::string s = e->getTagName();
    // "name" is tried before "key", so an element with both shows its name. With neither, the
    // result is the bare tag, as for "config" in the tables below.
    for (const char *attr : {"name", "key"})
        if (const char *v = e->getAttribute(attr))
            return s + ":" + v;
    return s;
}

}  // namespace

// Compares pointers and not contents, since callers may hold on to the elements they were given
// and a second tree would break that identity.
TEST(XmlDocCache, SameNameGivesTheSameTreeReadOnce)
{
    std::string dir = scratchDir("xmlcache-same");
    std::string file = dir + "/cfg.xml";
    // Works on a copy because the file is deleted further down.
    writeFileText(file, readFileText(testDataPath("xml/config.xml")));

    CountingCache cache;
    cXMLElement *doc = cache.getDocument(file.c_str());
    ASSERT_TRUE(doc);
    // The cache hands out the document node, tagged "/", whose child is the root element.
    EXPECT_STREQ(doc->getTagName(), "/");
    EXPECT_EQ(cache.getDocument(file.c_str()), doc);
    EXPECT_EQ(cache.parses, 1);

    // kept for the rest of the process: the file is not looked at again
    std::remove(file.c_str());
    EXPECT_EQ(cache.getDocument(file.c_str()), doc);
    EXPECT_EQ(cache.parses, 1);
}

// The name string itself is the key. Three spellings of one file are not normalized, so they give
// three parses and three separate trees.
TEST(XmlDocCache, NamesAreTakenAsWritten)
{
    std::string dir = scratchDir("xmlcache-names");
    writeFileText(dir + "/cfg.xml", readFileText(testDataPath("xml/config.xml")));
    // The directory must be an absolute path here, because it is used again to build a name after
    // the change.
    WorkingDirectory cwd(dir);

    CountingCache cache;
    cXMLElement *relative = cache.getDocument("cfg.xml");
    cXMLElement *absolute = cache.getDocument((dir + "/cfg.xml").c_str());
    cXMLElement *dotted = cache.getDocument("./cfg.xml");
    EXPECT_NE(relative, absolute);
    EXPECT_NE(dotted, relative);
    EXPECT_EQ(cache.parses, 3);
    // The location repeats the name exactly as requested, followed by the line number, so the two
    // trees report different locations for the same element.
    EXPECT_STREQ(relative->getFirstChild()->getSourceLocation(), "cfg.xml:2");
    EXPECT_EQ(absolute->getFirstChild()->getSourceLocation(), dir + "/cfg.xml:2");
}

TEST(XmlDocCache, FailuresAreReportedAndNotKept)
{
    std::string data = testDataPath("xml/");
    struct Case {
        std::string file;
        std::string error;
    };
    // The first file is stopped by the parser; the second is well formed but fails validation
    // because a required attribute is missing. The prefix in the message tells the two apart.
    std::vector<Case> cases = {
        {data + "malformed.xml", "Error reading `" + data + "malformed.xml': Parse error: Opening and ending tag mismatch: node line 3 and nodes at line " + data + "malformed.xml:4"},
        {data + "invalid.xml", "Error reading `" + data + "invalid.xml': Validation error: Element node does not carry attribute name at line " + data + "invalid.xml:9"},
    };
    cXMLDocCache cache;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(errorOf([&] { cache.getDocument(c.file.c_str()); }), c.error);
    }

    // a file that appears after a failed request is read on the next one
    std::string dir = scratchDir("xmlcache-late");
    std::string file = dir + "/late.xml";
    EXPECT_EQ(errorOf([&] { cache.getDocument(file.c_str()); }),
              "Error reading `" + file + "': Parse error: failed to load external entity \"" + file + "\" at line " + file + ":0");
    writeFileText(file, "<late/>\n");
    cXMLElement *doc = cache.getDocument(file.c_str());
    ASSERT_TRUE(doc);
    EXPECT_STREQ(doc->getFirstChild()->getTagName(), "late");
}

TEST(XmlDocCache, PathQueriesOnALoadedDocument)
{
    std::string file = testDataPath("xml/config.xml");
    cXMLDocCache cache;
    cXMLElement *doc = cache.getDocument(file.c_str());
    cXMLElement *config = doc->getFirstChild();
    ASSERT_TRUE(config);
    cXMLAttributeMap attrs = {{"a", "1"}, {"b", "two"}};
    EXPECT_EQ(config->getAttributes(), attrs);
    EXPECT_EQ(config->getSourceLocation(), file + ":2");

    StringMapParamResolver resolver({{"NODE", "beta"}, {"ID", "2"}});
    struct Case {
        const char *path;
        const char *expected;
    };
    // Indices count from zero, so node[1] is the second node, beta, and node[2] is null because
    // config has just two direct ones. gamma sits a level deeper, in the third child, which is why
    // *[2]/node and the // search reach it. "null" means a valid path without a match, "error" an
    // invalid one.
    std::vector<Case> cases = {
        {"/config", "config"},
        {"/config/node[1]", "node:beta"},
        {"/config/node[@name='alpha']/param", "param:rate"},
        {"/config/NODE[@name=\"beta\"]/PARAM[1]", "param:rate"},
        {"/config/node[@name=$NODE]", "node:beta"},
        {"//node[@id=$ID]", "node:gamma"},
        // backtracking: alpha has no "size" parameter, beta has
        {"/config/node/param[@key='size']", "param:size"},
        {"/config/*[2]/node", "node:gamma"},
        {"/config/node[2]", "null"},
        {"/config/node[@name=$MISSING_NAME_IS_INVALID]", "error"},
        {"/./config/group/..", "config"},
        {"config/..", "null"},
        {"/", "null"},
        {".", "/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string got;
        // Turning the exception into a word keeps matches, misses and invalid paths in one table,
        // and lets the loop go on to the next case.
        try {
            got = describe(cXMLElement::getDocumentElementByPath(doc, c.path, &resolver));
        }
        catch (cRuntimeError &) {
            got = "error";
        }
        EXPECT_EQ(got, c.expected);
    }
    EXPECT_EQ(std::string(config->getFirstChildWithTag("node")->getFirstChild()->getNodeValue()), "10");
}

TEST(XmlDocCache, EnvironmentAccessWithAndWithoutPath)
{
    std::string file = testDataPath("xml/config.xml");
    XmlDocTestApp app;
    // Without a path the environment returns the root element, not the "/" node that the cache
    // itself returns. A null path and an omitted one are equivalent.
    cXMLElement *root = ev.getXMLDocument(file.c_str(), nullptr);
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->getTagName(), "config");
    EXPECT_EQ(ev.getXMLDocument(file.c_str()), root);
    EXPECT_EQ(describe(ev.getXMLDocument(file.c_str(), "/config/group/node")), "node:gamma");
    // A valid path that matches nothing gives null here and raises no error.
    EXPECT_EQ(ev.getXMLDocument(file.c_str(), "/config/other"), nullptr);

    // "$" names resolve against the module in whose context the request is made
    cModule *net = findModuleType("XmlDocTestNet")->create("net", nullptr);
    // The names are chosen for the queries: $MODULE_NAME becomes "alpha", which the document
    // contains, and $PARENTMODULE_NAME becomes "net", which it does not.
    cModule *alpha = findModuleType("XmlDocTestNet")->create("alpha", net);
    {
        // The block ends the context before the network is deleted, so the context module is not
        // one that has been destroyed.
        cContextSwitcher context(alpha);
        EXPECT_EQ(describe(ev.getXMLDocument(file.c_str(), "/config/node[@name=$MODULE_NAME]/param")), "param:rate");
        EXPECT_EQ(ev.getXMLDocument(file.c_str(), "//node[@name=$PARENTMODULE_NAME]"), nullptr);
    }
    simulation.deleteNetwork();

    // rfind with position 0 can match only at the start, so the result 0 means the message begins
    // with this prefix.
    EXPECT_EQ(errorOf([&] { ev.getXMLDocument(testDataPath("xml/malformed.xml").c_str()); }).rfind("Error reading `", 0), 0u);
}

TEST(XmlDocCache, XmlParametersFromAnIniFile)
{
    // the ini file and the document live in one directory, the run in another
    std::string base = scratchDir("xmlcache-ini");
    std::string confdir = base + "/conf";
    std::string rundir = base + "/run";
    std::filesystem::create_directories(confdir);
    std::filesystem::create_directories(rundir);
    writeFileText(confdir + "/cfg.xml",
                  "<?xml version=\"1.0\"?>\n"
                  "<config>\n"
                  "  <node name=\"router\"/>\n"
                  "  <node name=\"node\"><addr>10.0.0.1</addr></node>\n"
                  "</config>\n");
    // net.node.cfg and net.missing.cfg also fit the net.*.cfg pattern. The expectations rely on
    // the earlier, specific lines winning, so the wildcard line has to stay last.
    writeFileText(confdir + "/test.ini",
                  "[General]\n"
                  "network = net\n"
                  "\n"
                  "[Parameters]\n"
                  "net.node.cfg = xmldoc(\"cfg.xml\", \"/config/node[@name=$MODULE_NAME]\")\n"
                  "net.missing.cfg = xmldoc(\"cfg.xml\", \"/config/node[@name=$MODULE_NAME]\")\n"
                  "net.*.cfg = xmldoc(\"cfg.xml\")\n");
    // There is no cfg.xml in the run directory. The lookups succeed only if the name is taken
    // relative to the ini file.
    WorkingDirectory cwd(rundir);

    cIniFile *ini = new cIniFile;
    ini->readFile((confdir + "/test.ini").c_str());
    XmlDocTestApp app(ini);

    cModule *net = findModuleType("XmlDocTestNet")->create("net", nullptr);
    cModuleType *nodeType = findModuleType("XmlDocTestNode");
    cModule *node = nodeType->create("node", net);
    cModule *other = nodeType->create("other", net);
    cModule *missing = nodeType->create("missing", net);

    cXMLElement *nodecfg, *othercfg;
    {
        // The path in the ini file contains $MODULE_NAME, so the value is read in the context of
        // the module that owns the parameter; here it selects the element named "node".
        cContextSwitcher context(node);
        nodecfg = node->par("cfg").xmlValue();
    }
    {
        cContextSwitcher context(other);
        othercfg = other->par("cfg").xmlValue();
    }
    ASSERT_TRUE(nodecfg);
    ASSERT_TRUE(othercfg);
    EXPECT_EQ(describe(nodecfg), "node:node");
    EXPECT_EQ(nodecfg->getSourceLocation(), confdir + "/cfg.xml:4");
    EXPECT_STREQ(nodecfg->getFirstChild()->getNodeValue(), "10.0.0.1");
    // without a path: the root element, of the same cached document
    EXPECT_STREQ(othercfg->getTagName(), "config");
    // Pointer equality across the two parameters proves that both expressions were answered from a
    // single tree.
    EXPECT_EQ(nodecfg->getParentNode(), othercfg);

    {
        // No element is named "missing". Unlike a direct query, which returns null, an XML
        // parameter without a match raises an error, and it quotes the path with its variable
        // unreplaced.
        cContextSwitcher context(missing);
        std::string error = errorOf([&] { missing->par("cfg").xmlValue(); });
        EXPECT_NE(error.find("xmldoc(\"" + confdir + "/cfg.xml\", \"/config/node[@name=$MODULE_NAME]\"): element not found"),
                  std::string::npos)
            << error;
    }
    simulation.deleteNetwork();
}
