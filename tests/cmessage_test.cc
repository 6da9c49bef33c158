// Messages: header fields and lengths, copying, attached parameters,
// encapsulation with shared payloads, control info and text forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/carray.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cpar.h"
#include "sim/cqueue.h"
#include "tests/kerneltesthelpers.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ktest::errorOf;

// A control-info payload that is not a cObject; counts its destructions.
struct MsgTestPlainInfo : public cPolymorphic
{
    // Static, because the object is already gone when a test asks whether it was destroyed. The
    // count runs on across tests, so a test sets it to 0 before use.
    static int destroyed;
    // An overriding destructor may not allow exceptions where its base forbids them, so
    // noexcept(false) only compiles because the cPolymorphic destructor allows them too.
    ~MsgTestPlainInfo() noexcept(false) override { destroyed++; }
    // This text ends up after the class name in the control info line of writeContents().
    std::string detailedInfo() const override { return "plain details"; }
};
int MsgTestPlainInfo::destroyed = 0;

namespace {

// Adds nothing to cSimpleModule; the tests need only a module with a name, an id and gates, and
// never run it.
class MsgTestNode : public cSimpleModule
{
};

}  // namespace

TEST(cMessage, NewMessageHasDefaultsAndIsCounted)
{
    // The counters are shared by all messages in the program, so the tests compare against a
    // starting value and not against fixed numbers.
    long total = cMessage::totalMessageCount();
    long live = cMessage::liveMessageCount();
    {
        cMessage m("m");
        EXPECT_EQ(cMessage::totalMessageCount(), total + 1);
        EXPECT_EQ(cMessage::liveMessageCount(), live + 1);
        EXPECT_EQ(m.info(), "(new msg)");
        EXPECT_FALSE(m.isScheduled());
        EXPECT_EQ(m.kind(), 0);
        EXPECT_EQ(m.priority(), 0);
        EXPECT_EQ(m.length(), 0);
        EXPECT_FALSE(m.hasBitError());
        // An id of -1 stands for "none", and the module and gate lookups below answer nullptr for
        // it.
        EXPECT_EQ(m.srcProcId(), -1);
        EXPECT_EQ(m.senderModuleId(), -1);
        EXPECT_EQ(m.senderGateId(), -1);
        EXPECT_EQ(m.arrivalModuleId(), -1);
        EXPECT_EQ(m.arrivalGateId(), -1);
        EXPECT_EQ(m.senderModule(), nullptr);
        EXPECT_EQ(m.senderGate(), nullptr);
        EXPECT_EQ(m.arrivalGate(), nullptr);
        EXPECT_EQ(m.sendingTime(), 0);
        EXPECT_EQ(m.arrivalTime(), 0);
        EXPECT_EQ(m.timestamp(), 0);
        EXPECT_EQ(m.shareCount(), 0);
        EXPECT_EQ(m.controlInfo(), nullptr);
        EXPECT_STREQ(m.displayString(), "");

        // The arguments after the name are kind, length in bits, priority and bit error.
        cMessage full("full", 7, 100, 3, true);
        EXPECT_EQ(full.kind(), 7);
        EXPECT_EQ(full.length(), 100);
        EXPECT_EQ(full.priority(), 3);
        EXPECT_TRUE(full.hasBitError());
    }
    // Both messages are gone at the end of the block, so the live count is back where it started.
    EXPECT_EQ(cMessage::liveMessageCount(), live);
}

TEST(cMessage, CreationTimeAndTimestampFollowSimulationTime)
{
    ktest::NetworkGuard guard;
    // The time is set before the message is made because the creation time is taken at
    // construction.
    simulation.setSimTime(4.5);
    cMessage m("m");
    EXPECT_EQ(m.creationTime(), 4.5);
    // Without an argument the timestamp is the current simulation time; with one it is the given
    // value, whatever the clock says.
    m.setTimestamp();
    EXPECT_EQ(m.timestamp(), 4.5);
    m.setTimestamp(1.25);
    EXPECT_EQ(m.timestamp(), 1.25);
}

TEST(cMessage, LengthsInBitsAndBytes)
{
    struct Case
    {
        long bits;
        long bytes;
    };
    // Part of a byte counts as a whole one: 9 bits give (9 + 7) / 8 = 2 bytes, while 8 bits give
    // exactly 1.
    for (const Case &c : std::vector<Case>{{0, 0}, {1, 1}, {7, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}}) {
        cMessage m("m", 0, c.bits);
        EXPECT_EQ(m.byteLength(), c.bytes) << c.bits << " bits";
    }
    cMessage m("m");
    // Lengths are kept in bits, so the byte calls multiply by 8: 3 bytes are 24 bits, and 2 more
    // make 40.
    m.setByteLength(3);
    EXPECT_EQ(m.length(), 24);
    m.addByteLength(2);
    EXPECT_EQ(m.length(), 40);
    m.addLength(-8);
    EXPECT_EQ(m.length(), 32);
    m.setBitError(true);
    EXPECT_TRUE(m.hasBitError());
    m.setBitError(false);
    EXPECT_FALSE(m.hasBitError());
}

TEST(cMessage, NegativeLengthsAreErrors)
{
    cMessage m("m", 0, 10);
    // setLength() refuses before it stores anything, so the length stays 10. addLength() stores 10
    // - 15 = -5 first and then raises the error. EndsWith() leaves open whatever text precedes the
    // method name.
    EXPECT_THAT(errorOf([&] { m.setLength(-1); }), EndsWith("setLength(): negative length -1"));
    EXPECT_EQ(m.length(), 10);
    EXPECT_THAT(errorOf([&] { m.addLength(-15); }), EndsWith("addLength(): length became negative (-5) after adding -15"));
    EXPECT_EQ(m.length(), -5);  // already changed when the error is raised
}

TEST(cMessage, CopyConstructionAndAssignment)
{
    ktest::NetworkGuard guard;
    int ctx = 0;
    // Made with new because it goes into the simulation's message queue below and is deleted only
    // after it has been taken out again.
    cMessage *srcp = new cMessage("src", 5, 64, 2, true);
    cMessage &src = *srcp;
    src.setTimestamp(3.5);
    src.setSrcProcId(4);
    src.setContextPointer(&ctx);
    src.setSentFrom(nullptr, 3, 1.5);
    src.setArrival(nullptr, 6, 2.5);
    src.addPar("p").setLongValue(42);
    src.setControlInfo(new cMessage("ctrl"));
    // Puts the source in the queue, so the checks below can show that a copy does not count as
    // scheduled as well.
    simulation.msgQueue.insert(srcp);

    cMessage copy(src);
    EXPECT_STREQ(copy.name(), "src");
    EXPECT_FALSE(copy.isScheduled());
    // Control info stays with the source: it has a single holder, and a copied pointer would lead
    // to two messages deleting it.
    EXPECT_EQ(copy.controlInfo(), nullptr);
    EXPECT_EQ(copy.kind(), 5);
    EXPECT_EQ(copy.length(), 64);
    EXPECT_EQ(copy.priority(), 2);
    EXPECT_TRUE(copy.hasBitError());
    EXPECT_EQ(copy.timestamp(), 3.5);
    EXPECT_EQ(copy.srcProcId(), 4);
    EXPECT_EQ(copy.contextPointer(), &ctx);
    EXPECT_EQ(copy.senderGateId(), 3);
    EXPECT_EQ(copy.arrivalGateId(), 6);
    EXPECT_EQ(copy.sendingTime(), 1.5);
    EXPECT_EQ(copy.arrivalTime(), 2.5);
    EXPECT_EQ(copy.creationTime(), src.creationTime());
    ASSERT_TRUE(copy.hasPar("p"));
    // The parameter list is copied in depth, so changing a parameter in one message leaves the
    // other alone.
    EXPECT_NE(&copy.par("p"), &src.par("p"));
    EXPECT_EQ(copy.par("p").longValue(), 42);

    cMessage target("target");
    target = src;
    // Assignment copies the fields but not the name, unlike the copy constructor and dup().
    EXPECT_STREQ(target.name(), "target");
    EXPECT_EQ(target.kind(), 5);
    EXPECT_FALSE(target.isScheduled());
    EXPECT_EQ(target.controlInfo(), nullptr);

    cMessage *d = src.dup();
    EXPECT_STREQ(d->name(), "src");
    EXPECT_EQ(d->length(), 64);
    delete d;

    // The message must leave the queue before it is deleted, or the queue would keep a dangling
    // pointer.
    delete simulation.msgQueue.get(srcp);
}

TEST(cMessage, ParameterListIsCreatedOnFirstUse)
{
    cMessage m("m");
    // The three queries answer without creating the list, which the "no parameter list" line below
    // confirms.
    EXPECT_EQ(m.findPar("x"), -1);
    EXPECT_FALSE(m.hasPar("x"));
    EXPECT_FALSE(m.hasObject("x"));
    std::ostringstream before;
    m.writeContents(before);
    EXPECT_THAT(before.str(), HasSubstr("  no parameter list\n"));

    // par(name) creates the empty list, then fails
    EXPECT_THAT(errorOf([&] { m.par("x"); }), EndsWith("par(const char *): has no parameter called `x'"));
    std::ostringstream after;
    m.writeContents(after);
    EXPECT_THAT(after.str(), HasSubstr("  parameter list:\n"));

    // The new parameter belongs to the message's list; the reference stays usable while it remains
    // there.
    cPar &p = m.addPar("x");
    p.setDoubleValue(2.5);
    EXPECT_EQ(&m.par("x"), &p);
    EXPECT_EQ(&m.par(0), &p);
    EXPECT_EQ(m.findPar("x"), 0);
    EXPECT_EQ(p.owner(), &m.parList());

    cMessage *obj = new cMessage("obj");
    // Objects that are not parameters share the list and its numbering: x is number 0 and obj
    // number 1, which the type errors below rely on.
    m.addObject(obj);
    EXPECT_TRUE(m.hasObject("obj"));
    EXPECT_EQ(m.getObject("obj"), obj);

    struct Case
    {
        // Wrapped in a function so that the failing call runs inside errorOf() and not while the
        // table is being built.
        std::function<void()> call;
        const char *text;
    };
    std::vector<Case> cases = {
        {[&] { m.par(5); }, "par(int): has no parameter #5"},
        {[&] { m.par(1); }, "par(int): parameter #1 is of type cMessage, not cPar"},
        {[&] { m.par("obj"); }, "par(const char *): parameter `obj' is of type cMessage, not cPar"},
        {[&] { m.par("nope"); }, "par(const char *): has no parameter called `nope'"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(errorOf(c.call), EndsWith(c.text));

    EXPECT_EQ(m.removeObject("obj"), obj);
    // Removal hands the object back to the default owner, so from here on the test has to delete
    // it.
    EXPECT_EQ(obj->owner(), cObject::defaultOwner());
    EXPECT_FALSE(m.hasObject("obj"));
    delete obj;
    cPar *own = new cPar("own");
    m.addPar(own);
    // Taking it out by pointer also ends the list's ownership; deleting it is then up to the test.
    EXPECT_EQ(m.removeObject(own), own);
    delete own;
}

TEST(cMessage, EncapsulationAdjustsLengths)
{
    cMessage *outer = new cMessage("outer", 0, 20);
    cMessage *inner = new cMessage("inner", 0, 100);
    outer->encapsulate(inner);
    // The payload's length is added to the outer message: 20 + 100.
    EXPECT_EQ(outer->length(), 120);
    EXPECT_EQ(inner->owner(), outer);
    EXPECT_EQ(outer->encapsulatedMsg(), inner);

    cMessage *other = new cMessage("other");
    // A refused message is not taken over, so other keeps its default owner and is deleted by the
    // test.
    EXPECT_THAT(errorOf([&] { outer->encapsulate(other); }), EndsWith("encapsulate(): another message already encapsulated"));
    EXPECT_EQ(other->owner(), cObject::defaultOwner());

    EXPECT_EQ(outer->decapsulate(), inner);
    // Decapsulating takes the payload's length off again: 120 - 100.
    EXPECT_EQ(outer->length(), 20);
    EXPECT_EQ(inner->owner(), cObject::defaultOwner());
    EXPECT_EQ(outer->decapsulate(), nullptr);

    // a zero-length outer message stays at 0
    cMessage *zero = new cMessage("zero", 0, 0);
    zero->encapsulate(inner);
    // Encapsulating had raised the length to 100. Once it is set to 0, subtracting the payload
    // would give -100, so a length of 0 is left as it is.
    zero->setLength(0);
    EXPECT_EQ(zero->decapsulate(), inner);
    EXPECT_EQ(zero->length(), 0);

    // an outer message shorter than its payload cannot be decapsulated
    outer->encapsulate(inner);
    // Encapsulating brings the length to 120; at 50 it can no longer contain the 100 bits of the
    // payload. The failed call leaves inner where it is, so deleting outer below deletes it too.
    outer->setLength(50);
    EXPECT_THAT(errorOf([&] { outer->decapsulate(); }), EndsWith("decapsulate(): msg length is smaller than encapsulated msg length"));

    zero->encapsulate(nullptr);  // nothing happens
    EXPECT_EQ(zero->encapsulatedMsg(), nullptr);
    delete outer;  // deletes the payload too
    delete other;
    delete zero;
}

TEST(cMessage, EncapsulateRequiresOwnership)
{
    cQueue queue("queue");
    cMessage *held = new cMessage("held");
    // Insertion makes the queue the owner, and a message may be encapsulated only while the
    // default owner holds it.
    queue.insert(held);
    cMessage outer("outer");
    EXPECT_THAT(errorOf([&] { outer.encapsulate(held); }),
                HasSubstr("encapsulate(): not owner of message (cMessage)held, owner is (cQueue)"));
    // The check comes before any change, so neither the owner nor the outer length has moved.
    EXPECT_EQ(held->owner(), &queue);
    EXPECT_EQ(outer.length(), 0);
}

TEST(cMessage, CopiesSharePayloadUntilAccessed)
{
    // Comparing the live count at the end shows that no payload was leaked or left behind by the
    // sharing.
    long live = cMessage::liveMessageCount();
    cMessage *orig = new cMessage("orig", 0, 10);
    cMessage *payload = new cMessage("payload", 0, 30);
    orig->encapsulate(payload);

    cMessage *copy = orig->dup();
    // The count is the number of holders beyond the first, so two messages with one payload give
    // 1.
    EXPECT_EQ(payload->shareCount(), 1);
    EXPECT_EQ(copy->length(), 40);

    // a shared payload may not be changed through assignment
    {
        cMessage other("other");
        // Assigning to the payload would change what both orig and copy carry, so it is refused
        // while it is shared.
        EXPECT_THAT(errorOf([&] { *payload = other; }),
                    EndsWith("operator=(): this message is refcounted (shared between several messages), it is forbidden to change it"));
    }

    // the copy's access gives it a private payload
    cMessage *priv = copy->encapsulatedMsg();
    EXPECT_NE(priv, payload);
    EXPECT_STREQ(priv->name(), "payload");
    EXPECT_EQ(priv->owner(), copy);
    // Having its own payload now, the copy gives up its share and the count drops from 1 to 0. The
    // next access through orig therefore returns the payload itself without copying it.
    EXPECT_EQ(payload->shareCount(), 0);
    EXPECT_EQ(orig->encapsulatedMsg(), payload);
    EXPECT_EQ(payload->owner(), orig);

    delete copy;
    delete orig;
    EXPECT_EQ(cMessage::liveMessageCount(), live);
}

TEST(cMessage, SharedPayloadOutlivesItsFirstHolder)
{
    long live = cMessage::liveMessageCount();
    cMessage *orig = new cMessage("orig");
    cMessage *payload = new cMessage("payload");
    orig->encapsulate(payload);
    cMessage *copy = orig->dup();
    delete orig;  // the copy still holds the payload
    // Deleting one of two holders only lowers the count; the payload itself lives on.
    EXPECT_EQ(payload->shareCount(), 0);
    EXPECT_EQ(copy->encapsulatedMsg(), payload);
    // The payload was first owned by orig, which is gone. The owner is read after the access
    // through the copy, and by then it is the remaining holder.
    EXPECT_EQ(payload->owner(), copy);
    delete copy;
    EXPECT_EQ(cMessage::liveMessageCount(), live);
}

TEST(cMessage, DecapsulatingASharedPayloadGivesAPrivateCopy)
{
    cMessage *orig = new cMessage("orig", 0, 10);
    cMessage *payload = new cMessage("payload", 0, 5);
    orig->encapsulate(payload);
    cMessage *copy = orig->dup();
    // The other message still needs the payload, so the caller receives a duplicate it may change
    // and must delete.
    cMessage *got = copy->decapsulate();
    EXPECT_NE(got, payload);
    EXPECT_STREQ(got->name(), "payload");
    EXPECT_EQ(got->owner(), cObject::defaultOwner());
    EXPECT_EQ(payload->shareCount(), 0);
    // The length falls from 15 to 10 just as with an unshared payload.
    EXPECT_EQ(copy->length(), 10);
    EXPECT_EQ(copy->encapsulatedMsg(), nullptr);
    delete got;
    delete copy;
    delete orig;
}

TEST(cMessage, ShareCountStopsAt127)
{
    long live = cMessage::liveMessageCount();
    cMessage *orig = new cMessage("orig");
    cMessage *payload = new cMessage("payload");
    orig->encapsulate(payload);
    std::vector<cMessage *> copies;
    // Each copy adds one to the count, so after 127 of them 128 messages hold the same payload.
    for (int i = 0; i < 127; i++)
        copies.push_back(orig->dup());
    EXPECT_EQ(payload->shareCount(), 127);
    long before = cMessage::liveMessageCount();
    copies.push_back(orig->dup());  // gets its own payload
    EXPECT_EQ(payload->shareCount(), 127);
    // Two new messages appear: the outer copy and a duplicate of the payload, because the count
    // cannot go above 127.
    EXPECT_EQ(cMessage::liveMessageCount(), before + 2);
    for (cMessage *c : copies)
        delete c;
    // The 127 sharing copies have each given back one share; the last copy had its own payload and
    // deleted that one. Only orig still holds the first.
    EXPECT_EQ(payload->shareCount(), 0);
    delete orig;
    EXPECT_EQ(cMessage::liveMessageCount(), live);
}

TEST(cMessage, ControlInfo)
{
    cMessage m("m");
    EXPECT_THAT(errorOf([&] { m.setControlInfo(nullptr); }), EndsWith("setControlInfo(): pointer is NULL"));
    cMessage *ctrl = new cMessage("ctrl");
    m.setControlInfo(ctrl);
    // Control info that is itself a cObject becomes owned by the message, like a payload.
    EXPECT_EQ(ctrl->owner(), &m);
    cMessage *ctrl2 = new cMessage("ctrl2");
    // The second object is refused, not swapped in, so ctrl2 still belongs to the test.
    EXPECT_THAT(errorOf([&] { m.setControlInfo(ctrl2); }), EndsWith("setControlInfo(): message already has control info attached"));
    EXPECT_EQ(m.removeControlInfo(), ctrl);
    EXPECT_EQ(ctrl->owner(), cObject::defaultOwner());
    // Removing twice is harmless: with nothing attached the answer is nullptr.
    EXPECT_EQ(m.removeControlInfo(), nullptr);
    delete ctrl;
    delete ctrl2;

    // plain polymorphic control info goes with the message
    MsgTestPlainInfo::destroyed = 0;
    cMessage *n = new cMessage("n");
    n->setControlInfo(new MsgTestPlainInfo);
    std::ostringstream os;
    n->writeContents(os);
    EXPECT_THAT(os.str(), HasSubstr("  control info: (MsgTestPlainInfo) plain details\n"));
    // Plain control info has no owner to record, yet the message must still delete it, exactly
    // once.
    delete n;
    EXPECT_EQ(MsgTestPlainInfo::destroyed, 1);
}

TEST(cMessage, WriteContentsLines)
{
    cMessage m("m", 3, 16, 1, true);
    m.setSentFrom(nullptr, -1, 0.5);
    m.setArrival(nullptr, -1, 1);
    // The inner 8 bits are added to the outer 16, which gives the 24 expected below.
    m.encapsulate(new cMessage("inner", 0, 8));
    std::ostringstream os;
    m.writeContents(os);
    // Every time value gets its own buffer, so no conversion in the long expression can overwrite
    // the text of another.
    char sent[64], arrived[64], ts[64];
    std::string expected = std::string("  sender:    id=-1\n") + "  dest.:     id=-1\n" + "  sent:      " +
                           simtimeToStr(0.5, sent) + "\n" + "  arrived:   " + simtimeToStr(1, arrived) + "\n" +
                           "  length:    24\n" + "  kind:      3\n" + "  priority:  1\n" + "  error:     true\n" +
                           "  timestamp: " + simtimeToStr(0, ts) + "\n" + "  no parameter list\n" +
                           "  encapsulated message:\n";
    // Only the start is compared, because the description of the inner message follows. Its own
    // length of 8 is checked separately.
    EXPECT_EQ(os.str().substr(0, expected.size()), expected);
    EXPECT_THAT(os.str(), HasSubstr("  length:    8\n"));
}

TEST(cMessage, InfoDescribesTheTrip)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    cModule *a = ktest::createModule<MsgTestNode>("a", net);
    cModule *b = ktest::createModule<MsgTestNode>("b", net);

    // Builds a message with just the fields that info() looks at: kind, sender, destination and
    // arrival time. The gates are left at -1.
    auto describe = [&](int kind, cModule *from, cModule *to, simtime_t t) {
        cMessage m("m", kind);
        m.setSentFrom(from, -1, 0);
        m.setArrival(to, -1, t);
        return m.info();
    };
    // The trailing blank belongs to the expected text, which is why two blanks stand before
    // "dest=" further down.
    std::string aa = "(id=" + std::to_string(a->id()) + ") ";
    std::string bb = "(id=" + std::to_string(b->id()) + ") ";
    // Equal sender and destination with kind 0 read as a self-message; kinds -1 and -2 select the
    // starter and timeout texts. All of these arrive at the current time 0, so no "at T=" part
    // appears.
    EXPECT_EQ(describe(0, a, a, 0), "selfmsg for net.a " + aa);
    EXPECT_EQ(describe(-1, nullptr, a, 0), "starter for net.a " + aa);
    EXPECT_EQ(describe(-2, a, a, 0), "timeoutmsg for net.a " + aa);
    EXPECT_EQ(describe(0, a, b, 0), "src=net.a " + aa + " dest=net.b " + bb);

    // still on its way
    simulation.setSimTime(1);
    char at[64], dt[64];
    // At time 1 an arrival at 3 is still ahead, so the text opens with the arrival time and the 2
    // that remain.
    EXPECT_EQ(describe(0, a, b, 3), std::string("at T=") + simtimeToStrShort(3, at) + ", in dt=" + simtimeToStrShort(2, dt) +
                                        "; src=net.a " + aa + " dest=net.b " + bb);

    // a module that no longer exists
    cMessage stale("stale");
    stale.setSentFrom(a, -1, 0);
    stale.setArrival(b, -1, 1);
    // The arrival is recorded while b still exists. After the deletion the message can still print
    // the id it stored, but it finds neither the module nor a gate for it.
    b->deleteModule();
    EXPECT_EQ(stale.info(), "src=net.a " + aa + " dest=<deleted module> " + bb);
    EXPECT_EQ(stale.senderModule(), a);
    EXPECT_EQ(stale.arrivalGate(), nullptr);
}

TEST(cMessage, ArrivalGateQueries)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<ktest::Net>("net", nullptr);
    cModule *a = ktest::createModule<MsgTestNode>("a", net);
    // A gate vector of size 3 has indices 0 to 2, so index 2 is its last element.
    a->addGate("in", 'I', true);
    a->setGateSize("in", 3);
    a->addGate("ctl", 'I');
    cMessage m("m");
    // Messages store gate ids, not names and indices, so findGate() translates first.
    m.setArrival(a, a->findGate("in", 2), 0);
    m.setSentFrom(a, a->findGate("ctl"), 0);
    EXPECT_EQ(m.arrivalGate(), a->gate("in", 2));
    EXPECT_EQ(m.senderGate(), a->gate("ctl"));
    EXPECT_TRUE(m.arrivedOn(a->findGate("in", 2)));
    // A name without an index matches although the message came in on element 2; giving an index
    // narrows the question to that element.
    EXPECT_TRUE(m.arrivedOn("in"));
    EXPECT_TRUE(m.arrivedOn("in", 2));
    EXPECT_FALSE(m.arrivedOn("in", 1));
    // The ctl gate is where the message was sent from, and sending gates do not count as arrival.
    EXPECT_FALSE(m.arrivedOn("ctl"));
}

TEST(cMessage, ComparisonFunctions)
{
    cMessage a("a", 0, 0, 5), b("b", 0, 0, 2);
    a.setArrivalTime(1);
    b.setArrivalTime(1);
    // Equal arrival times fall back on priority, and the result is the difference 5 - 2 = 3.
    // Callers may therefore rely on the sign only, not on a value of 1.
    EXPECT_EQ(cMessage::cmpbydelivtime(&a, &b), 3);
    // Comparison by priority gives just the sign, and the lower number comes first.
    EXPECT_EQ(cMessage::cmpbypriority(&a, &b), 1);
    EXPECT_EQ(cMessage::cmpbypriority(&b, &a), -1);
    b.setArrivalTime(2);
    // A difference in arrival time decides alone, although a has the higher priority number.
    EXPECT_EQ(cMessage::cmpbydelivtime(&a, &b), -1);
    EXPECT_EQ(cMessage::cmpbydelivtime(&b, &a), 1);
    b.setPriority(5);
    // Arrival times still differ here, but this comparison ignores them.
    EXPECT_EQ(cMessage::cmpbypriority(&a, &b), 0);
}

TEST(cMessage, PackingRefusesContextPointerAndControlInfo)
{
    int x = 0;
    cMessage m("m");
    m.setContextPointer(&x);
    // The null buffer shows that the refusal comes before anything is packed.
    EXPECT_THAT(errorOf([&] { m.netPack(nullptr); }), EndsWith("netPack(): cannot pack object with contextPointer or controlInfo set"));
    // Clearing the pointer first leaves control info as the only possible reason for the second
    // refusal.
    m.setContextPointer(nullptr);
    m.setControlInfo(new MsgTestPlainInfo);
    EXPECT_THAT(errorOf([&] { m.netPack(nullptr); }), EndsWith("netPack(): cannot pack object with contextPointer or controlInfo set"));
}
