// The builder that interprets loaded NED definitions: it creates the
// submodules, parameter values, gate sizes, connections and channels of a
// compound module or network, evaluating NED expressions on the way.
#ifndef CORVEX_NETBUILDER_NEDBUILDER_H
#define CORVEX_NETBUILDER_NEDBUILDER_H

#include <map>
#include <string>
#include <vector>

#include "sim/cexception.h"
#include "sim/cpar.h"

class cModule;
class cGate;
class cChannel;
class cBasicChannel;
class NEDElement;
class NetworkNode;
class CompoundModuleNode;
class SubmoduleNode;
class ConnectionNode;
class ForLoopNode;
class ExpressionNode;

/**
 * A builder error that already names the NED file and line it concerns:
 * "file.ned:12: message". Outer build steps pass it on unchanged.
 */
class cNedBuildError : public cRuntimeError
{
  public:
    cNedBuildError(const cRuntimeError &e, const char *location);
};

/**
 * A short-lived interpreter for one build step. Every cRuntimeError it
 * raises carries the source location of the element being processed.
 */
class NedBuilder
{
  public:
    enum { MAX_LOOPVARS = 32 };
    // Module trees may be this many levels deep (the network's module is
    // level 1). The kernel walks the tree recursively when it initializes,
    // finishes and deletes it; this keeps those walks well inside the stack.
    enum { MAX_MODULE_DEPTH = 5000 };

  private:
    struct SubmoduleEntry {
        bool isvector = false;
        bool sizing = false;  // the vector size is being evaluated
        int size = 0;         // vector size, known before the modules are created
        std::vector<cModule *> modules;
    };
    struct LoopVar {
        const char *name;
        long value;
    };

    std::map<std::string, SubmoduleEntry> submodmap;
    // While a compound module's connections are made: for a gate vector
    // (by its element 0) on either side, how many of its gates "++" found
    // connected already. Connections are only added meanwhile, so the search
    // for the next free gate goes on from there instead of from 0.
    std::map<std::pair<const cGate *, bool>, int> plusplusfrom;
    LoopVar loopvars[MAX_LOOPVARS];
    int numloopvars = 0;

    // evaluation context: the compound module being built and the submodule being set up
    cModule *parentmod = nullptr;
    cModule *submod = nullptr;
    int evaldepth = 0;  // nesting of evaluateNode() and compileNode()
    int moddepth = 1;   // level of the module being built (the network's module is level 1)

    void addSubmodule(cModule *parent, SubmoduleNode *node);
    void setupSubmodule(cModule *mod, SubmoduleNode *node);
    void assignSubmoduleParams(cModule *mod, NEDElement *node);
    void setGateSizes(cModule *mod, SubmoduleNode *node);
    void addConnectionOrLoop(cModule *parent, NEDElement *node);
    void doForLoop(cModule *parent, ForLoopNode *node, NEDElement *loopvar);
    void addConnection(cModule *parent, ConnectionNode *node);
    cGate *resolveGate(cModule *parent, ConnectionNode *conn, bool src);
    cChannel *createChannel(cModule *parent, ConnectionNode *conn);
    void checkAncestry(cModule *mod, int depth);
    void buildSubmodules(std::vector<std::pair<cModule *, SubmoduleNode *>> &created);

    bool conditionHolds(NEDElement *node);
    cModule *findSubmodule(const char *name, int index, bool mustexist);

    double evaluateNode(NEDElement *node);
    double evaluateOperator(NEDElement *node);
    double evaluateFunction(NEDElement *node);
    cPar &resolveParamRef(NEDElement *node);
    void compileNode(NEDElement *node, std::vector<cPar::ExprElem> &out);

  public:
    NedBuilder() {}
    NedBuilder(const NedBuilder &) = delete;
    NedBuilder &operator=(const NedBuilder &) = delete;

    // Creates the network's top-level module and everything inside it.
    void setupNetwork(NetworkNode *networknode);
    // Builds the inside of mod, a module of the compound type modulenode.
    void buildInside(cModule *mod, CompoundModuleNode *modulenode);
    // Assigns a value expression to par. parent is the module whose
    // parameters the expression may refer to; submodule is the module being
    // set up (for index); allowedtypes are par's declared type letters, if known.
    void assignParamValue(cPar &par, ExpressionNode *expr, cModule *parent, cModule *submodule,
                          const char *allowedtypes = nullptr, bool isconst = false);
    // Evaluates an expression to a number in the context of parent and submodule.
    double evaluate(ExpressionNode *expr, cModule *parent, cModule *submodule);

    // Gives a channel attribute's parameter to the channel (a plain constant
    // delay as a value: see cBasicChannel::setDelay()).
    static void addChannelPar(cBasicChannel &channel, cPar *par);

    // The expression child of node for the given attribute, or null.
    static ExpressionNode *findExpression(NEDElement *node, const char *target);
    // Whether a value expression must stay an expression in its parameter
    // (re-evaluated on every read) rather than being evaluated once.
    static bool needsExpressionClass(ExpressionNode *expr);
};

#endif
