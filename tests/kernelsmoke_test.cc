// End-to-end smoke run of the event loop with both module styles.
#include <gtest/gtest.h>

#include "sim/cchannel.h"
#include "sim/ccomponenttype.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cpar.h"
#include "sim/cscheduler.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"

namespace {

// Points at the running test's local vector, so it must be set before any module runs and is valid
// only while that test's frame lives.
std::vector<std::string> *trace;

class SmokePing : public cSimpleModule
{
  public:
    void initialize() override { scheduleAt(1.0, new cMessage("kick")); }
    void handleMessage(cMessage *msg) override
    {
        trace->push_back("ping@" + std::to_string(simTime()) + ":" + msg->name());
        // The module's own timer is passed on to the peer; anything else, here the returned reply,
        // ends its life in this handler.
        if (msg->isName("kick"))
            send(msg, "out");
        else
            delete msg;
    }
};
Define_Module(SmokePing);

class SmokePong : public cSimpleModule
{
  public:
    SmokePong() : cSimpleModule(32768) {}
    void activity() override
    {
        // Lives on the activity's own stack, so its trace entry shows that the suspended body was
        // unwound and its locals destroyed.
        struct Guard { ~Guard() { trace->push_back("pong-unwound"); } } guard;
        cMessage *msg = receive();
        trace->push_back("pong@" + std::to_string(simTime()) + ":" + msg->name());
        wait(0.5);
        msg->setName("reply");
        send(msg, "out");
        receive();  // blocks forever
    }
};
Define_Module(SmokePong);

ModuleInterface(SmokePing) Gate(in, GateDir_Input) Gate(out, GateDir_Output) EndInterface
Register_ModuleInterface(SmokePing);
ModuleInterface(SmokePong) Gate(in, GateDir_Input) Gate(out, GateDir_Output) EndInterface
Register_ModuleInterface(SmokePong);
ModuleInterface(SmokeNet) EndInterface
Register_ModuleInterface(SmokeNet);

class SmokeNet : public cCompoundModule
{
};
Define_Module(SmokeNet);

}  // namespace

TEST(KernelSmoke, PingPongRunsEndToEnd)
{
    std::vector<std::string> t;
    trace = &t;
    cModuleType *nettype = findModuleType("SmokeNet");
    ASSERT_TRUE(nettype);
    cModule *net = nettype->create("net", nullptr);
    cModule *ping = findModuleType("SmokePing")->create("ping", net);
    cModule *pong = findModuleType("SmokePong")->create("pong", net);
    cPar *d = new cPar("delay");
    d->setDoubleValue(0.25);
    // Only this direction has a delay: the kick leaves at 1.0 and arrives at 1.25, while the reply
    // travels back in zero time.
    connect(ping, ping->findGate("out"), d, nullptr, nullptr, pong, pong->findGate("in"));
    connect(pong, pong->findGate("out"), nullptr, nullptr, nullptr, ping, ping->findGate("in"));
    // Static because the global simulation keeps the pointer after this test returns.
    static cSequentialScheduler sched;
    if (!simulation.scheduler()) {
        sched.setSimulation(&simulation);
        simulation.setScheduler(&sched);
    }
    simulation.startRun();
    try {
        while (cSimpleModule *mod = simulation.selectNextModule())
            simulation.doOneEvent(mod);
    }
    catch (cTerminationException &e) {
        EXPECT_EQ(e.errorCode(), eNOMOREEVENTS);
    }
    EXPECT_EQ(net->fullPath(), "net");
    EXPECT_EQ(pong->fullPath(), "net.pong");
    // Must precede the comparison, since pong is still blocked in its second receive() and adds
    // "pong-unwound" only when it is destroyed.
    simulation.deleteNetwork();
    // The reply's time is 1.0 + 0.25 link delay + 0.5 wait = 1.75.
    std::vector<std::string> expected = {"ping@1.000000:kick", "pong@1.250000:kick", "ping@1.750000:reply", "pong-unwound"};
    EXPECT_EQ(t, expected);
}
