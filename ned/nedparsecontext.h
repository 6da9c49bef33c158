// State shared by the NED scanner, the grammar actions and NEDParser during
// one parse. Internal to the ned library.
#ifndef CORVEX_NED_NEDPARSECONTEXT_H
#define CORVEX_NED_NEDPARSECONTEXT_H

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ned/nedsourcebuffer.h"

class NEDElement;
class NedFileNode;

struct NEDParseContext
{
    // set up by the parser
    const NEDSourceBuffer *buffer = nullptr;
    std::string filename;
    bool parseExpressions = true;
    bool keepSource = false;
    NedFileNode *nedfile = nullptr;
    int errors = 0;
    void *scanner = nullptr;

    // scanner state
    int line = 1;
    int column = 0;
    bool chanAttrMode = false;
    // Stable storage for token values, packed into large blocks that go
    // with the parse (a string object per token cost a third of the scanner).
    std::vector<std::unique_ptr<char[]>> tokenblocks;
    char *tokenfree = nullptr;
    size_t tokenroom = 0;
    const char *keepToken(const char *text, size_t len);

    // Expression nodes built before their place in the tree is known; those
    // still without a parent at the end of the parse are deleted then.
    std::vector<NEDElement *> floating;

    // Nesting depth of the operator and function elements built so far that
    // are not yet an operand of another one (one with only constants and
    // references as operands has 1); an expression deeper than the parser's
    // limit stops the parse, so that nothing has to walk an unbounded tree.
    std::unordered_map<const NEDElement *, int> exprdepth;
    bool exprTooDeep = false;

    // loop variables of the for-loop being read, in order
    std::vector<std::string> loopvars;

    // the elements that the grammar is filling
    NEDElement *import = nullptr;
    NEDElement *channel = nullptr;
    NEDElement *module = nullptr;       // simple or compound module
    NEDElement *network = nullptr;
    NEDElement *params = nullptr;
    NEDElement *gates = nullptr;
    int gatedir = 0;
    NEDElement *submods = nullptr;
    NEDElement *submod = nullptr;
    NEDElement *blockOwner = nullptr;   // submodule or network that gets on/parameter blocks
    NEDElement *substmachines = nullptr;
    NEDElement *substparams = nullptr;
    NEDElement *substparam = nullptr;
    NEDElement *gatesizes = nullptr;
    NEDElement *gatesize = nullptr;
    NEDElement *conns = nullptr;
    NEDElement *conn = nullptr;
    NEDElement *forloop = nullptr;
    NEDElement *loopvar = nullptr;
    NEDElement *chanattr = nullptr;
    NEDElement *enumnode = nullptr;
    NEDElement *enumfields = nullptr;
    NEDElement *msgnode = nullptr;      // message, class or struct
    NEDElement *properties = nullptr;
    NEDElement *fields = nullptr;
    NEDElement *field = nullptr;

    // In a brace-style submodules block the blocks of a submodule are read as
    // a flat sequence (a parameter assignment and the next submodule both
    // start with a name); this phase keeps their order: -1 no submodule yet,
    // 0 header, 1 on-blocks, 2 parameters, 3 gatesizes, 4 display.
    bool flatSubmodules = false;
    int submodPhase = -1;
};

// Reports a parse error as "file:line: message" on the scanner's current line.
void nedParseError(NEDParseContext *ctx, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

#endif
