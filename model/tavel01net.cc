// The compiled-in network tavel01: four CTavel01 nodes joined by six
// one-way links with delays of 2 or 3 ms.
#include "sim/cchannel.h"
#include "sim/ccomponenttype.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmodule.h"
#include "sim/cpar.h"
#include "sim/csimulation.h"

// Declares what doBuildInside fills in: the names must agree with paramNames, and the gate vectors
// grow as links are added.
ModuleInterface(CTavel01)
    Parameter(ip1, ParType_String)
    Parameter(ip2, ParType_String)
    Parameter(mac, ParType_String)
    Parameter(gw, ParType_String)
    Parameter(arp1ip, ParType_String)
    Parameter(arp1mac, ParType_String)
    Parameter(arp2ip, ParType_String)
    Parameter(arp2mac, ParType_String)
    Parameter(rip1, ParType_String)
    Parameter(rip1via, ParType_String)
    Parameter(rip2, ParType_String)
    Parameter(rip2via, ParType_String)
    Gate(in[], GateDir_Input)
    Gate(out[], GateDir_Output)
EndInterface

Register_ModuleInterface(CTavel01);

ModuleInterface(Tavel01)
EndInterface

Register_ModuleInterface(Tavel01);

/**
 * The top-level compound module of the network.
 */
class Tavel01 : public cCompoundModule
{
  protected:
    void doBuildInside() override;
};

Define_Module(Tavel01);

/**
 * The network type: builds a Tavel01 named "tavel01".
 */
class tavel01 : public cNetworkType
{
  public:
    tavel01() : cNetworkType("tavel01") {}
    void setupNetwork() override;
};

Define_Network(tavel01);

// Turns a failed lookup into an error that names the type, so callers can use the result without a
// null test.
static cModuleType *findModuleTypeOrError(const char *name)
{
    cModuleType *t = findModuleType(name);
    if (!t)
        throw cRuntimeError("Module type definition %s not found (Define_Module() missing from C++ code?)", name);
    return t;
}

static void readInputParams(cModule *mod)
{
    for (int i = 0; i < mod->params(); i++) {
        cPar &p = mod->par(i);
        // Parameters not marked as input keep the value they already have.
        if (p.isInput())
            p.read();
    }
}

// The first gate of the vector not yet connected outside, or a new one.
static cGate *connectNext(cModule *mod, const char *gatename)
{
    int base = mod->findGate(gatename);
    if (base < 0)
        throw cRuntimeError("%s has no %s[] gate", mod->fullPath().c_str(), gatename);
    int size = mod->gateSize(gatename);
    for (int i = 0; i < size; i++) {
        cGate *g = mod->gate(gatename, i);
        if (!g->isConnectedOutside())
            return g;
    }
    // The old size is the index of the added gate: with gates 0 and 1 both connected, the vector
    // grows to 3 and gate 2 is returned.
    mod->setGateSize(gatename, size + 1);
    return mod->gate(gatename, size);
}

void tavel01::setupNetwork()
{
    cModuleType *type = findModuleTypeOrError("Tavel01");
    cModule *mod = type->create("tavel01", nullptr);
    // ctx lives to the end of the function, so reading parameters and building both happen inside
    // its scope.
    cContextSwitcher ctx(mod);
    readInputParams(mod);
    mod->buildInside();
}

namespace {

struct NodeSpec {
    const char *name;
    // Values in the order of paramNames; position is the sole link between the two.
    const char *params[12];
    const char *displayString;
};

const char *const paramNames[12] = {"ip1", "ip2", "mac", "gw", "arp1ip", "arp1mac",
                                    "arp2ip", "arp2mac", "rip1", "rip1via", "rip2", "rip2via"};

const NodeSpec nodes[4] = {
    {"TVR",
     {"1.1.2.254", "0", "10-00-00-01", "9.9.9.9", "1.1.2.1", "10-00-00-02",
      "9.9.9.9", "12-34-56-78", "1.1.6.1", "1.1.2.1", "1.1.7.1", "1.1.2.1"},
     "p=119,88;i=device/server_l"},
    {"TVRA",
     {"1.1.2.1", "1.1.6.254", "10-00-00-02", "1.1.2.254", "1.1.2.254", "10-00-00-01",
      "1.1.6.1", "10-00-00-03", "1.1.7.1", "1.1.6.1", "0", "0"},
     "i=device/server"},
    {"TVRK",
     {"1.1.6.1", "1.1.7.254", "10-00-00-03", "1.1.6.254", "1.1.6.254", "10-00-00-02",
      "1.1.7.1", "10-00-00-04", "0", "0", "0", "0"},
     "i=device/server"},
    {"TVRKL",
     {"1.1.7.1", "0", "10-00-00-04", "1.1.7.254", "1.1.7.254", "10-00-00-03",
      "0", "0", "0", "0", "0", "0"},
     "i=device/laptop"},
};

// One direction of a connection, between two indices into nodes, with the delay in seconds.
struct LinkSpec {
    int from, to;
    double delay;
};

// The order fixes gate numbers: TVRA's out[0] leads to TVR and out[1] to TVRK.
const LinkSpec links[6] = {
    {0, 1, 0.003}, {1, 0, 0.002}, {1, 2, 0.002}, {2, 1, 0.003}, {2, 3, 0.003}, {3, 2, 0.003},
};

}  // namespace

// Works in three passes: create and configure the nodes, link them, then build their insides. A
// link needs both ends to exist, so creation cannot be merged with linking.
void Tavel01::doBuildInside()
{
    cModule *submods[4];
    for (int k = 0; k < 4; k++) {
        cModuleType *type = findModuleTypeOrError("CTavel01");
        // The name matters to CTavel01::initialize, which gives TVR a start at time 0.
        cModule *sub = type->create(nodes[k].name, this);
        submods[k] = sub;
        cContextSwitcher ctx(sub);
        // Values are set before readInputParams looks for parameters still waiting for input.
        for (int i = 0; i < 12; i++)
            sub->par(paramNames[i]).setStringValue(nodes[k].params[i]);
        readInputParams(sub);
        sub->setDisplayString(nodes[k].displayString, true);
    }

    for (const LinkSpec &l : links) {
        cGate *outgate = connectNext(submods[l.from], "out");
        cGate *ingate = connectNext(submods[l.to], "in");
        cBasicChannel *channel = new cBasicChannel("channel");
        channel->setDelay(l.delay);
        outgate->connectTo(ingate, channel);
    }

    checkInternalConnections();

    for (cModule *sub : submods)
        sub->buildInside();
}
