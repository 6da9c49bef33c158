/*
 * Carries a packet's two extra fields through assignment and packing and leaves the rest to
 * cMessage; netUnpack() must read message, protocol and pdu in the order netPack() wrote them.
 */
#include "sim/cpacket.h"

#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"

Register_Class(cPacket);

cPacket &cPacket::operator=(const cPacket &p)
{
    if (this == &p)
        return *this;
    cMessage::operator=(p);
    _protocol = p._protocol;
    _pdu = p._pdu;
    return *this;
}

std::string cPacket::info() const
{
    return cMessage::info();
}

void cPacket::netPack(cCommBuffer *buffer)
{
    cMessage::netPack(buffer);
    buffer->pack(_protocol);
    buffer->pack(_pdu);
}

void cPacket::netUnpack(cCommBuffer *buffer)
{
    cMessage::netUnpack(buffer);
    buffer->unpack(_protocol);
    buffer->unpack(_pdu);
}
