// Tree-building helpers called from the NED grammar's actions. Internal to
// the ned library.
#ifndef CORVEX_NED_NEDGRAMMARACTIONS_H
#define CORVEX_NED_NEDGRAMMARACTIONS_H

#include <string>

#include "ned/nedelements.h"
#include "ned/nedparsecontext.h"
#include "ned/nedsourcebuffer.h"

// A new element located at the given line, the first line of its construct
// (the scanner has often read past it by the time a rule is reduced);
// appended to parent, or kept floating (and deleted at the end of the parse
// unless placed) when parent is null.
NEDElement *createElement(NEDParseContext *ctx, int tagcode, NEDElement *parent, int line);
// Moves an element to another line, for elements created before their first token is known.
void setSourceLine(NEDParseContext *ctx, NEDElement *node, int line);

void setComments(NEDParseContext *ctx, NEDElement *node, const NEDSourceRegion &pos);
void setRightComment(NEDParseContext *ctx, NEDElement *node, const NEDSourceRegion &pos);
void setTrailingComment(NEDParseContext *ctx, NEDElement *node, const NEDSourceRegion &pos);
// Trailing comment and, when asked for, the source text of a whole definition.
void endDefinition(NEDParseContext *ctx, NEDElement *node, const NEDSourceRegion &pos);

// Text of a string constant without its quotes, escapes left as written.
std::string unquote(const char *s);
// Text between the double braces of a cplusplus body.
std::string cplusplusBody(const char *s);

void addParam(NEDParseContext *ctx, const char *name, const char *datatype, const NEDSourceRegion &pos);
void addGate(NEDParseContext *ctx, const char *name, bool isvector, const NEDSourceRegion &pos);
void addDisplayString(NEDParseContext *ctx, NEDElement *parent, const char *str, const NEDSourceRegion &pos);
void beginSubstparam(NEDParseContext *ctx, const char *name, int line);
void endSubstparam(NEDParseContext *ctx, NEDElement *expr, const NEDSourceRegion &exprpos, const NEDSourceRegion &pos);
// Keeps the order of a submodule's blocks in a brace-style submodules block;
// reports a syntax error naming tokname and returns false when out of order.
bool enterSubmodPhase(NEDParseContext *ctx, int phase, const char *tokname);

void beginConnection(NEDParseContext *ctx);
void endConnection(NEDParseContext *ctx, bool leftarrow, const NEDSourceRegion &pos);
void addConnAttr(NEDParseContext *ctx, const char *name, int line, NEDElement *expr, const NEDSourceRegion &exprpos);
void endForLoop(NEDParseContext *ctx, const NEDSourceRegion &pos);

void addDecl(NEDParseContext *ctx, int tagcode, const char *name, const NEDSourceRegion &pos);
void addEnumField(NEDParseContext *ctx, const char *name, const char *value, const NEDSourceRegion &pos);
void beginMessage(NEDParseContext *ctx, int tagcode, const char *name, int line);

// Places a parsed value as an `expression` child of owner with that target,
// or as the attribute's text when expressions are not parsed.
void addExpression(NEDParseContext *ctx, NEDElement *owner, const char *target, NEDElement *expr, const NEDSourceRegion &exprpos);

// Expression nodes; line is where the (sub)expression starts.
NEDElement *createOperator(NEDParseContext *ctx, int line, const char *op, NEDElement *a, NEDElement *b = nullptr,
                           NEDElement *c = nullptr);
NEDElement *createFunction(NEDParseContext *ctx, int line, const char *name, NEDElement *a = nullptr,
                           NEDElement *b = nullptr, NEDElement *c = nullptr, NEDElement *d = nullptr);
NEDElement *createParamRef(NEDParseContext *ctx, int line, const char *name, bool isref, bool isancestor);
NEDElement *createIdent(NEDParseContext *ctx, int line, const char *name);
// An `ident` for a loop variable of the enclosing for-loop, else a `param-ref`.
NEDElement *createIdentOrParamRef(NEDParseContext *ctx, int line, const char *name);
NEDElement *createConst(NEDParseContext *ctx, int line, int type, const char *text, const char *value);
NEDElement *createTimeConst(NEDParseContext *ctx, const NEDSourceRegion &pos);
NEDElement *unaryMinus(NEDParseContext *ctx, int line, NEDElement *operand);

#endif
