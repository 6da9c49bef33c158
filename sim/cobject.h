// Root classes of every kernel object. cPolymorphic gives class name, path,
// descriptions, dup() and a reflection descriptor; cObject adds a name and
// an owner, and with them the ownership tree of the running simulation.
//
// Ownership rules: every object is born into the current default owner (the
// context module while module code runs, the global defaultList otherwise).
// It moves only by take() (the old owner must be a soft owner, i.e. a
// cDefaultList, and yields it) or back to the default owner by drop().
// Deleting an object that a container holds is an error; containers take
// their items out (and drop them) first.
#ifndef CORVEX_SIM_COBJECT_H
#define CORVEX_SIM_COBJECT_H

#include <iosfwd>
#include <string>

class cObject;
class cDefaultList;
class cVisitor;
class cCommBuffer;
class cStructDescriptor;

// Owner of objects created while no module is the context (sim/cdefaultlist.h).
extern cDefaultList defaultList;

/**
 * The interface root of every kernel object.
 */
class cPolymorphic
{
  public:
    cPolymorphic() {}
    cPolymorphic(const cPolymorphic &) {}
    cPolymorphic &operator=(const cPolymorphic &) { return *this; }

    // A descriptor registered for className(), bound to this object; null if none.
    virtual cStructDescriptor *createDescriptor();
    virtual ~cPolymorphic() noexcept(false) {}
    // The dynamic class name, unqualified and without compiler decoration.
    virtual const char *className() const;
    virtual std::string fullName() const { return std::string(); }
    virtual std::string fullPath() const { return fullName(); }
    // info() cut to 500 characters; buf must hold 501 bytes.
    virtual void info(char *buf);
    virtual std::string info() const { return std::string(); }
    virtual std::string detailedInfo() const { return std::string(); }
    virtual cPolymorphic *dup() const;
};

/**
 * A named, owned kernel object.
 */
class cObject : public cPolymorphic
{
    friend class cDefaultList;
    friend class cMessageHeap;

  private:
    // Names up to 11 characters live in namebuf; longer ones on the heap,
    // with the pointer in namebuf and namebuf[11] set as the heap flag.
    char namebuf[12];
    // The position inside the owner's item array, for a list owner; the
    // future event set keeps a scheduled message's heap index here (the
    // message is in no list then). Next to namebuf: no padding.
    int pos = -1;
    cObject *ownerp = nullptr;

    static cDefaultList *defaultowner;
    static long total_objs;
    static long live_objs;
    static char fullpathbuf[1024];

    bool nameOnHeap() const { return namebuf[11] != 0; }
    char *heapName() const;
    void freeName();
    void storeName(const char *s);
    void insertIntoDefaultOwner();

    // Called by a holder's destructor path: a list forgets the object, any other holder refuses.
    virtual void ownedObjectDeleted(cObject *obj);
    // Called after an object this one holds got a new name (a holder may index by name).
    virtual void ownedObjectRenamed(cObject *, const char *) {}
    // Hands obj over to newowner; only soft owners agree.
    virtual void yieldOwnership(cObject *obj, cObject *newowner);

  protected:
    // Moves obj from its current (soft) owner into this object.
    virtual void take(cObject *obj);
    // Gives an object this object holds back to the current default owner.
    virtual void drop(cObject *obj);
    void dropAndDelete(cObject *obj);
    // Classes that forbid copying call this from copy constructor, assignment and dup().
    void copyNotSupported() const;
    // Raises the "cannot be deleted" error for obj, which this (non-list) holder owns. A
    // container that overrides ownedObjectDeleted() first forgets obj, since obj's memory
    // goes away whether or not the error is raised.
    [[noreturn]] void refuseDeletionOf(cObject *obj);

    void setOwner(cObject *newowner) { ownerp = newowner; }

  public:
    cObject();
    explicit cObject(const char *name);
    cObject(const cObject &other);
    virtual ~cObject() noexcept(false);
    // Copies neither the name nor the owner.
    cObject &operator=(const cObject &) { return *this; }

    const char *name() const { return nameOnHeap() ? heapName() : namebuf; }
    bool isName(const char *s) const;
    virtual void setName(const char *s);

    std::string fullName() const override { return name(); }
    std::string fullPath() const override;
    virtual const char *fullPath(char *buf, int buflen) const;

    cObject *owner() const { return ownerp; }
    virtual void removeFromOwnershipTree();
    virtual bool isSoftOwner() { return false; }

    virtual void writeTo(std::ostream &os);
    virtual void writeContents(std::ostream &os);

    virtual void netPack(cCommBuffer *buffer);
    virtual void netUnpack(cCommBuffer *buffer);

    // Visits each child this object owns and exposes.
    virtual void forEachChild(cVisitor * /*v*/) {}
    cObject *findObject(const char *name, bool deep = true);

    static cDefaultList *defaultOwner() { return defaultowner; }
    static void setDefaultOwner(cDefaultList *list) { defaultowner = list ? list : &defaultList; }
    static long totalObjectCount() { return total_objs; }
    static long liveObjectCount() { return live_objs; }
    static void resetMessageCounters() { total_objs = live_objs = 0; }

    static int cmpbyname(cObject *one, cObject *other);

    // position inside the owning default list (meaningless otherwise)
    int defaultListPosition() const { return pos; }
};

#endif
