// The node of the tavel01 model: an IP-like host with a link-layer address,
// a default gateway, a two-entry address-resolution table and a two-entry
// routing table. It keeps one chain of packets going: create one, wait for
// its acknowledgement, create the next.
#ifndef CORVEX_MODEL_CTAVEL01_H
#define CORVEX_MODEL_CTAVEL01_H

#include "model/tavel01msg.h"
#include "sim/chistogram.h"
#include "sim/coutvector.h"
#include "sim/csimplemodule.h"

class CTavel01 : public cSimpleModule
{
  protected:
    long numSent = 0;
    long numReceived = 0;
    cLongHistogram hopCountStats;
    cOutVector hopCountVector;

    void initialize() override;
    void handleMessage(cMessage *msg) override;
    void finish() override;

  public:
    CTavel01() : cSimpleModule(0) {}
    // A new packet to a randomly chosen node (not yet sent).
    virtual Tavel01Msg *newPacket();
    // Floods a copy of the packet, addressed to the next hop, onto every output gate.
    virtual void relayPacket(Tavel01Msg *msg);
};

#endif
