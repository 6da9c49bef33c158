// A message with two small integers more: the protocol it belongs to and the
// type of protocol data unit it carries, for models that tell packets apart
// by these instead of by message kind.
#ifndef CORVEX_SIM_CPACKET_H
#define CORVEX_SIM_CPACKET_H

#include "sim/cmessage.h"

/**
 * Everything else is the message's: copying, ownership, scheduling. Packed
 * for parallel runs as the message, then protocol and pdu as two 16-bit
 * integers.
 */
class cPacket : public cMessage
{
  private:
    short _protocol;
    short _pdu;

  public:
    // A new packet has message kind -3.
    explicit cPacket(const char *name = nullptr, short protocol = 0, short pdu = 0)
        : cMessage(name, -3), _protocol(protocol), _pdu(pdu)
    {
    }
    cPacket(const cPacket &p) : cMessage(p), _protocol(p._protocol), _pdu(p._pdu) {}
    cPacket &operator=(const cPacket &p);
    cPacket *dup() const override { return new cPacket(*this); }

    std::string info() const override;
    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    short protocol() const { return _protocol; }
    void setProtocol(short p) { _protocol = p; }
    short pdu() const { return _pdu; }
    void setPdu(short p) { _pdu = p; }
};

#endif
