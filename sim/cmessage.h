// The unit of communication and of scheduling: every event is the arrival of
// one message. A message carries a small header, the kernel's bookkeeping of
// its last trip, optional parameters, an optional encapsulated message (the
// payload of a protocol layer, shared between copies by a 7-bit share count
// and duplicated only on access), and optional control info.
#ifndef CORVEX_SIM_CMESSAGE_H
#define CORVEX_SIM_CMESSAGE_H

#include "sim/cobject.h"
#include "sim/cobjectpool.h"
#include "sim/simtime.h"

class cArray;
class cPar;
class cModule;
class cGate;
class cMessageHeap;

class cMessage : public cObject
{
    friend class cMessageHeap;

  public:
    // Messages of a large event set are read in no particular order; from
    // the pool they sit densely, on huge pages once there are many.
    CORVEX_POOLED_ALLOCATION(16)

  private:
    enum { FL_ISBITERROR = 1, FL_SHARECOUNT_SHIFT = 1, FL_SHARECOUNT_MAX = 127 };

    // Laid out without holes (136 bytes with cObject, a 144-byte block from
    // malloc: memory per scheduled message is a figure the kernel is held
    // to), and with what every send and delivery reads or writes (owner,
    // heap position, keys, ids, times) in the first 80 bytes.
    int prior;
    int msgkind;
    unsigned char flags;  // bit 0: bit error; bits 1..7: share count
    bool inheap;          // held by a future event set (cObject's position is then its slot there)
    short srcprocid;
    unsigned int insertordr;  // the future event set counts modulo 2^32
    int frommod, fromgate;
    int tomod, togate;
    simtime_t sent, delivd;
    long len;
    cArray *parlistp;
    cMessage *encapmsg;
    cPolymorphic *ctrlp;
    void *contextptr;
    simtime_t created;
    simtime_t tstamp;

    static long total_msgs;
    static long live_msgs;

    int shareCountOf() const { return flags >> FL_SHARECOUNT_SHIFT; }
    void setShareCount(int n) { flags = (unsigned char)((flags & FL_ISBITERROR) | (n << FL_SHARECOUNT_SHIFT)); }
    // Releases one share of (or deletes) the encapsulated message.
    void releaseEncapsulatedMsg();
    // Gives this message a private copy of a shared encapsulated message.
    void makeEncapsulatedMsgPrivate();
    // For the error texts of send and schedule operations.
    std::string describeOwnerForError() const;

  public:
    explicit cMessage(const char *name = nullptr, int kind = 0, long length = 0, int priority = 0, bool error = false);
    cMessage(const cMessage &msg);
    virtual ~cMessage() noexcept(false);
    cMessage &operator=(const cMessage &msg);
    cMessage *dup() const override { return new cMessage(*this); }

    std::string info() const override;
    void writeContents(std::ostream &os) override;
    void forEachChild(cVisitor *v) override;
    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    // header
    int kind() const { return msgkind; }
    void setKind(int k) { msgkind = k; }
    int priority() const { return prior; }
    void setPriority(int p) { prior = p; }
    long length() const { return len; }
    void setLength(long l);
    void addLength(long delta);
    long byteLength() const { return (len + 7) / 8; }
    void setByteLength(long b) { setLength(b * 8); }
    void addByteLength(long b) { addLength(b * 8); }
    bool hasBitError() const { return flags & FL_ISBITERROR; }
    void setBitError(bool e) { flags = e ? (flags | FL_ISBITERROR) : (flags & ~FL_ISBITERROR); }
    simtime_t timestamp() const { return tstamp; }
    void setTimestamp();
    void setTimestamp(simtime_t t) { tstamp = t; }
    void *contextPointer() const { return contextptr; }
    void setContextPointer(void *p) { contextptr = p; }
    int shareCount() const { return shareCountOf(); }

    // kernel bookkeeping
    bool isScheduled() const { return inheap; }
    int senderModuleId() const { return frommod; }
    int senderGateId() const { return fromgate; }
    int arrivalModuleId() const { return tomod; }
    int arrivalGateId() const { return togate; }
    simtime_t creationTime() const { return created; }
    simtime_t sendingTime() const { return sent; }
    simtime_t arrivalTime() const { return delivd; }
    unsigned long insertOrder() const { return insertordr; }
    cModule *senderModule() const;
    cGate *senderGate() const;
    cGate *arrivalGate() const;
    bool arrivedOn(int gateId) const { return gateId == togate; }
    bool arrivedOn(const char *gatename) const;
    bool arrivedOn(const char *gatename, int gateindex) const;
    virtual void setSentFrom(cModule *module, int gateId, simtime_t t);
    virtual void setArrival(cModule *module, int gateId, simtime_t t);
    virtual void setArrival(cModule *module, int gateId);
    virtual void setArrivalTime(simtime_t t) { delivd = t; }
    int srcProcId() const { return srcprocid; }
    void setSrcProcId(int procId) { srcprocid = (short)procId; }
    virtual const char *displayString() const { return ""; }

    // attached parameters and objects
    cArray &parList();
    cPar &addPar(const char *s);
    cPar &addPar(cPar *p);
    cPar &addPar(cPar &p) { return addPar(&p); }
    cObject *addObject(cObject *p);
    cPar &par(int n);
    cPar &par(const char *s);
    int findPar(const char *s) const;
    bool hasPar(const char *s) const { return findPar(s) >= 0; }
    cObject *getObject(const char *s);
    bool hasObject(const char *s) const;
    cObject *removeObject(const char *s);
    cObject *removeObject(cObject *p);

    // encapsulation and control info
    void encapsulate(cMessage *msg);
    cMessage *decapsulate();
    cMessage *encapsulatedMsg();
    void setControlInfo(cPolymorphic *p);
    cPolymorphic *removeControlInfo();
    cPolymorphic *controlInfo() const { return ctrlp; }

    static int cmpbydelivtime(cObject *one, cObject *other);
    static int cmpbypriority(cObject *one, cObject *other);

    static long totalMessageCount() { return total_msgs; }
    static long liveMessageCount() { return live_msgs; }
    static void resetMessageCounters() { total_msgs = live_msgs = 0; }

    // heap bookkeeping, for the future event set
    int heapIndex() const;
};

#endif
