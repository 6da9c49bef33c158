/*
 * Builds, copies, prints, compares and packs messages, and settles who owns what hangs from them.
 * The parameter list is created on first use and duplicated with its message, while an
 * encapsulated message is shared between copies until someone needs access to it. The share count
 * is the number of holders beyond the first, and the recorded owner is at most one of those
 * holders. Code that hands out the encapsulated message must therefore go through
 * makeEncapsulatedMsgPrivate() first, and code that lets go of it must adjust both count and
 * owner.
 */
#include "sim/cmessage.h"

#include <cstring>
#include <exception>
#include <ostream>
#include <sstream>

#include "sim/carray.h"
#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmessageheap.h"
#include "sim/cmodule.h"
#include "sim/cpar.h"
#include "sim/csimulation.h"
#include "sim/csimplemodule.h"
#include "sim/cvisitor.h"

Register_Class(cMessage);

// total_msgs only grows between resets, while the destructor takes live_msgs down again. Both
// constructors count, so a duplicate is a message of its own here.
long cMessage::total_msgs = 0;
long cMessage::live_msgs = 0;

cMessage::cMessage(const char *name, int k, long ln, int pri, bool err) : cObject(name)
{
    msgkind = k;
    prior = pri;
    len = ln;
    flags = err ? FL_ISBITERROR : 0;
    srcprocid = -1;
    parlistp = nullptr;
    encapmsg = nullptr;
    ctrlp = nullptr;
    contextptr = nullptr;
    frommod = fromgate = tomod = togate = -1;
    created = simulation.simTime();
    sent = delivd = tstamp = 0;
    inheap = false;
    insertordr = 0;
    total_msgs++;
    live_msgs++;
}

// Every field gets a neutral value before operator= runs, because the assignment tests the share
// count, parlistp and encapmsg of its target; left unset, it could throw or free garbage pointers.
// With flags at 0 the copy starts unshared, even when the original is shared.
cMessage::cMessage(const cMessage &msg) : cObject(msg)
{
    msgkind = 0;
    prior = 0;
    len = 0;
    flags = 0;
    srcprocid = -1;
    parlistp = nullptr;
    encapmsg = nullptr;
    ctrlp = nullptr;
    contextptr = nullptr;
    frommod = fromgate = tomod = togate = -1;
    created = sent = delivd = tstamp = 0;
    inheap = false;
    insertordr = 0;
    total_msgs++;
    live_msgs++;
    operator=(msg);
}

cMessage::~cMessage() noexcept(false)
{
    // Deleting a scheduled message is an error, but the memory goes away
    // whatever the destructor does: leave the future event set first so that
    // it holds no dangling pointer, then report the misuse.
    std::string heldby;
    // The owner is a cMessageHeap only while inheap is set, so an unscheduled message skips the
    // lookup and can be deleted without an error.
    cMessageHeap *heap = inheap ? dynamic_cast<cMessageHeap *>(owner()) : nullptr;
    if (heap) {
        heldby = heap->fullPath();
        heap->get(this);
    }

    if (parlistp)
        dropAndDelete(parlistp);
    parlistp = nullptr;
    if (encapmsg)
        releaseEncapsulatedMsg();
    // Control info that is a cObject was taken by setControlInfo() and must be released through
    // the ownership calls. Other control info has no owner and is simply deleted.
    if (ctrlp) {
        if (cObject *obj = dynamic_cast<cObject *>(ctrlp))
            dropAndDelete(obj);
        else
            delete ctrlp;
        ctrlp = nullptr;
    }
    live_msgs--;

    // Throwing while another exception unwinds the stack would terminate the program, so the
    // misuse is then left unreported. The throw comes last, when the attachments are released and
    // the counter is adjusted.
    if (heap && std::uncaught_exceptions() == 0) {
        std::string objname = fullName();
        throw cRuntimeError("Object %s is currently in (%s)%s, it cannot be deleted. "
                            "If this error occurs inside %s, it needs to be changed "
                            "to call drop() before it can delete that object. "
                            "If this error occurs inside %s's destructor and %s is a class member, "
                            "%s needs to call drop() in the destructor",
                            objname.c_str(), heap->className(), heldby.c_str(),
                            heap->className(), heap->className(), objname.c_str(), heap->className());
    }
}

int cMessage::heapIndex() const
{
    // a held message's owner is the event set that holds it
    return inheap ? static_cast<const cMessageHeap *>(owner())->positionOf(this) : -1;
}

// Gives up this message's hold on encapmsg, which must not be null. Say A owns P and B is a copy
// of A: P has count 1 and owner A. Deleting A leaves count 0 and no owner; deleting B then finds
// count 0 with an owner other than itself and deletes P directly.
void cMessage::releaseEncapsulatedMsg()
{
    if (encapmsg->shareCountOf() == 0) {
        if (encapmsg->owner() == this)
            dropAndDelete(encapmsg);
        else
            delete encapmsg;
    }
    else {
        encapmsg->setShareCount(encapmsg->shareCountOf() - 1);
        // The remaining holders keep the message alive, so it must not go on naming as owner a
        // message that has let go of it.
        if (encapmsg->owner() == this)
            encapmsg->setOwner(nullptr);
    }
    encapmsg = nullptr;
}

// Afterwards encapmsg is null, or has share count 0 and this message as owner, so changing it
// affects no other holder. The pointer may change, so one read from encapmsg earlier may belong to
// the other holders.
void cMessage::makeEncapsulatedMsgPrivate()
{
    if (!encapmsg)
        return;
    if (encapmsg->shareCountOf() == 0) {
        // sole holder: make sure we are recorded as its owner
        if (encapmsg->owner() != this)
            encapmsg->setOwner(this);
        return;
    }
    // This holder's share is returned before duplicating: with three holders the count goes from 2
    // to 1, which is right for the two that stay. The duplicate starts at count 0.
    cMessage *shared = encapmsg;
    shared->setShareCount(shared->shareCountOf() - 1);
    if (shared->owner() == this)
        shared->setOwner(nullptr);
    encapmsg = shared->dup();
    take(encapmsg);
}

// Replaces header, parameters, encapsulated message and the record of the last trip. Control info,
// the place in an event set and the insertion order are not copied; the target keeps its own.
cMessage &cMessage::operator=(const cMessage &msg)
{
    if (this == &msg)
        return *this;
    // Checked before anything is modified, since the other holders of this message would see the
    // change too.
    if (shareCountOf() != 0)
        throw cRuntimeError(this, "operator=(): this message is refcounted (shared between several messages), "
                                  "it is forbidden to change it");

    cObject::operator=(msg);

    msgkind = msg.msgkind;
    prior = msg.prior;
    len = msg.len;
    // Only the error bit is carried over. Copying flags whole would bring along the share count,
    // which belongs to the source's holders.
    setBitError(msg.hasBitError());
    tstamp = msg.tstamp;
    srcprocid = msg.srcprocid;
    created = msg.created;

    if (parlistp)
        dropAndDelete(parlistp);
    parlistp = nullptr;
    if (msg.parlistp) {
        parlistp = msg.parlistp->dup();
        take(parlistp);
    }

    // Releasing first is fine even if both messages hold the same encapsulated one: its count is
    // then at least 1, so it drops by one here and is raised again below.
    if (encapmsg)
        releaseEncapsulatedMsg();
    if (msg.encapmsg) {
        // The count has seven bits. Going from 127 to 128 would shift to 256, which an unsigned
        // char stores as 0, and the message would look unshared; so a full one is duplicated
        // instead.
        if (msg.encapmsg->shareCountOf() >= FL_SHARECOUNT_MAX) {
            encapmsg = msg.encapmsg->dup();
            take(encapmsg);
        }
        else {
            encapmsg = msg.encapmsg;
            // The owner stays as it is: this message becomes a further holder, not the owner.
            encapmsg->setShareCount(encapmsg->shareCountOf() + 1);
        }
    }

    // Only the address is copied, so both messages refer to the same context data.
    contextptr = msg.contextptr;
    frommod = msg.frommod;
    fromgate = msg.fromgate;
    tomod = msg.tomod;
    togate = msg.togate;
    sent = msg.sent;
    delivd = msg.delivd;
    return *this;
}

void cMessage::setLength(long l)
{
    if (l < 0)
        throw cRuntimeError(this, "setLength(): negative length %ld", l);
    len = l;
}

void cMessage::addLength(long l)
{
    len += l;
    if (len < 0)
        throw cRuntimeError(this, "addLength(): length became negative (%ld) after adding %ld", len, l);
}

void cMessage::setTimestamp()
{
    tstamp = simulation.simTime();
}

// Looked up by id at each call, so no module pointer is kept that could outlive its module.
cModule *cMessage::senderModule() const
{
    return simulation.module(frommod);
}

// Returns null when either id is negative, as in a message that has not been sent, or when the
// module is not found. Callers must test the result.
static cGate *gateOf(int modid, int gateid)
{
    if (modid < 0 || gateid < 0)
        return nullptr;
    cModule *mod = simulation.module(modid);
    return mod ? mod->gate(gateid) : nullptr;
}

cGate *cMessage::senderGate() const
{
    return gateOf(frommod, fromgate);
}

cGate *cMessage::arrivalGate() const
{
    return gateOf(tomod, togate);
}

bool cMessage::arrivedOn(const char *gatename) const
{
    cGate *arrgate = arrivalGate();
    return arrgate && arrgate->isName(gatename);
}

bool cMessage::arrivedOn(const char *gatename, int gateindex) const
{
    cGate *arrgate = arrivalGate();
    return arrgate && arrgate->isName(gatename) && arrgate->index() == gateindex;
}

void cMessage::setSentFrom(cModule *module, int gateId, simtime_t t)
{
    frommod = module ? module->id() : -1;
    fromgate = gateId;
    sent = t;
}

void cMessage::setArrival(cModule *module, int gateId, simtime_t t)
{
    tomod = module ? module->id() : -1;
    togate = gateId;
    delivd = t;
}

// Leaves the arrival time alone, for callers that set it separately through setArrivalTime() or
// not at all.
void cMessage::setArrival(cModule *module, int gateId)
{
    tomod = module ? module->id() : -1;
    togate = gateId;
}

//---- parameters and objects

cArray &cMessage::parList()
{
    // Most accessors come through here, so even a lookup such as par() or getObject() creates an
    // empty list. The const methods findPar() and hasObject() test parlistp instead and create
    // nothing.
    if (!parlistp) {
        parlistp = new cArray("parameters", 5, 5);
        take(parlistp);
    }
    return *parlistp;
}

cPar &cMessage::addPar(const char *s)
{
    cPar *p = new cPar(s);
    parList().add(p);
    return *p;
}

cPar &cMessage::addPar(cPar *p)
{
    parList().add(p);
    return *p;
}

cObject *cMessage::addObject(cObject *p)
{
    parList().add(p);
    return p;
}

cPar &cMessage::par(int n)
{
    cArray &parlist = parList();
    cObject *p = parlist.get(n);
    if (!p)
        throw cRuntimeError(this, "par(int): has no parameter #%d", n);
    // The list holds any cObject, as addObject() allows, so an entry found by index or name still
    // has to be checked for being a cPar.
    cPar *par = dynamic_cast<cPar *>(p);
    if (!par)
        throw cRuntimeError(this, "par(int): parameter #%d is of type %s, not cPar", n, p->className());
    return *par;
}

cPar &cMessage::par(const char *s)
{
    cArray &parlist = parList();
    cObject *p = parlist.get(s);
    if (!p)
        throw cRuntimeError(this, "par(const char *): has no parameter called `%s'", s ? s : "");
    cPar *par = dynamic_cast<cPar *>(p);
    if (!par)
        throw cRuntimeError(this, "par(const char *): parameter `%s' is of type %s, not cPar", s ? s : "", p->className());
    return *par;
}

int cMessage::findPar(const char *s) const
{
    return parlistp ? parlistp->find(s) : -1;
}

cObject *cMessage::getObject(const char *s)
{
    return parList().get(s);
}

bool cMessage::hasObject(const char *s) const
{
    return parlistp && parlistp->find(s) >= 0;
}

cObject *cMessage::removeObject(const char *s)
{
    return parList().remove(s);
}

cObject *cMessage::removeObject(cObject *p)
{
    return parList().remove(p);
}

//---- encapsulation and control info

void cMessage::encapsulate(cMessage *msg)
{
    // Tested before the null check, so passing null to a message that already carries one still
    // throws.
    if (encapmsg)
        throw cRuntimeError(this, "encapsulate(): another message already encapsulated");
    if (!msg)
        return;
    // Only the current owner may give a message away: the simple module now running, or the
    // default owner when there is none. This refuses a message that is scheduled or held
    // elsewhere.
    cObject *ctx = simulation.contextSimpleModule();
    cObject *expectedowner = ctx ? ctx : (cObject *)cObject::defaultOwner();
    if (msg->owner() != expectedowner) {
        std::string ownerpath = msg->owner() ? msg->owner()->fullPath() : std::string();
        throw cRuntimeError(this, "encapsulate(): not owner of message (%s)%s, owner is (%s)%s",
                            msg->className(), msg->fullName().c_str(),
                            msg->owner() ? msg->owner()->className() : "n/a", ownerpath.c_str());
    }
    take(msg);
    encapmsg = msg;
    // The length covers the payload: a 64-bit header around an 800-bit message gives 864, and
    // decapsulate() brings it back to 64.
    len += msg->len;
}

cMessage *cMessage::decapsulate()
{
    if (!encapmsg)
        return nullptr;
    // A length of 0 is left at 0. A positive length below that of the payload, say 500 against
    // 800, throws before anything has been detached.
    if (len > 0) {
        if (len - encapmsg->len < 0)
            throw cRuntimeError(this, "decapsulate(): msg length is smaller than encapsulated msg length");
        len -= encapmsg->len;
    }
    cMessage *msg;
    if (encapmsg->shareCountOf() == 0) {
        msg = encapmsg;
        // An unshared message may still lack this one as owner, if it came from a copy whose
        // original has gone. There is then nothing to drop, and the default owner takes it
        // directly.
        if (msg->owner() == this)
            drop(msg);
        else
            cObject::defaultOwner()->take(msg);
    }
    else {
        // Others still hold the original, so the caller receives a duplicate and only this
        // message's share is returned.
        msg = encapmsg->dup();
        encapmsg->setShareCount(encapmsg->shareCountOf() - 1);
        if (encapmsg->owner() == this)
            encapmsg->setOwner(nullptr);
    }
    encapmsg = nullptr;
    return msg;
}

// Not const, because access may replace a shared message by a private duplicate. Returns null if
// nothing is encapsulated.
cMessage *cMessage::encapsulatedMsg()
{
    makeEncapsulatedMsgPrivate();
    return encapmsg;
}

void cMessage::setControlInfo(cPolymorphic *p)
{
    if (!p)
        throw cRuntimeError(this, "setControlInfo(): pointer is NULL");
    if (ctrlp)
        throw cRuntimeError(this, "setControlInfo(): message already has control info attached");
    // Ownership is recorded only for a cObject; either way the destructor deletes whatever is
    // still attached.
    if (cObject *obj = dynamic_cast<cObject *>(p))
        take(obj);
    ctrlp = p;
}

// The caller becomes responsible for the returned object. Returns null if none was attached, and a
// new one can be set afterwards.
cPolymorphic *cMessage::removeControlInfo()
{
    cPolymorphic *p = ctrlp;
    ctrlp = nullptr;
    if (cObject *obj = dynamic_cast<cObject *>(p))
        if (obj->owner() == this)
            drop(obj);
    return p;
}

//---- descriptions

static std::string modulePathOrDeleted(int id)
{
    cModule *mod = simulation.module(id);
    return mod ? mod->fullPath() : std::string("<deleted module>");
}

std::string cMessage::info() const
{
    if (tomod < 0)
        return "(new msg)";
    std::ostringstream os;
    if (delivd > simulation.simTime()) {
        char buf[64];
        os << "at T=" << simtimeToStrShort(delivd, buf);
        os << ", in dt=" << simtimeToStrShort(delivd - simulation.simTime(), buf) << "; ";
    }
    // The special kinds are tested before the module ids, so a starter or timeout message is named
    // as such even when sender and destination are equal.
    if (msgkind == -1)
        os << "starter for " << modulePathOrDeleted(tomod) << " (id=" << tomod << ") ";
    else if (msgkind == -2)
        os << "timeoutmsg for " << modulePathOrDeleted(tomod) << " (id=" << tomod << ") ";
    else if (frommod == tomod)
        os << "selfmsg for " << modulePathOrDeleted(tomod) << " (id=" << tomod << ") ";
    else {
        os << "src=" << modulePathOrDeleted(frommod) << " (id=" << frommod << ") ";
        os << " dest=" << modulePathOrDeleted(tomod) << " (id=" << tomod << ") ";
    }
    return os.str();
}

void cMessage::writeContents(std::ostream &os)
{
    char buf[64];
    os << "  sender:    id=" << frommod << "\n";
    os << "  dest.:     id=" << tomod << "\n";
    os << "  sent:      " << simtimeToStr(sent, buf) << "\n";
    os << "  arrived:   " << simtimeToStr(delivd, buf) << "\n";
    os << "  length:    " << len << "\n";
    os << "  kind:      " << msgkind << "\n";
    os << "  priority:  " << prior << "\n";
    os << "  error:     " << (hasBitError() ? "true" : "false") << "\n";
    os << "  timestamp: " << simtimeToStr(tstamp, buf) << "\n";
    if (parlistp) {
        os << "  parameter list:\n";
        parlistp->writeContents(os);
    }
    else
        os << "  no parameter list\n";
    if (encapmsg) {
        // Printing calls a non-const method on the encapsulated message, so a shared one is
        // duplicated first; writing out a message can thus change share counts.
        makeEncapsulatedMsgPrivate();
        os << "  encapsulated message:\n";
        encapmsg->writeContents(os);
    }
    if (ctrlp)
        os << "  control info: (" << ctrlp->className() << ") " << ctrlp->detailedInfo() << "\n";
}

void cMessage::forEachChild(cVisitor *v)
{
    if (parlistp)
        v->visit(parlistp);
    if (encapmsg) {
        // The visitor receives a pointer through which it can change the message, so it must not
        // be one that other messages share.
        makeEncapsulatedMsgPrivate();
        v->visit(encapmsg);
    }
}

// Negative when the first message comes earlier. Equal times fall back on priority, the smaller
// value first: priorities 1 and 3 give -2. Insertion order is not considered, so 0 does not mean
// the same message.
int cMessage::cmpbydelivtime(cObject *one, cObject *other)
{
    cMessage *a = (cMessage *)one;
    cMessage *b = (cMessage *)other;
    simtime_t x = a->delivd - b->delivd;
    return x < 0 ? -1 : x > 0 ? 1 : a->prior - b->prior;
}

int cMessage::cmpbypriority(cObject *one, cObject *other)
{
    int x = ((cMessage *)one)->prior - ((cMessage *)other)->prior;
    return x < 0 ? -1 : x > 0 ? 1 : 0;
}

//---- packing

void cMessage::netPack(cCommBuffer *buffer)
{
    // Both are pointers that this method does not transfer, so it refuses before writing anything
    // to the buffer.
    if (contextptr || ctrlp)
        throw cRuntimeError(this, "netPack(): cannot pack object with contextPointer or controlInfo set");
    cObject::netPack(buffer);
    buffer->pack(msgkind);
    buffer->pack(prior);
    buffer->pack(len);
    buffer->pack(hasBitError());
    buffer->pack(tstamp);
    buffer->pack(frommod);
    buffer->pack(fromgate);
    buffer->pack(tomod);
    buffer->pack(togate);
    buffer->pack(created);
    buffer->pack(sent);
    buffer->pack(delivd);
    buffer->pack(heapIndex());
    buffer->pack((unsigned long)insertordr);
    // A flag goes ahead of each optional part, telling netUnpack() whether an object follows.
    if (buffer->packFlag(parlistp != nullptr))
        buffer->packObject(parlistp);
    if (buffer->packFlag(encapmsg != nullptr)) {
        makeEncapsulatedMsgPrivate();
        buffer->packObject(encapmsg);
    }
}

// Must read the same fields in the same order and with the same types as netPack() writes them; a
// field added to one has to be added to the other at the same place.
void cMessage::netUnpack(cCommBuffer *buffer)
{
    cObject::netUnpack(buffer);
    buffer->unpack(msgkind);
    buffer->unpack(prior);
    buffer->unpack(len);
    bool err;
    buffer->unpack(err);
    setBitError(err);
    buffer->unpack(tstamp);
    buffer->unpack(frommod);
    buffer->unpack(fromgate);
    buffer->unpack(tomod);
    buffer->unpack(togate);
    buffer->unpack(created);
    buffer->unpack(sent);
    buffer->unpack(delivd);
    // The position in the sender's event set means nothing here: the
    // message arrives unscheduled (isScheduled() false) whatever was packed.
    int heappos;
    buffer->unpack(heappos);
    // Packed as unsigned long, so it is read as one and then narrowed back to the field's type.
    unsigned long order;
    buffer->unpack(order);
    insertordr = (unsigned int)order;
    if (buffer->checkFlag()) {
        cObject *obj = buffer->unpackObject();
        parlistp = check_and_cast<cArray *>(obj);
        take(parlistp);
    }
    if (buffer->checkFlag()) {
        cObject *obj = buffer->unpackObject();
        encapmsg = check_and_cast<cMessage *>(obj);
        take(encapmsg);
    }
}
