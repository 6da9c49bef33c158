/*
 * Stores copies of fixed-size elements in numbered slots of a single memory block. A slot is a
 * flag byte, non-zero while in use, followed by elemsize bytes, so copying, growing and packing
 * move the block as a whole. Elements are handled as raw bytes, with no constructors or
 * destructors run. Searches for room start at firstfree, and scans end at lastused. Pointers
 * returned by get() and remove() lead into the block and become invalid when it is replaced or
 * freed.
 */
#include "sim/cbag.h"

#include <cstring>

#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cexception.h"

Register_Class(cBag);

cBag::cBag(const char *name, int esize, int capacity, int dt) : cObject(name)
{
    setup(esize, capacity, dt);
}

cBag::cBag(const cBag &bag) : cObject(bag)
{
    operator=(bag);
}

cBag::~cBag() noexcept(false)
{
    delete[] vect;
}

cBag &cBag::operator=(const cBag &bag)
{
    if (this == &bag)
        return *this;
    cObject::operator=(bag);
    setName(bag.name());
    delete[] vect;
    elemsize = bag.elemsize;
    cap = bag.cap;
    delta = bag.delta;
    lastused = bag.lastused;
    firstfree = bag.firstfree;
    size_t bytes = (size_t)cap * (elemsize + 1);
    vect = bytes ? new char[bytes] : nullptr;
    if (bytes)
        memcpy(vect, bag.vect, bytes);
    return *this;
}

std::string cBag::info() const
{
    if (lastused == -1)
        return "empty";
    return "size=" + std::to_string(lastused + 1);
}

void cBag::setup(int esize, int capacity, int dt)
{
    delete[] vect;
    elemsize = esize < 1 ? 1 : esize;
    delta = dt < 1 ? 1 : dt;
    cap = capacity < 0 ? 0 : capacity;
    // Ten elements of 8 bytes need 10 * 9 = 90 bytes.
    size_t bytes = (size_t)cap * (elemsize + 1);
    vect = bytes ? new char[bytes] : nullptr;
    // Only the flags are cleared; element bytes have no defined value until written.
    for (int i = 0; i < cap; i++)
        *slot(i) = 0;
    lastused = -1;
    firstfree = 0;
}

// newcap must not be below cap, because the old block is copied whole.
void cBag::grow(int newcap)
{
    size_t oldbytes = (size_t)cap * (elemsize + 1);
    char *v = new char[(size_t)newcap * (elemsize + 1)];
    if (oldbytes)
        memcpy(v, vect, oldbytes);
    delete[] vect;
    vect = v;
    int oldcap = cap;
    cap = newcap;
    for (int i = oldcap; i < cap; i++)
        *slot(i) = 0;
}

// elemsize and delta stay, so the bag can be filled again from capacity 0.
void cBag::clear()
{
    delete[] vect;
    vect = nullptr;
    cap = 0;
    lastused = -1;
    firstfree = 0;
}

int cBag::add(void *obj)
{
    while (firstfree < cap && *slot(firstfree))
        firstfree++;
    // With cap 2, delta 5 and both slots used, the bag grows to 7 and the element gets slot 2.
    if (firstfree >= cap)
        grow(cap + delta);
    int m = firstfree;
    *slot(m) = 1;
    memcpy(slot(m) + 1, obj, elemsize);
    if (m > lastused)
        lastused = m;
    firstfree++;
    while (firstfree < cap && *slot(firstfree))
        firstfree++;
    return m;
}

// An element already at this position is overwritten without an error.
int cBag::addAt(int m, void *obj)
{
    if (m < 0)
        throw cRuntimeError(this, "addAt(): negative position %d", m);
    // With cap 10 and delta 5, position 12 gives 15 slots and position 20 gives 21.
    if (m >= cap)
        grow(std::max(m + 1, cap + delta));
    *slot(m) = 1;
    memcpy(slot(m) + 1, obj, elemsize);
    if (m > lastused)
        lastused = m;
    if (m == firstfree)
        while (firstfree < cap && *slot(firstfree))
            firstfree++;
    return m;
}

int cBag::find(void *obj) const
{
    // Padding bytes count in the comparison too.
    for (int i = 0; i <= lastused; i++)
        if (*slot(i) && memcmp(slot(i) + 1, obj, elemsize) == 0)
            return i;
    return -1;
}

void *cBag::get(int m)
{
    return (m >= 0 && m <= lastused && *slot(m)) ? slot(m) + 1 : nullptr;
}

const void *cBag::get(int m) const
{
    return (m >= 0 && m <= lastused && *slot(m)) ? slot(m) + 1 : nullptr;
}

bool cBag::isUsed(int m) const
{
    return m >= 0 && m <= lastused && *slot(m);
}

void *cBag::remove(int m)
{
    if (!isUsed(m))
        return nullptr;
    *slot(m) = 0;
    if (m < firstfree)
        firstfree = m;
    if (m == lastused)
        while (lastused >= 0 && !*slot(lastused))
            lastused--;
    // The bytes stay in the freed slot, so the caller must use them before another element is
    // stored there.
    return slot(m) + 1;
}

void cBag::netPack(cCommBuffer *buffer)
{
    cObject::netPack(buffer);
    buffer->pack(elemsize);
    buffer->pack(cap);
    buffer->pack(delta);
    buffer->pack(lastused);
    buffer->pack(firstfree);
    if (cap)
        buffer->pack(vect, cap * (elemsize + 1));
}

void cBag::netUnpack(cCommBuffer *buffer)
{
    cObject::netUnpack(buffer);
    delete[] vect;
    vect = nullptr;
    buffer->unpack(elemsize);
    buffer->unpack(cap);
    buffer->unpack(delta);
    buffer->unpack(lastused);
    buffer->unpack(firstfree);
    // Checked before the sizes are used for an allocation; vect is already null if this throws.
    if (elemsize < 1 || cap < 0)
        throw cRuntimeError(this, "netUnpack(): corrupt buffer");
    if (cap) {
        vect = new char[(size_t)cap * (elemsize + 1)];
        buffer->unpack(vect, cap * (elemsize + 1));
    }
}
