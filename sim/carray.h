// A growable vector of object pointers with reusable empty slots and lookup
// by name. The kernel's registration lists are cArrays.
#ifndef CORVEX_SIM_CARRAY_H
#define CORVEX_SIM_CARRAY_H

#include "sim/cobject.h"

class cArray : public cObject
{
  private:
    struct NameIndex;

    // The capacity is what the array reports and packs (it grows by delta);
    // the memory behind it is allocated as slots are used, and grows
    // geometrically, so that adding n objects copies O(n) pointers and an
    // array that holds little takes little. Slots from alloc on are empty.
    cObject **vect = nullptr;
    int cap = 0;
    int delta = 1;
    int firstfree = 0;
    int last = -1;
    bool tkownership = true;
    bool indexed = false;  // a NameIndex is kept for this array
    int alloc = 0;         // slots behind vect

    // Makes slot m (any index) part of the allocated memory.
    void ensureSlot(int m)
    {
        if (m >= alloc)
            growTo(m);
    }
    void growTo(int m);
    static cObject **newSlots(int n);
    static void freeSlots(cObject **v, int n);
    void advanceFirstFree();
    void emptySlot(int m);
    NameIndex *nameIndex() const;
    void indexSlot(int m);
    void unindexSlot(int m, const char *name);
    void rebuildIndex();
    int findIndexed(const char *objname, int from) const;
    void ownedObjectRenamed(cObject *obj, const char *oldname) override;

    // An object that dies while held is forgotten, then the error is raised.
    void ownedObjectDeleted(cObject *obj) override;

  public:
    /**
     * Walks the occupied slots forward or backward.
     */
    class Iterator
    {
      private:
        cArray *array = nullptr;
        int k = 0;

      public:
        Iterator(const cArray &a, bool athead = true) { init(a, athead); }
        void init(const cArray &a, bool athead = true);
        cObject *operator()() const { return array->get(k); }
        bool end() const { return array->get(k) == nullptr; }
        cObject *operator++(int);
        cObject *operator--(int);
    };

    explicit cArray(const char *name = nullptr, int capacity = 0, int delta = 10);
    cArray(const cArray &list);
    virtual ~cArray() noexcept(false);
    cArray &operator=(const cArray &list);
    cArray *dup() const override { return new cArray(*this); }

    std::string info() const override;
    void forEachChild(cVisitor *v) override;
    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    int items() const { return last + 1; }
    void clear();
    int add(cObject *obj);
    int addAt(int m, cObject *obj);
    int set(cObject *obj);
    int find(cObject *obj) const;
    int find(const char *objname) const;
    // The lowest slot at or above `from` whose object has that name, or -1.
    int find(const char *objname, int from) const;
    cObject *get(int m);
    const cObject *get(int m) const;
    cObject *get(const char *objname);
    const cObject *get(const char *objname) const;
    cObject *operator[](int m) { return get(m); }
    const cObject *operator[](int m) const { return get(m); }
    cObject *operator[](const char *objname) { return get(objname); }
    const cObject *operator[](const char *objname) const { return get(objname); }
    bool exist(int m) const { return get(m) != nullptr; }
    bool exist(const char *objname) const { return find(objname) != -1; }
    cObject *remove(int m);
    cObject *remove(const char *objname);
    cObject *remove(cObject *obj);

    bool takeOwnership() const { return tkownership; }
    void takeOwnership(bool tk) { tkownership = tk; }
    int capacity() const { return cap; }

    // Keeps a hash index of the names beside the slots, so that find(name),
    // get(name), remove(name) and set() take constant time instead of a walk:
    // for long lists looked up by name (the registration lists). The index
    // follows the renaming of objects the array owns; an object it does not
    // own is found under the name it had when it was added.
    void enableNameIndex();
};

typedef cArray::Iterator cArrayIterator;

#endif
