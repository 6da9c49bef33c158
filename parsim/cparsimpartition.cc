/*
 * Links this partition's proxy gates to the real gates elsewhere, then passes messages and run
 * endings between partitions. attach() must precede prepareRun(), which uses the pointers it
 * stores. prepareRun() exchanges gate tables; buffers that arrive too early for the synchronizer
 * wait in a queue that takeEarlyBuffer() empties. Outgoing messages go from a proxy gate through
 * forwardOutgoingMessage() to the synchronizer, and incoming ones reach their local gate through
 * deliverReceivedMessage(). Errors and terminations travel as text and are raised again as
 * exceptions by the receiver.
 */
#include "parsim/cparsimpartition.h"

#include <cstring>
#include <exception>
#include <string>

#include "parsim/ccommbufferbase.h"
#include "parsim/cparsimcomm.h"
#include "parsim/cparsimsynchr.h"
#include "parsim/cplaceholdermod.h"
#include "parsim/cproxygate.h"
#include "parsim/parsimtags.h"
#include "sim/cclassregister.h"
#include "sim/cconfiguration.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cmodule.h"
#include "sim/csimulation.h"
#include "sim/cvxstring.h"

Register_Class(cParsimPartition);

namespace {
// Gives a buffer back to the transport however the scope is left.
struct BufferGuard {
    cParsimCommunications *comm;
    cCommBuffer *buffer;
    BufferGuard(cParsimCommunications *c) : comm(c), buffer(c->newBuffer()) {}
    ~BufferGuard() { comm->releaseBuffer(buffer); }
    // A copy would release the same buffer a second time.
    BufferGuard(const BufferGuard &) = delete;
    BufferGuard &operator=(const BufferGuard &) = delete;
};

const char *nameOf(cMessage *msg)
{
    return msg->name() ? msg->name() : "";
}
}  // namespace

cParsimPartition::cParsimPartition()
{
    // Without a configuration object the flag keeps its default, true.
    if (cConfiguration *cfg = ev.config())
        debug = cfg->getAsBool("General", "parsim-debug", true);
}

void cParsimPartition::attach(cSimulation *simul, cParsimCommunications *commlayer, cParsimSynchronizer *sync)
{
    sim = simul;
    comm = commlayer;
    synch = sync;
}

void cParsimPartition::prepareRun()
{
    connectRemoteGates();
}

void cParsimPartition::closeDown()
{
    if (!comm)
        return;
    // The notice has to go out before stopCommunications(), while the transport can still send.
    cException e("Process has shut down");
    broadcastError(&e);
    comm->stopCommunications();
}

void cParsimPartition::connectRemoteGates()
{
    BufferGuard guard(comm);
    cCommBuffer *buffer = guard.buffer;

    // Step 1: every local gate that a placeholder feeds, on a path that ends
    // in a simple module here, is announced to the others, whose proxy gates
    // stand for it.
    ev << "connecting remote gates: step 1 - broadcasting input gates...\n";
    for (int modId = 0; modId <= sim->lastModuleId(); modId++) {
        cPlaceHolderModule *mod = dynamic_cast<cPlaceHolderModule *>(sim->module(modId));
        if (!mod)
            continue;
        for (int gateId = 0; gateId < mod->gates(); gateId++) {
            cGate *g = mod->gate(gateId);
            if (!g || g->type() != 'O' || !g->toGate())
                continue;
            // The end of the path decides whether a gate is announced, but the gate announced is
            // the first one after the placeholder, which may belong to a compound module on the
            // way.
            cModule *destmod = g->destinationGate()->ownerModule();
            if (!destmod || !destmod->isSimple())
                continue;
            cGate *local = g->toGate();
            // A row is five fields, unpacked in this same order in step 2. The two ids are valid
            // in this process and come back with each message; path, name and index let the
            // receiver find its own proxy gate.
            buffer->pack(local->ownerModule()->id());
            buffer->pack(local->id());
            buffer->pack(local->ownerModule()->fullPath().c_str());
            buffer->pack(local->name());
            buffer->pack(local->index());
        }
    }
    // Module ids start at 0 here, so -1 cannot be taken for a row. The table is sent even when it
    // has no rows, because every partner waits for one.
    buffer->pack(-1);
    comm->broadcast(buffer, TAG_SETUP_LINKS);

    // Step 2: the others' tables. A partner's buffers arrive in the order it
    // sent them: what comes before its table was sent in the previous run.
    ev << "connecting remote gates: step 2 - collecting broadcasts sent by others...\n";
    early.clear();
    std::deque<KeptBuffer> carried;
    // These buffers were received before anything still in the transport, so they are taken first
    // to keep each sender's order. The swap empties nextRun, so none is seen again in a later run.
    carried.swap(nextRun);
    int n = comm->partitionCount();
    int self = comm->ownPartitionId();
    std::vector<bool> tableFrom(n > 0 ? n : 0, false);
    int tables = 0;
    // One table is due from each other partition: with n = 4 the loop ends after 3 tables, with n
    // = 1 it never waits.
    while (tables < n - 1) {
        int tag = -1, source = -1;
        if (!carried.empty()) {
            restore(buffer, carried.front());
            tag = carried.front().tag;
            source = carried.front().source;
            carried.pop_front();
        }
        else if (!comm->waitReceive(-1, buffer, tag, source)) {
            throw cRuntimeError("connectRemoteGates() interrupted by user");
        }
        // source indexes tableFrom below, so it must lie in 0..n-1.
        if (source < 0 || source >= n || source == self)
            throw cRuntimeError("connectRemoteGates(): buffer from invalid procId %d", source);
        if (tag == TAG_SETUP_LINKS) {
            // Counting a second table from one partner would end the wait while another partner's
            // table is still missing.
            if (tableFrom[source])
                throw cRuntimeError("connectRemoteGates(): procId %d sent its gate table twice", source);
            tableFrom[source] = true;
            tables++;
        }
        else if (!tableFrom[source]) {
            // An error stops this run as well (the partner may have failed
            // before it could take part); anything else is left over from
            // the run before.
            if (tag == TAG_EXCEPTION)
                processReceivedBuffer(buffer, tag, source);
            continue;
        }
        else if (tag == TAG_EXCEPTION || tag == TAG_TERMINATIONEXCEPTION) {
            // The base processReceivedBuffer() throws, which ends the exchange with the partner's
            // text.
            processReceivedBuffer(buffer, tag, source);
            continue;
        }
        else {
            // the partner's first messages of this run: for the synchronizer
            early.push_back(copyOf(buffer, tag, source));
            continue;
        }

        ev << "  processing msg from procId=" << source << "...\n";
        cCommBufferBase *table = dynamic_cast<cCommBufferBase *>(buffer);
        // Reading stops at the -1 row, or at the end of the payload where the buffer type can tell
        // its length. For other types table is null and only the -1 ends the loop.
        while (!table || table->readPosition() < table->payloadLength()) {
            int moduleId;
            buffer->unpack(moduleId);
            if (moduleId == -1)
                break;
            int gateId, index;
            cvx_string path, name;
            buffer->unpack(gateId);
            buffer->unpack(path);
            buffer->unpack(name);
            buffer->unpack(index);
            cModule *mod = sim->moduleByPath(path.c_str());
            cProxyGate *pg = mod ? dynamic_cast<cProxyGate *>(mod->gate(name.c_str(), index)) : nullptr;
            ev << "    gate: " << path.c_str() << "." << name.c_str() << "[" << index << "] - ";
            // Each table goes to every partition, so a row may well name a gate that is no proxy
            // here; it is then skipped.
            if (pg) {
                ev << "points to (procId=" << source << " moduleId=" << moduleId << " gateId=" << gateId << ")\n";
                ev.flush();
                // Both calls are needed: the proxy gate refuses messages while either its
                // partition or its remote procId is unset.
                pg->setPartition(this);
                pg->linkRemote(source, moduleId, gateId);
            }
            else {
                ev << "not here\n";
            }
        }
        buffer->checkFullyRead();
    }
    ev << "  done.\n";
}

// Copies the payload, because the caller goes on to receive into the same buffer.
cParsimPartition::KeptBuffer cParsimPartition::copyOf(cCommBuffer *buffer, int tag, int source)
{
    cCommBufferBase *b = dynamic_cast<cCommBufferBase *>(buffer);
    if (!b)
        throw cRuntimeError("cParsimPartition: the transport's buffers cannot be kept for later");
    return KeptBuffer{tag, source, std::vector<char>(b->data(), b->data() + b->payloadLength())};
}

void cParsimPartition::restore(cCommBuffer *buffer, const KeptBuffer &kept)
{
    cCommBufferBase *b = dynamic_cast<cCommBufferBase *>(buffer);
    if (!b)
        throw cRuntimeError("cParsimPartition: the transport's buffers cannot take kept buffers");
    int len = (int)kept.data.size();
    b->reserveForReceive(len);
    // The data pointer of an empty vector may be null, which memcpy must not be given even for
    // length 0.
    if (len > 0)
        memcpy(b->data(), kept.data.data(), len);
    b->setPayloadLength(len);
}

// Hands buffers out in order of arrival and leaves its arguments untouched when it returns false.
bool cParsimPartition::takeEarlyBuffer(cCommBuffer *buffer, int &tag, int &source)
{
    if (early.empty())
        return false;
    restore(buffer, early.front());
    tag = early.front().tag;
    source = early.front().source;
    early.pop_front();
    return true;
}

void cParsimPartition::keepForNextRun(cCommBuffer *buffer, int tag, int source)
{
    nextRun.push_back(copyOf(buffer, tag, source));
}

void cParsimPartition::forwardOutgoingMessage(cMessage *msg, int procId, int moduleId, int gateId, void *data)
{
    if (debug && !ev.disabled()) {
        char buf[64];
        ev << "sending message '" << msg->fullName() << "' (for T=" << simtimeToStr(msg->arrivalTime(), buf)
           << " to procId=" << procId << "\n";
        ev.flush();
    }
    synch->sendOutgoingMessage(msg, procId, moduleId, gateId, data);
}

// Does not return normally: each tag ends in an exception, so the synchronizer must handle its own
// tags before calling this.
void cParsimPartition::processReceivedBuffer(cCommBuffer *buffer, int tag, int sourceProcId)
{
    cvx_string text;
    switch (tag) {
    case TAG_TERMINATIONEXCEPTION:
        buffer->unpack(text);
        throw cReceivedTerminationException(sourceProcId, text.c_str());
    case TAG_EXCEPTION:
        buffer->unpack(text);
        throw cReceivedException(sourceProcId, text.c_str());
    default:
        throw cRuntimeError("cParsimPartition::processReceivedBuffer(): unexpected tag %d from procId %d", tag,
                            sourceProcId);
    }
}

// Takes over the message: the local gate keeps it or it is deleted here, also when the module or
// gate is not found.
void cParsimPartition::deliverReceivedMessage(cMessage *msg, int moduleId, int gateId, int sourceProcId)
{
    msg->setSrcProcId(sourceProcId);
    cModule *mod = sim->module(moduleId);
    if (!mod) {
        // The name is copied first, since the error text needs it after the message is gone.
        std::string name = nameOf(msg);
        delete msg;
        throw cRuntimeError("parallel simulation error: destination module id=%d for message \"%s\""
                            "from partition %d does not exist (any longer)",
                            moduleId, name.c_str(), sourceProcId);
    }
    cGate *g = mod->gate(gateId);
    if (!g) {
        std::string name = nameOf(msg);
        delete msg;
        throw cRuntimeError("parallel simulation error: destination gate %d of module id=%d for message \"%s\" "
                            "from partition %d does not exist",
                            gateId, moduleId, name.c_str(), sourceProcId);
    }
    // seen from here, the message comes from the placeholder of its sender
    cGate *srcgate = g->sourceGate();
    // The sending time is passed back in, so that only the recorded sender changes.
    msg->setSentFrom(srcgate->ownerModule(), srcgate->id(), msg->sendingTime());
    bool kept = g->deliver(msg, msg->arrivalTime());
    ev.messageSent(msg, nullptr);
    if (!kept)
        delete msg;
}

// Whatever goes wrong while passing an ending on is swallowed: the ending
// itself is what the user must see.
static void broadcastText(cParsimCommunications *comm, cException *e, int tag)
{
    if (!comm)
        return;
    try {
        // The buffer is obtained inside the try, so that a failure in newBuffer() is swallowed
        // too.
        BufferGuard guard(comm);
        // A null exception or text goes out as an empty string, so the receiver still finds one
        // string to unpack.
        guard.buffer->pack(e && e->message() ? e->message() : "");
        comm->broadcast(guard.buffer, tag);
    }
    catch (cException &) {
    }
    catch (std::exception &) {
    }
}

// The tag matters for timing: a termination that reaches a partner ahead of this partition's gate
// table is dropped there as left over, while an error still stops the partner's run.
void cParsimPartition::broadcastTermination(cException *e)
{
    broadcastText(comm, e, TAG_TERMINATIONEXCEPTION);
}

void cParsimPartition::broadcastError(cException *e)
{
    broadcastText(comm, e, TAG_EXCEPTION);
}
