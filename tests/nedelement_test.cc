// The NED element tree: attribute text interface, defaults, conversions,
// child list operations, the factory and the error lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ned/nedelementfactory.h"
#include "ned/nedelements.h"
#include "ned/nederror.h"

namespace {

// Runs f, expecting a NEDException; returns its message.
template <typename F>
std::string nedExceptionText(F f)
{
    // The exception is thrown as a pointer, so it is caught as a pointer and the handler owns it.
    // The message is copied into msg before the delete, because the text may live inside the
    // exception.
    try {
        f();
    }
    catch (NEDException *e) {
        std::string msg = e->errorMessage();
        delete e;
        return msg;
    }
    // Returned when f ends normally. It equals none of the messages expected below, so a missing
    // exception shows up as a failed comparison.
    return "(no exception)";
}

// Adds one to a counter outside the object when it is destroyed, which lets a test see when an
// element gives up its user data. The counter must outlive the element that holds this object.
struct CountingData : NEDElementUserData
{
    int *deletions;
    explicit CountingData(int *d) : deletions(d) {}
    ~CountingData() override { ++*deletions; }
};

}  // namespace

TEST(NEDElementTest, NewConnectionHasDocumentedDefaults)
{
    ConnectionNode conn;
    // Goes through the attributes by index, so one added later is checked too and must be empty
    // unless it is named here. An index in range must not read as null, since the result is
    // compared with a std::string.
    for (int i = 0; i < conn.numAttributes(); i++) {
        std::string name = conn.attributeName(i);
        std::string expected = "";
        if (name == "src-gate-plusplus" || name == "dest-gate-plusplus")
            expected = "false";
        else if (name == "arrow-direction")
            expected = "right";
        else if (name == "right-comment")
            expected = "\n";
        EXPECT_EQ(expected, conn.attribute(i)) << name;
    }
    EXPECT_EQ(NED_ARROWDIR_RIGHT, conn.arrowDirection());
    // One past the last index and -1 both give null, so callers can probe an index without
    // checking the range first.
    EXPECT_EQ(nullptr, conn.attribute(conn.numAttributes()));
    EXPECT_EQ(nullptr, conn.attributeName(-1));

    ConnAttrNode attr;
    // Defaults belong to the element kind, not to the attribute name: right-comment is a newline
    // on a connection but empty here.
    EXPECT_STREQ("", attr.attribute("right-comment"));
    ParamNode param;
    EXPECT_STREQ("numeric", param.dataType());
    NedFileNode file;
    EXPECT_STREQ("4", file.attribute("preferred-indent"));
    ConnectionsNode conns;
    EXPECT_TRUE(conns.checkUnconnected());
    SimpleModuleNode simple;
    EXPECT_STREQ("", simple.bannerComment());
    EXPECT_STREQ("\n", simple.rightComment());
    EXPECT_STREQ("\n", simple.trailingComment());
    EXPECT_STREQ("\n", simple.attributeDefault("trailing-comment"));
    // Null means there is no such attribute, which differs from an attribute whose default is the
    // empty string.
    EXPECT_EQ(nullptr, simple.attributeDefault("no-such"));
}

TEST(NEDElementTest, IdsFollowCreationOrder)
{
    GateNode a;
    GateNode b;
    // Only the difference between the ids is checked, because the absolute values depend on how
    // many elements were created earlier in the process.
    EXPECT_EQ(a.id() + 1, b.id());
    b.setId(100);
    EXPECT_EQ(100, b.id());
}

TEST(NEDElementTest, BoolAttributeRejectsOtherWordsAndKeepsValue)
{
    GateNode gate;
    gate.setAttribute("is-vector", "true");
    EXPECT_TRUE(gate.isVector());
    EXPECT_EQ("invalid attribute value 'yes': should be 'true' or 'false'",
              nedExceptionText([&] { gate.setAttribute("is-vector", "yes"); }));
    EXPECT_EQ("invalid attribute value 'True': should be 'true' or 'false'",
              nedExceptionText([&] { gate.setAttribute("is-vector", "True"); }));
    // Null is treated as empty text here, so the message quotes ''. An enum attribute answers null
    // with a message of its own, as the next test shows.
    EXPECT_EQ("invalid attribute value '': should be 'true' or 'false'",
              nedExceptionText([&] { gate.setAttribute("is-vector", nullptr); }));
    // All three refused writes happened after the value became true, so a setter that stored first
    // and checked afterwards would fail here.
    EXPECT_STREQ("true", gate.attribute("is-vector"));

    // unknown names are ignored on writing and read as null
    gate.setAttribute("colour", "blue");
    EXPECT_EQ(nullptr, gate.attribute("colour"));
    EXPECT_EQ(-1, gate.findAttribute("colour"));
    // Names are matched case-sensitively. Index 0 is a valid hit, so the result of findAttribute
    // must be compared with -1 and not used as a truth value.
    EXPECT_EQ(-1, gate.findAttribute("Name"));
    EXPECT_EQ(0, gate.findAttribute("name"));
}

TEST(NEDElementTest, EnumAttributeTextInterface)
{
    GateNode gate;
    EXPECT_STREQ("", gate.attribute("direction"));  // not set yet
    gate.setAttribute("direction", "output");
    EXPECT_EQ(NED_GATEDIR_OUTPUT, gate.direction());
    EXPECT_STREQ("output", gate.attribute("direction"));
    EXPECT_EQ("invalid attribute value 'sideways': should be one of the allowed words 'input', etc.",
              nedExceptionText([&] { gate.setAttribute("direction", "sideways"); }));
    EXPECT_EQ("attribute cannot be empty: should be one of the allowed words 'input', etc.",
              nedExceptionText([&] { gate.setAttribute("direction", nullptr); }));
    EXPECT_EQ(NED_GATEDIR_OUTPUT, gate.direction());

    ConstNode c;
    // The typed setter takes any integer without complaint. The bad value is noticed only when it
    // is turned into its word, so reading an attribute as text can throw as well.
    c.setType(7);
    EXPECT_EQ("invalid integer value 7 for enum attribute (not one of 'bool'=0 etc)",
              nedExceptionText([&] { c.attribute("type"); }));
    c.setAttribute("type", "time");
    EXPECT_EQ(NED_CONST_TIME, c.type());
}

TEST(NEDElementTest, ChildListOperations)
{
    CompoundModuleNode mod;
    // Passing a parent to the constructor appends the new element to it, and the parent then owns
    // it. That is why raw pointers are enough here.
    auto *params = new ParamsNode(&mod);
    auto *gates = new GatesNode(&mod);
    EXPECT_EQ(2, mod.numChildren());
    EXPECT_EQ(params, mod.firstChild());
    EXPECT_EQ(gates, mod.lastChild());
    EXPECT_EQ(gates, params->nextSibling());
    EXPECT_EQ(params, gates->prevSibling());
    EXPECT_EQ(gates, mod.firstGatesChild());
    EXPECT_EQ(nullptr, mod.firstSubmodulesChild());

    auto *subs = new SubmodulesNode();
    mod.insertChildBefore(params, subs);
    EXPECT_EQ(subs, mod.firstChild());
    EXPECT_EQ(params, subs->nextSibling());
    EXPECT_EQ(nullptr, subs->prevSibling());
    // The list goes from subs, params, gates to params, subs, gates. The element need not be
    // removed first, and it must not end up in the list twice.
    mod.insertChildBefore(gates, subs);  // moves within the same parent
    EXPECT_EQ(params, mod.firstChild());
    EXPECT_EQ(subs, params->nextSibling());
    EXPECT_EQ(gates, subs->nextSibling());

    // appending an element that has another parent moves it
    CompoundModuleNode other;
    other.appendChild(gates);
    EXPECT_EQ(&other, gates->parent());
    EXPECT_EQ(2, mod.numChildren());
    // Taking the last child away must also move the parent's end pointer back and clear the next
    // link of the new last child.
    EXPECT_EQ(subs, mod.lastChild());
    EXPECT_EQ(nullptr, subs->nextSibling());
    EXPECT_EQ(1, other.numChildrenWithTag(NED_GATES));
    EXPECT_EQ(0, mod.numChildrenWithTag(NED_GATES));

    // removeChild only unlinks the element and hands ownership to the caller, so the unique_ptr
    // has to delete it.
    std::unique_ptr<NEDElement> removed(mod.removeChild(params));
    EXPECT_EQ(nullptr, removed->parent());
    EXPECT_EQ(nullptr, removed->nextSibling());
    EXPECT_EQ(subs, mod.firstChild());
    EXPECT_EQ(1, mod.numChildren());

    // deleting a child unlinks it from its parent
    delete subs;
    EXPECT_EQ(0, mod.numChildren());
    EXPECT_EQ(nullptr, mod.firstChild());
    EXPECT_EQ(nullptr, mod.lastChild());
}

TEST(NEDElementTest, LookupsByTagAndAttribute)
{
    GatesNode gates;
    auto *g1 = new GateNode(&gates);
    g1->setName("in");
    auto *g2 = new GateNode(&gates);
    g2->setName("out");
    auto *g3 = new GateNode(&gates);
    g3->setName("out");
    // Two gates are called "out", and the first in child order is the one found.
    EXPECT_EQ(g2, gates.firstChildWithAttribute(NED_GATE, "name", "out"));
    EXPECT_EQ(nullptr, gates.firstChildWithAttribute(NED_GATE, "name", "x"));
    // A missing attribute reads as null, and null does not match even an empty search text.
    EXPECT_EQ(nullptr, gates.firstChildWithAttribute(NED_GATE, "no-such", ""));
    EXPECT_EQ(g3, g2->nextGateSibling());
    EXPECT_EQ(nullptr, g3->nextGateSibling());
    EXPECT_EQ(3, gates.numChildrenWithTag(NED_GATE));

    CompoundModuleNode mod;
    auto *subs = new SubmodulesNode(&mod);
    auto *sub = new SubmoduleNode(subs);
    // The search climbs past the SubmodulesNode in between to reach mod.
    EXPECT_EQ(&mod, sub->parentWithTag(NED_COMPOUND_MODULE));
    EXPECT_EQ(nullptr, sub->parentWithTag(NED_SUBMODULE));  // proper ancestors only
}

TEST(NEDElementTest, UserDataIsOwned)
{
    // Declared outside the block because the destructor of p still writes to it when the block
    // ends.
    int deletions = 0;
    {
        ParamNode p;
        p.setUserData(new CountingData(&deletions));
        p.setUserData(new CountingData(&deletions));
        // Setting new user data deletes the old object at once. The second one goes with the
        // element, which makes two.
        EXPECT_EQ(1, deletions);
    }
    EXPECT_EQ(2, deletions);
}

// Deleting a tree releases user data in the order of a recursive deletion:
// an element's own, then each child's subtree, first to last.
TEST(NEDElementTest, DeletionOrderOfSubtreesAndDeepTrees)
{
    struct Logged : NEDElementUserData {
        std::string *log;
        std::string tag;
        Logged(std::string *l, std::string t) : log(l), tag(std::move(t)) {}
        ~Logged() override { *log += tag + " "; }
    };
    std::string log;
    auto *root = new OperatorNode();
    auto *a = new OperatorNode(root), *b = new OperatorNode(root);
    auto *a1 = new OperatorNode(a), *a2 = new OperatorNode(a), *b1 = new OperatorNode(b);
    // The tree is now root(a(a1(a11) a2) b(b1)), and each element gets a logger carrying its own
    // name.
    auto *a11 = new OperatorNode(a1);
    for (auto p : std::vector<std::pair<NEDElement *, const char *>>{
             {root, "root"}, {a, "a"}, {b, "b"}, {a1, "a1"}, {a2, "a2"}, {b1, "b1"}, {a11, "a11"}})
        p.first->setUserData(new Logged(&log, p.second));
    delete a1;  // a subtree leaves its parent
    EXPECT_EQ("a1 a11 ", log);
    EXPECT_EQ(a2, a->firstChild());
    log.clear();
    delete root;
    // Neither a1 nor a11 appears again, because deleting a1 earlier had unlinked it from a. A link
    // left behind would lead to a second deletion.
    EXPECT_EQ("root a a2 b b1 ", log);

    // a chain far deeper than any stack would take recursively
    auto *top = new OperatorNode();
    NEDElement *bottom = top;
    for (int i = 0; i < 300000; i++)
        bottom = new OperatorNode(bottom);
    int deletions = 0;
    bottom->setUserData(new CountingData(&deletions));
    delete top;
    // The counter hangs on the deepest element, so a count of one proves that deletion got all the
    // way down the chain.
    EXPECT_EQ(1, deletions);
}

TEST(NEDElementTest, SourceLocationsAreKeptOncePerText)
{
    GateNode a, b, c;
    std::string loc = "dir/x.ned:12";
    a.setSourceLocation(loc.c_str());
    b.setSourceLocation("dir/y.ned:3");
    loc[0] = '?';  // the element keeps its own copy
    c.setSourceLocation("dir/x.ned:12");
    EXPECT_STREQ("dir/x.ned:12", a.sourceLocation());
    // Compares the pointers, not the texts: equal locations share one stored string, even though
    // b's different location was stored in between.
    EXPECT_EQ(a.sourceLocation(), c.sourceLocation());  // one copy per text
    EXPECT_STREQ("dir/y.ned:3", b.sourceLocation());
    // texts of one line written differently, far lines, and texts that are
    // not "file:line" all read back as given
    const char *texts[] = {"dir/x.ned:012", "dir/x.ned:1000000", "dir/x.ned:999999999", "dir/x.ned:", ":5", "x.ned", "a:b:7", "12"};
    for (const char *t : texts) {
        GateNode g;
        g.setSourceLocation(t);
        EXPECT_STREQ(t, g.sourceLocation());
    }
    // Storing many more texts must not disturb a location that an element already holds.
    EXPECT_STREQ("dir/x.ned:12", a.sourceLocation());
    c.setSourceLocation("");
    EXPECT_STREQ("", c.sourceLocation());
}

TEST(NEDElementFactoryTest, CreatesEveryKindByNameAndCode)
{
    NEDElementFactory *f = NEDElementFactory::instance();
    EXPECT_EQ(f, NEDElementFactory::instance());
    for (int code = 0; code < NED_NUM_ELEMENT_KINDS; code++) {
        std::unique_ptr<NEDElement> byCode(f->createElement(code));
        // An assertion rather than an expectation, because the rest of the round relies on having
        // the right element.
        ASSERT_EQ(code, byCode->tagCode());
        std::unique_ptr<NEDElement> byName(f->createElement(byCode->tagName()));
        EXPECT_EQ(code, byName->tagCode());
        // Going from index to name and back must give the same index, which would fail if two
        // attributes of one kind shared a name.
        for (int i = 0; i < byCode->numAttributes(); i++)
            EXPECT_EQ(i, byCode->findAttribute(byCode->attributeName(i)));
    }
    // Code 50 is still accepted and gives the "unknown" element, while 51 is refused. The
    // temporary unique_ptr lives until the comparison is done, so the tag name is still valid.
    EXPECT_STREQ("unknown", std::unique_ptr<NEDElement>(f->createElement(50))->tagName());
    EXPECT_EQ("unknown tag 'Gate', cannot create object to represent it",
              nedExceptionText([&] { f->createElement("Gate"); }));
    EXPECT_EQ("unknown tag code 51, cannot create object to represent it",
              nedExceptionText([&] { f->createElement(51); }));
}

TEST(NEDErrorTest, ErrorLinesAndFlag)
{
    // The error flag is global to the process, so it is cleared before and after to keep tests
    // independent of each other.
    clearNedErrors();
    EXPECT_FALSE(nedErrorsOccurred());
    GateNode gate;
    testing::internal::CaptureStderr();
    // The prefix depends on what is known: the location if the element has one, otherwise its tag
    // in angle brackets, and nothing extra for a null element.
    nedError(&gate, "bad %s", "gate");
    gate.setSourceLocation("a.ned:12");
    nedError(&gate, "bad %d", 2);
    nedError(nullptr, "plain");
    // The line end is added even if the message already has one, hence the two newlines in the
    // expected text.
    nedError(nullptr, "DTD validation error: EMPTY element has children\n");
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ("<gate>: error: bad gate\n"
              "a.ned:12: error: bad 2\n"
              "error: plain\n"
              "error: DTD validation error: EMPTY element has children\n\n",
              out);
    EXPECT_TRUE(nedErrorsOccurred());
    clearNedErrors();
    EXPECT_FALSE(nedErrorsOccurred());

    // a message longer than the buffer is cut, not overflowed
    std::string longtext(5000, 'x');
    testing::internal::CaptureStderr();
    nedError(nullptr, "%s", longtext.c_str());
    out = testing::internal::GetCapturedStderr();
    // Of the 5000 characters the first 1023 come out, and the prefix and the line end are still
    // written around them.
    EXPECT_EQ(std::string("error: ") + std::string(1023, 'x') + "\n", out);
    clearNedErrors();
}

TEST(NEDErrorTest, InternalErrorThrowsInsteadOfExiting)
{
    clearNedErrors();
    IdentNode ident;
    testing::internal::CaptureStderr();
    // The same text travels two ways: it is carried by the exception and written to standard error
    // with a line end. The error flag is set too, as for an ordinary error.
    std::string msg = nedExceptionText([&] { nedInternalError("unit.cc", 42, &ident, "broken %d", 1); });
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ("INTERNAL ERROR: unit.cc:42: <ident>: broken 1", msg);
    EXPECT_EQ(msg + "\n", out);
    EXPECT_TRUE(nedErrorsOccurred());
    clearNedErrors();
}
