// The NED parser: both syntaxes, the channel-attribute words, expressions
// with their precedence, time constants, comments, source locations and the
// reporting of syntax errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ned/nedbasicvalidator.h"
#include "ned/neddtdvalidator.h"
#include "ned/nedelementfactory.h"
#include "ned/nedelements.h"
#include "ned/nederror.h"
#include "ned/nedparser.h"
#include "sim/simtime.h"
#include "tests/testutil.h"

namespace {

// What one parse left behind. The result owns the tree, so node pointers taken from it are valid
// only while the result is alive. It can be moved but not copied.
struct ParseResult
{
    std::unique_ptr<NedFileNode> tree;
    std::string errors;  // what went to standard error
    int numErrors = 0;
};

// Runs one parse from a clean error flag and collects tree, error text and error count. The file
// name is fixed to t.ned, which is why the expected messages in the tests start with "error:
// t.ned:" and a line number.
ParseResult parseNed(const std::string &text, bool parseExpressions = true, bool keepSource = false)
{
    clearNedErrors();
    NEDParser parser;
    // Both options are set before parsing, since they decide what the parser puts into the tree:
    // expression children or plain text, and with or without the source of each construct.
    parser.setParseExpressions(parseExpressions);
    parser.setKeepSource(keepSource);
    testing::internal::CaptureStderr();
    parser.parseText(text.data(), text.size(), "t.ned");
    ParseResult r;
    r.errors = testing::internal::GetCapturedStderr();
    // takeTree passes ownership to the caller. A tree is there even after a syntax error, holding
    // what was built until then.
    r.tree.reset(parser.takeTree());
    r.numErrors = parser.numErrors();
    // Two records of failure must agree: the parser's own count and the process-wide flag. This
    // works only because the flag was cleared before the parse, and it is cleared again for the
    // next caller.
    EXPECT_EQ(r.numErrors > 0, nedErrorsOccurred()) << text;
    clearNedErrors();
    return r;
}

// Expressions in a compact prefix form: constants as type:value, parameter
// references by name (with ref/ancestor marks), identifiers as $name,
// operators and functions with their operands in parentheses.
std::string dumpExpr(NEDElement *node)
{
    // Recurses down the tree, so it suits only expressions of limited depth. The node must not be
    // null, and an expression element must have a child.
    switch (node->tagCode()) {
        case NED_EXPRESSION:
            return dumpExpr(node->firstChild());
        case NED_CONST: {
            ConstNode *c = static_cast<ConstNode *>(node);
            return std::string(c->attribute("type")) + ":" + c->value();
        }
        case NED_PARAM_REF: {
            ParamRefNode *p = static_cast<ParamRefNode *>(node);
            // The marks come from two flags, so they are printed in a fixed order. Both "ref
            // ancestor a" and "ancestor ref a" therefore dump as "ref ancestor a".
            return std::string(p->isRef() ? "ref " : "") + (p->isAncestor() ? "ancestor " : "") + p->paramName();
        }
        case NED_IDENT:
            return std::string("$") + static_cast<IdentNode *>(node)->name();
        case NED_OPERATOR:
        case NED_FUNCTION: {
            // For 1+2*3 the node "+" has the children int:1 and the node "*", which gives "+(int:1
            // *(int:2 int:3))". An operator and a function look alike here, and a call without
            // arguments gives "index()".
            std::string s = std::string(node->attribute("name")) + "(";
            for (NEDElement *child = node->firstChild(); child; child = child->nextSibling())
                s += (child == node->firstChild() ? "" : " ") + dumpExpr(child);
            return s + ")";
        }
        default:
            return std::string("<") + node->tagName() + ">";
    }
}

// The expression child of owner with the given target, or null.
NEDElement *exprChild(NEDElement *owner, const char *target)
{
    // An element can have several expression children, such as the module index and the gate index
    // of a connection. The target attribute tells which role each one plays.
    return owner->firstChildWithAttribute(NED_EXPRESSION, "target", target);
}

// Parses "network n : T { parameters: p = <expr>; }" and returns the value's dump.
std::string parseValue(const std::string &expr, std::string *errors = nullptr)
{
    ParseResult r = parseNed("network n : T {\n parameters:\n  p = " + expr + ";\n}\n");
    if (errors)
        *errors = r.errors;
    NEDElement *net = r.tree->firstChildWithTag(NED_NETWORK);
    // After a syntax error the network or its parameters may be absent from the tree. The returned
    // text then matches no expected dump and shows the error lines in the failure message.
    if (!net || !net->firstChildWithTag(NED_SUBSTPARAMS))
        return "(no value) " + r.errors;
    NEDElement *sp = net->firstChildWithTag(NED_SUBSTPARAMS)->firstChildWithTag(NED_SUBSTPARAM);
    if (!sp || !exprChild(sp, "value"))
        return "(no value) " + r.errors;
    // The dump is a string of its own, so it remains valid when r and its tree are destroyed on
    // return.
    return dumpExpr(exprChild(sp, "value"));
}

}  // namespace

TEST(NEDParserTest, ExpressionsPrecedenceAndGrouping)
{
    struct Case
    {
        const char *expr;
        const char *tree;
    };
    // The expected dump shows the grouping directly, as the outermost operator comes last in
    // evaluation. So & binds tighter than ==, ^ groups from the right, and ?: groups from the
    // left: a ? b : c ? d : e takes the whole first choice as its condition. A minus before a
    // number becomes part of the constant, so - 2 ^ 3 is (-2) ^ 3, whereas -(1+2) keeps an
    // operator.
    const std::vector<Case> cases = {
        {"1+2*3", "+(int:1 *(int:2 int:3))"},
        {"(1+2)*3", "*(+(int:1 int:2) int:3)"},
        {"10-4-3", "-(-(int:10 int:4) int:3)"},
        {"a ? b : c ? d : e", "?:(?:(a b c) d e)"},
        {"a ? b : c + d", "?:(a b +(c d))"},
        {"a == b & c", "==(a &(b c))"},
        {"a < b == c", "==(<(a b) c)"},
        {"a && b || c ## d", "##(||(&&(a b) c) d)"},
        {"a | b # c & d", "&(#(|(a b) c) d)"},
        {"a << 1 + 2", "<<(a +(int:1 int:2))"},
        {"a >> b << c", "<<(>>(a b) c)"},
        {"a * b % c / d", "/(%(*(a b) c) d)"},
        {"2 ^ 3 ^ 4", "^(int:2 ^(int:3 int:4))"},
        {"-a ^ b", "^(-(a) b)"},
        {"- 2 ^ 3", "^(int:-2 int:3)"},
        {"- 5", "int:-5"},
        {"-2.5", "real:-2.5"},
        {"- x", "-(x)"},
        {"-(1+2)", "-(+(int:1 int:2))"},
        {"!a && ~b", "&&(!(a) ~(b))"},
        {"!1", "!(int:1)"},
        {"0x1F", "int:0x1F"},
        {"1e3", "real:1e3"},
        {".5", "real:.5"},
        {"\"a\\\"b\"", "string:a\\\"b"},
        {"true", "bool:true"},
        {"false", "bool:false"},
        {"1h 30m", "time:5400"},
        {"5ms", "time:0.005"},
        {"1.5s 2ms", "time:1.502"},
        {"f()", "f()"},
        {"uniform(1, 2)", "uniform(int:1 int:2)"},
        {"g(1, 2, 3, 4)", "g(int:1 int:2 int:3 int:4)"},
        {"min(a, max(b, 1)) + 1", "+(min(a max(b int:1)) int:1)"},
        {"index", "index()"},
        {"index()", "index()"},
        {"sizeof(out)", "sizeof($out)"},
        {"ref a", "ref a"},
        {"ancestor a", "ancestor a"},
        {"ref ancestor a", "ref ancestor a"},
        {"ancestor ref a", "ref ancestor a"},
        {"input", "input()"},
        {"input()", "input()"},
        {"input(5)", "input(int:5)"},
        {"input(5, \"Rate?\")", "input(int:5 string:Rate?)"},
        {"xmldoc(\"a.xml\")", "xmldoc(string:a.xml)"},
        {"xmldoc(\"a.xml\", \"//x\")", "xmldoc(string:a.xml string://x)"},
    };
    for (const Case &c : cases) {
        std::string errors;
        EXPECT_EQ(c.tree, parseValue(c.expr, &errors)) << c.expr;
        // The tree alone is not enough, since a parse can yield a usable tree and still report an
        // error. The next error table has such cases.
        EXPECT_EQ("", errors) << c.expr;
    }
}

TEST(NEDParserTest, ConstantsKeepTheirText)
{
    ParseResult r = parseNed("network n : T {\n parameters:\n  a = 1h 30m; b = \"x y\"; c = - 7;\n}\n");
    ASSERT_EQ("", r.errors);
    // firstChild gives the first assignment, and the loop below walks its siblings a, b and c.
    NEDElement *sp = r.tree->firstChildWithTag(NED_NETWORK)->firstChildWithTag(NED_SUBSTPARAMS)->firstChild();
    std::vector<std::pair<std::string, std::string>> textAndValue;
    for (; sp; sp = sp->nextSibling()) {
        // The cast relies on each value being a single constant directly under its expression
        // element.
        ConstNode *c = static_cast<ConstNode *>(exprChild(sp, "value")->firstChild());
        textAndValue.emplace_back(c->text(), c->value());
    }
    // A constant keeps its source text beside its value. The time becomes 3600 + 1800 = 5400
    // seconds, the string loses its quotes, and the minus goes only into the value, so the text of
    // "- 7" is just "7".
    std::vector<std::pair<std::string, std::string>> expected = {
        {"1h 30m", "5400"}, {"\"x y\"", "x y"}, {"7", "-7"}};
    EXPECT_EQ(expected, textAndValue);
}

TEST(NEDParserTest, TimeConstantValuesReadBackExactly)
{
    // the value text, read back, is the very number the time constant stands for
    for (const char *text : {"1234567us", "0.1s 1ns", "1h 0.000001s", "3ms", "1d 23h 59m 59.999999999s", "5400s"}) {
        ParseResult r = parseNed(std::string("network n : T {\n parameters:\n  p = ") + text + ";\n}\n");
        ASSERT_EQ("", r.errors) << text;
        NEDElement *sp = r.tree->firstChildWithTag(NED_NETWORK)->firstChildWithTag(NED_SUBSTPARAMS)->firstChild();
        ConstNode *c = static_cast<ConstNode *>(exprChild(sp, "value")->firstChild());
        EXPECT_STREQ(text, c->text());
        // The comparison is exact on purpose. Text rounded to too few digits would read back as a
        // slightly different number, and strToSimtime of the same text is the reference.
        EXPECT_EQ(strToSimtime(text), strtod(c->value(), nullptr)) << text << " -> " << c->value();
    }
    // This needs seven significant digits. Plain "%g" stops at six and would write 1.23457.
    EXPECT_EQ("time:1.234567", parseValue("1234567us"));
    EXPECT_EQ("time:5400", parseValue("1h 30m"));  // "%g" where it is exact
}

TEST(NEDParserTest, ExpressionErrors)
{
    struct Case
    {
        const char *expr;
        const char *tree;     // what the parse still yields, or "" for none
        const char *message;  // the error line
    };
    // The first five cases report an error and still yield a value: a refused minus is dropped,
    // and an invalid time becomes -1. The last three are syntax errors. A function takes at most
    // four arguments, so the comma before the fifth is unexpected, and input is accepted only as a
    // whole value, not as an operand.
    const std::vector<Case> cases = {
        {"- true", "bool:true", "error: t.ned:3: unary minus not accepted before 'true'\n"},
        {"-\"s\"", "string:s", "error: t.ned:3: unary minus not accepted before 's'\n"},
        {"- 2s", "time:2", "error: t.ned:3: unary minus not accepted before '2'\n"},
        {"30min", "time:-1", "error: t.ned:3: invalid time constant '30min'\n"},
        {"2 apples", "time:-1", "error: t.ned:3: invalid time constant '2 apples'\n"},
        {"f(1, 2, 3, 4, 5)", "", "error: t.ned:3: syntax error, unexpected ','\n"},
        {"a +", "", "error: t.ned:3: syntax error, unexpected ';'\n"},
        {"1 + input", "", "error: t.ned:3: syntax error, unexpected INPUT_\n"},
    };
    for (const Case &c : cases) {
        std::string errors;
        std::string tree = parseValue(c.expr, &errors);
        // An empty expected tree means that the result is not checked, since after a syntax error
        // only the message matters.
        if (*c.tree) {
            EXPECT_EQ(c.tree, tree) << c.expr;
        }
        EXPECT_EQ(c.message, errors) << c.expr;
    }
}

TEST(NEDParserTest, BothSyntaxesMixedInOneFile)
{
    clearNedErrors();
    NEDParser parser;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(parser.parseFile(testDataPath("ned/mixed.ned").c_str()));
    std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ("", errors);
    EXPECT_FALSE(nedErrorsOccurred());
    std::unique_ptr<NedFileNode> tree(parser.takeTree());
    ASSERT_TRUE(tree);
    // The first takeTree gave the tree away, so a second call finds nothing. Without that, two
    // owners would delete the same tree.
    EXPECT_EQ(nullptr, parser.takeTree());

    std::vector<std::string> kinds;
    // Lists the top-level elements in file order. An import has no name attribute and reads as
    // null, which is replaced by an empty text, as building a std::string from null is not
    // allowed.
    for (NEDElement *child = tree->firstChild(); child; child = child->nextSibling())
        kinds.push_back(std::string(child->tagName()) + " " + (child->attribute("name") ? child->attribute("name") : ""));
    std::vector<std::string> expected = {"import ", "channel Link", "channel Fast", "simple-module Node", "simple-module Sink",
                                         "compound-module Net", "compound-module Ring", "network ring", "network net"};
    EXPECT_EQ(expected, kinds);

    ImportNode *imp = tree->firstImportChild();
    EXPECT_STREQ("common.ned", imp->firstImportedFileChild()->filename());
    EXPECT_STREQ("other.ned", imp->firstImportedFileChild()->nextImportedFileSibling()->filename());

    // channels: E-style attribute words, B-style assignments
    ChannelNode *link = tree->firstChannelChild();
    std::string attrs;
    // Each attribute is written as name=value, so the order and the type of the constants are
    // checked in one comparison.
    for (ChannelAttrNode *a = link->firstChannelAttrChild(); a; a = a->nextChannelAttrSibling())
        attrs += std::string(a->name()) + "=" + dumpExpr(exprChild(a, "value")) + " ";
    EXPECT_EQ("delay=time:0.1 error=real:1e-6 datarate=int:1000 ", attrs);
    ChannelNode *fast = link->nextChannelSibling();
    EXPECT_STREQ("delay", fast->firstChannelAttrChild()->name());

    // parameter declarations and gates
    SimpleModuleNode *node = tree->firstSimpleModuleChild();
    std::string params;
    // The data type is kept as text, and "numeric const" is such a text as a whole, so constness
    // has to be read from it.
    for (ParamNode *p = node->firstParamsChild()->firstParamChild(); p; p = p->nextParamSibling())
        params += std::string(p->name()) + ":" + p->dataType() + " ";
    EXPECT_EQ("address:string count:numeric const rate:numeric ", params);
    std::string gates;
    // A "[]" in the dump marks a vector gate, and the direction is printed by its word.
    for (GateNode *g = node->firstGatesChild()->firstGateChild(); g; g = g->nextGateSibling())
        gates += std::string(g->name()) + (g->isVector() ? "[]" : "") + ":" + g->attribute("direction") + " ";
    EXPECT_EQ("in[]:input out[]:output ctl:output ", gates);
    SimpleModuleNode *sink = node->nextSimpleModuleSibling();
    EXPECT_EQ(2, sink->firstParamsChild()->numChildren());

    // compound module, E-style
    CompoundModuleNode *net = tree->firstCompoundModuleChild();
    SubmoduleNode *sub = net->firstSubmodulesChild()->firstSubmoduleChild();
    EXPECT_STREQ("node", sub->name());
    EXPECT_STREQ("Node", sub->typeName());
    // The size of the submodule vector is an expression child with the target "vector-size", not a
    // child element of a kind of its own.
    EXPECT_EQ("n", dumpExpr(exprChild(sub, "vector-size")));
    SubstparamNode *sp = sub->firstSubstparamsChild()->firstSubstparamChild();
    EXPECT_STREQ("address", sp->name());
    EXPECT_EQ("*(int:2 n)", dumpExpr(exprChild(sp->nextSubstparamSibling(), "value")));
    EXPECT_EQ(2, sub->firstGatesizesChild()->numChildren());
    EXPECT_STREQ("i=block/routing", sub->firstDisplayStringChild()->value());
    SubmoduleNode *sinksub = sub->nextSubmoduleSibling();
    EXPECT_EQ("index()", dumpExpr(exprChild(sinksub->firstSubstparamsChild()->firstSubstparamChild(), "value")));

    ConnectionsNode *conns = net->firstConnectionsChild();
    // A new ConnectionsNode starts with true, so false can come only from what the file says.
    EXPECT_FALSE(conns->checkUnconnected());
    ForLoopNode *loop = conns->firstForLoopChild();
    LoopVarNode *i = loop->firstLoopVarChild();
    EXPECT_STREQ("i", i->paramName());
    // The bounds of a loop variable are two expressions under the same element, told apart by the
    // targets from-value and to-value.
    EXPECT_EQ("-(n int:1)", dumpExpr(exprChild(i, "to-value")));
    LoopVarNode *j = i->nextLoopVarSibling();
    EXPECT_EQ("$i", dumpExpr(exprChild(j, "from-value")));  // read so far: i is a loop variable
    ConnectionNode *c = loop->firstConnectionChild();
    // The dollar sign in the dump means an identifier element. Inside the loop i and j are
    // recognised as loop variables, while n remains a parameter reference, as in the bound above.
    EXPECT_EQ("$i", dumpExpr(exprChild(c, "src-module-index")));
    EXPECT_EQ("$j", dumpExpr(exprChild(c, "src-gate-index")));
    EXPECT_EQ("!=($i $j)", dumpExpr(exprChild(c, "condition")));
    ConnAttrNode *ca = c->firstConnAttrChild();
    EXPECT_STREQ("channel", ca->name());
    // A named channel is stored like any other connection attribute: it has the name "channel" and
    // the channel's name as a string constant.
    EXPECT_EQ("string:Link", dumpExpr(exprChild(ca, "value")));

    ConnectionNode *c2 = conns->firstConnectionChild();
    std::string cattrs;
    for (ConnAttrNode *a = c2->firstConnAttrChild(); a; a = a->nextConnAttrSibling())
        cattrs += std::string(a->name()) + "=" + dumpExpr(exprChild(a, "value")) + " ";
    EXPECT_EQ("delay=time:0.005 datarate=int:1000 ", cattrs);
    EXPECT_STREQ("m=m", c2->firstDisplayStringChild()->value());
    ConnectionNode *c3 = c2->nextConnectionSibling();
    // This end is written without a module, so the module name is empty and only the gate is set.
    // The ends are already swapped here, because the arrow points left.
    EXPECT_STREQ("", c3->srcModule());
    EXPECT_STREQ("ext", c3->srcGate());
    EXPECT_STREQ("sink", c3->destModule());
    EXPECT_EQ(NED_ARROWDIR_LEFT, c3->arrowDirection());
    EXPECT_STREQ("b=100,100", net->firstDisplayStringChild()->value());

    // compound module, B-style: each submodule keeps its own parameters
    CompoundModuleNode *ring = net->nextCompoundModuleSibling();
    SubmoduleNode *a = ring->firstSubmodulesChild()->firstSubmoduleChild();
    EXPECT_EQ(2, a->firstSubstparamsChild()->numChildren());
    SubmoduleNode *b = a->nextSubmoduleSibling();
    // An assertion, since the lines after it use b and would crash on null.
    ASSERT_TRUE(b);
    EXPECT_STREQ("b", b->name());
    EXPECT_EQ(2, b->firstSubstparamsChild()->numChildren());
    ConnectionNode *rc = ring->firstConnectionsChild()->firstForLoopChild()->firstConnectionChild();
    // The ++ of each end is a flag of its own and takes the place of a gate index.
    EXPECT_TRUE(rc->srcGatePlusplus());
    EXPECT_TRUE(rc->destGatePlusplus());
    EXPECT_EQ("+($i int:1)", dumpExpr(exprChild(rc, "dest-module-index")));
    ConnectionNode *rc2 = ring->firstConnectionsChild()->firstConnectionChild();
    // This connection has two attributes, and the one after it names the channel Fast instead.
    // Together they show that attributes stay with their own connection.
    EXPECT_EQ(2, rc2->numChildrenWithTag(NED_CONN_ATTR));
    EXPECT_EQ("string:Fast", dumpExpr(exprChild(rc2->nextConnectionSibling()->firstConnAttrChild(), "value")));

    NetworkNode *ringnet = tree->firstNetworkChild();
    EXPECT_STREQ("Ring", ringnet->typeName());
    EXPECT_EQ("int:4", dumpExpr(exprChild(ringnet->firstSubstparamsChild()->firstSubstparamChild(), "value")));
    NetworkNode *netnet = ringnet->nextNetworkSibling();
    // A prompted value is a function named input, with the default value and the question as its
    // operands.
    EXPECT_EQ("input(int:3 string:How many?)",
              dumpExpr(exprChild(netnet->firstSubstparamsChild()->firstSubstparamChild(), "value")));
}

TEST(NEDParserTest, LeftArrowSwapsTheEnds)
{
    // Both connections are written right to left. Source and destination in the tree follow the
    // flow, so b and y become the sources, though they stand on the right.
    ParseResult r = parseNed("module M {\n connections:\n  a.out[i] <-- b.in++;\n  x[2].g <-- C <-- y.h[3];\n}\n");
    ASSERT_EQ("", r.errors);
    ConnectionNode *c = r.tree->firstCompoundModuleChild()->firstConnectionsChild()->firstConnectionChild();
    EXPECT_STREQ("b", c->srcModule());
    EXPECT_STREQ("in", c->srcGate());
    EXPECT_TRUE(c->srcGatePlusplus());
    // b.in++ has the ++ flag but no index, so there must be no index expression for it. The [i] of
    // the left end has to go along with a to the destination.
    EXPECT_EQ(nullptr, exprChild(c, "src-gate-index"));
    EXPECT_STREQ("a", c->destModule());
    EXPECT_STREQ("out", c->destGate());
    EXPECT_FALSE(c->destGatePlusplus());
    EXPECT_EQ("i", dumpExpr(exprChild(c, "dest-gate-index")));
    // After the swap the arrow direction is the only trace of how the connection was written. Code
    // that turns the tree back into text needs it to restore the order.
    EXPECT_EQ(NED_ARROWDIR_LEFT, c->arrowDirection());
    EXPECT_STREQ("left", c->attribute("arrow-direction"));

    ConnectionNode *c2 = c->nextConnectionSibling();
    EXPECT_STREQ("y", c2->srcModule());
    EXPECT_EQ("int:3", dumpExpr(exprChild(c2, "src-gate-index")));
    EXPECT_STREQ("x", c2->destModule());
    EXPECT_EQ("int:2", dumpExpr(exprChild(c2, "dest-module-index")));
    // The index [2] was written on x and must show up only at the destination. If the ends were
    // swapped without their expressions, it would appear here.
    EXPECT_EQ(nullptr, exprChild(c2, "src-module-index"));
    // A channel between two left arrows belongs to neither end, so the swap leaves it alone.
    EXPECT_STREQ("C", c2->firstConnAttrChild()->firstExpressionChild()->firstConstChild()->value());
}

TEST(NEDParserTest, ChannelAttributeWords)
{
    struct Case
    {
        const char *text;
        const char *errors;
        int connAttrs;  // conn-attr children of the first connection, -1 to skip
    };
    // The same word is scanned differently depending on whether its block was opened with a brace.
    // So "delay;" as a parameter fails in the first simple module and passes in the braced one,
    // and "delay = 0.1" is right only in a braced channel.
    const std::vector<Case> cases = {
        // E-style modules read delay/error/datarate as attribute words
        {"module M\n connections:\n  x.out --> delay 0.1 datarate 1000 --> y.in;\nendmodule\n", "", 2},
        {"module M\n connections:\n  x.out --> C delay 0.1 --> y.in;\nendmodule\n", "", 2},
        {"simple S\n parameters:\n  delay;\nendsimple\n",
         "error: t.ned:3: syntax error, unexpected CHANATTRNAME, expecting ENDSIMPLE\n", -1},
        // B-style: they are plain names, so unparenthesised values run into each other
        {"module M {\n connections:\n  x.out --> delay 0.1 datarate 1000 --> y.in;\n}\n",
         "error: t.ned:3: syntax error, unexpected RIGHT_ARROW, expecting NAME\n", -1},
        {"module M {\n connections:\n  x.out --> delay (0.1) datarate (1000) --> y.in;\n}\n", "", 2},
        {"module M {\n connections:\n  x.out --> C delay 0.1 --> y.in;\n}\n",
         "error: t.ned:3: syntax error, unexpected REALCONSTANT, expecting RIGHT_ARROW\n", -1},
        {"simple S {\n parameters:\n  delay;\n}\n", "", -1},
        {"channel C {\n delay = 0.1;\n}\n", "", -1},
        {"channel C\n delay = 0.1;\nendchannel\n", "error: t.ned:2: syntax error, unexpected '='\n", -1},
    };
    for (const Case &c : cases) {
        ParseResult r = parseNed(c.text);
        EXPECT_EQ(c.errors, r.errors) << c.text;
        // Cases with -1 have no connection to look at, either because the parse failed or because
        // the text has none. Following the chain of children would then hit null.
        if (c.connAttrs >= 0) {
            NEDElement *conn = r.tree->firstCompoundModuleChild()->firstConnectionsChild()->firstConnectionChild();
            EXPECT_EQ(c.connAttrs, conn->numChildrenWithTag(NED_CONN_ATTR)) << c.text;
        }
    }
    ParseResult r = parseNed("channel C {\n delay = 0.1;\n}\n");
    // In a braced channel "delay" is scanned as a plain name, yet it still has to arrive in the
    // tree as the name of the attribute.
    EXPECT_STREQ("delay", r.tree->firstChannelChild()->firstChannelAttrChild()->name());
}

TEST(NEDParserTest, BlockSyntaxEdges)
{
    struct Case
    {
        const char *text;
        const char *errors;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"// only a comment\n", ""},
        // a blank before the colon makes "in" a name
        {"simple S\n gates:\n  in : a;\nendsimple\n", "error: t.ned:3: syntax error, unexpected NAME, expecting ENDSIMPLE\n"},
        {"simple S\n gates:\n  in: a;\nendsimple\n", ""},
        // E-style declarations are comma separated, B-style ones semicolon separated
        {"simple S\n parameters:\n  a, b;\nendsimple\n", ""},
        {"simple S\n parameters:\n  a; b;\nendsimple\n", "error: t.ned:3: syntax error, unexpected NAME, expecting ENDSIMPLE\n"},
        {"simple S {\n parameters:\n  a; b;\n}\n", ""},
        {"simple S {\n parameters:\n  a, b;\n}\n", "error: t.ned:3: syntax error, unexpected ',', expecting ';'\n"},
        {"simple S\nendsimple S;\nsimple T {\n}\nmodule U {\n};\n", ""},
        {"network n : T\nendnetwork\n", ""},
        {"network n : T;\n{\n}\n", ""},
        {"network n : T {\n on: m1, m2;\n on if x: m3;\n parameters if a > 1: p = 1;\n}\n", ""},
        {"module M {\n submodules:\n  a: A;\n  b: B;\n   on: m;\n   parameters:\n    p = 1;\n   parameters if x:\n    q = 2;\n"
         "   gatesizes:\n    g[2];\n   display: \"d\";\n  c: C\n   display: \"e\";\n}\n", ""},
        // the blocks of a submodule keep their order
        {"module M {\n submodules:\n  a: A;\n   gatesizes:\n    g[2];\n   parameters:\n    p = 1;\n}\n",
         "error: t.ned:6: syntax error, unexpected PARAMETERS\n"},
        {"module M {\n submodules:\n  a: A;\n   p = 1;\n}\n", "error: t.ned:4: syntax error, unexpected '='\n"},
        {"module M {\n submodules:\n  a: A;\n   display: \"x\";\n   display: \"y\";\n}\n",
         "error: t.ned:5: syntax error, unexpected DISPLAY\n"},
        {"module M {\n submodules:\n   on: m;\n}\n", "error: t.ned:3: syntax error, unexpected ON\n"},
        {"simple S {\n}\n@", "error: t.ned:3: syntax error, unexpected INVALID_CHAR, expecting $end\n"},
        {"simple", "error: t.ned:2: syntax error, unexpected $end, expecting NAME\n"},
    };
    for (const Case &c : cases) {
        ParseResult r = parseNed(c.text);
        EXPECT_EQ(c.errors, r.errors) << c.text;
        // Even text that breaks off at once must give a tree, because callers use it without
        // asking whether errors occurred.
        ASSERT_TRUE(r.tree) << c.text;
    }
    ParseResult empty = parseNed("");
    // Empty input is a valid file: the root element exists, has no children and still carries the
    // file name.
    EXPECT_EQ(0, empty.tree->numChildren());
    EXPECT_STREQ("t.ned", empty.tree->filename());
}

TEST(NEDParserTest, LoopVariablesAreIdentsOnlyInsideTheLoop)
{
    // The name i is used twice, inside the loop and after endfor, so the test can show where its
    // scope ends.
    ParseResult r = parseNed("module M\n connections:\n"
                             "  for i=1..n do\n   a[i].out --> b[n].in;\n  endfor\n"
                             "  a[i].out --> b.in;\nendmodule\n");
    ASSERT_EQ("", r.errors);
    ConnectionsNode *conns = r.tree->firstCompoundModuleChild()->firstConnectionsChild();
    ConnectionNode *inner = conns->firstForLoopChild()->firstConnectionChild();
    // Inside the loop i is the loop variable and becomes an identifier, whereas n is not declared
    // by the loop and remains a parameter reference.
    EXPECT_EQ("$i", dumpExpr(exprChild(inner, "src-module-index")));
    EXPECT_EQ("n", dumpExpr(exprChild(inner, "dest-module-index")));
    ConnectionNode *outer = conns->firstConnectionChild();
    // After endfor the name i is forgotten again, so the same text a[i] now refers to a parameter.
    // A parser that kept the variable would give "$i" here.
    EXPECT_EQ("i", dumpExpr(exprChild(outer, "src-module-index")));
}

TEST(NEDParserTest, MessageDefinitions)
{
    // The text holds one of each kind of definition, first the declarations without a body and
    // then those with one. The order matters, as it is compared with the list of tags below.
    ParseResult r = parseNed("cplusplus {{\n#include <x>\n}};\n"
                             "struct A;\nclass B;\nclass noncobject C;\nmessage D;\nenum E;\n"
                             "enum Color extends Base {\n  RED = 1;\n  GREEN = - 2;\n  BLUE = RED;\n  NONE;\n}\n"
                             "message Packet extends Base {\n properties:\n  p1 = \"x\";\n  p2 = true;\n  p3 = 1ms;\n"
                             " fields:\n  int a;\n  abstract readonly unsigned long b[10] = 3;\n  Foo *c[];\n"
                             "  string d enum(Color) = \"x\" + f(1, 2);\n  e = 5;\n}\n"
                             "struct S { fields: double x; }\nclass K { }\n");
    ASSERT_EQ("", r.errors);
    std::vector<std::string> kinds;
    for (NEDElement *child = r.tree->firstChild(); child; child = child->nextSibling())
        kinds.push_back(child->tagName());
    std::vector<std::string> expected = {"cplusplus", "struct-decl", "class-decl", "class-decl", "message-decl", "enum-decl",
                                         "enum", "message", "struct", "class"};
    EXPECT_EQ(expected, kinds);
    // The body is everything between the double braces, including the line break after the opening
    // pair.
    EXPECT_STREQ("\n#include <x>\n", r.tree->firstCplusplusChild()->body());
    EXPECT_FALSE(r.tree->firstClassDeclChild()->isCobject());

    EnumNode *e = r.tree->firstEnumChild();
    EXPECT_STREQ("Base", e->extendsName());
    std::string fields;
    for (EnumFieldNode *f = e->firstEnumFieldsChild()->firstEnumFieldChild(); f; f = f->nextEnumFieldSibling())
        fields += std::string(f->name()) + "=" + f->value() + ";";
    // Enum values are kept as they were written, not evaluated: "- 2" keeps its blank, BLUE holds
    // the name RED, and NONE has an empty value.
    EXPECT_EQ("RED=1;GREEN=- 2;BLUE=RED;NONE=;", fields);

    MessageNode *m = r.tree->firstMessageChild();
    std::string props;
    for (PropertyNode *p = m->firstPropertiesChild()->firstPropertyChild(); p; p = p->nextPropertySibling())
        props += std::string(p->name()) + "=" + p->value() + ";";
    // Property values are source text as well. The string keeps its quotes and 1ms is not
    // converted, unlike the constants of parameter expressions.
    EXPECT_EQ("p1=\"x\";p2=true;p3=1ms;", props);
    std::vector<std::string> fieldDump;
    // Dumps a field as name|type|flags|size|enum|default, with A, R and V for abstract, readonly
    // and vector. Empty columns stay visible, so a value that lands in the wrong attribute is
    // noticed.
    for (FieldNode *f = m->firstFieldsChild()->firstFieldChild(); f; f = f->nextFieldSibling())
        fieldDump.push_back(std::string(f->name()) + "|" + f->dataType() + "|" + (f->isAbstract() ? "A" : "") +
                            (f->isReadonly() ? "R" : "") + (f->isVector() ? "V" : "") + "|" + f->vectorSize() + "|" +
                            f->enumName() + "|" + f->defaultValue());
    // Field c is a vector without a size, so only the flag tells it from a plain field. Field e
    // gives just a new value for a name and has no type.
    std::vector<std::string> expectedFields = {"a|int||||", "b|unsigned long|ARV|10||3", "c|Foo *|V|||",
                                               "d|string|||Color|\"x\" + f(1, 2)", "e|||||5"};
    EXPECT_EQ(expectedFields, fieldDump);
}

TEST(NEDParserTest, SyntaxErrorOnLineSevenGivesOneErrorLine)
{
    clearNedErrors();
    std::string path = testDataPath("ned/syntaxerror7.ned");
    NEDParser parser;
    testing::internal::CaptureStderr();
    // True means that the file could be read, not that it was correct. Syntax errors have to be
    // looked up with numErrors or the error flag.
    EXPECT_TRUE(parser.parseFile(path.c_str()));
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(nedErrorsOccurred());
    EXPECT_EQ(1, parser.numErrors());
    // Here the location starts with the path given to parseFile. Only one line is expected,
    // because the parse stops at the first syntax error instead of trying to go on.
    EXPECT_EQ("error: " + path + ":7: syntax error, unexpected NAME, expecting ';' or ','\n", errors);
    // what was built before the error stays in the tree
    std::unique_ptr<NedFileNode> tree(parser.takeTree());
    ASSERT_TRUE(tree);
    EXPECT_STREQ("Node", tree->firstSimpleModuleChild()->name());
    clearNedErrors();
}

TEST(NEDParserTest, UnreadableFile)
{
    clearNedErrors();
    NEDParser parser;
    testing::internal::CaptureStderr();
    // When the file cannot be read, parseFile returns false, and there is no tree to take, in
    // contrast to a syntax error.
    EXPECT_FALSE(parser.parseFile("/nonexistent/dir/x.ned"));
    EXPECT_EQ("error: cannot read /nonexistent/dir/x.ned\n", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(nedErrorsOccurred());
    EXPECT_EQ(nullptr, parser.takeTree());
    clearNedErrors();

    // only regular files of a bounded size: a device or a pipe could feed the reader forever
    std::string dir = scratchDir("nedparser_unreadable");
    std::string big = dir + "/big.ned";
    writeFileText(big, "");
    // One byte over the limit is the smallest size that must be refused. The file stays empty of
    // real data, so the check has to go by its size and not by what reading it gives.
    std::filesystem::resize_file(big, NEDParser::MAX_FILE_SIZE + 1);  // sparse: takes no room on disk
    // The message names the reason in each case. The size is compared in full, with the actual
    // number of bytes and the limit, both taken from the same constant.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/dev/zero", "error: cannot read /dev/zero: not a regular file\n"},
        {dir, "error: cannot read " + dir + ": not a regular file\n"},
        {big, "error: cannot read " + big + ": file too large (" + std::to_string(NEDParser::MAX_FILE_SIZE + 1) +
                  " bytes; at most " + std::to_string(NEDParser::MAX_FILE_SIZE) + " allowed)\n"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        // The same parser object is used for every case, so a refused file must not stop it from
        // handling the next one.
        EXPECT_FALSE(parser.parseFile(c.first.c_str()));
        EXPECT_EQ(c.second, testing::internal::GetCapturedStderr());
        EXPECT_TRUE(nedErrorsOccurred());
        clearNedErrors();
    }
}

TEST(NEDParserTest, HomeDirectoryAndBackslashesInFileName)
{
    std::string dir = scratchDir("nedparser_home");
    writeFileText(dir + "/a.ned", "simple S {\n}\n");
    const char *oldhome = getenv("HOME");
    // Copied before setenv is called, since that call may invalidate the pointer returned by
    // getenv.
    std::string saved = oldhome ? oldhome : "";
    setenv("HOME", dir.c_str(), 1);
    clearNedErrors();
    NEDParser parser;
    EXPECT_TRUE(parser.parseFile("~/a.ned"));
    // HOME is restored before the first assertion that could leave the test early. If it was not
    // set at all it is unset again, because an empty HOME is a different state.
    if (oldhome)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
    std::unique_ptr<NedFileNode> tree(parser.takeTree());
    ASSERT_TRUE(tree);
    // The tilde is expanded only for opening the file. The tree and the source locations keep the
    // name as the caller gave it.
    EXPECT_STREQ("~/a.ned", tree->filename());
    EXPECT_STREQ("~/a.ned:1", tree->firstSimpleModuleChild()->sourceLocation());
    EXPECT_FALSE(nedErrorsOccurred());

    std::string text = "simple S {\n}\n";
    NEDParser p2;
    p2.parseText(text.data(), text.size(), "dir\\sub\\b.ned");
    std::unique_ptr<NedFileNode> t2(p2.takeTree());
    // Backslashes in the name become forward slashes. This text is parsed from memory, so no such
    // file has to exist.
    EXPECT_STREQ("dir/sub/b.ned", t2->filename());
}

TEST(NEDParserTest, CommentsAreAttachedToTheirConstructs)
{
    clearNedErrors();
    NEDParser parser;
    ASSERT_TRUE(parser.parseFile(testDataPath("ned/comments.ned").c_str()));
    EXPECT_FALSE(nedErrorsOccurred());
    std::unique_ptr<NedFileNode> tree(parser.takeTree());

    // The blank line that ends the file comment is part of its text, so file comment and banner
    // together lose no characters.
    EXPECT_STREQ("//\n// File comment: belongs to the file.\n//\n\n", tree->bannerComment());
    SimpleModuleNode *node = tree->firstSimpleModuleChild();
    EXPECT_STREQ("// Banner of Node.\n// Second line.\n", node->bannerComment());
    // A comment to the right keeps the blanks in front of it and its line end, and the same holds
    // for those of parameters and gates below.
    EXPECT_STREQ(" // right of Node\n", node->rightComment());
    // the comment above "module M" is indented deeper than M, so it is no banner of M
    EXPECT_STREQ(" // after endsimple\n// still trailing\n\n// Banner of Sink, after a blank line.\n"
                 "        // deeper comment is not part of the banner of M\n",
                 node->trailingComment());
    ParamNode *a = node->firstParamsChild()->firstParamChild();
    EXPECT_STREQ("        // banner of a\n", a->bannerComment());
    EXPECT_STREQ("   // right of a\n", a->rightComment());
    // Without a comment to the right the attribute is just the line end, the same as the default
    // of a new element.
    EXPECT_STREQ("\n", a->nextParamSibling()->rightComment());
    GateNode *in = node->firstGatesChild()->firstGateChild();
    EXPECT_STREQ("  // right of in\n", in->rightComment());
    EXPECT_STREQ("", in->nextGateSibling()->bannerComment());  // not the first thing on its line

    CompoundModuleNode *m = tree->firstCompoundModuleChild();
    // Empty, since the comment above the module was given to the trailing comment of the simple
    // module before it. Each comment goes to one place only.
    EXPECT_STREQ("", m->bannerComment());
    EXPECT_STREQ("\n", m->rightComment());
    EXPECT_STREQ(" // trailing M\n", m->trailingComment());
    SubmoduleNode *x = m->firstSubmodulesChild()->firstSubmoduleChild();
    EXPECT_STREQ("", x->rightComment());  // another construct follows on its line
    // This submodule is the last construct on its line and so gets the line end. The one before it
    // on the same line has nothing to its right and stays empty.
    EXPECT_STREQ("\n", x->nextSubmoduleSibling()->rightComment());
}

TEST(NEDParserTest, FileCommentNeedsABlankLine)
{
    struct Case
    {
        const char *text;
        const char *fileComment;
        const char *banner;  // of the first definition
    };
    // Without a blank line the whole comment is the banner of the definition. With one, the part
    // up to and including the blank line belongs to the file. A file of comments only gives them
    // all to the file, and a comment after other text is no file comment.
    const std::vector<Case> cases = {
        {"// a\n// b\nsimple S {\n}\n", "", "// a\n// b\n"},
        {"// a\n\n// b\nsimple S {\n}\n", "// a\n\n", "// b\n"},
        {"// only\n\n// comments\n", "// only\n\n// comments\n", nullptr},
        {"x // a\n", "", nullptr},
    };
    for (const Case &c : cases) {
        ParseResult r = parseNed(c.text);
        EXPECT_STREQ(c.fileComment, r.tree->bannerComment()) << c.text;
        // Null marks the cases that have no definition, where there is no first child to ask for a
        // banner.
        if (c.banner) {
            EXPECT_STREQ(c.banner, r.tree->firstChild()->attribute("banner-comment")) << c.text;
        }
    }
}

TEST(NEDParserTest, SourceLocationsAndLineEndings)
{
    // CR LF and lone CR both end lines
    ParseResult r = parseNed("simple A {\r\n}\r\n\rsimple B\r  parameters:\r    p;\rendsimple\r");
    ASSERT_EQ("", r.errors);
    SimpleModuleNode *a = r.tree->firstSimpleModuleChild();
    EXPECT_STREQ("t.ned:1", a->sourceLocation());
    SimpleModuleNode *b = a->nextSimpleModuleSibling();
    EXPECT_STREQ("t.ned:4", b->sourceLocation());
    EXPECT_STREQ("t.ned:6", b->firstParamsChild()->firstParamChild()->sourceLocation());

    ParseResult bad = parseNed("simple A {\r\n}\r\n\rsimple\r{");
    EXPECT_EQ("error: t.ned:5: syntax error, unexpected '{', expecting NAME\n", bad.errors);
}

// Elements carry the line where their construct starts, not the line the
// scanner had reached when the grammar recognised it (often one token later).
TEST(NEDParserTest, ElementsCarryTheFirstLineOfTheirConstruct)
{
    ParseResult r = parseNed(
        "simple Node\n"                  // 1
        "  parameters:\n"                // 2
        "    p,\n"                       // 3
        "    q : string;\n"              // 4
        "  gates:\n"                     // 5
        "    in: in;\n"                  // 6
        "endsimple\n"                    // 7
        "\n"                             // 8
        "module Net\n"                   // 9
        "  submodules:\n"                // 10
        "    a : Node\n"                 // 11
        "      parameters:\n"            // 12
        "        p = 1 +\n"              // 13
        "          2,\n"                 // 14
        "        q = \"x\";\n"         // 15
        "  connections:\n"               // 16
        "    for i = 0..\n"              // 17
        "      2 do\n"                   // 18
        "      a.out\n"                  // 19
        "        --> a.in;\n"            // 20
        "    endfor;\n"                  // 21
        "endmodule\n"                    // 22
        "network net : Net\n"            // 23
        "  parameters:\n"                // 24
        "    x = 5;\n"                   // 25
        "endnetwork\n"                   // 26
        "network bare : Net\n"           // 27
        "endnetwork\n");                 // 28
    ASSERT_EQ("", r.errors);
    // Takes the part after the colon, which works because t.ned itself contains none. For a null
    // element the text has no colon, find gives npos, and npos + 1 wraps to 0, so the whole
    // "(none)" is returned and the comparison fails without a crash.
    auto line = [](NEDElement *e) {
        std::string loc = e ? e->sourceLocation() : "(none)";
        return loc.substr(loc.find(':') + 1);
    };
    SimpleModuleNode *node = r.tree->firstSimpleModuleChild();
    ParamsNode *params = node->firstParamsChild();
    EXPECT_EQ("1", line(node));
    EXPECT_EQ("2", line(params));
    EXPECT_EQ("3", line(params->firstParamChild()));
    EXPECT_EQ("4", line(params->firstParamChild()->nextParamSibling()));
    EXPECT_EQ("5", line(node->firstGatesChild()));
    EXPECT_EQ("6", line(node->firstGatesChild()->firstGateChild()));

    CompoundModuleNode *net = r.tree->firstCompoundModuleChild();
    SubmoduleNode *a = net->firstSubmodulesChild()->firstSubmoduleChild();
    SubstparamsNode *sp = a->firstSubstparamsChild();
    SubstparamNode *p = sp->firstSubstparamChild();
    EXPECT_EQ("9", line(net));
    EXPECT_EQ("10", line(net->firstSubmodulesChild()));
    EXPECT_EQ("11", line(a));
    EXPECT_EQ("12", line(sp));
    EXPECT_EQ("13", line(p));
    EXPECT_EQ("13", line(p->firstExpressionChild()));
    EXPECT_EQ("13", line(p->firstExpressionChild()->firstChild()));  // the "+" operator
    EXPECT_EQ("15", line(p->nextSubstparamSibling()));
    ConnectionsNode *conns = net->firstConnectionsChild();
    ForLoopNode *loop = conns->firstForLoopChild();
    EXPECT_EQ("16", line(conns));
    EXPECT_EQ("17", line(loop));
    EXPECT_EQ("17", line(loop->firstLoopVarChild()));
    EXPECT_EQ("19", line(loop->firstConnectionChild()));

    NetworkNode *network = r.tree->firstNetworkChild();
    EXPECT_EQ("23", line(network));
    EXPECT_EQ("24", line(network->firstSubstparamsChild()));
    EXPECT_EQ("25", line(network->firstSubstparamsChild()->firstSubstparamChild()));
    // This network has no body, so its end comes right after the header. The line must still be
    // that of the word network.
    EXPECT_EQ("27", line(network->nextNetworkSibling()));
}

TEST(NEDParserTest, KeepSourceAndUnparsedExpressions)
{
    const char *text = "// file\n\nsimple S {\n}\n\nmodule M\n  submodules:\n    s: S[2 *  n];\n"
                       "  connections:\n    s[0].out <-- s[i+1].in[ 3 ];\nendmodule // end\n";
    ParseResult kept = parseNed(text, true, true);
    ASSERT_EQ("", kept.errors);
    EXPECT_STREQ(text, kept.tree->sourceCode());
    // The source of a construct runs from its first token to its last. The comments around it and
    // the line end after it are left out, as with "// end" after endmodule below.
    EXPECT_STREQ("simple S {\n}", kept.tree->firstSimpleModuleChild()->sourceCode());
    CompoundModuleNode *m = kept.tree->firstCompoundModuleChild();
    EXPECT_STREQ("module M\n  submodules:\n    s: S[2 *  n];\n  connections:\n    s[0].out <-- s[i+1].in[ 3 ];\nendmodule",
                 m->sourceCode());

    ParseResult plain = parseNed(text, false, false);
    ASSERT_EQ("", plain.errors);
    EXPECT_STREQ("", plain.tree->sourceCode());
    m = plain.tree->firstCompoundModuleChild();
    EXPECT_STREQ("", m->sourceCode());
    SubmoduleNode *s = m->firstSubmodulesChild()->firstSubmoduleChild();
    // With expression parsing off, the text goes into the attribute of the owner as written, so
    // both blanks before n survive.
    EXPECT_STREQ("2 *  n", s->vectorSize());
    // The two forms exclude each other: an expression is stored either as text in an attribute or
    // as a child element, and here no child may appear.
    EXPECT_EQ(0, s->numChildrenWithTag(NED_EXPRESSION));
    ConnectionNode *c = m->firstConnectionsChild()->firstConnectionChild();
    // The swap for a left arrow applies to the text form as well. The index i+1 was written on the
    // right end and belongs to the source, while 0 from the left end goes to the destination.
    EXPECT_STREQ("i+1", c->srcModuleIndex());
    // Blanks inside the brackets but outside the expression are dropped, so "[ 3 ]" gives "3".
    EXPECT_STREQ("3", c->srcGateIndex());
    EXPECT_STREQ("0", c->destModuleIndex());
    EXPECT_EQ(0, c->numChildrenWithTag(NED_EXPRESSION));
}

TEST(NEDParserTest, DeepNestingExhaustsTheFixedStack)
{
    std::string loopvars;
    // Builds "v0=1..2, v1=1..2" and so on. A loop may declare several variables, and a list this
    // long fills the parser's stack without any brackets.
    for (int i = 0; i < 150; i++)
        loopvars += (i ? ", v" : "v") + std::to_string(i) + "=1..2";
    std::string fieldvalue;
    for (int i = 0; i < 250; i++)
        fieldvalue += " 1";
    const std::vector<std::string> texts = {
        "network n : T {\n parameters:\n  p = " + std::string(300, '(') + "1" + std::string(300, ')') + ";\n}\n",
        "network n : T {\n parameters:\n  p = " + std::string(300, '!') + "x;\n}\n",
        "module M\n connections:\n  for " + loopvars + " do\n  endfor\nendmodule\n",
        "message M {\n fields:\n  int a =" + fieldvalue + ";\n}\n",
    };
    for (const std::string &text : texts) {
        ParseResult r = parseNed(text);
        // Running out of stack is reported like a syntax error, as one line with a location. The
        // text shown on failure is cut to 60 characters to keep the output readable.
        EXPECT_EQ("error: t.ned:3: memory exhausted\n", r.errors) << text.substr(0, 60);
        EXPECT_TRUE(r.tree);
    }
    // nesting that fits is fine
    ParseResult ok = parseNed("network n : T {\n parameters:\n  p = " + std::string(60, '(') + "1" + std::string(60, ')') + ";\n}\n");
    // Sixty levels of parentheses pass where three hundred do not, so the limit leaves room for
    // ordinary nesting.
    EXPECT_EQ("", ok.errors);
}

// Left-associative chains do not grow the parser stack; their depth is
// limited instead, so that nothing that walks an expression can run out of stack.
TEST(NEDParserTest, OperatorChainsStopAtTheDepthLimit)
{
    const int limit = NEDParser::MAX_EXPRESSION_DEPTH;
    // Joins the given number of terms with op: chain("+", 3) gives x+x+x. There is always one
    // operator less than there are terms, which matters for hitting the limit exactly.
    auto chain = [](const char *op, int terms) {
        std::string s = "x";
        for (int i = 1; i < terms; i++)
            s += std::string(op) + "x";
        return s;
    };
    const std::string message = "error: t.ned:3: expression nested too deeply (more than " + std::to_string(limit) +
                                " levels of operators and function calls)\n";
    for (const char *op : {" + ", " || ", "*", " ? 1 : "}) {
        // Adds the operator to failure messages, as the same checks run for four different ones.
        SCOPED_TRACE(op);
        // the limit itself is fine
        int terms = limit + 1;  // limit operators
        std::string errors;
        std::string tree = parseValue(chain(op, terms), &errors);
        EXPECT_EQ("", errors);
        // The chain leans to the left, so its innermost operator has a plain x as first operand.
        // Finding "(x " shows that the tree was built down to its deepest level.
        EXPECT_NE(std::string::npos, tree.find("(x "));
        // one more level stops the parse; so do half a million terms, at once
        for (int n : {terms + 1, 500000}) {
            // The larger count is far over the limit. The parse has to stop when the limit is
            // passed, not after a tree of that depth has been built.
            ParseResult r = parseNed("network n : T {\n parameters:\n  p = " + chain(op, n) + ";\n}\n");
            EXPECT_EQ(message, r.errors);
            EXPECT_EQ(1, r.numErrors);
        }
    }
    // functions count too: f(f(...)) needs the parser stack first, the chain inside does not
    std::string nested = "max(" + chain("+", limit + 1) + ", 1)";
    ParseResult r = parseNed("network n : T {\n parameters:\n  p = " + nested + ";\n}\n");
    // The chain alone has exactly the allowed number of levels. The surrounding max adds one more,
    // so the limit is passed only because function calls are counted as well.
    EXPECT_EQ(message, r.errors);

    // a tree built by hand may be deeper still: deleting it and validating it need no recursion
    std::unique_ptr<NEDElement> root(NEDElementFactory::instance()->createElement(NED_EXPRESSION));
    NEDElement *leaf = root.get();
    for (int i = 0; i < 300000; i++) {
        NEDElement *op = NEDElementFactory::instance()->createElement(NED_OPERATOR);
        op->setAttribute("name", "+");
        // Each operator is appended to the one before it, which takes ownership. Root therefore
        // owns the whole chain, and leaf only points to its current end.
        leaf->appendChild(op);
        leaf = op;
    }
    clearNedErrors();
    testing::internal::CaptureStderr();
    NEDDTDValidator().validate(root.get());
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(nedErrorsOccurred());
    // Only part of the message is looked for, because what matters is that the validator finishes
    // and finds fault with this incomplete tree, not how many lines it writes.
    EXPECT_NE(std::string::npos, errors.find("DTD validation error"));
    clearNedErrors();
    root.reset();
}

TEST(NEDParserTest, LongLinesAndLongLists)
{
    // left-recursive lists do not grow the stack, however long
    std::string params;
    for (int i = 0; i < 20000; i++)
        params += (i ? ", p" : "p") + std::to_string(i);
    ParseResult r = parseNed("simple S\n parameters: " + params + ";\nendsimple\n");
    EXPECT_EQ("", r.errors);
    // The number of children is checked as well as the missing error, so no name may be dropped
    // from the list.
    EXPECT_EQ(20000, r.tree->firstSimpleModuleChild()->firstParamsChild()->numChildren());

    std::string longname(100000, 'n');
    ParseResult r2 = parseNed("simple " + longname + " {\n}\n// " + std::string(50000, 'c') + "\nsimple T {\n} x");
    EXPECT_EQ("error: t.ned:5: syntax error, unexpected NAME, expecting $end\n", r2.errors);
    // A name of 100000 characters must arrive whole, so the scanner may not cut a token to a fixed
    // size.
    EXPECT_EQ(longname, r2.tree->firstSimpleModuleChild()->name());
}

TEST(NEDParserTest, ArbitraryBytesEndInErrorLinesOrATree)
{
    // a fixed pseudo-random sequence, so a failure can be reproduced
    unsigned state = 12345;
    // A linear congruential generator. The state is unsigned, so its overflow is well defined, and
    // the result is taken from the upper bits and lies between 0 and 32767.
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fff;
    };
    // Fragments of the language, so that many texts get past the scanner and into the grammar. The
    // zero byte is built with a count, because as a literal it would end the string at once and
    // add nothing.
    const std::string alphabet[] = {"simple ", "module ", "channel ", "{", "}", "{{", "}}", "\"", "'", "//", "--", "-->",
                                    "<--", "\n", "\r", "\t", " ", "a", "1", ".", ":", ";", ",", "[", "]", "(", ")",
                                    "endsimple", "parameters:", "gates:", "in:", "for ", "do", "endfor", "\\",
                                    std::string(1, '\0'), "\xff", "1h", "-", "input", "ref"};
    const int nalpha = sizeof(alphabet) / sizeof(alphabet[0]);
    for (int round = 0; round < 300; round++) {
        std::string text;
        // Between 0 and 199 pieces, so the empty text can occur too.
        int len = next() % 200;
        for (int i = 0; i < len; i++) {
            // About one piece in three is a random byte and the others are fragments, which mixes
            // unreadable input with almost valid input.
            if (next() % 3 == 0)
                text += (char)(next() & 0xff);
            else
                text += alphabet[next() % nalpha];
        }
        ParseResult r = parseNed(text);
        ASSERT_TRUE(r.tree);
        size_t pos = 0;
        while (pos < r.errors.size()) {
            size_t end = r.errors.find('\n', pos);
            // Every error line has to be closed by a line end. The assertion also protects the
            // loop: npos + 1 is 0, so carrying on would start again from the beginning without
            // end.
            ASSERT_NE(std::string::npos, end);
            std::string line = r.errors.substr(pos, end - pos);
            // Each line must start with the fixed prefix. If a message quoted a raw line break
            // from the input, the rest of it would show up here as a line without the prefix.
            EXPECT_EQ(0u, line.find("error: t.ned:")) << line;
            pos = end + 1;
        }
    }
}

TEST(NEDParserTest, CommentsOfBlocksConnectionsAndFields)
{
    clearNedErrors();
    NEDParser parser;
    ASSERT_TRUE(parser.parseFile(testDataPath("ned/blockcomments.ned").c_str()));
    EXPECT_FALSE(nedErrorsOccurred());
    std::unique_ptr<NedFileNode> tree(parser.takeTree());
    CompoundModuleNode *m = tree->firstCompoundModuleChild();
    // Block headings take comments just as definitions do: the one after "parameters:" belongs to
    // the block and not to the first parameter in it.
    EXPECT_STREQ("  // params right\n", m->firstParamsChild()->rightComment());
    EXPECT_STREQ("    // gates banner\n", m->firstGatesChild()->bannerComment());
    ConnectionsNode *conns = m->firstConnectionsChild();
    ConnectionNode *c = conns->firstConnectionChild();
    EXPECT_STREQ("        // banner of first connection\n", c->bannerComment());
    // The banner and the right comment of one connection are separate attributes, and neither may
    // take in the comment of the loop that follows.
    EXPECT_STREQ(" // right of first\n", c->rightComment());
    ForLoopNode *loop = conns->firstForLoopChild();
    EXPECT_STREQ("        // banner of loop\n", loop->bannerComment());
    // A loop has a trailing comment like a module, since it has an end of its own that a comment
    // can follow.
    EXPECT_STREQ(" // trailing of loop\n", loop->trailingComment());
    EXPECT_STREQ("            // banner of inner\n", loop->firstConnectionChild()->bannerComment());
    FieldNode *f = tree->firstMessageChild()->firstFieldsChild()->firstFieldChild();
    EXPECT_STREQ("        // banner of f\n", f->bannerComment());
    EXPECT_STREQ(" // right of f\n", f->rightComment());
    // The comment between two fields goes to the field below it. The right comment of f ends with
    // its line, so this one must not be added to it.
    EXPECT_STREQ("        // banner of g\n", f->nextFieldSibling()->bannerComment());
}

TEST(NEDParserTest, HostileInputsReplay)
{
    // Inputs kept from fuzzing (copy a crash-* file here) and hand-made
    // hostile ones: each must end in "error: " lines and a tree that both
    // validators walk without failing.
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(testDataPath("ned/fuzz")))
        files.push_back(entry.path().string());
    // A directory iterator gives the files in no defined order. Sorting makes every run go through
    // them in the same order.
    std::sort(files.begin(), files.end());
    // Without this check, an empty directory would let the test pass without having parsed
    // anything.
    ASSERT_GE(files.size(), 5u);
    for (const std::string &path : files) {
        std::string text = readFileText(path);
        // An empty text here would mean that the file was not really read, and the checks after it
        // would prove nothing.
        ASSERT_FALSE(text.empty()) << path;
        ParseResult r = parseNed(text);
        ASSERT_TRUE(r.tree) << path;
        size_t pos = 0;
        while (pos < r.errors.size()) {
            size_t end = r.errors.find('\n', pos);
            ASSERT_NE(std::string::npos, end) << path;
            // The number 13 is the length of "error: t.ned:". Comparing at pos checks the start of
            // the current line without copying it first.
            EXPECT_EQ(0u, r.errors.compare(pos, 13, "error: t.ned:")) << path << ": " << r.errors.substr(pos, end - pos);
            pos = end + 1;
        }
        // A second parse with both options reversed, because text-only expressions and kept source
        // take other ways through the parser. For this one just the existence of the tree is
        // checked.
        ParseResult unparsed = parseNed(text, false, true);
        ASSERT_TRUE(unparsed.tree) << path;

        testing::internal::CaptureStderr();
        // The validators may report as many errors as they like, since the tree can be incomplete.
        // Their output is captured only to be thrown away, and what counts is that both get
        // through the tree.
        NEDDTDValidator().validate(r.tree.get());
        NEDBasicValidator().validate(r.tree.get());
        testing::internal::GetCapturedStderr();
        // The validators may have set the global error flag, so it is reset before the next file
        // and for later tests.
        clearNedErrors();
    }
}
