// Message flow over gates and channels, as a plugin for corvex (load it with
// -l): a ring of numNodes nodes, node[i].out --> node[i+1].in, each link a
// channel with a delay. tokensPerNode messages start at every node; a node
// copies each message that arrives, sends the copy on and deletes the
// original, so that every event allocates, copies and frees a message, moves
// it between owners and takes it along the gate path through a channel.
//
// Parameters (ini [Parameters] section, with the network named "flowring"):
//   flowring.numNodes, flowring.tokensPerNode, flowring.linkDelay (seconds;
//   link i gets linkDelay * (1 + (i mod 8) / 8)), flowring.msgLength (bits)
#include <vector>

#include "sim/cchannel.h"
#include "sim/ccomponenttype.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cpar.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"

namespace {

struct FlowConfig {
    int tokensPerNode = 1;
    long msgLength = 1000;
};

FlowConfig config;

class FlowNode : public cSimpleModule
{
  private:
    int outId = -1;

  public:
    void initialize() override
    {
        outId = findGate("out");
        for (int k = 0; k < config.tokensPerNode; k++)
            send(new cMessage("token", 0, config.msgLength), outId);
    }

    void handleMessage(cMessage *msg) override
    {
        cMessage *copy = msg->dup();
        send(copy, outId);
        delete msg;
    }
};

Define_Module(FlowNode);

class FlowRing : public cCompoundModule
{
  protected:
    void doBuildInside() override
    {
        int n = (int)par("numNodes").longValue();
        config.tokensPerNode = (int)par("tokensPerNode").longValue();
        config.msgLength = par("msgLength").longValue();
        double delay = par("linkDelay").doubleValue();
        if (n < 1)
            throw cRuntimeError("flowring: numNodes must be at least 1");

        cModuleType *type = findModuleType("FlowNode");
        std::vector<cModule *> nodes(n);
        for (int i = 0; i < n; i++) {
            nodes[i] = type->create("node", this, n, i);
            nodes[i]->buildInside();
        }
        for (int i = 0; i < n; i++) {
            cBasicChannel *ch = new cBasicChannel("channel");
            ch->setDelay(delay * (1 + (i % 8) / 8.0));
            nodes[i]->gate("out")->connectTo(nodes[(i + 1) % n]->gate("in"), ch);
        }
    }
};

Define_Module(FlowRing);

ModuleInterface(FlowNode)
    Gate(in, GateDir_Input)
    Gate(out, GateDir_Output)
EndInterface
Register_ModuleInterface(FlowNode);

ModuleInterface(FlowRing)
    Parameter(numNodes, ParType_Numeric ParType_Const)
    Parameter(tokensPerNode, ParType_Numeric ParType_Const)
    Parameter(linkDelay, ParType_Numeric ParType_Const)
    Parameter(msgLength, ParType_Numeric ParType_Const)
EndInterface
Register_ModuleInterface(FlowRing);

class flowring : public cNetworkType
{
  public:
    flowring() : cNetworkType("flowring") {}
    void setupNetwork() override
    {
        cModule *mod = findModuleType("FlowRing")->create("flowring", nullptr);
        cContextSwitcher ctx(mod);
        for (int i = 0; i < mod->params(); i++)
            if (mod->par(i).isInput())
                mod->par(i).read();
        mod->buildInside();
    }
};

Define_Network(flowring);

}  // namespace
