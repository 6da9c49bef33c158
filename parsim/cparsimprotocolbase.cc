/*
 * Turns messages into buffers and arriving buffers back into messages, reusing one buffer for each
 * direction. sendOutgoingMessage() packs and sends at once. drainIncoming() and waitIncoming()
 * both fetch through receiveBuffer() and pass each buffer to dispatchReceivedBuffer(), which sends
 * messages on to acceptReceivedMessage() and other tags to the partition.
 */
#include "parsim/cparsimprotocolbase.h"

#include "parsim/ccommbufferbase.h"
#include "parsim/cparsimcomm.h"
#include "parsim/cparsimpartition.h"
#include "parsim/parsimtags.h"
#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cexception.h"
#include "sim/cmessage.h"

cParsimProtocolBase::~cParsimProtocolBase() noexcept(false)
{
    delete sendbuf;
    delete recvbuf;
}

cCommBuffer *cParsimProtocolBase::outBuffer()
{
    // buffers of our own transports can be emptied; any other kind is made new
    cCommBufferBase *b = dynamic_cast<cCommBufferBase *>(sendbuf);
    // The cast also gives null while there is no buffer yet, so the first call takes the path
    // below.
    if (b) {
        b->clear();
        return b;
    }
    delete sendbuf;
    sendbuf = comm->newBuffer();
    return sendbuf;
}

cCommBuffer *cParsimProtocolBase::inBuffer()
{
    if (!recvbuf)
        recvbuf = comm->newBuffer();
    return recvbuf;
}

void cParsimProtocolBase::sendOutgoingMessage(cMessage *msg, int procId, int moduleId, int gateId, void *data)
{
    // The ids go ahead of the message because dispatchReceivedBuffer() unpacks them in this order.
    cCommBuffer *buffer = outBuffer();
    buffer->pack(moduleId);
    buffer->pack(gateId);
    buffer->packObject(msg);
    comm->sendBuffer(buffer, TAG_CMESSAGE, procId);
}

bool cParsimProtocolBase::receiveBuffer(bool wait, cCommBuffer *buffer, int &tag, int &source)
{
    // Early buffers arrived before anything still in the transport, so they must be used up first
    // or a sender's messages would change order. With one at hand the call returns without
    // blocking even when wait is set.
    if (partition->takeEarlyBuffer(buffer, tag, source))
        return true;
    return wait ? comm->waitReceive(-1, buffer, tag, source) : comm->pollReceive(-1, buffer, tag, source);
}

void cParsimProtocolBase::drainIncoming()
{
    cCommBuffer *buffer = inBuffer();
    int tag, source;
    while (receiveBuffer(false, buffer, tag, source))
        dispatchReceivedBuffer(buffer, tag, source);
}

bool cParsimProtocolBase::waitIncoming()
{
    cCommBuffer *buffer = inBuffer();
    int tag, source;
    // Nothing was received in this case, so tag and source must not be used.
    if (!receiveBuffer(true, buffer, tag, source))
        return false;
    dispatchReceivedBuffer(buffer, tag, source);
    // Only the first buffer is waited for; the rest are polled until none is left.
    while (receiveBuffer(false, buffer, tag, source))
        dispatchReceivedBuffer(buffer, tag, source);
    return true;
}

// The message as the buffer holds it; anything else there is an error.
static cMessage *unpackMessage(cCommBuffer *buffer)
{
    cObject *obj = buffer->unpackObject();
    cMessage *msg = dynamic_cast<cMessage *>(obj);
    if (!msg) {
        // The class name is copied before the object is deleted. A null object is reported as
        // "null", and deleting it does nothing.
        std::string cls = obj ? obj->className() : "null";
        delete obj;
        throw cRuntimeError("parallel simulation error: received a %s where a message was expected", cls.c_str());
    }
    return msg;
}

void cParsimProtocolBase::dispatchReceivedBuffer(cCommBuffer *buffer, int tag, int sourceProcId)
{
    if (tag == TAG_CMESSAGE) {
        int moduleId, gateId;
        buffer->unpack(moduleId);
        buffer->unpack(gateId);
        cMessage *msg = unpackMessage(buffer);
        // From here on the message belongs to the callee.
        acceptReceivedMessage(msg, moduleId, gateId, sourceProcId);
    }
    else {
        partition->processReceivedBuffer(buffer, tag, sourceProcId);
    }
    buffer->checkFullyRead();
}

void cParsimProtocolBase::acceptReceivedMessage(cMessage *msg, int moduleId, int gateId, int sourceProcId)
{
    partition->deliverReceivedMessage(msg, moduleId, gateId, sourceProcId);
}
