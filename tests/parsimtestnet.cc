// A two-node network for the tests of parallel runs, built as a plugin
// (loaded with -l): nodes a and b send a message back and forth over two
// links of delay linkDelay, and each can be told to fail in its model code
// (failAt) or to be killed (dieAt) once the simulation time gets there.
// Every node records how many messages it received.
#include <signal.h>
#include <unistd.h>

#include "sim/cchannel.h"
#include "sim/ccomponenttype.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cpar.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"

namespace {

class PingNode : public cSimpleModule
{
  protected:
    long received = 0;

    void initialize() override
    {
        if (isName("a"))
            scheduleAt(0, new cMessage("ping"));
    }

    void handleMessage(cMessage *msg) override
    {
        received++;
        double failAt = par("failAt").doubleValue();
        double dieAt = par("dieAt").doubleValue();
        if (failAt >= 0 && simTime() >= failAt) {
            delete msg;
            throw cRuntimeError("test failure in %s at t=%g", fullPath().c_str(), simTime());
        }
        if (dieAt >= 0 && simTime() >= dieAt)
            kill(getpid(), SIGKILL);
        send(msg, "out");
    }

    void finish() override { recordScalar("received", received); }
};

Define_Module(PingNode);

class PingNet : public cCompoundModule
{
  protected:
    void doBuildInside() override
    {
        double delay = par("linkDelay").doubleValue();
        cModuleType *type = findModuleType("PingNode");
        cModule *nodes[2];
        const char *names[2] = {"a", "b"};
        for (int k = 0; k < 2; k++) {
            nodes[k] = type->create(names[k], this);
            cContextSwitcher ctx(nodes[k]);
            for (int i = 0; i < nodes[k]->params(); i++)
                if (nodes[k]->par(i).isInput())
                    nodes[k]->par(i).read();
        }
        for (int k = 0; k < 2; k++) {
            cBasicChannel *link = new cBasicChannel("link");
            link->setDelay(delay);
            nodes[k]->gate("out")->connectTo(nodes[1 - k]->gate("in"), link);
        }
        for (cModule *n : nodes)
            n->buildInside();
    }
};

Define_Module(PingNet);

ModuleInterface(PingNode)
    Parameter(failAt, ParType_Numeric ParType_Const)
    Parameter(dieAt, ParType_Numeric ParType_Const)
    Gate(in, GateDir_Input)
    Gate(out, GateDir_Output)
EndInterface
Register_ModuleInterface(PingNode);

ModuleInterface(PingNet)
    Parameter(linkDelay, ParType_Numeric ParType_Const)
EndInterface
Register_ModuleInterface(PingNet);

class pingnet : public cNetworkType
{
  public:
    pingnet() : cNetworkType("pingnet") {}
    void setupNetwork() override
    {
        cModule *mod = findModuleType("PingNet")->create("pingnet", nullptr);
        cContextSwitcher ctx(mod);
        for (int i = 0; i < mod->params(); i++)
            if (mod->par(i).isInput())
                mod->par(i).read();
        mod->buildInside();
    }
};

Define_Network(pingnet);

}  // namespace
