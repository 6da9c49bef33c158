// The tavel01 model: the packet type, the four-node network as built, and the
// node behaviour driven event by event with a seeded generator.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/ctavel01.h"
#include "model/tavel01msg.h"
#include "sim/cchannel.h"
#include "sim/cclassregister.h"
#include "sim/cdisplaystring.h"
#include "sim/ccomponenttype.h"
#include "sim/cgate.h"
#include "sim/cmersennetwister.h"
#include "sim/cmodule.h"
#include "sim/cpar.h"
#include "sim/cregistrylists.h"
#include "sim/csimulation.h"
#include "sim/cstructdescriptor.h"
#include "tests/statstestutil.h"

//---- the packet

TEST(Tavel01Msg, CopiesCarryTheFieldsAndAssignmentKeepsTheName)
{
    Tavel01Msg msg("1.1.7.1:00-00-00-00", 5);
    msg.setSource("1.1.2.254");
    msg.setDestination("1.1.7.1");
    msg.setMac("10-00-00-02");
    msg.setAck(1);
    msg.setHopCount(2);

    // dup() returns a separate heap object that the test owns and deletes.
    Tavel01Msg *copy = msg.dup();
    EXPECT_STREQ(copy->name(), "1.1.7.1:00-00-00-00");
    EXPECT_STREQ(copy->className(), "Tavel01Msg");
    EXPECT_EQ(copy->kind(), 5);
    EXPECT_STREQ(copy->getSource(), "1.1.2.254");
    EXPECT_STREQ(copy->getDestination(), "1.1.7.1");
    EXPECT_STREQ(copy->getMac(), "10-00-00-02");
    EXPECT_EQ(copy->getAck(), 1);
    EXPECT_EQ(copy->getHopCount(), 2);
    delete copy;

    // Assignment takes over the fields but not the name: "mine" stays while the MAC and hop count
    // come from msg.
    Tavel01Msg other("mine");
    other = msg;
    EXPECT_STREQ(other.name(), "mine");
    EXPECT_STREQ(other.getMac(), "10-00-00-02");
    EXPECT_EQ(other.getHopCount(), 2);

    Tavel01Msg fresh;
    // A null string is accepted and reads back as "", the same as a field that was never set.
    fresh.setSource(nullptr);
    EXPECT_STREQ(fresh.getSource(), "");
    EXPECT_STREQ(fresh.getDestination(), "");
    EXPECT_EQ(fresh.getAck(), 0);
}

TEST(Tavel01Msg, DescriptorListsTheFiveFieldsAfterTheMessageHeader)
{
    Tavel01Msg msg;
    cStructDescriptor *d = cStructDescriptor::createDescriptorFor("Tavel01Msg", &msg);
    ASSERT_NE(d, nullptr);
    // Needed just for its field count. Inherited fields come first, so the packet's own fields
    // start at index basecount: source is basecount + 0 and hopCount basecount + 4.
    cStructDescriptor *base = cStructDescriptor::createDescriptorFor("cMessage", &msg);
    int basecount = base ? base->getFieldCount() : 0;
    delete base;
    ASSERT_EQ(d->getFieldCount(), basecount + 5);

    const char *names[] = {"source", "destination", "mac", "ack", "hopCount"};
    const char *types[] = {"string", "string", "string", "int", "int"};
    for (int i = 0; i < 5; i++) {
        EXPECT_STREQ(d->getFieldName(basecount + i), names[i]);
        EXPECT_STREQ(d->getFieldTypeString(basecount + i), types[i]);
        EXPECT_EQ(d->getFieldType(basecount + i), cStructDescriptor::FT_BASIC);
        EXPECT_EQ(d->getFieldEnumName(basecount + i), nullptr);
        EXPECT_EQ(d->getArraySize(basecount + i), 0);
    }
    // basecount + 5 is the first index past the end; it must give an invalid type, a null name
    // and, further down, false from the get and set calls.
    EXPECT_EQ(d->getFieldType(basecount + 5), cStructDescriptor::FT_INVALID);
    EXPECT_EQ(d->getFieldName(basecount + 5), nullptr);

    char buf[64];
    ASSERT_TRUE(d->getFieldAsString(basecount + 3, 0, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "0");
    // The descriptor works on the object it was created for, so the text "7" written here shows up
    // in msg itself.
    ASSERT_TRUE(d->setFieldAsString(basecount + 4, 0, "7"));
    EXPECT_EQ(msg.getHopCount(), 7);
    ASSERT_TRUE(d->setFieldAsString(basecount + 2, 0, "10-00-00-04"));
    ASSERT_TRUE(d->getFieldAsString(basecount + 2, 0, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "10-00-00-04");
    EXPECT_FALSE(d->getFieldAsString(basecount + 5, 0, buf, sizeof(buf)));
    EXPECT_FALSE(d->setFieldAsString(basecount + 5, 0, "1"));
    delete d;
}

TEST(Tavel01Msg, PackingAndUnpackingRestoresEveryField)
{
    Tavel01Msg msg("p", 3);
    msg.setSource("1.1.6.1");
    msg.setDestination("1.1.2.1");
    msg.setMac("10-00-00-02");
    msg.setAck(1);
    msg.setHopCount(4);
    MemCommBuffer buf;
    msg.netPack(&buf);

    Tavel01Msg back;
    back.netUnpack(&buf);
    // Both directions must handle the same set of fields: a field packed but not unpacked would
    // leave bytes behind, and the reverse would throw in the buffer's get().
    EXPECT_TRUE(buf.fullyRead());
    EXPECT_STREQ(back.name(), "p");
    EXPECT_EQ(back.kind(), 3);
    EXPECT_STREQ(back.getSource(), "1.1.6.1");
    EXPECT_STREQ(back.getDestination(), "1.1.2.1");
    EXPECT_STREQ(back.getMac(), "10-00-00-02");
    EXPECT_EQ(back.getAck(), 1);
    EXPECT_EQ(back.getHopCount(), 4);
}

//---- running the network

namespace {

// Seeded generators, recording result managers, and a log of trace text,
// bubbles and link transmissions.
class ModelTestApp : public StatsTestApp
{
  public:
    std::vector<std::string> bubbles;  // "module: text"
    std::vector<std::string> sends;    // "t from->to name hop=n"
    std::vector<std::pair<std::string, simtime_t>> timers;  // module, arrival time

    // One generator means that every draw of the model comes from the same stream, which
    // firstDraws() relies on when it replays the start of it.
    explicit ModelTestApp(uint32_t seed) : StatsTestApp(seed, 1) {}

    void bubble(cModule *mod, const char *text) override { bubbles.push_back(std::string(mod->name()) + ": " + text); }
    void messageSent(cMessage *msg, cGate *) override
    {
        cGate *from = msg->senderGate();
        // No sender gate means a message that a module scheduled for itself. It goes to timers
        // under the module now in context, so sends holds link traffic and nothing else.
        if (!from) {
            timers.emplace_back(simulation.contextModule()->name(), msg->arrivalTime());
            return;
        }
        auto *pk = check_and_cast<Tavel01Msg *>(msg);
        char t[32];
        snprintf(t, sizeof(t), "%g", simulation.simTime());
        sends.push_back(std::string(t) + " " + from->ownerModule()->name() + "->" +
                        simulation.module(msg->arrivalModuleId())->name() + " " + msg->name() +
                        " hop=" + std::to_string(pk->getHopCount()));
    }
    // The acknowledgements addressed to dest, in sending order.
    std::vector<std::string> acksTo(const std::string &dest) const
    {
        // Packet names have the form destination:mac, with "(ack)" at the end for an
        // acknowledgement. The blank before and the colon after dest make the match cover the
        // whole address and not a part of a longer one.
        std::vector<std::string> v;
        for (const std::string &s : sends)
            if (s.find(" " + dest + ":") != std::string::npos && s.find("(ack)") != std::string::npos)
                v.push_back(s);
        return v;
    }
};

// The draws of generator 0 that decide the first destinations: TVR draws
// (ignored, destination), then TVRA draws (ignored, destination, start time).
struct FirstDraws {
    int tvr, tvra;
};

FirstDraws firstDraws(uint32_t seed)
{
    // A private generator with the same seed repeats the model's draws without disturbing them.
    // The draws whose results are ignored have to stay, because each one advances the stream; if
    // the model changes the order or number of its draws, this must change with it.
    cMersenneTwister mt;
    mt.seed(seed);
    mt.intRand(3);
    int tvr = (int)mt.intRand(4);
    mt.intRand(3);
    int tvra = (int)mt.intRand(4);
    return {tvr, tvra};
}

// The first seed whose first destinations satisfy pred.
template <class P>
uint32_t seedWhere(P pred)
{
    // Takes the lowest matching seed, so the choice is the same on each run. The search is
    // bounded: a predicate that never holds fails the test, and seed 1 is returned so that the
    // caller can go on.
    for (uint32_t seed = 1; seed < 10000; seed++)
        if (pred(firstDraws(seed)))
            return seed;
    ADD_FAILURE() << "no seed found";
    return 1;
}

// Runs the tavel01 network under a ModelTestApp. A test calls start() first, then runUntil() with
// rising times, and callFinish() before it asks for scalars. app is null while no network is up.
class Tavel01Run : public testing::Test
{
  protected:
    ModelTestApp *app = nullptr;

    void start(uint32_t seed)
    {
        ev.flush();
        // The app has to exist before the network is built and started, since it supplies the
        // random numbers and logs what the modules do from then on.
        app = new ModelTestApp(seed);
        ev.setGUI(true);
        simulation.setupNetwork(findNetwork("tavel01"), 1);
        // Starting the run already creates each node's first packet and sets its timer, before the
        // first event is executed.
        simulation.startRun();
    }
    // Runs events up to and including simulation time t.
    void runUntil(simtime_t t)
    {
        while (true) {
            cMessage *next = simulation.guessNextEvent();
            // guessNextEvent() lets the loop look at the next arrival time before it takes the
            // event. An event later than t stays scheduled, so a later call with a larger t
            // carries on from there.
            if (!next || next->arrivalTime() > t)
                return;
            cSimpleModule *mod = simulation.selectNextModule();
            ASSERT_NE(mod, nullptr);
            simulation.doOneEvent(mod);
        }
    }
    // Finds the first recorded scalar with this module and name. A missing one fails the test and
    // gives -1, a value that none of the checks here expects.
    double scalar(const char *module, const char *name)
    {
        for (auto &s : app->scamgr.scalars)
            if (std::string(s.module->name()) == module && s.name == name)
                return s.value;
        ADD_FAILURE() << "no scalar " << module << " " << name;
        return -1;
    }
    std::vector<double> hopCounts(const char *module, simtime_t until)
    {
        std::vector<double> v;
        // Vectors are registered under the module's full path, so "TVR" is looked up as
        // "tavel01.TVR".
        for (auto &vec : app->vecmgr.vectors)
            if (vec->module == std::string("tavel01.") + module && vec->name == "HopCount")
                for (auto &r : vec->records)
                    if (r.t <= until)
                        v.push_back(r.v1);
        return v;
    }
    void TearDown() override
    {
        if (!app)
            return;
        ev.flushlastline();
        // The network is deleted while the app and its managers still exist, since its modules
        // were set up against them.
        simulation.deleteNetwork();
        ev.setGUI(false);
        delete app;
        // The null makes a second call do nothing, so a test may call TearDown() itself and start
        // again.
        app = nullptr;
    }
};

}  // namespace

TEST(Tavel01Network, BuildsFourNodesWithTheirParametersDisplayStringsAndLinks)
{
    // The network is built but not started here, so the checks see parameters and links as they
    // were set up, before a node has acted.
    ModelTestApp app(1);
    simulation.setupNetwork(findNetwork("tavel01"), 1);
    cModule *net = simulation.systemModule();
    ASSERT_NE(net, nullptr);
    EXPECT_STREQ(net->name(), "tavel01");
    EXPECT_STREQ(net->className(), "Tavel01");

    struct Node {
        const char *name, *ip1, *ip2, *mac, *gw, *arp1ip, *arp1mac, *arp2ip, *arp2mac, *rip1, *rip1via, *rip2, *rip2via, *ds;
        int in, out;
    };
    // The rows stand in the order in which the submodule iterator visits the nodes; in and out are
    // the sizes of the two gate vectors.
    const Node nodes[] = {
        {"TVR", "1.1.2.254", "0", "10-00-00-01", "9.9.9.9", "1.1.2.1", "10-00-00-02", "9.9.9.9", "12-34-56-78",
         "1.1.6.1", "1.1.2.1", "1.1.7.1", "1.1.2.1", "p=119,88;i=device/server_l", 1, 1},
        {"TVRA", "1.1.2.1", "1.1.6.254", "10-00-00-02", "1.1.2.254", "1.1.2.254", "10-00-00-01", "1.1.6.1",
         "10-00-00-03", "1.1.7.1", "1.1.6.1", "0", "0", "i=device/server", 2, 2},
        {"TVRK", "1.1.6.1", "1.1.7.254", "10-00-00-03", "1.1.6.254", "1.1.6.254", "10-00-00-02", "1.1.7.1",
         "10-00-00-04", "0", "0", "0", "0", "i=device/server", 2, 2},
        {"TVRKL", "1.1.7.1", "0", "10-00-00-04", "1.1.7.254", "1.1.7.254", "10-00-00-03", "0", "0", "0", "0", "0",
         "0", "i=device/laptop", 1, 1},
    };
    const char *parnames[] = {"ip1", "ip2", "mac", "gw", "arp1ip", "arp1mac", "arp2ip", "arp2mac", "rip1", "rip1via", "rip2", "rip2via"};
    cSubModIterator it(*net);
    for (const Node &n : nodes) {
        SCOPED_TRACE(n.name);
        // The postfix step returns the current module and moves on. After the four rows it.end()
        // must hold, which rules out a fifth node.
        cModule *m = it++;
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->name(), n.name);
        EXPECT_STREQ(m->className(), "CTavel01");
        // Paired by index with parnames, so the two lists must keep the same order and length, as
        // must the 12 in the loop.
        const char *values[] = {n.ip1, n.ip2, n.mac, n.gw, n.arp1ip, n.arp1mac, n.arp2ip, n.arp2mac, n.rip1, n.rip1via, n.rip2, n.rip2via};
        for (int i = 0; i < 12; i++)
            EXPECT_STREQ(m->par(parnames[i]).stringValue(), values[i]) << parnames[i];
        EXPECT_STREQ(m->displayString().getString(), n.ds);
        EXPECT_EQ(m->gateSize("in"), n.in);
        EXPECT_EQ(m->gateSize("out"), n.out);
        for (int i = 0; i < n.out; i++)
            EXPECT_NE(m->gate("out", i)->toGate(), nullptr);
        for (int i = 0; i < n.in; i++)
            EXPECT_NE(m->gate("in", i)->fromGate(), nullptr);
    }
    EXPECT_TRUE(it.end());

    // out gate -> (node, in gate index, delay), in the order the links were made
    struct Link {
        const char *from;
        int out;
        const char *to;
        int in;
        double delay;
    };
    // The delay belongs to a direction, not to a pair of nodes: TVR to TVRA takes 3 ms and the way
    // back 2 ms. The event times expected in the tests below are sums of these.
    const Link links[] = {{"TVR", 0, "TVRA", 0, 0.003}, {"TVRA", 0, "TVR", 0, 0.002}, {"TVRA", 1, "TVRK", 0, 0.002},
                          {"TVRK", 0, "TVRA", 1, 0.003}, {"TVRK", 1, "TVRKL", 0, 0.003}, {"TVRKL", 0, "TVRK", 1, 0.003}};
    for (const Link &l : links) {
        cGate *g = net->submodule(l.from)->gate("out", l.out);
        cGate *to = g->toGate();
        ASSERT_NE(to, nullptr);
        EXPECT_STREQ(to->ownerModule()->name(), l.to) << l.from << " out[" << l.out << "]";
        EXPECT_EQ(to->index(), l.in) << l.from << " out[" << l.out << "]";
        // A channel of another type gives null here and fails the next check, before its delay is
        // read.
        auto *ch = dynamic_cast<cBasicChannel *>(g->channel());
        ASSERT_NE(ch, nullptr);
        EXPECT_STREQ(ch->name(), "channel");
        EXPECT_DOUBLE_EQ(ch->delay(), l.delay);
    }
    simulation.deleteNetwork();
}

TEST_F(Tavel01Run, APacketToTheFarNodeTravelsThreeHopsAndItsAcknowledgementStartsTheNextOne)
{
    start(seedWhere([](FirstDraws d) { return d.tvr == 3; }));
    runUntil(0.0099);  // every other node sends its first packet at 0.01 s or later

    EXPECT_NE(app->output.find("Genarating message (Tavel01Msg)1.1.7.1:00-00-00-00 on TVR\n"), std::string::npos);
    EXPECT_NE(app->output.find("Forwarding message (Tavel01Msg)1.1.7.1:00-00-00-00 on port out[0]\n"), std::string::npos);
    // The link delays add up: 0 + 3 ms reaches TVRA, + 2 ms TVRK at 0.005, + 3 ms TVRKL at 0.008.
    // A relaying node sends out on both its gates, so a copy also goes back to where the packet
    // came from. Each hop raises the hop count and puts a new MAC into the name.
    std::vector<std::string> expected = {
        "0 TVR->TVRA 1.1.7.1:10-00-00-02 hop=1",
        "0.003 TVRA->TVR 1.1.7.1:10-00-00-03 hop=2",
        "0.003 TVRA->TVRK 1.1.7.1:10-00-00-03 hop=2",
        "0.005 TVRK->TVRA 1.1.7.1:10-00-00-04 hop=3",
        "0.005 TVRK->TVRKL 1.1.7.1:10-00-00-04 hop=3",
        "0.008 TVRKL->TVRK 1.1.2.254:10-00-00-03(ack) hop=1",
    };
    EXPECT_EQ(app->sends, expected);
    // the timer counts with hop count 0; the arriving packet with 3
    EXPECT_EQ(hopCounts("TVR", 0.0099), (std::vector<double>{0, 2}));
    EXPECT_EQ(hopCounts("TVRKL", 0.0099), (std::vector<double>{3}));
    // The first four come from the start of the run, one per node. TVR drops its returned copy at
    // 0.005. At 0.008 two packets arrive together; the one for TVRA left TVRK first, on out[0], so
    // its bubble comes before those of TVRKL.
    std::vector<std::string> bubbles = {
        "TVR: Új csomag genarálása",
        "TVRA: Új csomag genarálása",
        "TVRK: Új csomag genarálása",
        "TVRKL: Új csomag genarálása",
        "TVR: Eldobtam, nem az enyém",
        "TVRA: Eldobtam, nem az enyém",
        "TVRKL: Ack megjött",
        "TVRKL: Vissza kéne küldeni - ack",
    };
    EXPECT_EQ(app->bubbles, bubbles);

    // the acknowledgement goes back the same way
    size_t generated = app->output.find("on TVR\n", app->output.find("on TVR\n") + 1);
    // Long enough for the acknowledgement: it leaves TVRKL at 0.008, is at TVRK at 0.011, at TVRA
    // at 0.014 and, over the 2 ms link, at TVR at 0.016.
    runUntil(0.02);
    std::vector<std::string> acks = {
        "0.008 TVRKL->TVRK 1.1.2.254:10-00-00-03(ack) hop=1",
        "0.011 TVRK->TVRA 1.1.2.254:10-00-00-02(ack) hop=2",
        "0.011 TVRK->TVRKL 1.1.2.254:10-00-00-02(ack) hop=2",
        "0.014 TVRA->TVR 1.1.2.254:10-00-00-01(ack) hop=3",
        "0.014 TVRA->TVRK 1.1.2.254:10-00-00-01(ack) hop=3",
    };
    // Other nodes may have started by now, so the list is narrowed to acknowledgements for TVR's
    // address.
    EXPECT_EQ(app->acksTo("1.1.2.254"), acks);
    // generated was searched before the run to 0.02, so this says that TVR had made one packet by
    // 0.0099. The newline in the search text keeps "on TVRA" and the other longer names from
    // matching.
    EXPECT_EQ(generated, std::string::npos);
    EXPECT_NE(app->output.find("on TVR\n", app->output.find("on TVR\n") + 1), std::string::npos)
        << "TVR created its next packet when the acknowledgement came back";
}

TEST_F(Tavel01Run, TvrAnsweringItselfSendsAnAckNobodyTakesAndItsChainEnds)
{
    start(seedWhere([](FirstDraws d) { return d.tvr == 0; }));
    runUntil(0.0049);
    // The MAC in this name is TVR's arp2mac value and is not the mac of any of the four nodes, so
    // TVRA, which gets the packet at 0.003, drops it.
    EXPECT_EQ(app->sends, (std::vector<std::string>{"0 TVR->TVRA 1.1.2.254:12-34-56-78(ack) hop=1"}));
    std::vector<std::string> bubbles = {
        "TVR: Új csomag genarálása",     "TVRA: Új csomag genarálása",   "TVRK: Új csomag genarálása",
        "TVRKL: Új csomag genarálása",   "TVR: Ack megjött",             "TVR: Vissza kéne küldeni - ack",
        "TVRA: Eldobtam, nem az enyém",
    };
    EXPECT_EQ(app->bubbles, bubbles);

    runUntil(2.0);
    // The scalars are recorded in finish(), so this must come before the first call of scalar().
    simulation.callFinish();
    // The count was 1 before the first event, so the acknowledgement TVR sent did not add to it.
    // None ever comes back to TVR, so it makes no second packet.
    EXPECT_EQ(scalar("TVR", "#sent"), 1);
    // TVR still counts what the others flood past it
    EXPECT_GE(scalar("TVR", "#received"), 1);
    EXPECT_GT(scalar("TVRA", "#sent"), 1);
    EXPECT_NE(app->output.find("Sent:     1\n"), std::string::npos);
}

TEST_F(Tavel01Run, TvraAnsweringItselfGetsItsAckBackThroughTheGateway)
{
    // Draw 1 makes TVRA its own destination. Excluding 0 for TVR keeps TVR out of the case tested
    // above, where it answers itself.
    start(seedWhere([](FirstDraws d) { return d.tvr != 0 && d.tvra == 1; }));
    runUntil(0.6);  // past every node's first packet
    std::vector<std::string> tvraAcks = app->acksTo("1.1.2.1");
    ASSERT_GE(tvraAcks.size(), 3u);
    // Entry 0 goes out with TVR's MAC, 10-00-00-01. Entry 1 is the copy sent on the other gate.
    // Entry 2 is TVR passing the packet on with TVRA's own MAC, so that TVRA accepts it at hop 2.
    EXPECT_NE(tvraAcks[0].find("TVRA->TVR 1.1.2.1:10-00-00-01(ack) hop=1"), std::string::npos) << tvraAcks[0];
    EXPECT_NE(tvraAcks[2].find("TVR->TVRA 1.1.2.1:10-00-00-02(ack) hop=2"), std::string::npos) << tvraAcks[2];
    size_t first = app->output.find("on TVRA\n");
    EXPECT_NE(app->output.find("on TVRA\n", first + 1), std::string::npos) << "the chain goes on";
}

TEST_F(Tavel01Run, TvrStartsAtZeroAndTheOthersWithinHalfASecond)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // Ends the network of the previous seed; in the first pass nothing is up and the call
        // returns at once. The last network is left to the fixture.
        TearDown();
        start(seed);
        // One timer per node, set while the run starts and logged in that order, with TVR first.
        // The size is asserted because the entries are indexed below.
        ASSERT_EQ(app->timers.size(), 4u);
        EXPECT_EQ(app->timers[0].first, "TVR");
        EXPECT_EQ(app->timers[0].second, 0);
        for (int i = 1; i < 4; i++) {
            EXPECT_GE(app->timers[i].second, 0.01) << app->timers[i].first;
            EXPECT_LT(app->timers[i].second, 0.5) << app->timers[i].first;
        }
    }
}

TEST_F(Tavel01Run, FinishReportsCountsAndRecordsTheScalars)
{
    // The seed does not matter here: no event is run, and the checked counts do not depend on the
    // draws.
    start(7);
    simulation.callFinish();  // before any event: each node saw nothing but its own packet
    for (const char *node : {"TVR", "TVRA", "TVRK", "TVRKL"}) {
        SCOPED_TRACE(node);
        EXPECT_EQ(scalar(node, "#sent"), 1);
        EXPECT_EQ(scalar(node, "#received"), 0);
        EXPECT_EQ(scalar(node, "hop count.samples"), 0);
    }
    // The expected text stops before the minimum's value, because there are no samples that would
    // fix it.
    EXPECT_NE(app->output.find("Sent:     1\nReceived: 0\nHop count, min:    "), std::string::npos);
    EXPECT_NE(app->output.find("Hop count, stddev: "), std::string::npos);
}

TEST_F(Tavel01Run, ANodeThatOnlySawItsOwnPacketReportsStatisticsOverThatZero)
{
    start(seedWhere([](FirstDraws d) { return d.tvr == 0; }));
    // The limit is inclusive, so events at exactly 0 are run. The other nodes' timers lie at 0.01
    // or later and stay waiting.
    runUntil(0);  // TVR's own packet at time 0 and nothing else
    simulation.callFinish();
    // The node's own timer packet counts as received and adds one sample with hop count 0. With
    // that single sample, minimum, maximum and mean are all 0.
    EXPECT_EQ(scalar("TVR", "#received"), 1);
    EXPECT_EQ(scalar("TVR", "hop count.samples"), 1);
    EXPECT_EQ(scalar("TVR", "hop count.min"), 0);
    EXPECT_EQ(scalar("TVR", "hop count.max"), 0);
    EXPECT_EQ(scalar("TVR", "hop count.mean"), 0);
    EXPECT_NE(app->output.find("Sent:     1\nReceived: 1\nHop count, min:    0\nHop count, max:    0\nHop count, mean:   0\n"),
              std::string::npos);
}
