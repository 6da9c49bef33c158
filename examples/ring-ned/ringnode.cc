// A node of the example token ring: it holds the token for a while, passes
// it on to its neighbour, and measures how long the token takes to come
// round. Built as the shared library ringnode.so and loaded with -l; its
// parameters and gates are declared in ring.ned.
#include "sim/ccomponenttype.h"
#include "sim/cmessage.h"
#include "sim/coutvector.h"
#include "sim/cpar.h"
#include "sim/csimplemodule.h"
#include "sim/cstatistic.h"

class RingNode : public cSimpleModule
{
  protected:
    long numVisits = 0;
    simtime_t lastVisit = -1;
    cOutVector roundTripVector;
    cStdDev roundTripStats;

    void initialize() override;
    void handleMessage(cMessage *msg) override;
    void finish() override;

  public:
    RingNode() : cSimpleModule(0) {}
};

Define_Module(RingNode);

void RingNode::initialize()
{
    roundTripVector.setName("round trip");
    roundTripStats.setName("round trip");
    // one node creates the token; it is passed on from its first arrival on
    if (par("startsToken").boolValue())
        scheduleAt(0, new cMessage("token"));
}

void RingNode::handleMessage(cMessage *msg)
{
    numVisits++;
    if (lastVisit >= 0) {
        simtime_t roundTrip = simTime() - lastVisit;
        roundTripVector.record(roundTrip);
        roundTripStats.collect(roundTrip);
    }
    lastVisit = simTime();

    // holdTime may be an expression such as exponential(0.01): each read draws anew
    sendDelayed(msg, par("holdTime").doubleValue(), "out");
}

void RingNode::finish()
{
    recordScalar("token visits", numVisits);
    if (roundTripStats.samples() > 0)
        recordScalar("mean round trip", roundTripStats.mean());
}
