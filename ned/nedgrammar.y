/*
 * Grammar of NED files: the end-keyword form ("endsimple", "endmodule", ...)
 * and the brace form of the same language, freely mixed, plus the message
 * definition constructs. The actions build the element tree directly.
 *
 * The parser stack is fixed at 200 entries and never grows, so hostile input
 * (deep nesting, very long right-recursive lists) ends in "memory exhausted"
 * instead of unbounded memory use.
 *
 * Known conflicts, all resolved by shifting:
 *  - a number followed by a name always continues a time constant ("0.1 datarate");
 *  - an empty on-, parameters- or gatesizes-list followed by a name takes the
 *    name as a list item, not as the next submodule;
 *  - a display block right after a submodule belongs to that submodule.
 */

%define api.pure full
%define api.prefix {nedyy}
%define parse.error verbose
%define api.location.type {NEDSourceRegion}
%locations
%parse-param {NEDParseContext *ctx}
%lex-param {NEDParseContext *ctx}

%code requires {
#include "ned/nedsourcebuffer.h"
#include "ned/nedparsecontext.h"
class NEDElement;
}

%code {
#include "ned/nedgrammaractions.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 200

// Left-associative operator chains nest without growing the parser stack;
// the tree builder counts their depth and the parse stops at its limit.
#define DEPTH_CHECK \
    do { \
        if (ctx->exprTooDeep) \
            YYABORT; \
    } while (0)

// A construct's region starts at its first non-empty part: optional parts
// and empty helper rules at the front must not pull the start back to the
// end of the previous token (that would hide banner comments).
static bool nedRegionEmpty(const NEDSourceRegion &r)
{
    return r.first_line == r.last_line && r.first_column == r.last_column;
}
#define YYLLOC_DEFAULT(Current, Rhs, N) \
    do { \
        if (N) { \
            int first_ = 1; \
            while (first_ < (N) && nedRegionEmpty(YYRHSLOC(Rhs, first_))) \
                first_++; \
            (Current).first_line = YYRHSLOC(Rhs, first_).first_line; \
            (Current).first_column = YYRHSLOC(Rhs, first_).first_column; \
            (Current).last_line = YYRHSLOC(Rhs, N).last_line; \
            (Current).last_column = YYRHSLOC(Rhs, N).last_column; \
        } \
        else { \
            (Current).first_line = (Current).last_line = YYRHSLOC(Rhs, 0).last_line; \
            (Current).first_column = (Current).last_column = YYRHSLOC(Rhs, 0).last_column; \
        } \
    } while (0)

int nedscan(NEDYYSTYPE *lval, NEDYYLTYPE *lloc, void *scanner);

static int nedyylex(NEDYYSTYPE *lval, NEDYYLTYPE *lloc, NEDParseContext *ctx)
{
    return nedscan(lval, lloc, ctx->scanner);
}

// The region from the start of a to the end of b (for mid-rule actions,
// whose own location is empty).
static NEDSourceRegion span(const NEDSourceRegion &a, const NEDSourceRegion &b)
{
    NEDSourceRegion r = a;
    r.last_line = b.last_line;
    r.last_column = b.last_column;
    return r;
}

static void nedyyerror(NEDYYLTYPE *, NEDParseContext *ctx, const char *msg)
{
    nedParseError(ctx, "%s", msg);
}
}

%union {
    const char *str;
    NEDElement *node;
}

/* the end of the input, under the name that error messages print */
%token END_OF_FILE 0 "$end"

/* keywords */
%token INCLUDE SIMPLE CHANNEL MODULE NETWORK
%token ENDSIMPLE ENDMODULE ENDCHANNEL ENDNETWORK ENDFOR
%token PARAMETERS GATES GATESIZES SUBMODULES CONNECTIONS DISPLAY
%token IN OUT NOCHECK LIKE
%token FOR DO IF TO
%token TRUE_ FALSE_ INPUT_ XMLDOC REF ANCESTOR CONSTDECL SIZEOF SUBMODINDEX ON
%token NUMERICTYPE STRINGTYPE BOOLTYPE XMLTYPE ANYTYPE
%token CPLUSPLUS STRUCT MESSAGE CLASS NONCOBJECT ENUM EXTENDS FIELDS PROPERTIES ABSTRACT READONLY
%token CHARTYPE SHORTTYPE INTTYPE LONGTYPE DOUBLETYPE UNSIGNED_

/* tokens with a text */
%token <str> NAME CHANATTRNAME INTCONSTANT REALCONSTANT STRINGCONSTANT CHARCONSTANT CPLUSPLUSBODY

/* operators */
%token RIGHT_ARROW LEFT_ARROW PLUSPLUS
%token EQ NE GT GE LS LE AND OR XOR NOT BIN_AND BIN_OR BIN_XOR BIN_COMPL SHIFT_LEFT SHIFT_RIGHT
%token INVALID_CHAR

%type <node> expression expr simple_expr parameter_expr special_expr literal
%type <node> stringconstant boolconstant numconstant inputvalue xmldocvalue

%left '?'
%left AND OR XOR
%left EQ NE GT GE LS LE
%left BIN_AND BIN_OR BIN_XOR
%left SHIFT_LEFT SHIFT_RIGHT
%left '+' '-'
%left '*' '/' '%'
%right '^'
%precedence UMIN NOT BIN_COMPL

%expect 7

%start nedfile

%%

nedfile
        : definitions
        ;

definitions
        : definitions definition
        | %empty
        ;

definition
        : import
        | channeldefinition_old
        | channeldefinition_new
        | simpledefinition_old
        | simpledefinition_new
        | moduledefinition_old
        | moduledefinition_new
        | networkdefinition_old
        | networkdefinition_new
        | cplusplus
        | struct_decl
        | class_decl
        | message_decl
        | enum_decl
        | enum
        | message
        | class
        | struct
        ;

/*
 * Imports
 */
import
        : INCLUDE
                { ctx->import = createElement(ctx, NED_IMPORT, ctx->nedfile, @1.first_line); }
          filenames ';'
                { setComments(ctx, ctx->import, @$); }
        ;

filenames
        : filenames ',' filename
        | filename
        ;

filename
        : STRINGCONSTANT
                {
                  NEDElement *f = createElement(ctx, NED_IMPORTED_FILE, ctx->import, @1.first_line);
                  f->setAttribute("filename", unquote($1).c_str());
                  setComments(ctx, f, @1);
                }
        ;

/*
 * Channels
 */
channeldefinition_old
        : channelheader opt_channelattrblock_old ENDCHANNEL opt_name opt_semicolon
                { endDefinition(ctx, ctx->channel, @$); }
        ;

channeldefinition_new
        : channelheader '{'
                { ctx->chanAttrMode = false; setRightComment(ctx, ctx->channel, @2); }
          opt_channelattrblock_new '}' opt_semicolon
                { endDefinition(ctx, ctx->channel, @$); }
        ;

channelheader
        : CHANNEL NAME
                {
                  ctx->channel = createElement(ctx, NED_CHANNEL, ctx->nedfile, @1.first_line);
                  ctx->channel->setAttribute("name", $2);
                  setComments(ctx, ctx->channel, @$);
                }
        ;

opt_channelattrblock_old
        : opt_channelattrblock_old channelattr_old
        | %empty
        ;

channelattr_old
        : CHANATTRNAME
                {
                  ctx->chanattr = createElement(ctx, NED_CHANNEL_ATTR, ctx->channel, @1.first_line);
                  ctx->chanattr->setAttribute("name", $1);
                }
          expression opt_semicolon
                {
                  addExpression(ctx, ctx->chanattr, "value", $3, @3);
                  setComments(ctx, ctx->chanattr, @$);
                }
        ;

opt_channelattrblock_new
        : opt_channelattrblock_new channelattr_new
        | %empty
        ;

channelattr_new
        : NAME '='
                {
                  ctx->chanattr = createElement(ctx, NED_CHANNEL_ATTR, ctx->channel, @1.first_line);
                  ctx->chanattr->setAttribute("name", $1);
                }
          expression ';'
                {
                  addExpression(ctx, ctx->chanattr, "value", $4, @4);
                  setComments(ctx, ctx->chanattr, @$);
                }
        ;

/*
 * Simple modules
 */
simpledefinition_old
        : simpleheader
                { ctx->chanAttrMode = true; }
          opt_paramblock_old opt_gateblock ENDSIMPLE opt_name opt_semicolon
                { endDefinition(ctx, ctx->module, @$); }
        ;

simpledefinition_new
        : simpleheader '{'
                { setRightComment(ctx, ctx->module, @2); }
          opt_paramblock_new opt_gateblock '}' opt_semicolon
                { endDefinition(ctx, ctx->module, @$); }
        ;

simpleheader
        : SIMPLE NAME
                {
                  ctx->module = createElement(ctx, NED_SIMPLE_MODULE, ctx->nedfile, @1.first_line);
                  ctx->module->setAttribute("name", $2);
                  setComments(ctx, ctx->module, @$);
                }
        ;

/*
 * Compound modules
 */
moduledefinition_old
        : moduleheader
                { ctx->chanAttrMode = true; }
          opt_paramblock_old opt_gateblock opt_submodblock_old opt_connblock_old opt_module_displayblock
          ENDMODULE opt_name opt_semicolon
                { endDefinition(ctx, ctx->module, @$); }
        ;

moduledefinition_new
        : moduleheader '{'
                { setRightComment(ctx, ctx->module, @2); }
          opt_paramblock_new opt_gateblock opt_submodblock_new opt_connblock_new opt_module_displayblock
          '}' opt_semicolon
                { endDefinition(ctx, ctx->module, @$); }
        ;

moduleheader
        : MODULE NAME
                {
                  ctx->module = createElement(ctx, NED_COMPOUND_MODULE, ctx->nedfile, @1.first_line);
                  ctx->module->setAttribute("name", $2);
                  setComments(ctx, ctx->module, @$);
                }
        ;

opt_module_displayblock
        : DISPLAY ':' STRINGCONSTANT ';'
                { addDisplayString(ctx, ctx->module, $3, @$); }
        | %empty
        ;

/*
 * Networks
 */
networkdefinition_old
        : networkheader opt_onblocks opt_substparamblocks_old ENDNETWORK opt_semicolon
                { endDefinition(ctx, ctx->network, @$); ctx->blockOwner = nullptr; }
        ;

networkdefinition_new
        : networkheader '{'
                { setRightComment(ctx, ctx->network, @2); }
          opt_onblocks opt_substparamblocks_new '}' opt_semicolon
                { endDefinition(ctx, ctx->network, @$); ctx->blockOwner = nullptr; }
        ;

networkheader
        : NETWORK NAME ':' NAME opt_semicolon
                {
                  ctx->network = createElement(ctx, NED_NETWORK, ctx->nedfile, @1.first_line);
                  ctx->network->setAttribute("name", $2);
                  ctx->network->setAttribute("type-name", $4);
                  setComments(ctx, ctx->network, @$);
                  ctx->blockOwner = ctx->network;
                }
        ;

/*
 * Parameter declarations
 */
opt_paramblock_old
        : PARAMETERS ':'
                { ctx->params = createElement(ctx, NED_PARAMS, ctx->module, @1.first_line); setComments(ctx, ctx->params, span(@1, @2)); }
          opt_parameters_old
        | %empty
        ;

opt_parameters_old
        : parameters_old ';'
        | %empty
        ;

parameters_old
        : parameters_old ',' parameter
        | parameter
        ;

opt_paramblock_new
        : PARAMETERS ':'
                { ctx->params = createElement(ctx, NED_PARAMS, ctx->module, @1.first_line); setComments(ctx, ctx->params, span(@1, @2)); }
          opt_parameters_new
        | %empty
        ;

opt_parameters_new
        : parameters_new ';'
        | %empty
        ;

parameters_new
        : parameters_new ';' parameter
        | parameter
        ;

parameter
        : NAME
                { addParam(ctx, $1, "numeric", @$); }
        | NAME ':' NUMERICTYPE
                { addParam(ctx, $1, "numeric", @$); }
        | CONSTDECL NAME
                { addParam(ctx, $2, "numeric const", @$); }
        | NAME ':' CONSTDECL
                { addParam(ctx, $1, "numeric const", @$); }
        | NAME ':' CONSTDECL NUMERICTYPE
                { addParam(ctx, $1, "numeric const", @$); }
        | NAME ':' NUMERICTYPE CONSTDECL
                { addParam(ctx, $1, "numeric const", @$); }
        | NAME ':' STRINGTYPE
                { addParam(ctx, $1, "string", @$); }
        | NAME ':' BOOLTYPE
                { addParam(ctx, $1, "bool", @$); }
        | NAME ':' XMLTYPE
                { addParam(ctx, $1, "xml", @$); }
        | NAME ':' ANYTYPE
                { addParam(ctx, $1, "anytype", @$); }
        ;

/*
 * Gate declarations
 */
opt_gateblock
        : GATES ':'
                { ctx->gates = createElement(ctx, NED_GATES, ctx->module, @1.first_line); setComments(ctx, ctx->gates, span(@1, @2)); }
          opt_gategroups
        | %empty
        ;

opt_gategroups
        : opt_gategroups gategroup
        | %empty
        ;

gategroup
        : IN
                { ctx->gatedir = NED_GATEDIR_INPUT; }
          gates ';'
        | OUT
                { ctx->gatedir = NED_GATEDIR_OUTPUT; }
          gates ';'
        ;

gates
        : gates ',' gate
        | gate
        ;

gate
        : NAME
                { addGate(ctx, $1, false, @$); }
        | NAME '[' ']'
                { addGate(ctx, $1, true, @$); }
        ;

/*
 * Submodules, end-keyword form
 */
opt_submodblock_old
        : SUBMODULES ':'
                {
                  ctx->submods = createElement(ctx, NED_SUBMODULES, ctx->module, @1.first_line);
                  setComments(ctx, ctx->submods, span(@1, @2));
                }
          opt_submodules_old
        | %empty
        ;

opt_submodules_old
        : opt_submodules_old submodule_old
        | %empty
        ;

submodule_old
        : submodheader opt_onblocks opt_substparamblocks_old opt_gatesizeblocks opt_submod_displayblock
                { ctx->blockOwner = nullptr; }
        ;

submodheader
        : NAME ':' NAME
                {
                  ctx->submod = createElement(ctx, NED_SUBMODULE, ctx->submods, @1.first_line);
                  ctx->submod->setAttribute("name", $1);
                  ctx->submod->setAttribute("type-name", $3);
                  ctx->blockOwner = ctx->submod;
                }
          opt_submodvector opt_like opt_semicolon
                { setComments(ctx, ctx->submod, @$); }
        ;

opt_submodvector
        : '[' expression ']'
                { addExpression(ctx, ctx->submod, "vector-size", $2, @2); }
        | %empty
        ;

opt_like
        : LIKE NAME
                {
                  ctx->submod->setAttribute("like-param", ctx->submod->attribute("type-name"));
                  ctx->submod->setAttribute("type-name", $2);
                }
        | %empty
        ;

opt_submod_displayblock
        : submod_displayblock
        | %empty
        ;

submod_displayblock
        : DISPLAY ':' STRINGCONSTANT ';'
                {
                  if (!enterSubmodPhase(ctx, 4, "DISPLAY"))
                      YYABORT;
                  addDisplayString(ctx, ctx->blockOwner, $3, @$);
                }
        ;

/*
 * Submodules, brace form: read as a flat sequence of headers, blocks and
 * parameter assignments, because an assignment and the next submodule both
 * begin with a name.
 */
opt_submodblock_new
        : SUBMODULES ':'
                {
                  ctx->submods = createElement(ctx, NED_SUBMODULES, ctx->module, @1.first_line);
                  setComments(ctx, ctx->submods, span(@1, @2));
                  ctx->flatSubmodules = true;
                  ctx->submodPhase = -1;
                }
          opt_submoditems_new
                { ctx->flatSubmodules = false; ctx->blockOwner = nullptr; }
        | %empty
        ;

opt_submoditems_new
        : opt_submoditems_new submoditem_new
        | %empty
        ;

submoditem_new
        : submodheader
                { ctx->submodPhase = 0; }
        | onblock
        | substparamheader
        | substparam_new
        | gatesizeblock
        | submod_displayblock
        ;

/*
 * On-blocks
 */
opt_onblocks
        : opt_onblocks onblock
        | %empty
        ;

onblock
        : ON
                {
                  if (!enterSubmodPhase(ctx, 1, "ON"))
                      YYABORT;
                  ctx->substmachines = createElement(ctx, NED_SUBSTMACHINES, ctx->blockOwner, @1.first_line);
                }
          opt_oncondition ':' opt_onlist
                { setComments(ctx, ctx->substmachines, @$); }
        ;

opt_oncondition
        : IF expression
                { addExpression(ctx, ctx->substmachines, "condition", $2, @2); }
        | %empty
        ;

opt_onlist
        : onlist ';'
        | %empty
        ;

onlist
        : onlist ',' onitem
        | onitem
        ;

onitem
        : NAME
                {
                  NEDElement *m = createElement(ctx, NED_SUBSTMACHINE, ctx->substmachines, @1.first_line);
                  m->setAttribute("name", $1);
                  setComments(ctx, m, @$);
                }
        ;

/*
 * Parameter assignments
 */
opt_substparamblocks_old
        : opt_substparamblocks_old substparamblock_old
        | %empty
        ;

substparamblock_old
        : substparamheader opt_substparams_old
        ;

opt_substparams_old
        : substparams_old ';'
        | %empty
        ;

substparams_old
        : substparams_old ',' substparam_old
        | substparam_old
        ;

substparam_old
        : NAME '='
                { beginSubstparam(ctx, $1, @1.first_line); }
          expression
                { endSubstparam(ctx, $4, @4, @$); }
        ;

opt_substparamblocks_new
        : opt_substparamblocks_new substparamblock_new
        | %empty
        ;

substparamblock_new
        : substparamheader opt_substparams_new
        ;

opt_substparams_new
        : opt_substparams_new substparam_new
        | %empty
        ;

substparam_new
        : NAME '='
                {
                  if (!enterSubmodPhase(ctx, -2, "'='"))
                      YYABORT;
                  beginSubstparam(ctx, $1, @1.first_line);
                }
          expression ';'
                { endSubstparam(ctx, $4, @4, @$); }
        ;

substparamheader
        : PARAMETERS
                {
                  if (!enterSubmodPhase(ctx, 2, "PARAMETERS"))
                      YYABORT;
                  ctx->substparams = createElement(ctx, NED_SUBSTPARAMS, ctx->blockOwner, @1.first_line);
                }
          opt_substparamcondition ':'
                { setComments(ctx, ctx->substparams, @$); }
        ;

opt_substparamcondition
        : IF expression
                { addExpression(ctx, ctx->substparams, "condition", $2, @2); }
        | %empty
        ;

/*
 * Gate sizes
 */
opt_gatesizeblocks
        : opt_gatesizeblocks gatesizeblock
        | %empty
        ;

gatesizeblock
        : GATESIZES
                {
                  if (!enterSubmodPhase(ctx, 3, "GATESIZES"))
                      YYABORT;
                  ctx->gatesizes = createElement(ctx, NED_GATESIZES, ctx->blockOwner, @1.first_line);
                }
          opt_gatesizecondition ':'
                { setComments(ctx, ctx->gatesizes, span(@1, @4)); }
          opt_gatesizes
        ;

opt_gatesizecondition
        : IF expression
                { addExpression(ctx, ctx->gatesizes, "condition", $2, @2); }
        | %empty
        ;

opt_gatesizes
        : gatesizes ';'
        | %empty
        ;

gatesizes
        : gatesizes ',' gatesize
        | gatesize
        ;

gatesize
        : NAME
                {
                  ctx->gatesize = createElement(ctx, NED_GATESIZE, ctx->gatesizes, @1.first_line);
                  ctx->gatesize->setAttribute("name", $1);
                }
          opt_gatesizevector
                { setComments(ctx, ctx->gatesize, @$); }
        ;

opt_gatesizevector
        : '[' expression ']'
                { addExpression(ctx, ctx->gatesize, "vector-size", $2, @2); }
        | %empty
        ;

/*
 * Connections, end-keyword form
 */
opt_connblock_old
        : connectionsheader opt_connections_old
        | %empty
        ;

connectionsheader
        : CONNECTIONS
                { ctx->conns = createElement(ctx, NED_CONNECTIONS, ctx->module, @1.first_line); }
          opt_nocheck ':'
                { setComments(ctx, ctx->conns, @$); }
        ;

opt_nocheck
        : NOCHECK
                { ctx->conns->setAttribute("check-unconnected", "false"); }
        | %empty
        ;

opt_connections_old
        : opt_connections_old connection_old
        | opt_connections_old forloop_old
        | %empty
        ;

forloop_old
        : forheader opt_loopconnections_old ENDFOR opt_semicolon
                { endForLoop(ctx, @$); }
        ;

opt_loopconnections_old
        : opt_loopconnections_old connection_old
        | %empty
        ;

connection_old
        : conn_begin leftgatespec RIGHT_ARROW rightgatespec opt_conncondition opt_conndisplay comma_or_semicolon
                { endConnection(ctx, false, @$); }
        | conn_begin leftgatespec RIGHT_ARROW channeldescr_old RIGHT_ARROW rightgatespec opt_conncondition opt_conndisplay comma_or_semicolon
                { endConnection(ctx, false, @$); }
        | conn_begin leftgatespec LEFT_ARROW rightgatespec opt_conncondition opt_conndisplay comma_or_semicolon
                { endConnection(ctx, true, @$); }
        | conn_begin leftgatespec LEFT_ARROW channeldescr_old LEFT_ARROW rightgatespec opt_conncondition opt_conndisplay comma_or_semicolon
                { endConnection(ctx, true, @$); }
        ;

channeldescr_old
        : channelname
        | channelname chanattrs_old
        | chanattrs_old
        ;

chanattrs_old
        : chanattrs_old chanattr_old
        | chanattr_old
        ;

chanattr_old
        : CHANATTRNAME expression
                { addConnAttr(ctx, $1, @1.first_line, $2, @2); }
        ;

/*
 * Connections, brace form
 */
opt_connblock_new
        : connectionsheader opt_connections_new
        | %empty
        ;

opt_connections_new
        : opt_connections_new connection_new
        | opt_connections_new forloop_new
        | %empty
        ;

forloop_new
        : forheader opt_loopconnections_new ENDFOR ';'
                { endForLoop(ctx, @$); }
        ;

opt_loopconnections_new
        : opt_loopconnections_new connection_new
        | %empty
        ;

connection_new
        : conn_begin leftgatespec RIGHT_ARROW rightgatespec opt_conncondition opt_conndisplay ';'
                { endConnection(ctx, false, @$); }
        | conn_begin leftgatespec RIGHT_ARROW channeldescr_new RIGHT_ARROW rightgatespec opt_conncondition opt_conndisplay ';'
                { endConnection(ctx, false, @$); }
        | conn_begin leftgatespec LEFT_ARROW rightgatespec opt_conncondition opt_conndisplay ';'
                { endConnection(ctx, true, @$); }
        | conn_begin leftgatespec LEFT_ARROW channeldescr_new LEFT_ARROW rightgatespec opt_conncondition opt_conndisplay ';'
                { endConnection(ctx, true, @$); }
        ;

channeldescr_new
        : channelname
        | chanattrs_new
        ;

chanattrs_new
        : chanattrs_new chanattr_new
        | chanattr_new
        ;

chanattr_new
        : NAME expression
                { addConnAttr(ctx, $1, @1.first_line, $2, @2); }
        ;

/*
 * Parts shared by both connection forms
 */
forheader
        : FOR
                {
                  ctx->forloop = createElement(ctx, NED_FOR_LOOP, ctx->conns, @1.first_line);
                  ctx->loopvars.clear();
                }
          loopvars DO
                { setComments(ctx, ctx->forloop, @$); }
        ;

loopvars
        : loopvar ',' loopvars
        | loopvar
        ;

loopvar
        : NAME
                {
                  ctx->loopvar = createElement(ctx, NED_LOOP_VAR, ctx->forloop, @1.first_line);
                  ctx->loopvar->setAttribute("param-name", $1);
                }
          '=' expression TO expression
                {
                  addExpression(ctx, ctx->loopvar, "from-value", $4, @4);
                  addExpression(ctx, ctx->loopvar, "to-value", $6, @6);
                  setComments(ctx, ctx->loopvar, @$);
                  ctx->loopvars.push_back($1);
                }
        ;

conn_begin
        : %empty
                { beginConnection(ctx); }
        ;

channelname
        : NAME
                { addConnAttr(ctx, "channel", @1.first_line, createConst(ctx, @1.first_line, NED_CONST_STRING, $1, $1), @1); }
        ;

opt_conncondition
        : IF expression
                { addExpression(ctx, ctx->conn, "condition", $2, @2); }
        | %empty
        ;

opt_conndisplay
        : DISPLAY STRINGCONSTANT
                { addDisplayString(ctx, ctx->conn, $2, @$); }
        | %empty
        ;

leftgatespec
        : leftmod '.' leftgate
        | leftgate
        ;

leftmod
        : NAME '[' expression ']'
                {
                  ctx->conn->setAttribute("src-module", $1);
                  addExpression(ctx, ctx->conn, "src-module-index", $3, @3);
                }
        | NAME
                { ctx->conn->setAttribute("src-module", $1); }
        ;

leftgate
        : NAME '[' expression ']'
                {
                  ctx->conn->setAttribute("src-gate", $1);
                  addExpression(ctx, ctx->conn, "src-gate-index", $3, @3);
                }
        | NAME PLUSPLUS
                {
                  ctx->conn->setAttribute("src-gate", $1);
                  ctx->conn->setAttribute("src-gate-plusplus", "true");
                }
        | NAME
                { ctx->conn->setAttribute("src-gate", $1); }
        ;

rightgatespec
        : rightmod '.' rightgate
        | rightgate
        ;

rightmod
        : NAME '[' expression ']'
                {
                  ctx->conn->setAttribute("dest-module", $1);
                  addExpression(ctx, ctx->conn, "dest-module-index", $3, @3);
                }
        | NAME
                { ctx->conn->setAttribute("dest-module", $1); }
        ;

rightgate
        : NAME '[' expression ']'
                {
                  ctx->conn->setAttribute("dest-gate", $1);
                  addExpression(ctx, ctx->conn, "dest-gate-index", $3, @3);
                }
        | NAME PLUSPLUS
                {
                  ctx->conn->setAttribute("dest-gate", $1);
                  ctx->conn->setAttribute("dest-gate-plusplus", "true");
                }
        | NAME
                { ctx->conn->setAttribute("dest-gate", $1); }
        ;

/*
 * Expressions
 */
expression
        : expr
        | inputvalue
        | xmldocvalue
        ;

inputvalue
        : INPUT_ '(' expr ',' expr ')'
                { $$ = createFunction(ctx, @$.first_line, "input", $3, $5); DEPTH_CHECK; }
        | INPUT_ '(' expr ')'
                { $$ = createFunction(ctx, @$.first_line, "input", $3); DEPTH_CHECK; }
        | INPUT_ '(' ')'
                { $$ = createFunction(ctx, @$.first_line, "input"); DEPTH_CHECK; }
        | INPUT_
                { $$ = createFunction(ctx, @$.first_line, "input"); DEPTH_CHECK; }
        ;

xmldocvalue
        : XMLDOC '(' stringconstant ',' stringconstant ')'
                { $$ = createFunction(ctx, @$.first_line, "xmldoc", $3, $5); DEPTH_CHECK; }
        | XMLDOC '(' stringconstant ')'
                { $$ = createFunction(ctx, @$.first_line, "xmldoc", $3); DEPTH_CHECK; }
        ;

expr
        : simple_expr
        | '(' expr ')'
                { $$ = $2; }
        | expr '+' expr
                { $$ = createOperator(ctx, @$.first_line, "+", $1, $3); DEPTH_CHECK; }
        | expr '-' expr
                { $$ = createOperator(ctx, @$.first_line, "-", $1, $3); DEPTH_CHECK; }
        | expr '*' expr
                { $$ = createOperator(ctx, @$.first_line, "*", $1, $3); DEPTH_CHECK; }
        | expr '/' expr
                { $$ = createOperator(ctx, @$.first_line, "/", $1, $3); DEPTH_CHECK; }
        | expr '%' expr
                { $$ = createOperator(ctx, @$.first_line, "%", $1, $3); DEPTH_CHECK; }
        | expr '^' expr
                { $$ = createOperator(ctx, @$.first_line, "^", $1, $3); DEPTH_CHECK; }
        | '-' expr %prec UMIN
                { $$ = unaryMinus(ctx, @$.first_line, $2); DEPTH_CHECK; }
        | expr EQ expr
                { $$ = createOperator(ctx, @$.first_line, "==", $1, $3); DEPTH_CHECK; }
        | expr NE expr
                { $$ = createOperator(ctx, @$.first_line, "!=", $1, $3); DEPTH_CHECK; }
        | expr GT expr
                { $$ = createOperator(ctx, @$.first_line, ">", $1, $3); DEPTH_CHECK; }
        | expr GE expr
                { $$ = createOperator(ctx, @$.first_line, ">=", $1, $3); DEPTH_CHECK; }
        | expr LS expr
                { $$ = createOperator(ctx, @$.first_line, "<", $1, $3); DEPTH_CHECK; }
        | expr LE expr
                { $$ = createOperator(ctx, @$.first_line, "<=", $1, $3); DEPTH_CHECK; }
        | expr AND expr
                { $$ = createOperator(ctx, @$.first_line, "&&", $1, $3); DEPTH_CHECK; }
        | expr OR expr
                { $$ = createOperator(ctx, @$.first_line, "||", $1, $3); DEPTH_CHECK; }
        | expr XOR expr
                { $$ = createOperator(ctx, @$.first_line, "##", $1, $3); DEPTH_CHECK; }
        | NOT expr
                { $$ = createOperator(ctx, @$.first_line, "!", $2); DEPTH_CHECK; }
        | expr BIN_AND expr
                { $$ = createOperator(ctx, @$.first_line, "&", $1, $3); DEPTH_CHECK; }
        | expr BIN_OR expr
                { $$ = createOperator(ctx, @$.first_line, "|", $1, $3); DEPTH_CHECK; }
        | expr BIN_XOR expr
                { $$ = createOperator(ctx, @$.first_line, "#", $1, $3); DEPTH_CHECK; }
        | BIN_COMPL expr
                { $$ = createOperator(ctx, @$.first_line, "~", $2); DEPTH_CHECK; }
        | expr SHIFT_LEFT expr
                { $$ = createOperator(ctx, @$.first_line, "<<", $1, $3); DEPTH_CHECK; }
        | expr SHIFT_RIGHT expr
                { $$ = createOperator(ctx, @$.first_line, ">>", $1, $3); DEPTH_CHECK; }
        | expr '?' expr ':' expr %prec '?'
                { $$ = createOperator(ctx, @$.first_line, "?:", $1, $3, $5); DEPTH_CHECK; }
        | NAME '(' ')'
                { $$ = createFunction(ctx, @$.first_line, $1); DEPTH_CHECK; }
        | NAME '(' expr ')'
                { $$ = createFunction(ctx, @$.first_line, $1, $3); DEPTH_CHECK; }
        | NAME '(' expr ',' expr ')'
                { $$ = createFunction(ctx, @$.first_line, $1, $3, $5); DEPTH_CHECK; }
        | NAME '(' expr ',' expr ',' expr ')'
                { $$ = createFunction(ctx, @$.first_line, $1, $3, $5, $7); DEPTH_CHECK; }
        | NAME '(' expr ',' expr ',' expr ',' expr ')'
                { $$ = createFunction(ctx, @$.first_line, $1, $3, $5, $7, $9); DEPTH_CHECK; }
        ;

simple_expr
        : parameter_expr
        | special_expr
        | literal
        ;

parameter_expr
        : NAME
                { $$ = createIdentOrParamRef(ctx, @$.first_line, $1); }
        | REF NAME
                { $$ = createParamRef(ctx, @$.first_line, $2, true, false); }
        | REF ANCESTOR NAME
                { $$ = createParamRef(ctx, @$.first_line, $3, true, true); }
        | ANCESTOR REF NAME
                { $$ = createParamRef(ctx, @$.first_line, $3, true, true); }
        | ANCESTOR NAME
                { $$ = createParamRef(ctx, @$.first_line, $2, false, true); }
        ;

special_expr
        : SUBMODINDEX
                { $$ = createFunction(ctx, @$.first_line, "index"); DEPTH_CHECK; }
        | SUBMODINDEX '(' ')'
                { $$ = createFunction(ctx, @$.first_line, "index"); DEPTH_CHECK; }
        | SIZEOF '(' NAME ')'
                { $$ = createFunction(ctx, @$.first_line, "sizeof", createIdent(ctx, @3.first_line, $3)); DEPTH_CHECK; }
        ;

literal
        : stringconstant
        | boolconstant
        | numconstant
        ;

stringconstant
        : STRINGCONSTANT
                { $$ = createConst(ctx, @$.first_line, NED_CONST_STRING, $1, unquote($1).c_str()); }
        ;

boolconstant
        : TRUE_
                { $$ = createConst(ctx, @$.first_line, NED_CONST_BOOL, "true", "true"); }
        | FALSE_
                { $$ = createConst(ctx, @$.first_line, NED_CONST_BOOL, "false", "false"); }
        ;

numconstant
        : INTCONSTANT
                { $$ = createConst(ctx, @$.first_line, NED_CONST_INT, $1, $1); }
        | REALCONSTANT
                { $$ = createConst(ctx, @$.first_line, NED_CONST_REAL, $1, $1); }
        | timeconstant
                { $$ = createTimeConst(ctx, @1); }
        ;

timeconstant
        : timeconstant INTCONSTANT NAME
        | timeconstant REALCONSTANT NAME
        | INTCONSTANT NAME
        | REALCONSTANT NAME
        ;

/*
 * Message definitions
 */
cplusplus
        : CPLUSPLUS CPLUSPLUSBODY opt_semicolon
                {
                  NEDElement *node = createElement(ctx, NED_CPLUSPLUS, ctx->nedfile, @1.first_line);
                  node->setAttribute("body", cplusplusBody($2).c_str());
                  setComments(ctx, node, @$);
                  setTrailingComment(ctx, node, @$);
                }
        ;

struct_decl
        : STRUCT NAME ';'
                { addDecl(ctx, NED_STRUCT_DECL, $2, @$); }
        ;

class_decl
        : CLASS NAME ';'
                { addDecl(ctx, NED_CLASS_DECL, $2, @$); }
        | CLASS NONCOBJECT NAME ';'
                { addDecl(ctx, NED_CLASS_DECL, $3, @$); }
        ;

message_decl
        : MESSAGE NAME ';'
                { addDecl(ctx, NED_MESSAGE_DECL, $2, @$); }
        ;

enum_decl
        : ENUM NAME ';'
                { addDecl(ctx, NED_ENUM_DECL, $2, @$); }
        ;

enum
        : ENUM NAME
                {
                  ctx->enumnode = createElement(ctx, NED_ENUM, ctx->nedfile, @1.first_line);
                  ctx->enumnode->setAttribute("name", $2);
                }
          opt_enumextends '{'
                {
                  setComments(ctx, ctx->enumnode, span(@1, @5));
                  ctx->enumfields = createElement(ctx, NED_ENUM_FIELDS, ctx->enumnode, @5.first_line);
                }
          opt_enumfields '}' opt_semicolon
                { endDefinition(ctx, ctx->enumnode, @$); }
        ;

opt_enumextends
        : EXTENDS NAME
                { ctx->enumnode->setAttribute("extends-name", $2); }
        | %empty
        ;

opt_enumfields
        : opt_enumfields enumfield
        | %empty
        ;

enumfield
        : NAME ';'
                { addEnumField(ctx, $1, "", @$); }
        | NAME '=' enumvalue ';'
                { addEnumField(ctx, $1, ctx->buffer->get(@3).c_str(), @$); }
        ;

enumvalue
        : INTCONSTANT
        | '-' INTCONSTANT
        | NAME
        ;

message
        : MESSAGE NAME
                { beginMessage(ctx, NED_MESSAGE, $2, @1.first_line); }
          opt_msgextends '{'
                { setComments(ctx, ctx->msgnode, span(@1, @5)); }
          opt_properties opt_fields '}' opt_semicolon
                { endDefinition(ctx, ctx->msgnode, @$); }
        ;

class
        : CLASS NAME
                { beginMessage(ctx, NED_CLASS, $2, @1.first_line); }
          opt_msgextends '{'
                { setComments(ctx, ctx->msgnode, span(@1, @5)); }
          opt_properties opt_fields '}' opt_semicolon
                { endDefinition(ctx, ctx->msgnode, @$); }
        ;

struct
        : STRUCT NAME
                { beginMessage(ctx, NED_STRUCT, $2, @1.first_line); }
          opt_msgextends '{'
                { setComments(ctx, ctx->msgnode, span(@1, @5)); }
          opt_properties opt_fields '}' opt_semicolon
                { endDefinition(ctx, ctx->msgnode, @$); }
        ;

opt_msgextends
        : EXTENDS NAME
                { ctx->msgnode->setAttribute("extends-name", $2); }
        | %empty
        ;

opt_properties
        : PROPERTIES ':'
                {
                  ctx->properties = createElement(ctx, NED_PROPERTIES, ctx->msgnode, @1.first_line);
                  setComments(ctx, ctx->properties, span(@1, @2));
                }
          opt_propertylist
        | %empty
        ;

opt_propertylist
        : opt_propertylist property
        | %empty
        ;

property
        : NAME '=' propertyvalue ';'
                {
                  NEDElement *p = createElement(ctx, NED_PROPERTY, ctx->properties, @1.first_line);
                  p->setAttribute("name", $1);
                  p->setAttribute("value", ctx->buffer->get(@3).c_str());
                  setComments(ctx, p, @$);
                }
        ;

propertyvalue
        : STRINGCONSTANT
        | INTCONSTANT
        | REALCONSTANT
        | timeconstant
        | TRUE_
        | FALSE_
        ;

opt_fields
        : FIELDS ':'
                {
                  ctx->fields = createElement(ctx, NED_FIELDS, ctx->msgnode, @1.first_line);
                  setComments(ctx, ctx->fields, span(@1, @2));
                }
          opt_fieldlist
        | %empty
        ;

opt_fieldlist
        : opt_fieldlist field
        | %empty
        ;

field
        : fieldbegin fieldmodifiers fielddatatype NAME opt_fieldvector opt_fieldenum opt_fieldvalue ';'
                { ctx->field->setAttribute("name", $4); setSourceLine(ctx, ctx->field, @$.first_line); setComments(ctx, ctx->field, @$); }
        | fieldbegin fieldmodifiers NAME opt_fieldvector opt_fieldenum opt_fieldvalue ';'
                { ctx->field->setAttribute("name", $3); setSourceLine(ctx, ctx->field, @$.first_line); setComments(ctx, ctx->field, @$); }
        ;

fieldbegin
        : %empty
                { ctx->field = createElement(ctx, NED_FIELD, ctx->fields, @$.first_line); }
        ;

fieldmodifiers
        : ABSTRACT
                { ctx->field->setAttribute("is-abstract", "true"); }
        | READONLY
                { ctx->field->setAttribute("is-readonly", "true"); }
        | ABSTRACT READONLY
                { ctx->field->setAttribute("is-abstract", "true"); ctx->field->setAttribute("is-readonly", "true"); }
        | READONLY ABSTRACT
                { ctx->field->setAttribute("is-abstract", "true"); ctx->field->setAttribute("is-readonly", "true"); }
        | %empty
        ;

fielddatatype
        : fieldtype
                { ctx->field->setAttribute("data-type", ctx->buffer->get(@1).c_str()); }
        ;

fieldtype
        : NAME
        | NAME '*'
        | CHARTYPE
        | SHORTTYPE
        | INTTYPE
        | LONGTYPE
        | UNSIGNED_ CHARTYPE
        | UNSIGNED_ SHORTTYPE
        | UNSIGNED_ INTTYPE
        | UNSIGNED_ LONGTYPE
        | DOUBLETYPE
        | STRINGTYPE
        | BOOLTYPE
        ;

opt_fieldvector
        : '[' INTCONSTANT ']'
                { ctx->field->setAttribute("is-vector", "true"); ctx->field->setAttribute("vector-size", $2); }
        | '[' NAME ']'
                { ctx->field->setAttribute("is-vector", "true"); ctx->field->setAttribute("vector-size", $2); }
        | '[' ']'
                { ctx->field->setAttribute("is-vector", "true"); }
        | %empty
        ;

opt_fieldenum
        : ENUM '(' NAME ')'
                { ctx->field->setAttribute("enum-name", $3); }
        | %empty
        ;

opt_fieldvalue
        : '=' fieldvalue
                { ctx->field->setAttribute("default-value", ctx->buffer->get(@2).c_str()); }
        | %empty
        ;

fieldvalue
        : fieldvalueitem fieldvalue
        | fieldvalueitem
        ;

fieldvalueitem
        : STRINGCONSTANT | CHARCONSTANT | INTCONSTANT | REALCONSTANT | NAME | TRUE_ | FALSE_
        | '?' | ':' | AND | OR | XOR | EQ | NE | GT | GE | LS | LE
        | BIN_AND | BIN_OR | BIN_XOR | SHIFT_LEFT | SHIFT_RIGHT
        | '+' | '-' | '*' | '/' | '%' | '^' | NOT | BIN_COMPL
        | '.' | ',' | '(' | ')' | '[' | ']'
        ;

/*
 * Common pieces
 */
opt_name
        : NAME
        | %empty
        ;

opt_semicolon
        : ';'
        | %empty
        ;

comma_or_semicolon
        : ','
        | ';'
        ;

%%
