// The future event set: a 4-ary min-heap of scheduled messages over a
// 1-based array (the children of position i are 4i-2 .. 4i+1). Delivery
// order is fully deterministic: earlier arrival time first, then smaller
// priority value, then earlier insertion (FIFO). insert(), getFirst() and
// get() (removal from the middle, via the heap index each message carries)
// are O(log n) and allocate only when an array grows.
//
// Four children rather than two: a large set lives in memory, not in the
// caches, and a 4-ary heap has half the levels, each level's four entries
// filling two adjacent cache lines. peek(i) shows that layout.
//
// A large set keeps only its near future in the heap. The rest waits in
// buckets of equal time width, appended to (sequential writes, no sift), and
// the next bucket becomes the heap when the heap runs empty; what lies beyond
// the buckets waits in one overflow array, from which the buckets are laid
// out anew (their width from the spread of the times held) when they are
// used up. A bucket's number grows monotonically with the arrival time, so
// every entry of the heap is delivered before every entry of a bucket, and
// every bucket's before every later bucket's and the overflow's; within the
// heap the exact keys decide. peek(i) then shows the heap, the buckets in
// time order and the overflow, one after the other.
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
    int n = 0;  // in the heap
    int size = 0;  // of h, less element 0
    int total = 0;  // held: the heap, the buckets and the overflow
    unsigned long insertcntr = 0;
    // The slot table (slotcap slots): per slot, the position in h, or
    // INBUCKET plus the position in a bucket (slotbkt then says which one:
    // 0..nbuckets-1, or nbuckets for the overflow). Free slots are chained
    // through it: ~next, so 0 ends the chain and a used slot (position >= 1)
    // is never mistaken for a free one.
    int *slotpos = nullptr;
    int *slotbkt = nullptr;
    int slotcap = 0;
    int freeslot = -1;
    static constexpr int INBUCKET = 0x40000000;

    // The far future. While `bucketed` is false everything is in the heap.
    // Otherwise an entry whose bucket number floor((t - base) * invwidth)
    // is below `cur` is in the heap, one below `end` in the bucket of that
    // number (modulo nbuckets; the numbers cur..end-1 are at most nbuckets
    // apart), any other one in the overflow, whose smallest bucket number is
    // `omin`: end never passes it.
    bool bucketed = false;
    double base = 0, invwidth = 0;
    long long cur = 0, end = 0, omin = 0;
    int nbuckets = 0;  // a power of two
    // A bucket's entries lie in chunks of CHUNK from a common pool, so that
    // the buckets together take little more memory than the entries they
    // hold (each one in turn fills up to about BUCKET_SIZE as it nears the
    // present, but most of them hold far less), and run without allocating.
    static constexpr int CHUNK_SHIFT = 8;
    static constexpr int CHUNK = 1 << CHUNK_SHIFT;
    struct Bucket
    {
        Entry **chunk = nullptr;
        int nchunks = 0, chunkcap = 0;
        int len = 0;
        Entry &at(int j) const { return chunk[j >> CHUNK_SHIFT][j & (CHUNK - 1)]; }
    };
    Bucket *buckets = nullptr;  // nbuckets of them, and the overflow after them
    Entry **freechunks = nullptr;  // the pool
    int nfreechunks = 0, freechunkcap = 0;
    // a heap that grows beyond this many entries is split into buckets
    int splitAt = SPLIT_SIZE;
    static constexpr int SPLIT_SIZE = 32768;
    // the number of entries a bucket is laid out for: a heap of this size stays in the caches
    static constexpr int BUCKET_SIZE = 4096;

    // true when a is delivered before b
    static bool before(const Entry &a, const Entry &b)
    {
        unsigned __int128 ka = ((unsigned __int128)a.tkey << 64) | a.tiebreak;
        unsigned __int128 kb = ((unsigned __int128)b.tkey << 64) | b.tiebreak;
        return ka < kb;
    }
    static double timeOfKey(unsigned long long k)
    {
        unsigned long long bits = (k >> 63) ? k ^ 0x8000000000000000ULL : ~k;
        double t;
        __builtin_memcpy(&t, &bits, sizeof(t));
        return t;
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
    // Makes h[1..n] a heap and writes every position into the slot table.
    void heapify();
    // Arrays for a heap of `capacity` and for `slots` slots, every slot free.
    void allocate(int capacity, int slots);
    void release();
    void growHeap(int atleast);
    void growSlots();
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
    // Entry e into bucket b (nbuckets: the overflow).
    void append(int b, const Entry &e);
    // Takes the entry at position j out of bucket b.
    void removeFromBucket(int b, int j);
    // Moves the heap into the overflow and lays out buckets.
    void split();
    // With the heap empty and messages held: makes the next bucket the heap,
    // laying the buckets out anew from the overflow first if need be.
    void refill();
    // Lays the buckets out for the times of src[0..len-1] (every bucket
    // empty) and distributes them; false, with nothing done, when their
    // times give no width.
    bool layOut(const Entry *src, int len);
    // layOut(), or else the heap alone with rest in it; frees rest (malloc'ed)
    bool layOutOrKeep(Entry *rest, int len);
    // With the heap empty: lays out anew everything the buckets hold.
    bool layOutAll();
    // Hands a bucket's chunks back to the pool (len 0).
    void emptyBucket(Bucket &bk);
    void addChunk(Bucket &bk);
    void releaseChunk(Entry *c);
    // Copies a bucket's entries to dst.
    static void copyOut(const Bucket &bk, Entry *dst);
    // whether the times in a bucket differ
    static bool spreadsOut(const Bucket &bk);
    // After a removal: keeps the first message in the heap.
    void afterRemoval()
    {
        if (n == 0 && bucketed) {
            if (total > 0)
                refill();
            else
                bucketed = false;
        }
    }
    // Calls f(entry) for every held entry in peek() order.
    template <typename F> void forEachEntry(F f) const;
    // The position of a held message in peek() order (1..total).
    int positionOf(const cMessage *msg) const;
    // peek() beyond the heap
    cMessage *peekFar(int m) const;
    void freeBuckets();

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
        double t = timeOfKey(h[1].tkey);
        return t != 0 ? t : h[1].msg->delivd;
    }
    cMessage *peek(int m) const { return (m >= 0 && m < n) ? h[m + 1].msg : peekFar(m); }
    cMessage *getFirst();
    cMessage *get(cMessage *event);
    void sort();
    void clear();
    int length() const { return total; }
    bool empty() const { return total == 0; }
    int capacity() const { return size; }
};

#endif
