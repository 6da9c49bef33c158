/*
 * Runs one node of a small routed network in which packets are flooded to the neighbours and
 * filtered by link-layer address. initialize schedules a first packet to the node itself;
 * handleMessage treats it like a packet from a neighbour, apart from the address test. A packet
 * for another node goes to relayPacket, one for this node is answered with an acknowledgement, and
 * an arriving acknowledgement leads to the next newPacket. relayPacket consumes its argument,
 * while the other paths delete the packet themselves.
 */
#include "model/ctavel01.h"

#include <cstdio>
#include <cstring>

#include "sim/cclassregister.h"
#include "sim/ccomponenttype.h"
#include "sim/cenvir.h"
#include "sim/cgate.h"
#include "sim/cpar.h"
#include "sim/cwatch.h"
#include "sim/distrib.h"

Define_Module(CTavel01);

// the ip1 addresses of TVR, TVRA, TVRK and TVRKL
static const char *const destinations[4] = {"1.1.2.254", "1.1.2.1", "1.1.6.1", "1.1.7.1"};

void CTavel01::initialize()
{
    numSent = 0;
    numReceived = 0;
    WATCH(numSent);
    WATCH(numReceived);

    hopCountStats.setName("hopCountStats");
    hopCountStats.setRangeAutoUpper(0, 10, 1.5);
    hopCountVector.setName("HopCount");

    if (isName("TVR")) {
        scheduleAt(0, newPacket());
    }
    else {
        // The packet is made before the start time is drawn; swapping the two would hand different
        // random numbers to both.
        Tavel01Msg *msg = newPacket();
        double t = uniform(0.01, 0.5);
        scheduleAt(t, msg);
    }
    // Counts packets created here, not acknowledgements or the copies made when relaying.
    numSent++;
}

Tavel01Msg *CTavel01::newPacket()
{
    intuniform(0, 2);  // advances generator 0 only; the sequence depends on it

    Tavel01Msg *msg = new Tavel01Msg("új csomag", 0);
    int d = intuniform(0, 3);
    msg->setDestination(destinations[d]);
    msg->setSource(par("ip1").stringValue());
    // The node accepts this address from itself because handleMessage skips the mac test for
    // self-messages; relayPacket then puts in the next hop.
    msg->setMac("00-00-00-00");
    msg->setAck(0);

    std::string newname = std::string(msg->getDestination()) + ":" + msg->getMac();
    msg->setName(newname.c_str());

    ev << "Genarating message (" << msg->className() << ")" << msg->name() << " on " << name() << "\n";
    bubble("Új csomag genarálása");
    return msg;
}

void CTavel01::handleMessage(cMessage *m)
{
    Tavel01Msg *msg = check_and_cast<Tavel01Msg *>(m);

    // Counted before the filter, so self-messages (with hop count 0) and copies dropped below
    // enter the statistics as well.
    numReceived++;
    hopCountVector.record(msg->getHopCount());
    hopCountStats.collect(msg->getHopCount());

    bool selfmsg = msg->arrivalGateId() == -1;
    // relayPacket floods the output gates, so a neighbour that is not the next hop gets a copy too
    // and must discard it.
    if (!selfmsg && strcmp(msg->getMac(), par("mac").stringValue()) != 0) {
        bubble("Eldobtam, nem az enyém");
        delete msg;
        return;
    }

    if (strcmp(msg->getDestination(), par("ip1").stringValue()) != 0) {
        relayPacket(msg);
        return;
    }

    bubble("Ack megjött");

    if (msg->getAck() != 0) {
        Tavel01Msg *next = newPacket();
        double t = uniform(0, 0.01);
        scheduleAt(simTime() + t, next);
        numSent++;
        delete msg;
        return;
    }

    bubble("Vissza kéne küldeni - ack");
    Tavel01Msg *reply = new Tavel01Msg(*msg);
    reply->setAck(1);
    // Copied into a std::string because setSource overwrites the text that getSource points to.
    std::string oldsource = reply->getSource();
    reply->setSource(reply->getDestination());
    reply->setDestination(oldsource.c_str());
    reply->setHopCount(0);
    relayPacket(reply);
    delete msg;
}

void CTavel01::relayPacket(Tavel01Msg *msg)
{
    msg->setHopCount(msg->getHopCount() + 1);

    int n = gateSize("out");
    intuniform(0, n - 1);  // advances generator 0 only

    const char *gw = par("gw").stringValue();
    const char *dest = msg->getDestination();
    std::string arp1ip = par("arp1ip").stringValue();
    std::string arp2ip = par("arp2ip").stringValue();
    std::string arp1mac = par("arp1mac").stringValue();
    std::string arp2mac = par("arp2mac").stringValue();
    std::string mac = msg->getMac();

    // every test that succeeds overwrites the next hop: a later success wins
    if (arp1ip == gw)
        mac = arp1mac;
    if (arp2ip == gw)
        mac = arp2mac;
    if (strcmp(dest, par("rip1").stringValue()) == 0) {
        std::string via = par("rip1via").stringValue();
        if (via == arp1ip)
            mac = arp1mac;
        if (via == arp2ip)
            mac = arp2mac;
    }
    if (strcmp(dest, par("rip2").stringValue()) == 0) {
        std::string via = par("rip2via").stringValue();
        if (via == arp1ip)
            mac = arp1mac;
        if (via == arp2ip)
            mac = arp2mac;
    }
    if (arp1ip == dest)
        mac = arp1mac;
    if (arp2ip == dest)
        mac = arp2mac;
    msg->setMac(mac.c_str());

    for (int i = 0; i < n; i++) {
        ev << "Forwarding message (" << msg->className() << ")" << msg->name() << " on port out[" << i << "]\n";
        // Each gate needs an object of its own, since send gives the message away; the original is
        // deleted after the loop.
        Tavel01Msg *copy = new Tavel01Msg(nullptr, 0);
        *copy = *msg;
        char buf[56];
        snprintf(buf, sizeof(buf), "%s:%s%s", copy->getDestination(), copy->getMac(), copy->getAck() ? "(ack)" : "");
        copy->setName(buf);
        send(copy, "out", i);
    }
    delete msg;
}

void CTavel01::finish()
{
    ev << "Sent:     " << numSent << std::endl;
    ev << "Received: " << numReceived << std::endl;
    ev << "Hop count, min:    " << hopCountStats.min() << std::endl;
    ev << "Hop count, max:    " << hopCountStats.max() << std::endl;
    ev << "Hop count, mean:   " << hopCountStats.mean() << std::endl;
    ev << "Hop count, stddev: " << hopCountStats.stddev() << std::endl;

    recordScalar("#sent", numSent);
    recordScalar("#received", numReceived);
    hopCountStats.recordScalar("hop count");
}
