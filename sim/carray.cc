#include "sim/carray.h"

#include <cstring>

#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cexception.h"
#include "sim/cvisitor.h"
#include "sim/cvxstring.h"

Register_Class(cArray);

void cArray::Iterator::init(const cArray &a, bool athead)
{
    array = const_cast<cArray *>(&a);
    if (athead) {
        for (k = 0; k < array->items() && !array->get(k); k++)
            ;
    }
    else {
        for (k = array->items() - 1; k >= 0 && !array->get(k); k--)
            ;
    }
}

cObject *cArray::Iterator::operator++(int)
{
    if (k < 0 || k >= array->items())
        return nullptr;
    cObject *obj = array->get(k);
    for (k++; k < array->items() && !array->get(k); k++)
        ;
    return obj;
}

cObject *cArray::Iterator::operator--(int)
{
    if (k < 0 || k >= array->items())
        return nullptr;
    cObject *obj = array->get(k);
    for (k--; k >= 0 && !array->get(k); k--)
        ;
    return obj;
}

cArray::cArray(const char *name, int capacity, int dt) : cObject(name)
{
    delta = dt < 1 ? 1 : dt;
    cap = capacity < 0 ? 0 : capacity;
    vect = new cObject *[cap > 0 ? cap : 1];
    for (int i = 0; i < cap; i++)
        vect[i] = nullptr;
}

cArray::cArray(const cArray &list) : cObject(list)
{
    operator=(list);  // leaves nothing allocated when it fails
}

cArray::~cArray() noexcept(false)
{
    clear();
    delete[] vect;
}

cArray &cArray::operator=(const cArray &list)
{
    if (this == &list)
        return *this;

    // Fill the new slot vector aside first, duplicating what the source owns and sharing
    // the rest, so that a failing dup() leaves this array unchanged.
    cObject **v = new cObject *[list.cap > 0 ? list.cap : 1];
    for (int i = 0; i < list.cap; i++)
        v[i] = nullptr;
    try {
        for (int i = 0; i <= list.last; i++) {
            cObject *obj = list.vect[i];
            if (obj)
                v[i] = obj->owner() == &list ? static_cast<cObject *>(obj->dup()) : obj;
        }
    }
    catch (...) {
        for (int i = 0; i <= list.last; i++)
            if (v[i] != list.vect[i])
                delete v[i];
        delete[] v;
        throw;
    }

    clear();
    cObject::operator=(list);
    setName(list.name());
    tkownership = list.tkownership;
    delete[] vect;
    vect = v;
    cap = list.cap;
    delta = list.delta;
    firstfree = list.firstfree;
    last = list.last;
    for (int i = 0; i <= last; i++)
        if (vect[i] && vect[i] != list.vect[i])
            take(vect[i]);
    return *this;
}

std::string cArray::info() const
{
    if (last == -1)
        return "empty";
    return "size=" + std::to_string(last + 1);
}

void cArray::forEachChild(cVisitor *v)
{
    for (int i = 0; i <= last; i++)
        if (vect[i])
            v->visit(vect[i]);
}

void cArray::clear()
{
    for (int i = 0; i <= last; i++) {
        cObject *obj = vect[i];
        vect[i] = nullptr;
        if (obj && obj->owner() == this)
            dropAndDelete(obj);
    }
    firstfree = 0;
    last = -1;
}

void cArray::advanceFirstFree()
{
    while (firstfree <= last && vect[firstfree])
        firstfree++;
}

int cArray::add(cObject *obj)
{
    if (!obj)
        throw cRuntimeError(this, "cannot insert NULL pointer");
    if (tkownership)
        take(obj);
    int retval;
    if (firstfree < cap) {
        vect[firstfree] = obj;
        retval = firstfree;
        if (firstfree > last)
            last = firstfree;
        advanceFirstFree();
    }
    else {
        cObject **v = new cObject *[cap + delta];
        if (cap)
            memcpy(v, vect, sizeof(cObject *) * cap);
        for (int i = cap; i < cap + delta; i++)
            v[i] = nullptr;
        delete[] vect;
        vect = v;
        vect[cap] = obj;
        retval = last = cap;
        firstfree = cap + 1;
        cap += delta;
    }
    return retval;
}

int cArray::addAt(int m, cObject *obj)
{
    if (!obj)
        throw cRuntimeError(this, "cannot insert NULL pointer");
    if (m < 0)
        throw cRuntimeError(this, "addAt(): negative position %d", m);
    if (m < cap) {
        if (vect[m])
            throw cRuntimeError(this, "addAt(): position %d already used", m);
        if (tkownership)
            take(obj);
        vect[m] = obj;
        if (m > last)
            last = m;
        if (m == firstfree)
            advanceFirstFree();
        return m;
    }
    if (tkownership)
        take(obj);
    cObject **v = new cObject *[m + delta];
    if (cap)
        memcpy(v, vect, sizeof(cObject *) * cap);
    for (int i = cap; i < m + delta; i++)
        v[i] = nullptr;
    delete[] vect;
    vect = v;
    vect[m] = obj;
    cap = m + delta;
    last = m;
    if (m == firstfree)
        firstfree = m + 1;
    return m;
}

int cArray::set(cObject *obj)
{
    if (!obj)
        throw cRuntimeError(this, "cannot insert NULL pointer");
    int i = find(obj->name());
    if (i < 0)
        return add(obj);
    cObject *old = vect[i];
    if (old == obj)
        return i;
    if (tkownership)
        take(obj);
    vect[i] = obj;
    if (old->owner() == this)
        dropAndDelete(old);
    return i;
}

int cArray::find(cObject *obj) const
{
    for (int i = 0; i <= last; i++)
        if (vect[i] == obj)
            return i;
    return -1;
}

int cArray::find(const char *objname) const
{
    for (int i = 0; i <= last; i++)
        if (vect[i] && vect[i]->isName(objname))
            return i;
    return -1;
}

cObject *cArray::get(int m)
{
    return (m >= 0 && m <= last) ? vect[m] : nullptr;
}

const cObject *cArray::get(int m) const
{
    return (m >= 0 && m <= last) ? vect[m] : nullptr;
}

cObject *cArray::get(const char *objname)
{
    int m = find(objname);
    return m == -1 ? nullptr : vect[m];
}

const cObject *cArray::get(const char *objname) const
{
    int m = find(objname);
    return m == -1 ? nullptr : vect[m];
}

cObject *cArray::remove(const char *objname)
{
    int m = find(objname);
    return m == -1 ? nullptr : remove(m);
}

cObject *cArray::remove(cObject *obj)
{
    if (!obj)
        return nullptr;
    int m = find(obj);
    return m == -1 ? nullptr : remove(m);
}

cObject *cArray::remove(int m)
{
    if (m < 0 || m > last || !vect[m])
        return nullptr;
    cObject *obj = vect[m];
    emptySlot(m);
    if (obj->owner() == this)
        drop(obj);
    return obj;
}

void cArray::emptySlot(int m)
{
    vect[m] = nullptr;
    if (m < firstfree)
        firstfree = m;
    if (m == last)
        while (last >= 0 && !vect[last])
            last--;
}

void cArray::ownedObjectDeleted(cObject *obj)
{
    int m = find(obj);
    if (m != -1)
        emptySlot(m);
    refuseDeletionOf(obj);
}

void cArray::netPack(cCommBuffer *buffer)
{
    cObject::netPack(buffer);
    buffer->pack(cap);
    buffer->pack(delta);
    buffer->pack(firstfree);
    buffer->pack(last);
    for (int i = 0; i <= last; i++) {
        if (buffer->packFlag(vect[i] != nullptr)) {
            if (vect[i]->owner() != this)
                throw cRuntimeError(this, "netPack(): cannot transmit pointer to \"external\" object");
            buffer->packObject(vect[i]);
        }
    }
}

void cArray::netUnpack(cCommBuffer *buffer)
{
    cObject::netUnpack(buffer);
    clear();
    delete[] vect;
    vect = nullptr;
    cap = 0;
    int newcap, newdelta, newfirstfree, newlast;
    buffer->unpack(newcap);
    buffer->unpack(newdelta);
    buffer->unpack(newfirstfree);
    buffer->unpack(newlast);
    if (newcap < 0)
        newcap = 0;
    vect = new cObject *[newcap > 0 ? newcap : 1];
    cap = newcap;
    delta = newdelta < 1 ? 1 : newdelta;
    for (int i = 0; i < cap; i++)
        vect[i] = nullptr;
    firstfree = 0;
    last = -1;
    for (int i = 0; i <= newlast && i < cap; i++) {
        if (buffer->checkFlag()) {
            vect[i] = buffer->unpackObject();
            take(vect[i]);
            last = i;
        }
    }
    firstfree = newfirstfree;
    if (firstfree > cap)
        firstfree = cap;
}
