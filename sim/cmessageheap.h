// The future event set: a 4-ary min-heap of scheduled messages over a
// 1-based array (the children of position i are 4i-2 .. 4i+1). Delivery
// order is fully deterministic: earlier arrival time first, then smaller
// priority value, then earlier insertion (FIFO). insert(), getFirst() and
// get() (removal from the middle, via the heap index each message carries)
// are O(log n) and allocate only when the array doubles.
//
// Four children rather than two: a large set lives in memory, not in the
// caches, and a 4-ary heap has half the levels, each level's four entries
// filling two adjacent cache lines. peek(i) shows that layout.
#ifndef CORVEX_SIM_CMESSAGEHEAP_H
#define CORVEX_SIM_CMESSAGEHEAP_H

#include "sim/cmessage.h"

class cMessageHeap : public cObject
{
    friend class cMessage;

  private:
    // Each array element keeps a copy of its message's keys, so sifting
    // compares within the array. The keys cannot change while a message is
    // held: nobody but the heap may touch a scheduled message.
    //
    // Where a message sits is kept in a slot table, not in the message: a
    // sift moves an element on every level, and writing each position into
    // its message would touch as many scattered messages (in a large set,
    // each a cache miss). A held message's slot is its cObject position;
    // the slot holds its array position. Elements are 32 bytes, so that two
    // siblings share a cache line.
    //
    // Both keys are unsigned integers so that "a before b" is one 128-bit
    // comparison without branches: the choice between two children is a
    // coin toss that a branch predictor loses half of the time.
    struct Entry
    {
        // the low half, one unsigned comparison, breaks both ties: the
        // priority (offset to compare as unsigned) above the insertion
        // order modulo 2^32
        unsigned long long tiebreak;
        // the arrival time mapped onto unsigned integers in the same order
        unsigned long long tkey;
        cMessage *msg;
        int slot;
        // the arrival module's id: choosing the module needs no message
        int modid;
    };
    // Flips the sign bit of a positive double and every bit of a negative one:
    // the unsigned integers then sort as the doubles do. Adding 0.0 first
    // turns -0.0 into +0.0, which the double comparison holds equal.
    static unsigned long long timeKey(simtime_t t)
    {
        t += 0.0;
        unsigned long long bits;
        __builtin_memcpy(&bits, &t, sizeof(bits));
        return bits ^ ((unsigned long long)((long long)bits >> 63) | 0x8000000000000000ULL);
    }
    static Entry entryOf(cMessage *m, int slot)
    {
        return Entry{((unsigned long long)((unsigned int)m->prior ^ 0x80000000u) << 32) | (unsigned int)m->insertordr,
                     timeKey(m->delivd), m, slot, m->tomod};
    }

    Entry *h = nullptr;  // h[1..n]; every group of four siblings is 128-byte aligned
    void *hblock = nullptr;  // the allocation behind h
    int n = 0;
    int size = 0;  // of h (less element 0) and of the slot table
    unsigned long insertcntr = 0;
    // The slot table: per slot, the position in h. Free slots are chained
    // through it: ~next, so 0 ends the chain and a used slot (position >= 1)
    // is never mistaken for a free one.
    int *slotpos = nullptr;
    int freeslot = -1;

    // true when a is delivered before b
    static bool before(const Entry &a, const Entry &b)
    {
        unsigned __int128 ka = ((unsigned __int128)a.tkey << 64) | a.tiebreak;
        unsigned __int128 kb = ((unsigned __int128)b.tkey << 64) | b.tiebreak;
        return ka < kb;
    }
    // The loops pass the arrays in locals to spare reloads through this.
    static void place(Entry *a, int *pos, int i, const Entry &e)
    {
        a[i] = e;
        pos[e.slot] = i;
    }
    // Moves e from hole i towards the root; returns its final position.
    int siftUp(int i, const Entry &e);
    // From the root's hole, moves the earliest child up on every level down
    // to a leaf; returns the leaf.
    static int descendToLeaf(Entry *a, int *pos, int count);
    // The earliest of the four entries from c on.
    static int earliestOfFour(const Entry *a, int c)
    {
        int x = c + before(a[c + 1], a[c]);
        int y = c + 2 + before(a[c + 3], a[c + 2]);
        return before(a[y], a[x]) ? y : x;
    }
    // Entries for capacity + 1 positions, with h aligned as described.
    static Entry *allocateEntries(int capacity, void *&block);
    // Moves e from hole i towards the leaves.
    void siftDown(int i, const Entry &e);
    // Arrays for `capacity` messages, every slot free.
    void allocate(int capacity);
    void release();
    void grow();
    int takeSlot()
    {
        int s = freeslot;
        freeslot = ~slotpos[s];
        return s;
    }
    void freeSlot(int s)
    {
        slotpos[s] = ~freeslot;
        freeslot = s;
    }
    // The array position of a held message (1..n).
    int positionOf(const cMessage *msg) const { return slotpos[msg->pos]; }

  public:
    explicit cMessageHeap(const char *name = nullptr, int size = 128);
    cMessageHeap(const cMessageHeap &msgq);
    virtual ~cMessageHeap() noexcept(false);
    cMessageHeap &operator=(const cMessageHeap &msgq);
    cMessageHeap *dup() const override { return new cMessageHeap(*this); }

    std::string info() const override;
    void forEachChild(cVisitor *v) override;

    void insert(cMessage *event);
    cMessage *peekFirst() const { return n > 0 ? h[1].msg : nullptr; }
    // The arrival module id of the first message (-1 when empty), read from
    // the set's own array rather than from the message.
    int firstArrivalModuleId() const { return n > 0 ? h[1].modid : -1; }
    // The arrival time of the first message (n > 0), likewise; a zero time
    // is read from the message, whose sign the key does not keep.
    simtime_t firstArrivalTime() const
    {
        unsigned long long k = h[1].tkey;
        unsigned long long bits = (k >> 63) ? k ^ 0x8000000000000000ULL : ~k;
        double t;
        __builtin_memcpy(&t, &bits, sizeof(t));
        return t != 0 ? t : h[1].msg->delivd;
    }
    cMessage *peek(int m) const { return (m >= 0 && m < n) ? h[m + 1].msg : nullptr; }
    cMessage *getFirst();
    cMessage *get(cMessage *event);
    void sort();
    void clear();
    int length() const { return n; }
    bool empty() const { return n == 0; }
    int capacity() const { return size; }
};

#endif
