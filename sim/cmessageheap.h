// The future event set: a binary min-heap of scheduled messages over a
// 1-based array. Delivery order is fully deterministic: earlier arrival time
// first, then smaller priority value, then earlier insertion (FIFO).
// insert(), getFirst() and get() (removal from the middle, via the heap index
// each message carries) are O(log n) and allocate only when the array doubles.
#ifndef CORVEX_SIM_CMESSAGEHEAP_H
#define CORVEX_SIM_CMESSAGEHEAP_H

#include "sim/cmessage.h"

class cMessageHeap : public cObject
{
  private:
    // Each slot keeps a copy of its message's keys next to the pointer, so
    // sifting compares within the array and touches a message only to
    // record its new position. The keys cannot change while a message is
    // held: nobody but the heap may touch a scheduled message.
    struct Entry
    {
        simtime_t t;
        // priority (offset to compare as unsigned) in the high half, the
        // insertion order modulo 2^32 in the low half: one comparison
        // breaks both ties
        unsigned long long tiebreak;
        cMessage *msg;
    };
    static Entry entryOf(cMessage *m)
    {
        return Entry{m->delivd, ((unsigned long long)((unsigned int)m->prior ^ 0x80000000u) << 32) | (unsigned int)m->insertordr, m};
    }

    Entry *h = nullptr;  // h[1..n]
    int n = 0;
    int size = 0;
    unsigned long insertcntr = 0;

    // true when a is delivered before b
    static bool before(const Entry &a, const Entry &b)
    {
        return a.t < b.t || (a.t == b.t && a.tiebreak < b.tiebreak);
    }
    // Writing the position into the message could alias anything, so the
    // loops pass the array in a local to spare the reloads of h.
    static void place(Entry *a, int i, const Entry &e)
    {
        a[i] = e;
        e.msg->heapindex = i;
    }
    // Moves e from hole i towards the root; returns its final position.
    int siftUp(int i, const Entry &e);
    // Moves e from hole i towards the leaves.
    void siftDown(int i, const Entry &e);
    void grow();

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
