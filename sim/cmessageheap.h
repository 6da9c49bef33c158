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
    cMessage **h = nullptr;  // h[1..n]
    int n = 0;
    int size = 0;
    unsigned long insertcntr = 0;

    // true when a is delivered before b
    static bool before(const cMessage *a, const cMessage *b)
    {
        if (a->delivd != b->delivd)
            return a->delivd < b->delivd;
        if (a->prior != b->prior)
            return a->prior < b->prior;
        return (unsigned long)(unsigned int)a->insertordr < (unsigned long)(unsigned int)b->insertordr;
    }
    void shiftUp(int from);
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
    cMessage *peekFirst() const { return n > 0 ? h[1] : nullptr; }
    cMessage *peek(int m) const { return (m >= 0 && m < n) ? h[m + 1] : nullptr; }
    cMessage *getFirst();
    cMessage *get(cMessage *event);
    void sort();
    void clear();
    int length() const { return n; }
    bool empty() const { return n == 0; }
    int capacity() const { return size; }
};

#endif
