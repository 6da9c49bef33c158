/*
 * Keeps object pointers in numbered slots: removing one leaves a hole, and add() fills the lowest
 * hole before it raises the capacity. Since cap can exceed the memory in alloc, ensureSlot() has
 * to run before a new slot is written. Two bounds follow each insertion and removal: firstfree,
 * the lowest empty slot, and last, the highest occupied one, where the scans stop. With
 * tkownership on, inserted objects are taken over and deleted with the array; others are only
 * pointed at. An indexed array also reports slot changes to its name index, whose answers
 * findIndexed() checks against the slots.
 */
#include "sim/carray.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cexception.h"
#include "sim/cobjectpool.h"
#include "sim/cvisitor.h"
#include "sim/cvxstring.h"

Register_Class(cArray);

// The name index of an array, kept outside the array so that the cArrays
// every module embeds stay small: name -> slots holding an object of that
// name when it was indexed.
struct cArray::NameIndex
{
    std::unordered_multimap<std::string, int> slots;

    // every array's index, by array
    static std::unordered_map<const cArray *, std::unique_ptr<NameIndex>> &all()
    {
        // Never deleted, so arrays destroyed during static destruction still find the map.
        static auto *indexes = new std::unordered_map<const cArray *, std::unique_ptr<NameIndex>>();
        return *indexes;
    }
    // the last array asked for: lookups tend to come in runs on one list
    static const cArray *lastArray;
    // The index sits behind a unique_ptr, so this pointer stays good when the map rehashes.
    static NameIndex *lastIndex;
};

const cArray *cArray::NameIndex::lastArray = nullptr;
cArray::NameIndex *cArray::NameIndex::lastIndex = nullptr;

// Starts on the first or last occupied slot. In an array without objects k ends outside the range,
// where get() returns null and end() is therefore true.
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

// Returns the object it stood on and then skips holes: with slots A, empty, B it returns A and
// moves k from 0 to 2.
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
    // A delta of at least 1 makes add() gain a slot whenever it raises cap. No slot memory is
    // allocated yet.
    delta = dt < 1 ? 1 : dt;
    cap = capacity < 0 ? 0 : capacity;
}

// Slot memory comes from the object pool: a module's gate and parameter
// arrays hold a few slots each.
cObject **cArray::newSlots(int n)
{
    return static_cast<cObject **>(cObjectPool::allocate(sizeof(cObject *) * n));
}

// The pool is told the size on release, so n must be the count used for the allocation; vect and
// alloc therefore change together.
void cArray::freeSlots(cObject **v, int n)
{
    cObjectPool::release(v, sizeof(cObject *) * n);
}

void cArray::growTo(int m)
{
    // Doubles the memory, or goes to m + 1 slots if that is more, with a minimum of two: alloc 0
    // and slot 0 give 2, alloc 4 and slot 4 give 8, alloc 4 and slot 20 give 21.
    long want = 2L * alloc;
    if (want < m + 1L)
        want = m + 1L;
    if (want < 2)
        want = 2;
    if (want > INT_MAX)
        want = INT_MAX;
    cObject **v = newSlots((int)want);
    if (alloc)
        memcpy(v, vect, sizeof(cObject *) * alloc);
    // Scans and addAt() tell an empty slot by its null, so the new part must be filled.
    for (long i = alloc; i < want; i++)
        v[i] = nullptr;
    freeSlots(vect, alloc);
    vect = v;
    alloc = (int)want;
}

cArray::cArray(const cArray &list) : cObject(list)
{
    operator=(list);  // leaves nothing allocated when it fails
}

cArray::~cArray() noexcept(false)
{
    clear();
    freeSlots(vect, alloc);
    if (indexed) {
        // A later array at the same address would otherwise match lastArray and use the index
        // freed below.
        if (NameIndex::lastArray == this)
            NameIndex::lastArray = nullptr;
        NameIndex::all().erase(this);
    }
}

cArray &cArray::operator=(const cArray &list)
{
    if (this == &list)
        return *this;

    // Fill the new slot vector aside first, duplicating what the source owns and sharing
    // the rest, so that a failing dup() leaves this array unchanged.
    int n = list.last + 1;
    cObject **v = n > 0 ? newSlots(n) : nullptr;
    // The cleanup below compares every slot, including those the copying did not reach.
    for (int i = 0; i < n; i++)
        v[i] = nullptr;
    try {
        for (int i = 0; i <= list.last; i++) {
            cObject *obj = list.vect[i];
            if (obj)
                v[i] = obj->owner() == &list ? static_cast<cObject *>(obj->dup()) : obj;
        }
    }
    catch (...) {
        // A pointer that differs from the source's is a copy made here or still null; shared
        // objects are equal and are left alone.
        for (int i = 0; i <= list.last; i++)
            if (v[i] != list.vect[i])
                delete v[i];
        freeSlots(v, n);
        throw;
    }

    clear();
    cObject::operator=(list);
    setName(list.name());
    tkownership = list.tkownership;
    freeSlots(vect, alloc);
    vect = v;
    // Memory covers only the slots up to last, though cap may be larger; ensureSlot() adds more on
    // demand.
    alloc = n;
    cap = list.cap;
    delta = list.delta;
    firstfree = list.firstfree;
    last = list.last;
    // Only the copies are taken over; shared objects keep their owner.
    for (int i = 0; i <= last; i++)
        if (vect[i] && vect[i] != list.vect[i])
            take(vect[i]);
    // Having an index is this array's own setting and is not copied from the source.
    if (indexed)
        rebuildIndex();
    return *this;
}

std::string cArray::info() const
{
    if (last == -1)
        return "empty";
    // Holes count too: objects in slots 0 and 4 give "size=5".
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
    if (indexed)
        nameIndex()->slots.clear();
    for (int i = 0; i <= last; i++) {
        cObject *obj = vect[i];
        // Emptied before the deletion, so that code run by the object's destructor no longer meets
        // the pointer here.
        vect[i] = nullptr;
        if (obj && obj->owner() == this)
            dropAndDelete(obj);
    }
    firstfree = 0;
    last = -1;
}

// Stops at last + 1 at the latest, which keeps the read within the allocated slots.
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
    // With capacity 0 and delta 10 the first add() takes the other branch: slot 0, cap 10. The
    // second lands here and uses slot 1. If slot 0 is then removed, the next object goes there and
    // firstfree moves on to 2.
    if (firstfree < cap) {
        ensureSlot(firstfree);
        vect[firstfree] = obj;
        retval = firstfree;
        if (firstfree > last)
            last = firstfree;
        advanceFirstFree();
    }
    else {
        // All slots below cap are in use here, so the new object goes right behind them.
        int m = cap;
        cap += delta;
        ensureSlot(m);
        vect[m] = obj;
        retval = last = m;
        firstfree = m + 1;
    }
    if (indexed)
        indexSlot(retval);
    return retval;
}

int cArray::addAt(int m, cObject *obj)
{
    if (!obj)
        throw cRuntimeError(this, "cannot insert NULL pointer");
    if (m < 0)
        throw cRuntimeError(this, "addAt(): negative position %d", m);
    if (m < cap) {
        // Slots from alloc on are empty but have no memory, so m is compared with alloc before the
        // read. The checks come before take(), so a refused call leaves the ownership as it was.
        if (m < alloc && vect[m])
            throw cRuntimeError(this, "addAt(): position %d already used", m);
        if (tkownership)
            take(obj);
        ensureSlot(m);
        vect[m] = obj;
        if (m > last)
            last = m;
        if (m == firstfree)
            advanceFirstFree();
        if (indexed)
            indexSlot(m);
        return m;
    }
    if (m > INT_MAX - delta)
        throw cRuntimeError(this, "addAt(): position %d too large", m);
    if (tkownership)
        take(obj);
    // With delta 10, position 25 gives cap 35. The slots skipped on the way stay empty, and
    // firstfree still points at the lowest of them.
    cap = m + delta;
    ensureSlot(m);
    vect[m] = obj;
    last = m;
    if (m == firstfree)
        firstfree = m + 1;
    if (indexed)
        indexSlot(m);
    return m;
}

// Replaces the first object of the same name in its slot, or adds the object if there is none. The
// replaced one is deleted only if this array owns it.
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
    vect[i] = obj;  // under the same name: the index stays as it is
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
    return find(objname, 0);
}

int cArray::find(const char *objname, int from) const
{
    if (indexed)
        return findIndexed(objname, from);
    for (int i = from < 0 ? 0 : from; i <= last; i++)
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
    // find() would match a null pointer with an empty slot.
    if (!obj)
        return nullptr;
    int m = -1;
    if (indexed) {
        // an owned object is indexed under its current name
        auto range = nameIndex()->slots.equal_range(obj->name());
        for (auto it = range.first; it != range.second && m == -1; ++it)
            if (vect[it->second] == obj)
                m = it->second;
    }
    // The walk serves arrays without an index, and unowned objects renamed since they were added.
    if (m == -1)
        m = find(obj);
    return m == -1 ? nullptr : remove(m);
}

cObject *cArray::remove(int m)
{
    if (m < 0 || m > last || !vect[m])
        return nullptr;
    cObject *obj = vect[m];
    // The object itself is not deleted; the caller gets it back, no longer owned by the array.
    emptySlot(m);
    if (obj->owner() == this)
        drop(obj);
    return obj;
}

void cArray::emptySlot(int m)
{
    // Has to come before the slot is cleared, because the name is read through it.
    if (indexed)
        unindexSlot(m, vect[m]->name());
    vect[m] = nullptr;
    if (m < firstfree)
        firstfree = m;
    // Steps back over holes as well: with A, empty, C, removing slot 2 brings last to 0.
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
    // Each slot up to last gets a flag, so holes keep their places: A, empty, C is sent as flag,
    // A, flag, flag, C. netUnpack() must read in the same order.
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
    freeSlots(vect, alloc);
    // If reading throws, the array is left empty, with no memory and no capacity.
    vect = nullptr;
    alloc = 0;
    cap = 0;
    int newcap, newdelta, newfirstfree, newlast;
    buffer->unpack(newcap);
    buffer->unpack(newdelta);
    buffer->unpack(newfirstfree);
    buffer->unpack(newlast);
    if (newcap < 0)
        newcap = 0;
    alloc = 0;
    cap = newcap;
    delta = newdelta < 1 ? 1 : newdelta;
    firstfree = 0;
    last = -1;
    for (int i = 0; i <= newlast && i < cap; i++) {
        if (buffer->checkFlag()) {
            cObject *obj = buffer->unpackObject();
            ensureSlot(i);
            vect[i] = obj;
            // Ownership is taken whatever tkownership says, as netPack() sends only owned objects.
            take(vect[i]);
            last = i;
        }
    }
    firstfree = newfirstfree;
    if (firstfree > cap)
        firstfree = cap;
    if (indexed)
        rebuildIndex();
}

//---- the name index

void cArray::enableNameIndex()
{
    if (indexed)
        return;
    // The entry must exist before rebuildIndex(), which reaches it through nameIndex().
    NameIndex::all()[this].reset(new NameIndex);
    indexed = true;
    rebuildIndex();
}

// Only for indexed arrays: the lookup's result is used without a check for a missing entry.
cArray::NameIndex *cArray::nameIndex() const
{
    if (NameIndex::lastArray != this) {
        NameIndex::lastIndex = NameIndex::all().find(this)->second.get();
        NameIndex::lastArray = this;
    }
    return NameIndex::lastIndex;
}

void cArray::indexSlot(int m)
{
    nameIndex()->slots.emplace(vect[m]->name(), m);
}

void cArray::unindexSlot(int m, const char *name)
{
    auto &slots = nameIndex()->slots;
    auto range = slots.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == m) {
            slots.erase(it);
            return;
        }
    }
    // The slot is still filled when emptySlot() calls this, so the rebuild lists it once more
    // under the present name. findIndexed() recognises that entry as stale when it meets it.
    rebuildIndex();  // an unowned object renamed meanwhile
}

void cArray::rebuildIndex()
{
    auto &slots = nameIndex()->slots;
    slots.clear();
    for (int i = 0; i <= last; i++)
        if (vect[i])
            slots.emplace(vect[i]->name(), i);
}

int cArray::findIndexed(const char *objname, int from) const
{
    if (!objname)
        return -1;
    // Entries of one name come in no slot order, so the lowest fitting slot is picked: slots 7 and
    // 3 give 3 from 0, but 7 from 4. One stale entry discards the result, and the second round
    // searches the rebuilt index.
    for (int attempt = 0; attempt < 2; attempt++) {
        auto range = nameIndex()->slots.equal_range(objname);
        int m = -1;
        bool stale = false;
        for (auto it = range.first; it != range.second; ++it) {
            int i = it->second;
            // The comparison with last comes first, since a stale entry may lie beyond it.
            if (i > last || !vect[i] || !vect[i]->isName(objname))
                stale = true;
            else if (i >= from && (m == -1 || i < m))
                m = i;
        }
        if (!stale)
            return m;
        const_cast<cArray *>(this)->rebuildIndex();
    }
    return -1;
}

void cArray::ownedObjectRenamed(cObject *obj, const char *oldname)
{
    if (!indexed)
        return;
    auto &slots = nameIndex()->slots;
    auto range = slots.equal_range(oldname ? oldname : "");
    for (auto it = range.first; it != range.second; ++it) {
        // Copied out because erase() invalidates the iterator; for the same reason the loop is
        // left right afterwards.
        int m = it->second;
        if (m <= last && vect[m] == obj) {
            slots.erase(it);
            slots.emplace(obj->name(), m);
            return;
        }
    }
}
