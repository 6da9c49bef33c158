// Output vectors: registration with the output vector manager, the checks on
// each record, the enable flag, the callback and the counters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/cclassregister.h"
#include "sim/ccomponenttype.h"
#include "sim/coutvector.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "tests/statstestutil.h"

using ::testing::HasSubstr;

namespace {

// Checks cOutVector against a recording manager that keeps what it is given in memory. The fixture
// makes a small module the context module, so vectors created in a test register under "net". The
// tests then record values and compare three views of the same calls: the entries in the manager,
// the received and stored counters, and the callback's log. Simulation time and the context module
// are global state, which is why the fixture puts them back after a test.
class VectorProbe : public cSimpleModule
{
  public:
    void handleMessage(cMessage *) override {}
};
Define_Module(VectorProbe);
ModuleInterface(VectorProbe) EndInterface
Register_ModuleInterface(VectorProbe);

// A recording application and a module "net" that is the context module
// while the test runs.
class OutVectorTest : public ::testing::Test
{
  protected:
    std::unique_ptr<StatsTestApp> app;
    cModule *mod = nullptr;

    void SetUp() override
    {
        // The application comes first because its vecmgr is where the tests look for the vectors
        // registered under the module.
        app.reset(new StatsTestApp);
        mod = findModuleType("VectorProbe")->create("net", nullptr);
        simulation.setContextModule(mod);
    }
    void TearDown() override
    {
        // The context is cleared before the network is deleted, so it is not left pointing at a
        // module that is gone. Resetting the time keeps one test's clock, such as 2.5, out of the
        // next.
        simulation.setGlobalContext();
        simulation.setSimTime(0);
        simulation.deleteNetwork();
        app.reset();
    }
    RecordingVectorManager &mgr() { return app->vecmgr; }
};

// One inner vector per callback call, holding the timestamp and the two values in that order.
struct CallbackLog {
    std::vector<std::vector<double>> calls;
};

void logRecord(void *data, simtime_t t, double v1, double v2)
{
    // data is the pointer handed to setCallback(), so it has to be a CallbackLog that outlives the
    // recording.
    static_cast<CallbackLog *>(data)->calls.push_back({t, v1, v2});
}

TEST_F(OutVectorTest, RegistersUnderTheContextModule)
{
    auto *v = new cOutVector("HopCount");
    ASSERT_EQ(mgr().vectors.size(), 1u);
    // This entry belongs to the manager, not to the vector, so it can still be read after v is
    // deleted below.
    auto *rec = mgr().vectors[0].get();
    EXPECT_EQ(rec->module, "net");
    EXPECT_EQ(rec->name, "HopCount");
    EXPECT_EQ(rec->tuple, 1);
    EXPECT_EQ(v->info(), "received 0 values, stored 0");

    simulation.setSimTime(2.5);
    // record() stamps the value with the current simulation time, 2.5, while recordWithTimestamp()
    // uses its own stamp, here 4, which may lie ahead of the clock.
    EXPECT_TRUE(v->record(3));
    EXPECT_TRUE(v->recordWithTimestamp(4, 7));
    ASSERT_EQ(rec->records.size(), 2u);
    EXPECT_EQ(rec->records[0].t, 2.5);
    EXPECT_EQ(rec->records[0].v1, 3);
    EXPECT_EQ(rec->records[1].t, 4);
    EXPECT_EQ(v->info(), "received 2 values, stored 2");

    delete v;
    EXPECT_TRUE(rec->deregistered);
}

TEST_F(OutVectorTest, EachRecordIsChecked)
{
    // every step is a record call; an error changes nothing
    struct Step {
        double t;
        // Selects the one-value or the two-value overload.
        int values;
        // Part of the expected message; an empty string means the call must succeed.
        const char *error;
        // The running total after the step, not the change made by it.
        long received;
    };
    // The rejected stamp 4 leaves both the count at 2 and the last accepted time at 5, so the
    // stamp 6 that follows brings the count to 3.
    std::vector<Step> steps = {
        {5, 2, "Bad number of arguments, 1 expected", 0},
        {5, 1, "", 1},
        {5, 1, "", 2},  // equal timestamps are fine
        {4, 1, "Cannot record data with an earlier timestamp (t=", 2},
        {6, 1, "", 3},
    };
    cOutVector v("v");
    for (const Step &s : steps) {
        SCOPED_TRACE(s.t);
        std::string err = errorOf([&] {
            if (s.values == 1)
                v.recordWithTimestamp(s.t, 1.0);
            else
                v.recordWithTimestamp(s.t, 1.0, 2.0);
        });
        if (*s.error)
            EXPECT_THAT(err, HasSubstr(s.error));
        else
            EXPECT_EQ(err, "");
        EXPECT_EQ(v.valuesReceived(), s.received);
        EXPECT_EQ(v.valuesStored(), s.received);
    }
    EXPECT_THAT(errorOf([&] { v.recordWithTimestamp(4.5, 1.0); }), HasSubstr("than the previously recorded value"));

    cOutVector pair("pair", 2);
    EXPECT_THAT(errorOf([&] { pair.record(1.0); }), HasSubstr("Bad number of arguments, 2 expected"));
    EXPECT_TRUE(pair.record(1.0, 2.0));
    // v is still registered, so the pair's entry is the last one in the manager.
    EXPECT_EQ(mgr().vectors.back()->records.back().v2, 2.0);
    EXPECT_EQ(mgr().vectors.back()->records.back().values, 2);

    EXPECT_THAT(errorOf([] { cOutVector bad("bad", 3); }),
                HasSubstr("constructor: invalid value (3) for tuple; supported values are 1 and 2"));
}

TEST_F(OutVectorTest, DisabledVectorsCountAndCallBackButStoreNothing)
{
    CallbackLog log;
    cOutVector v("v", 2);
    v.setCallback(logRecord, &log);
    v.disable();
    EXPECT_FALSE(v.isEnabled());
    // The return value says whether the record was stored, so it is false here although the value
    // is counted and the callback runs.
    EXPECT_FALSE(v.recordWithTimestamp(1, 10, 20));
    EXPECT_EQ(v.valuesReceived(), 1);
    EXPECT_EQ(v.valuesStored(), 0);
    EXPECT_TRUE(mgr().vectors[0]->records.empty());

    v.enable();
    EXPECT_TRUE(v.recordWithTimestamp(2, 11, 21));
    EXPECT_EQ(log.calls, (std::vector<std::vector<double>>{{1, 10, 20}, {2, 11, 21}}));

    cOutVector single("single");
    single.setCallback(logRecord, &log);
    single.recordWithTimestamp(3, 5);
    // A one-value record reaches the callback with 0 as its second value.
    EXPECT_EQ(log.calls.back(), (std::vector<double>{3, 5, 0}));
    single.setCallback(nullptr, nullptr);
    single.recordWithTimestamp(3, 6);
    // Still three calls, two from v and one from single, because the null callback ended the
    // logging.
    EXPECT_EQ(log.calls.size(), 3u);
}

TEST_F(OutVectorTest, ManagerMayDeclineToStore)
{
    cOutVector v("v");
    mgr().accept = false;
    EXPECT_FALSE(v.record(1));
    EXPECT_EQ(v.valuesReceived(), 1);
    EXPECT_EQ(v.valuesStored(), 0);
    mgr().accept = true;
    EXPECT_TRUE(v.record(2));
    EXPECT_EQ(v.valuesStored(), 1);
}

TEST_F(OutVectorTest, UnnamedVectorsRegisterLate)
{
    // Created by class name, the vector has no name yet, so nothing is registered at this point.
    cOutVector *v = check_and_cast<cOutVector *>(createOne("cOutVector"));
    EXPECT_EQ(v->tuple(), 1);
    EXPECT_EQ(v->info(), "(no values recorded yet)");
    v->disable();
    v->record(1);  // disabled records do not register
    EXPECT_TRUE(mgr().vectors.empty());
    v->enable();
    // The first enabled record registers the vector under its empty name. The disabled one before
    // it still counts as received, hence 2 received and 1 stored.
    v->record(2);
    ASSERT_EQ(mgr().vectors.size(), 1u);
    EXPECT_EQ(mgr().vectors[0]->name, "");
    EXPECT_EQ(v->info(), "received 2 values, stored 1");
    EXPECT_THAT(errorOf([&] { v->setName("late"); }),
                HasSubstr("setName(): changing name of an output vector after record() calls is not allowed"));
    delete v;

    cOutVector named;
    // Naming a vector that has recorded nothing registers it at once. It lands at index 1 because
    // the deleted vector's entry stays in the manager.
    named.setName("queueLength");
    ASSERT_EQ(mgr().vectors.size(), 2u);
    EXPECT_EQ(mgr().vectors[1]->name, "queueLength");
    EXPECT_EQ(mgr().vectors[1]->module, "net");
}

TEST_F(OutVectorTest, NoCopyingOrPacking)
{
    cOutVector v("v");
    EXPECT_THAT(errorOf([&] { delete v.dup(); }), HasSubstr("Assignment, copying, dup() not supported"));
    EXPECT_THAT(errorOf([&] { cOutVector c(v); }), HasSubstr("Assignment, copying, dup() not supported"));
    MemCommBuffer buf;
    EXPECT_THAT(errorOf([&] { v.netPack(&buf); }), HasSubstr("netPack() not supported"));
    EXPECT_THAT(errorOf([&] { v.netUnpack(&buf); }), HasSubstr("netUnpack(): not supported"));
}

}  // namespace
