/*
 * Builds networks and the insides of compound modules by interpreting their NED element trees.
 * setupNetwork() creates the top module and starts its build; buildInside() creates the submodules
 * of one module, connects their gates and leaves the submodules' own insides to the loop in
 * buildSubmodules(). Expressions are walked in two ways: evaluateNode() computes a number now,
 * compileNode() writes a postfix form for later evaluation. Both read the current parent module,
 * submodule, loop variables and submodule table, so callers set that context first. Errors take
 * the source location of the innermost element that has one.
 */
#include "netbuilder/nedbuilder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>

#include "ned/nedelements.h"
#include "ned/nedparser.h"
#include "sim/cchannel.h"
#include "sim/ccomponenttype.h"
#include "sim/cenvir.h"
#include "sim/cfunctiontype.h"
#include "sim/cgate.h"
#include "sim/cmodule.h"
#include "sim/cobjectpool.h"
#include "sim/csimulation.h"
#include "sim/nedfunctions.h"

//---- errors with a source location

cNedBuildError::cNedBuildError(const cRuntimeError &e, const char *location) : cRuntimeError(e)
{
    if (location && *location)
        msg = std::string(location) + ": " + msg;
}

// Runs f; a kernel error it raises is given the location of node, unless an
// inner step has already located it.
template <class F>
static void atElement(NEDElement *node, F f)
{
    // The handler for cNedBuildError must come first: it derives from cRuntimeError, so the other
    // handler would catch it too and put a second location before the message. Other exceptions,
    // such as std::bad_alloc, pass through without a location.
    try {
        f();
    }
    catch (cNedBuildError &) {
        throw;
    }
    catch (cRuntimeError &e) {
        // Without a location the error goes on unchanged, which lets an enclosing atElement() add
        // that of an outer element.
        const char *loc = node ? node->sourceLocation() : "";
        if (!*loc)
            throw;
        throw cNedBuildError(e, loc);
    }
}

//---- small helpers

static void readInputParams(cModule *mod)
{
    for (int i = 0; i < mod->params(); i++) {
        cPar &p = mod->par(i);
        if (p.isInput())
            p.read();
    }
}

// Truncates toward zero; values that do not fit an int (or are not numbers)
// would make the conversion undefined, so they are refused.
static int toInt(double v, const char *what)
{
    // The bounds are exclusive and one beyond the int range, because the fraction is cut off:
    // 2147483647.9 is accepted and gives 2147483647, while 2147483648 is refused. NaN needs its
    // own test, as its comparisons are false.
    if (std::isnan(v) || v <= (double)INT_MIN - 1.0 || v >= (double)INT_MAX + 1.0)
        throw cRuntimeError("dynamic module builder: %s %g is out of range", what, v);
    return (int)v;
}

static long toLong(double v, const char *what)
{
    // With a 64-bit long, LONG_MAX has no exact double and rounds up to 2^63, so the comparison
    // must be >= to refuse that value. LONG_MIN is refused as well. doForLoop() relies on LONG_MAX
    // not getting through.
    if (std::isnan(v) || v <= (double)LONG_MIN || v >= (double)LONG_MAX)
        throw cRuntimeError("dynamic module builder: %s %g is out of range", what, v);
    return (long)v;
}

// A constant's number, kept with the element: a NED constant is read once
// for every module or connection built from it.
struct ParsedConst : NEDElementUserData {
    // Type and text of the constant at the time value was parsed. constValue() compares them with
    // the element, so a constant that was changed afterwards is parsed again.
    int type;
    std::string text;
    double value;
};

static double parseConstValue(ConstNode *c);

static double constValue(ConstNode *c)
{
    // Null when the element has no user data or data of another class; the second case is told
    // apart below, so that foreign data is not replaced.
    ParsedConst *p = dynamic_cast<ParsedConst *>(c->userData());
    if (p && p->type == c->type() && p->text == c->value())
        return p->value;
    double value = parseConstValue(c);  // may throw: nothing kept then
    if (!p && c->userData())
        return value;  // user data of someone else's
    if (!p) {
        p = new ParsedConst;
        c->setUserData(p);
    }
    // An outdated entry is overwritten in place, so the element keeps the same user data object.
    p->type = c->type();
    p->text = c->value();
    p->value = value;
    return value;
}

static double parseConstValue(ConstNode *c)
{
    const char *v = c->value();
    switch (c->type()) {
        case NED_CONST_BOOL:
            // Any text other than "true" counts as false.
            return strcmp(v, "true") == 0 ? 1 : 0;
        case NED_CONST_INT: {
            errno = 0;
            char *end;
            // Base 0 lets the prefix choose the base: "0x10" gives 16 and "010" gives 8. errno has
            // to be cleared beforehand, since strtol() sets it on overflow but does not reset it
            // on success.
            long l = strtol(v, &end, 0);
            if (*end == '\0' && errno == 0)
                return (double)l;
            return strtod(v, nullptr);  // out of long range: keep the magnitude
        }
        case NED_CONST_REAL:
        case NED_CONST_TIME:
            return strtod(v, nullptr);
        default:
            throw cRuntimeError("dynamic module builder: evaluate: string constant \"%s\" cannot be used as a number", v);
    }
}

static bool isStringConst(NEDElement *node)
{
    // Null is allowed and gives false, so callers can pass an optional argument or the first child
    // of an empty expression without testing it.
    return node && node->tagCode() == NED_CONST && ((ConstNode *)node)->type() == NED_CONST_STRING;
}

static bool isFunction(NEDElement *node, const char *name)
{
    return node && node->tagCode() == NED_FUNCTION && strcmp(((FunctionNode *)node)->name(), name) == 0;
}

// Whether a parameter with these declared types can hold an expression
// that is evaluated on every read (no declaration: it can).
static bool admitsExpression(const char *types)
{
    return !types || strchr(types, '*') || strchr(types, 'X');
}

// A parameter declared bool (and nothing numeric besides) must get a bool,
// or the module interface check refuses the stored number.
static bool isBoolOnly(const char *types)
{
    return types && !strchr(types, '*') && strchr(types, 'B') && !strchr(types, 'D') && !strchr(types, 'L');
}

static void storeNumber(cPar &par, NEDElement *valuenode, double value, const char *types)
{
    // A literal true or false is stored as a bool whatever the declaration says; another number
    // becomes a bool only for a parameter declared purely bool, where 2 turns into true. valuenode
    // may be null.
    bool boolconst = valuenode && valuenode->tagCode() == NED_CONST && ((ConstNode *)valuenode)->type() == NED_CONST_BOOL;
    if (boolconst || isBoolOnly(types))
        par.setBoolValue(value != 0);
    else
        par.setDoubleValue(value);
}

static cFunctionType *findFunctionOrError(const char *name, int argc)
{
    // evaluateFunction() has room for four arguments and both function switches treat their
    // default branch as four, so a larger count must be stopped here.
    if (argc > 4)
        throw cRuntimeError("dynamic module builder: evaluate: only functions with up to 4 arguments are supported");
    cFunctionType *f = findFunction(name, argc);
    if (!f)
        throw cRuntimeError("dynamic module builder: function %s with %d args not found", name, argc);
    return f;
}

static int countChildren(NEDElement *node)
{
    int n = 0;
    for (NEDElement *c = node->firstChild(); c; c = c->nextSibling())
        n++;
    return n;
}

// What the process can have in all: memory and swap, or less where a
// resource limit says so.
static double memoryLimit()
{
    // Starts at infinity, so if sysinfo() fails and no resource limit is set, no vector is
    // refused. The figure is the installed total and not what is free now: with 16 GiB of memory
    // and swap and an address space limit of 2 GiB, the result is 2 GiB.
    double limit = HUGE_VAL;
    struct sysinfo si;
    if (sysinfo(&si) == 0)
        limit = ((double)si.totalram + (double)si.totalswap) * si.mem_unit;
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit rl;
        if (getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
            limit = std::min(limit, (double)rl.rlim_cur);
    }
    return limit;
}

static std::string memoryText(double bytes)
{
    char buf[64];
    // One decimal from 1 GiB upwards, whole MiB below: 1610612736 bytes print as "1.5 GiB",
    // 536870912 bytes as "512 MiB".
    if (bytes >= 1024.0 * 1024 * 1024)
        snprintf(buf, sizeof(buf), "%.1f GiB", bytes / (1024.0 * 1024 * 1024));
    else
        snprintf(buf, sizeof(buf), "%.0f MiB", bytes / (1024.0 * 1024));
    return buf;
}

// Bytes the allocator has handed out (0 where it does not tell, as under
// the sanitizers), counting the object pool's places rather than its blocks.
static double heapInUse()
{
    // Takes the pool's unmapped reserve out of the allocator's total and adds the places in use
    // instead. With 100 units handed out, 30 reserved, 10 of those mapped and 5 in use, the result
    // is 100 - 20 + 5 = 85. Otherwise a fresh pool block would be charged in full to the first
    // module that needed a place in it.
    struct mallinfo2 mi = mallinfo2();
    return (double)mi.uordblks + (double)mi.hblkhd -
           (double)(cObjectPool::bytesReserved() - cObjectPool::bytesMapped()) +
           (double)cObjectPool::bytesInUse();
}

// Vectors below this need no memory check.
static const double SMALL_VECTOR_BYTES = 64.0 * 1024 * 1024;

// A vector whose elements alone need more memory than the process can ever
// have is refused at once, instead of being built until memory runs out.
// bytesEach is a lower bound of what one element takes.
static void checkMemoryFor(const char *what, const char *name, int count, double bytesEach)
{
    // Computed in double, so a large count cannot overflow. A zero or negative count gives at most
    // 0 and passes. A million elements of 1000 bytes make about 954 MiB, which is above the
    // threshold and so is compared with the limit.
    double need = count * bytesEach;
    if (need < SMALL_VECTOR_BYTES)
        return;
    double limit = memoryLimit();
    if (need > limit)
        throw cRuntimeError("dynamic module builder: %s `%s' of size %d needs at least %s of memory, more than the %s available",
                            what, name, count, memoryText(need).c_str(), memoryText(limit).c_str());
}

// Whether two modules hold the same parameter values, as far as these cannot
// change from one read to the next.
static bool sameParameterValues(cModule *a, cModule *b)
{
    // Parameters are compared by position, and name, type and value must agree. Two modules
    // without parameters count as equal, which is how a parameterless type that contains itself is
    // caught.
    if (a->params() != b->params())
        return false;
    for (int i = 0; i < a->params(); i++) {
        cPar &p = a->par(i), &q = b->par(i);
        char t = p.type();
        if (strcmp(p.name(), q.name()) != 0 || t != q.type())
            return false;
        switch (t) {
            case 'B': if (p.boolValue() != q.boolValue()) return false; break;
            case 'L': if (p.longValue() != q.longValue()) return false; break;
            case 'D': if (p.doubleValue() != q.doubleValue()) return false; break;
            case 'S': if (strcmp(p.stringValue(), q.stringValue()) != 0) return false; break;
            // Compares the element pointers, not the XML content.
            case 'M': if (p.xmlValue() != q.xmlValue()) return false; break;
            // Such modules count as different, so a type that contains itself with these
            // parameters is stopped by the depth limit instead.
            default: return false;  // an expression or a function: may differ on every read
        }
    }
    return true;
}

ExpressionNode *NedBuilder::findExpression(NEDElement *node, const char *target)
{
    // A null node is allowed. Null is also the result when no expression has this target, which
    // callers take as "not given"; with duplicates the first one wins.
    if (!node)
        return nullptr;
    for (NEDElement *c = node->firstChildWithTag(NED_EXPRESSION); c; c = c->nextSiblingWithTag(NED_EXPRESSION))
        if (strcmp(((ExpressionNode *)c)->target(), target) == 0)
            return (ExpressionNode *)c;
    return nullptr;
}

bool NedBuilder::needsExpressionClass(ExpressionNode *expr)
{
    NEDElement *parent = expr->parent();
    if (!parent)
        return false;
    // Only parameter, channel attribute and connection attribute values can be kept as
    // expressions. Conditions, vector sizes and loop bounds have other parents and are computed
    // once, during the build.
    int ptag = parent->tagCode();
    if (ptag != NED_SUBSTPARAM && ptag != NED_CHANNEL_ATTR && ptag != NED_CONN_ATTR)
        return false;
    NEDElement *top = expr->firstChild();
    if (!top)
        return false;
    // The topmost node decides. "index" alone is a fixed number for the module and needs no
    // expression, but "index+1" has an operator on top and does; so does "2*3", although it is
    // constant.
    switch (top->tagCode()) {
        case NED_OPERATOR:
            return true;
        case NED_FUNCTION:
            return !isFunction(top, "index") && !isFunction(top, "sizeof") && !isFunction(top, "input");
        case NED_PARAM_REF:
            return ((ParamRefNode *)top)->isRef();
        default:
            return false;
    }
}

// Saves and restores the evaluation context around a nested use.
namespace {
struct ContextGuard {
    cModule *&parentref, *&subref;
    cModule *oldparent, *oldsub;
    ContextGuard(cModule *&p, cModule *&s, cModule *newp, cModule *news)
        : parentref(p), subref(s), oldparent(p), oldsub(s)
    {
        // The old values are already saved by the initialisers, and the new ones came by value, so
        // passing the current parentmod back in keeps it and changes only the submodule. The
        // destructor puts both back on exceptions as well.
        p = newp;
        s = news;
    }
    ~ContextGuard()
    {
        parentref = oldparent;
        subref = oldsub;
    }
};
}  // namespace

// The submodules whose inside is still to be built, one list per compound
// module, innermost last. The outermost NED build step works them off in a
// loop, in the order that nested calls would take, so that a deep module
// tree does not nest native calls level by level.
namespace {
struct PendingBuilds {
    // Each module goes with the element that created it, which gives errors from building its
    // inside a source location.
    std::vector<std::pair<cModule *, SubmoduleNode *>> modules;
    size_t next = 0;
    int depth = 0;  // level of these modules
};
// At file scope because a nested build runs in a NedBuilder of its own, which could not see a
// member of the outer one. Null while no loop is running. Being plain globals, these three do not
// allow builds in parallel threads.
std::vector<PendingBuilds> *pendingBuilds = nullptr;
cModule *deferrableModule = nullptr;  // the module whose buildInside() that loop is calling
int deferrableDepth = 0;              // and its level
}  // namespace

//---- network and compound module

void NedBuilder::setupNetwork(NetworkNode *networknode)
{
    atElement(networknode, [&] {
        cModuleType *type = findModuleType(networknode->typeName());
        if (!type)
            throw cRuntimeError("dynamic module builder: module type definition `%s' for network %s not found "
                                "(Define_Module() missing from C++ source?)",
                                networknode->typeName(), networknode->name());
        cModule *mod = type->create(networknode->name(), nullptr);
        cContextSwitcher ctx(mod);
        assignSubmoduleParams(mod, networknode);
        // After the assignments, which mark parameters as input, and before the build, which uses
        // their values.
        readInputParams(mod);
        mod->buildInside();
    });
}

// A module with the type and the parameter values of one of its ancestors
// would build that ancestor's inside again, without end: refused, and so is
// a tree deeper than the limit (depth is mod's level). A type may contain
// itself as long as something (a parameter that counts down, say) tells the
// levels apart. Only the nearest ancestors are looked at, so that a deep
// tree costs the same per module as a flat one; a repetition over a longer
// cycle of types ends at the depth limit.
void NedBuilder::checkAncestry(cModule *mod, int depth)
{
    // walked counts the ancestors passed, compared those of the same type, and the search stops at
    // whichever limit comes first. A type whose parameter n runs 3, 2, 1 passes, since no two
    // levels agree; with an unchanged n the second level is refused.
    const int maxWalked = 64, maxCompared = 16;
    cModuleType *type = mod->moduleType();
    int walked = 0, compared = 0;
    for (cModule *anc = mod->parentModule(); anc && walked < maxWalked && compared < maxCompared;
         anc = anc->parentModule(), walked++) {
        if (!type || anc->moduleType() != type)
            continue;
        if (sameParameterValues(mod, anc))
            throw cRuntimeError("dynamic module builder: module type `%s' contains itself: %s would repeat its ancestor %s "
                                "without end (same type and parameter values)",
                                type->name(), mod->fullPath().c_str(), anc->fullPath().c_str());
        compared++;
    }
    // Tested after the search, so that a plain repetition gets the more telling message.
    if (depth > MAX_MODULE_DEPTH)
        throw cRuntimeError("dynamic module builder: module tree deeper than %d levels (at %s)", (int)MAX_MODULE_DEPTH,
                            mod->fullPath().c_str());
}

// The order matters: submodules are created first, so that connections can name them in any order,
// and their insides are built last, when gates added by "++" already exist. When called from the
// loop in buildSubmodules(), the function returns before the submodules' insides are built.
void NedBuilder::buildInside(cModule *mod, CompoundModuleNode *modulenode)
{
    // called from the loop below: the submodules join that loop's lists
    bool deferrable = pendingBuilds && mod == deferrableModule;
    // Cleared at once, so the mark covers this single call and a later build cannot be taken for
    // one started by the loop.
    deferrableModule = nullptr;
    if (deferrable) {
        moddepth = deferrableDepth;
    }
    else {
        // Outside the loop the level is counted from the tree: a module without a parent is at
        // level 1.
        moddepth = 1;
        for (cModule *anc = mod->parentModule(); anc; anc = anc->parentModule())
            moddepth++;
    }

    ContextGuard guard(parentmod, submod, mod, nullptr);
    // Names left from an earlier build with the same builder must not be found in this module.
    submodmap.clear();

    atElement(modulenode, [&] {
        if (DisplayStringNode *ds = modulenode->firstDisplayStringChild())
            mod->setBackgroundDisplayString(ds->value(), true);
    });

    std::vector<std::pair<cModule *, SubmoduleNode *>> created;
    if (SubmodulesNode *submods = modulenode->firstSubmodulesChild()) {
        for (SubmoduleNode *sm = submods->firstSubmoduleChild(); sm; sm = sm->nextSubmoduleSibling()) {
            addSubmodule(mod, sm);
            // Copied out right away, because addSubmodule() clears the table entry when the same
            // name comes up again.
            for (cModule *m : submodmap[sm->name()].modules)
                created.push_back({m, sm});
        }
    }

    ConnectionsNode *conns = modulenode->firstConnectionsChild();
    if (conns) {
        // The "++" search positions are keyed by gate pointers and hold for this module's
        // connections only, so they are dropped before and after.
        plusplusfrom.clear();
        for (NEDElement *c = conns->firstChild(); c; c = c->nextSibling())
            addConnectionOrLoop(mod, c);
        plusplusfrom.clear();
    }
    // A module without a connections section is checked too; only a section that turns the check
    // off skips it. Without a section, errors are located at the module itself.
    if (!conns || conns->checkUnconnected())
        atElement(conns ? (NEDElement *)conns : (NEDElement *)modulenode, [&] { mod->checkInternalConnections(); });

    if (deferrable)
        pendingBuilds->push_back({std::move(created), 0, moddepth + 1});
    else
        buildSubmodules(created);
}

// Works depth first with an explicit stack. For modules a and b, where a contains a1, the stack
// starts with {a, b}; building a pushes {a1}, which is taken before b, just as recursion would do
// it.
void NedBuilder::buildSubmodules(std::vector<std::pair<cModule *, SubmoduleNode *>> &created)
{
    std::vector<PendingBuilds> stack;
    stack.push_back({std::move(created), 0, moddepth + 1});
    struct Restore {
        // Saves the list of an enclosing loop before it is replaced below. Being declared after
        // stack, this object is destroyed first, so pendingBuilds does not outlive the vector it
        // points to.
        std::vector<PendingBuilds> *saved = pendingBuilds;
        ~Restore()
        {
            pendingBuilds = saved;
            deferrableModule = nullptr;
        }
    } restore;
    pendingBuilds = &stack;

    while (!stack.empty()) {
        PendingBuilds &top = stack.back();
        if (top.next == top.modules.size()) {
            stack.pop_back();
            continue;
        }
        std::pair<cModule *, SubmoduleNode *> entry = top.modules[top.next++];  // a copy: the stack may grow
        // Read before the build for the same reason: a push onto the stack can move the list that
        // top refers to.
        int depth = top.depth;
        atElement(entry.second, [&] {
            deferrableModule = entry.first;
            deferrableDepth = depth;
            entry.first->buildInside();
            // A module whose inside is not built by a NedBuilder leaves the mark set, so it is
            // taken back here.
            deferrableModule = nullptr;
        });
    }
}

//---- submodules

void NedBuilder::addSubmodule(cModule *parent, SubmoduleNode *node)
{
    atElement(node, [&] {
        const char *submodname = node->name();
        const char *typname = node->typeName();
        // With a "like" parameter the type name is the value of that parameter of the parent, and
        // the name written in the element is not used.
        if (*node->likeParam())
            typname = parent->par(node->likeParam()).stringValue();

        // Looked up on first use, so a vector of size 0 raises no error when its type is missing.
        auto findType = [&]() {
            cModuleType *type = findModuleType(typname);
            if (!type)
                throw cRuntimeError("dynamic module builder: module type definition `%s' for submodule %s in (%s)%s not found "
                                    "(Define_Module() missing from C++ source?)",
                                    typname, submodname, parent->className(), parent->fullPath().c_str());
            return type;
        };

        SubmoduleEntry &entry = submodmap[submodname];
        entry.modules.clear();
        if (ExpressionNode *vs = findExpression(node, "vector-size")) {
            entry.isvector = true;
            // While this is set, sizeof() of the vector inside its own size expression is an error
            // instead of an answer of 0.
            entry.sizing = true;
            entry.size = 0;
            int n = toInt(evaluate(vs, parent, nullptr), "vector size");
            entry.sizing = false;
            // A negative size counts as empty: for -3 the recorded size is 0 and the loop below
            // does not run. The size is set before the elements exist, so that their parameters
            // can already use sizeof().
            entry.size = std::max(n, 0);
            // the module objects alone, with their place in the simulation's module vector;
            // once the first module stands, what it took with its gates and parameters
            double each = sizeof(cModule) + 2 * sizeof(void *);
            checkMemoryFor("submodule vector", submodname, n, each);
            bool large = n * each >= SMALL_VECTOR_BYTES;
            double heapBefore = large ? heapInUse() : 0;
            cModuleType *type = nullptr;
            try {
                for (int i = 0; i < n; i++) {
                    if (!type)
                        type = findType();
                    cModule *mod = type->create(submodname, parent, n, i);
                    // Entered before the setup, so that expressions evaluated there can already
                    // find this module in the table.
                    entry.modules.push_back(mod);
                    {
                        cContextSwitcher ctx(mod);
                        setupSubmodule(mod, node);
                    }
                    // Has to follow the setup, as it compares parameter values.
                    checkAncestry(mod, moddepth + 1);
                    // The first element shows the real cost. If the heap grew by 20000 bytes, a
                    // vector of a million elements is now taken to need about 20 GB instead of the
                    // smaller first estimate, and is refused here if that exceeds the limit.
                    if (i == 0 && large)
                        checkMemoryFor("submodule vector", submodname, n, std::max(each, heapInUse() - heapBefore));
                }
            }
            catch (std::bad_alloc &) {
                // Turned into a kernel error so that atElement() can add the location.
                throw cRuntimeError("dynamic module builder: out of memory while creating submodule vector `%s' of size %d "
                                    "(%d modules created)",
                                    submodname, n, (int)entry.modules.size());
            }
        }
        else {
            entry.isvector = false;
            cModule *mod = findType()->create(submodname, parent);
            entry.modules.push_back(mod);
            {
                cContextSwitcher ctx(mod);
                setupSubmodule(mod, node);
            }
            checkAncestry(mod, moddepth + 1);
        }
    });
}

void NedBuilder::setupSubmodule(cModule *mod, SubmoduleNode *node)
{
    if (DisplayStringNode *ds = node->firstDisplayStringChild())
        mod->setDisplayString(ds->value(), true);
    // Parameters come first, then the reading of input parameters, then the gate sizes, whose
    // expressions may refer to these parameters.
    assignSubmoduleParams(mod, node);
    readInputParams(mod);
    setGateSizes(mod, node);
}

void NedBuilder::assignSubmoduleParams(cModule *mod, NEDElement *node)
{
    // Without an interface, or for a name it does not list, types stays null: the parameter then
    // accepts expressions and is not treated as bool.
    cModuleInterface *iface = mod->moduleType() ? mod->moduleType()->moduleInterface() : nullptr;
    // Blocks are applied in order, so where several conditions hold, a later block overrides an
    // earlier one.
    for (NEDElement *c = node->firstChildWithTag(NED_SUBSTPARAMS); c; c = c->nextSiblingWithTag(NED_SUBSTPARAMS)) {
        SubstparamsNode *block = (SubstparamsNode *)c;
        bool holds = false;
        atElement(block, [&] {
            // Makes mod the current submodule, so that the condition can use "index". The parent
            // stays current, because unqualified parameter names refer to it.
            ContextGuard guard(parentmod, submod, parentmod, mod);
            holds = conditionHolds(block);
        });
        if (!holds)
            continue;
        for (SubstparamNode *sp = block->firstSubstparamChild(); sp; sp = sp->nextSubstparamSibling()) {
            atElement(sp, [&] {
                const char *types = nullptr;
                bool isconst = false;
                int k = iface ? iface->findParam(sp->name()) : -1;
                if (k >= 0) {
                    types = iface->paramType(k);
                    isconst = iface->isParamConst(k);
                }
                ExpressionNode *value = findExpression(sp, "value");
                if (!value)
                    throw cRuntimeError("dynamic module builder: no value for parameter `%s'", sp->name());
                assignParamValue(mod->par(sp->name()), value, parentmod, mod, types, isconst);
            });
        }
    }
}

void NedBuilder::setGateSizes(cModule *mod, SubmoduleNode *node)
{
    for (GatesizesNode *block = node->firstGatesizesChild(); block; block = block->nextGatesizesSibling()) {
        bool holds = false;
        atElement(block, [&] {
            ContextGuard guard(parentmod, submod, parentmod, mod);
            holds = conditionHolds(block);
        });
        if (!holds)
            continue;
        for (GatesizeNode *gs = block->firstGatesizeChild(); gs; gs = gs->nextGatesizeSibling()) {
            atElement(gs, [&] {
                ExpressionNode *vs = findExpression(gs, "vector-size");
                if (!vs)
                    return;  // a gate named without a size keeps its size
                int n = toInt(evaluate(vs, parentmod, mod), "gate vector size");
                // Asked before the gates are created, so a hopeless size fails with a clear
                // message.
                checkMemoryFor("gate vector", gs->name(), n, sizeof(cGate) + sizeof(void *));
                try {
                    mod->setGateSize(gs->name(), n);
                }
                catch (std::bad_alloc &) {
                    throw cRuntimeError("dynamic module builder: out of memory while creating gate vector `%s' of size %d",
                                        gs->name(), n);
                }
            });
        }
    }
}

bool NedBuilder::conditionHolds(NEDElement *node)
{
    // No condition means yes, and a nonzero result counts as true. The caller must have set
    // parentmod and submod, which the expression is evaluated against.
    ExpressionNode *cond = findExpression(node, "condition");
    return !cond || evaluate(cond, parentmod, submod) != 0;
}

// A negative index means that none was given: it selects the only module of a plain submodule, or
// element 0 of a vector. An index on a plain submodule, or one past the end such as 3 for a vector
// of size 3, finds nothing.
cModule *NedBuilder::findSubmodule(const char *name, int index, bool mustexist)
{
    auto it = submodmap.find(name);
    cModule *mod = nullptr;
    if (it != submodmap.end()) {
        const SubmoduleEntry &e = it->second;
        if (e.isvector) {
            int k = index < 0 ? 0 : index;
            if (k < (int)e.modules.size())
                mod = e.modules[k];
        }
        else if (index < 0 && !e.modules.empty()) {
            mod = e.modules[0];
        }
    }
    if (!mod && mustexist) {
        if (index < 0)
            throw cRuntimeError("dynamic module builder: submodule `%s' not found", name);
        throw cRuntimeError("dynamic module builder: submodule `%s[%d]' not found", name, index);
    }
    return mod;
}

//---- connections

void NedBuilder::addConnectionOrLoop(cModule *parent, NEDElement *node)
{
    // Children with other tags are passed over without an error.
    if (node->tagCode() == NED_CONNECTION)
        addConnection(parent, (ConnectionNode *)node);
    else if (node->tagCode() == NED_FOR_LOOP)
        doForLoop(parent, (ForLoopNode *)node, node->firstChildWithTag(NED_LOOP_VAR));
}

// Recurses once per loop variable and runs the body at the innermost level. With i from 0 to 1 and
// j from 0 to 2, the body runs six times, j changing fastest.
void NedBuilder::doForLoop(cModule *parent, ForLoopNode *node, NEDElement *loopvar)
{
    if (!loopvar) {
        // innermost level: the loop body
        for (ConnectionNode *c = node->firstConnectionChild(); c; c = c->nextConnectionSibling())
            addConnection(parent, c);
        return;
    }

    LoopVarNode *lv = (LoopVarNode *)loopvar;
    long from = 0, to = -1;
    atElement(lv, [&] {
        if (numloopvars >= MAX_LOOPVARS)
            throw cRuntimeError("dynamic module builder: nesting of for loops is too deep, max %d is allowed", (int)MAX_LOOPVARS);
        ExpressionNode *fromexpr = findExpression(lv, "from-value");
        ExpressionNode *toexpr = findExpression(lv, "to-value");
        if (!fromexpr || !toexpr)
            throw cRuntimeError("dynamic module builder: loop variable `%s' has no range", lv->paramName());
        // The bounds are computed before this variable is entered, so they can use the outer
        // variables but not the variable itself. An inner range is computed anew for each value of
        // the outer one, which allows "j=i..5".
        from = toLong(evaluate(fromexpr, parent, nullptr), "loop bound");
        to = toLong(evaluate(toexpr, parent, nullptr), "loop bound");
    });

    LoopVar &var = loopvars[numloopvars++];
    var.name = lv->paramName();
    try {
        // A range with from above to runs no iteration. The increment cannot overflow, since
        // toLong() does not let to reach LONG_MAX.
        for (long i = from; i <= to; i++) {
            var.value = i;
            doForLoop(parent, node, lv->nextSiblingWithTag(NED_LOOP_VAR));
        }
    }
    catch (...) {
        // Removed on errors too, or the name would stay visible to later expressions of this
        // builder.
        numloopvars--;
        throw;
    }
    numloopvars--;
}

void NedBuilder::addConnection(cModule *parent, ConnectionNode *conn)
{
    atElement(conn, [&] {
        // There is no current submodule here, so "index" in a connection's condition is an error.
        ContextGuard guard(parentmod, submod, parent, nullptr);
        // Tested before the gates are resolved, so a connection that is switched off adds no gate
        // through "++".
        if (!conditionHolds(conn))
            return;

        cGate *srcgate = resolveGate(parent, conn, true);
        cGate *destgate = resolveGate(parent, conn, false);
        std::unique_ptr<cChannel> channel(createChannel(parent, conn));

        // a submodule sends from its output gates; the compound module passes on what enters its input gates
        bool srcok = srcgate->ownerModule() == parent ? srcgate->type() == 'I' : srcgate->type() == 'O';
        bool destok = destgate->ownerModule() == parent ? destgate->type() == 'O' : destgate->type() == 'I';
        // If both ends are wrong, the source is reported.
        cGate *wrong = !srcok ? srcgate : !destok ? destgate : nullptr;
        if (wrong)
            throw cRuntimeError("dynamic module builder: gate %s in (%s)%s is being connected the wrong way: directions don't match",
                                wrong->fullPath().c_str(), parent->className(), parent->fullPath().c_str());

        // a path that returns to its own start would pass a message around forever
        for (cGate *g = destgate; g; g = g->toGate())
            if (g == srcgate)
                throw cRuntimeError("dynamic module builder: connecting %s to %s would close a loop of connections",
                                    srcgate->fullPath().c_str(), destgate->fullPath().c_str());

        // The channel is released only after connectTo() has returned; if that throws, the
        // unique_ptr still deletes it. It is null for a connection without attributes.
        srcgate->connectTo(destgate, channel.get());
        channel.release();

        if (DisplayStringNode *ds = conn->firstDisplayStringChild())
            srcgate->setDisplayString(ds->value(), true);
    });
}

cGate *NedBuilder::resolveGate(cModule *parent, ConnectionNode *conn, bool src)
{
    const char *modname = src ? conn->srcModule() : conn->destModule();
    ExpressionNode *modindex = findExpression(conn, src ? "src-module-index" : "dest-module-index");
    const char *gatename = src ? conn->srcGate() : conn->destGate();
    bool plusplus = src ? conn->srcGatePlusplus() : conn->destGatePlusplus();
    ExpressionNode *gateindex = findExpression(conn, src ? "src-gate-index" : "dest-gate-index");

    cModule *mod = parent;
    bool isparent = true;
    if (*modname) {
        isparent = false;
        // A missing index stands for 0, so a vector named without an index means its first
        // element. Whether an index was written still matters: a plain submodule with one is not
        // found.
        int index = modindex ? toInt(evaluate(modindex, parent, nullptr), "module index") : 0;
        auto it = submodmap.find(modname);
        mod = nullptr;
        if (it != submodmap.end()) {
            const SubmoduleEntry &e = it->second;
            if (e.isvector ? (index >= 0 && index < (int)e.modules.size()) : (!modindex && !e.modules.empty()))
                mod = e.modules[e.isvector ? index : 0];
        }
        if (!mod) {
            if (modindex)
                throw cRuntimeError("dynamic module builder: submodule `%s[%d]' in (%s)%s not found",
                                    modname, index, parent->className(), parent->fullPath().c_str());
            throw cRuntimeError("dynamic module builder: submodule `%s' in (%s)%s not found",
                                modname, parent->className(), parent->fullPath().c_str());
        }
    }

    if (plusplus && gateindex)
        throw cRuntimeError("dynamic module builder: \"++\" and gate index expression cannot exist together");

    if (plusplus) {
        int base = mod->findGate(gatename);
        if (base < 0 || !mod->gate(base)->isVector())
            throw cRuntimeError("dynamic module builder: %s has no %s[] gate", mod->fullPath().c_str(), gatename);
        int size = mod->gateSize(gatename);
        // Remembers where the search for a free gate stopped, so a long run of "++" does not scan
        // the vector from the start each time. A new entry starts at 0. The key tells the two
        // sides apart, as the compound module's gates are tested on the inside and a submodule's
        // on the outside.
        int &from = plusplusfrom[{mod->gate(base), isparent}];
        for (int i = from; i < size; i++) {
            cGate *g = mod->gate(base + i);  // a vector's gates have consecutive ids
            if (isparent ? !g->isConnectedInside() : !g->isConnectedOutside()) {
                // Stays at i and not i + 1, because this gate is not connected yet. With gate 0 of
                // 3 taken, this call returns gate 1; once that is connected, the next call steps
                // past it to gate 2.
                from = i;
                return g;
            }
        }
        from = size;
        // The compound module's own gate vector is not enlarged from its inside; only a
        // submodule's vector grows, by one gate, and the new last gate is returned.
        if (isparent)
            throw cRuntimeError("%s[] gates are all connected, no gate left for `++' operator", gatename);
        mod->setGateSize(gatename, size + 1);
        return mod->gate(gatename, size);
    }

    if (gateindex) {
        int index = toInt(evaluate(gateindex, parent, nullptr), "gate index");
        // A negative index is not passed on to gate() and is reported like one that is too large.
        cGate *g = index >= 0 ? mod->gate(gatename, index) : nullptr;
        if (!g)
            throw cRuntimeError("dynamic module builder: module (%s)%s has no gate `%s[%d]'",
                                mod->className(), mod->fullPath().c_str(), gatename, index);
        return g;
    }

    cGate *g = mod->gate(gatename);
    if (!g)
        throw cRuntimeError("dynamic module builder: module (%s)%s has no gate `%s'",
                            mod->className(), mod->fullPath().c_str(), gatename);
    return g;
}

// Null, for a connection without a channel, when there are no attributes. The first loop looks for
// a "channel" attribute naming a type; if there is one, that type creates the channel and the
// other attributes are not used. Otherwise the second loop turns the attributes into parameters of
// a basic channel.
cChannel *NedBuilder::createChannel(cModule *parent, ConnectionNode *conn)
{
    ConnAttrNode *first = conn->firstConnAttrChild();
    if (!first)
        return nullptr;

    for (ConnAttrNode *a = first; a; a = a->nextConnAttrSibling()) {
        if (strcmp(a->name(), "channel") != 0)
            continue;
        ExpressionNode *value = findExpression(a, "value");
        NEDElement *top = value ? value->firstChild() : nullptr;
        if (!isStringConst(top))
            throw cRuntimeError("dynamic module builder: channel type should be string constant");
        const char *typname = ((ConstNode *)top)->value();
        cChannelType *type = findChannelType(typname);
        if (!type)
            throw cRuntimeError("dynamic module builder: channel type %s not found", typname);
        return type->create("channel");
    }

    std::unique_ptr<cBasicChannel> channel(new cBasicChannel());
    for (ConnAttrNode *a = first; a; a = a->nextConnAttrSibling()) {
        atElement(a, [&] {
            ExpressionNode *value = findExpression(a, "value");
            if (!value)
                throw cRuntimeError("dynamic module builder: no value for channel attribute `%s'", a->name());
            std::unique_ptr<cPar> par(new cPar(a->name()));
            // With parent as context, these values may refer to the compound module's parameters
            // and to loop variables.
            assignParamValue(*par, value, parent, nullptr);
            addChannelPar(*channel, par.release());
        });
    }
    return channel.release();
}

//---- parameter values

void NedBuilder::addChannelPar(cBasicChannel &channel, cPar *par)
{
    // Takes over par. A constant delay becomes the channel's delay directly, with the number read
    // before par is deleted; a delay given as an expression, or a second one, is added as an
    // ordinary parameter.
    if (par->isPlainDoubleConst() && par->isName("delay") && !channel.delayPar()) {
        double d = par->doubleValue();
        delete par;
        channel.setDelay(d);
        return;
    }
    channel.addPar(par);
}

// Tries the forms of a value from special to general: input(), xmldoc(), a string, a lone
// parameter reference, an expression to be kept, and last a number computed now. The early forms
// must come first, because evaluateNode() and compileNode() refuse input(), xmldoc() and string
// constants.
void NedBuilder::assignParamValue(cPar &par, ExpressionNode *expr, cModule *parent, cModule *submodule,
                                  const char *allowedtypes, bool isconst)
{
    ContextGuard guard(parentmod, submod, parent, submodule);
    NEDElement *node = expr->firstChild();
    if (!node)
        throw cRuntimeError("dynamic module builder: empty expression for parameter `%s'", par.name());

    // Both arguments are optional. The default is stored first, then the parameter is marked as
    // input, which is what readInputParams() looks for afterwards. A prompt that is not a string
    // constant is ignored.
    if (isFunction(node, "input")) {
        NEDElement *def = node->firstChild();
        NEDElement *prompt = def ? def->nextSibling() : nullptr;
        if (isStringConst(def))
            par.setStringValue(((ConstNode *)def)->value());
        else if (def)
            storeNumber(par, def, evaluateNode(def), allowedtypes);
        if (isStringConst(prompt))
            par.setPrompt(((ConstNode *)prompt)->value());
        par.setInput(true);
        return;
    }

    if (isFunction(node, "xmldoc")) {
        NEDElement *file = node->firstChild();
        NEDElement *path = file ? file->nextSibling() : nullptr;
        if (!isStringConst(file) || (path && !isStringConst(path)))
            throw cRuntimeError("dynamic module builder: arguments of xmldoc() must be string constants");
        const char *filename = ((ConstNode *)file)->value();
        const char *pathexpr = path ? ((ConstNode *)path)->value() : nullptr;
        cXMLElement *doc = ev.getXMLDocument(filename, pathexpr);
        if (!doc) {
            if (pathexpr)
                throw cRuntimeError(&par, "xmldoc(\"%s\", \"%s\"): element not found", filename, pathexpr);
            throw cRuntimeError(&par, "xmldoc(\"%s\"): element not found", filename);
        }
        par.setXMLValue(doc);
        return;
    }

    if (isStringConst(node)) {
        par.setStringValue(((ConstNode *)node)->value());
        return;
    }

    if (node->tagCode() == NED_PARAM_REF) {
        cPar &ref = resolveParamRef(node);
        // With "ref", par is redirected to the other parameter; without it, par is assigned from
        // it.
        if (((ParamRefNode *)node)->isRef())
            par.setRedirection(&ref);
        else
            par = ref;
        return;
    }

    // A const parameter, or one whose declared types exclude expressions, gets the number computed
    // now. For "x+1" and a declaration of "D", for instance, the sum is stored and later changes
    // of x have no effect.
    if (!isconst && needsExpressionClass(expr) && admitsExpression(allowedtypes)) {
        std::vector<cPar::ExprElem> elems;
        try {
            compileNode(node, elems);
        }
        catch (...) {
            // compileNode() may fail halfway, and the parameters held by 'R' elements already in
            // the vector have to be deleted by hand.
            for (cPar::ExprElem &e : elems)
                if (e.type == 'R')
                    delete e.p;
            throw;
        }
        cPar::ExprElem *array = new cPar::ExprElem[elems.size()];
        for (size_t i = 0; i < elems.size(); i++)
            array[i] = elems[i];
        par.setDoubleValue(array, (int)elems.size());
        return;
    }

    storeNumber(par, node, evaluateNode(node), allowedtypes);
}

//---- expressions

double NedBuilder::evaluate(ExpressionNode *expr, cModule *parent, cModule *submodule)
{
    // Changes only the two modules; loop variables and the submodule table stay visible to the
    // expression.
    ContextGuard guard(parentmod, submod, parent, submodule);
    NEDElement *node = expr->firstChild();
    if (!node)
        throw cRuntimeError("dynamic module builder: evaluate: empty expression");
    return evaluateNode(node);
}

// Counts the nesting of the recursive expression walks. The parser keeps
// expressions shallower than this; a tree built otherwise is refused
// rather than allowed to exhaust the stack.
namespace {
struct DepthGuard {
    int &depth;
    explicit DepthGuard(int &d) : depth(d)
    {
        if (++depth > NEDParser::MAX_EXPRESSION_DEPTH + 8) {  // leaves and nested evaluations take a few more
            // The destructor does not run for an object whose constructor throws, so the count is
            // taken back by hand.
            --depth;
            throw cRuntimeError("dynamic module builder: evaluate: expression nested more than %d levels deep",
                                (int)NEDParser::MAX_EXPRESSION_DEPTH);
        }
    }
    ~DepthGuard() { --depth; }
};
}  // namespace

double NedBuilder::evaluateNode(NEDElement *node)
{
    DepthGuard depthguard(evaldepth);
    switch (node->tagCode()) {
        case NED_CONST:
            return constValue((ConstNode *)node);
        case NED_IDENT: {
            const char *name = ((IdentNode *)node)->name();
            // Searched from the innermost loop outwards, so an inner variable hides an outer one
            // of the same name.
            for (int i = numloopvars - 1; i >= 0; i--)
                if (strcmp(loopvars[i].name, name) == 0)
                    return (double)loopvars[i].value;
            throw cRuntimeError("dynamic module builder: unknown variable `%s'", name);
        }
        case NED_PARAM_REF:
            return resolveParamRef(node).doubleValue();
        case NED_OPERATOR:
            return evaluateOperator(node);
        case NED_FUNCTION:
            return evaluateFunction(node);
        default:
            throw cRuntimeError("dynamic module builder: evaluate: unexpected tag %s", node->tagName());
    }
}

double NedBuilder::evaluateOperator(NEDElement *node)
{
    const char *op = ((OperatorNode *)node)->name();
    NEDElement *op1 = node->firstChild();
    NEDElement *op2 = op1 ? op1->nextSibling() : nullptr;
    NEDElement *op3 = op2 ? op2->nextSibling() : nullptr;
    int n = countChildren(node);

    if (n == 1) {
        // The operand is evaluated before the operator is known to be valid, so an error in the
        // operand is reported first.
        double a = evaluateNode(op1);
        if (!strcmp(op, "-"))
            return -a;
        if (!strcmp(op, "!"))
            return bool_not(a);
        if (!strcmp(op, "~"))
            return bin_compl(a);
    }
    else if (n == 2) {
        // the logical operators do not look at the right side when the left one decides
        if (!strcmp(op, "&&"))
            return evaluateNode(op1) != 0 && evaluateNode(op2) != 0 ? 1 : 0;
        if (!strcmp(op, "||"))
            return evaluateNode(op1) != 0 || evaluateNode(op2) != 0 ? 1 : 0;
        double a = evaluateNode(op1);
        double b = evaluateNode(op2);
        if (!strcmp(op, "+"))
            return a + b;
        if (!strcmp(op, "-"))
            return a - b;
        if (!strcmp(op, "*"))
            return a * b;
        // Floating-point division: dividing by zero gives an infinity or NaN and no error, unlike
        // "%" below.
        if (!strcmp(op, "/"))
            return a / b;
        if (!strcmp(op, "%")) {
            // Operands are cut to whole numbers and the result takes the sign of the left one: 7.9
            // % 3 gives 1 and -7 % 3 gives -1.
            long la = toLong(a, "operand of %");
            long lb = toLong(b, "operand of %");
            if (lb == 0)
                throw cRuntimeError("dynamic module builder: evaluate: remainder by zero");
            // The remainder by -1 is 0 for every number. It is answered without dividing, because
            // the smallest long divided by -1 overflows.
            return lb == -1 ? 0 : (double)(la % lb);
        }
        if (!strcmp(op, "^"))
            return pow(a, b);
        if (!strcmp(op, "=="))
            return a == b ? 1 : 0;
        if (!strcmp(op, "!="))
            return a != b ? 1 : 0;
        if (!strcmp(op, "<"))
            return a < b ? 1 : 0;
        if (!strcmp(op, "<="))
            return a <= b ? 1 : 0;
        if (!strcmp(op, ">"))
            return a > b ? 1 : 0;
        if (!strcmp(op, ">="))
            return a >= b ? 1 : 0;
        if (!strcmp(op, "##"))
            return bool_xor(a, b);
        if (!strcmp(op, "&"))
            return bin_and(a, b);
        if (!strcmp(op, "|"))
            return bin_or(a, b);
        if (!strcmp(op, "#"))
            return bin_xor(a, b);
        if (!strcmp(op, "<<"))
            return shift_left(a, b);
        if (!strcmp(op, ">>"))
            return shift_right(a, b);
    }
    else if (n == 3 && !strcmp(op, "?:")) {
        // Only the chosen branch is evaluated, so the other one may contain something that would
        // fail, or a recursion that has to end.
        return evaluateNode(op1) != 0 ? evaluateNode(op2) : evaluateNode(op3);
    }
    throw cRuntimeError("dynamic module builder: evaluate: unexpected operator %s", op);
}

double NedBuilder::evaluateFunction(NEDElement *node)
{
    const char *name = ((FunctionNode *)node)->name();
    if (!strcmp(name, "index")) {
        if (!submod)
            throw cRuntimeError("dynamic module builder: evaluate: index operator cannot be used outside a submodule");
        return submod->index();
    }
    if (!strcmp(name, "sizeof")) {
        NEDElement *arg = node->firstChild();
        // The argument must be a bare name; it is looked up as a submodule and not evaluated as a
        // variable.
        if (!parentmod || !arg || arg->tagCode() != NED_IDENT)
            throw cRuntimeError("dynamic module builder: evaluate: sizeof() occurs in wrong context");
        const char *submodname = ((IdentNode *)arg)->name();
        auto it = submodmap.find(submodname);
        if (it == submodmap.end() || !it->second.isvector)
            throw cRuntimeError("dynamic module builder: evaluate: sizeof(): %s is not a vector submodule", submodname);
        if (it->second.sizing)
            throw cRuntimeError("dynamic module builder: evaluate: sizeof(%s) cannot be used in the vector size of %s itself",
                                submodname, submodname);
        // the whole vector's size, also while its elements are still being created
        return (double)it->second.size;
    }
    // These two are accepted only as the whole value of a parameter, where assignParamValue()
    // handles them.
    if (!strcmp(name, "input") || !strcmp(name, "xmldoc"))
        throw cRuntimeError("dynamic module builder: evaluate: `%s' cannot be used here", name);

    int argc = countChildren(node);
    // Must come before the arguments are stored: it refuses more than four, which is what keeps
    // the loop within args.
    cFunctionType *f = findFunctionOrError(name, argc);
    double args[4] = {0, 0, 0, 0};
    int i = 0;
    for (NEDElement *c = node->firstChild(); c; c = c->nextSibling())
        args[i++] = evaluateNode(c);
    switch (argc) {
        case 0: return f->mathFuncNoArg()();
        case 1: return f->mathFunc1Arg()(args[0]);
        case 2: return f->mathFunc2Args()(args[0], args[1]);
        case 3: return f->mathFunc3Args()(args[0], args[1], args[2]);
        default: return f->mathFunc4Args()(args[0], args[1], args[2], args[3]);
    }
}

// A name qualified by a module refers to a submodule of the current parent that has already been
// created; otherwise the parameter is looked up among the ancestors or in the parent itself,
// depending on the reference.
cPar &NedBuilder::resolveParamRef(NEDElement *node)
{
    ParamRefNode *ref = (ParamRefNode *)node;
    if (!parentmod)
        throw cRuntimeError("dynamic module builder: parameter reference occurs in wrong context");
    if (*ref->module()) {
        ExpressionNode *indexexpr = findExpression(ref, "module-index");
        // -1 tells findSubmodule() that no index was written.
        int index = indexexpr ? toInt(evaluate(indexexpr, parentmod, submod), "module index") : -1;
        return findSubmodule(ref->module(), index, true)->par(ref->paramName());
    }
    if (ref->isAncestor())
        return parentmod->ancestorPar(ref->paramName());
    return parentmod->par(ref->paramName());
}

// Appends the expression in postfix order, operands before their operator: "2*x+1" becomes 2, x,
// '*', 1, '+'. If it throws, out keeps what was appended so far and the caller must clean up.
void NedBuilder::compileNode(NEDElement *node, std::vector<cPar::ExprElem> &out)
{
    DepthGuard depthguard(evaldepth);
    cPar::ExprElem e;
    switch (node->tagCode()) {
        case NED_CONST:
        case NED_IDENT:
            // Loop variables are stored as their current number, since they no longer exist when
            // the expression is evaluated later.
            e = evaluateNode(node);
            out.push_back(e);
            return;

        case NED_PARAM_REF: {
            cPar &par = resolveParamRef(node);
            // "ref" follows the referenced parameter's later changes; a plain reference takes a copy
            if (((ParamRefNode *)node)->isRef())
                e = &par;
            else
                e = (const cPar &)par;
            out.push_back(e);
            return;
        }

        case NED_OPERATOR: {
            const char *op = ((OperatorNode *)node)->name();
            int n = countChildren(node);
            for (NEDElement *c = node->firstChild(); c; c = c->nextSibling())
                compileNode(c, out);
            if (n == 1) {
                // Negation is written as a multiplication by -1: "-x" becomes x, -1, '*'.
                if (!strcmp(op, "-")) {
                    e = -1.0;
                    out.push_back(e);
                    e = '*';
                    out.push_back(e);
                    return;
                }
                const char *fname = !strcmp(op, "!") ? "bool_not" : !strcmp(op, "~") ? "bin_compl" : nullptr;
                if (fname) {
                    e = findFunctionOrError(fname, 1)->mathFunc1Arg();
                    out.push_back(e);
                    return;
                }
            }
            else if (n == 2) {
                // Operators with a one-character code of their own; the two-character comparisons
                // are mapped to single characters, "<=" to '{' for example.
                static const struct { const char *ned; char rpn; } ops[] = {
                    {"+", '+'}, {"-", '-'}, {"*", '*'}, {"/", '/'}, {"%", '%'}, {"^", '^'},
                    {"==", '='}, {"!=", '!'}, {"<", '<'}, {">", '>'}, {"<=", '{'}, {">=", '}'},
                };
                for (const auto &o : ops) {
                    if (!strcmp(op, o.ned)) {
                        e = o.rpn;
                        out.push_back(e);
                        return;
                    }
                }
                // The remaining operators are written as calls of functions looked up by name.
                // Here both operands of "&&" and "||" are compiled, whereas evaluateOperator() may
                // skip the right one.
                static const struct { const char *ned; const char *func; } funcs[] = {
                    {"&&", "bool_and"}, {"||", "bool_or"}, {"##", "bool_xor"}, {"&", "bin_and"},
                    {"|", "bin_or"}, {"#", "bin_xor"}, {"<<", "shift_left"}, {">>", "shift_right"},
                };
                for (const auto &f : funcs) {
                    if (!strcmp(op, f.ned)) {
                        e = findFunctionOrError(f.func, 2)->mathFunc2Args();
                        out.push_back(e);
                        return;
                    }
                }
            }
            else if (n == 3 && !strcmp(op, "?:")) {
                // The condition and both branches are already in out at this point, in that order.
                e = '?';
                out.push_back(e);
                return;
            }
            throw cRuntimeError("dynamic module builder: evaluate: unexpected operator %s", op);
        }

        case NED_FUNCTION: {
            const char *name = ((FunctionNode *)node)->name();
            if (!strcmp(name, "index") || !strcmp(name, "sizeof")) {
                // Fixed to a number now, because the current submodule and the submodule table
                // belong to the build and are gone afterwards.
                e = evaluateFunction(node);
                out.push_back(e);
                return;
            }
            if (!strcmp(name, "input") || !strcmp(name, "xmldoc"))
                throw cRuntimeError("dynamic module builder: evaluate: `%s' cannot be used here", name);
            int argc = countChildren(node);
            cFunctionType *f = findFunctionOrError(name, argc);
            for (NEDElement *c = node->firstChild(); c; c = c->nextSibling())
                compileNode(c, out);
            // Each argument count has its own function type, so the matching accessor must be
            // used; the default stands for four.
            switch (argc) {
                case 0: e = f->mathFuncNoArg(); break;
                case 1: e = f->mathFunc1Arg(); break;
                case 2: e = f->mathFunc2Args(); break;
                case 3: e = f->mathFunc3Args(); break;
                default: e = f->mathFunc4Args(); break;
            }
            out.push_back(e);
            return;
        }

        default:
            throw cRuntimeError("dynamic module builder: evaluate: unexpected tag %s", node->tagName());
    }
}
