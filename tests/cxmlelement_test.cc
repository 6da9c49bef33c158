// XML element tree: editing, navigation, the path language with parameter
// resolvers, and the debug dump.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "envir/corvexapp.h"
#include "sim/ccomponenttype.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmodule.h"
#include "sim/csimulation.h"
#include "sim/cxmlelement.h"

namespace {

// An empty module type from which the resolver test builds a three-level hierarchy.
class XmlTestNode : public cCompoundModule
{
};
Define_Module(XmlTestNode);
ModuleInterface(XmlTestNode) EndInterface
Register_ModuleInterface(XmlTestNode);

// Collects the environment's text output.
class TextCaptureApp : public TCorvexApp
{
  public:
    std::string text;

    // Unlike a self-installing application object, this one leaves ev.app alone; the test has to
    // set it and clear it again.
    TextCaptureApp() : TCorvexApp(nullptr, nullptr) {}
    int run() override { return 0; }
    void printInterfaceHelp() override {}
    bool isGUI() override { return false; }
    void putMessage(const char *) override {}
    // Takes exactly n characters and does not depend on a terminating zero. Pieces are joined in
    // the order they arrive, so the result does not show how the output was split.
    void sputn(const char *s, int n) override { text.append(s, (size_t)n); }
    void flush() override {}
    bool gets(const char *, char *, int) override { return true; }
    int askYesNo(const char *) override { return 0; }
};

// A document as the loader would build it:
//   <config>
//     <item id="a" name="first"/>
//     <item id="b"><sub/></item>
//     <item id="1"><sub kind="deep"><leaf/></sub></item>
//     <other id="o"/>
//   </config>
class XmlTree : public ::testing::Test
{
  protected:
    // Owns the whole tree, because destroying an element destroys its subtree. A test that
    // detaches an element with removeChild takes over its ownership.
    std::unique_ptr<cXMLElement> doc;
    // Borrowed pointers into the tree. They dangle once a test deletes the element or one of its
    // ancestors.
    cXMLElement *config, *itemA, *itemB, *subB, *item1, *subDeep, *leaf, *other;

    // Passing a parent to the constructor links the new element behind the existing children, so
    // the order of creation is the order of siblings. The index cases depend on it: itemA, itemB
    // and item1 are item[0] to item[2], and other is *[3].
    void SetUp() override
    {
        doc.reset(new cXMLElement("/", "", nullptr));
        config = new cXMLElement("config", "f.xml:1", doc.get());
        itemA = new cXMLElement("item", "f.xml:2", config);
        itemA->setAttribute("id", "a");
        itemA->setAttribute("name", "first");
        itemB = new cXMLElement("item", "f.xml:3", config);
        itemB->setAttribute("id", "b");
        subB = new cXMLElement("sub", "f.xml:3", itemB);
        item1 = new cXMLElement("item", "f.xml:4", config);
        item1->setAttribute("id", "1");
        subDeep = new cXMLElement("sub", "f.xml:4", item1);
        subDeep->setAttribute("kind", "deep");
        leaf = new cXMLElement("leaf", "f.xml:4", subDeep);
        other = new cXMLElement("other", "f.xml:5", config);
        other->setAttribute("id", "o");
    }
};

// Returns the message so that a test can compare its full text. The fixed text for "nothing
// thrown" also serves the tests that merely require some error.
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

}  // namespace

TEST_F(XmlTree, PathExpressionsFromTheDocumentNode)
{
    StringMapParamResolver strings({{"X", "b"}, {"DEEP", "deep"}});
    struct Case {
        const char *path;
        cXMLElement::ParamResolver *resolver;
        cXMLElement *expected;
    };
    // Indices count from zero among the children that match the tag: item[1] is itemB, while *[3]
    // counts every child and gives other. An index past the end gives null, even one too large for
    // a 32-bit integer. For /config/item/sub/leaf the search drops itemA, which has no sub, then
    // itemB, whose sub has no leaf, and succeeds in item1.
    std::vector<Case> cases = {
        {"/config/item[1]", nullptr, itemB},
        {"/config/item[@id='b']", nullptr, itemB},
        {"/config/item[@id=\"b\"]", nullptr, itemB},
        {"//item[@id='a']", nullptr, itemA},
        {"/config/ITEM", nullptr, itemA},               // tags compare case-insensitively
        {"/config/item[@id='B']", nullptr, nullptr},    // attribute values exactly
        {"/config/item[@nope='b']", nullptr, nullptr},
        {"/config/*", nullptr, itemA},
        {"/config/*[3]", nullptr, other},
        {"/config/*[5]", nullptr, nullptr},
        {"/config/item[3]", nullptr, nullptr},
        {"/config/item[99999999999]", nullptr, nullptr},
        {"/config/*[@id='o']", nullptr, other},
        {"/config/item/sub", nullptr, subB},             // backtracks past the first item
        {"/config/item/sub/leaf", nullptr, leaf},        // ... and past the second
        {"/config/*/sub[@kind='deep']", nullptr, subDeep},
        {"/config/item[2]/sub/leaf", nullptr, leaf},
        {"/config/item[1]/sub/leaf", nullptr, nullptr},  // an index does not backtrack
        {"//sub", nullptr, subB},
        {"/config//leaf", nullptr, leaf},
        {"//leaf/..", nullptr, subDeep},
        {"/config/item/..", nullptr, config},
        {"config/..", nullptr, nullptr},                 // the parent would be the document node
        {"/..", nullptr, nullptr},
        {"/", nullptr, nullptr},
        {"/.", nullptr, nullptr},
        {"/./", nullptr, nullptr},
        {"/./config", nullptr, config},
        {"/././config/./item[@id='1']", nullptr, item1},
        {"/.//leaf", nullptr, leaf},
        {".", nullptr, doc.get()},
        {"", nullptr, nullptr},
        {"config", nullptr, config},
        {"./config", nullptr, config},
        {"././config/other", nullptr, other},
        {".//leaf", nullptr, leaf},
        {"/config/", nullptr, nullptr},
        {"/config/item[@id=$X]", &strings, itemB},
        {"//*[@kind=$DEEP]/leaf", &strings, leaf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Compares element pointers, so another element with the same tag and attributes does not
        // pass.
        EXPECT_EQ(cXMLElement::getDocumentElementByPath(doc.get(), c.path, c.resolver), c.expected);
    }
}

// The message quotes the path from the bad step onward, including the steps after it. In each case
// /config has already matched, so it is absent from the expected text.
TEST_F(XmlTree, InvalidStepsRaiseTheRestOfThePath)
{
    StringMapParamResolver strings(StringMapParamResolver::StringMap{{"X", "b"}});
    struct Case {
        const char *path;
        cXMLElement::ParamResolver *resolver;
        const char *rest;
    };
    // The path is cut at "/" before quotes are looked at. 'a/b' therefore leaves the step
    // item[@id='a without its closing quote and bracket, which makes the path invalid. A variable
    // that cannot be resolved is treated as an invalid step too, not as a value that fails to
    // match.
    std::vector<Case> cases = {
        {"/config/item[x]", nullptr, "item[x]"},
        {"/config/item[]/sub", nullptr, "item[]/sub"},
        {"/config/item[1/sub", nullptr, "item[1/sub"},
        {"/config/item[@id=b]", nullptr, "item[@id=b]"},            // unquoted
        {"/config/item[@id='b\"]", nullptr, "item[@id='b\"]"},      // mismatched quotes
        {"/config/item[@id='b']x", nullptr, "item[@id='b']x"},
        {"/config/item[@id=$X]", nullptr, "item[@id=$X]"},          // no resolver
        {"/config/item[@id=$Y]", &strings, "item[@id=$Y]"},         // unknown name
        {"/config/item[@id='a/b']", nullptr, "item[@id='a/b']"},    // steps end at any "/"
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(errorOf([&] { cXMLElement::getDocumentElementByPath(doc.get(), c.path, c.resolver); }),
                  std::string("cXMLElement::getElementByPath(): invalid path expression `") + c.rest + "'");
    }
    // A null document node is an error just for paths that begin with "/"; a relative path simply
    // finds nothing.
    EXPECT_EQ(errorOf([&] { cXMLElement::getDocumentElementByPath(nullptr, "/config", nullptr); }),
              "Mini XPath engine: cannot evaluate a path starting with '/' if the documentNode optional parameter is not supplied");
    EXPECT_EQ(cXMLElement::getDocumentElementByPath(nullptr, "config", nullptr), nullptr);
}

// getElementByPath starts at the element it is called on. The optional second argument is the root
// element, whose parent serves as the document node for absolute paths.
TEST_F(XmlTree, PathsRelativeToAnElement)
{
    EXPECT_EQ(itemB->getElementByPath("sub"), subB);
    EXPECT_EQ(itemB->getElementByPath(".."), config);
    EXPECT_EQ(itemB->getElementByPath("../other"), other);
    // The first step up reaches config and the second would reach the document node, so the result
    // is null and not doc.
    EXPECT_EQ(itemB->getElementByPath("../..", config), nullptr);  // the document node is off limits
    // The root is config, yet the path has to name it, because evaluation starts one level above.
    EXPECT_EQ(itemB->getElementByPath("/config/item[0]", config), itemA);
    EXPECT_EQ(itemB->getElementByPath("//leaf", config), leaf);
    // Three steps up from leaf pass subDeep and item1 and arrive at config, from where the search
    // goes down again.
    EXPECT_EQ(leaf->getElementByPath("../../../item[@id='a']", config), itemA);

    EXPECT_EQ(errorOf([&] { itemB->getElementByPath("/config"); }),
              "cXMLElement::getElementByPath(): absolute path expression (that begins with  '/') can only be used "
              "if root node is also specified (path expression: `/config')");
    // doc has no parent, so it cannot serve as the root. The argument is checked even though the
    // relative path "sub" would not need it.
    EXPECT_EQ(errorOf([&] { itemB->getElementByPath("sub", doc.get()); }),
              "cXMLElement::getElementByPath(): root element must have a parent node, the \"document node\" "
              "(path expression: `sub')");
}

TEST_F(XmlTree, ModuleNameResolver)
{
    cModule *net = findModuleType("XmlTestNode")->create("net", nullptr);
    // Creates host as element 1 of a vector of size 2, which gives it the full name host[1] and a
    // nonzero index.
    cModule *host = findModuleType("XmlTestNode")->create("host", net, 2, 1);
    cModule *sub = findModuleType("XmlTestNode")->create("sub", host);

    ModNameParamResolver resolver(sub);
    // From sub, the parent is host[1] and the grandparent is net. A module outside a vector
    // reports index 0. Identifiers are taken from the modules because their values are not fixed.
    std::map<std::string, std::string> expected = {
        {"MODULE_FULLPATH", "net.host[1].sub"},
        {"MODULE_FULLNAME", "sub"},
        {"MODULE_NAME", "sub"},
        {"MODULE_INDEX", "0"},
        {"MODULE_ID", std::to_string(sub->id())},
        {"PARENTMODULE_FULLPATH", "net.host[1]"},
        {"PARENTMODULE_FULLNAME", "host[1]"},
        {"PARENTMODULE_NAME", "host"},
        {"PARENTMODULE_INDEX", "1"},
        {"PARENTMODULE_ID", std::to_string(host->id())},
        {"GRANDPARENTMODULE_FULLPATH", "net"},
        {"GRANDPARENTMODULE_FULLNAME", "net"},
        {"GRANDPARENTMODULE_NAME", "net"},
        {"GRANDPARENTMODULE_INDEX", "0"},
        {"GRANDPARENTMODULE_ID", std::to_string(net->id())},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.first);
        // The initial text would remain if resolve() returned true without storing a value.
        std::string value = "untouched";
        EXPECT_TRUE(resolver.resolve(e.first.c_str(), value));
        EXPECT_EQ(value, e.second);
    }
    std::string value;
    // Unknown names and names in the wrong case are refused, and so is a level that does not
    // exist: host has a parent but no grandparent, net has no parent, and a null module resolves
    // nothing.
    EXPECT_FALSE(resolver.resolve("MODULE_SIZE", value));
    EXPECT_FALSE(resolver.resolve("module_name", value));
    EXPECT_FALSE(ModNameParamResolver(host).resolve("GRANDPARENTMODULE_NAME", value));
    EXPECT_FALSE(ModNameParamResolver(net).resolve("PARENTMODULE_ID", value));
    EXPECT_TRUE(ModNameParamResolver(net).resolve("MODULE_NAME", value));
    EXPECT_FALSE(ModNameParamResolver(nullptr).resolve("MODULE_NAME", value));

    // in a path: the item whose id is the index of the asking module's parent
    ModNameParamResolver byHost(host);
    // host has index 1, which selects the item with id "1". The next query gets the same number
    // from sub through its parent.
    EXPECT_EQ(cXMLElement::getDocumentElementByPath(doc.get(), "/config/item[@id=$MODULE_INDEX]", &byHost), item1);
    EXPECT_EQ(cXMLElement::getDocumentElementByPath(doc.get(), "/config/item[@id=$PARENTMODULE_INDEX]/sub", &resolver), subDeep);
    // The variable resolves to "sub", which is no item's id, so the result is null. An unresolved
    // variable would have raised an error.
    EXPECT_EQ(cXMLElement::getDocumentElementByPath(doc.get(), "/config/item[@id=$MODULE_NAME]", &resolver), nullptr);
    simulation.deleteNetwork();
}

TEST_F(XmlTree, Navigation)
{
    // Tag comparison ignores case in the navigation methods as well as in paths.
    EXPECT_EQ(config->getFirstChildWithTag("ITEM"), itemA);
    EXPECT_EQ(itemA->getNextSiblingWithTag("item"), itemB);
    EXPECT_EQ(item1->getNextSiblingWithTag("item"), nullptr);
    EXPECT_EQ(config->getFirstChildWithTag("sub"), nullptr);
    EXPECT_EQ(config->getChildren(), (cXMLElementList{itemA, itemB, item1, other}));
    EXPECT_EQ(config->getChildrenByTagName("Item"), (cXMLElementList{itemA, itemB, item1}));
    // This search covers the whole subtree in document order, whereas getChildrenByTagName above
    // looks at direct children.
    EXPECT_EQ(config->getElementsByTagName("sub"), (cXMLElementList{subB, subDeep}));
    EXPECT_EQ(subDeep->getElementsByTagName("SUB"), (cXMLElementList{subDeep}));  // itself first
    EXPECT_EQ(config->getFirstChildWithAttribute("item", "id", "1"), item1);
    // A null tag accepts any element, so the attribute alone decides.
    EXPECT_EQ(config->getFirstChildWithAttribute(nullptr, "id", "o"), other);
    // With no value given, the presence of the attribute is enough.
    EXPECT_EQ(config->getFirstChildWithAttribute("item", "name"), itemA);
    EXPECT_EQ(config->getFirstChildWithAttribute("other", "name"), nullptr);
    EXPECT_EQ(doc->getElementById("1"), item1);
    // The search includes the starting element but does not leave its subtree, which is why itemB
    // cannot find its sibling "a" in the next check.
    EXPECT_EQ(item1->getElementById("1"), item1);
    EXPECT_EQ(itemB->getElementById("a"), nullptr);

    EXPECT_EQ(itemA->getAttribute("missing"), nullptr);
    // Setting an existing attribute replaces its value.
    itemA->setAttribute("id", "z");
    EXPECT_STREQ(itemA->getAttribute("id"), "z");
    EXPECT_TRUE(itemA->hasAttributes());
    EXPECT_FALSE(subB->hasAttributes());
    EXPECT_EQ(itemA->getAttributes().begin()->first, "id");  // ordered by name

    EXPECT_STREQ(itemB->getSourceLocation(), "f.xml:3");
    EXPECT_STREQ(itemB->getTagName(), "item");
    EXPECT_STREQ(itemB->getNodeValue(), "");
    // The length limits what is copied: 5 characters of "hello world" give "hello", and the next
    // call appends to that. setNodeValue discards the old text and keeps "xy".
    itemB->appendNodeValue("hello world", 5);
    itemB->appendNodeValue(" there", 6);
    EXPECT_STREQ(itemB->getNodeValue(), "hello there");
    itemB->setNodeValue("xyz", 2);
    EXPECT_STREQ(itemB->getNodeValue(), "xy");
}

TEST_F(XmlTree, EditingKeepsTheLinksConsistent)
{
    // moving an element takes it out of its old parent
    config->appendChild(subB);
    // subB was the one child of itemB, so the old parent must end up empty, and the links on both
    // sides of the new position must agree.
    EXPECT_FALSE(itemB->hasChildren());
    EXPECT_EQ(subB->getParentNode(), config);
    EXPECT_EQ(config->getLastChild(), subB);
    EXPECT_EQ(subB->getPreviousSibling(), other);
    EXPECT_EQ(other->getNextSibling(), subB);

    // The first argument is the existing child, the second the element to put before it. leaf
    // comes from another parent, so subDeep loses it.
    config->insertChildBefore(itemA, leaf);
    EXPECT_EQ(config->getFirstChild(), leaf);
    EXPECT_EQ(itemA->getPreviousSibling(), leaf);
    EXPECT_FALSE(subDeep->hasChildren());
    // Moves a child within its own parent: other goes from behind item1 to in front of it, and no
    // second entry remains.
    config->insertChildBefore(item1, other);
    EXPECT_EQ(config->getChildren(), (cXMLElementList{leaf, itemA, itemB, other, item1, subB}));
    config->insertChildBefore(item1, item1);  // already there
    EXPECT_EQ(config->getChildren(), (cXMLElementList{leaf, itemA, itemB, other, item1, subB}));

    // removeChild passes ownership to the caller, so the result goes into a unique_ptr. The
    // element is no longer reached when doc is destroyed.
    std::unique_ptr<cXMLElement> removed(config->removeChild(item1));
    EXPECT_EQ(removed->getParentNode(), nullptr);
    EXPECT_EQ(removed->getNextSibling(), nullptr);
    EXPECT_EQ(removed->getPreviousSibling(), nullptr);
    EXPECT_EQ(other->getNextSibling(), subB);
    EXPECT_EQ(subB->getPreviousSibling(), other);
    EXPECT_EQ(removed->getFirstChild(), subDeep);  // its subtree goes with it

    // destroying an element detaches it and takes its subtree along
    delete itemB;
    EXPECT_EQ(config->getChildren(), (cXMLElementList{leaf, itemA, other, subB}));
    // leaf is the first child and subB the last, so deleting them checks that the parent's end
    // pointers move to the neighbours.
    delete leaf;
    delete subB;
    EXPECT_EQ(config->getFirstChild(), itemA);
    EXPECT_EQ(config->getLastChild(), other);

    // cycles and strangers are refused
    EXPECT_NE(errorOf([&] { itemA->appendChild(config); }), "(no error)");
    EXPECT_NE(errorOf([&] { config->appendChild(config); }), "(no error)");
    // subDeep lies under the removed item1 and is not a child of config, so it can be neither
    // removed from config nor used as the position for an insertion.
    EXPECT_NE(errorOf([&] { config->removeChild(subDeep); }), "(no error)");
    EXPECT_NE(errorOf([&] { config->insertChildBefore(subDeep, removed.get()); }), "(no error)");
    // The refused calls must leave the list as it was. removed is still detached, so its
    // unique_ptr remains the sole owner.
    EXPECT_EQ(config->getChildren(), (cXMLElementList{itemA, other}));
}

TEST_F(XmlTree, DebugDumpWritesIndentedXml)
{
    itemA->setNodeValue("text", 4);
    subB->setNodeValue("in", 2);
    TextCaptureApp app;
    ev.app = &app;
    config->debugDump();
    // Has to come before ev.app is cleared and the text is compared, so that a last line still
    // held back could reach the capture.
    ev.flushlastline();
    // app is a local object, so ev.app would point to a destroyed one after the test.
    ev.app = nullptr;
    // Text without children stays on the tag's line, children are indented two spaces per level,
    // and an element with neither closes itself. Attributes appear in name order.
    EXPECT_EQ(app.text,
              "<config>\n"
              "  <item id=\"a\" name=\"first\">text</item>\n"
              "  <item id=\"b\">\n"
              "    <sub>in</sub>\n"
              "  </item>\n"
              "  <item id=\"1\">\n"
              "    <sub kind=\"deep\">\n"
              "      <leaf/>\n"
              "    </sub>\n"
              "  </item>\n"
              "  <other id=\"o\"/>\n"
              "</config>\n");
}
