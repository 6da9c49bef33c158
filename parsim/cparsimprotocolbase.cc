#include "parsim/cparsimprotocolbase.h"

#include "parsim/cparsimcomm.h"
#include "parsim/cparsimpartition.h"
#include "parsim/parsimtags.h"
#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cexception.h"
#include "sim/cmessage.h"

namespace {
// Gives a buffer back to the transport however the scope is left.
struct BufferGuard {
    cParsimCommunications *comm;
    cCommBuffer *buffer;
    explicit BufferGuard(cParsimCommunications *c) : comm(c), buffer(c->newBuffer()) {}
    ~BufferGuard() { comm->releaseBuffer(buffer); }
    BufferGuard(const BufferGuard &) = delete;
    BufferGuard &operator=(const BufferGuard &) = delete;
};
}  // namespace

void cParsimProtocolBase::sendOutgoingMessage(cMessage *msg, int procId, int moduleId, int gateId, void *data)
{
    BufferGuard guard(comm);
    guard.buffer->pack(moduleId);
    guard.buffer->pack(gateId);
    guard.buffer->packObject(msg);
    comm->sendBuffer(guard.buffer, TAG_CMESSAGE, procId);
}

bool cParsimProtocolBase::receiveBuffer(bool wait, cCommBuffer *buffer, int &tag, int &source)
{
    if (partition->takeEarlyBuffer(buffer, tag, source))
        return true;
    return wait ? comm->waitReceive(-1, buffer, tag, source) : comm->pollReceive(-1, buffer, tag, source);
}

void cParsimProtocolBase::drainIncoming()
{
    BufferGuard guard(comm);
    int tag, source;
    while (receiveBuffer(false, guard.buffer, tag, source))
        dispatchReceivedBuffer(guard.buffer, tag, source);
}

bool cParsimProtocolBase::waitIncoming()
{
    BufferGuard guard(comm);
    int tag, source;
    if (!receiveBuffer(true, guard.buffer, tag, source))
        return false;
    dispatchReceivedBuffer(guard.buffer, tag, source);
    while (receiveBuffer(false, guard.buffer, tag, source))
        dispatchReceivedBuffer(guard.buffer, tag, source);
    return true;
}

// The message as the buffer holds it; anything else there is an error.
static cMessage *unpackMessage(cCommBuffer *buffer)
{
    cObject *obj = buffer->unpackObject();
    cMessage *msg = dynamic_cast<cMessage *>(obj);
    if (!msg) {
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
