/*
 * Carries out the steps of the NED grammar: each function turns a recognised construct into
 * elements, attributes and comments of the tree. The parse context carries the state between
 * calls, such as the open connection, loop or parameter that later pieces attach to, so begin and
 * end functions must be called in pairs and in source order. Expressions are built bottom-up as
 * floating nodes until addExpression() gives them to their owner or keeps only their source text.
 * Problems are reported and counted in the context, and parsing goes on.
 */
#include "ned/nedgrammaractions.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ned/nedelementfactory.h"
#include "ned/nederror.h"
#include "ned/nedparser.h"
#include "sim/cvxstring.h"
#include "sim/simtime.h"

// The message is formatted here first so that the file and line can go in front of it. The line is
// the context's current one, which may lie beyond the start of the construct being reported.
void nedParseError(NEDParseContext *ctx, const char *format, ...)
{
    char msg[1024];
    va_list va;
    va_start(va, format);
    vsnprintf(msg, sizeof(msg), format, va);
    va_end(va);
    nedError(nullptr, "%s:%d: %s", ctx->filename.c_str(), ctx->line, msg);
    ctx->errors++;
}

// Copies a token into block storage and returns a terminated string that stays put while the
// context keeps its blocks. The source text needs no terminator, since exactly len bytes are read.
const char *NEDParseContext::keepToken(const char *text, size_t len)
{
    // The extra byte is for the terminator. A new 65536-byte block that takes a 5-character token
    // has 65530 bytes left. A token too big for that size gets a block of exactly its own length,
    // and whatever was left in the previous block is not used again.
    if (len + 1 > tokenroom) {
        size_t size = std::max<size_t>(len + 1, 64 * 1024);
        tokenblocks.emplace_back(new char[size]);
        tokenfree = tokenblocks.back().get();
        tokenroom = size;
    }
    char *p = tokenfree;
    memcpy(p, text, len);
    p[len] = '\0';
    tokenfree += len + 1;
    tokenroom -= len + 1;
    return p;
}

// A node without a parent is recorded in floating, so that the context still knows of it if the
// parse stops early. Nothing here takes the entry out when appendChild() later gives the node a
// parent, so being in that list does not mean that a node is still loose.
NEDElement *createElement(NEDParseContext *ctx, int tagcode, NEDElement *parent, int line)
{
    NEDElement *node = NEDElementFactory::instance()->createElement(tagcode);
    setSourceLine(ctx, node, line);
    if (parent)
        parent->appendChild(node);
    else
        ctx->floating.push_back(node);
    return node;
}

void setSourceLine(NEDParseContext *ctx, NEDElement *node, int line)
{
    // a region before the first token (an empty file's) still names a line of the file
    if (line <= 0)
        line = 1;
    // "file:line", made once per line: a line holds many elements
    static std::string loc;
    static const NEDParseContext *locctx = nullptr;
    static int locline = 0;
    // A later context can occupy the same address as an earlier one, so the pointer and line alone
    // do not show that the cached text is current; the file name is compared as well.
    if (locctx != ctx || locline != line || loc.compare(0, ctx->filename.size(), ctx->filename) != 0) {
        char num[16];
        loc.assign(ctx->filename);
        loc += ':';
        // to_chars() writes no terminator, so the end pointer it returns marks where the digits
        // stop.
        loc.append(num, std::to_chars(num, num + sizeof(num), line).ptr);
        locctx = ctx;
        locline = line;
    }
    // The element keeps a pooled copy, which is why this static buffer can be overwritten for the
    // next line.
    node->setSourceLocation(loc.c_str());
}

// ---- comments and source text

void setRightComment(NEDParseContext *ctx, NEDElement *node, const NEDSourceRegion &pos)
{
    int index = node->findAttribute("right-comment");
    if (index >= 0)
        node->setAttribute(index, ctx->buffer->trailingComment(pos).c_str());
}

void setComments(NEDParseContext *ctx, NEDElement *node, const NEDSourceRegion &pos)
{
    int index = node->findAttribute("banner-comment");
    if (index >= 0)
        node->setAttribute(index, ctx->buffer->bannerComment(pos).c_str());
    setRightComment(ctx, node, pos);
}

void setTrailingComment(NEDParseContext *ctx, NEDElement *node, const NEDSourceRegion &pos)
{
    int index = node->findAttribute("trailing-comment");
    if (index >= 0)
        node->setAttribute(index, ctx->buffer->trailingComment(pos).c_str());
}

// Meant for when pos covers the whole definition, because that region is what gets stored as
// source code. Setting by name is harmless for an element that has no such attribute.
void endDefinition(NEDParseContext *ctx, NEDElement *node, const NEDSourceRegion &pos)
{
    setTrailingComment(ctx, node, pos);
    if (ctx->keepSource)
        node->setAttribute("source-code", ctx->buffer->get(pos).c_str());
}

// Removes one enclosing pair of quotes and nothing else: escape sequences inside stay as written.
// The length test keeps a lone quote from counting as both the opening and the closing one.
std::string unquote(const char *s)
{
    size_t len = strlen(s);
    if (len >= 2 && s[0] == '"' && s[len - 1] == '"')
        return std::string(s + 1, len - 2);
    return s;
}

// "{{}}" gives an empty body, while text lacking either pair of braces comes back whole.
std::string cplusplusBody(const char *s)
{
    size_t len = strlen(s);
    if (len >= 4 && strncmp(s, "{{", 2) == 0 && strcmp(s + len - 2, "}}") == 0)
        return std::string(s + 2, len - 4);
    return s;
}

// ---- declarations

void addParam(NEDParseContext *ctx, const char *name, const char *datatype, const NEDSourceRegion &pos)
{
    NEDElement *param = createElement(ctx, NED_PARAM, ctx->params, pos.first_line);
    param->setAttribute("name", name);
    param->setAttribute("data-type", datatype);
    setComments(ctx, param, pos);
}

// The direction comes from the context, so gatedir must be set before the gates of a section are
// added.
void addGate(NEDParseContext *ctx, const char *name, bool isvector, const NEDSourceRegion &pos)
{
    GateNode *gate = static_cast<GateNode *>(createElement(ctx, NED_GATE, ctx->gates, pos.first_line));
    gate->setName(name);
    gate->setDirection(ctx->gatedir);
    gate->setIsVector(isvector);
    setComments(ctx, gate, pos);
}

void addDisplayString(NEDParseContext *ctx, NEDElement *parent, const char *str, const NEDSourceRegion &pos)
{
    NEDElement *node = createElement(ctx, NED_DISPLAY_STRING, parent, pos.first_line);
    node->setAttribute("value", unquote(str).c_str());
    setComments(ctx, node, pos);
}

// The new element stays in the context because its value is parsed afterwards; endSubstparam()
// attaches that value to it.
void beginSubstparam(NEDParseContext *ctx, const char *name, int line)
{
    ctx->substparam = createElement(ctx, NED_SUBSTPARAM, ctx->substparams, line);
    ctx->substparam->setAttribute("name", name);
}

void endSubstparam(NEDParseContext *ctx, NEDElement *expr, const NEDSourceRegion &exprpos, const NEDSourceRegion &pos)
{
    addExpression(ctx, ctx->substparam, "value", expr, exprpos);
    setComments(ctx, ctx->substparam, pos);
}

// Enforces the order of sections in a submodule when flatSubmodules is set; otherwise it accepts
// everything. Phases may repeat or skip ahead but not go back: from 2, phase 3 is accepted, and
// then 2 is refused. Phase 4 is the exception and cannot follow itself. A negative submodPhase
// refuses every request.
bool enterSubmodPhase(NEDParseContext *ctx, int phase, const char *tokname)
{
    if (!ctx->flatSubmodules)
        return true;
    bool ok;
    if (phase == -2)  // a parameter assignment needs an open parameters block
        ok = ctx->submodPhase == 2;
    else
        ok = ctx->submodPhase >= 0 && phase >= ctx->submodPhase && !(phase == 4 && ctx->submodPhase == 4);
    if (!ok) {
        nedParseError(ctx, "syntax error, unexpected %s", tokname);
        return false;
    }
    // The special value -2 only asks whether parameters are allowed and must not overwrite the
    // current phase.
    if (phase >= 0)
        ctx->submodPhase = phase;
    return true;
}

// ---- connections

void beginConnection(NEDParseContext *ctx)
{
    // the lookahead that started the connection is its first token; endConnection() makes sure
    ctx->conn = createElement(ctx, NED_CONNECTION, ctx->forloop ? ctx->forloop : ctx->conns, ctx->line);
}

static void swapAttributes(NEDElement *node, const char *a, const char *b)
{
    // Both values are copied before either is set, because the first setAttribute() may overwrite
    // the text that a returned pointer refers to. Both attributes must exist on the node, as a
    // null pointer cannot initialise a string.
    std::string va = node->attribute(a);
    std::string vb = node->attribute(b);
    node->setAttribute(a, vb.c_str());
    node->setAttribute(b, va.c_str());
}

// The ends are filled in as they are read, left one first. For "a.in <-- b.out" the source is
// therefore a.in until the swap makes it b.out; arrow-direction records how it was written.
void endConnection(NEDParseContext *ctx, bool leftarrow, const NEDSourceRegion &pos)
{
    NEDElement *conn = ctx->conn;
    if (leftarrow) {
        // the source is always the sending side
        swapAttributes(conn, "src-module", "dest-module");
        swapAttributes(conn, "src-module-index", "dest-module-index");
        swapAttributes(conn, "src-gate", "dest-gate");
        swapAttributes(conn, "src-gate-plusplus", "dest-gate-plusplus");
        swapAttributes(conn, "src-gate-index", "dest-gate-index");
        // Parsed index expressions are children that name their attribute in target, so swapping
        // attribute text does not move them; their targets have to be exchanged too.
        for (NEDElement *child = conn->firstChildWithTag(NED_EXPRESSION); child; child = child->nextSiblingWithTag(NED_EXPRESSION)) {
            ExpressionNode *expr = static_cast<ExpressionNode *>(child);
            static const char *const pairs[][2] = {
                {"src-module-index", "dest-module-index"},
                {"src-gate-index", "dest-gate-index"},
            };
            for (const auto &pair : pairs) {
                if (strcmp(expr->target(), pair[0]) == 0) {
                    expr->setTarget(pair[1]);
                    // Leaving the loop here is essential: after src-gate-index has become
                    // dest-gate-index, the next test would match and turn it back.
                    break;
                }
                if (strcmp(expr->target(), pair[1]) == 0) {
                    expr->setTarget(pair[0]);
                    break;
                }
            }
        }
        conn->setAttribute("arrow-direction", "left");
    }
    else {
        conn->setAttribute("arrow-direction", "right");
    }
    // Replaces the provisional line from beginConnection(), which came from the lookahead token,
    // with the first line of the finished region.
    setSourceLine(ctx, conn, pos.first_line);
    setComments(ctx, conn, pos);
}

void addConnAttr(NEDParseContext *ctx, const char *name, int line, NEDElement *expr, const NEDSourceRegion &exprpos)
{
    NEDElement *attr = createElement(ctx, NED_CONN_ATTR, ctx->conn, line);
    attr->setAttribute("name", name);
    addExpression(ctx, attr, "value", expr, exprpos);
}

void endForLoop(NEDParseContext *ctx, const NEDSourceRegion &pos)
{
    setTrailingComment(ctx, ctx->forloop, pos);
    // From here on connections go to the section again, and the loop variables' names are read as
    // parameter references.
    ctx->forloop = nullptr;
    ctx->loopvars.clear();
}

// ---- message definitions

void addDecl(NEDParseContext *ctx, int tagcode, const char *name, const NEDSourceRegion &pos)
{
    NEDElement *node = createElement(ctx, tagcode, ctx->nedfile, pos.first_line);
    node->setAttribute("name", name);
    setComments(ctx, node, pos);
    setTrailingComment(ctx, node, pos);
}

void addEnumField(NEDParseContext *ctx, const char *name, const char *value, const NEDSourceRegion &pos)
{
    NEDElement *node = createElement(ctx, NED_ENUM_FIELD, ctx->enumfields, pos.first_line);
    node->setAttribute("name", name);
    node->setAttribute("value", value);
    setComments(ctx, node, pos);
}

void beginMessage(NEDParseContext *ctx, int tagcode, const char *name, int line)
{
    ctx->msgnode = createElement(ctx, tagcode, ctx->nedfile, line);
    ctx->msgnode->setAttribute("name", name);
}

// ---- expressions

void addExpression(NEDParseContext *ctx, NEDElement *owner, const char *target, NEDElement *expr, const NEDSourceRegion &exprpos)
{
    ctx->exprdepth.erase(expr);  // complete: never an operand
    if (ctx->parseExpressions) {
        NEDElement *wrapper = createElement(ctx, NED_EXPRESSION, owner, exprpos.first_line);
        wrapper->setAttribute("target", target);
        wrapper->appendChild(expr);
    }
    else {
        // the parsed form stays floating and goes with the parse
        owner->setAttribute(target, ctx->buffer->get(exprpos).c_str());
    }
}

// Records the depth of a new operator or function element from its operands';
// past the limit it reports the error once and tells the grammar to stop.
static void noteDepth(NEDParseContext *ctx, NEDElement *node)
{
    // An operator on plain names has depth 1: a+b is 1, (a+b)*c is 2, and a function call around
    // that is 3. The deepest operand decides, not the number of operands.
    int depth = 1;  // operands that are neither operators nor functions count for nothing
    for (NEDElement *operand = node->firstChild(); operand; operand = operand->nextSibling()) {
        // an operand is an operand once: its entry goes, so that the table
        // holds only the expressions being built and stays small
        auto it = ctx->exprdepth.find(operand);
        if (it != ctx->exprdepth.end()) {
            depth = std::max(depth, it->second + 1);
            ctx->exprdepth.erase(it);
        }
    }
    ctx->exprdepth[node] = depth;
    // The flag limits the report to one, since every operator further out would exceed the limit
    // as well.
    if (depth > NEDParser::MAX_EXPRESSION_DEPTH && !ctx->exprTooDeep) {
        ctx->exprTooDeep = true;
        nedParseError(ctx, "expression nested too deeply (more than %d levels of operators and function calls)",
                      (int)NEDParser::MAX_EXPRESSION_DEPTH);
    }
}

NEDElement *createOperator(NEDParseContext *ctx, int line, const char *op, NEDElement *a, NEDElement *b, NEDElement *c)
{
    NEDElement *node = createElement(ctx, NED_OPERATOR, nullptr, line);
    node->setAttribute("name", op);
    // Null operands are skipped, so a unary operator simply has one child. The order of the
    // children is the order of the operands.
    for (NEDElement *operand : {a, b, c})
        if (operand)
            node->appendChild(operand);
    noteDepth(ctx, node);
    return node;
}

NEDElement *createFunction(NEDParseContext *ctx, int line, const char *name, NEDElement *a, NEDElement *b, NEDElement *c,
                           NEDElement *d)
{
    NEDElement *node = createElement(ctx, NED_FUNCTION, nullptr, line);
    node->setAttribute("name", name);
    for (NEDElement *operand : {a, b, c, d})
        if (operand)
            node->appendChild(operand);
    noteDepth(ctx, node);
    return node;
}

NEDElement *createParamRef(NEDParseContext *ctx, int line, const char *name, bool isref, bool isancestor)
{
    ParamRefNode *node = static_cast<ParamRefNode *>(createElement(ctx, NED_PARAM_REF, nullptr, line));
    node->setParamName(name);
    node->setIsRef(isref);
    node->setIsAncestor(isancestor);
    return node;
}

NEDElement *createIdent(NEDParseContext *ctx, int line, const char *name)
{
    NEDElement *node = createElement(ctx, NED_IDENT, nullptr, line);
    node->setAttribute("name", name);
    return node;
}

// A name counts as a loop variable only while a for loop is open; elsewhere the same name becomes
// a plain parameter reference.
NEDElement *createIdentOrParamRef(NEDParseContext *ctx, int line, const char *name)
{
    if (ctx->forloop && std::find(ctx->loopvars.begin(), ctx->loopvars.end(), name) != ctx->loopvars.end())
        return createIdent(ctx, line, name);
    return createParamRef(ctx, line, name, false, false);
}

NEDElement *createConst(NEDParseContext *ctx, int line, int type, const char *text, const char *value)
{
    ConstNode *node = static_cast<ConstNode *>(createElement(ctx, NED_CONST, nullptr, line));
    node->setType(type);
    node->setText(text);
    node->setValue(value);
    return node;
}

NEDElement *createTimeConst(NEDParseContext *ctx, const NEDSourceRegion &pos)
{
    std::string text = ctx->buffer->get(pos);
    simtime_t t = strToSimtime(text.c_str());
    std::string value;
    // A negative result means that the text could not be converted. The constant is still created,
    // with value -1, so that the grammar has an operand to go on with, while the error count
    // records the failure.
    if (t < 0) {
        nedParseError(ctx, "invalid time constant '%.100s'", text.c_str());
        value = "-1";
    }
    else {
        // the builder reads the value text back: it must give the very same number
        value = cvx_dtostr(t);
    }
    return createConst(ctx, pos.first_line, NED_CONST_TIME, text.c_str(), value.c_str());
}

// Folds the sign into a numeric constant: 5 gets the value "-5" while its text stays "5", and no
// operator level is added. For other constants an error is reported and the operand is returned
// unchanged; anything that is not a constant is wrapped in an operator.
NEDElement *unaryMinus(NEDParseContext *ctx, int line, NEDElement *operand)
{
    if (operand->tagCode() != NED_CONST)
        return createOperator(ctx, line, "-", operand);
    ConstNode *c = static_cast<ConstNode *>(operand);
    if (c->type() == NED_CONST_INT || c->type() == NED_CONST_REAL) {
        c->setValue((std::string("-") + c->value()).c_str());
    }
    else {
        nedParseError(ctx, "unary minus not accepted before '%.100s'", c->value());
    }
    return operand;
}
