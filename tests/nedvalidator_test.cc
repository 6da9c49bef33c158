// The NED validators: structure (content models and attribute rules) and
// meaning (unique names, operands, references, constants, fields).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ned/nedbasicvalidator.h"
#include "ned/neddtdvalidator.h"
#include "ned/nedelements.h"
#include "ned/nederror.h"
#include "ned/nedparser.h"
#include "tests/testutil.h"

namespace {

// Parses NED text held in memory and passes ownership of the tree to the caller, so the tree
// outlives the local parser. A value-returning function cannot use ASSERT macros, so a parse error
// is recorded as a test failure but execution goes on with whatever tree the parser gives.
std::unique_ptr<NedFileNode> parseOrFail(const std::string &text)
{
    clearNedErrors();
    NEDParser parser;
    // googletest allows one stderr capture at a time, so each capture is ended before the next
    // helper starts its own.
    testing::internal::CaptureStderr();
    // The file name given here comes back as the location prefix of messages about the tree, as in
    // "v.ned:4: error: ...".
    parser.parseText(text.data(), text.size(), "v.ned");
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", errors) << text;
    return std::unique_ptr<NedFileNode>(parser.takeTree());
}

// Runs a validator over a tree; returns what it printed. The error flag must
// agree with the output.
template <typename Validator>
std::string validateTree(NEDElement *tree)
{
    // The error flag outlives single parsers and validators. Without this reset, an error left by
    // an earlier step would make the flag disagree with the empty output of a tree that passes.
    clearNedErrors();
    Validator validator;
    testing::internal::CaptureStderr();
    validator.validate(tree);
    std::string out = testing::internal::GetCapturedStderr();
    // Checks both directions: a message printed without the flag set fails, and so does a flag set
    // without a message.
    EXPECT_EQ(!out.empty(), nedErrorsOccurred()) << out;
    clearNedErrors();
    return out;
}

std::string dtd(NEDElement *tree)
{
    return validateTree<NEDDTDValidator>(tree);
}

std::string basic(NEDElement *tree)
{
    return validateTree<NEDBasicValidator>(tree);
}

// Runs the checks in their intended order. The structure check must come out silent first, so the
// returned text holds messages about meaning alone, and a case whose text breaks a content model
// fails here instead of confusing the later comparison.
std::string basicOnText(const std::string &text)
{
    std::unique_ptr<NedFileNode> tree = parseOrFail(text);
    EXPECT_EQ("", dtd(tree.get())) << text;
    return basic(tree.get());
}

// Passing the parent to the constructor attaches the new node as its last child, so callers can
// ignore the returned pointer. Operand order is therefore the order of the calls.
ConstNode *makeConst(NEDElement *parent, int type, const char *value)
{
    auto *c = new ConstNode(parent);
    c->setType(type);
    c->setValue(value);
    return c;
}

}  // namespace

TEST(NEDValidatorTest, ParserOutputPassesBothValidators)
{
    for (const char *file : {"ned/mixed.ned", "ned/comments.ned", "ned/blockcomments.ned"}) {
        clearNedErrors();
        NEDParser parser;
        // Has to be an ASSERT: the lines below take the tree and walk it, which makes no sense
        // after a failed parse.
        ASSERT_TRUE(parser.parseFile(testDataPath(file).c_str()));
        ASSERT_FALSE(nedErrorsOccurred());
        std::unique_ptr<NedFileNode> tree(parser.takeTree());
        EXPECT_EQ("", dtd(tree.get())) << file;
        EXPECT_EQ("", basic(tree.get())) << file;
    }
}

// Trees are built by hand so that each breaks a chosen rule about which children an element may
// have, and in what order. The expected text is the whole output, so the number and order of
// messages matter as well as their wording.
TEST(NEDDTDValidatorTest, ContentModels)
{
    struct Case
    {
        // Holds a builder instead of a finished tree, so nodes are created only when their case
        // runs and the loop below can own the root. Each lambda returns its own node type, which
        // converts to the base pointer.
        std::function<NEDElement *()> build;
        const char *errors;
    };
    // A child reported as '' means the list of children ended where another was required. Some of
    // these messages end in two newlines and others in one; the comparison is exact, so the
    // difference has to stay in the expected text.
    const std::vector<Case> cases = {
        {[] { return new ExpressionNode(); }, "<expression>: error: DTD validation error: child element '' unexpected\n\n"},
        {[] {
             // An expression takes exactly one child. The constant fills that place, so the
             // identifier after it is the one reported; the case above shows that no child at all
             // is rejected too.
             auto *e = new ExpressionNode();
             makeConst(e, NED_CONST_INT, "1");
             new IdentNode(e);
             static_cast<IdentNode *>(e->lastChild())->setName("i");
             return e;
         },
         "<expression>: error: DTD validation error: child element 'ident' unexpected\n"},
        {[] {
             // A misplaced child does not stop the walk. The parent's complaint comes first, then
             // the gate is checked in its own right and its two empty required attributes are
             // reported.
             auto *e = new ExpressionNode();
             new GateNode(e);
             return e;
         },
         "<expression>: error: DTD validation error: child element 'gate' unexpected\n"
         "<gate>: error: DTD validation error: required attribute name is empty\n"
         "<gate>: error: DTD validation error: required attribute direction is empty\n"},
        {[] {
             // Both children are legal kinds, but parameters must come before gates. Once the
             // gates element has been matched, params can no longer follow it.
             auto *m = new SimpleModuleNode();
             m->setName("S");
             new GatesNode(m);
             new ParamsNode(m);
             return m;
         },
         "<simple-module>: error: DTD validation error: child element 'params' unexpected\n"},
        {[] {
             auto *f = new ForLoopNode();
             return f;
         },
         "<for-loop>: error: DTD validation error: child element '' unexpected\n"},
        {[] {
             // A for-loop cannot start with a connection, since its loop variables come first.
             // Connections themselves are optional: the parsed loop "for i=1..2, i=1..3 do endfor"
             // passes the structure check in a later test.
             auto *f = new ForLoopNode();
             new ConnectionNode(f);
             return f;
         },
         "<for-loop>: error: DTD validation error: child element 'connection' unexpected\n"
         "<connection>: error: DTD validation error: required attribute src-gate is empty\n"
         "<connection>: error: DTD validation error: required attribute dest-gate is empty\n"},
        {[] {
             auto *op = new OperatorNode();
             op->setName("+");
             return op;
         },
         "<operator>: error: DTD validation error: child element '' unexpected\n\n"},
        {[] {
             // A param must have no child elements whatever their kind; its identifier child is
             // valid in itself, so only the parent is reported.
             auto *p = new ParamNode();
             p->setName("p");
             new IdentNode(p);
             static_cast<IdentNode *>(p->firstChild())->setName("i");
             return p;
         },
         "<param>: error: DTD validation error: EMPTY element has children\n\n"},
        {[] {
             auto *c = new ConnectionsNode();
             new ConnectionNode(c);
             new GateNode(c);
             return c;
         },
         // the connection is checked too: its gates are missing
         "<connections>: error: DTD validation error: child element 'gate' unexpected\n"
         "<connection>: error: DTD validation error: required attribute src-gate is empty\n"
         "<connection>: error: DTD validation error: required attribute dest-gate is empty\n"
         "<gate>: error: DTD validation error: required attribute name is empty\n"
         "<gate>: error: DTD validation error: required attribute direction is empty\n"},
    };
    for (const Case &c : cases) {
        // Owns the root for one iteration.
        std::unique_ptr<NEDElement> tree(c.build());
        EXPECT_EQ(c.errors, dtd(tree.get()));
    }
}

TEST(NEDDTDValidatorTest, AttributeRules)
{
    struct Case
    {
        std::function<NEDElement *()> build;
        const char *errors;
    };
    const std::vector<Case> cases = {
        {[] { return new ParamNode(); }, "<param>: error: DTD validation error: required attribute name is empty\n"},
        {[] {
             // One value can break two rules, each with its own message: '1' may not start an
             // identifier, and '-' may not occur in one at all.
             auto *p = new ParamNode();
             p->setName("1a-b");
             return p;
         },
         "<param>: error: DTD validation error: attribute name='1a-b' starts with invalid character (valid NED identifier expected)\n"
         "<param>: error: DTD validation error: attribute name='1a-b' contains invalid character (valid NED identifier expected)\n"},
        {[] {
             // The underscore is accepted as a first character, and a digit is accepted anywhere
             // after it.
             auto *p = new ParamNode();
             p->setName("_ok9");
             return p;
         },
         ""},
        {[] {
             // Messages do not follow the order of the setter calls: arrow-direction is set before
             // src-module here but reported after it.
             auto *c = new ConnectionNode();
             c->setSrcGate("o");
             c->setDestGate("i");
             c->setArrowDirection(5);
             c->setSrcModule("a.b");
             return c;
         },
         "<connection>: error: DTD validation error: attribute src-module='a.b' contains invalid character (valid NED identifier expected)\n"
         "<connection>: error: DTD validation error: invalid value for attribute arrow-direction, not one of the enumerated values ('left',...)\n"},
        {[] { return new ConstNode(); }, "<const>: error: DTD validation error: required attribute type is empty\n"},
        {[] {
             // The message for like-param lacks the "(valid NED identifier expected)" ending that
             // name and src-module get, and so does the one for the unknown element below. The
             // wording depends on the attribute.
             auto *s = new SubmoduleNode();
             s->setName("s");
             s->setTypeName("T");
             s->setLikeParam("a.b");
             return s;
         },
         "<submodule>: error: DTD validation error: attribute like-param='a.b' contains invalid character\n"},
        {[] {
             // Blanks and tabs may come before each "//", and the last line may lack its line
             // break.
             auto *p = new ParamNode();
             p->setName("p");
             p->setBannerComment("  // one\n\t// two\n");
             p->setRightComment(" // no line break at the end");
             return p;
         },
         ""},
        {[] {
             // Every line of a comment attribute must itself be a comment. The second line of the
             // right comment starts with x, so the "//" later in that line does not save it. The
             // value is printed unescaped, which puts its line breaks into the expected text.
             auto *p = new ParamNode();
             p->setName("p");
             p->setBannerComment("word");
             p->setRightComment("// ok\nx // not ok\n");
             return p;
         },
         "<param>: error: DTD validation error: attribute banner-comment='word' does not contain a valid NED comment\n"
         "<param>: error: DTD validation error: attribute right-comment='// ok\nx // not ok\n' does not contain a valid NED comment\n"},
        {[] { return new UnknownNode(); }, "<unknown>: error: DTD validation error: required attribute element is empty\n"},
        {[] {
             auto *u = new UnknownNode();
             u->setElement("foo-bar");
             return u;
         },
         "<unknown>: error: DTD validation error: attribute element='foo-bar' contains invalid character\n"},
        {[] { return new CplusplusNode(); }, "<cplusplus>: error: DTD validation error: required attribute body is empty\n"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<NEDElement> tree(c.build());
        EXPECT_EQ(c.errors, dtd(tree.get()));
    }
}

TEST(NEDDTDValidatorTest, ReportsCarrySourceLocations)
{
    std::unique_ptr<NedFileNode> tree = parseOrFail("network n : T {\n parameters:\n  a = 1;\n parameters:\n  b = 2;\n}\n");
    // the grammar takes several parameter blocks, the structure only one
    EXPECT_EQ("v.ned:1: error: DTD validation error: child element 'substparams' unexpected\n", dtd(tree.get()));
}

// Each text must parse and pass the structure check before its meaning is judged, so these cases
// hold only mistakes that the grammar and the content models let through.
TEST(NEDBasicValidatorTest, MeaningChecksOnParsedFiles)
{
    struct Case
    {
        // Line numbers in the expected messages count from the first line of this string, so
        // adding a line to a text shifts them.
        const char *text;
        const char *errors;
    };
    const std::vector<Case> cases = {
        {"simple S {\n gates:\n  in: g;\n  out: g;\n  in: g;\n}\n",
         "v.ned:4: error: name 'g' not unique\n"
         "v.ned:5: error: name 'g' not unique\n"
         "v.ned:5: error: name 'g' not unique\n"},
        {"simple S {\n parameters:\n  a; b; a;\n}\n", "v.ned:3: error: name 'a' not unique\n"},
        {"channel C {\n delay = 1;\n delay = 2;\n}\n", "v.ned:3: error: name 'delay' not unique\n"},
        {"module M {\n submodules:\n  a: A;\n  a: B;\n}\n", "v.ned:4: error: name 'a' not unique\n"},
        {"module M\n connections:\n  for i=1..2, i=1..3 do\n  endfor;\nendmodule\n", "v.ned:3: error: name 'i' not unique\n"},
        {"module M {\n submodules:\n  a: A;\n   parameters:\n    p = 1;\n    p = 2;\n}\n",
         "v.ned:6: error: name 'p' not unique\n"},
        // functions and their operand counts
        {"network n : T {\n parameters:\n  p = uniform(1, 2, 3, 4);\n}\n", "v.ned:3: error: function 'uniform' cannot take 4 operands\n"},
        {"network n : T {\n parameters:\n  p = uniform(1, 2, 3) + sin(1) + triang(1, 2, 3, 4) + genk_exponential(1, 2);\n}\n", ""},
        {"network n : T {\n parameters:\n  p = myfunc(1, 2, 3, 4) + other();\n}\n", ""},
        {"network n : T {\n parameters:\n  p = min(1) + max(1, 2, 3) + exponential();\n}\n",
         "v.ned:3: error: function 'min' cannot take 1 operands\n"
         "v.ned:3: error: function 'max' cannot take 3 operands\n"
         "v.ned:3: error: function 'exponential' cannot take 0 operands\n"},
        {"network n : T {\n parameters:\n  p = input(1, 2);\n  q = input(1, \"ok\");\n}\n",
         "v.ned:3: error: second argument to 'input()' must be a string literal (prompt text)\n"},
        // index
        {"module M {\n parameters:\n  n;\n submodules:\n  a: A[index];\n}\n", "v.ned:5: error: 'index' is not allowed here\n"},
        {"module M {\n submodules:\n  a: A;\n   parameters:\n    p = index;\n}\n",
         "v.ned:5: error: 'index' may only occur in a submodule vector's definition\n"},
        {"module M {\n submodules:\n  a: A[3];\n   parameters:\n    p = index * 2;\n   gatesizes:\n    g[index + 1];\n}\n", ""},
        {"module M {\n connections:\n  a.o --> b.i[index];\n}\n",
         "v.ned:3: error: 'index' may only occur in a submodule vector's definition\n"},
        // references to parameters and loop variables
        {"module M {\n parameters:\n  n;\n submodules:\n  a: A[n];\n   parameters:\n    p = q + ancestor r + ref n;\n}\n",
         "v.ned:7: error: compound module has no parameter named 'q'\n"},
        {"module M\n parameters:\n  n;\n connections:\n  for i=0..n do\n   a[i].o --> b[k].i;\n  endfor;\nendmodule\n",
         "v.ned:6: error: no compound module parameter or loop variable named 'k'\n"},
        {"network n : T {\n parameters:\n  p = whatever;\n}\n", ""},
        {"module M {\n submodules:\n  a: x like T;\n}\n", "v.ned:3: error: compound module has no parameter named 'x'\n"},
        {"module M {\n parameters:\n  x: string;\n submodules:\n  a: x like T;\n}\n", ""},
        {"module M {\n submodules:\n  a: A[2];\n connections:\n  a[0].o --> a[sizeof(a) - 1].i;\n}\n", ""},
        // constants
        {"network n : T {\n parameters:\n  p = 0x1F + 017 + 1.5e3 + 2s + 09;\n}\n", "v.ned:3: error: invalid integer constant '09'\n"},
        // message fields
        {"struct S {\n fields:\n  abstract int a;\n  int b[];\n}\n",
         "v.ned:3: error: a struct cannot have abstract fields\n"
         "v.ned:4: error: a struct cannot have dynamic array fields\n"},
        {"message M {\n fields:\n  abstract int a = 5;\n  b;\n  c = 1;\n  abstract d[] enum(E);\n  int e[];\n}\n",
         "v.ned:3: error: an abstract field cannot be assigned a default value\n"
         "v.ned:4: error: missing field type\n"
         "v.ned:6: error: an abstract field needs a type\n"
         "v.ned:6: error: cannot set array field of the base class\n"
         "v.ned:6: error: cannot specify enum for base class field\n"
         "v.ned:6: error: missing field type\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.errors, basicOnText(c.text)) << c.text;
}

// Builds operators and functions directly, which allows names and operand counts that NED source
// could not express, such as '-' with three operands or an operator called '@'.
TEST(NEDBasicValidatorTest, OperatorsAndFunctionsOnBuiltTrees)
{
    struct Case
    {
        const char *name;
        bool isOperator;
        // Number of operands to attach. All are the integer constant 1, which is why sizeof with
        // one operand fails for lacking an identifier and xmldoc with two fails for lacking string
        // literals.
        int operands;
        const char *errors;
    };
    const std::vector<Case> cases = {
        {"-", true, 3, "<operator>: error: operator '-' should have 1 or 2 operands, not 3\n"},
        {"-", true, 1, ""},
        {"!", true, 2, "<operator>: error: operator '!' should have 1 operand, not 2\n"},
        {"==", true, 1, "<operator>: error: operator '==' should have 2 operands, not 1\n"},
        {"?:", true, 2, "<operator>: error: operator '?:' should have 3 operands, not 2\n"},
        {"=", true, 2, ""},  // any piece of the operator texts passes
        {"?", true, 3, ""},
        {"@", true, 2, "<operator>: error: invalid operator '@'\n"},
        {"& &", true, 2, "<operator>: error: invalid operator '& &' (contains space)\n"},
        {"index", false, 1, "<function>: error: operator 'index' does not take arguments\n"
                            "<function>: error: 'index' may only occur in a submodule vector's definition\n"},
        {"sizeof", false, 0, "<function>: error: operator 'sizeof' takes one argument\n"},
        {"sizeof", false, 1, "<function>: error: argument of operator 'sizeof' should be an identifier\n"},
        {"input", false, 3, "<function>: error: operator 'input' takes 0, 1 or 2 arguments\n"},
        {"xmldoc", false, 0, "<function>: error: 'xmldoc()' takes 1 or 2 arguments\n"},
        {"xmldoc", false, 2, "<function>: error: 'xmldoc()' arguments must be string literals\n"},
    };
    for (const Case &c : cases) {
        // Only the node below is validated; the expression serves as its parent, for checks that
        // look upwards. No submodule encloses it, so 'index' draws a second message about its
        // place besides the one about its argument.
        ExpressionNode expr;
        expr.setTarget("value");
        NEDElement *node;
        if (c.isOperator)
            node = new OperatorNode(&expr);
        else
            node = new FunctionNode(&expr);
        // The two node classes are handled through the base pointer, so the name is set by
        // attribute name instead of through setName().
        node->setAttribute("name", c.name);
        for (int i = 0; i < c.operands; i++)
            makeConst(node, NED_CONST_INT, "1");
        EXPECT_EQ(c.errors, basic(node)) << c.name << "/" << c.operands;
    }

    // input() inside an operator is not a whole value
    ExpressionNode expr;
    auto *plus = new OperatorNode(&expr);
    plus->setName("+");
    makeConst(plus, NED_CONST_INT, "1");
    // The call has no arguments, which is an allowed count for input(), so its position under '+'
    // is the only thing left to report.
    auto *input = new FunctionNode(plus);
    input->setName("input");
    EXPECT_EQ("<function>: error: 'input()' occurs in wrong place\n", basic(&expr));
}

TEST(NEDBasicValidatorTest, ConstantsConnectionsAndExpressionTargets)
{
    struct ConstCase
    {
        int type;
        const char *value;
        const char *errors;
    };
    // An empty integer value passes this validator. A time value must already be a plain number:
    // 5400 is accepted, while 1h, still carrying its unit, is rejected.
    const std::vector<ConstCase> consts = {
        {NED_CONST_INT, "0x1f", ""},
        {NED_CONST_INT, "", ""},
        {NED_CONST_INT, "-12", ""},
        {NED_CONST_INT, "12ab", "<const>: error: invalid integer constant '12ab'\n"},
        {NED_CONST_REAL, "1.5e-3", ""},
        {NED_CONST_REAL, "1.5x", "<const>: error: invalid real constant '1.5x'\n"},
        {NED_CONST_TIME, "5400", ""},
        {NED_CONST_TIME, "1h", "<const>: error: invalid value for time constant '1h' (expected as real number)\n"},
        {NED_CONST_BOOL, "true", ""},
        {NED_CONST_BOOL, "yes", "<const>: error: bool constant should be 'true' or 'false'\n"},
        {NED_CONST_STRING, "anything at all", ""},
    };
    for (const ConstCase &c : consts) {
        // The node has no parent, which shows that constants are judged by type and value alone.
        ConstNode node;
        node.setType(c.type);
        node.setValue(c.value);
        EXPECT_EQ(c.errors, basic(&node)) << c.value;
    }

    // Both ends use '++', and the loop below then adds an explicit index to each. The two exclude
    // each other, so each end must be reported separately.
    ConnectionNode conn;
    conn.setSrcGate("o");
    conn.setSrcGatePlusplus(true);
    conn.setDestGate("i");
    conn.setDestGatePlusplus(true);
    for (const char *target : {"src-gate-index", "dest-gate-index", "bogus"}) {
        auto *e = new ExpressionNode(&conn);
        // The target names the attribute of the parent that the expression stands for, so an
        // unknown name leaves it belonging to nothing.
        e->setTarget(target);
        makeConst(e, NED_CONST_INT, "1");
    }
    // The expression's message comes before those of the connection that contains it, the reverse
    // of the parent-first order in the structure tests.
    EXPECT_EQ("<expression>: error: 'expression' element with invalid target attribute 'bogus'\n"
              "<connection>: error: wrong source gate: cannot have both gate index and '++' operator specified\n"
              "<connection>: error: wrong destination gate: cannot have both gate index and '++' operator specified\n",
              basic(&conn));

    // A loop variable needs both bounds as child expressions. Only the lower one is supplied, so
    // the missing 'to-value' is reported.
    LoopVarNode lv;
    lv.setParamName("i");
    auto *from = new ExpressionNode(&lv);
    from->setTarget("from-value");
    makeConst(from, NED_CONST_INT, "1");
    EXPECT_EQ("<loop-var>: error: expression-valued attribute 'to-value' not present in parsed form (missing 'expression' element)\n",
              basic(&lv));
}

// A node outside the surroundings it depends on is an internal error: the validator throws instead
// of just printing and carrying on.
TEST(NEDBasicValidatorTest, InternalErrorsThrow)
{
    // Calls the validator directly because an exception leaving validateTree() would skip the end
    // of its stderr capture, and the next capture would then fail. If nothing is thrown, the
    // returned message is empty and the search for the expected text fails.
    auto internalError = [](NEDElement *node) {
        clearNedErrors();
        NEDBasicValidator v;
        testing::internal::CaptureStderr();
        std::string msg;
        try {
            v.validate(node);
        }
        catch (NEDException *e) {
            // The exception arrives as a pointer that the handler must delete, so its message is
            // copied out first.
            msg = e->errorMessage();
            delete e;
        }
        std::string out = testing::internal::GetCapturedStderr();
        // The same text must be both printed and thrown, with only a newline added on stderr.
        EXPECT_EQ(msg + "\n", out);
        clearNedErrors();
        return msg;
    };
    IdentNode ident;
    ident.setName("k");
    EXPECT_NE(std::string::npos, internalError(&ident).find("<ident>: loop variable 'k' occurs outside for loop"));

    SubmoduleNode sub;
    // A like-parameter is looked up among the parameters of the enclosing compound module, so a
    // submodule standing alone has nowhere to look.
    sub.setLikeParam("t");
    EXPECT_NE(std::string::npos, internalError(&sub).find("<submodule>: occurs outside a compound-module"));

    // inside a for-loop the identifier is checked against its loop variables
    ForLoopNode loop;
    // Builds the chain for-loop, connection, expression, identifier. The loop declares no
    // variables, so 'k' cannot be found. With a loop present this is an ordinary error that is
    // printed without a throw, so the normal helper can be used.
    auto *conn = new ConnectionNode(&loop);
    auto *e = new ExpressionNode(conn);
    e->setTarget("src-gate-index");
    auto *k = new IdentNode(e);
    k->setName("k");
    EXPECT_EQ("<ident>: error: no loop variable named 'k' in enclosing for loop\n", basic(&loop));
}
