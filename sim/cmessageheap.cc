#include "sim/cmessageheap.h"

#include <algorithm>
#include <cstdint>

#include "sim/cclassregister.h"
#include "sim/cexception.h"
#include "sim/cvisitor.h"

Register_Class(cMessageHeap);

cMessageHeap::cMessageHeap(const char *name, int siz) : cObject(name)
{
    allocate(siz > 0 ? siz : 1);
}

cMessageHeap::cMessageHeap(const cMessageHeap &heap) : cObject(heap)
{
    allocate(1);
    operator=(heap);
}

cMessageHeap::~cMessageHeap() noexcept(false)
{
    clear();
    release();
}

cMessageHeap::Entry *cMessageHeap::allocateEntries(int capacity, void *&block)
{
    // position 2 (the root's first child) on a 128-byte boundary: then every
    // group of siblings 4i-2 .. 4i+1 is one aligned pair of cache lines
    static_assert(sizeof(Entry) == 32, "four entries per two cache lines");
    size_t bytes = ((size_t)capacity + 8) * sizeof(Entry) + 128;
    block = ::operator new(bytes);
    uintptr_t p = (uintptr_t)block + 2 * sizeof(Entry);
    p = (p + 127) & ~(uintptr_t)127;
    return reinterpret_cast<Entry *>(p - 2 * sizeof(Entry));
}

void cMessageHeap::allocate(int capacity)
{
    size = capacity;
    h = allocateEntries(size, hblock);
    slotpos = new int[size];
    freeslot = -1;
    for (int s = size - 1; s >= 0; s--)
        freeSlot(s);
}

void cMessageHeap::release()
{
    ::operator delete(hblock);
    delete[] slotpos;
    h = nullptr;
    hblock = nullptr;
    slotpos = nullptr;
}

cMessageHeap &cMessageHeap::operator=(const cMessageHeap &heap)
{
    if (this == &heap)
        return *this;
    clear();
    cObject::operator=(heap);
    setName(heap.name());
    release();
    allocate(heap.size);
    n = heap.n;
    insertcntr = heap.insertcntr;
    for (int i = 1; i <= n; i++) {
        // copies keep their original keys so that the heap property carries over
        const cMessage *orig = heap.h[i].msg;
        cMessage *m = orig->dup();
        m->insertordr = orig->insertordr;
        take(m);
        m->inheap = true;
        int s = takeSlot();
        m->pos = s;
        place(h, slotpos, i, entryOf(m, s));
    }
    return *this;
}

std::string cMessageHeap::info() const
{
    if (n == 0)
        return "empty";
    char buf[64];
    return "length=" + std::to_string(n) + " Tmin=" + simtimeToStr(peekFirst()->arrivalTime(), buf);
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
        freeSlot(h[i].slot);
        m->inheap = false;
        dropAndDelete(m);
    }
    n = 0;
}

void cMessageHeap::grow()
{
    int newsize = 2 * size;
    void *blocknew;
    Entry *hnew = allocateEntries(newsize, blocknew);
    int *posnew = new int[newsize];
    std::copy(h + 1, h + n + 1, hnew + 1);
    std::copy(slotpos, slotpos + size, posnew);
    int oldsize = size;
    release();
    h = hnew;
    hblock = blocknew;
    slotpos = posnew;
    size = newsize;
    for (int s = newsize - 1; s >= oldsize; s--)
        freeSlot(s);
}

int cMessageHeap::siftUp(int i, const Entry &e)
{
    Entry *a = h;
    int *pos = slotpos;
    while (i > 1) {
        int parent = (i + 2) / 4;
        if (!before(e, a[parent]))
            break;
        place(a, pos, i, a[parent]);
        i = parent;
    }
    place(a, pos, i, e);
    return i;
}

void cMessageHeap::siftDown(int i, const Entry &e)
{
    Entry *a = h;
    int *pos = slotpos;
    const int count = n;
    while (true) {
        int first = 4 * i - 2;
        if (first > count)
            break;
        int child;
        if (first + 3 <= count) {
            child = earliestOfFour(a, first);
        }
        else {
            child = first;
            for (int c = first + 1; c <= count; c++)
                if (before(a[c], a[child]))
                    child = c;
        }
        if (!before(a[child], e))
            break;
        place(a, pos, i, a[child]);
        i = child;
    }
    place(a, pos, i, e);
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
    int s = takeSlot();
    event->pos = s;
    siftUp(n, entryOf(event, s));
}

// Floyd's variant of the sift-down: the last element usually belongs near
// the bottom, so walk the earliest children down to a leaf and let it climb
// back from there. The keys are all distinct, so it ends exactly where the
// classic sift would.
int cMessageHeap::descendToLeaf(Entry *a, int *pos, int count)
{
    int i = 1;
    int first = 2;
    // (a set that fits in the first caches needs no prefetch: 256 KB)
    const bool large = count >= 8192;
    while (first + 3 <= count) {
        // In a set larger than the caches every level is a miss, and which
        // child wins is known only once its group has arrived: ask for the
        // groups of all four grandchildren meanwhile (eight lines), so that
        // the next level is on its way while this one is compared.
        int grand = 4 * first - 2;
        if (large && grand + 15 <= count) {
            for (int k = 0; k < 16; k += 4) {
                __builtin_prefetch(a + grand + k);
                __builtin_prefetch(a + grand + k + 2);
            }
        }
        // the earliest child is not predictable: chosen without branches
        int child = earliestOfFour(a, first);
        place(a, pos, i, a[child]);
        i = child;
        first = 4 * i - 2;
    }
    if (first <= count) {  // a last parent with fewer than four children
        int child = first;
        for (int c = first + 1; c <= count; c++)
            if (before(a[c], a[child]))
                child = c;
        place(a, pos, i, a[child]);
        i = child;
    }
    return i;
}

cMessage *cMessageHeap::getFirst()
{
    if (n < 1)
        return nullptr;
    int s = h[1].slot;
    cMessage *event = h[1].msg;
    Entry last = h[n--];
    if (n >= 1) {
        int leaf = descendToLeaf(h, slotpos, n);
        siftUp(leaf, last);
        // the next event is taken soon, and its message has not been touched
        // since it was scheduled: start fetching it now
        // (the fields that events use span two lines)
        cMessage *next = h[1].msg;
        __builtin_prefetch(next, 1);
        __builtin_prefetch((char *)next + 64, 1);
    }
    freeSlot(s);
    event->inheap = false;
    cObject::drop(event);
    return event;
}

cMessage *cMessageHeap::get(cMessage *event)
{
    if (!event || !event->inheap)
        return nullptr;
    int s = event->pos;
    int pos = s >= 0 && s < size ? slotpos[s] : 0;
    if (pos < 1 || pos > n || h[pos].msg != event)
        return nullptr;  // held by another heap

    Entry last = h[n--];
    if (pos <= n) {
        // put the last element into the hole: first up, then down
        int j = siftUp(pos, last);
        siftDown(j, last);
    }
    freeSlot(s);
    event->inheap = false;
    cObject::drop(event);
    return event;
}

void cMessageHeap::sort()
{
    std::sort(h + 1, h + n + 1, before);
    for (int i = 1; i <= n; i++)
        slotpos[h[i].slot] = i;
}
