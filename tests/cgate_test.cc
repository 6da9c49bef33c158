// Gates and channels: connecting, delivery along paths through compound
// modules, channel delay, data rate, bit errors and switching off, and the
// text forms of gates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/cchannel.h"
#include "sim/cgate.h"
#include "sim/cpar.h"
#include "sim/cvisitor.h"
#include "tests/kerneltesthelpers.h"

using ::testing::EndsWith;
using ::testing::StartsWith;
using ktest::Handler;
using ktest::Net;
using ktest::raisedBy;
using ktest::t2s;

namespace {

// net { s, r } with s.out --> r.in through the given channel; s sends
// messages "m0", "m1"... of the given lengths at the given times, r logs
// "name@arrival" (with "!" for a bit error).
struct SendScenario
{
    // Tests may add more modules to this network before the run, as the busy test does with its
    // probe.
    cModule *net;
    Handler *s, *r;
    // Filled by r in arrival order, so comparing the whole vector checks order and times together.
    std::vector<std::string> log;

    // Only builds the network; the caller still has to call startRun() and runToCompletion().
    // Until then a test may replace a handler or add modules. The handler of r writes through
    // this, so the object must stay where it is, uncopied, until the run is over.
    SendScenario(cChannel *channel, const std::vector<std::pair<simtime_t, long>> &sends)
    {
        net = ktest::createModule<Net>("net", nullptr);
        s = ktest::createModule<Handler>("s", net);
        r = ktest::createModule<Handler>("r", net);
        ktest::link(s, "out", r, "in", channel);
        // Captures sends by value: the argument is usually a temporary that is gone by the time
        // the handler runs.
        s->onInit = [sends](Handler *self) {
            // The self-message carries the data for the real one: its kind is the index and its
            // length is the length to send. The second entry becomes kind 1, which s turns into
            // "m1".
            for (size_t i = 0; i < sends.size(); i++)
                self->scheduleAt(sends[i].first, new cMessage("send", (int)i, sends[i].second));
        };
        // Sends a fresh message instead of the self-message, created at the moment of sending,
        // with the name taken from the kind.
        s->onMessage = [](Handler *self, cMessage *msg) {
            cMessage *m = new cMessage(("m" + std::to_string(msg->kind())).c_str(), 0, msg->length());
            delete msg;
            self->send(m, "out");
        };
        // Name and bit error flag are read before the message is deleted; r is its last owner.
        r->onMessage = [this](Handler *self, cMessage *msg) {
            log.push_back(std::string(msg->name()) + "@" + t2s(self->simTime()) + (msg->hasBitError() ? "!" : ""));
            delete msg;
        };
    }
};

// Sets both parameters even when they are 0. Cases that need a channel on which a parameter was
// never set create a cBasicChannel directly.
cBasicChannel *basicChannel(double delay, double datarate)
{
    cBasicChannel *ch = new cBasicChannel("channel");
    ch->setDelay(delay);
    ch->setDatarate(datarate);
    return ch;
}

}  // namespace

// An arrival is start + length / data rate + delay, where start is the later of the send time and
// the end of the previous transmission. The cases vary one term at a time, including terms that
// are zero or were never set.
TEST(cGate, ChannelDelayAndDataRate)
{
    struct Case
    {
        const char *what;
        // A factory instead of a ready channel, so that the channel is created inside its own
        // case, after that case's NetworkGuard. The lambdas capture nothing, which lets them
        // convert to a plain function pointer.
        cBasicChannel *(*channel)();
        std::vector<std::pair<simtime_t, long>> sends;
        std::vector<std::string> arrivals;
    };
    // In the first case m0 occupies the channel from 0 to 1 and arrives at 1.1. m1, also sent at
    // 0, waits until 1, is transmitted until 2 and arrives at 2.1. The delay is added after
    // transmission and does not keep the channel occupied, or m1 would arrive at 2.2.
    const std::vector<Case> cases = {
        {"two 1000-bit messages at 1000 bit/s with 0.1 s delay", [] { return basicChannel(0.1, 1000); },
         {{0, 1000}, {0, 1000}}, {"m0@1.1", "m1@2.1"}},
        {"data rate 0 is infinitely fast", [] { return basicChannel(0.5, 0); }, {{0, 1000}, {1, 5}}, {"m0@0.5", "m1@1.5"}},
        {"an idle channel starts at the send time", [] { return basicChannel(0, 100); }, {{0, 100}, {5, 100}}, {"m0@1", "m1@6"}},
        {"a channel without parameters passes messages on at once", [] { return new cBasicChannel("channel"); },
         {{2, 10}}, {"m0@2"}},
        {"a delay alone", [] {
             // The data rate is left unset here, and that counts as infinitely fast too: 100 bits
             // sent at 1 arrive at 1.5.
             cBasicChannel *ch = new cBasicChannel("channel");
             ch->setDelay(0.5);
             return ch;
         },
         {{1, 100}, {2, 100}}, {"m0@1.5", "m1@2.5"}},
        {"zero-length messages take no time", [] { return basicChannel(0.25, 10); }, {{1, 0}, {1, 0}}, {"m0@1.25", "m1@1.25"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop and before the scenario, so each case has its own guard, which
        // outlives the scenario built under it.
        ktest::NetworkGuard guard;
        SendScenario sc(c.channel(), c.sends);
        simulation.startRun();
        ktest::runToCompletion();
        EXPECT_EQ(sc.log, c.arrivals);
    }
}

// Samples the gate's state from a third module while two messages of one second each go through.
// Both are sent at 0, so the finish time already covers the queued second message at the first
// sample.
TEST(cGate, ChannelIsBusyWhileTransmitting)
{
    ktest::NetworkGuard guard;
    SendScenario sc(basicChannel(0.1, 1000), {{0, 1000}, {0, 1000}});
    std::vector<std::string> samples;
    // The probe has no connections; it shares the network only to get events of its own at the
    // sampling times.
    Handler *probe = ktest::createModule<Handler>("probe", sc.net);
    probe->onInit = [](Handler *self) {
        // 2.0 is the exact end of the second transmission and checks the boundary: at that instant
        // the channel counts as free.
        for (double t : {0.5, 1.5, 2.0, 2.5})
            self->scheduleAt(t, new cMessage("sample"));
    };
    cGate *out = sc.s->gate("out");
    // Captures samples and out by reference, so both have to live until runToCompletion() returns.
    probe->onMessage = [&](Handler *self, cMessage *msg) {
        delete msg;
        samples.push_back(t2s(self->simTime()) + (out->isBusy() ? " busy until " + t2s(out->transmissionFinishes()) : " free"));
    };
    simulation.startRun();
    ktest::runToCompletion();
    EXPECT_EQ(samples, (std::vector<std::string>{"0.5 busy until 2", "1.5 busy until 2", "2 free", "2.5 free"}));
    EXPECT_EQ(sc.log, (std::vector<std::string>{"m0@1.1", "m1@2.1"}));

    std::ostringstream os;
    // The state text depends on the current time. The last event was at 2.5, after the
    // transmission ended at 2, hence "free".
    out->channel()->writeContents(os);
    EXPECT_THAT(os.str(), EndsWith("  transmission state: free\n"));
}

// A message is marked when the draw is below 1-(1-e)^n for error e and n bits. With a nonzero
// error one number is drawn per message, whatever its length; with error 0 none is. The number of
// draws matters as much as the flag, because an extra draw would shift the later values of the
// stream.
TEST(cGate, BitErrorsDrawFromTheSendersStream)
{
    struct Case
    {
        const char *what;
        double error;
        long length;
        // Values the scripted stream hands out, in order, in place of random ones.
        std::vector<double> draws;
        bool flagged;
        unsigned long drawn;
    };
    // The comparison is strict. For 0 bits the probability is 0, and a draw of 0.0 is not below
    // it, so the message stays unmarked. With error 1 and 8 bits the probability is 1, which even
    // a draw of 0.99 stays below.
    const std::vector<Case> cases = {
        {"error 1 marks every message with bits", 1.0, 8, {0.99}, true, 1},
        {"a 0-bit message is never marked", 1.0, 0, {0.0}, false, 1},
        {"error 0 leaves the stream alone", 0.0, 1000, {0.0}, false, 0},
        {"below the draw: marked", 0.5, 1, {0.4}, true, 1},
        {"above the draw: clean", 0.5, 1, {0.6}, false, 1},
        {"1-(1-e)^n over many bits", 0.01, 100, {0.6}, true, 1},  // 1 - 0.99^100 = 0.634
        {"... and just above it", 0.01, 100, {0.64}, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ktest::NetworkGuard guard;
        ktest::TestApp app;
        ktest::AppScope scope(app);
        // The values have to be in place before the run, since the draw happens while the message
        // is being sent.
        app.rng0.values = c.draws;
        cBasicChannel *ch = new cBasicChannel("channel");
        // Neither delay nor data rate is set, so the message arrives at its send time and the log
        // differs only in the "!".
        ch->setError(c.error);
        SendScenario sc(ch, {{1, c.length}});
        simulation.startRun();
        ktest::runToCompletion();
        EXPECT_EQ(sc.log, (std::vector<std::string>{std::string("m0@1") + (c.flagged ? "!" : "")}));
        EXPECT_EQ(app.rng0.numbersDrawn(), c.drawn);
    }
}

// Counts live messages around send() to show that a dropped message is deleted before send()
// returns, and not merely left undelivered.
TEST(cGate, DisabledChannelDropsAndTheSenderDeletes)
{
    ktest::NetworkGuard guard;
    cBasicChannel *ch = basicChannel(0.1, 0);
    ch->setDisabled(true);
    EXPECT_TRUE(ch->disabled());
    SendScenario sc(ch, {{1, 10}});
    // Starting both at -1 makes the final comparison fail if the handler never runs, since -1 is
    // not -1 - 1.
    long liveAfterSend = -1, liveBeforeSend = -1;
    // Replaces the sending handler of the scenario; this works because the run has not started.
    sc.s->onMessage = [&](Handler *self, cMessage *msg) {
        // Deleted before the first count, so that the difference between the two counts comes from
        // m alone.
        delete msg;
        cMessage *m = new cMessage("m");
        liveBeforeSend = cMessage::liveMessageCount();
        self->send(m, "out");
        liveAfterSend = cMessage::liveMessageCount();
    };
    simulation.startRun();
    ktest::runToCompletion();
    EXPECT_TRUE(sc.log.empty());
    EXPECT_EQ(liveAfterSend, liveBeforeSend - 1);
}

// Building the channel and starting the run both accept the delay of -1. The error comes up while
// events are processed, when the message scheduled for 1 is sent.
TEST(cGate, NegativeChannelDelayIsReportedAtDelivery)
{
    ktest::NetworkGuard guard;
    SendScenario sc(basicChannel(-1, 0), {{1, 10}});
    simulation.startRun();
    EXPECT_THAT(raisedBy([] { ktest::runToCompletion(); }).message, EndsWith("negative delay -1"));
}

TEST(cGate, PathsThroughCompoundModules)
{
    ktest::NetworkGuard guard;
    std::vector<std::string> log;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    Handler *s = ktest::createModule<Handler>("s", net);
    cModule *box = ktest::createModule<Net>("box", net);
    Handler *inner = ktest::createModule<Handler>("inner", box);
    // Has no connections and serves as the module that no route may contain.
    cModule *lonely = ktest::createModule<Handler>("lonely", net);
    cGate *sOut = ktest::link(s, "out", box, "in");
    cGate *boxIn = box->gate("in");
    // The gate box.in is the destination of the outer connection and the source of the inner one,
    // which is how a path crosses a compound module's border.
    ktest::link(box, "in", inner, "in");
    cGate *innerIn = inner->gate("in");
    // Added by hand as an output gate before it is linked: it first ends the connection from inner
    // and then starts the one to s.
    box->addGate("out", 'O');
    ktest::link(inner, "out", box, "out");
    ktest::link(box, "out", s, "in");
    s->onInit = [](Handler *self) { self->scheduleAt(3, new cMessage("there")); };
    // s receives the same message object twice, first as its own self-message and then on its way
    // back. The name tells the two apart, so the renaming in inner is what ends the loop.
    s->onMessage = [&](Handler *self, cMessage *msg) {
        log.push_back(std::string("s got ") + msg->name() + "@" + t2s(self->simTime()));
        if (msg->isName("there"))
            self->send(msg, "out");
        else
            delete msg;
    };
    inner->onMessage = [&](Handler *self, cMessage *msg) {
        log.push_back(std::string("inner got ") + msg->name() + "@" + t2s(self->simTime()) + " on " + msg->arrivalGate()->fullPath());
        msg->setName("back");
        self->send(msg, "out");
    };
    simulation.startRun();
    ktest::runToCompletion();
    // No channel lies on the path, so everything happens at time 3. The arrival gate is the one at
    // the end of the path, inner.in, and the border gate box.in does not show up as a receiver.
    EXPECT_EQ(log, (std::vector<std::string>{"s got there@3", "inner got there@3 on net.box.inner.in", "s got back@3"}));

    // The first, the middle and the last gate of the path have to give the same answers, since
    // source, destination and route describe the whole path.
    for (cGate *g : {sOut, boxIn, innerIn}) {
        SCOPED_TRACE(g->fullPath());
        EXPECT_EQ(g->sourceGate(), sOut);
        EXPECT_EQ(g->destinationGate(), innerIn);
        EXPECT_TRUE(g->routeContains(inner));
        EXPECT_TRUE(g->routeContains(inner, innerIn->id()));
        // With a gate id the module alone is not enough. This gate belongs to inner but lies on
        // the way back, not on this path.
        EXPECT_FALSE(g->routeContains(inner, inner->gate("out")->id()));
        EXPECT_TRUE(g->routeContains(box));
        EXPECT_TRUE(g->routeContains(s, sOut->id()));
        EXPECT_FALSE(g->routeContains(lonely));
        EXPECT_TRUE(g->isRouteOK());
    }
    // A gate of a compound module needs a connection on both sides to count as connected. For a
    // gate of the simple module s the outside connection suffices.
    EXPECT_TRUE(boxIn->isConnected());
    EXPECT_TRUE(boxIn->isConnectedInside());
    EXPECT_TRUE(boxIn->isConnectedOutside());
    EXPECT_TRUE(sOut->isConnected());
    EXPECT_FALSE(sOut->isConnectedInside());
    // This gate is connected from outside but leads nowhere inside box. So it is not connected
    // itself, and the route from s that ends there is not OK.
    box->addGate("half", 'I');
    ktest::link(s, "half", box, "half");
    EXPECT_FALSE(box->gate("half")->isConnected());
    EXPECT_FALSE(s->gate("half")->isRouteOK());
}

// Each failing call has one thing wrong with it, and the connections are checked again after every
// call. Later steps use the gates left free by the failures.
TEST(cGate, ConnectToChecksAndChangesNothingOnError)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *a = ktest::createModule<Handler>("a", net);
    cModule *b = ktest::createModule<Handler>("b", net);
    cModule *c = ktest::createModule<Handler>("c", net);
    cGate *out = a->addGate("out", 'O');
    cGate *spare = a->addGate("free", 'O');
    // The third argument makes the gate a placeholder for a vector of size zero, which cannot be
    // connected at either end.
    cGate *zeroOut = a->addGate("zo", 'O', true);
    cGate *in = b->addGate("in", 'I');
    cGate *zeroIn = b->addGate("zi", 'I', true);
    cGate *other = c->addGate("in", 'I');
    // The one valid connection before the loop; it provides the "already connected" ends and must
    // survive all the failures.
    out->connectTo(in);
    // Passed to the failing calls so that a channel installed too early would show up:
    // spare->channel() has to stay null.
    cBasicChannel unused("unused");

    struct Case
    {
        const char *what;
        cGate *from, *to;
        const char *text;
    };
    for (const Case &k : std::vector<Case>{
             {"zero-size source", zeroOut, other, "connectTo(): gate vector size is zero"},
             {"source already connected", out, other, "connectTo(): gate already connected"},
             {"null destination", spare, nullptr, "connectTo(): destination gate cannot be NULL pointer"},
             {"zero-size destination", spare, zeroIn, "connectTo(): destination gate vector size is zero"},
             {"destination already connected", spare, in, "connectTo(): destination gate already connected"},
         }) {
        SCOPED_TRACE(k.what);
        EXPECT_THAT(raisedBy([&] { k.from->connectTo(k.to, &unused); }).message, EndsWith(k.text));
        EXPECT_EQ(out->toGate(), in);
        EXPECT_EQ(in->fromGate(), out);
        EXPECT_EQ(spare->toGate(), nullptr);
        EXPECT_EQ(spare->channel(), nullptr);
        EXPECT_EQ(other->fromGate(), nullptr);
    }

    // connect() names the occupied gate by its full path, and it checks both ends: first the
    // source is taken, then the destination.
    EXPECT_EQ(raisedBy([&] { connect(a, out->id(), nullptr, c, other->id()); }).message, "connect(): gate net.a.out already connected");
    EXPECT_EQ(raisedBy([&] { connect(a, spare->id(), nullptr, b, in->id()); }).message, "connect(): gate net.b.in already connected");

    // the connect() of network builders: delay, error and data rate on the source gate
    cPar *delay = new cPar("whatever");
    delay->setDoubleValue(0.25);
    // The null arguments are the error and the data rate; those parameters are not created. The
    // delay parameter came in under another name and is found as "delay" afterwards.
    connect(a, spare->id(), delay, nullptr, nullptr, c, other->id());
    ASSERT_NE(spare->delay(), nullptr);
    EXPECT_STREQ(spare->delay()->name(), "delay");
    EXPECT_EQ(spare->delay()->doubleValue(), 0.25);
    EXPECT_EQ(spare->error(), nullptr);
    EXPECT_EQ(spare->datarate(), nullptr);

    // Called on the source, but it clears the pointers at both ends.
    out->disconnect();
    EXPECT_EQ(out->toGate(), nullptr);
    EXPECT_EQ(in->fromGate(), nullptr);
    out->disconnect();  // nothing to do
}

// One gate goes through a series of channels, and the steps build on each other: a plain channel,
// none at all, then a basic channel created on demand that the remaining checks use.
TEST(cGate, ChannelsOnGates)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *a = ktest::createModule<Handler>("a", net);
    cModule *b = ktest::createModule<Handler>("b", net);
    cGate *out = ktest::link(a, "out", b, "in");

    // a plain channel has none of the basic channel's attributes
    out->setChannel(new cChannel("plain"));
    EXPECT_EQ(out->channel()->fromGate(), out);
    // On a channel of another type, queries give neutral answers such as null, false or 0, while
    // the setters below raise an error.
    EXPECT_EQ(out->delay(), nullptr);
    EXPECT_FALSE(out->isBusy());
    EXPECT_EQ(out->transmissionFinishes(), 0);
    cPar *p = new cPar("p");
    EXPECT_THAT(raisedBy([&] { out->setDelay(p); }).message, EndsWith("setDelay(): channel is not a cBasicChannel"));
    EXPECT_THAT(raisedBy([&] { out->setError(p); }).message, EndsWith("setError(): channel is not a cBasicChannel"));
    EXPECT_THAT(raisedBy([&] { out->setDataRate(p); }).message, EndsWith("setDataRate(): channel is not a cBasicChannel"));
    // The failed setters did not take the parameter over, so it still belongs to the test.
    delete p;

    // installing the channel that is already there keeps it
    cChannel *same = out->channel();
    // Replacing a channel must not dispose of the old one when both are the same object; the name
    // is read afterwards to show that it is still alive.
    out->setChannel(same);
    EXPECT_EQ(out->channel(), same);
    EXPECT_STREQ(same->name(), "plain");

    // a gate without a channel gets a basic one on demand
    out->setChannel(nullptr);
    // The parameter has no name of its own. The channel keeps this very object, as the comparison
    // with d shows, so the test does not delete it.
    cPar *d = new cPar();
    d->setDoubleValue(0.5);
    out->setDelay(d);
    cBasicChannel *ch = dynamic_cast<cBasicChannel *>(out->channel());
    ASSERT_NE(ch, nullptr);
    EXPECT_STREQ(ch->name(), "channel");
    EXPECT_EQ(ch->delay(), 0.5);
    EXPECT_EQ(out->delay(), d);
    // A null pointer removes the parameter, and the delay falls back to 0.
    out->setDelay(nullptr);
    EXPECT_EQ(ch->delay(), 0);
    EXPECT_FALSE(ch->hasPar("delay"));

    // cached parameters follow replacements by name
    ch->setDatarate(100);
    cPar *rate = new cPar("datarate");
    rate->setDoubleValue(200);
    // Adding a parameter under an existing name replaces the old one. datarate() has to read the
    // new object, 200, and not hold on to the one that was set to 100.
    ch->addPar(rate);
    EXPECT_EQ(ch->datarate(), 200);
    EXPECT_EQ(ch->findPar("datarate"), ch->parList().find("datarate"));
    EXPECT_THAT(raisedBy([&] { ch->par("zz"); }).message, EndsWith("has no parameter called `zz'"));
    EXPECT_THAT(raisedBy([&] { ch->par(9); }).message, EndsWith("has no parameter #9"));

    // The copy belongs to no gate and has parameter objects of its own with equal values, so
    // deleting it leaves the original as it was.
    cBasicChannel *copy = ch->dup();
    EXPECT_EQ(copy->fromGate(), nullptr);
    EXPECT_EQ(copy->datarate(), 200);
    EXPECT_NE(copy->dataratePar(), ch->dataratePar());
    delete copy;
}

TEST(cGate, TextForms)
{
    ktest::NetworkGuard guard;
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *a = ktest::createModule<Handler>("a", net);
    // Element 1 of a vector of size 2, so that the index shows up in the texts as b[1].
    cModule *b = ktest::createModule<Handler>("b", net, 2, 1);
    cModule *box = ktest::createModule<Net>("box", net);
    cModule *inner = ktest::createModule<Handler>("inner", box);
    cBasicChannel *ch = new cBasicChannel("channel");
    ch->setDelay(0.1);
    cGate *out = ktest::link(a, "out", b, "in", ch);
    box->addGate("out", 'O');
    ktest::link(inner, "out", box, "out");
    cGate *lone = a->addGate("lone", 'I');
    cGate *zero = a->addGate("zero", 'O', true);

    EXPECT_THAT(ch->info(), StartsWith("delay="));
    EXPECT_THAT(ch->info(), EndsWith(" "));
    // Arrow, channel text, arrow, peer. The channel text ends in a blank, which is why nothing
    // separates it from the second arrow. A peer in the same parent is named without the parent's
    // path.
    EXPECT_EQ(out->info(), "--> " + ch->info() + "--> b[1].in");
    EXPECT_EQ(b->gate("in")->info(), "<-- " + ch->info() + "<-- a.out");
    // Without a channel there is a single arrow, and a peer on the enclosing module is written as
    // <parent>.
    EXPECT_EQ(inner->gate("out")->info(), "--> <parent>.out");
    EXPECT_EQ(lone->info(), "not connected");
    EXPECT_EQ(zero->info(), "(placeholder for zero-size vector)");

    std::ostringstream os;
    out->writeContents(os);
    EXPECT_EQ(os.str(), "  type:  output\n  inside connection:  (not connected)\n  outside connection: net.b[1].in\n");
    std::ostringstream is;
    // For an output gate of a compound module the inside connection is where messages come from,
    // so the peer named here is the gate that feeds it.
    box->gate("out")->writeContents(is);
    EXPECT_EQ(is.str(), "  type:  output\n  inside connection:  net.box.inner.out\n  outside connection: (not connected)\n");

    // a gate that belongs to no module still describes itself
    cGate loose("loose", 'O');
    cGate target("target", 'I');
    loose.connectTo(&target);
    EXPECT_EQ(loose.info(), "--> .target");
    // Both gates are locals, so the connection is cut while both still exist.
    loose.disconnect();
}

// A constant delay set on a channel without parameters is kept as a value;
// whatever asks for the parameters sees what a "delay" parameter object gives.
TEST(cGate, ConstantDelayKeptAsValueLooksLikeItsParameter)
{
    // Collects the names of the visited children, so that a delay missing among them would change
    // the description.
    struct Names : cVisitor {
        std::string names;
        void visit(cObject *obj) override { names += std::string(names.empty() ? "" : " ") + obj->name(); }
    };
    auto asParameter = [] {
        cBasicChannel *ch = new cBasicChannel("channel");
        cPar *p = new cPar("delay");
        p->setDoubleValue(0.25);
        ch->addPar(p);
        return ch;
    };
    auto asValue = [] {
        cBasicChannel *ch = new cBasicChannel("channel");
        ch->setDelay(0.25);
        return ch;
    };
    // Joins what the different readers report into one text, separated by "|", so that a mismatch
    // shows which part differs.
    auto describe = [](cBasicChannel *ch) {
        std::ostringstream os;
        ch->writeContents(os);
        Names v;
        ch->forEachChild(&v);
        return ch->info() + "|" + os.str() + "|" + v.names + "|" + std::to_string(ch->findPar("delay")) + "|" +
               std::to_string(ch->parList().items()) + " " + ch->par(0).name() + " " + ch->par("delay").getAsText();
    };
    // each reader on a fresh channel, so that every one of them meets the value alone
    const std::vector<std::pair<const char *, std::function<std::string(cBasicChannel *)>>> readers = {
        {"describe", describe},
        {"delay()", [](cBasicChannel *ch) { return std::to_string(ch->delay()); }},
        {"findPar", [](cBasicChannel *ch) { return std::to_string(ch->findPar("delay")) + std::to_string(ch->findPar("x")); }},
        {"delayPar", [](cBasicChannel *ch) { return ch->delayPar()->getAsText(); }},
        {"dup", [&](cBasicChannel *ch) {
             // The copy is made before anything has asked the original for its parameters, so
             // dup() has to carry over a delay that is still a plain value.
             std::unique_ptr<cBasicChannel> copy(ch->dup());
             return describe(copy.get());
         }},
        {"another parameter after it", [&](cBasicChannel *ch) {
             // Checks the positions too: the delay came first and must stay parameter 0, with the
             // error as parameter 1.
             ch->setError(0.5);
             return describe(ch) + " " + ch->par(1).name();
         }},
        {"a new delay", [&](cBasicChannel *ch) {
             ch->setDelay(2);
             return describe(ch);
         }},
        {"a negative delay", [&](cBasicChannel *ch) {
             ch->setDelay(-1);
             return describe(ch);
         }},
        {"the delay removed", [&](cBasicChannel *ch) {
             // The cast picks the overload that takes a parameter object. Afterwards the delay
             // reads 0 and the parameter is gone from the list.
             ch->setDelay((cPar *)nullptr);
             return std::to_string(ch->delay()) + " " + std::to_string(ch->findPar("delay")) + " " +
                    std::to_string(ch->parList().items());
         }},
    };
    for (const auto &r : readers) {
        SCOPED_TRACE(r.first);
        // A new pair for each reader, because some readers change the channel. The channels are
        // never put on a gate, so the pointers here own them.
        std::unique_ptr<cBasicChannel> p(asParameter()), v(asValue());
        EXPECT_EQ(r.second(v.get()), r.second(p.get()));
    }
}
