// A soft owner: an unordered list of the objects it holds. Every module is
// one, and the global defaultList holds objects created outside module code.
// Insertion appends and removal swaps in the last item, so both are O(1);
// item order therefore changes as objects come and go.
#ifndef CORVEX_SIM_CDEFAULTLIST_H
#define CORVEX_SIM_CDEFAULTLIST_H

#include "sim/cobject.h"

class cDefaultList : public cObject
{
    friend class cObject;

  private:
    enum { INLINE_SLOTS = 4 };
    cObject **vect = nullptr;
    int size = 0;  // the capacity, grown as the ownership rules say
    int count = 0;
    // While the capacity is at most INLINE_SLOTS the items live here, inside
    // the list: a module's few objects (its gate and parameter arrays, a
    // message it handles) then come with the module, not from a block
    // elsewhere in memory.
    cObject *inlineslots[INLINE_SLOTS];

    void construct();
    void doInsert(cObject *obj);
    void doRemove(cObject *obj);

    // final: cObject::take() relies on what these do for every list
    void ownedObjectDeleted(cObject *obj) final;
    void yieldOwnership(cObject *obj, cObject *newowner) final;

  public:
    // Whether a dying list deletes the objects it still holds (key "perform-gc").
    static bool doGC;

    explicit cDefaultList(const char *name = nullptr);
    cDefaultList(const cDefaultList &list);
    virtual ~cDefaultList() noexcept(false);
    cDefaultList &operator=(const cDefaultList &list);

    cDefaultList *dup() const override;
    std::string info() const override;
    void forEachChild(cVisitor *v) override;
    bool isSoftOwner() final { return true; }
    // Whether this list is a module (cheaper than dynamic_cast when asked for every path).
    virtual bool isModule() const { return false; }
    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    void take(cObject *obj) override;
    void drop(cObject *obj) override;

    int defaultListItems() const { return count; }
    cObject *defaultListGet(int k) const { return (k < 0 || k >= count) ? nullptr : vect[k]; }
    bool defaultListContains(cObject *obj) const { return obj && obj->owner() == this; }
    int defaultListCapacity() const { return size; }
    void takeAllObjectsFrom(cDefaultList &other);
};

// Owner of objects created while no module is the context.
extern cDefaultList defaultList;

#endif
