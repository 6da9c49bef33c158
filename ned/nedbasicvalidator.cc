/*
 * Checks a parsed NED tree for mistakes that show in the elements themselves and their
 * surroundings, and reports them through nedError. The work is split into validateElement
 * overloads by element kind; an empty body means that this pass tests nothing on that kind. Shared
 * rules sit in checkUniqueness, for repeated names among siblings, and checkExpressionAttributes,
 * for the expression children that hold parsed attribute values. Reporting does not end a method,
 * so one element can yield several errors, and a return follows where later tests would make no
 * sense.
 */
#include "ned/nedbasicvalidator.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "ned/nederror.h"

namespace {

bool contains(std::initializer_list<const char *> list, const char *s)
{
    for (const char *item : list)
        if (strcmp(item, s) == 0)
            return true;
    return false;
}

// The `param` of that name in the first parameters block of a compound module.
NEDElement *findParam(NEDElement *compound, const char *name)
{
    // A compound module without a parameters block gives null, the same result as an unknown name.
    NEDElement *params = compound->firstChildWithTag(NED_PARAMS);
    return params ? params->firstChildWithAttribute(NED_PARAM, "name", name) : nullptr;
}

// Operand counts of the functions known by name; others are resolved when
// the network is built.
struct FunctionArity
{
    const char *name;
    // Both limits are inclusive: uniform, with 2 and 3, accepts two or three operands.
    int minargs;
    int maxargs;
};

const FunctionArity knownFunctions[] = {
    {"fabs", 1, 1}, {"acos", 1, 1}, {"asin", 1, 1}, {"atan", 1, 1}, {"sin", 1, 1}, {"cos", 1, 1}, {"tan", 1, 1},
    {"ceil", 1, 1}, {"floor", 1, 1}, {"exp", 1, 1}, {"sqrt", 1, 1}, {"log", 1, 1}, {"log10", 1, 1},
    {"fmod", 2, 2}, {"atan2", 2, 2}, {"hypot", 2, 2}, {"pow", 2, 2}, {"min", 2, 2}, {"max", 2, 2},
    {"exponential", 1, 2}, {"chi_square", 1, 2}, {"student_t", 1, 2}, {"bernoulli", 1, 2}, {"geometric", 1, 2},
    {"poisson", 1, 2},
    {"uniform", 2, 3}, {"normal", 2, 3}, {"truncnormal", 2, 3}, {"gamma_d", 2, 3}, {"beta", 2, 3}, {"erlang_k", 2, 3},
    {"cauchy", 2, 3}, {"lognormal", 2, 3}, {"weibull", 2, 3}, {"intuniform", 2, 3}, {"binomial", 2, 3},
    {"negbinomial", 2, 3},
    {"triang", 3, 4}, {"pareto_shifted", 3, 4}, {"hypergeometric", 3, 4},
    {"genk_uniform", 3, 3}, {"genk_intuniform", 3, 3}, {"genk_normal", 3, 3}, {"genk_truncnormal", 3, 3},
    {"genk_exponential", 2, 2},
};

bool isStringConst(NEDElement *node)
{
    // The tag test has to come first, as it makes the cast valid.
    return node->tagCode() == NED_CONST && static_cast<ConstNode *>(node)->type() == NED_CONST_STRING;
}

}  // namespace

void NEDBasicValidator::checkUniqueness(NEDElement *node, int childtag, const char *keyattr)
{
    // Each earlier child with the same key gives one report on the later
    // child; counting them keeps long lists linear.
    std::unordered_map<std::string, int> seen;
    for (NEDElement *child = node->firstChildWithTag(childtag); child; child = child->nextSiblingWithTag(childtag)) {
        const char *key = child->attribute(keyattr);
        // An element without the attribute takes no part in the comparison.
        if (!key)
            continue;
        // A new key starts at 0. Three children called a give 0, 1 and 2 reports, three in total,
        // one for each clashing pair.
        int &earlier = seen[key];
        for (int i = 0; i < earlier; i++)
            nedError(child, "name '%s' not unique", key);
        earlier++;
    }
}

void NEDBasicValidator::checkExpressionAttributes(NEDElement *node, std::initializer_list<const char *> attrs,
                                                  std::initializer_list<const char *> required)
{
    for (NEDElement *child = node->firstChildWithTag(NED_EXPRESSION); child; child = child->nextSiblingWithTag(NED_EXPRESSION)) {
        const char *target = static_cast<ExpressionNode *>(child)->target();
        if (!contains(attrs, target))
            nedError(child, "'expression' element with invalid target attribute '%s'", target);
    }
    // A missing expression has no element of its own, so the report goes to the owner. Names in
    // attrs but not in required are optional.
    for (const char *attr : required) {
        if (!node->firstChildWithAttribute(NED_EXPRESSION, "target", attr))
            nedError(node, "expression-valued attribute '%s' not present in parsed form (missing 'expression' element)", attr);
    }
}

// ---- the element kinds, in descending tag-code order

void NEDBasicValidator::validateElement(UnknownNode *node)
{
}

void NEDBasicValidator::validateElement(PropertyNode *node)
{
}

void NEDBasicValidator::validateElement(PropertiesNode *node)
{
}

void NEDBasicValidator::validateElement(FieldNode *node)
{
    // The parent is the block of fields; the struct, class or message is one level further up.
    NEDElement *owner = node->parent() ? node->parent()->parent() : nullptr;
    bool inStruct = owner && owner->tagCode() == NED_STRUCT;
    bool hasDefault = *node->defaultValue() != '\0';
    // The tests are independent, so an abstract struct field with a default gets two reports.
    if (node->isAbstract() && inStruct)
        nedError(node, "a struct cannot have abstract fields");
    if (node->isAbstract() && hasDefault)
        nedError(node, "an abstract field cannot be assigned a default value");
    // isVector with an empty vectorSize means an array declared without a size.
    if (node->isVector() && !*node->vectorSize() && inStruct)
        nedError(node, "a struct cannot have dynamic array fields");
    if (!*node->dataType()) {
        // no type: the field assigns a value to a field of the base class
        if (node->isAbstract())
            nedError(node, "an abstract field needs a type");
        if (node->isVector())
            nedError(node, "cannot set array field of the base class");
        if (*node->enumName())
            nedError(node, "cannot specify enum for base class field");
        if (!hasDefault)
            nedError(node, "missing field type");
    }
}

void NEDBasicValidator::validateElement(FieldsNode *node)
{
}

void NEDBasicValidator::validateElement(StructNode *node)
{
}

void NEDBasicValidator::validateElement(ClassNode *node)
{
}

void NEDBasicValidator::validateElement(MessageNode *node)
{
}

void NEDBasicValidator::validateElement(EnumFieldNode *node)
{
}

void NEDBasicValidator::validateElement(EnumFieldsNode *node)
{
}

void NEDBasicValidator::validateElement(EnumNode *node)
{
}

void NEDBasicValidator::validateElement(EnumDeclNode *node)
{
}

void NEDBasicValidator::validateElement(MessageDeclNode *node)
{
}

void NEDBasicValidator::validateElement(ClassDeclNode *node)
{
}

void NEDBasicValidator::validateElement(StructDeclNode *node)
{
}

void NEDBasicValidator::validateElement(CplusplusNode *node)
{
}

void NEDBasicValidator::validateElement(ConstNode *node)
{
    const char *value = node->value();
    // An empty value is left alone. The number parsers would accept it anyway, as they stop at the
    // terminator, but the bool test would reject it.
    if (!*value)
        return;
    char *end = nullptr;
    switch (node->type()) {
        case NED_CONST_BOOL:
            if (strcmp(value, "true") != 0 && strcmp(value, "false") != 0)
                nedError(node, "bool constant should be 'true' or 'false'");
            break;
        // Base 0 takes decimal, 0x and leading-zero octal forms. The text is valid if parsing
        // stops at the terminator: 0x1F does, while 09 stops at the 9, which is no octal digit.
        case NED_CONST_INT:
            (void)strtol(value, &end, 0);
            if (*end)
                nedError(node, "invalid integer constant '%s'", value);
            break;
        case NED_CONST_REAL:
            (void)strtod(value, &end);
            if (*end)
                nedError(node, "invalid real constant '%s'", value);
            break;
        // A unit suffix is rejected: 10ms stops at the m.
        case NED_CONST_TIME:
            (void)strtod(value, &end);
            if (*end)
                nedError(node, "invalid value for time constant '%s' (expected as real number)", value);
            break;
        default:
            break;
    }
}

// Resolves an identifier as a loop variable, the one exception being the argument of sizeof.
void NEDBasicValidator::validateElement(IdentNode *node)
{
    NEDElement *parent = node->parent();
    if (parent && parent->tagCode() == NED_FUNCTION && strcmp(static_cast<FunctionNode *>(parent)->name(), "sizeof") == 0)
        return;  // names a gate
    NEDElement *loop = node->parentWithTag(NED_FOR_LOOP);
    // An identifier with no loop around it counts as a malformed tree, hence the internal error
    // instead of an ordinary report.
    if (!loop)
        NED_INTERNAL_ERROR(node, "loop variable '%s' occurs outside for loop", node->name());
    if (!loop->firstChildWithAttribute(NED_LOOP_VAR, "param-name", node->name()))
        nedError(node, "no loop variable named '%s' in enclosing for loop", node->name());
}

void NEDBasicValidator::validateElement(ParamRefNode *node)
{
    checkExpressionAttributes(node, {"module-index", "param-index"}, {});
    // A parameter of another module, or one reached through an ancestor, is not looked up in this
    // compound module.
    if (*node->module() || node->isAncestor())
        return;
    // A bare name in a network's parameter values lies in no compound module;
    // whether it names anything can only be seen when the network is built.
    NEDElement *compound = node->parentWithTag(NED_COMPOUND_MODULE);
    if (!compound || findParam(compound, node->paramName()))
        return;
    // The failure is the same; inside a loop the text also mentions loop variables, since the name
    // may have been meant as one.
    if (node->parentWithTag(NED_FOR_LOOP))
        nedError(node, "no compound module parameter or loop variable named '%s'", node->paramName());
    else
        nedError(node, "compound module has no parameter named '%s'", node->paramName());
}

// index, sizeof, input and xmldoc have rules of their own and return before the table; other names
// are checked for operand count alone.
void NEDBasicValidator::validateElement(FunctionNode *node)
{
    const char *name = node->name();
    int args = node->numChildren();
    if (strcmp(name, "index") == 0) {
        if (args > 0)
            nedError(node, "operator 'index' does not take arguments");
        NEDElement *expr = node->parentWithTag(NED_EXPRESSION);
        NEDElement *submod = (expr ? expr : node)->parentWithTag(NED_SUBMODULE);
        // Without a vector-size expression the submodule is a single module and has no index. An
        // expression directly below the submodule, such as vector-size itself, is refused as well,
        // because an index makes sense only once the size is known; one nested deeper, such as a
        // parameter value, is allowed.
        if (!submod || !submod->firstChildWithAttribute(NED_EXPRESSION, "target", "vector-size"))
            nedError(node, "'index' may only occur in a submodule vector's definition");
        else if (expr && expr->parent() == submod)
            nedError(node, "'index' is not allowed here");
        return;
    }
    if (strcmp(name, "sizeof") == 0) {
        // The count is tested first, so firstChild exists when its tag is read.
        if (args != 1)
            nedError(node, "operator 'sizeof' takes one argument");
        else if (node->firstChild()->tagCode() != NED_IDENT)
            nedError(node, "argument of operator 'sizeof' should be an identifier");
        return;
    }
    if (strcmp(name, "input") == 0) {
        if (args > 2)
            nedError(node, "operator 'input' takes 0, 1 or 2 arguments");
        if (args == 2 && !isStringConst(node->lastChild()))
            nedError(node, "second argument to 'input()' must be a string literal (prompt text)");
        // input() has to be the whole expression: in input(5) + 1 its parent is the operator,
        // which is an error.
        if (!node->parent() || node->parent()->tagCode() != NED_EXPRESSION)
            nedError(node, "'input()' occurs in wrong place");
        return;
    }
    if (strcmp(name, "xmldoc") == 0) {
        if (args < 1 || args > 2) {
            nedError(node, "'xmldoc()' takes 1 or 2 arguments");
            return;
        }
        for (NEDElement *arg = node->firstChild(); arg; arg = arg->nextSibling()) {
            if (!isStringConst(arg)) {
                nedError(node, "'xmldoc()' arguments must be string literals");
                // One report is enough, however many arguments are not literals.
                break;
            }
        }
        return;
    }
    bool known = false;
    // A match with the wrong count does not stop the search, so the table could hold a second
    // entry for a name with another range.
    for (const FunctionArity &f : knownFunctions) {
        if (strcmp(f.name, name) == 0) {
            known = true;
            if (args >= f.minargs && args <= f.maxargs)
                return;
        }
    }
    // Unlisted names pass in silence; pow with three operands is reported.
    if (known)
        nedError(node, "function '%s' cannot take %d operands", name, args);
}

void NEDBasicValidator::validateElement(OperatorNode *node)
{
    const char *name = node->name();
    // The texts searched below use spaces as separators, so a name such as '! ~' would otherwise
    // be found in them.
    if (strchr(name, ' ')) {
        nedError(node, "invalid operator '%s' (contains space)", name);
        return;
    }
    // The order of the texts matters. A plain ! is also part of != in the long list, so the
    // one-operand text must be tried first; != itself is not found in '! ~' and goes on to the
    // list, where two operands are required.
    int args = node->numChildren();
    // looked up by substring, so any piece of these texts passes with the
    // arity of the first text that holds it
    if (strstr("! ~", name)) {
        if (args != 1)
            nedError(node, "operator '%s' should have 1 operand, not %d", name, args);
    }
    else if (strstr("-", name)) {
        // Minus is both a sign and a subtraction, so it has a text of its own.
        if (args != 1 && args != 2)
            nedError(node, "operator '%s' should have 1 or 2 operands, not %d", name, args);
    }
    else if (strstr("+ * / % ^ == != > >= < <= && || ## & | # << >>", name)) {
        if (args != 2)
            nedError(node, "operator '%s' should have 2 operands, not %d", name, args);
    }
    else if (strstr("?:", name)) {
        if (args != 3)
            nedError(node, "operator '%s' should have 3 operands, not %d", name, args);
    }
    else {
        nedError(node, "invalid operator '%s'", name);
    }
}

void NEDBasicValidator::validateElement(ExpressionNode *node)
{
}

void NEDBasicValidator::validateElement(DisplayStringNode *node)
{
}

void NEDBasicValidator::validateElement(LoopVarNode *node)
{
    checkExpressionAttributes(node, {"from-value", "to-value"}, {"from-value", "to-value"});
}

void NEDBasicValidator::validateElement(ForLoopNode *node)
{
    checkUniqueness(node, NED_LOOP_VAR, "param-name");
}

void NEDBasicValidator::validateElement(ConnAttrNode *node)
{
    checkExpressionAttributes(node, {"value"}, {"value"});
}

void NEDBasicValidator::validateElement(ConnectionNode *node)
{
    checkExpressionAttributes(node, {"condition", "src-module-index", "src-gate-index", "dest-module-index", "dest-gate-index"}, {});
    // The ++ form picks the gate by itself, so an explicit index would contradict it; the two ends
    // are tested separately and can both be reported.
    if (node->srcGatePlusplus() && node->firstChildWithAttribute(NED_EXPRESSION, "target", "src-gate-index"))
        nedError(node, "wrong source gate: cannot have both gate index and '++' operator specified");
    if (node->destGatePlusplus() && node->firstChildWithAttribute(NED_EXPRESSION, "target", "dest-gate-index"))
        nedError(node, "wrong destination gate: cannot have both gate index and '++' operator specified");
}

void NEDBasicValidator::validateElement(ConnectionsNode *node)
{
}

void NEDBasicValidator::validateElement(SubstmachineNode *node)
{
}

void NEDBasicValidator::validateElement(SubstmachinesNode *node)
{
    checkExpressionAttributes(node, {"condition"}, {});
}

void NEDBasicValidator::validateElement(GatesizeNode *node)
{
    checkExpressionAttributes(node, {"vector-size"}, {});
}

// Uniqueness is checked within one block; a name may return in another block, which can carry its
// own condition.
void NEDBasicValidator::validateElement(GatesizesNode *node)
{
    checkUniqueness(node, NED_GATESIZE, "name");
    checkExpressionAttributes(node, {"condition"}, {});
}

void NEDBasicValidator::validateElement(SubstparamNode *node)
{
    checkExpressionAttributes(node, {"value"}, {"value"});
}

void NEDBasicValidator::validateElement(SubstparamsNode *node)
{
    checkUniqueness(node, NED_SUBSTPARAM, "name");
    checkExpressionAttributes(node, {"condition"}, {});
}

void NEDBasicValidator::validateElement(SubmoduleNode *node)
{
    checkExpressionAttributes(node, {"vector-size"}, {});
    // likeParam names the parameter that supplies the module type, so the enclosing compound
    // module has to declare it.
    if (!*node->likeParam())
        return;
    NEDElement *compound = node->parentWithTag(NED_COMPOUND_MODULE);
    if (!compound)
        NED_INTERNAL_ERROR(node, "occurs outside a compound-module");
    if (!findParam(compound, node->likeParam()))
        nedError(node, "compound module has no parameter named '%s'", node->likeParam());
}

void NEDBasicValidator::validateElement(SubmodulesNode *node)
{
    checkUniqueness(node, NED_SUBMODULE, "name");
}

void NEDBasicValidator::validateElement(MachineNode *node)
{
}

void NEDBasicValidator::validateElement(MachinesNode *node)
{
    checkUniqueness(node, NED_MACHINE, "name");
}

void NEDBasicValidator::validateElement(GateNode *node)
{
}

void NEDBasicValidator::validateElement(GatesNode *node)
{
    checkUniqueness(node, NED_GATE, "name");
}

void NEDBasicValidator::validateElement(ParamNode *node)
{
}

// findParam returns a single match for a name, so a repeated declaration would stay hidden from
// the lookups.
void NEDBasicValidator::validateElement(ParamsNode *node)
{
    checkUniqueness(node, NED_PARAM, "name");
}

// The blocks inside are elements with overloads of their own, so duplicates are looked for there,
// not here.
void NEDBasicValidator::validateElement(CompoundModuleNode *node)
{
}

void NEDBasicValidator::validateElement(SimpleModuleNode *node)
{
}

void NEDBasicValidator::validateElement(NetworkNode *node)
{
}

void NEDBasicValidator::validateElement(ChannelAttrNode *node)
{
    checkExpressionAttributes(node, {"value"}, {"value"});
}

// Covers repeated attributes; the presence of a value is checked in the ChannelAttrNode overload.
void NEDBasicValidator::validateElement(ChannelNode *node)
{
    checkUniqueness(node, NED_CHANNEL_ATTR, "name");
}

void NEDBasicValidator::validateElement(ImportedFileNode *node)
{
}

void NEDBasicValidator::validateElement(ImportNode *node)
{
}

void NEDBasicValidator::validateElement(NedFileNode *node)
{
}

void NEDBasicValidator::validateElement(NedFilesNode *node)
{
}
