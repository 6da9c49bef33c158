// cQueue, cArray and cBag: ordering, slots, ownership, copying and errors.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/carray.h"
#include "sim/cbag.h"
#include "sim/cclassregister.h"
#include "sim/cdefaultlist.h"
#include "sim/cexception.h"
#include "sim/cobject.h"
#include "sim/cqueue.h"
#include "sim/cvisitor.h"

// A named item with a key, copyable with dup().
class ContTestItem : public cObject
{
  public:
    // Sort key, read by compareKeys(); the unsorted queues ignore it.
    int key;
    ContTestItem(const char *name, int k = 0) : cObject(name), key(k) {}
    // Passes the name on through the base copy constructor and copies the key. The copy tests
    // recognise a duplicate by its name, so both must come along.
    ContTestItem(const ContTestItem &other) : cObject(other), key(other.key) {}
    // Needed wherever a container copies an object it owns: the dup() of a plain cObject raises an
    // error, which the failed-copy tests rely on.
    ContTestItem *dup() const override { return new ContTestItem(*this); }
};

namespace {

// The sign of the result gives the order: negative puts a before b in an ascending queue, zero
// means equal keys. Both arguments must be ContTestItem objects, since the casts are unchecked.
// The keys used here lie between -5 and 100, so the subtraction cannot overflow.
int compareKeys(cObject *a, cObject *b)
{
    return static_cast<ContTestItem *>(a)->key - static_cast<ContTestItem *>(b)->key;
}

// Payloads sit one byte after each slot's "used" flag, so they are read by copying.
int intAt(const void *p)
{
    int v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// Runs f and returns the text of the cRuntimeError it throws. Without an exception the result is a
// fixed string that matches no expected message, so a missing error shows up as a failed
// comparison. Exceptions of other types pass through to the test framework.
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    }
    catch (cRuntimeError &e) {
        return e.message();
    }
    return "(no error)";
}

// Names from head to tail.
std::string order(const cQueue &q)
{
    // The separator is added once s has content, so the result has no leading blank and an empty
    // queue gives an empty string.
    std::string s;
    for (cQueue::Iterator it(q); !it.end(); it++)
        s += std::string(s.empty() ? "" : " ") + it()->name();
    return s;
}

// Collects the names of the visited objects, separated by blanks, in the order in which
// forEachChild() hands them over.
struct NameCollector : cVisitor {
    std::string names;
    void visit(cObject *obj) override { names += std::string(names.empty() ? "" : " ") + obj->name(); }
};

}  // namespace

//---- cQueue

TEST(Queue, UnsortedQueueIsFirstInFirstOut)
{
    // An unsorted queue takes new objects at the head and gives them out at the tail. After A, B
    // and C the head is C and the tail is A, so pop() returns A first.
    cQueue q("q");
    EXPECT_EQ(q.info(), "empty");
    q.insert(new ContTestItem("A"));
    q.insert(new ContTestItem("B"));
    q.insert(new ContTestItem("C"));
    EXPECT_STREQ(q.head()->name(), "C");
    EXPECT_STREQ(q.tail()->name(), "A");
    EXPECT_EQ(q.length(), 3);
    EXPECT_EQ(q.info(), "length=3");
    NameCollector v;
    q.forEachChild(&v);
    EXPECT_EQ(v.names, "A B C");  // from the tail, which leaves first
    for (const char *expected : {"A", "B", "C"}) {
        cObject *obj = q.pop();
        EXPECT_STREQ(obj->name(), expected);
        EXPECT_EQ(obj->owner(), cObject::defaultOwner());  // handed back on removal
        delete obj;
    }
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.head(), nullptr);
    // On an empty queue head() quietly returns null, but pop() raises an error.
    EXPECT_EQ(errorOf([&] { q.pop(); }), "(cQueue)q: pop(): queue empty");
}

TEST(Queue, SortedQueuesKeepEqualKeysInArrivalOrder)
{
    // In both directions a new object goes to the head side of those with the same key. Ascending:
    // 5, then 3 5, then 3 5' 5, then 1 3 5' 5. As pop() takes the tail, the older of two equal
    // objects leaves first.
    cQueue asc("asc", compareKeys, true), desc("desc", compareKeys, false);
    for (cQueue *q : {&asc, &desc}) {
        q->insert(new ContTestItem("5", 5));
        q->insert(new ContTestItem("3", 3));
        q->insert(new ContTestItem("5'", 5));
        q->insert(new ContTestItem("1", 1));
    }
    EXPECT_EQ(order(asc), "1 3 5' 5");
    EXPECT_EQ(order(desc), "5' 5 3 1");
    std::string popped;
    // Popping starts at the tail, so the ascending queue yields its largest key first: 5, 5', 3,
    // 1.
    while (!asc.empty()) {
        cObject *obj = asc.pop();
        popped += std::string(obj->name()) + " ";
        delete obj;
    }
    EXPECT_EQ(popped, "5 5' 3 1 ");
    // The descending queue has its smallest key at the tail. The three objects left behind belong
    // to the queue and go with it.
    cObject *smallest = desc.pop();
    EXPECT_STREQ(smallest->name(), "1");
    delete smallest;
}

TEST(Queue, SetupOnlyWhenEmpty)
{
    cQueue q("q");
    ContTestItem *item = new ContTestItem("x");
    q.insert(item);
    EXPECT_EQ(errorOf([&] { q.setup(compareKeys, true); }), "(cQueue)q: setup() can only be called when queue is empty");
    // remove() hands the object back to the caller, who may then delete it. The queue is empty
    // again, so the next setup() is accepted.
    delete q.remove(item);
    q.setup(compareKeys, true);
    q.insert(new ContTestItem("b", 2));
    q.insert(new ContTestItem("a", 1));
    EXPECT_EQ(order(q), "a b");
}

TEST(Queue, InsertBeforeAndAfterIgnoreTheOrdering)
{
    cQueue q("q", compareKeys, true);
    ContTestItem *one = new ContTestItem("one", 1), *nine = new ContTestItem("nine", 9);
    q.insert(one);
    q.insert(nine);
    // "Before" means towards the head. By key the order would be small (-5), one, nine, big (100);
    // the explicit positions win, and the queue stays as it was arranged.
    q.insertBefore(one, new ContTestItem("big", 100));
    q.insertAfter(nine, new ContTestItem("small", -5));
    EXPECT_EQ(order(q), "big one nine small");
    ContTestItem outsider("out");
    ContTestItem *x = new ContTestItem("x");
    // The reference object is looked up in the queue first, and a stranger raises an error that
    // names it.
    EXPECT_EQ(errorOf([&] { q.insertBefore(&outsider, x); }), "(cQueue)q: insertBefore(w,o): object w=`out' not in queue");
    EXPECT_EQ(errorOf([&] { q.insertAfter(&outsider, x); }), "(cQueue)q: insertAfter(w,o): object w=`out' not in queue");
    EXPECT_EQ(x->owner(), cObject::defaultOwner());  // a failed insertion leaves the object alone
    // No queue ever took x, so the test has to delete it.
    delete x;
    EXPECT_EQ(errorOf([&] { q.insert(nullptr); }), "(cQueue)q: cannot insert NULL pointer in queue");
    // Here the reference object is valid, so the error can come from the null object alone.
    EXPECT_EQ(errorOf([&] { q.insertBefore(one, nullptr); }), "(cQueue)q: cannot insert NULL pointer in queue");
    EXPECT_EQ(errorOf([&] { q.insertAfter(one, nullptr); }), "(cQueue)q: cannot insert NULL pointer in queue");
    // The two inserted by key plus the two placed by position; none of the five failed calls added
    // anything.
    EXPECT_EQ(q.length(), 4);
}

TEST(Queue, RemoveAndContains)
{
    cQueue q("q");
    ContTestItem *a = new ContTestItem("a"), *b = new ContTestItem("b");
    q.insert(a);
    q.insert(b);
    ContTestItem outsider("o");
    EXPECT_TRUE(q.contains(a));
    EXPECT_FALSE(q.contains(&outsider));
    // Unlike the insertions, remove() does not raise an error for null or for an object that is
    // not in the queue; it returns null.
    EXPECT_EQ(q.remove(nullptr), nullptr);
    EXPECT_EQ(q.remove(&outsider), nullptr);
    EXPECT_EQ(q.remove(a), a);
    EXPECT_EQ(a->owner(), cObject::defaultOwner());
    EXPECT_FALSE(q.contains(a));
    EXPECT_EQ(order(q), "b");
    delete a;
}

TEST(Queue, ClearAndDestructionDeleteOnlyOwnedObjects)
{
    // Taken before shared exists. Queues are counted as well as items, so inside the block q and
    // shared together make live + 2.
    long live = cObject::liveObjectCount();
    ContTestItem *shared = new ContTestItem("shared");
    {
        cQueue q("q");
        q.insert(new ContTestItem("owned"));
        // The switch applies to objects inserted from now on. The one already in the queue stays
        // owned, and clear() deletes it.
        q.takeOwnership(false);
        q.insert(shared);
        EXPECT_EQ(shared->owner(), cObject::defaultOwner());
        q.clear();
        EXPECT_TRUE(q.empty());
        EXPECT_EQ(cObject::liveObjectCount(), live + 2);  // q and shared
        q.takeOwnership(true);
        // This one is owned and dies with the queue at the end of the block, while shared,
        // inserted after the switch is off again, survives. That leaves live + 1.
        q.insert(new ContTestItem("owned2"));
        q.takeOwnership(false);
        q.insert(shared);
    }
    EXPECT_EQ(cObject::liveObjectCount(), live + 1);
    delete shared;
}

TEST(Queue, CopyDuplicatesOwnedAndSharesUnownedInTheSameOrder)
{
    cQueue q("q", compareKeys, true);
    ContTestItem *owned = new ContTestItem("owned", 1);
    ContTestItem *shared = new ContTestItem("shared", 2);
    q.insert(owned);
    // From here on the queue holds objects without owning them, so q ends up with one object of
    // each kind.
    q.takeOwnership(false);
    q.insert(shared);

    cQueue *copy = q.dup();
    EXPECT_STREQ(copy->name(), "q");
    EXPECT_EQ(order(*copy), "owned shared");
    // The ownership switch is copied in its current state, off, not only the objects.
    EXPECT_FALSE(copy->takeOwnership());
    // The owned object was duplicated and its duplicate belongs to the copy. The unowned one below
    // is the same pointer in both queues; duplicating it would leave an object that nobody
    // deletes.
    EXPECT_NE(copy->head(), owned);
    EXPECT_EQ(copy->head()->owner(), copy);
    EXPECT_EQ(copy->tail(), shared);
    // Switched on so that the copy owns the object inserted next and deletes it with itself.
    copy->takeOwnership(true);
    copy->insert(new ContTestItem("zero", 0));  // the compare function came along
    EXPECT_EQ(order(*copy), "zero owned shared");

    {
        cQueue assigned("other");
        assigned = q;
        EXPECT_EQ(order(assigned), "owned shared");
        cQueue &self = assigned;
        // Self-assignment through an alias. An assignment that emptied its target before reading
        // the source would lose both objects here.
        assigned = self;
        EXPECT_EQ(order(assigned), "owned shared");
    }

    delete copy;  // deletes only its own duplicates
    EXPECT_STREQ(shared->name(), "shared");
    // q holds shared without owning it and would not delete it. It has to be taken out first,
    // because deleting an object that is still in a queue raises an error.
    delete q.remove(shared);
}

TEST(Queue, AFailedCopyLeavesTheTargetUnchanged)
{
    cQueue q("q");
    q.insert(new cObject("plain"));  // cannot be duplicated; copied after the head
    // Inserted last, so it is at the head and is duplicated first. When the plain object then
    // fails, one finished duplicate exists and has to be cleaned up again.
    q.insert(new ContTestItem("dupable"));
    cQueue target("target");
    target.insert(new ContTestItem("kept"));
    // Counts the two queues and their three objects. The number must be the same after each failed
    // copy.
    long live = cObject::liveObjectCount();
    EXPECT_EQ(errorOf([&] { target = q; }), "The dup() method, declared in cPolymorphic, is not redefined in class cObject");
    EXPECT_EQ(order(target), "kept");
    EXPECT_EQ(cObject::liveObjectCount(), live);  // no stray duplicates
    // dup() throws before it returns a pointer, so the delete is never reached; the half-built
    // queue has to be released by the copying itself.
    EXPECT_EQ(errorOf([&] { delete q.dup(); }), "The dup() method, declared in cPolymorphic, is not redefined in class cObject");
    EXPECT_EQ(cObject::liveObjectCount(), live);
}

TEST(Queue, DeletingAQueuedObjectRaisesAndTheQueueForgetsIt)
{
    cQueue q("q");
    ContTestItem *a = new ContTestItem("a"), *b = new ContTestItem("b");
    q.insert(a);
    q.insert(b);
    // The error is thrown out of the destructor of a, which is why the object is gone although the
    // delete raised an error.
    std::string msg = errorOf([&] { delete a; });
    // rfind() with position 0 succeeds at the very start or not at all, so this compares the
    // beginning of the message and ignores what follows.
    EXPECT_EQ(msg.rfind("Object a is currently in (cQueue).q, it cannot be deleted.", 0), 0u) << msg;
    // the object is gone; the queue must not keep a dangling pointer to it
    EXPECT_EQ(q.length(), 1);
    EXPECT_EQ(order(q), "b");
}

TEST(Queue, DeletingAQueuedObjectDuringUnwindingReportsInsteadOfThrowing)
{
    // deleted by a destructor while another error unwinds the stack: a second exception
    // would end the process, so the error is shown as a message
    struct DeleteOnExit {
        cObject *obj;
        // Destructors are noexcept by default, and an exception leaving one would end the program.
        // The specification allows the deletion to throw, so what is tested is the behaviour of
        // the deletion itself.
        ~DeleteOnExit() noexcept(false) { delete obj; }
    };
    testing::internal::CaptureStdout();
    std::string first;
    try {
        cQueue q("q");
        ContTestItem *a = new ContTestItem("a");
        q.insert(a);
        // Declared after q and therefore destroyed before it: when the throw below unwinds the
        // block, the object is deleted while it is still in the queue.
        DeleteOnExit guard{a};
        throw cRuntimeError("first error");
    }
    catch (cRuntimeError &e) {
        first = e.message();
    }
    std::string out = testing::internal::GetCapturedStdout();
    // The error under way reaches the handler unchanged, and the second one appears on the
    // standard output.
    EXPECT_EQ(first, "first error");
    EXPECT_EQ(out.rfind("\n<!> Error: Object a is currently in (cQueue).q, it cannot be deleted.", 0), 0u) << out;
}

TEST(Queue, CreatedByNameEmptyAndUnsorted)
{
    // createOne() returns a general object that the caller has to delete; the checked cast raises
    // an error if the registered class is not a queue.
    cQueue *q = check_and_cast<cQueue *>(createOne("cQueue"));
    q->insert(new ContTestItem("a", 2));
    q->insert(new ContTestItem("b", 1));
    EXPECT_EQ(order(*q), "b a");
    delete q;
}

//---- cArray

TEST(Array, GrowsByDeltaAndReusesTheLowestFreeSlot)
{
    // The arguments after the name are the initial size and the step of growth. The first add()
    // goes from 0 to 10 slots, the eleventh from 10 to 20.
    cArray a("a", 0, 10);
    EXPECT_EQ(a.info(), "empty");
    std::vector<cObject *> objs;
    for (int i = 0; i < 11; i++) {
        objs.push_back(new ContTestItem(("o" + std::to_string(i)).c_str()));
        EXPECT_EQ(a.add(objs.back()), i);
        EXPECT_EQ(a.capacity(), i < 10 ? 10 : 20) << i;
    }
    EXPECT_EQ(a.items(), 11);
    EXPECT_EQ(a.info(), "size=11");

    // Leaves holes at 2 and 5. The next additions fill them from the lowest up and then go on
    // behind the last used slot, at 11.
    delete a.remove(2);
    delete a.remove(5);
    cObject *fresh = new ContTestItem("fresh");
    EXPECT_EQ(a.add(fresh), 2);
    EXPECT_EQ(a.add(new ContTestItem("fresh2")), 5);
    EXPECT_EQ(a.add(new ContTestItem("fresh3")), 11);

    // removing the highest slot lowers items() past all empty slots below it
    for (int i : {11, 10, 9})
        delete a.remove(i);
    // items() is the highest used slot plus one, not the number of objects. With 9 to 11 gone,
    // slot 8 is the highest, which gives 9.
    EXPECT_EQ(a.items(), 9);
    // Slot 8 is still in use, so this merely makes a hole. Removing 8 next skips the empty 7 as
    // well and ends at slot 6, so items() becomes 7. The capacity does not shrink.
    delete a.remove(7);
    delete a.remove(8);
    EXPECT_EQ(a.items(), 7);
    EXPECT_EQ(a.capacity(), 20);
}

TEST(Array, AddAtGrowsToTheIndexPlusDelta)
{
    cArray a("a", 10, 10);
    ContTestItem *x = new ContTestItem("x");
    // Slot 25 is beyond the 10 existing ones, so the array grows to 25 + 10 = 35 slots. items()
    // becomes 26, although a single object is stored.
    EXPECT_EQ(a.addAt(25, x), 25);
    EXPECT_EQ(a.capacity(), 35);
    EXPECT_EQ(a.items(), 26);
    EXPECT_EQ(a.get(25), x);
    EXPECT_EQ(a.get(24), nullptr);
    EXPECT_EQ(x->owner(), &a);
    EXPECT_EQ(a.add(new ContTestItem("first")), 0);

    ContTestItem *y = new ContTestItem("y");
    EXPECT_EQ(a.addAt(3, y), 3);
    // Slots 0, 3 and 25 are taken, so the lowest free one is 1.
    EXPECT_EQ(a.add(new ContTestItem("second")), 1);

    ContTestItem *z = new ContTestItem("z");
    // addAt() never replaces an object: a used slot, a negative index and a null pointer each
    // raise an error, and z keeps its owner.
    EXPECT_EQ(errorOf([&] { a.addAt(3, z); }), "(cArray)a: addAt(): position 3 already used");
    EXPECT_EQ(errorOf([&] { a.addAt(-1, z); }), "(cArray)a: addAt(): negative position -1");
    EXPECT_EQ(errorOf([&] { a.addAt(4, nullptr); }), "(cArray)a: cannot insert NULL pointer");
    EXPECT_EQ(errorOf([&] { a.add(nullptr); }), "(cArray)a: cannot insert NULL pointer");
    EXPECT_EQ(errorOf([&] { a.set(nullptr); }), "(cArray)a: cannot insert NULL pointer");
    EXPECT_EQ(z->owner(), cObject::defaultOwner());
    delete z;
    EXPECT_EQ(a.items(), 26);
}

TEST(Array, AddAtTheFirstFreeSlotOnAFullArray)
{
    cArray a("a", 2, 3);
    a.add(new ContTestItem("p"));
    a.add(new ContTestItem("q"));
    // The index equals the capacity, the first slot that does not exist yet. It counts as beyond
    // the end, and the array grows to 2 + 3 = 5.
    EXPECT_EQ(a.addAt(2, new ContTestItem("r")), 2);
    EXPECT_EQ(a.capacity(), 5);
    EXPECT_EQ(a.add(new ContTestItem("s")), 3);
}

TEST(Array, LookupByIndexAndName)
{
    cArray a("a");
    ContTestItem *x = new ContTestItem("x"), *y = new ContTestItem("y");
    a.add(x);
    a.add(y);
    const cArray &ca = a;
    EXPECT_EQ(a.find(y), 1);
    EXPECT_EQ(a.find("y"), 1);
    EXPECT_EQ(a.find("none"), -1);
    ContTestItem outsider("o");
    EXPECT_EQ(a.find(&outsider), -1);
    EXPECT_EQ(a.get("x"), x);
    EXPECT_EQ(ca["y"], y);
    EXPECT_EQ(a[0], x);
    // Indices outside the array, on either side, give null instead of an error.
    EXPECT_EQ(a.get(-1), nullptr);
    EXPECT_EQ(a.get(2), nullptr);
    EXPECT_EQ(a.get(100), nullptr);
    EXPECT_TRUE(a.exist(1));
    EXPECT_FALSE(a.exist(2));
    EXPECT_TRUE(a.exist("x"));
    EXPECT_FALSE(a.exist("none"));

    EXPECT_EQ(a.remove("none"), nullptr);
    EXPECT_EQ(a.remove(&outsider), nullptr);
    // The cast selects the overload for objects; a bare nullptr would fit the one taking a name
    // just as well and not compile.
    EXPECT_EQ(a.remove((cObject *)nullptr), nullptr);
    EXPECT_EQ(a.remove(5), nullptr);
    EXPECT_EQ(a.remove("x"), x);
    EXPECT_EQ(x->owner(), cObject::defaultOwner());
    EXPECT_EQ(a.remove(y), y);
    EXPECT_EQ(a.items(), 0);
    delete x;
    delete y;
}

TEST(Array, SetReplacesTheObjectOfTheSameName)
{
    cArray a("a");
    bool deleted = false;
    struct Tracked : ContTestItem {
        // Points to a variable of the test, which can still be read after the object is gone.
        bool *flag;
        Tracked(const char *n, bool *f) : ContTestItem(n), flag(f) {}
        ~Tracked() noexcept(false) { *flag = true; }
    };
    a.add(new ContTestItem("first"));
    a.add(new Tracked("name", &deleted));
    ContTestItem *replacement = new ContTestItem("name");
    // The new object takes over slot 1 of its predecessor, so indices held elsewhere stay valid.
    EXPECT_EQ(a.set(replacement), 1);
    EXPECT_TRUE(deleted);  // the owned predecessor is deleted
    EXPECT_EQ(a.get(1), replacement);
    // The object found under the name is the new object itself. Deleting the predecessor here
    // would destroy what is being stored.
    EXPECT_EQ(a.set(replacement), 1);  // itself again: nothing changes
    EXPECT_EQ(a.get(1), replacement);
    EXPECT_EQ(a.set(new ContTestItem("new")), 2);  // no such name: added

    // an object the array does not own is merely forgotten
    ContTestItem external("ext");
    // Ownership is off for this one addition, so slot 3 holds an object on the stack that the
    // array must not delete.
    a.takeOwnership(false);
    a.add(&external);
    a.takeOwnership(true);
    ContTestItem *ownedExt = new ContTestItem("ext");
    // The array has to let go of external here: it is destroyed at the end of the test before the
    // array is, and destroying a held object raises an error.
    EXPECT_EQ(a.set(ownedExt), 3);
    EXPECT_EQ(external.owner(), cObject::defaultOwner());
    EXPECT_EQ(a.get(3), ownedExt);
}

TEST(Array, IteratorWalksOccupiedSlotsBothWays)
{
    cArray a("a");
    for (const char *name : {"a0", "a1", "a2", "a3", "a4"})
        a.add(new ContTestItem(name));
    // Leaves objects in slots 1 and 3, with holes at the beginning, in the middle and at the end,
    // so walks in both directions have to skip empty slots at each place.
    delete a.remove(0);
    delete a.remove(2);
    delete a.remove(4);
    std::string forward, backward;
    for (cArrayIterator it(a); !it.end(); it++)
        forward += it()->name();
    for (cArrayIterator it(a, false); !it.end(); it--)
        backward += it()->name();
    EXPECT_EQ(forward, "a1a3");
    EXPECT_EQ(backward, "a3a1");
    cArray empty("e");
    cArrayIterator it(empty);
    EXPECT_TRUE(it.end());
    // Stepping an iterator that is already at its end returns null.
    EXPECT_EQ(it++, nullptr);

    NameCollector v;
    a.forEachChild(&v);
    EXPECT_EQ(v.names, "a1 a3");
}

TEST(Array, CopyDuplicatesOwnedAndSharesUnowned)
{
    cArray a("a", 4, 3);
    ContTestItem *owned = new ContTestItem("owned");
    ContTestItem *shared = new ContTestItem("shared");
    a.add(owned);
    a.takeOwnership(false);
    // Slot 1 stays empty, so the copy has to reproduce a hole, an owned object and an unowned one.
    a.addAt(2, shared);

    long live = cObject::liveObjectCount();
    cArray *copy = a.dup();
    EXPECT_EQ(cObject::liveObjectCount(), live + 2);  // the array and one duplicate
    EXPECT_STREQ(copy->name(), "a");
    EXPECT_EQ(copy->capacity(), 4);
    EXPECT_EQ(copy->items(), 3);
    ASSERT_NE(copy->get(0), nullptr);
    EXPECT_NE(copy->get(0), owned);
    EXPECT_STREQ(copy->get(0)->name(), "owned");
    EXPECT_EQ(copy->get(0)->owner(), copy);
    EXPECT_EQ(copy->get(2), shared);
    EXPECT_EQ(copy->get(1), nullptr);
    EXPECT_FALSE(copy->takeOwnership());
    copy->takeOwnership(true);
    // Ownership was switched on above, so this object is deleted with the copy. It goes to the
    // hole at slot 1.
    EXPECT_EQ(copy->add(new ContTestItem("next")), 1);  // free slots came along
    delete copy;  // deletes its own objects only
    EXPECT_EQ(shared->owner(), cObject::defaultOwner());
    EXPECT_EQ(cObject::liveObjectCount(), live);

    {
        cArray assigned("other");
        assigned = a;
        cArray &self = assigned;
        assigned = self;
        EXPECT_EQ(assigned.get(2), shared);
        EXPECT_NE(assigned.get(0), owned);
    }
    // The array does not own shared; it is taken out first because a held object cannot be deleted
    // without an error.
    delete a.remove(shared);
}

TEST(Array, AFailedCopyLeavesTheTargetUnchanged)
{
    cArray a("a");
    a.add(new ContTestItem("dupable"));
    a.add(new cObject("plain"));  // cannot be duplicated
    cArray target("target");
    cObject *kept = new ContTestItem("kept");
    target.add(kept);
    // The count includes both arrays and their objects. An unchanged number after the failure
    // means that no duplicate was left behind.
    long live = cObject::liveObjectCount();
    EXPECT_EQ(errorOf([&] { target = a; }), "The dup() method, declared in cPolymorphic, is not redefined in class cObject");
    EXPECT_EQ(target.items(), 1);
    EXPECT_EQ(target.get(0), kept);
    EXPECT_EQ(cObject::liveObjectCount(), live);
    EXPECT_EQ(errorOf([&] { delete a.dup(); }), "The dup() method, declared in cPolymorphic, is not redefined in class cObject");
    EXPECT_EQ(cObject::liveObjectCount(), live);
}

TEST(Array, DeletingAHeldObjectRaisesAndTheArrayForgetsIt)
{
    cArray a("a");
    ContTestItem *x = new ContTestItem("x"), *y = new ContTestItem("y");
    a.add(x);
    a.add(y);
    std::string msg = errorOf([&] { delete y; });
    EXPECT_EQ(msg.rfind("Object y is currently in (cArray).a, it cannot be deleted.", 0), 0u) << msg;
    EXPECT_EQ(a.items(), 1);
    EXPECT_EQ(a.find("y"), -1);
    // Slot 1 was freed by the deletion and is used again.
    EXPECT_EQ(a.add(new ContTestItem("z")), 1);
}

TEST(Array, ConstructorClampsAndRegistryDefaults)
{
    // The negative size becomes 0 and the step of 0 becomes 1; with a step of 0 the array could
    // not grow.
    cArray a("a", -5, 0);
    EXPECT_EQ(a.capacity(), 0);
    a.add(new ContTestItem("x"));
    EXPECT_EQ(a.capacity(), 1);  // delta 1
    a.clear();
    EXPECT_EQ(a.items(), 0);
    // clear() removes the objects but keeps the slots.
    EXPECT_EQ(a.capacity(), 1);

    cArray *created = check_and_cast<cArray *>(createOne("cArray"));
    EXPECT_EQ(created->capacity(), 0);
    created->add(new ContTestItem("x"));
    EXPECT_EQ(created->capacity(), 10);
    delete created;
}

TEST(Array, ManyObjectsKeepTheReportedCapacity)
{
    // the memory behind grows geometrically; what the array reports does not change
    cArray a("a", 0, 10);
    const int n = 100000;
    for (int i = 0; i < n; i++)
        ASSERT_EQ(a.add(new ContTestItem("x")), i);
    // Growing in steps of 10 reaches exactly 100000, because n is a multiple of 10.
    EXPECT_EQ(a.capacity(), n);
    EXPECT_EQ(a.addAt(n + 5, new ContTestItem("y")), n + 5);
    // The index plus the step: 100005 + 10 = 100015. The next add() then takes the first free
    // slot, 100000, below the object at 100005.
    EXPECT_EQ(a.capacity(), n + 15);
    EXPECT_EQ(a.add(new ContTestItem("z")), n);
    EXPECT_EQ(a.items(), n + 6);
    cArray copy(a);
    EXPECT_EQ(copy.capacity(), n + 15);
    EXPECT_EQ(copy.items(), n + 6);
    EXPECT_EQ(copy.get(n + 5)->name(), std::string("y"));
}

TEST(Array, NameIndexAnswersAsTheWalkDoes)
{
    // The same operations on an indexed array and on a plain one; every lookup
    // by name must agree, renamed objects included.
    cArray plain("plain", 0, 3), indexed("indexed", 0, 3);
    indexed.enableNameIndex();
    // Few names for many objects, so duplicates are common and the lookup has to pick the same one
    // of them in both arrays. The empty name is included.
    const char *names[] = {"a", "b", "c", "a-long-name-on-the-heap", ""};
    unsigned rnd = 12345;
    // Pseudo-random numbers from 0 to n - 1 with a fixed start value, so a failing step comes back
    // in every run. The upper bits are used because the low bits of such a generator repeat
    // quickly. The first call computes 3554416254, shifted 54236, and modulo 8 gives operation 4.
    auto next = [&](unsigned n) {
        rnd = rnd * 1103515245u + 12345u;
        return (rnd >> 16) % n;
    };
    for (int step = 0; step < 3000; step++) {
        // All three values are drawn in every step, whether the operation needs them or not.
        unsigned op = next(8);
        const char *name = names[next(5)];
        int slot = (int)next(40);
        if (op <= 2) {
            EXPECT_EQ(plain.add(new ContTestItem(name)), indexed.add(new ContTestItem(name)));
        }
        else if (op == 3 && !plain.get(slot)) {
            // Done for empty slots alone, since addAt() raises an error for a used one. The arrays
            // have the same slots in use, so asking one of them is enough.
            EXPECT_EQ(plain.addAt(slot, new ContTestItem(name)), indexed.addAt(slot, new ContTestItem(name)));
        }
        else if (op == 4) {
            // An empty or nonexistent slot gives null, and deleting null does nothing.
            delete plain.remove(slot);
            delete indexed.remove(slot);
        }
        else if (op == 5) {
            delete plain.remove(name);
            delete indexed.remove(name);
        }
        else if (op == 6) {
            EXPECT_EQ(plain.set(new ContTestItem(name)), indexed.set(new ContTestItem(name)));
        }
        else if (op == 7 && plain.get(slot)) {
            const char *newname = names[next(5)];
            // The renaming goes through the object and not through the array, so the index gets no
            // call of its own and must still not answer with the old name.
            plain.get(slot)->setName(newname);
            indexed.get(slot)->setName(newname);
        }
        if (step == 1500) {
            // If no object is called b, find() gives -1, get(-1) gives null, and the removal below
            // is skipped.
            cObject *obj = indexed.get(indexed.find("b"));
            if (obj) {
                EXPECT_EQ(indexed.remove(obj), obj);
            }
            delete obj;
            // The same removal in the plain array, by name, keeps the two in step before both are
            // emptied. The remaining steps then test an index that starts over.
            delete plain.remove("b");
            plain.clear();
            indexed.clear();
        }
        ASSERT_EQ(plain.items(), indexed.items()) << step;
        for (const char *n : names) {
            ASSERT_EQ(plain.find(n), indexed.find(n)) << step << " " << n;
            for (int from : {1, 7, 20})
                ASSERT_EQ(plain.find(n, from), indexed.find(n, from)) << step << " " << n << " " << from;
        }
        ASSERT_EQ(indexed.find((const char *)nullptr), -1);
    }
    cArray copy(indexed);  // the copy has no index; it answers all the same
    for (const char *n : names)
        EXPECT_EQ(copy.find(n), indexed.find(n));
}

//---- cBag

TEST(Bag, StoresCopiesOfFixedSizeBlocks)
{
    // The arguments are the size of a block in bytes, the initial number of slots and the step of
    // growth. The third add() grows the bag from 2 to 2 + 3 = 5 slots.
    cBag bag("bag", sizeof(int), 2, 3);
    EXPECT_EQ(bag.info(), "empty");
    int values[] = {10, 20, 30};
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(bag.add(&values[i]), i);
    EXPECT_EQ(bag.capacity(), 5);  // grown by delta
    values[0] = 99;  // the bag holds its own copy
    EXPECT_EQ(intAt(bag.get(0)), 10);
    EXPECT_EQ(bag.items(), 3);
    EXPECT_EQ(bag.info(), "size=3");

    int twenty = 20, absent = 7;
    // Blocks are found by their content, not by the address passed in.
    EXPECT_EQ(bag.find(&twenty), 1);
    EXPECT_EQ(bag.find(&absent), -1);

    void *removed = bag.remove(1);
    ASSERT_NE(removed, nullptr);
    // Read before the next add(), which fills slot 1 again.
    EXPECT_EQ(intAt(removed), 20);  // payload intact after removal
    EXPECT_FALSE(bag.isUsed(1));
    EXPECT_EQ(bag.get(1), nullptr);
    EXPECT_EQ(bag.remove(1), nullptr);
    EXPECT_EQ(bag.find(&twenty), -1);
    int forty = 40;
    EXPECT_EQ(bag.add(&forty), 1);

    EXPECT_NE(bag.remove(2), nullptr);
    // With slot 2 gone, slot 1 is the highest in use.
    EXPECT_EQ(bag.items(), 2);
    EXPECT_EQ(bag.get(-1), nullptr);
    EXPECT_EQ(bag.get(7), nullptr);
}

TEST(Bag, AddAtOverwritesAndGrows)
{
    cBag bag("bag", sizeof(int), 2, 3);
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(bag.addAt(0, &a), 0);
    EXPECT_EQ(bag.addAt(0, &b), 0);  // used or not
    EXPECT_EQ(intAt(bag.get(0)), 2);
    EXPECT_EQ(bag.addAt(3, &c), 3);  // beyond capacity 2: max(3 + 1, 2 + 3)
    EXPECT_EQ(bag.capacity(), 5);
    EXPECT_EQ(bag.addAt(20, &c), 20);  // max(21, 5 + 3)
    EXPECT_EQ(bag.capacity(), 21);
    EXPECT_EQ(bag.items(), 21);
    // Slots 0, 3 and 20 are in use, so the free ones are filled in the order 1, 2, 4.
    EXPECT_EQ(bag.add(&a), 1);
    EXPECT_EQ(bag.add(&a), 2);
    EXPECT_EQ(bag.add(&a), 4);
    EXPECT_EQ(errorOf([&] { bag.addAt(-1, &a); }), "(cBag)bag: addAt(): negative position -1");
}

TEST(Bag, CopyClearAndRegistryDefaults)
{
    // Blocks of two bytes: the characters are stored without the terminating zero, which is why
    // they are compared with memcmp().
    cBag bag("bag", 2, 0, 1);
    const char ab[] = "ab", cd[] = "cd";
    bag.add((void *)ab);
    bag.add((void *)cd);
    bag.remove(0);
    cBag *copy = bag.dup();
    EXPECT_STREQ(copy->name(), "bag");
    // The empty slot 0 still counts, as items() follows the highest used slot.
    EXPECT_EQ(copy->items(), 2);
    EXPECT_FALSE(copy->isUsed(0));
    EXPECT_EQ(memcmp(copy->get(1), "cd", 2), 0);
    EXPECT_NE(copy->get(1), bag.get(1));
    delete copy;

    bag.clear();
    // Unlike an array, which keeps its slots, the cleared bag is back at 0 and has to grow for the
    // next add().
    EXPECT_EQ(bag.capacity(), 0);
    EXPECT_EQ(bag.items(), 0);
    EXPECT_EQ(bag.add((void *)ab), 0);

    cBag *created = check_and_cast<cBag *>(createOne("cBag"));
    int v = 5;
    created->add(&v);
    EXPECT_EQ(created->capacity(), 5);
    EXPECT_EQ(intAt(created->get(0)), 5);
    delete created;
}
