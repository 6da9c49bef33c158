// Partitions of a parallel run in one process, over a transport that keeps
// what is sent and hands out what a test queued: placeholders and proxy
// gates, the gate table exchange, delivery of received messages, endings
// passed on, and the synchronization protocols.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "envir/cinifile.h"
#include "parsim/cispeventlogger.h"
#include "parsim/cmemcommbuffer.h"
#include "parsim/cnmplookahead.h"
#include "parsim/cnosynchronization.h"
#include "parsim/cnullmessageprot.h"
#include "parsim/cparsimcomm.h"
#include "parsim/cparsimpartition.h"
#include "parsim/cplaceholdermod.h"
#include "parsim/cproxygate.h"
#include "parsim/parsimtags.h"
#include "sim/cchannel.h"
#include "sim/cvxstring.h"
#include "tests/kerneltesthelpers.h"
#include "tests/testutil.h"

using namespace ktest;

namespace {

// A transport inside the test: sends are recorded, receives come from a
// queue the test fills; waiting for an empty queue is "interrupted".
class FakeComm : public cParsimCommunications
{
  public:
    struct Buf {
        int tag;
        int peer;
        std::string bytes;
    };
    int n = 2;
    int self = 0;
    std::vector<Buf> sent;
    std::deque<Buf> inbox;
    std::vector<int> failFor;
    bool stopped = false;

    void startCommunications() override {}
    void stopCommunications() override { stopped = true; }
    int partitionCount() override { return n; }
    int ownPartitionId() override { return self; }
    cCommBuffer *newBuffer() override { return new cMemCommBuffer(); }
    void sendBuffer(cCommBuffer *buffer, int tag, int destination) override
    {
        for (int f : failFor)
            if (f == destination)
                throw cRuntimeError("cannot reach %d", destination);
        cMemCommBuffer *b = static_cast<cMemCommBuffer *>(buffer);
        sent.push_back({tag, destination, std::string(b->data() ? b->data() : "", b->payloadLength())});
    }
    bool pollReceive(int filterTag, cCommBuffer *buffer, int &tag, int &source) override
    {
        for (auto it = inbox.begin(); it != inbox.end(); ++it) {
            if (filterTag != -1 && it->tag != filterTag)
                continue;
            cMemCommBuffer *b = static_cast<cMemCommBuffer *>(buffer);
            b->reserveForReceive((int)it->bytes.size());
            memcpy(b->data(), it->bytes.data(), it->bytes.size());
            b->setPayloadLength((int)it->bytes.size());
            tag = it->tag;
            source = it->peer;
            inbox.erase(it);
            return true;
        }
        return false;
    }
    bool waitReceive(int filterTag, cCommBuffer *buffer, int &tag, int &source) override
    {
        return pollReceive(filterTag, buffer, tag, source);
    }

    // Queues a buffer from a partner, filled by the function.
    void queue(int tag, int source, const std::function<void(cCommBuffer *)> &fill = {})
    {
        cMemCommBuffer b;
        if (fill)
            fill(&b);
        inbox.push_back({tag, source, std::string(b.data() ? b.data() : "", b.payloadLength())});
    }
    // A sent buffer, ready to be unpacked.
    static std::unique_ptr<cMemCommBuffer> reader(const Buf &buf)
    {
        std::unique_ptr<cMemCommBuffer> b(new cMemCommBuffer());
        b->reserveForReceive((int)buf.bytes.size());
        memcpy(b->data(), buf.bytes.data(), buf.bytes.size());
        b->setPayloadLength((int)buf.bytes.size());
        return b;
    }
};

// Modules named in `remote` live in another partition; trace output is kept.
class PartitionApp : public TestApp
{
  public:
    std::vector<std::string> remote;
    FakeComm *comm = nullptr;
    std::string out;

    bool isModuleLocal(cModule *parent, const char *name, int index) override
    {
        for (const std::string &r : remote)
            if (r == name)
                return false;
        return true;
    }
    int getParsimProcId() override { return comm ? comm->ownPartitionId() : 0; }
    int getParsimNumPartitions() override { return comm ? comm->partitionCount() : 0; }
    void sputn(const char *s, int n) override { out.append(s, n); }
};

// The two-partition setting of most tests: this is partition 0 of
// comm.n; net.a is here, net.b (and what else is named remote) elsewhere.
struct Setting {
    PartitionApp app;
    AppScope scope{app};
    NetworkGuard guard;
    FakeComm comm;
    cParsimPartition partition;
    cScheduler *savedScheduler = nullptr;
    Net *net = nullptr;
    Handler *a = nullptr;
    cModule *b = nullptr;

    explicit Setting(std::vector<std::string> remote = {"b"})
    {
        app.remote = remote;
        app.comm = &comm;
        net = createModule<Net>("net", nullptr);
        a = createModule<Handler>("a", net);
        b = moduleTypeFor<Handler>()->create("b", net, -1, 0);
    }
    ~Setting()
    {
        ev.flushlastline();
        if (savedScheduler) {
            simulation.setScheduler(nullptr);
            simulation.setScheduler(savedScheduler);
        }
    }
    // Installs a synchronizer as the simulation's scheduler for the test.
    void install(cParsimSynchronizer *sync)
    {
        partition.attach(&simulation, &comm, sync);
        sync->attachContext(&simulation, &partition, &comm);
        savedScheduler = simulation.scheduler();
        simulation.setScheduler(nullptr);
        simulation.setScheduler(sync);
    }
};

cBasicChannel *delayChannel(double d)
{
    cBasicChannel *ch = new cBasicChannel("channel");
    ch->setDelay(d);
    return ch;
}

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

std::string unpackString(cCommBuffer *b)
{
    cvx_string s;
    b->unpack(s);
    return s.c_str();
}

}  // namespace

TEST(ParsimPartition, APlaceholderStandsInForAModuleOfAnotherPartition)
{
    Setting s;
    ASSERT_NE(nullptr, dynamic_cast<cPlaceHolderModule *>(s.b));
    EXPECT_STREQ("cPlaceHolderModule", s.b->className());
    EXPECT_FALSE(s.b->isSimple());
    link(s.a, "out", s.b, "in", delayChannel(0.1));
    link(s.b, "out", s.a, "in", delayChannel(0.2));
    s.b->addGate("spare", 'O');

    // input gates are proxies, output gates plain
    cProxyGate *pg = dynamic_cast<cProxyGate *>(s.b->gate("in"));
    ASSERT_NE(nullptr, pg);
    EXPECT_EQ(nullptr, dynamic_cast<cProxyGate *>(s.b->gate("out")));
    EXPECT_EQ(-1, pg->remoteProcId());
    std::string prefix = "remote:(procId=-1,modId=-1,gateId=-1) ";
    EXPECT_EQ(prefix + pg->cGate::info(), pg->info());
    pg->linkRemote(1, 7, 3);
    EXPECT_EQ("remote:(procId=1,modId=7,gateId=3) " + pg->cGate::info(), pg->info());
    pg->linkRemote(-1, -1, -1);

    // nothing runs inside it
    bool initialized = false, finished = false;
    s.a->onInit = [&](Handler *) { initialized = true; };
    s.a->onFinish = [&](Handler *) { finished = true; };
    EXPECT_FALSE(s.b->callInitialize(0));
    s.net->callInitialize();
    s.net->scheduleStart(0);
    s.net->callFinish();
    EXPECT_TRUE(initialized && finished);
    EXPECT_TRUE(simulation.msgQueue.empty());

    // a message can never stop at it
    cMessage *stray = new cMessage("stray");
    EXPECT_EQ("(cPlaceHolderModule)net.b: internal error: arrived() called",
              errorOf([&] { s.b->gate("spare")->deliver(stray, 0); }));
    delete stray;

    // a message for it before the gate tables are exchanged
    cContextSwitcher ctx(s.a);
    cMessage *early = new cMessage("early");
    EXPECT_EQ("(cProxyGate)net.b.in: cannot deliver message 'early': not connected to remote gate",
              errorOf([&] { s.a->send(early, "out"); }));
    delete early;

    // copied as modules are: not at all
    EXPECT_TRUE(contains(errorOf([&] { delete s.b->dup(); }), "dup() not supported by this class"));
}

// Partition 0 announces the local gates its placeholders feed on paths
// that end in a simple module here, links its proxy gates to what the
// others announce, keeps what arrives after a partner's table, and drops
// what came before it.
TEST(ParsimPartition, GateTablesConnectProxyGatesToTheGatesTheyStandFor)
{
    Setting s({"b", "c"});
    s.comm.n = 3;
    cModule *c = moduleTypeFor<Handler>()->create("c", s.net, -1, 0);
    link(s.a, "out", s.b, "in", delayChannel(0.1));
    link(s.b, "out", s.a, "in", delayChannel(0.2));
    link(s.b, "toc", c, "in", delayChannel(0.2));  // ends at a placeholder: not announced
    s.b->addGate("loose", 'O');                     // not connected: not announced
    s.a->addGate("vin", 'I', true);
    int vbase = s.a->setGateSize("vin", 2);
    s.b->addGate("vout", 'O')->connectTo(s.a->gate(vbase + 1), delayChannel(0.5));

    cNoSynchronization sync;
    s.install(&sync);
    s.comm.queue(TAG_NULLMESSAGE, 1, [](cCommBuffer *b) { b->pack(3.0); });  // left from an earlier run
    s.comm.queue(TAG_SETUP_LINKS, 1, [](cCommBuffer *b) {
        auto record = [&](int mod, int gate, const char *path, const char *name, int index) {
            b->pack(mod);
            b->pack(gate);
            b->pack(path);
            b->pack(name);
            b->pack(index);
        };
        record(7, 3, "net.b", "in", 0);
        record(8, 1, "net.a", "in", 0);
        record(9, 0, "net.nosuch", "x", 0);
        b->pack(-1);
    });
    s.comm.queue(TAG_CMESSAGE, 1, [](cCommBuffer *b) { b->pack(42); });  // this run's: kept
    s.comm.queue(TAG_SETUP_LINKS, 2, [](cCommBuffer *b) { b->pack(-1); });
    s.partition.prepareRun();

    ASSERT_EQ(2u, s.comm.sent.size());
    EXPECT_EQ(TAG_SETUP_LINKS, s.comm.sent[0].tag);
    EXPECT_EQ(1, s.comm.sent[0].peer);
    EXPECT_EQ(2, s.comm.sent[1].peer);
    EXPECT_EQ(s.comm.sent[0].bytes, s.comm.sent[1].bytes);
    auto table = FakeComm::reader(s.comm.sent[0]);
    std::vector<std::string> records;
    while (true) {
        int mod, gate, index;
        table->unpack(mod);
        if (mod == -1)
            break;
        table->unpack(gate);
        std::string path = unpackString(table.get()), name = unpackString(table.get());
        table->unpack(index);
        records.push_back(std::to_string(mod) + " " + std::to_string(gate) + " " + path + "." + name + "[" +
                          std::to_string(index) + "]");
    }
    table->checkFullyRead();
    EXPECT_EQ((std::vector<std::string>{
                  std::to_string(s.a->id()) + " " + std::to_string(s.a->gate("in")->id()) + " net.a.in[0]",
                  std::to_string(s.a->id()) + " " + std::to_string(vbase + 1) + " net.a.vin[1]"}),
              records);

    EXPECT_EQ("connecting remote gates: step 1 - broadcasting input gates...\n"
              "connecting remote gates: step 2 - collecting broadcasts sent by others...\n"
              "  processing msg from procId=1...\n"
              "    gate: net.b.in[0] - points to (procId=1 moduleId=7 gateId=3)\n"
              "    gate: net.a.in[0] - not here\n"
              "    gate: net.nosuch.x[0] - not here\n"
              "  processing msg from procId=2...\n"
              "  done.\n",
              s.app.out);
    cProxyGate *pg = check_and_cast<cProxyGate *>(s.b->gate("in"));
    EXPECT_EQ(1, pg->remoteProcId());
    EXPECT_EQ(7, pg->remoteModuleId());
    EXPECT_EQ(3, pg->remoteGateId());
    EXPECT_EQ(&s.partition, pg->partition());
    EXPECT_EQ(-1, check_and_cast<cProxyGate *>(c->gate("in"))->remoteProcId());

    cMemCommBuffer kept;
    int tag, source;
    ASSERT_TRUE(s.partition.takeEarlyBuffer(&kept, tag, source));
    EXPECT_EQ(TAG_CMESSAGE, tag);
    EXPECT_EQ(1, source);
    EXPECT_FALSE(s.partition.takeEarlyBuffer(&kept, tag, source));
    EXPECT_TRUE(s.comm.inbox.empty());
}

TEST(ParsimPartition, GateTableExchangeEdgeCases)
{
    {
        SCOPED_TRACE("a partition of its own starts at once");
        Setting s;
        s.comm.n = 1;
        cNoSynchronization sync;
        s.install(&sync);
        s.partition.connectRemoteGates();
        EXPECT_TRUE(s.comm.sent.empty());
        EXPECT_EQ("connecting remote gates: step 1 - broadcasting input gates...\n"
                  "connecting remote gates: step 2 - collecting broadcasts sent by others...\n"
                  "  done.\n",
                  s.app.out);
    }
    {
        SCOPED_TRACE("an error before a partner's table stops this run");
        Setting s;
        cNoSynchronization sync;
        s.install(&sync);
        s.comm.queue(TAG_EXCEPTION, 1, [](cCommBuffer *b) { b->pack("cannot set up"); });
        EXPECT_EQ("Error occurred in procId=1: cannot set up", errorOf([&] { s.partition.connectRemoteGates(); }));
    }
    {
        SCOPED_TRACE("the user interface asks for control back");
        Setting s;
        cNoSynchronization sync;
        s.install(&sync);
        EXPECT_EQ("connectRemoteGates() interrupted by user", errorOf([&] { s.partition.connectRemoteGates(); }));
    }
}

// A message through a connected proxy gate leaves as (moduleId, gateId,
// message) with the arrival time the link gave it; a received one reaches
// its gate from the placeholder of its sender, with its source partition.
TEST(ParsimPartition, MessagesLeaveThroughProxyGatesAndArriveFromPlaceholders)
{
    Setting s;
    link(s.a, "out", s.b, "in", delayChannel(0.1));
    cGate *bout = link(s.b, "out", s.a, "in", delayChannel(0.2));
    cNoSynchronization sync;
    s.install(&sync);
    check_and_cast<cProxyGate *>(s.b->gate("in"))->linkRemote(1, 7, 3);
    check_and_cast<cProxyGate *>(s.b->gate("in"))->setPartition(&s.partition);

    long live = cMessage::liveMessageCount();
    simulation.setSimTime(0.5);
    {
        cContextSwitcher ctx(s.a);
        s.a->send(new cMessage("hello", 5), "out");
    }
    EXPECT_EQ(live, cMessage::liveMessageCount());  // the local copy is gone
    ASSERT_EQ(1u, s.comm.sent.size());
    EXPECT_EQ(TAG_CMESSAGE, s.comm.sent[0].tag);
    EXPECT_EQ(1, s.comm.sent[0].peer);
    auto b = FakeComm::reader(s.comm.sent[0]);
    int mod, gate;
    b->unpack(mod);
    b->unpack(gate);
    std::unique_ptr<cMessage> out(check_and_cast<cMessage *>(b->unpackObject()));
    b->checkFullyRead();
    EXPECT_EQ(7, mod);
    EXPECT_EQ(3, gate);
    EXPECT_STREQ("hello", out->name());
    EXPECT_DOUBLE_EQ(0.6, out->arrivalTime());
    EXPECT_DOUBLE_EQ(0.5, out->sendingTime());
    EXPECT_TRUE(contains(s.app.out, "sending message 'hello' (for T=")) << s.app.out;

    // arriving: the link's delay was added by the sender already
    cMessage *in = new cMessage("reply");
    in->setSentFrom(nullptr, -1, 0.55);
    in->setArrivalTime(0.75);
    s.partition.deliverReceivedMessage(in, s.a->id(), s.a->gate("in")->id(), 1);
    ASSERT_EQ(in, simulation.msgQueue.peekFirst());
    EXPECT_EQ(1, in->srcProcId());
    EXPECT_EQ(s.a->id(), in->arrivalModuleId());
    EXPECT_EQ(s.a->gate("in")->id(), in->arrivalGateId());
    EXPECT_DOUBLE_EQ(0.75, in->arrivalTime());
    EXPECT_EQ(s.b, in->senderModule());
    EXPECT_EQ(bout, in->senderGate());
    EXPECT_DOUBLE_EQ(0.55, in->sendingTime());

    // for a module or gate that is not there (any longer)
    live = cMessage::liveMessageCount();
    cMessage *lost = new cMessage("lost");
    EXPECT_EQ("parallel simulation error: destination module id=999 for message \"lost\"from partition 1 "
              "does not exist (any longer)",
              errorOf([&] { s.partition.deliverReceivedMessage(lost, 999, 0, 1); }));
    lost = new cMessage("lost");
    EXPECT_EQ("parallel simulation error: destination gate 42 of module id=" + std::to_string(s.a->id()) +
                  " for message \"lost\" from partition 1 does not exist",
              errorOf([&] { s.partition.deliverReceivedMessage(lost, s.a->id(), 42, 1); }));
    EXPECT_EQ(live, cMessage::liveMessageCount());  // both were deleted
}

TEST(ParsimPartition, EndingsTravelBetweenPartitions)
{
    Setting s;
    s.comm.n = 3;
    cNoSynchronization sync;
    s.install(&sync);
    auto received = [&](int tag, const char *text) {
        cMemCommBuffer b;
        if (text)
            b.pack(text);
        try {
            s.partition.processReceivedBuffer(&b, tag, 2);
        }
        catch (cReceivedTerminationException &e) {
            return std::string("termination: ") + e.message();
        }
        catch (cReceivedException &e) {
            return std::string("error: ") + e.message();
        }
        catch (cException &e) {
            return std::string("other: ") + e.message();
        }
        return std::string("nothing");
    };
    EXPECT_EQ("termination: Terminating simulation on request from procId=2: Simulation time limit reached",
              received(TAG_TERMINATIONEXCEPTION, "Simulation time limit reached"));
    EXPECT_EQ("error: Error occurred in procId=2: boom", received(TAG_EXCEPTION, "boom"));
    EXPECT_EQ("error: Error occurred in procId=2: ", received(TAG_EXCEPTION, nullptr));
    EXPECT_EQ("other: cParsimPartition::processReceivedBuffer(): unexpected tag 77 from procId 2", received(77, ""));

    // passed on to every other partition; a partner that cannot be reached is no error
    s.comm.failFor = {1};
    cRuntimeError e("it broke");
    s.partition.broadcastError(&e);
    ASSERT_EQ(1u, s.comm.sent.size());
    EXPECT_EQ(TAG_EXCEPTION, s.comm.sent[0].tag);
    EXPECT_EQ(2, s.comm.sent[0].peer);
    EXPECT_EQ("it broke", unpackString(FakeComm::reader(s.comm.sent[0]).get()));
    s.comm.failFor.clear();
    cTerminationException t(eENDSIM);
    s.partition.broadcastTermination(&t);
    EXPECT_EQ(TAG_TERMINATIONEXCEPTION, s.comm.sent.back().tag);
    EXPECT_EQ("Simulation stopped with endSimulation()", unpackString(FakeComm::reader(s.comm.sent.back()).get()));

    s.comm.sent.clear();
    s.partition.closeDown();
    ASSERT_EQ(2u, s.comm.sent.size());
    EXPECT_EQ("Process has shut down", unpackString(FakeComm::reader(s.comm.sent[0]).get()));
    EXPECT_TRUE(s.comm.stopped);
}

//---- the null message protocol

namespace {

// net.a here, net.b in partition 1 behind links of 0.1 and 0.3 s.
struct NmpSetting : Setting {
    std::unique_ptr<cNullMessageProtocol> nmp;

    explicit NmpSetting(cNullMessageProtocol *protocol = nullptr, int partitions = 2)
    {
        comm.n = partitions;
        link(a, "out", b, "in", delayChannel(0.1));
        link(a, "out2", b, "in2", delayChannel(0.3));
        link(b, "out", a, "in", delayChannel(0.2));
        for (const char *g : {"in", "in2"}) {
            check_and_cast<cProxyGate *>(b->gate(g))->linkRemote(1, 7, 3);
            check_and_cast<cProxyGate *>(b->gate(g))->setPartition(&partition);
        }
        nmp.reset(protocol ? protocol : new cNullMessageProtocol());
        install(nmp.get());
    }
    ~NmpSetting()
    {
        nmp->endRun();
        simulation.setScheduler(nullptr);
        if (savedScheduler)
            simulation.setScheduler(savedScheduler);
        savedScheduler = nullptr;
    }
    // The events in the future event set, as "name@time".
    static std::string fes()
    {
        cMessageHeap copy(simulation.msgQueue);
        std::string text;
        while (cMessage *m = copy.getFirst()) {
            text += (text.empty() ? "" : " ") + std::string(m->name()) + "@" + t2s(m->arrivalTime());
            delete m;
        }
        return text;
    }
};

double unpackDouble(cCommBuffer *b)
{
    double d;
    b->unpack(d);
    return d;
}

}  // namespace

// At the start every partition promises each other one its lookahead, then
// blocks until their promises come.
TEST(NullMessageProtocol, StartsWithAPromiseAndBlocksOnThePartnersOne)
{
    NmpSetting s;
    s.nmp->startRun();
    EXPECT_EQ("resendEOT-1@0 EIT-1@0", NmpSetting::fes());
    EXPECT_TRUE(contains(s.app.out, "starting Null Message Protocol...\n"
                                    "  scheduling 'resend-EOT' events...\n"
                                    "  scheduling 'EIT' events...\n"
                                    "starting Link Delay Lookahead...\n"
                                    "  calculating minimum link delays...\n"
                                    "    lookahead to procId=1 is "))
        << s.app.out;
    EXPECT_DOUBLE_EQ(0.1, s.nmp->lookahead()->lookaheadTo(1));  // the smaller of 0.1 and 0.3

    EXPECT_EQ(nullptr, simulation.selectNextModule());  // nothing arrives: "interrupted"
    ASSERT_EQ(1u, s.comm.sent.size());
    EXPECT_EQ(TAG_NULLMESSAGE, s.comm.sent[0].tag);
    EXPECT_DOUBLE_EQ(0.1, unpackDouble(FakeComm::reader(s.comm.sent[0]).get()));
    EXPECT_EQ("EIT-1@0 resendEOT-1@0.05", NmpSetting::fes());
    EXPECT_TRUE(contains(s.app.out, "blocking on EIT event `EIT-1'\n")) << s.app.out;

    // the partner's promise arrives: the local event before it may run
    {
        cContextSwitcher ctx(s.a);
        s.a->scheduleAt(0.04, new cMessage("local"));
    }
    s.comm.queue(TAG_NULLMESSAGE, 1, [](cCommBuffer *b) { b->pack(0.2); });
    EXPECT_EQ(s.a, simulation.selectNextModule());
    EXPECT_EQ("local@0.04 resendEOT-1@0.05 EIT-1@0.2", NmpSetting::fes());
}

// A message carries a new promise (tag 1004) and puts the next null
// message off by laziness times the lookahead; a second one at the same
// time carries none (tag 1002).
TEST(NullMessageProtocol, MessagesCarryPromisesLazily)
{
    NmpSetting s;
    s.nmp->startRun();
    simulation.setSimTime(1.0);
    cMessage m1("m1"), m2("m2");
    s.nmp->sendOutgoingMessage(&m1, 1, 7, 3, nullptr);
    s.nmp->sendOutgoingMessage(&m2, 1, 7, 3, nullptr);
    ASSERT_EQ(2u, s.comm.sent.size());
    EXPECT_EQ(TAG_CMESSAGE_WITH_NULLMESSAGE, s.comm.sent[0].tag);
    EXPECT_DOUBLE_EQ(1.1, unpackDouble(FakeComm::reader(s.comm.sent[0]).get()));
    EXPECT_EQ(TAG_CMESSAGE, s.comm.sent[1].tag);
    // the null message due at 0 is not sent: the promise went with m1
    EXPECT_EQ(nullptr, simulation.selectNextModule());
    EXPECT_EQ(2u, s.comm.sent.size());
    EXPECT_EQ("EIT-1@0 resendEOT-1@1.05", NmpSetting::fes());

    // a promise can never be taken back
    simulation.setSimTime(0.5);
    EXPECT_EQ("cNullMessageProtocol error: attempt to decrease EOT",
              errorOf([&] { s.nmp->sendOutgoingMessage(&m1, 1, 7, 3, nullptr); }));
}

TEST(NullMessageProtocol, LookaheadComesFromTheLinksIntoOtherPartitions)
{
    {
        SCOPED_TRACE("a link without delay");
        NmpSetting s;
        link(s.a, "out3", s.b, "in3");
        check_and_cast<cProxyGate *>(s.b->gate("in3"))->linkRemote(1, 7, 4);
        EXPECT_EQ("cLinkDelayLookahead: zero delay on link from gate `net.a.out3', no lookahead for parallel simulation",
                  errorOf([&] { s.nmp->startRun(); }));
    }
    {
        SCOPED_TRACE("a partition no link leads to");
        NmpSetting s(nullptr, 3);
        s.nmp->startRun();
        EXPECT_TRUE(std::isinf(s.nmp->lookahead()->lookaheadTo(2)));
        EXPECT_TRUE(contains(s.app.out, "    lookahead to procId=2 is unlimited (no link leads there)\n")) << s.app.out;
        // one promise, once and for all
        EXPECT_EQ(nullptr, simulation.selectNextModule());
        EXPECT_EQ("EIT-1@0 EIT-2@0 resendEOT-1@0.05", NmpSetting::fes());
    }
}

// The future event set is emptied with the network, run ended or not (a
// user interface closed in the middle of a run): the protocol's own events
// go with it, and neither a new run nor the end of the protocol touches them.
TEST(NullMessageProtocol, ItsEventsMayGoWithTheFutureEventSetBeforeTheRunEnds)
{
    NmpSetting s;
    s.nmp->startRun();
    simulation.msgQueue.clear();
    s.nmp->startRun();
    EXPECT_EQ("resendEOT-1@0 EIT-1@0", NmpSetting::fes());
    simulation.msgQueue.clear();
    s.nmp->endRun();
    EXPECT_EQ("", NmpSetting::fes());
}

TEST(NullMessageProtocol, LazinessMustBePositive)
{
    PartitionApp app;
    AppScope scope(app);
    std::string dir = scratchDir("nmp-laziness");
    std::unique_ptr<cIniFile> ini(new cIniFile());
    writeFileText(dir + "/l.ini", "[General]\nparsim-nullmessageprotocol-laziness = 0\n");
    ini->readFile((dir + "/l.ini").c_str());
    app.cfg = ini.get();
    EXPECT_EQ("cNullMessageProtocol: parsim-nullmessageprotocol-laziness=0: must be greater than 0",
              errorOf([] { cNullMessageProtocol nmp; }));
    writeFileText(dir + "/l.ini", "[General]\nparsim-nullmessageprotocol-lookahead-class = cMessage\n");
    ini.reset(new cIniFile());
    ini->readFile((dir + "/l.ini").c_str());
    app.cfg = ini.get();
    EXPECT_EQ("Class \"cMessage\" is not subclassed from cNMPLookahead", errorOf([] { cNullMessageProtocol nmp; }));
    app.cfg = nullptr;
}

// A partition of its own runs to the limit like the sequential run: the
// first event at or past it runs, then the run ends.
TEST(NullMessageProtocol, APartitionOfItsOwnEndsAtTheTimeLimitLikeTheSequentialRun)
{
    NmpSetting s(nullptr, 1);
    s.nmp->setSimTimeLimit(1.0);
    s.nmp->startRun();
    std::vector<std::string> log;
    s.a->onMessage = [&](Handler *h, cMessage *m) {
        log.push_back(t2s(simTime()));
        if (simTime() < 2)
            h->scheduleAt(simTime() + 0.4, m);
        else
            delete m;
    };
    {
        cContextSwitcher ctx(s.a);
        s.a->scheduleAt(0.2, new cMessage("tick"));
    }
    Raised r = raisedBy([] {
        while (cSimpleModule *m = simulation.selectNextModule())
            simulation.doOneEvent(m);
    });
    EXPECT_EQ((std::vector<std::string>{"0.2", "0.6", "1"}), log);
    EXPECT_EQ(eSIMTIME, r.code);
    EXPECT_TRUE(s.nmp->runEndedEverywhere());
}

//---- event logs

TEST(ISPEventLog, MessagesWithAPriorityCannotBeLogged)
{
    NmpSetting s(new cISPEventLogger());
    cMessage m("prio", 0, 0, 3);
    EXPECT_EQ("cISPEventLogger: outgoing message (cMessage)prio has nonzero priority() set -- this conflicts with "
              "ISP which uses priority for its own purposes",
              errorOf([&] { s.nmp->sendOutgoingMessage(&m, 1, 7, 3, nullptr); }));
}

// The logger records the message that came from partition 1; the ideal
// protocol, replaying the record, runs local events up to it and then ends
// with the trace.
TEST(ISPEventLog, TheLoggedOrderIsReplayed)
{
    std::string dir = scratchDir("isp-log");
    char cwd[1024];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
    ASSERT_EQ(0, chdir(dir.c_str()));
    struct Back {
        const char *to;
        ~Back() { (void)!chdir(to); }
    } back{cwd};

    {
        NmpSetting s(new cISPEventLogger());
        s.nmp->startRun();
        s.comm.queue(TAG_NULLMESSAGE, 1, [](cCommBuffer *b) { b->pack(10.0); });
        s.comm.queue(TAG_CMESSAGE, 1, [&](cCommBuffer *b) {
            cMessage m("remote");
            m.setSentFrom(nullptr, -1, 0.25);
            m.setArrivalTime(0.5);
            b->pack(s.a->id());
            b->pack(s.a->gate("in")->id());
            b->packObject(&m);
        });
        cSimpleModule *next = simulation.selectNextModule();
        ASSERT_EQ(s.a, next);
        cMessage *first = simulation.msgQueue.peekFirst();
        EXPECT_STREQ("remote", first->name());
        EXPECT_EQ(0, first->priority());
        simulation.doOneEvent(next);
    }
    std::string log = readFileText(dir + "/ispeventlog-0.dat");
    ASSERT_EQ(16u, log.size());
    double t;
    int src, zero;
    memcpy(&t, log.data(), 8);
    memcpy(&src, log.data() + 8, 4);
    memcpy(&zero, log.data() + 12, 4);
    EXPECT_EQ(0.5, t);
    EXPECT_EQ(1, src);
    EXPECT_EQ(0, zero);

    NmpSetting s;  // the network and transport; the protocol under test replaces nothing of it
    cIdealSimulationProtocol ideal;
    ideal.attachContext(&simulation, &s.partition, &s.comm);
    simulation.setScheduler(nullptr);
    simulation.setScheduler(&ideal);
    ideal.startRun();
    EXPECT_TRUE(contains(s.app.out, "next expected external event: srcProcId=1 t=")) << s.app.out;
    {
        cContextSwitcher ctx(s.a);
        s.a->scheduleAt(0.2, new cMessage("local"));
    }
    cMessage *remote = new cMessage("remote");
    remote->setSentFrom(nullptr, -1, 0.25);
    remote->setArrivalTime(0.5);
    ideal.acceptReceivedMessage(remote, s.a->id(), s.a->gate("in")->id(), 1);
    EXPECT_EQ(s.a, simulation.selectNextModule());
    simulation.doOneEvent(s.a);
    Raised r = raisedBy([] { simulation.selectNextModule(); });
    EXPECT_TRUE(contains(s.app.out, "has already arrived, good!")) << s.app.out;
    EXPECT_EQ("cIdealSimulationProtocol: end of event trace file", r.message);
    ideal.endRun();
    simulation.setScheduler(nullptr);
    simulation.setScheduler(s.nmp.get());
}
