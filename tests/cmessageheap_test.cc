// The future event set: delivery order, heap invariants under insertion,
// removal from anywhere and growth, sorting and traversal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "sim/cmessage.h"
#include "sim/cmessageheap.h"
#include "sim/cvisitor.h"
#include "tests/kerneltesthelpers.h"

namespace {

// Strict order on three keys: time, then the smaller priority number, then the smaller insertion
// number. A message never precedes itself, which std::set needs when this function serves as its
// comparator further down.
bool deliveredBefore(const cMessage *a, const cMessage *b)
{
    // Testing with != before comparing with < lets -0.0 and 0.0 count as the same time, so such a
    // pair falls through to the priority.
    if (a->arrivalTime() != b->arrivalTime())
        return a->arrivalTime() < b->arrivalTime();
    if (a->priority() != b->priority())
        return a->priority() < b->priority();
    // Only the low 32 bits of the insertion numbers take part, so this tie-break assumes that the
    // numbers compared lie within one 32-bit range.
    return (uint32_t)a->insertOrder() < (uint32_t)b->insertOrder();
}

// Every held message knows its position, belongs to the heap, and no child
// is delivered before its parent.
::testing::AssertionResult isValidHeap(const cMessageHeap &h)
{
    // peek() counts from 0 while heapIndex() counts from 1, hence the i + 1 in the checks below.
    for (int i = 0; i < h.length(); i++) {
        cMessage *m = h.peek(i);
        if (!m)
            return ::testing::AssertionFailure() << "null at position " << i + 1;
        if (m->heapIndex() != i + 1)
            return ::testing::AssertionFailure() << m->name() << " at position " << i + 1 << " has heap index " << m->heapIndex();
        if (m->owner() != &h)
            return ::testing::AssertionFailure() << m->name() << " is not owned by the heap";
        // Each node has up to four children: those of position p are 4p - 2 to 4p + 1. For i = 5
        // the position is 6, its parent is (6 + 2) / 4 = 2, and that is peek(1). The root has no
        // parent, so i = 0 is skipped.
        if (i > 0 && deliveredBefore(m, h.peek((i + 1 + 2) / 4 - 1)))  // parent of position p: (p + 2) / 4
            return ::testing::AssertionFailure() << "heap property broken at position " << i + 1;
    }
    if (h.peek(h.length()) != nullptr || h.peek(-1) != nullptr)
        return ::testing::AssertionFailure() << "peek() outside 0..length-1 is not null";
    return ::testing::AssertionSuccess();
}

// Builds a message on the free store with its sort keys already set, because the heap places a
// message by its time and priority at the moment of insertion. The caller owns it until a heap
// takes it.
cMessage *newMsg(const std::string &name, simtime_t t, int prio = 0)
{
    cMessage *m = new cMessage(name.c_str(), 0, 0, prio);
    m->setArrivalTime(t);
    return m;
}

// Deletes what a test took out of a heap.
struct Trash
{
    // Messages listed here must already be out of their heap, since deleting a scheduled one is an
    // error. Being freed by the destructor, they are released even when an ASSERT leaves the test
    // early.
    std::vector<cMessage *> items;
    ~Trash()
    {
        for (cMessage *m : items)
            delete m;
    }
};

// One row of the delivery table. For example, inserted {1, 2}, {1, 1} with delivered {1, 0} says
// that the message inserted second comes out first, because its priority number is lower.
struct OrderCase
{
    const char *what;
    std::vector<std::pair<simtime_t, int>> inserted;  // (arrival time, priority), in insertion order
    std::vector<int> delivered;                       // insertion positions, in delivery order
};

}  // namespace

TEST(cMessageHeap, DeliveryOrderFollowsTimeThenPriorityThenInsertion)
{
    // In the "mixed keys" row, time 0.5 comes first (5) despite priority 9. At time 1, priority 0
    // (2) precedes the two with priority 1, which keep their insertion order (1, 4). At time 3,
    // priority -1 (3) precedes 0 (0).
    const std::vector<OrderCase> cases = {
        {"equal time and priority: first in, first out", {{1, 0}, {1, 0}, {1, 0}}, {0, 1, 2}},
        {"equal time: priority 1 before priority 2 whatever the insertion order", {{1, 2}, {1, 1}}, {1, 0}},
        {"earlier time wins over any priority", {{2, -5}, {1, 10}}, {1, 0}},
        {"negative priorities come first", {{5, 0}, {5, -1}, {5, 3}}, {1, 0, 2}},
        {"mixed keys", {{3, 0}, {1, 1}, {1, 0}, {3, -1}, {1, 1}, {0.5, 9}}, {5, 2, 1, 4, 3, 0}},
        {"-0 and +0 are the same time: priority decides", {{-0.0, 2}, {0.0, 1}, {-0.0, 1}}, {1, 2, 0}},
        {"negative, tiny and fractional times keep their order", {{-1.5, 0}, {2.25, 0}, {-3, 0}, {1e-300, 0}, {0, 0}}, {2, 0, 4, 3, 1}},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.what);
        cMessageHeap heap("heap");
        std::vector<cMessage *> msgs;
        for (size_t i = 0; i < c.inserted.size(); i++) {
            msgs.push_back(newMsg("m" + std::to_string(i), c.inserted[i].first, c.inserted[i].second));
            heap.insert(msgs.back());
            // Checking after each insertion makes a failure point at the message that broke the
            // heap, not just at a wrong final order.
            ASSERT_TRUE(isValidHeap(heap));
        }
        Trash trash;
        std::vector<int> order;
        // getFirst() returns null once the heap is empty, and that ends the loop.
        while (cMessage *m = heap.getFirst()) {
            trash.items.push_back(m);
            // Turns the pointer back into its insertion position, so that the result can be
            // compared with the table.
            order.push_back(std::find(msgs.begin(), msgs.end(), m) - msgs.begin());
            ASSERT_TRUE(isValidHeap(heap));
        }
        EXPECT_EQ(order, c.delivered);
    }
}

// Follows one message through insertion and removal, checking the state it carries itself: heap
// index, scheduled flag and owner.
TEST(cMessageHeap, GetFirstHandsTheMessageBackUnscheduled)
{
    cMessageHeap heap("heap");
    // Taking from or looking into an empty heap yields null and raises no error.
    EXPECT_EQ(heap.getFirst(), nullptr);
    EXPECT_EQ(heap.peekFirst(), nullptr);
    cMessage *a = newMsg("a", 1);
    heap.insert(a);
    EXPECT_TRUE(a->isScheduled());
    EXPECT_EQ(heap.peek(0), heap.peekFirst());
    EXPECT_EQ(heap.peek(1), nullptr);
    cMessage *got = heap.getFirst();
    ASSERT_EQ(got, a);
    // -1 marks a message that is in no heap; positions inside one start at 1.
    EXPECT_EQ(a->heapIndex(), -1);
    EXPECT_FALSE(a->isScheduled());
    // The heap gives up ownership on delivery, so the message goes to the default owner and the
    // test has to delete it.
    EXPECT_EQ(a->owner(), cObject::defaultOwner());
    EXPECT_TRUE(heap.empty());
    delete a;
}

// Capacity doubles only when an insertion finds the array full: 128 messages still fit, the 129th
// makes it 256 and the 257th makes it 512.
TEST(cMessageHeap, GrowsPastInitialCapacityKeepingIndexes)
{
    cMessageHeap heap("heap");
    EXPECT_EQ(heap.capacity(), 128);
    std::mt19937 gen(7);
    // 51 times with 5 priorities give 255 combinations for 300 messages, so some are bound to tie
    // and need the insertion number to order them.
    std::uniform_int_distribution<int> times(0, 50), prios(-2, 2);
    for (int i = 0; i < 300; i++) {
        heap.insert(newMsg("m" + std::to_string(i), times(gen), prios(gen)));
        ASSERT_TRUE(isValidHeap(heap)) << "after insertion " << i + 1;
        if (i + 1 == 128) {
            EXPECT_EQ(heap.capacity(), 128);
        }
        if (i + 1 == 129) {
            EXPECT_EQ(heap.capacity(), 256);
        }
    }
    EXPECT_EQ(heap.capacity(), 512);
    Trash trash;
    cMessage *prev = nullptr;
    while (cMessage *m = heap.getFirst()) {
        trash.items.push_back(m);
        if (prev) {
            // The comparison is strict, so this would also fail if the same message were delivered
            // twice.
            ASSERT_TRUE(deliveredBefore(prev, m));
        }
        prev = m;
    }
}

// Removing an entry from inside the array leaves a hole that another message has to fill, and the
// order must be restored around it. Each case builds the same 40 messages from a fixed seed and
// removes one.
TEST(cMessageHeap, GetFromFirstMiddleAndLastKeepsHeapValid)
{
    struct Case
    {
        const char *what;
        int position;  // 1-based heap position to remove; 0 means the last one
    };
    // In a heap of 40, position 10 is an inner node: its children would be 38 to 41, of which 38
    // to 40 exist. Position 1 is the root.
    const std::vector<Case> cases = {{"first", 1}, {"middle", 10}, {"last", 0}, {"a leaf's parent", 15}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cMessageHeap heap("heap");
        std::mt19937 gen(11);
        std::uniform_int_distribution<int> times(0, 20);
        for (int i = 0; i < 40; i++)
            heap.insert(newMsg("m" + std::to_string(i), times(gen)));
        // Position 0 stands for the end of the array, here 40; one is subtracted below because
        // peek() counts from 0.
        int pos = c.position ? c.position : heap.length();
        cMessage *victim = heap.peek(pos - 1);
        cMessage *got = heap.get(victim);
        EXPECT_EQ(got, victim);
        EXPECT_EQ(victim->heapIndex(), -1);
        EXPECT_EQ(heap.length(), 39);
        EXPECT_TRUE(isValidHeap(heap));
        delete victim;
    }
}

// Runs insertions, deliveries and cancellations in random turns, with a plain vector mirroring
// what the heap should hold. The fixed seed makes a failing step reproducible.
TEST(cMessageHeap, RandomMixOfOperationsKeepsInvariants)
{
    cMessageHeap heap("heap");
    std::mt19937 gen(1234);
    std::uniform_int_distribution<int> op(0, 9), times(0, 100), prios(-3, 3);
    std::vector<cMessage *> held;
    Trash trash;
    for (int step = 0; step < 3000; step++) {
        int o = op(gen);
        // Draws 0 to 4 insert, 5 and 6 take the first message, 7 to 9 cancel a random one. An
        // empty heap forces an insertion, so the other branches can rely on held having an
        // element.
        if (o < 5 || held.empty()) {
            cMessage *m = newMsg("m", times(gen), prios(gen));
            heap.insert(m);
            held.push_back(m);
        }
        else if (o < 7) {
            cMessage *m = heap.getFirst();
            // The erase needs find() to succeed, which holds as long as held is updated along with
            // each heap operation.
            held.erase(std::find(held.begin(), held.end(), m));
            trash.items.push_back(m);
        }
        else {
            // held.size() - 1 would wrap around for an empty vector; the first branch rules that
            // out.
            size_t k = std::uniform_int_distribution<size_t>(0, held.size() - 1)(gen);
            cMessage *m = held[k];
            ASSERT_EQ(heap.get(m), m);
            held.erase(held.begin() + k);
            trash.items.push_back(m);
        }
        ASSERT_TRUE(isValidHeap(heap)) << "after step " << step;
        ASSERT_EQ(heap.length(), (int)held.size());
    }
}

TEST(cMessageHeap, TheFirstEntryKnowsTimeAndModuleOfItsMessage)
{
    // what the event loop reads from the set's array instead of the message
    cMessageHeap heap;
    // With no first message there is no module either, and -1 reports that.
    EXPECT_EQ(heap.firstArrivalModuleId(), -1);
    Trash trash;
    // Each time except -0.0 is smaller than the ones before it, so its message becomes the first.
    // -0.0 ties with 0.0 on time and priority, so the earlier 0.0 message stays in front.
    for (double t : {123.456, 5.0, 1e-300, 4.9406564584124654e-324, 0.0, -0.0, -2.5}) {
        heap.insert(newMsg("m", t));
        const cMessage *first = heap.peekFirst();
        simtime_t ft = heap.firstArrivalTime(), at = first->arrivalTime();
        // Compares bytes because == would accept -0.0 for 0.0; the cached time must be the
        // message's own value down to its sign.
        EXPECT_EQ(memcmp(&ft, &at, sizeof(ft)), 0) << t;
        EXPECT_EQ(heap.firstArrivalModuleId(), first->arrivalModuleId());
    }
    while (!heap.empty())
        trash.items.push_back(heap.getFirst());
}

// get() answers null for a message it does not hold, whether that message is in no heap, is null
// or is in another heap.
TEST(cMessageHeap, GetOfUnscheduledMessageReturnsNull)
{
    cMessageHeap heap("heap");
    cMessage loose("loose");
    EXPECT_EQ(heap.get(&loose), nullptr);
    EXPECT_EQ(heap.get(nullptr), nullptr);

    // a message held by another heap is not taken out of this one
    cMessageHeap other("other");
    cMessage *m = newMsg("m", 1);
    other.insert(m);
    heap.insert(newMsg("x", 2));
    // m is at position 1 of its own heap, and x is at position 1 here. The index alone would
    // therefore match, so get() has to make sure that the entry really is m.
    EXPECT_EQ(heap.get(m), nullptr);
    EXPECT_EQ(other.length(), 1);
    EXPECT_TRUE(isValidHeap(heap));
    EXPECT_TRUE(isValidHeap(other));
}

// A second insertion of a held message must fail before it touches anything, including the
// message's insertion number.
TEST(cMessageHeap, InsertingAScheduledMessageFailsAndChangesNothing)
{
    cMessageHeap heap("heap");
    cMessage *a = newMsg("a", 1);
    cMessage *b = newMsg("b", 1);
    heap.insert(a);
    heap.insert(b);
    // a and b tie on time and priority, so only a's lower number keeps it first. A fresh number
    // given during the failed call would move it behind b.
    unsigned long orderOfA = a->insertOrder();
    EXPECT_THROW(heap.insert(a), cRuntimeError);
    EXPECT_EQ(a->insertOrder(), orderOfA);
    EXPECT_EQ(heap.length(), 2);
    EXPECT_TRUE(isValidHeap(heap));
    EXPECT_EQ(heap.peekFirst(), a);
}

// forEachChild() sorts the array before visiting, so the traversal order and the positions seen
// through peek() must agree afterwards.
TEST(cMessageHeap, SortAndForEachChildVisitInDeliveryOrderAndLeaveAUsableHeap)
{
    class Collector : public cVisitor
    {
      public:
        std::vector<cObject *> seen;
        void visit(cObject *obj) override { seen.push_back(obj); }
    };
    cMessageHeap heap("heap");
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> times(0, 10), prios(0, 2);
    for (int i = 0; i < 60; i++)
        heap.insert(newMsg("m" + std::to_string(i), times(gen), prios(gen)));

    Collector v;
    heap.forEachChild(&v);
    ASSERT_EQ(v.seen.size(), 60u);
    // The casts down from cObject hold because the heap contains only messages.
    for (size_t i = 1; i < v.seen.size(); i++)
        ASSERT_TRUE(deliveredBefore((cMessage *)v.seen[i - 1], (cMessage *)v.seen[i]));
    for (int i = 0; i < heap.length(); i++)
        EXPECT_EQ(heap.peek(i), v.seen[i]);
    // A sorted array is a heap too, since a parent's position is lower than its children's.
    EXPECT_TRUE(isValidHeap(heap));

    // the sorted heap keeps working
    heap.insert(newMsg("late", 0, -1));
    // Time 0 with priority -1 precedes whatever was drawn above, where times start at 0 and
    // priorities at 0. The new message must therefore climb from the end to the root.
    EXPECT_TRUE(isValidHeap(heap));
    Trash trash;
    cMessage *first = heap.getFirst();
    trash.items.push_back(first);
    EXPECT_STREQ(first->name(), "late");
    cMessage *prev = first;
    while (cMessage *m = heap.getFirst()) {
        trash.items.push_back(m);
        ASSERT_TRUE(deliveredBefore(prev, m));
        prev = m;
    }
}

// Checks the summary text, the release of messages by clear() and the insertion counter running on
// across it.
TEST(cMessageHeap, InfoClearAndInsertionCounter)
{
    cMessageHeap heap("heap");
    EXPECT_EQ(heap.info(), "empty");
    long live = cMessage::liveMessageCount();
    heap.insert(newMsg("a", 2.5));
    heap.insert(newMsg("b", 1.5));
    char buf[64];
    // Tmin is the time of the first message to be delivered, here 1.5 from b, although b was
    // inserted second.
    EXPECT_EQ(heap.info(), std::string("length=2 Tmin=") + simtimeToStr(1.5, buf));
    // Has to be read before clear(), which deletes the message.
    unsigned long lastOrder = heap.peek(1)->insertOrder();

    heap.clear();
    EXPECT_TRUE(heap.empty());
    EXPECT_EQ(cMessage::liveMessageCount(), live);

    // clear() does not restart the insertion numbers
    cMessage *c = newMsg("c", 1);
    heap.insert(c);
    EXPECT_GT(c->insertOrder(), lastOrder);
}

TEST(cMessageHeap, CopyHoldsDuplicatesInTheSameOrder)
{
    cMessageHeap heap("heap");
    // The keys repeat after 12 messages, so m0 and m12 tie on both time and priority. The copy
    // must order such pairs as the original does.
    for (int i = 0; i < 20; i++)
        heap.insert(newMsg("m" + std::to_string(i), i % 4, i % 3));
    cMessageHeap *copy = heap.dup();
    EXPECT_STREQ(copy->name(), "heap");
    ASSERT_EQ(copy->length(), 20);
    EXPECT_TRUE(isValidHeap(*copy));
    for (int i = 0; i < 20; i++) {
        // Same place and same name but a different object: the copy owns its own messages.
        EXPECT_NE(copy->peek(i), heap.peek(i));
        EXPECT_STREQ(copy->peek(i)->name(), heap.peek(i)->name());
    }
    Trash trash;
    while (cMessage *a = heap.getFirst()) {
        cMessage *b = copy->getFirst();
        trash.items.push_back(a);
        trash.items.push_back(b);
        // Names are unique within the heap, so equal names mean that both heaps delivered the same
        // entry.
        ASSERT_STREQ(a->name(), b->name());
    }
    delete copy;
}

// Deleting a scheduled message reports an error, yet the heap must not go on pointing at it.
TEST(cMessageHeap, DeletingAScheduledMessageIsRefusedWithoutLeavingADanglingEntry)
{
    cMessageHeap heap("heap");
    cMessage *a = newMsg("a", 1);
    cMessage *b = newMsg("b", 2);
    cMessage *c = newMsg("c", 3);
    heap.insert(a);
    heap.insert(b);
    heap.insert(c);
    std::string err = ktest::errorOf([&] { delete b; });
    EXPECT_THAT(err, ::testing::HasSubstr("it cannot be deleted"));
    // Two are left: b's entry is gone in spite of the error, so later operations never reach it.
    EXPECT_EQ(heap.length(), 2);
    EXPECT_TRUE(isValidHeap(heap));
    Trash trash;
    cMessage *first = heap.getFirst();
    cMessage *second = heap.getFirst();
    trash.items = {first, second};
    EXPECT_EQ(first, a);
    EXPECT_EQ(second, c);
}

// Large sets keep their far future in time buckets. Random sequences of
// insertions, cancellations and removals of the first message are checked
// against a plain ordered set, over time patterns that stress how the
// buckets are laid out.
TEST(cMessageHeap, LargeSetsDeliverInTheOrderOfASimpleReference)
{
    // A workload for the mix below: when() makes a new arrival time from the random source and the
    // current time.
    struct Case
    {
        const char *what;
        int initial;  // messages inserted before the mix starts
        // the arrival time of a message scheduled at `now`
        std::function<simtime_t(std::mt19937_64 &, simtime_t now)> when;
        int prios;  // priorities drawn from 0..prios-1
    };
    // Has a mean of 1. Several of the functions below capture it by reference, so it must outlive
    // the cases.
    std::exponential_distribution<double> expo(1.0);
    const std::vector<Case> cases = {
        {"exponential delays", 36000, [&](std::mt19937_64 &g, simtime_t now) { return now + 0.1 + expo(g); }, 3},
        {"all at one time", 36000, [](std::mt19937_64 &, simtime_t) { return 7.0; }, 2},
        {"few distinct times, ties on time and priority", 36000,
         [](std::mt19937_64 &g, simtime_t now) { return std::floor(now) + (double)(g() % 4); }, 2},
        {"some far in the future, some never", 36000,
         [&](std::mt19937_64 &g, simtime_t now) {
             // One message in 100 is at infinity, four are far away with a mean delay of 1e9, and
             // the rest have a mean delay of 1.
             unsigned r = g() % 100;
             return r == 0 ? HUGE_VAL : r < 5 ? now + 1e9 * expo(g) : now + expo(g);
         },
         1},
        {"the spread changes a thousandfold", 36000,
         [&](std::mt19937_64 &g, simtime_t now) { return now + (now < 2 ? 1000 * expo(g) : 0.001 * expo(g)); }, 1},
        {"zero delays and times before the first", 36000,
         [&](std::mt19937_64 &g, simtime_t now) {
             // A tenth of the messages arrive at the current time and a tenth before it, so the
             // delivered time can step backwards.
             unsigned r = g() % 10;
             return r == 0 ? now : r == 1 ? now - expo(g) : now + expo(g);
         },
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937_64 gen(42);
        cMessageHeap heap("heap");
        auto later = [](const cMessage *a, const cMessage *b) { return deliveredBefore(a, b); };
        // The set's first element is the next message due. The comparator reads the messages
        // themselves, so their keys must not change while they are in the set, and they must leave
        // it before being deleted.
        std::set<cMessage *, decltype(later)> ref(later);
        std::vector<cMessage *> held;  // to pick victims from
        std::unordered_map<cMessage *, size_t> where;  // in held
        // Removes m in constant time by moving the last element into its place. With held = {A, B,
        // C}, forgetting A leaves {C, B} and where[C] = 0.
        auto forget = [&](cMessage *m) {
            size_t k = where[m];
            held[k] = held.back();
            where[held[k]] = k;
            held.pop_back();
            where.erase(m);
        };
        simtime_t now = 0;
        auto insert = [&] {
            cMessage *m = newMsg("m", c.when(gen, now), (int)(gen() % c.prios));
            // Must come before the insertion into ref: the heap assigns the insertion number that
            // ref sorts by.
            heap.insert(m);
            ref.insert(m);
            where[m] = held.size();
            held.push_back(m);
        };
        for (int i = 0; i < c.initial; i++)
            insert();
        // Up to step 30000, removals (55%) and insertions (45%) nearly balance. After that
        // insertions fall to 15%, a net loss of about 0.4 messages per step, so some 33000
        // messages are gone after roughly 82000 more steps, well within the limit.
        for (int step = 0; step < 250000 && !ref.empty(); step++) {
            unsigned o = gen() % 100;
            if (o < 45) {
                cMessage *m = heap.getFirst();
                ASSERT_EQ(m, *ref.begin()) << "at step " << step;
                ASSERT_EQ(m->heapIndex(), -1);
                ref.erase(ref.begin());
                // A message at infinity must not become the current time, or the times computed
                // from it would be infinite or undefined.
                if (m->arrivalTime() < HUGE_VAL)
                    now = m->arrivalTime();
                forget(m);
                delete m;
            }
            else if (o < 55) {
                size_t k = gen() % held.size();
                cMessage *m = held[k];
                ASSERT_EQ(heap.get(m), m) << "at step " << step;
                ASSERT_EQ(m->heapIndex(), -1);
                // Finds m by its keys, which get() must have left unchanged.
                ref.erase(m);
                forget(m);
                delete m;
            }
            else if (step < 30000 || o < 70) {  // holds its size, then drains
                insert();
            }
            ASSERT_EQ(heap.length(), (int)ref.size());
            if (!ref.empty()) {
                ASSERT_EQ(heap.peekFirst(), *ref.begin());
                ASSERT_EQ(heap.firstArrivalModuleId(), (*ref.begin())->arrivalModuleId());
            }
            // True at steps 19999, 40010, 60021 and so on; these full scans are too slow to run at
            // each step.
            if (step % 20011 == 19999) {
                // every held message exactly once, each knowing its position
                std::set<cMessage *> seen;
                for (int i = 0; i < heap.length(); i++) {
                    cMessage *m = heap.peek(i);
                    // insert().second is false for a repeated pointer. With length() equal to the
                    // reference's size, no nulls and no repeats mean that no position is wasted.
                    ASSERT_TRUE(m && seen.insert(m).second) << "position " << i;
                    if (i % 97 == 0) {
                        ASSERT_EQ(m->heapIndex(), i + 1);
                    }
                }
                ASSERT_EQ(heap.peek(heap.length()), nullptr);
                // sorted, the positions follow the delivery order
                heap.sort();
                int i = 0;
                for (cMessage *m : ref)
                    ASSERT_EQ(heap.peek(i++), m) << "sorted position " << i - 1;
                // a copy delivers the same sequence
                std::unique_ptr<cMessageHeap> copy(heap.dup());
                ASSERT_EQ(copy->length(), heap.length());
                auto it = ref.begin();
                for (int k = 0; k < 3000 && it != ref.end(); k++, ++it) {
                    std::unique_ptr<cMessage> b(copy->getFirst());
                    ASSERT_TRUE(b);
                    ASSERT_EQ(b->arrivalTime(), (*it)->arrivalTime());
                    // The copy carries over the insertion numbers, so ties resolve in it as they
                    // do in the original.
                    ASSERT_EQ(b->insertOrder(), (*it)->insertOrder());
                }
            }
        }
        // Confirms that the loop ended because the messages ran out and not at the step limit.
        EXPECT_TRUE(heap.empty());
        EXPECT_EQ(heap.info(), "empty");
        // clear() deletes what the buckets hold too
        long live = cMessage::liveMessageCount();
        for (int i = 0; i < c.initial; i++)
            insert();
        // From here ref, held and where keep pointers to deleted messages, so they must not be
        // read through or compared before the scope ends.
        heap.clear();
        EXPECT_TRUE(heap.empty());
        EXPECT_EQ(cMessage::liveMessageCount(), live);
    }
}
