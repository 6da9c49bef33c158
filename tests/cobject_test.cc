// Object model: names, ownership, default lists, paths, lookup, dumps, the
// class registry and check_and_cast.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/carray.h"
#include "sim/cclassregister.h"
#include "sim/cdefaultlist.h"
#include "sim/cexception.h"
#include "sim/cobject.h"
#include "sim/cqueue.h"
#include "sim/cregistrylists.h"
#include "sim/cvisitor.h"
#include "sim/cwatch.h"

// A holder that is not a soft owner, like any container; it exposes what it holds.
class ObjTestHolder : public cObject
{
  public:
    // Raw pointers in order of insertion. The destructor deletes whatever is listed here, so an
    // object that was released or freed elsewhere has to leave this vector first.
    std::vector<cObject *> held;

    explicit ObjTestHolder(const char *name = nullptr) : cObject(name) {}
    // noexcept(false) because an object's destructor may raise: deleting an object that some
    // holder still owns throws a cRuntimeError, as the Ownership tests show. Under a noexcept
    // destructor that would end the program.
    ~ObjTestHolder() noexcept(false)
    {
        for (cObject *obj : held)
            dropAndDelete(obj);
    }
    // take() comes first because it raises when another holder owns the object. The vector is then
    // unchanged, and this holder's destructor won't delete an object it doesn't own.
    void hold(cObject *obj)
    {
        take(obj);
        held.push_back(obj);
    }
    // Hands the object back to the default owner. If drop() raises, forget() is skipped and the
    // entry stays.
    void release(cObject *obj)
    {
        drop(obj);
        forget(obj);
    }
    // Compares pointer values and doesn't dereference them, so it also serves after the object has
    // been freed. A pointer that isn't listed changes nothing.
    void forget(cObject *obj) { held.erase(std::remove(held.begin(), held.end(), obj), held.end()); }
    // This wrapper and the next leave `held` alone. The tests call them with objects this holder
    // doesn't own, or with null, so the vector stays correct.
    void callDrop(cObject *obj) { drop(obj); }
    void callDropAndDelete(cObject *obj) { dropAndDelete(obj); }
    void callCopyNotSupported() { copyNotSupported(); }
    std::string info() const override { return "holds " + std::to_string(held.size()); }
    std::string detailedInfo() const override { return "details of " + std::string(name()); }
    // Visits in insertion order while iterating over `held`, so a visitor must not add or remove
    // children of this holder during the walk.
    void forEachChild(cVisitor *v) override
    {
        for (cObject *obj : held)
            v->visit(obj);
    }
};

// Sets a flag when it dies.
class ObjTestTracked : public cObject
{
  public:
    // Points to a flag of the test, which must outlive the object because the destructor writes to
    // it.
    bool *dead;
    ObjTestTracked(const char *name, bool *flag) : cObject(name), dead(flag) { *dead = false; }
    ~ObjTestTracked() noexcept(false) { *dead = true; }
};

// A watch that flags its death, used to tell the fate of watches from that of ordinary objects
// when their list dies.
class ObjTestWatch : public cWatchBase
{
  public:
    bool *dead;
    ObjTestWatch(const char *name, bool *flag) : cWatchBase(name), dead(flag) { *dead = false; }
    ~ObjTestWatch() noexcept(false) { *dead = true; }
    bool supportsAssignment() const override { return false; }
};

// Has no members of its own: the registry needs just a class it can construct without arguments.
// It sits outside the anonymous namespace, as the expected class names are the bare, unqualified
// ones.
class ObjTestRegistered : public cObject
{
};
// Makes the class known to createOne() under its own name, which the ClassRegistry test relies on.
Register_Class(ObjTestRegistered);

namespace {

// Makes a list the default owner for the lifetime of the scope.
struct DefaultOwnerScope {
    cDefaultList *prev;
    // The old owner is saved in the initializer, before the body replaces it. Objects constructed
    // from here on join `list` until the scope ends.
    explicit DefaultOwnerScope(cDefaultList *list) : prev(cObject::defaultOwner()) { cObject::setDefaultOwner(list); }
    // Restores the saved owner, so nested scopes unwind correctly. Declare the scope after its
    // list: locals die in reverse order, and the list then stops being the default owner before it
    // is destroyed.
    ~DefaultOwnerScope() { cObject::setDefaultOwner(prev); }
};

// Tells where the name is stored by checking whether its address falls within the object's own
// bytes. sizeof covers the cObject part, whatever the run-time type is.
bool nameIsInline(const cObject &obj)
{
    const char *p = obj.name();
    const char *begin = reinterpret_cast<const char *>(&obj);
    return p >= begin && p < begin + sizeof(obj);
}

// Runs f and returns the text of the cRuntimeError it raises. A call that unexpectedly succeeds
// yields "(no error)", so the string comparison in the test fails with a readable message.
// Exceptions of other types pass through.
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

}  // namespace

// Eleven characters plus the terminating zero take 12 bytes. "elevenchars" has 11 and stays
// inline, "twelve-chars" has 12 and goes to the heap. The constructor and setName() must agree on
// that limit.
TEST(ObjectName, InlineUpToElevenCharactersHeapBeyond)
{
    struct Case { const char *name; bool isInline; };
    const std::vector<Case> cases = {
        {"", true},
        {"a", true},
        {"elevenchars", true},
        {"twelve-chars", false},
        {"a name long enough to need the heap", false},
    };
    for (const Case &c : cases) {
        cObject obj(c.name);
        EXPECT_STREQ(obj.name(), c.name);
        EXPECT_EQ(nameIsInline(obj), c.isInline) << c.name;
        cObject renamed;
        renamed.setName(c.name);
        EXPECT_STREQ(renamed.name(), c.name);
        EXPECT_EQ(nameIsInline(renamed), c.isInline) << c.name;
    }
    cObject unnamed(nullptr);
    EXPECT_STREQ(unnamed.name(), "");
    EXPECT_TRUE(unnamed.isName(""));
}

TEST(ObjectName, SetNameAcrossStorageKindsAndFromItsOwnText)
{
    cObject obj("short");
    obj.setName("a much longer heap name");
    EXPECT_STREQ(obj.name(), "a much longer heap name");
    // The argument points into the storage being replaced, so setName() has to copy the text
    // before it frees the old name. Skipping the 7 characters of "a much " leaves 16, still a heap
    // name.
    obj.setName(obj.name() + 7);  // a tail of its own heap name
    EXPECT_STREQ(obj.name(), "longer heap name");
    // Skipping "longer heap " (12 characters) leaves "name", so the text moves from the heap block
    // into the object before the block goes.
    obj.setName(obj.name() + 12);  // a tail of its own heap name that fits inline
    EXPECT_STREQ(obj.name(), "name");
    obj.setName(obj.name());
    EXPECT_STREQ(obj.name(), "name");
    obj.setName("inline11chr");
    // Source and destination overlap here: the text shifts down by two within the same inline
    // buffer.
    obj.setName(obj.name() + 2);  // a tail of its own inline name
    EXPECT_STREQ(obj.name(), "line11chr");
    obj.setName(nullptr);
    EXPECT_STREQ(obj.name(), "");
    EXPECT_TRUE(obj.isName(""));
    // An unnamed object matches "" but not a null pointer, although setName(nullptr) is what
    // cleared the name.
    EXPECT_FALSE(obj.isName(nullptr));
}

TEST(ObjectCopy, CopyTakesTheNameIntoTheDefaultOwnerAndAssignmentCopiesNothing)
{
    ObjTestHolder holder("holder");
    cObject *orig = new cObject("orig");
    // With the original in a holder, the owner check below can tell the default owner from the
    // original's owner.
    holder.hold(orig);

    cObject copy(*orig);
    EXPECT_STREQ(copy.name(), "orig");
    EXPECT_EQ(copy.owner(), cObject::defaultOwner());

    cObject target("target");
    target = *orig;
    EXPECT_STREQ(target.name(), "target");
    EXPECT_EQ(target.owner(), cObject::defaultOwner());
}

TEST(ObjectCounters, CountConstructionAndDestruction)
{
    // Both counters are global and include objects made elsewhere, so the test compares
    // differences. Copy construction counts like any other: a, b and c add 3.
    long total = cObject::totalObjectCount(), live = cObject::liveObjectCount();
    {
        cObject a, b("b");
        cObject c(b);
        EXPECT_EQ(cObject::totalObjectCount(), total + 3);
        EXPECT_EQ(cObject::liveObjectCount(), live + 3);
    }
    EXPECT_EQ(cObject::liveObjectCount(), live);
    // Zeroes both counters even if objects still exist, so the live count afterwards is relative
    // to this point.
    cObject::resetMessageCounters();
    EXPECT_EQ(cObject::totalObjectCount(), 0);
    EXPECT_EQ(cObject::liveObjectCount(), 0);
}

TEST(Ownership, TakeAndDropMoveObjectsBetweenHolderAndDefaultOwner)
{
    ObjTestHolder holder("h");
    cObject *x = new cObject("x");
    EXPECT_EQ(x->owner(), &defaultList);
    holder.hold(x);
    EXPECT_EQ(x->owner(), &holder);
    EXPECT_FALSE(defaultList.defaultListContains(x));
    holder.release(x);
    EXPECT_EQ(x->owner(), &defaultList);
    EXPECT_TRUE(defaultList.defaultListContains(x));

    // x is back in the default list, so the holder isn't its owner. Both calls raise before
    // touching x, which is why it can still be deleted at the end.
    EXPECT_EQ(errorOf([&] { holder.callDrop(x); }), "(ObjTestHolder)h: drop(): not owner of object (cObject).x");
    EXPECT_EQ(errorOf([&] { holder.callDropAndDelete(x); }),
              "(ObjTestHolder)h: dropAndDelete(): not owner of object (cObject).x");
    holder.callDropAndDelete(nullptr);
    EXPECT_EQ(errorOf([&] { holder.callCopyNotSupported(); }),
              "(ObjTestHolder)h: Assignment, copying, dup() not supported by this class");
    delete x;
}

TEST(Ownership, AHolderThatIsNotAListRefusesToYield)
{
    ObjTestHolder first("h1"), second("h2");
    cObject *x = new cObject("x");
    first.hold(x);
    // The failed take leaves x with h1 and out of h2's vector, so x is deleted once, by h1.
    EXPECT_EQ(errorOf([&] { second.hold(x); }),
              "(cObject)x is currently in (ObjTestHolder).h1, it cannot be inserted into (ObjTestHolder).h2");
    EXPECT_EQ(x->owner(), &first);
}

TEST(Ownership, DeletingAnObjectThatAHolderOwnsRaises)
{
    ObjTestHolder holder("h");
    cObject *x = new cObject("x");
    holder.hold(x);
    // Read after x was created, so the count must drop by exactly one even though the delete
    // raises.
    long live = cObject::liveObjectCount();
    std::string msg = errorOf([&] { delete x; });
    // Must run before the holder goes out of scope, or its destructor would drop and delete x a
    // second time.
    holder.forget(x);  // freed all the same
    EXPECT_EQ(msg, "Object x is currently in (ObjTestHolder).h, it cannot be deleted. "
                   "If this error occurs inside ObjTestHolder, it needs to be changed to call drop() "
                   "before it can delete that object. If this error occurs inside ObjTestHolder's "
                   "destructor and x is a class member, ObjTestHolder needs to call drop() in the destructor");
    EXPECT_EQ(cObject::liveObjectCount(), live - 1);
}

TEST(Ownership, RemoveFromOwnershipTree)
{
    cObject *x = new cObject("x");
    x->removeFromOwnershipTree();
    EXPECT_EQ(x->owner(), nullptr);
    EXPECT_FALSE(defaultList.defaultListContains(x));
    x->removeFromOwnershipTree();  // harmless without owner
    delete x;

    // a holder that is not a list keeps its object: the tree must not point at a stray object
    ObjTestHolder holder("h");
    cObject *y = new cObject("y");
    holder.hold(y);
    // The empty parentheses at the end of the message stand for the new owner, which is none here.
    EXPECT_EQ(errorOf([&] { y->removeFromOwnershipTree(); }),
              "(cObject)y is currently in (ObjTestHolder).h, it cannot be inserted into ()");
    EXPECT_EQ(y->owner(), &holder);
}

// From 8 up, capacity grows by a quarter, rounded down: 8+2=10, 10+2=12, 12+3=15, 15+3=18,
// 18+4=22, 22+5=27. The 23rd insertion finds 22 slots full and brings the step to 27.
TEST(DefaultList, GrowsByTwoBelowEightThenByAQuarter)
{
    cDefaultList list("list");
    std::vector<cObject *> objs;
    const std::vector<std::pair<int, int>> insertionsToCapacity = {
        {1, 2}, {2, 2}, {3, 4}, {4, 4}, {6, 6}, {8, 8}, {10, 10}, {12, 12}, {15, 15}, {18, 18}, {22, 22}, {23, 27}};
    {
        DefaultOwnerScope scope(&list);
        for (auto [n, capacity] : insertionsToCapacity) {
            while ((int)objs.size() < n)
                objs.push_back(new cObject());
            EXPECT_EQ(list.defaultListItems(), n);
            EXPECT_EQ(list.defaultListCapacity(), capacity) << "after " << n << " insertions";
        }
    }
    // Empties the list before it dies, since a dying list reports what it still holds.
    for (cObject *obj : objs)
        delete obj;
    EXPECT_EQ(list.defaultListItems(), 0);
}

TEST(DefaultList, RemovalMovesTheLastItemIntoTheGap)
{
    cDefaultList list("list");
    cObject *a, *b, *c;
    {
        DefaultOwnerScope scope(&list);
        a = new cObject("a");
        b = new cObject("b");
        c = new cObject("c");
    }
    EXPECT_EQ(list.info(), "n=3");
    // The items are a, b, c at 0, 1, 2. Deleting a moves c from slot 2 to slot 0 and leaves b
    // where it was, so list order is not insertion order after a removal.
    delete a;  // a soft owner lets its objects go silently
    EXPECT_EQ(list.defaultListItems(), 2);
    EXPECT_EQ(list.defaultListGet(0), c);
    EXPECT_EQ(list.defaultListGet(1), b);
    // The moved object's stored position must follow it to the new slot.
    EXPECT_EQ(c->defaultListPosition(), 0);
    // Index 2 is now past the last item. Out-of-range and negative indexes yield null instead of
    // raising.
    EXPECT_EQ(list.defaultListGet(2), nullptr);
    EXPECT_EQ(list.defaultListGet(-1), nullptr);
    EXPECT_TRUE(list.defaultListContains(b));
    EXPECT_FALSE(list.defaultListContains(nullptr));
    delete b;
    delete c;
}

TEST(DefaultList, TakeAllObjectsFrom)
{
    cDefaultList from("from"), to("to");
    std::vector<cObject *> objs;
    {
        DefaultOwnerScope scope(&from);
        for (int i = 0; i < 3; i++)
            objs.push_back(new cObject());
    }
    to.takeAllObjectsFrom(from);
    EXPECT_EQ(from.defaultListItems(), 0);
    EXPECT_EQ(to.defaultListItems(), 3);
    for (cObject *obj : objs)
        EXPECT_EQ(obj->owner(), &to);
    to.takeAllObjectsFrom(to);  // from itself: nothing to do, and it must end
    EXPECT_EQ(to.defaultListItems(), 3);
    for (cObject *obj : objs)
        delete obj;
}

TEST(DefaultList, CannotBeCopied)
{
    cDefaultList list("l");
    EXPECT_EQ(errorOf([&] { cDefaultList copy(list); }),
              "(cDefaultList)l: Assignment, copying, dup() not supported by this class");
    EXPECT_EQ(errorOf([&] { delete list.dup(); }),
              "(cDefaultList)l: Assignment, copying, dup() not supported by this class");
    cDefaultList other("other");
    // Assignment is reported under the target's name, "other", not the source's.
    EXPECT_EQ(errorOf([&] { other = list; }),
              "(cDefaultList)other: Assignment, copying, dup() not supported by this class");
}

TEST(DefaultList, ADyingListReportsWhatItStillHoldsAndKeepsItAlive)
{
    bool dead = false, watchDead = false;
    ObjTestTracked *obj;
    // The warning goes to stdout when the list is destroyed, so capturing starts before the block
    // and ends after it.
    testing::internal::CaptureStdout();
    {
        cDefaultList list("l");
        DefaultOwnerScope scope(&list);
        obj = new ObjTestTracked("x", &dead);
        new ObjTestWatch("w", &watchDead);  // watches always die with their list
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(dead);
    EXPECT_TRUE(watchDead);
    // The surviving object is left without an owner, so the test has to delete it itself.
    EXPECT_EQ(obj->owner(), nullptr);
    EXPECT_NE(out.find("<!> WARNING: global object variable (DISCOURAGED) detected: (ObjTestTracked)`.l.x' at "),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("`.l.w'"), std::string::npos);
    delete obj;
}

TEST(DefaultList, WithGarbageCollectionADyingListDeletesWhatItHolds)
{
    bool dead1 = false, dead2 = false;
    // A static flag shared by every default list. It must be on when the list is destroyed and is
    // switched off right after the block, so that later tests see the normal behaviour.
    cDefaultList::doGC = true;
    {
        cDefaultList list("l");
        DefaultOwnerScope scope(&list);
        new ObjTestTracked("x", &dead1);
        new ObjTestTracked("y", &dead2);
    }
    cDefaultList::doGC = false;
    EXPECT_TRUE(dead1);
    EXPECT_TRUE(dead2);
}

TEST(FullPath, JoinsOwnerPathsWithDots)
{
    ObjTestHolder holder("h");
    cObject *x = new cObject("x");
    holder.hold(x);
    // A path is the owner's path, a dot and the name. The holder itself sits in the default list,
    // whose empty name gives the leading dot.
    EXPECT_EQ(holder.fullPath(), ".h");  // the global default list has no name
    EXPECT_EQ(x->fullPath(), ".h.x");
    char buf[100];
    EXPECT_EQ(x->fullPath(buf, sizeof(buf)), buf);
    EXPECT_STREQ(buf, ".h.x");
    EXPECT_EQ(x->fullName(), "x");
}

TEST(FullPath, SmallBuffers)
{
    cObject obj("abcdef");
    struct Case { int buflen; const char *expected; };
    // The full path ".abcdef" needs 8 bytes with its terminating zero. With 7 there is room for 6
    // characters, ".ab" plus three dots; with 6 for 5, ".a" plus the dots. At 4 the text is simply
    // cut to 3 characters, without dots.
    const std::vector<Case> cases = {{4, ".ab"}, {6, ".a..."}, {7, ".ab..."}, {8, ".abcdef"}};
    for (const Case &c : cases) {
        char buf[16];
        EXPECT_STREQ(obj.fullPath(buf, c.buflen), c.expected) << c.buflen;
        EXPECT_STREQ(buf, c.expected);
    }
    char buf[16] = "junk";
    // Below the minimum size the return value is a fixed message and not the buffer. The buffer is
    // still set to an empty string, which the "junk" shows.
    EXPECT_STREQ(obj.fullPath(buf, 3), "(fullPath(): no buffer or buffer too small)");
    EXPECT_STREQ(buf, "");
    EXPECT_STREQ(obj.fullPath(nullptr, 100), "(fullPath(): no buffer or buffer too small)");

    // an owner path that fills the buffer leaves no room for the name, and no overflow
    ObjTestHolder holder("a-rather-long-holder-name");
    cObject *x = new cObject("x");
    holder.hold(x);
    char small[10];
    // Ten bytes hold 9 characters: ".a-rat" and three dots.
    EXPECT_STREQ(x->fullPath(small, sizeof(small)), ".a-rat...");
}

TEST(FindObject, DirectChildrenOrTheWholeSubtree)
{
    cDefaultList root("root");
    ObjTestHolder *holder;
    cObject *y, *x;
    {
        DefaultOwnerScope scope(&root);
        holder = new ObjTestHolder("h");
        y = new cObject("y");
        x = new cObject("x");
        // x starts in root like the others and moves under the holder here, so it becomes a
        // grandchild of root that a shallow search misses.
        holder->hold(x);
    }
    EXPECT_EQ(root.findObject("x", false), nullptr);
    EXPECT_EQ(root.findObject("x", true), x);
    // Without the second argument the search goes deep.
    EXPECT_EQ(root.findObject("x"), x);
    EXPECT_EQ(root.findObject("y", false), y);
    EXPECT_EQ(root.findObject("h", false), holder);
    EXPECT_EQ(root.findObject("root", true), nullptr);  // the object itself does not count
    EXPECT_EQ(root.findObject("none", true), nullptr);
    // Deletes x as well, since the holder owns it. Both deletes come before root dies, so it has
    // nothing to report.
    delete holder;
    delete y;
}

TEST(WriteTo, HeaderDetailsChildrenAndEnd)
{
    ObjTestHolder holder("h");
    holder.hold(new ObjTestHolder("inner"));
    holder.hold(new cObject("plain"));
    std::ostringstream os;
    holder.writeTo(os);
    // "holds 0" is the info() of the child "inner"; the holder's own info(), "holds 2", isn't part
    // of the dump. "plain" has an empty info() and contributes no text.
    EXPECT_EQ(os.str(), "(ObjTestHolder) `.h' begin\n"
                        "details of h\n"
                        "holds 0\n"
                        "\n"
                        "end\n\n");
}

TEST(Visitor, SnapshotWriterWalksTheSubtreeAndFinderEndsEarly)
{
    ObjTestHolder holder("h");
    ObjTestHolder *inner = new ObjTestHolder("inner");
    holder.hold(inner);
    inner->hold(new cObject("leaf"));
    std::ostringstream os;
    cSnapshotWriterVisitor writer(os);
    EXPECT_TRUE(writer.process(&holder));
    std::string out = os.str();
    size_t a = out.find("(ObjTestHolder) `.h' begin"), b = out.find("(ObjTestHolder) `.h.inner' begin"),
           c = out.find("(cObject) `.h.inner.leaf' begin");
    // Each parent's header comes before those of its children.
    EXPECT_TRUE(a < b && b < c) << out;

    cChildObjectFinderVisitor finder("inner");
    // The return value tells whether the walk ran to its end: false means it was cut short by a
    // match, true that nothing matched.
    EXPECT_FALSE(finder.processChildrenOf(&holder));  // ended when found
    EXPECT_EQ(finder.result(), inner);
    cChildObjectFinderVisitor missing("none");
    EXPECT_TRUE(missing.processChildrenOf(&holder));
    EXPECT_EQ(missing.result(), nullptr);
}

TEST(ClassName, DemangledRunTimeTypeName)
{
    cObject obj;
    ObjTestHolder holder;
    // Called through a base pointer, className() must still give the run-time type.
    cPolymorphic *p = &holder;
    EXPECT_STREQ(obj.className(), "cObject");
    EXPECT_STREQ(p->className(), "ObjTestHolder");
    EXPECT_STREQ(cvxTypeName(typeid(std::string)), "std::string");
    EXPECT_STREQ(cvxTypeName(typeid(cSingleton<cArray>)), "cSingleton<cArray>");
}

TEST(Polymorphic, DefaultsAndDupNotRedefined)
{
    cObject obj("o");
    EXPECT_EQ(obj.info(), "");
    EXPECT_EQ(obj.detailedInfo(), "");
    EXPECT_EQ(errorOf([&] { delete obj.dup(); }),
              "The dup() method, declared in cPolymorphic, is not redefined in class cObject");

    // info(buf) cuts to 500 characters
    struct LongInfo : cObject {
        std::string info() const override { return std::string(600, 'i'); }
    } longInfo;
    char buf[501];
    // The info() override in LongInfo hides the inherited overload that takes a buffer, so the
    // call has to go through the base class.
    static_cast<cPolymorphic &>(longInfo).info(buf);
    // 497 characters and three dots make 500; the terminating zero fills the 501st byte of buf.
    EXPECT_EQ(std::string(buf), std::string(497, 'i') + "...");

    cObject a("a"), b("b");
    EXPECT_LT(cObject::cmpbyname(&a, &b), 0);
    EXPECT_EQ(cObject::cmpbyname(&a, &a), 0);
}

TEST(ClassRegistry, CreatesRegisteredClassesByName)
{
    for (const char *name : {"cObject", "cDefaultList", "cArray", "cQueue", "cBag", "cEnum", "ObjTestRegistered"}) {
        cPolymorphic *p = createOne(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_STREQ(p->className(), name);
        // The caller owns what createOne() returns.
        delete p;
    }
    // For an unknown name this variant returns null, while createOne() raises.
    EXPECT_EQ(createOneIfClassIsKnown("NoSuchClass"), nullptr);
    EXPECT_EQ(createOneIfClassIsKnown(nullptr), nullptr);
    EXPECT_EQ(errorOf([] { createOne("NoSuchClass"); }),
              "Class \"NoSuchClass\" not found -- perhaps its code was not linked in, "
              "or the class wasn't registered via Register_Class()");

    // Registry entries are objects in an array and are looked up by class name. The array has no
    // owner, so the path in the message below starts at "classes" without a leading dot.
    cClassRegister *reg = dynamic_cast<cClassRegister *>(classes->get("cQueue"));
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(errorOf([&] { delete reg->dup(); }),
              "(cClassRegister)classes.cQueue: Assignment, copying, dup() not supported by this class");
}

TEST(ClassRegistry, RegistrationListsAreNamedAndOutsideTheTree)
{
    struct Case { cSingleton<cArray> *list; const char *name; };
    const std::vector<Case> cases = {
        {&networks, "networks"}, {&modinterfaces, "module-interfaces"}, {&modtypes, "module-types"},
        {&channeltypes, "channel-types"}, {&functions, "functions"}, {&classes, "classes"}, {&enums, "enums"},
    };
    for (const Case &c : cases) {
        cArray *array = c.list->instance();
        EXPECT_STREQ(array->name(), c.name);
        EXPECT_EQ(array->owner(), nullptr) << c.name;
        // Repeated calls must yield the same array, or registrations would be spread over several.
        EXPECT_EQ(c.list->instance(), array);
    }
}

TEST(CheckAndCast, CastsOrNamesWhatWentWrong)
{
    cQueue queue("q");
    // The static type is cObject, so the cast depends on a check of the run-time type.
    cObject *asObject = &queue;
    EXPECT_EQ(check_and_cast<cQueue *>(asObject), &queue);
    cObject plain("x");
    EXPECT_EQ(errorOf([&] { check_and_cast<cQueue *>(&plain); }),
              "check_and_cast(): cannot cast (cObject *).x to type 'cQueue'");
    // Unlike dynamic_cast, which passes a null pointer through, check_and_cast raises on null.
    cObject *null = nullptr;
    EXPECT_EQ(errorOf([&] { check_and_cast<cQueue *>(null); }),
              "check_and_cast(): cannot cast NULL pointer to type 'cQueue'");
}
