// A node of the ping-pong model: whenever the packet arrives, it records how
// long the packet was away, keeps it for holdTime and sends it back.
#include <corvex.h>

class Node : public cSimpleModule
{
  protected:
    long received = 0;       // packets that arrived here
    simtime_t lastSent = -1; // when this node last sent the packet; -1: not yet
    cOutVector roundTrip;    // time from sending the packet until it came back

    void initialize() override;
    void handleMessage(cMessage *msg) override;
    void finish() override;
};

// Makes the class known by name, so that the simple module Node of the NED file finds it.
Define_Module(Node);

void Node::initialize()
{
    roundTrip.setName("round trip time");
    WATCH(received);  // shown in Rovuv's inspectors
    if (par("sendsFirst").boolValue()) {
        ev << "sending the first packet\n";
        lastSent = simTime();
        send(new cMessage("ping"), "out");
    }
}

void Node::handleMessage(cMessage *msg)
{
    received++;
    if (lastSent >= 0)
        roundTrip.record(simTime() - lastSent);

    // holdTime = exponential(0.05) in the ini file: every read is a new draw
    simtime_t hold = par("holdTime").doubleValue();
    ev << "received " << msg->name() << ", sending it back in " << hold << "s\n";
    lastSent = simTime() + hold;
    sendDelayed(msg, hold, "out");
}

void Node::finish()
{
    recordScalar("packets received", received);
}
