#include "sim/cmessageheap.h"

#include <algorithm>
#include <cstring>

#include "sim/cclassregister.h"
#include "sim/cexception.h"
#include "sim/cvisitor.h"

Register_Class(cMessageHeap);

cMessageHeap::cMessageHeap(const char *name, int siz) : cObject(name)
{
    size = siz > 0 ? siz : 1;
    h = new cMessage *[size + 1];
}

cMessageHeap::cMessageHeap(const cMessageHeap &heap) : cObject(heap)
{
    size = 1;
    h = new cMessage *[size + 1];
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
    h = new cMessage *[size + 1];
    for (int i = 1; i <= n; i++) {
        // copies keep their original keys so that the heap property carries over
        cMessage *m = heap.h[i]->dup();
        m->delivd = heap.h[i]->delivd;
        m->insertordr = heap.h[i]->insertordr;
        take(m);
        m->heapindex = i;
        h[i] = m;
    }
    return *this;
}

std::string cMessageHeap::info() const
{
    if (n == 0)
        return "empty";
    char buf[64];
    return "length=" + std::to_string(n) + " Tmin=" + simtimeToStr(h[1]->arrivalTime(), buf);
}

void cMessageHeap::forEachChild(cVisitor *v)
{
    sort();
    for (int i = 1; i <= n; i++)
        if (h[i])
            v->visit(h[i]);
}

void cMessageHeap::clear()
{
    for (int i = 1; i <= n; i++) {
        cMessage *m = h[i];
        m->heapindex = -1;
        dropAndDelete(m);
    }
    n = 0;
}

void cMessageHeap::grow()
{
    int newsize = 2 * size;
    cMessage **hnew = new cMessage *[newsize + 1];
    memcpy(hnew + 1, h + 1, sizeof(cMessage *) * n);
    delete[] h;
    h = hnew;
    size = newsize;
}

void cMessageHeap::insert(cMessage *event)
{
    // Taken first: a message that cannot be taken (already scheduled, held by
    // a container) must leave both the heap and its own keys untouched.
    take(event);
    event->insertordr = insertcntr & 0xffffffffUL;
    insertcntr++;

    if (n + 1 > size)
        grow();
    n++;

    int j = n;
    for (int i = j / 2; j > 1 && before(event, h[i]); j = i, i = j / 2) {
        h[j] = h[i];
        h[j]->heapindex = j;
    }
    h[j] = event;
    event->heapindex = j;
}

void cMessageHeap::shiftUp(int from)
{
    // sift the element at 'from' down towards the leaves
    int i = from;
    cMessage *x = h[i];
    while (true) {
        int j = 2 * i;
        if (j > n)
            break;
        if (j < n && before(h[j + 1], h[j]))
            j++;
        if (!before(h[j], x))
            break;
        h[i] = h[j];
        h[i]->heapindex = i;
        i = j;
    }
    h[i] = x;
    x->heapindex = i;
}

cMessage *cMessageHeap::getFirst()
{
    if (n < 1)
        return nullptr;
    cMessage *event = h[1];
    h[1] = h[n--];
    if (n >= 1) {
        h[1]->heapindex = 1;
        shiftUp(1);
    }
    drop(event);
    event->heapindex = -1;
    return event;
}

cMessage *cMessageHeap::get(cMessage *event)
{
    int pos = event ? event->heapindex : -1;
    if (pos == -1 || pos > n || h[pos] != event)
        return nullptr;

    cMessage *last = h[n--];
    if (pos <= n) {
        // put the last element into the hole: first up, then down
        int j = pos;
        for (int i = j / 2; j > 1 && before(last, h[i]); j = i, i = j / 2) {
            h[j] = h[i];
            h[j]->heapindex = j;
        }
        h[j] = last;
        last->heapindex = j;
        shiftUp(j);
    }
    drop(event);
    event->heapindex = -1;
    return event;
}

static bool deliveredBefore(const cMessage *a, const cMessage *b)
{
    if (a->arrivalTime() != b->arrivalTime())
        return a->arrivalTime() < b->arrivalTime();
    if (a->priority() != b->priority())
        return a->priority() < b->priority();
    return (unsigned int)a->insertOrder() < (unsigned int)b->insertOrder();
}

void cMessageHeap::sort()
{
    std::sort(h + 1, h + n + 1, deliveredBefore);
    for (int i = 1; i <= n; i++)
        h[i]->heapindex = i;
}
