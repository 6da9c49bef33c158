// Display strings: parsing with escapes, the argument limit, tag editing,
// normal-form assembly and change notification by role.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "envir/corvexapp.h"
#include "sim/ccomponenttype.h"
#include "sim/cdisplaystring.h"
#include "sim/cenvir.h"
#include "sim/cgate.h"
#include "sim/cmodule.h"
#include "sim/csimulation.h"

namespace {

class DispStrNode : public cCompoundModule
{
};
Define_Module(DispStrNode);
ModuleInterface(DispStrNode) Gate(out, GateDir_Output) EndInterface
Register_ModuleInterface(DispStrNode);

// Tags as "name" or "name=arg|arg|..." so that empty arguments stay visible.
std::vector<std::string> tagsOf(const cDisplayString &ds)
{
    std::vector<std::string> out;
    for (int i = 0; i < ds.getNumTags(); i++) {
        std::string s = ds.getTagName(i);
        for (int k = 0; k < ds.getNumArgs(i); k++)
            s += (k == 0 ? "=" : "|") + std::string(ds.getTagArg(i, k));
        out.push_back(s);
    }
    return out;
}

struct Notification {
    std::string kind;
    void *object;
    std::string text;  // the string's content as seen by the receiver
};

// Records display-string notifications, reading the new content back as a GUI would.
class RecordingApp : public TCorvexApp
{
  public:
    std::vector<Notification> calls;
    cDisplayString *watched = nullptr;

    RecordingApp() : TCorvexApp(nullptr, nullptr) {}
    int run() override { return 0; }
    void printInterfaceHelp() override {}
    bool isGUI() override { return false; }
    void putMessage(const char *) override {}
    void sputn(const char *, int) override {}
    void flush() override {}
    bool gets(const char *, char *, int) override { return true; }
    int askYesNo(const char *) override { return 0; }

    void record(const char *kind, void *obj) { calls.push_back({kind, obj, watched ? watched->getString() : ""}); }
    void displayStringChanged(cModule *m) override { record("module", m); }
    void displayStringChanged(cGate *g) override { record("gate", g); }
    void backgroundDisplayStringChanged(cModule *m) override { record("background", m); }
};

}  // namespace

TEST(DisplayString, ParsesAndAssemblesInNormalForm)
{
    std::string seventeen = "t=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17";
    struct Case {
        const char *text;
        std::vector<std::string> tags;
        const char *assembled;
        bool ok;
    };
    std::vector<Case> cases = {
        {"p=10,20;i=block/queue;b=,,oval", {"p=10|20", "i=block/queue", "b=||oval"}, "p=10,20;i=block/queue;b=,,oval", true},
        {"p=1,2;;i=x", {"p=1|2", "", "i=x"}, "p=1,2;;i=x", true},
        {"", {}, "", true},
        {"t;", {"t", ""}, "t;", true},
        {"a=,x", {"a=|x"}, "a=,x", true},
        {"a,x", {"a=x"}, "a=x", true},              // a comma right after the name opens the list
        {"a=1,2=3", {"a=3"}, "a=3", true},          // a second "=" starts the arguments afresh
        {"t=a\\,b", {"t=a,b"}, "t=a\\,b", true},
        {"t=\\x41\\x4a", {"t=AJ"}, "t=AJ", true},
        {"t=\\x7z", {"t=\az"}, "t=\\x07z", true},    // one hex digit is enough
        {"t=\\n\\t\\b\\f\\r", {"t=\n\t\b\f\r"}, "t=\\n\\t\\b\\f\\r", true},
        {"a\\=b=\\;\\\\\\q", {"a=b=;\\q"}, "a\\=b=\\;\\\\q", true},
        {"t=ab\\", {"t=ab"}, "t=ab", true},          // lone trailing backslash dropped
        {"t=\xc3\xa1\x01", {"t=\xc3\xa1\x01"}, "t=\\xC3\\xA1\\x01", true},
        {"t=\\xZ,y", {"t=|y"}, "t=,y", true},        // "\x" without digits is code 0, ending that argument
        {seventeen.c_str(), {"t=1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16"}, "t=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", false},
        {"t=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18;u=v", {"t=1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16", "u=v"},
         "t=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16;u=v", false},
        // escaped separators are no separators: 16 arguments each
        {"t=1\\,0,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", {"t=1,0|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16"},
         "t=1\\,0,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", true},
        {"t=\\x2C\\;,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", {"t=,;|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16"},
         "t=\\,\\;,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        cDisplayString ds;
        EXPECT_EQ(ds.parse(c.text), c.ok);
        EXPECT_EQ(tagsOf(ds), c.tags);
        EXPECT_STREQ(ds.getString(), c.assembled);
        // the normal form parses back to the same tags
        cDisplayString again(ds.getString());
        EXPECT_EQ(tagsOf(again), c.tags);
    }
}

TEST(DisplayString, QueriesOnMissingTagsAndArguments)
{
    cDisplayString ds("p=1,,3;dup=a;dup=b");
    EXPECT_EQ(ds.getNumTags(), 3);
    EXPECT_EQ(ds.getTagName(3), nullptr);
    EXPECT_EQ(ds.getTagName(-1), nullptr);
    EXPECT_TRUE(ds.existsTag("p"));
    EXPECT_FALSE(ds.existsTag("P"));  // names are case-sensitive
    EXPECT_EQ(ds.getNumArgs("p"), 3);
    EXPECT_EQ(ds.getNumArgs("q"), -1);
    EXPECT_EQ(ds.getNumArgs(7), -1);
    EXPECT_STREQ(ds.getTagArg("p", 1), "");
    EXPECT_STREQ(ds.getTagArg("p", 3), "");
    EXPECT_STREQ(ds.getTagArg("p", -1), "");
    EXPECT_STREQ(ds.getTagArg("q", 0), "");
    EXPECT_STREQ(ds.getTagArg(9, 0), "");
    EXPECT_STREQ(ds.getTagArg("dup", 0), "a");  // the first of duplicate names wins
}

TEST(DisplayString, EditingTagsAndArguments)
{
    cDisplayString ds("t=a;p=1");

    EXPECT_TRUE(ds.setTagArg(0, 3, "x"));
    EXPECT_EQ(ds.getNumArgs(0), 4);
    EXPECT_STREQ(ds.getString(), "t=a,,,x;p=1");

    EXPECT_TRUE(ds.setTagArg("p", 0, "a;b"));
    EXPECT_STREQ(ds.getString(), "t=a,,,x;p=a\\;b");

    EXPECT_TRUE(ds.setTagArg("new", 1, 42L));
    EXPECT_STREQ(ds.getString(), "new=,42;t=a,,,x;p=a\\;b");
    EXPECT_TRUE(ds.setTagArg("new", 0, -7L));
    EXPECT_STREQ(ds.getTagArg("new", 0), "-7");

    EXPECT_TRUE(ds.setTagArg("t", 0, ""));  // an empty value is an empty argument
    EXPECT_STREQ(ds.getString(), "new=-7,42;t=,,,x;p=a\\;b");

    EXPECT_FALSE(ds.setTagArg(3, 0, "v"));
    EXPECT_FALSE(ds.setTagArg(-1, 0, "v"));
    EXPECT_FALSE(ds.setTagArg(0, 16, "v"));
    EXPECT_FALSE(ds.setTagArg(0, -1, "v"));
    EXPECT_FALSE(ds.setTagArg("other", 16, "v"));
    EXPECT_FALSE(ds.existsTag("other"));  // a refused call creates nothing
    EXPECT_TRUE(ds.setTagArg(1, 15, "last"));
    EXPECT_EQ(ds.getNumArgs(1), 16);

    EXPECT_EQ(ds.insertTag("t", 0), 1);    // exists: its index, nothing moves
    EXPECT_EQ(ds.insertTag("z", 99), 3);   // clamped to the end
    EXPECT_EQ(ds.insertTag("m", -5), 0);   // clamped to the front
    EXPECT_EQ(ds.getNumArgs("z"), 0);
    EXPECT_STREQ(ds.getTagName(4), "z");

    EXPECT_TRUE(ds.removeTag("t"));
    EXPECT_FALSE(ds.removeTag("t"));
    EXPECT_TRUE(ds.removeTag(0));
    EXPECT_FALSE(ds.removeTag(5));
    EXPECT_STREQ(ds.getString(), "new=-7,42;p=a\\;b;z");

    // reparsing drops every edited name and argument
    EXPECT_TRUE(ds.parse("q=1"));
    EXPECT_EQ(tagsOf(ds), std::vector<std::string>{"q=1"});
}

TEST(DisplayString, ValuesTakenFromItselfSurviveTheChange)
{
    cDisplayString ds("a=first,second;b=x");
    // the argument points into the parse buffer that this call replaces
    EXPECT_TRUE(ds.parse(ds.getTagArg("a", 1)));
    EXPECT_STREQ(ds.getString(), "second");

    EXPECT_TRUE(ds.setTagArg("second", 0, "long enough value"));
    EXPECT_TRUE(ds.setTagArg(0, 1, ds.getTagArg(0, 0)));
    EXPECT_TRUE(ds.setTagArg(0, 0, ds.getTagArg(0, 1)));
    EXPECT_STREQ(ds.getString(), "second=long enough value,long enough value");
    EXPECT_EQ(ds.insertTag(ds.getTagName(0), 1), 0);
}

TEST(DisplayString, CopyAndAssignmentTakeTheContent)
{
    cDisplayString a("p=1,2;i=x");
    a.setTagArg("i", 1, "y");
    cDisplayString b(a);
    EXPECT_STREQ(b.getString(), "p=1,2;i=x,y");
    cDisplayString c;
    c = a;
    EXPECT_EQ(tagsOf(c), tagsOf(a));
    c = "q=3";
    EXPECT_STREQ(c.getString(), "q=3");
    c = c;
    EXPECT_STREQ(c.getString(), "q=3");
    const char *asText = a;
    EXPECT_STREQ(asText, "p=1,2;i=x,y");
}

class DisplayStringRoles : public ::testing::Test
{
  protected:
    RecordingApp app;
    cModule *net = nullptr;
    cModule *node = nullptr;

    void SetUp() override
    {
        net = findModuleType("DispStrNode")->create("net", nullptr);
        node = findModuleType("DispStrNode")->create("node", net);
        ev.app = &app;
    }
    void TearDown() override
    {
        ev.app = nullptr;
        simulation.deleteNetwork();
    }
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> out;
        for (const Notification &n : app.calls)
            out.push_back(n.kind);
        return out;
    }
};

TEST_F(DisplayStringRoles, WithoutRoleNothingIsNotified)
{
    cDisplayString ds;
    ds.parse("p=1");
    ds.setTagArg("p", 1, "2");
    ds.insertTag("i");
    ds.removeTag("i");
    EXPECT_TRUE(app.calls.empty());
}

TEST_F(DisplayStringRoles, ModuleRoleNotifiesEachChangeOnce)
{
    cDisplayString &ds = node->displayString();
    app.watched = &ds;

    ds.parse("p=1,2;i=x");
    ds.parse("p=1,2;i=x");     // same text: nothing
    ds.setTagArg("i", 0, "x");  // same value: nothing
    EXPECT_EQ(ds.insertTag("p", 3), 0);  // existing tag: nothing
    ds.setTagArg("i", 0, "y");
    ds.setTagArg(0, 2, "");     // only grows the list, still a change of the text
    ds.removeTag("p");
    ds.removeTag("p");          // missing: nothing

    ASSERT_EQ(app.calls.size(), 4u);
    for (const Notification &n : app.calls) {
        EXPECT_EQ(n.kind, "module");
        EXPECT_EQ(n.object, node);
    }
    // each receiver saw the finished change
    EXPECT_EQ(app.calls[0].text, "p=1,2;i=x");
    EXPECT_EQ(app.calls[1].text, "p=1,2;i=y");
    EXPECT_EQ(app.calls[2].text, "p=1,2,;i=y");
    EXPECT_EQ(app.calls[3].text, "i=y");

    // a new tag through setTagArg: insertion and value are two changes
    app.calls.clear();
    ds.setTagArg("b", 0, "oval");
    EXPECT_EQ(app.calls.size(), 2u);
    EXPECT_STREQ(ds.getString(), "b=oval;i=y");

    // the empty text equals a fresh string's content
    app.calls.clear();
    cDisplayString &bg = net->backgroundDisplayString();
    bg.parse("");
    EXPECT_TRUE(app.calls.empty());
}

TEST_F(DisplayStringRoles, BackgroundAndConnectionRoles)
{
    net->setBackgroundDisplayString("bgb=100,100");
    cGate *g = node->gate("out");
    ASSERT_TRUE(g);
    g->setDisplayString("m=n");
    g->displayString().setTagArg("m", 0, "s");
    node->displayString() = net->backgroundDisplayString();

    std::vector<std::string> expected = {"background", "gate", "gate", "module"};
    EXPECT_EQ(kinds(), expected);
    EXPECT_EQ(app.calls[0].object, net);
    EXPECT_EQ(app.calls[1].object, g);
    EXPECT_EQ(app.calls[3].object, node);
    EXPECT_STREQ(node->displayString().getString(), "bgb=100,100");
    EXPECT_STREQ(g->displayString().getString(), "m=s");
}

// Modules set from one text share it until their display string is asked
// for; each one still reads and edits its own.
TEST_F(DisplayStringRoles, ModulesSetFromOneTextKeepTheirOwnStrings)
{
    cModule *other = findModuleType("DispStrNode")->create("other", net);
    EXPECT_FALSE(node->hasDisplayString());
    node->setDisplayString("i=device/pc;p=1\\,2");
    other->setDisplayString("i=device/pc;p=1\\,2");
    other->setDisplayString("i=device/pc;p=1\\,2");  // same text: nothing
    std::vector<std::string> expected = {"module", "module"};
    EXPECT_EQ(kinds(), expected);
    EXPECT_EQ(app.calls[0].object, node);
    EXPECT_EQ(app.calls[1].object, other);
    EXPECT_TRUE(node->hasDisplayString());
    EXPECT_TRUE(other->hasDisplayString());

    app.calls.clear();
    other->displayString().setTagArg("i", 0, "block/queue");
    EXPECT_STREQ(other->displayString().getString(), "i=block/queue;p=1\\,2");
    EXPECT_STREQ(node->displayString(0), "i=device/pc;p=1\\,2");
    EXPECT_STREQ(node->displayString().getTagArg("p", 0), "1,2");
    expected = {"module"};
    EXPECT_EQ(kinds(), expected);
    EXPECT_EQ(app.calls[0].object, other);

    // a text given again replaces the one kept; the empty text is a display string too
    cModule *third = findModuleType("DispStrNode")->create("third", net);
    third->setDisplayString("b=1");
    third->setDisplayString("");
    EXPECT_TRUE(third->hasDisplayString());
    EXPECT_STREQ(third->displayString().getString(), "");
    node->setDisplayString("b=2");
    EXPECT_STREQ(node->displayString().getString(), "b=2");
}
