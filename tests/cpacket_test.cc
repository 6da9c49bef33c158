// cPacket: a message with a protocol id and a pdu type.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "parsim/cfilecommbuffer.h"
#include "parsim/cmemcommbuffer.h"
#include "sim/cclassregister.h"
#include "sim/cpacket.h"
#include "sim/cpar.h"

// Checks that cPacket behaves as a cMessage carrying two extra numbers, through construction,
// copying, assignment and creation by class name. A second test packs a packet into binary and
// text buffers, looks at the raw bytes, then rebuilds the packet from a second buffer.
TEST(Packet, IsAMessageWithTwoMoreFields)
{
    cPacket p("data", 17, -2);
    EXPECT_EQ(-3, p.kind());
    EXPECT_EQ(0, p.length());
    EXPECT_EQ(0, p.priority());
    EXPECT_FALSE(p.hasBitError());
    EXPECT_EQ(17, p.protocol());
    EXPECT_EQ(-2, p.pdu());
    EXPECT_STREQ("cPacket", p.className());

    // Same name and kind but no protocol or pdu, so equal info() texts show that the packet's 17
    // and -2 do not appear there.
    cMessage plain("data", -3);
    EXPECT_EQ(plain.info(), p.info());

    p.setLength(96);
    p.setProtocol(4);
    // The largest value a signed 16-bit field can hold.
    p.setPdu(32767);
    std::unique_ptr<cPacket> copy(p.dup());
    EXPECT_STREQ("data", copy->name());
    EXPECT_EQ(96, copy->length());
    EXPECT_EQ(4, copy->protocol());
    EXPECT_EQ(32767, copy->pdu());

    cPacket assigned;
    assigned = p;
    EXPECT_EQ(4, assigned.protocol());
    EXPECT_EQ(96, assigned.length());

    std::unique_ptr<cPolymorphic> byName(createOne("cPacket"));
    EXPECT_NE(nullptr, dynamic_cast<cPacket *>(byName.get()));
}

// The message's own fields first, then protocol and pdu as two 16-bit
// integers; over both encodings the packet arrives as sent.
TEST(Packet, TravelsBetweenPartitions)
{
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "text" : "binary");
        // The cast gives both branches one pointer type, which the conditional operator needs.
        std::unique_ptr<cCommBufferBase> b(text ? (cCommBufferBase *)new cFileCommBuffer() : new cMemCommBuffer());
        std::unique_ptr<cCommBufferBase> msgOnly(text ? (cCommBufferBase *)new cFileCommBuffer() : new cMemCommBuffer());
        cPacket p("pkt", -300, 7);
        p.setPriority(2);
        p.setByteLength(1500);
        p.addPar("seq").setLongValue(12);
        p.netPack(b.get());
        // The qualified call skips the virtual override and packs the message part alone, giving
        // the prefix to cut from the whole.
        p.cMessage::netPack(msgOnly.get());
        std::string whole(b->data(), b->payloadLength());
        std::string head(msgOnly->data(), msgOnly->payloadLength());
        // Must stop the test on a mismatch, since substr() below throws if whole is shorter than
        // head.
        ASSERT_EQ(0u, whole.compare(0, head.size(), head));
        std::string tail = whole.substr(head.size());
        if (text) {
            EXPECT_EQ("s -300\ns 7\n", tail);
        }
        else {
            short protocol, pdu;
            // Two shorts of two bytes; the check keeps the copies below inside the string.
            ASSERT_EQ(4u, tail.size());
            memcpy(&protocol, tail.data(), 2);
            memcpy(&pdu, tail.data() + 2, 2);
            EXPECT_EQ(-300, protocol);
            EXPECT_EQ(7, pdu);
        }

        std::unique_ptr<cCommBufferBase> r(text ? (cCommBufferBase *)new cFileCommBuffer() : new cMemCommBuffer());
        b->clear();
        // Unlike the bare netPack() above, packObject() pairs with unpackObject(), which creates
        // the packet itself on the receiving side.
        b->packObject(&p);
        // Space is reserved before the bytes are copied in, and the payload length is set before
        // unpacking.
        r->reserveForReceive(b->payloadLength());
        memcpy(r->data(), b->data(), b->payloadLength());
        r->setPayloadLength(b->payloadLength());
        std::unique_ptr<cObject> obj(r->unpackObject());
        r->checkFullyRead();
        cPacket *q = dynamic_cast<cPacket *>(obj.get());
        ASSERT_NE(nullptr, q);
        EXPECT_STREQ("pkt", q->name());
        EXPECT_EQ(-300, q->protocol());
        EXPECT_EQ(7, q->pdu());
        EXPECT_EQ(2, q->priority());
        // Length is in bits: 1500 bytes times 8.
        EXPECT_EQ(12000, q->length());
        EXPECT_EQ(12, q->par("seq").longValue());
    }
}
