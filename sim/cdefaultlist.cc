/*
 * Keeps owned objects in an unordered array, with each object's slot stored in its pos, so that
 * removal needs no search. An object changes hands when its old owner's yieldOwnership() takes it
 * out and the new owner's doInsert() puts it in; ownerp, pos and vect must agree afterwards. Small
 * lists live in slots inside the list object, larger ones on the heap. At destruction doGC decides
 * whether the contents are deleted or reported and released.
 */
#include "sim/cdefaultlist.h"

#include <cstdio>
#include <cstring>

#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cvisitor.h"
#include "sim/cwatch.h"

bool cDefaultList::doGC = false;

Register_Class(cDefaultList);

cDefaultList::cDefaultList(const char *name) : cObject(name)
{
    construct();
}

cDefaultList::cDefaultList(const cDefaultList &list) : cObject(list)
{
    // raise before allocating: the destructor does not run for a failed constructor
    copyNotSupported();
}

// A non-null vect in the global list means doInsert() has already run on its zeroed static
// storage; resetting the fields then would lose those objects.
void cDefaultList::construct()
{
    // the global list may already hold objects born before its constructor ran
    if (this == &defaultList && !programRunning && vect)
        return;
    size = 2;
    count = 0;
    vect = inlineslots;
    if (!programRunning && this != &defaultList)
        removeFromOwnershipTree();
}

cDefaultList::~cDefaultList() noexcept(false)
{
    // The loop relies on each deletion coming back through ownedObjectDeleted(), which lowers
    // count and refills slot 0.
    if (doGC) {
        while (count > 0)
            delete vect[0];
    }
    else {
        for (int i = 0; i < count;) {
            cObject *obj = vect[i];
            if (dynamic_cast<cWatchBase *>(obj)) {
                delete obj;  // moved the last item into slot i
                continue;
            }
            // left alive, but no longer in a list that is going away; reported while
            // its path still names this list
            ev.undisposedObject(obj);
            obj->setOwner(nullptr);
            i++;
        }
        count = 0;
    }
    if (vect != inlineslots)
        delete[] vect;
    vect = nullptr;
    size = 0;
}

cDefaultList &cDefaultList::operator=(const cDefaultList &)
{
    copyNotSupported();
    return *this;
}

cDefaultList *cDefaultList::dup() const
{
    copyNotSupported();
    return nullptr;
}

void cDefaultList::doInsert(cObject *obj)
{
    if (count == size) {
        // Capacities run 0, 2, 4, 6, 8, 10, 12, 15; the fixed step is needed because size / 4 is 0
        // below 4.
        int newsize = size == 0 ? 2 : size < 8 ? size + 2 : size + size / 4;
        cObject **v = newsize <= INLINE_SLOTS && (!vect || vect == inlineslots) ? inlineslots : new cObject *[newsize];
        if (count && v != vect)
            memcpy(v, vect, sizeof(cObject *) * count);
        if (vect != inlineslots && v != vect)
            delete[] vect;
        vect = v;
        size = newsize;
    }
    obj->ownerp = this;
    obj->pos = count;
    vect[count++] = obj;
}

// Fills the gap with the last item: removing A from {A, B, C} leaves {C, B}. ownerp is left for
// the caller to update.
void cDefaultList::doRemove(cObject *obj)
{
    int p = obj->pos;
    if (p < 0 || p >= count || vect[p] != obj)
        return;  // not ours; nothing to do
    cObject *last = vect[--count];
    vect[p] = last;
    last->pos = p;
    // Must come after last->pos is set, since obj may itself be the last item.
    obj->pos = -1;
}

void cDefaultList::ownedObjectDeleted(cObject *obj)
{
    doRemove(obj);
}

void cDefaultList::yieldOwnership(cObject *obj, cObject *newowner)
{
    doRemove(obj);
    obj->ownerp = newowner;
}

void cDefaultList::take(cObject *obj)
{
    if (obj->ownerp)
        obj->ownerp->yieldOwnership(obj, this);
    doInsert(obj);
}

void cDefaultList::drop(cObject *obj)
{
    if (obj->ownerp != this) {
        std::string path = obj->fullPath();
        throw cRuntimeError(this, "drop(): not owner of object (%s)%s", obj->className(), path.c_str());
    }
    doRemove(obj);
    defaultowner->doInsert(obj);
}

void cDefaultList::takeAllObjectsFrom(cDefaultList &other)
{
    if (&other == this)
        return;  // taking from itself would never empty the list
    // Slot 0 is refilled after each transfer, so {A, B, C} arrives as A, C, B.
    while (other.count > 0)
        take(other.vect[0]);
}

std::string cDefaultList::info() const
{
    return "n=" + std::to_string(count);
}

// A visitor must not remove items: the last one would move into the current slot and be skipped.
void cDefaultList::forEachChild(cVisitor *v)
{
    for (int i = 0; i < count; i++)
        v->visit(vect[i]);
}

// Only an empty list gets through, and then just the cObject part is packed.
void cDefaultList::netPack(cCommBuffer *buffer)
{
    cObject::netPack(buffer);
    if (count > 0)
        throw cRuntimeError(this, "netPack() not supported (makes no sense)");
}

void cDefaultList::netUnpack(cCommBuffer *buffer)
{
    cObject::netUnpack(buffer);
    if (count > 0)
        throw cRuntimeError(this, "netUnpack(): can only unpack into empty object");
}
