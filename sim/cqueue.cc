/*
 * Keeps objects in a doubly linked list that grows at the head and is popped at the tail, either
 * in arrival order or placed by a compare function. Ownership is decided per object: those owned
 * by the queue are duplicated on assignment, deleted by clear() and released on removal, while
 * others are only referenced. The insert and remove methods find a position, settle ownership, and
 * leave the relinking and the count n to the *_qelem helpers.
 */
#include "sim/cqueue.h"

#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cexception.h"
#include "sim/cvisitor.h"

Register_Class(cQueue);

cQueue::cQueue(const char *name, CompareFunc cmp, bool ascending) : cObject(name)
{
    setup(cmp, ascending);
}

cQueue::cQueue(const cQueue &queue) : cObject(queue)
{
    operator=(queue);  // leaves nothing allocated when it fails
}

cQueue::~cQueue() noexcept(false)
{
    clear();
}

cQueue &cQueue::operator=(const cQueue &queue)
{
    if (this == &queue)
        return *this;

    // Build the new list aside first, duplicating what the source owns and sharing the
    // rest, so that a failing dup() leaves this queue unchanged.
    QElem *newhead = nullptr, *newtail = nullptr;
    int newn = 0;
    try {
        for (QElem *p = queue.headp; p; p = p->next) {
            bool owned = p->obj->owner() == &queue;
            cObject *obj = owned ? static_cast<cObject *>(p->obj->dup()) : p->obj;
            QElem *e = new QElem{obj, newtail, nullptr};
            (newtail ? newtail->next : newhead) = e;
            newtail = e;
            newn++;
        }
    }
    catch (...) {
        // The new list runs parallel to the start of the source list, so a pointer that differs
        // marks a duplicate made here; equal pointers are shared objects and must survive.
        for (QElem *p = newhead, *q = queue.headp; p; q = q->next) {
            QElem *next = p->next;
            if (p->obj != q->obj)
                delete p->obj;
            delete p;
            p = next;
        }
        throw;
    }

    clear();
    cObject::operator=(queue);
    setName(queue.name());
    compare = queue.compare;
    asc = queue.asc;
    tkownership = queue.tkownership;
    headp = newhead;
    tailp = newtail;
    n = newn;
    // Only the duplicates are taken; shared objects keep the owner they had.
    for (QElem *p = headp, *q = queue.headp; p; p = p->next, q = q->next)
        if (p->obj != q->obj)
            take(p->obj);
    return *this;
}

std::string cQueue::info() const
{
    if (n == 0)
        return "empty";
    return "length=" + std::to_string(n);
}

void cQueue::forEachChild(cVisitor *v)
{
    // the tail leaves first
    for (QElem *p = tailp; p; p = p->prev)
        v->visit(p->obj);
}

void cQueue::setup(CompareFunc cmp, bool ascending)
{
    // insert() relies on the list already following the current order, so changing the order under
    // queued elements would misplace later ones.
    if (n != 0)
        throw cRuntimeError(this, "setup() can only be called when queue is empty");
    compare = cmp;
    asc = ascending;
}

cQueue::QElem *cQueue::find_qelem(cObject *obj) const
{
    // Compares pointers only and searches from the head. A null obj is never found, because the
    // insert methods refuse null.
    for (QElem *p = headp; p; p = p->next)
        if (p->obj == obj)
            return p;
    return nullptr;
}

void cQueue::insbefore_qelem(QElem *p, cObject *obj)
{
    QElem *e = new QElem{obj, nullptr, nullptr};
    if (!p) {
        // only an empty queue has no element to insert before
        headp = tailp = e;
    }
    else {
        e->next = p;
        e->prev = p->prev;
        if (p->prev)
            p->prev->next = e;
        else
            headp = e;
        p->prev = e;
    }
    n++;
}

void cQueue::insafter_qelem(QElem *p, cObject *obj)
{
    QElem *e = new QElem{obj, nullptr, nullptr};
    // A null p must mean an empty queue; with elements present, both ends would be overwritten and
    // the list lost.
    if (!p) {
        headp = tailp = e;
    }
    else {
        e->prev = p;
        e->next = p->next;
        if (p->next)
            p->next->prev = e;
        else
            tailp = e;
        p->next = e;
    }
    n++;
}

void cQueue::ownedObjectDeleted(cObject *obj)
{
    // unlink_qelem() is used because remove_qelem() would also call drop() on the dying object.
    if (QElem *p = find_qelem(obj))
        unlink_qelem(p);
    refuseDeletionOf(obj);
}

cObject *cQueue::remove_qelem(QElem *p)
{
    // Fetched first, since unlink_qelem() deletes the element.
    cObject *obj = p->obj;
    unlink_qelem(p);
    if (obj->owner() == this)
        drop(obj);
    return obj;
}

void cQueue::unlink_qelem(QElem *p)
{
    if (p->prev)
        p->prev->next = p->next;
    else
        headp = p->next;
    if (p->next)
        p->next->prev = p->prev;
    else
        tailp = p->prev;
    delete p;
    n--;
}

void cQueue::insert(cObject *obj)
{
    if (!obj)
        throw cRuntimeError(this, "cannot insert NULL pointer in queue");
    if (tkownership)
        take(obj);

    if (!compare) {
        insbefore_qelem(headp, obj);
        return;
    }
    // Scanning stops at the first element that is equal or belongs nearer the tail, so a new
    // object lands on the head side of its equals and leaves after them. In descending order,
    // inserting 3 into 5, 3, 1 gives 5, new 3, old 3, 1, and pop() returns 1 and then the old 3.
    QElem *p = headp;
    if (asc)
        while (p && compare(obj, p->obj) > 0)
            p = p->next;
    else
        while (p && compare(obj, p->obj) < 0)
            p = p->next;
    if (p)
        insbefore_qelem(p, obj);
    else
        insafter_qelem(tailp, obj);
}

// Places obj on the head side of where, so it is popped later. The compare function is not
// consulted: in a sorted queue the caller must preserve the order.
void cQueue::insertBefore(cObject *where, cObject *obj)
{
    if (!obj)
        throw cRuntimeError(this, "cannot insert NULL pointer in queue");
    QElem *p = find_qelem(where);
    if (!p)
        throw cRuntimeError(this, "insertBefore(w,o): object w=`%s' not in queue", where ? where->name() : "");
    if (tkownership)
        take(obj);
    insbefore_qelem(p, obj);
}

void cQueue::insertAfter(cObject *where, cObject *obj)
{
    if (!obj)
        throw cRuntimeError(this, "cannot insert NULL pointer in queue");
    QElem *p = find_qelem(where);
    if (!p)
        throw cRuntimeError(this, "insertAfter(w,o): object w=`%s' not in queue", where ? where->name() : "");
    // Ownership changes only after where has been found, so a failed lookup leaves obj with its
    // previous owner.
    if (tkownership)
        take(obj);
    insafter_qelem(p, obj);
}

cObject *cQueue::remove(cObject *obj)
{
    if (!obj)
        return nullptr;
    QElem *p = find_qelem(obj);
    if (!p)
        return nullptr;
    return remove_qelem(p);
}

// Unlike remove(), which returns null for an absent object, this throws when there is nothing to
// return.
cObject *cQueue::pop()
{
    if (!tailp)
        throw cRuntimeError(this, "pop(): queue empty");
    return remove_qelem(tailp);
}

void cQueue::clear()
{
    while (headp) {
        QElem *p = headp;
        headp = p->next;
        cObject *obj = p->obj;
        delete p;
        n--;
        // Objects with another owner are just forgotten.
        if (obj && obj->owner() == this)
            dropAndDelete(obj);
    }
    tailp = nullptr;
    n = 0;
}

void cQueue::netPack(cCommBuffer *buffer)
{
    cObject::netPack(buffer);
    if (compare)
        throw cRuntimeError(this, "netPack(): cannot transmit compare function");
    buffer->pack(n);
    buffer->pack(asc);
    // Sent from tail to head because netUnpack() inserts each object at the head: the first one
    // sent ends up at the tail again, restoring the order.
    for (QElem *p = tailp; p; p = p->prev) {
        if (p->obj->owner() != this)
            throw cRuntimeError(this, "netPack(): cannot transmit pointer to \"external\" object");
        buffer->packObject(p->obj);
    }
}

void cQueue::netUnpack(cCommBuffer *buffer)
{
    cObject::netUnpack(buffer);
    int count;
    buffer->unpack(count);
    buffer->unpack(asc);
    // Objects are added to whatever the queue already holds, and insert() takes ownership of them
    // if tkownership is set.
    for (int i = 0; i < count; i++)
        insert(buffer->unpackObject());
}
