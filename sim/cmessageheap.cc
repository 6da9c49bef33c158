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
        m->inheap = true;
        place(h, i, entryOf(m));
    }
    return *this;
}

std::string cMessageHeap::info() const
{
    if (n == 0)
        return "empty";
    char buf[64];
    return "length=" + std::to_string(n) + " Tmin=" + simtimeToStr(h[1].msg->arrivalTime(), buf);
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
        m->inheap = false;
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
        if (child < count)
            child += before(a[child + 1], a[child]);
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
    event->inheap = true;
    event->insertordr = (unsigned int)insertcntr;
    insertcntr++;

    if (n + 1 > size)
        grow();
    n++;
    siftUp(n, entryOf(event));
}

// Floyd's variant of the sift-down: the last element usually belongs near
// the bottom, so walk the smaller children down to a leaf (one comparison
// per level) and let it climb back from there. The keys are all distinct,
// so it ends exactly where the classic sift would. Returns the leaf.
template <bool PREFETCH>
inline int cMessageHeap::descendToLeaf(Entry *a, int count)
{
    int i = 1;
    int child = 2;
    while (child < count) {
        if (PREFETCH) {
            // beyond the caches, fetch the level below while comparing this
            // one; the four entries are adjacent, and prefetching past the
            // end is harmless (addresses computed as integers: no pointer
            // leaves the array)
            uintptr_t next = (uintptr_t)a + (uintptr_t)2 * child * sizeof(Entry);
            __builtin_prefetch((const void *)next);
            __builtin_prefetch((const void *)(next + 3 * sizeof(Entry)));
        }
        // no branch on the comparison: which child wins is unpredictable
        child += before(a[child + 1], a[child]);
        place(a, i, a[child]);
        i = child;
        child = 2 * i;
    }
    if (child == count) {  // a last parent with one child
        place(a, i, a[child]);
        i = child;
    }
    return i;
}

cMessage *cMessageHeap::getFirst()
{
    if (n < 1)
        return nullptr;
    cMessage *event = h[1].msg;
    Entry last = h[n--];
    if (n >= 1) {
        int leaf = n > 8192 ? descendToLeaf<true>(h, n) : descendToLeaf<false>(h, n);
        siftUp(leaf, last);
        // the next event is taken soon, and its message has not been touched
        // since it was scheduled: start fetching it now
        __builtin_prefetch(h[1].msg, 1);
    }
    event->inheap = false;
    cObject::drop(event);
    return event;
}

cMessage *cMessageHeap::get(cMessage *event)
{
    int pos = event && event->inheap ? event->pos : -1;
    if (pos < 1 || pos > n || h[pos].msg != event)
        return nullptr;

    Entry last = h[n--];
    if (pos <= n) {
        // put the last element into the hole: first up, then down
        int j = siftUp(pos, last);
        siftDown(j, last);
    }
    event->inheap = false;
    cObject::drop(event);
    return event;
}

void cMessageHeap::sort()
{
    std::sort(h + 1, h + n + 1, before);
    for (int i = 1; i <= n; i++)
        h[i].msg->pos = i;
}
