#include "sim/cmessageheap.h"

#include <algorithm>
#include <cstdint>

#include "sim/cclassregister.h"
#include "sim/cexception.h"
#include "sim/cvisitor.h"

Register_Class(cMessageHeap);

cMessageHeap::cMessageHeap(const char *name, int siz) : cObject(name)
{
    size = siz > 0 ? siz : 1;
    h = new Entry[size + 1];
}

cMessageHeap::cMessageHeap(const cMessageHeap &heap) : cObject(heap)
{
    size = 1;
    h = new Entry[size + 1];
    operator=(heap);
}

cMessageHeap::~cMessageHeap() noexcept(false)
{
    clear();
    delete[] h;
}

cMessageHeap &cMessageHeap::operator=(const cMessageHeap &heap)
{
    if (this == &heap)
        return *this;
    clear();
    cObject::operator=(heap);
    setName(heap.name());
    delete[] h;
    n = heap.n;
    size = heap.size;
    insertcntr = heap.insertcntr;
    h = new Entry[size + 1];
    for (int i = 1; i <= n; i++) {
        // copies keep their original keys so that the heap property carries over
        cMessage *m = heap.h[i].msg->dup();
        m->insertordr = heap.h[i].msg->insertordr;
        take(m);
        place(h, i, entryOf(m));
    }
    return *this;
}

std::string cMessageHeap::info() const
{
    if (n == 0)
        return "empty";
    char buf[64];
    return "length=" + std::to_string(n) + " Tmin=" + simtimeToStr(h[1].t, buf);
}

void cMessageHeap::forEachChild(cVisitor *v)
{
    sort();
    for (int i = 1; i <= n; i++)
        v->visit(h[i].msg);
}

void cMessageHeap::clear()
{
    for (int i = 1; i <= n; i++) {
        cMessage *m = h[i].msg;
        m->heapindex = -1;
        dropAndDelete(m);
    }
    n = 0;
}

void cMessageHeap::grow()
{
    int newsize = 2 * size;
    Entry *hnew = new Entry[newsize + 1];
    std::copy(h + 1, h + n + 1, hnew + 1);
    delete[] h;
    h = hnew;
    size = newsize;
}

int cMessageHeap::siftUp(int i, const Entry &e)
{
    Entry *a = h;
    while (i > 1) {
        int parent = i / 2;
        if (!before(e, a[parent]))
            break;
        place(a, i, a[parent]);
        i = parent;
    }
    place(a, i, e);
    return i;
}

void cMessageHeap::siftDown(int i, const Entry &e)
{
    Entry *a = h;
    const int count = n;
    while (true) {
        int child = 2 * i;
        if (child > count)
            break;
        if (child < count && before(a[child + 1], a[child]))
            child++;
        if (!before(a[child], e))
            break;
        place(a, i, a[child]);
        i = child;
    }
    place(a, i, e);
}

void cMessageHeap::insert(cMessage *event)
{
    // Taken first: a message that cannot be taken (already scheduled, held by
    // a container) must leave both the heap and its own keys untouched.
    cObject::take(event);
    event->insertordr = insertcntr & 0xffffffffUL;
    insertcntr++;

    if (n + 1 > size)
        grow();
    n++;
    siftUp(n, entryOf(event));
}

cMessage *cMessageHeap::getFirst()
{
    if (n < 1)
        return nullptr;
    cMessage *event = h[1].msg;
    Entry last = h[n--];
    if (n >= 1) {
        // Floyd's variant of the sift-down: the last element usually belongs
        // near the bottom, so walk the smaller children down to a leaf (one
        // comparison per level) and let it climb back from there. The keys
        // are all distinct, so it ends exactly where the classic sift would.
        Entry *a = h;
        const int count = n;
        // beyond the caches, fetch the level below while comparing this one
        const bool prefetch = count > 8192;
        int i = 1;
        while (true) {
            int child = 2 * i;
            if (child > count)
                break;
            if (prefetch) {
                // the four entries are adjacent; prefetching past the end is
                // harmless (addresses computed as integers: no pointer leaves the array)
                uintptr_t next = (uintptr_t)a + (uintptr_t)4 * i * sizeof(Entry);
                __builtin_prefetch((const void *)next);
                __builtin_prefetch((const void *)(next + 3 * sizeof(Entry)));
            }
            if (child < count && before(a[child + 1], a[child]))
                child++;
            place(a, i, a[child]);
            i = child;
        }
        siftUp(i, last);
        // the next event is taken soon, and its message has not been touched
        // since it was scheduled: start fetching it now
        cMessage *next = h[1].msg;
        __builtin_prefetch(next);
        __builtin_prefetch(&next->heapindex, 1);
    }
    cObject::drop(event);
    event->heapindex = -1;
    return event;
}

cMessage *cMessageHeap::get(cMessage *event)
{
    int pos = event ? event->heapindex : -1;
    if (pos < 1 || pos > n || h[pos].msg != event)
        return nullptr;

    Entry last = h[n--];
    if (pos <= n) {
        // put the last element into the hole: first up, then down
        int j = siftUp(pos, last);
        siftDown(j, last);
    }
    cObject::drop(event);
    event->heapindex = -1;
    return event;
}

void cMessageHeap::sort()
{
    std::sort(h + 1, h + n + 1, before);
    for (int i = 1; i <= n; i++)
        h[i].msg->heapindex = i;
}
