// PHOLD, the standard synthetic workload of parallel simulation, laid out so
// that it can be split over partitions. N logical processes (LPs) each start
// with E events; handling an event sends it on, after L + Exp(M), to a random
// LP with probability P and to itself otherwise.
//
// The LPs are grouped into C clusters (compound modules), and a cluster is
// what a partition holds. An event for an LP of the same cluster goes there
// directly (sendDirect with delay L + Exp(M)); an event for an LP of another
// cluster leaves through the cluster's gate out[dest] after Exp(M), and the
// link behind that gate adds the delay L: so every path from one cluster to
// another has a delay of at least L, which is the lookahead a partition
// holding the cluster can use.
//
// Loaded as a plugin (-l pholdpar). Parameters of the network "pholdpar":
// numLPs, initialEvents, numClusters (must divide numLPs), lookahead,
// meanDelay, remoteProb. Every LP records the events it handled and how many
// of them it sent to another cluster.
#include <memory>
#include <string>
#include <vector>

#include "sim/cchannel.h"
#include "sim/ccomponenttype.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cpar.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "sim/distrib.h"

namespace {

struct PholdParConfig {
    int numLPs = 0;
    int initialEvents = 0;
    int numClusters = 1;
    double lookahead = 1;
    double meanDelay = 1;
    double remoteProb = 0.25;
    // the "in" gate of every LP of this process, by global index (null for
    // the LPs of clusters that live in other partitions)
    std::vector<cGate *> inputs;
    int perCluster() const { return numLPs / numClusters; }
    int clusterOf(int lp) const { return lp / perCluster(); }
};

PholdParConfig config;

class PholdParLP : public cSimpleModule
{
  protected:
    int globalIndex = 0;
    int myCluster = 0;
    long events = 0;
    long sentAway = 0;

  public:
    void initialize() override
    {
        myCluster = parentModule()->index();
        globalIndex = myCluster * config.perCluster() + index();
        for (int i = 0; i < config.initialEvents; i++)
            scheduleAt(config.lookahead + exponential(config.meanDelay), new cMessage("event"));
    }

    void handleMessage(cMessage *msg) override
    {
        events++;
        int dest = uniform(0, 1) < config.remoteProb ? intuniform(0, config.numLPs - 1) : globalIndex;
        double delay = exponential(config.meanDelay);
        if (config.clusterOf(dest) == myCluster) {
            sendDirect(msg, config.lookahead + delay, config.inputs[dest]);
        }
        else {
            sentAway++;
            sendDirect(msg, delay, parentModule()->gate("out", dest));
        }
    }

    void finish() override
    {
        recordScalar("events", events);
        recordScalar("sent to other clusters", sentAway);
    }
};

Define_Module(PholdParLP);

// A group of n LPs: in[a*n+i] leads from cluster a to LP i of this cluster
// (arriving on its gate remote[a]); out[j] leads to the cluster of LP j.
// The gates for the cluster's own LPs stay unconnected.
class PholdParCluster : public cCompoundModule
{
  protected:
    void doBuildInside() override
    {
        cModuleType *type = findModuleType("PholdParLP");
        int n = config.perCluster();
        for (int i = 0; i < n; i++) {
            cModule *lp = type->create("lp", this, n, i);
            config.inputs[index() * n + i] = lp->gate("in");
            lp->setGateSize("remote", config.numClusters);
            for (int a = 0; a < config.numClusters; a++)
                if (a != index())
                    gate("in", a * n + i)->connectTo(lp->gate("remote", a));
            lp->buildInside();
        }
    }
};

Define_Module(PholdParCluster);

class PholdParNet : public cCompoundModule
{
  protected:
    void doBuildInside() override
    {
        config.numLPs = (int)par("numLPs").longValue();
        config.initialEvents = (int)par("initialEvents").longValue();
        config.numClusters = (int)par("numClusters").longValue();
        config.lookahead = par("lookahead").doubleValue();
        config.meanDelay = par("meanDelay").doubleValue();
        config.remoteProb = par("remoteProb").doubleValue();
        if (config.numClusters < 1 || config.numLPs < config.numClusters || config.numLPs % config.numClusters != 0)
            throw cRuntimeError("pholdpar: numClusters=%d must be at least 1 and divide numLPs=%d", config.numClusters,
                                config.numLPs);
        if (!(config.lookahead > 0))
            throw cRuntimeError("pholdpar: lookahead=%g must be greater than 0", config.lookahead);
        config.inputs.assign(config.numLPs, nullptr);

        // clusters placed in another partition are placeholders: they get
        // their gates and links here, but nothing inside
        int n = config.perCluster();
        cModuleType *type = findModuleType("PholdParCluster");
        std::vector<cModule *> clusters;
        for (int k = 0; k < config.numClusters; k++) {
            cModule *c = type->create("cluster", this, config.numClusters, k);
            c->setGateSize("in", config.numClusters * n);
            c->setGateSize("out", config.numLPs);
            clusters.push_back(c);
        }
        for (int a = 0; a < config.numClusters; a++) {
            for (int dest = 0; dest < config.numLPs; dest++) {
                int b = config.clusterOf(dest);
                if (b == a)
                    continue;
                std::unique_ptr<cBasicChannel> link(new cBasicChannel("link"));
                link->setDelay(config.lookahead);
                clusters[a]->gate("out", dest)->connectTo(clusters[b]->gate("in", a * n + dest % n), link.get());
                link.release();
            }
        }
        for (cModule *c : clusters)
            c->buildInside();
    }
};

Define_Module(PholdParNet);

ModuleInterface(PholdParLP)
    Gate(in, GateDir_Input)
    Gate(remote[], GateDir_Input)
EndInterface
Register_ModuleInterface(PholdParLP);

ModuleInterface(PholdParCluster)
    Gate(in[], GateDir_Input)
    Gate(out[], GateDir_Output)
EndInterface
Register_ModuleInterface(PholdParCluster);

ModuleInterface(PholdParNet)
    Parameter(numLPs, ParType_Numeric ParType_Const)
    Parameter(initialEvents, ParType_Numeric ParType_Const)
    Parameter(numClusters, ParType_Numeric ParType_Const)
    Parameter(lookahead, ParType_Numeric ParType_Const)
    Parameter(meanDelay, ParType_Numeric ParType_Const)
    Parameter(remoteProb, ParType_Numeric ParType_Const)
EndInterface
Register_ModuleInterface(PholdParNet);

class pholdpar : public cNetworkType
{
  public:
    pholdpar() : cNetworkType("pholdpar") {}
    void setupNetwork() override
    {
        cModule *mod = findModuleType("PholdParNet")->create("pholdpar", nullptr);
        cContextSwitcher ctx(mod);
        for (int i = 0; i < mod->params(); i++)
            if (mod->par(i).isInput())
                mod->par(i).read();
        mod->buildInside();
    }
};

Define_Network(pholdpar);

}  // namespace
