// PHOLD, the standard synthetic workload for discrete-event kernels, as a
// plugin for corvex (load it with -l). N logical processes each start with E
// events; handling an event sends it on, after L + Exp(M), to a random LP
// with probability P and to itself otherwise.
//
// Parameters (ini [Parameters] section, with the network named "phold"):
//   phold.numLPs, phold.initialEvents, phold.lookahead, phold.meanDelay,
//   phold.remoteProb, phold.useActivity (0: handleMessage, 1: activity)
#include <malloc.h>

#include <cstdio>
#include <vector>

#include "sim/ccomponenttype.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cpar.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "sim/distrib.h"

namespace {

// What every LP needs to know about the run; filled in by the network.
struct PholdConfig {
    int numLPs = 1024;
    int initialEvents = 1;
    double lookahead = 0.1;
    double meanDelay = 1.0;
    double remoteProb = 0.25;
    std::vector<cGate *> inputs;  // the "in" gate of every LP, by index
};

PholdConfig config;

class PholdLP : public cSimpleModule
{
  protected:
    // where the next event goes, and after how long
    cGate *pickDestination()
    {
        double u = uniform(0, 1);
        int dest = u < config.remoteProb ? intuniform(0, config.numLPs - 1) : index();
        return config.inputs[dest];
    }

  public:
    explicit PholdLP(unsigned stack = 0) : cSimpleModule(stack) {}

    void initialize() override
    {
        if (usesActivity())
            return;
        for (int i = 0; i < config.initialEvents; i++)
            scheduleAt(config.lookahead + exponential(config.meanDelay), new cMessage("event"));
    }

    void handleMessage(cMessage *msg) override
    {
        cGate *dest = pickDestination();
        sendDirect(msg, config.lookahead + exponential(config.meanDelay), dest);
    }
};

class PholdProcess : public PholdLP
{
  public:
    PholdProcess() : PholdLP(16384) {}

    void activity() override
    {
        for (int i = 0; i < config.initialEvents; i++)
            scheduleAt(config.lookahead + exponential(config.meanDelay), new cMessage("event"));
        while (true) {
            cMessage *msg = receive();
            cGate *dest = pickDestination();
            sendDirect(msg, config.lookahead + exponential(config.meanDelay), dest);
        }
    }
};

Define_Module(PholdLP);
Define_Module(PholdProcess);

class PholdNet : public cCompoundModule
{
  protected:
    // What bench/run.sh reads to find the memory each scheduled message costs
    // (compared with a run that schedules none): everything malloc has
    // handed out, headers and mapped blocks included, and the blocks the
    // kernel's object pool mapped itself.
    void finish() override
    {
        struct mallinfo2 mi = mallinfo2();
        ::printf("phold: %d messages scheduled, heap in use %zu bytes, sizeof(cMessage) %zu\n",
                 simulation.msgQueue.length(), mi.uordblks + mi.hblkhd + cObjectPool::bytesMapped(),
                 sizeof(cMessage));
        fflush(stdout);
    }

    void doBuildInside() override
    {
        config.numLPs = (int)par("numLPs").longValue();
        config.initialEvents = (int)par("initialEvents").longValue();
        config.lookahead = par("lookahead").doubleValue();
        config.meanDelay = par("meanDelay").doubleValue();
        config.remoteProb = par("remoteProb").doubleValue();
        bool activity = par("useActivity").boolValue();
        if (config.numLPs < 1)
            throw cRuntimeError("phold: numLPs must be at least 1");

        cModuleType *type = findModuleType(activity ? "PholdProcess" : "PholdLP");
        config.inputs.assign(config.numLPs, nullptr);
        for (int i = 0; i < config.numLPs; i++) {
            cModule *lp = type->create("lp", this, config.numLPs, i);
            config.inputs[i] = lp->gate("in");
            lp->buildInside();
        }
    }
};

Define_Module(PholdNet);

ModuleInterface(PholdLP)
    Gate(in, GateDir_Input)
EndInterface
Register_ModuleInterface(PholdLP);

ModuleInterface(PholdProcess)
    Gate(in, GateDir_Input)
EndInterface
Register_ModuleInterface(PholdProcess);

ModuleInterface(PholdNet)
    Parameter(numLPs, ParType_Numeric ParType_Const)
    Parameter(initialEvents, ParType_Numeric ParType_Const)
    Parameter(lookahead, ParType_Numeric ParType_Const)
    Parameter(meanDelay, ParType_Numeric ParType_Const)
    Parameter(remoteProb, ParType_Numeric ParType_Const)
    Parameter(useActivity, ParType_Numeric ParType_Const)
EndInterface
Register_ModuleInterface(PholdNet);

class phold : public cNetworkType
{
  public:
    phold() : cNetworkType("phold") {}
    void setupNetwork() override
    {
        cModule *mod = findModuleType("PholdNet")->create("phold", nullptr);
        cContextSwitcher ctx(mod);
        for (int i = 0; i < mod->params(); i++)
            if (mod->par(i).isInput())
                mod->par(i).read();
        mod->buildInside();
    }
};

Define_Network(phold);

}  // namespace
