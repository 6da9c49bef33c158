// Component type registries: module interfaces from declaration tables and
// their consistency check, module creation through module types, link types,
// functions by name and argument count, and start-up actions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/carray.h"
#include "sim/cchannel.h"
#include "sim/cfunctiontype.h"
#include "sim/cpar.h"
#include "sim/cregistrylists.h"
#include "tests/kerneltesthelpers.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ktest::Handler;
using ktest::Net;
using ktest::raisedBy;

namespace {

// Checks the registries by building small interfaces, module types, link types and functions,
// registering them, and comparing lookups, created objects and exact error texts. The registries
// are shared by the whole program, so entries carry names peculiar to these tests, and registered
// interfaces are removed at the end of the test that added them. Interfaces go first: a module
// type keeps only the name of its interface and looks it up when it creates or checks a module.
// Registration happens with no module in context, through cContextSwitcher(nullptr).
typedef cModuleInterface::DeclarationItem Decl;

// Shared by several tests, which rely on its order: parameters address (0) and rate (1), gates in
// (0) and out (1). The 'E' row ends the table, a trailing # marks a parameter const, and [] marks
// a vector gate.
Decl nodeTable[] = {
    {'P', "address", "S", 0},
    {'P', "rate", "LD#", 0},
    {'G', "in", nullptr, 'I'},
    {'G', "out[]", nullptr, 'O'},
    {'E', nullptr, nullptr, 0},
};

// Registers an interface built from a table; returns it.
cModuleInterface *registerInterface(const char *name, Decl *table)
{
    cContextSwitcher global(nullptr);
    // The constructor itself compares the table with an interface already registered under this
    // name and raises an error on a mismatch, so a conflicting table never reaches the
    // registration below.
    cModuleInterface *mi = new cModuleInterface(name, table);
    cvxRegisterModuleInterface(mi);
    return mi;
}

// Takes the entry out of the registry first and then deletes it; a name that is not registered is
// silently ignored.
void unregisterInterface(const char *name)
{
    cContextSwitcher global(nullptr);
    if (cModuleInterface *mi = findModuleInterface(name))
        delete modinterfaces->remove(mi);
}

}  // namespace

TEST(cModuleInterface, BuiltFromADeclarationTable)
{
    cModuleInterface mi("KTestNode", nodeTable);
    EXPECT_STREQ(mi.name(), "KTestNode");
    ASSERT_EQ(mi.numParams(), 2);
    ASSERT_EQ(mi.numGates(), 2);
    EXPECT_STREQ(mi.paramName(0), "address");
    EXPECT_STREQ(mi.paramType(1), "LD#");
    EXPECT_FALSE(mi.isParamConst(0));
    EXPECT_TRUE(mi.isParamConst(1));
    EXPECT_EQ(mi.findParam("rate"), 1);
    EXPECT_EQ(mi.findParam("zz"), -1);
    // The brackets are stripped from the stored name and kept as the vector flag, so lookups must
    // use the bare name: "out" is found, "out[]" is not.
    EXPECT_STREQ(mi.gateName(1), "out");
    EXPECT_EQ(mi.gateType(1), 'O');
    EXPECT_TRUE(mi.isGateVector(1));
    EXPECT_FALSE(mi.isGateVector(0));
    EXPECT_EQ(mi.findGate("out"), 1);
    EXPECT_EQ(mi.findGate("out[]"), -1);
    // out of range
    EXPECT_EQ(mi.paramName(2), nullptr);
    EXPECT_EQ(mi.paramType(-1), nullptr);
    EXPECT_FALSE(mi.isParamConst(7));
    EXPECT_EQ(mi.gateName(5), nullptr);
    // An index out of range yields 'I', which is also a valid direction, so a caller cannot detect
    // a bad index from gateType(); gateName() returns null for that.
    EXPECT_EQ(mi.gateType(5), 'I');
    EXPECT_FALSE(mi.isGateVector(-1));

    // An interface built from a name alone has no room for declarations; slots must be allocated
    // before anything is added.
    EXPECT_THAT(raisedBy([] { cModuleInterface x("x"); x.addGateDecl("g", 'I'); }).message,
                EndsWith("addGateDecl(): vector full or not yet allocated"));
    EXPECT_THAT(raisedBy([] { cModuleInterface x("x"); x.addParamDecl("p", "L"); }).message,
                EndsWith("addParamDecl(): vector full or not yet allocated"));
    // Allocation is refused once declarations exist; mi already holds two gates and two parameters
    // from its table.
    EXPECT_THAT(raisedBy([&] { mi.allocateGateDecls(4); }).message, EndsWith("allocateGateDecls(): too late, some gates already added"));
    EXPECT_THAT(raisedBy([&] { mi.allocateParamDecls(4); }).message, EndsWith("allocateParamDecls(): too late, some parameters already added"));
    EXPECT_THAT(raisedBy([&] { delete mi.dup(); }).message, EndsWith("cModuleInterface cannot copy itself!"));

    cModuleInterface manual("manual");
    // One slot is allocated, so the first gate fits, the second is refused, and the count stays at
    // 1.
    manual.allocateGateDecls(1);
    manual.addGateDecl("g", 'O', true);
    EXPECT_THAT(raisedBy([&] { manual.addGateDecl("h", 'O'); }).message, EndsWith("addGateDecl(): vector full or not yet allocated"));
    EXPECT_EQ(manual.numGates(), 1);
}

TEST(cModuleInterface, IdenticalRedeclarationReplacesDifferentOneIsRefused)
{
    cModuleInterface *first = registerInterface("KTestConsistent", nodeTable);
    EXPECT_EQ(findModuleInterface("KTestConsistent"), first);

    // the same declaration, with the allowed type letters in another order
    Decl same[] = {{'P', "address", "S", 0}, {'P', "rate", "#DL", 0}, {'G', "in", nullptr, 'I'}, {'G', "out[]", nullptr, 'O'},
                   {'E', nullptr, nullptr, 0}};
    cModuleInterface *second = registerInterface("KTestConsistent", same);
    EXPECT_EQ(findModuleInterface("KTestConsistent"), second);
    // Looking up by pointer and by name must lead to the same position, which shows that the new
    // interface took over the name instead of sitting beside an older entry.
    EXPECT_EQ(modinterfaces->find(second), modinterfaces->find("KTestConsistent"));

    const std::string prefix = "Inconsistent module interfaces (Interface..End) for `KTestConsistent': ";
    // Each table departs from nodeTable in a single respect, so exactly one check can fail. The
    // expected messages quote the name from the new table, not the registered one: `addr', not
    // `address'.
    struct Case
    {
        const char *what;
        std::vector<Decl> table;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a gate more", {{'P', "address", "S", 0}, {'P', "rate", "LD#", 0}, {'G', "in", nullptr, 'I'}, {'G', "out[]", nullptr, 'O'}, {'G', "x", nullptr, 'I'}},
         prefix + "number of gates does not match"},
        {"a parameter less", {{'P', "address", "S", 0}, {'G', "in", nullptr, 'I'}, {'G', "out[]", nullptr, 'O'}},
         prefix + "number of parameters does not match"},
        {"parameter renamed", {{'P', "addr", "S", 0}, {'P', "rate", "LD#", 0}, {'G', "in", nullptr, 'I'}, {'G', "out[]", nullptr, 'O'}},
         prefix + "names for parameter `addr' (id=0) do not match"},
        {"other allowed types", {{'P', "address", "S", 0}, {'P', "rate", "L#", 0}, {'G', "in", nullptr, 'I'}, {'G', "out[]", nullptr, 'O'}},
         prefix + "allowed types for parameter `rate' (id=1) do not match"},
        {"gate renamed", {{'P', "address", "S", 0}, {'P', "rate", "LD#", 0}, {'G', "inp", nullptr, 'I'}, {'G', "out[]", nullptr, 'O'}},
         prefix + "names for gate # `inp' (id=0) do not match"},
        {"other direction", {{'P', "address", "S", 0}, {'P', "rate", "LD#", 0}, {'G', "in", nullptr, 'O'}, {'G', "out[]", nullptr, 'O'}},
         prefix + "direction (in/out) for gate `in' (id=0) do not match"},
        {"scalar instead of vector", {{'P', "address", "S", 0}, {'P', "rate", "LD#", 0}, {'G', "in", nullptr, 'I'}, {'G', "out", nullptr, 'O'}},
         prefix + "vector/scalar type for gate `out' (id=1) do not match"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case is const while the constructor takes a modifiable table, hence the copy. The
        // terminating row left out of the cases is added here; without it the constructor would
        // read past the end.
        std::vector<Decl> table = c.table;
        table.push_back({'E', nullptr, nullptr, 0});
        EXPECT_EQ(raisedBy([&] { cModuleInterface bad("KTestConsistent", table.data()); }).message, c.message);
        // A refused declaration must leave the registered interface in place.
        EXPECT_EQ(findModuleInterface("KTestConsistent"), second);
    }
    unregisterInterface("KTestConsistent");
}

namespace {

// Allocates an object during construction, so that a test can see who owns what a module's
// constructor makes.
class KTestTyped : public cSimpleModule
{
  public:
    cMessage *made = nullptr;
    KTestTyped() { made = new cMessage("made-in-constructor"); }
};

// Factory handed to cModuleType. It only allocates; name, parent, index, gates and parameters are
// supplied by create().
cModule *makeTyped()
{
    return new KTestTyped();
}

}  // namespace

TEST(cModuleType, CreateBuildsTheModuleFromItsInterface)
{
    ktest::NetworkGuard guard;
    ktest::TestApp app;
    ktest::AppScope scope(app);
    registerInterface("KTestNode", nodeTable);
    cModuleType type("KTestTyped", "KTestNode", makeTyped);
    cModule *net = ktest::createModule<Net>("net", nullptr);
    // Drops the notes left by creating net, so that only those from type.create() are compared.
    app.notes.clear();
    cModule *m = type.create("node", net, 4, 3);
    KTestTyped *typed = check_and_cast<KTestTyped *>(m);
    EXPECT_EQ(app.notes, (std::vector<std::string>{"created net.node[3]"}));
    EXPECT_EQ(m->fullPath(), "net.node[3]");
    EXPECT_EQ(m->moduleType(), &type);
    EXPECT_EQ(m->parentModule(), net);
    EXPECT_EQ(simulation.module(m->id()), m);
    EXPECT_EQ(typed->made->owner(), m);  // what the constructor made belongs to the module
    // create() has to change the owner of new objects while the constructor runs; this and the
    // next check show that it puts the previous state back.
    EXPECT_EQ(cObject::defaultOwner(), &defaultList);
    EXPECT_EQ(simulation.contextType(), CTX_EVENT);
    // gates and parameters from the interface, in declaration order
    EXPECT_EQ(m->gate(0)->fullName(), "in");
    EXPECT_EQ(m->gate(0)->type(), 'I');
    // A vector gate of size zero still occupies its position as a placeholder, so gate indexes
    // follow the declaration order.
    EXPECT_TRUE(m->gate(1)->isZeroSizePlaceholder());
    EXPECT_EQ(m->gate(1)->type(), 'O');
    ASSERT_EQ(m->params(), 2);
    EXPECT_STREQ(m->par(0).name(), "address");
    EXPECT_EQ(m->par(0).type(), 'S');  // string parameters start empty and wait for the configuration
    EXPECT_TRUE(m->par(0).isInput());
    EXPECT_STREQ(m->par(1).name(), "rate");

    // parameter types against the declaration
    m->par("address").setStringValue("10.0.0.1");
    m->par("rate").setDoubleValue(2.5);
    EXPECT_NO_THROW(type.moduleInterface()->checkParametersOf(m));
    // Setting a disallowed type succeeds at first; 'S' is not among the letters of "LD#", and only
    // the check against the interface raises the error.
    m->par("rate").setStringValue("fast");
    EXPECT_EQ(raisedBy([&] { type.moduleInterface()->checkParametersOf(m); }).message,
              "Module declaration doesn't allow type `S' for parameter `net.node[3].rate'");
    // buildInside() makes the same check, so a module with a wrongly typed parameter is not built.
    EXPECT_EQ(raisedBy([&] { m->buildInside(); }).message, "Module declaration doesn't allow type `S' for parameter `net.node[3].rate'");

    cModuleType *copy = type.dup();
    EXPECT_STREQ(copy->name(), "KTestTyped");
    EXPECT_STREQ(copy->interfaceName(), "KTestNode");
    delete copy;
    unregisterInterface("KTestNode");
}

TEST(cModuleType, AnyTypeIsUncheckedAndMissingInterfacesAreReported)
{
    ktest::NetworkGuard guard;
    // The type "*" accepts whatever is set, shown below with a string and then a bool.
    Decl anyTable[] = {{'P', "anything", "*", 0}, {'E', nullptr, nullptr, 0}};
    registerInterface("KTestAny", anyTable);
    cModuleType type("KTestAnyType", "KTestAny", makeTyped);
    cModule *net = ktest::createModule<Net>("net", nullptr);
    cModule *m = type.create("m", net);
    m->par("anything").setStringValue("x");
    EXPECT_NO_THROW(m->buildInside());
    m->par("anything").setBoolValue(true);
    EXPECT_NO_THROW(type.moduleInterface()->checkParametersOf(m));

    // Constructing a type with an unknown interface name is accepted; the error comes when the
    // interface is first asked for.
    cModuleType orphan("KTestOrphan", "KTestNoSuchInterface", makeTyped);
    ktest::Raised r = raisedBy([&] { orphan.moduleInterface(); });
    EXPECT_EQ(r.code, eNOMODIF);
    EXPECT_THAT(r.message, HasSubstr("Cannot find module interface `KTestNoSuchInterface', needed to create module of type `KTestOrphan'"));
    unregisterInterface("KTestAny");
}

TEST(cModuleType, ReplacedInterfaceIsNotUsedAfterItIsGone)
{
    ktest::NetworkGuard guard;
    registerInterface("KTestSwap", nodeTable);
    cModuleType type("KTestSwapType", "KTestSwap", makeTyped);
    cModule *net = ktest::createModule<Net>("net", nullptr);
    type.create("before", net);  // the type now knows the interface
    cModuleInterface *replacement = registerInterface("KTestSwap", nodeTable);
    // A pointer remembered from the first create() would refer to the replaced interface. Both are
    // built from the same table, so only the pointer comparison tells them apart.
    EXPECT_EQ(type.moduleInterface(), replacement);
    cModule *after = type.create("after", net);
    EXPECT_EQ(after->gates(), 2);
    EXPECT_EQ(after->params(), 2);
    unregisterInterface("KTestSwap");
}

namespace {

// The name "d" is deliberately not the final one: the created channel holds this parameter as
// "delay".
cPar *delayFactory()
{
    cPar *p = new cPar("d");
    p->setDoubleValue(0.1);
    return p;
}
cPar *errorFactory()
{
    cPar *p = new cPar();
    p->setDoubleValue(1e-6);
    return p;
}
cPar *rateFactory()
{
    cPar *p = new cPar();
    p->setDoubleValue(9600);
    return p;
}
// A factory that returns null is a different case from having no factory, but both leave the
// channel without that parameter.
cPar *noParFactory()
{
    return nullptr;
}

}  // namespace

TEST(cLinkType, CreatesBasicChannelsWithTheFactoriesParameters)
{
    cLinkType delayOnly("KTestDelayLink", delayFactory, nullptr, nullptr);
    cChannel *ch = delayOnly.create("channel");
    cBasicChannel *basic = dynamic_cast<cBasicChannel *>(ch);
    ASSERT_NE(basic, nullptr);
    EXPECT_STREQ(ch->name(), "channel");
    EXPECT_EQ(ch->channelType(), &delayOnly);
    ASSERT_EQ(ch->parList().items(), 1);
    EXPECT_STREQ(ch->parList().get(0)->name(), "delay");
    EXPECT_EQ(basic->delay(), 0.1);
    delete ch;

    cLinkType full("KTestFullLink", delayFactory, errorFactory, rateFactory);
    ch = full.create("c");
    basic = dynamic_cast<cBasicChannel *>(ch);
    // Parameters appear in the order of the factory arguments: delay, error, datarate.
    ASSERT_EQ(ch->parList().items(), 3);
    EXPECT_STREQ(ch->parList().get(0)->name(), "delay");
    EXPECT_STREQ(ch->parList().get(1)->name(), "error");
    EXPECT_STREQ(ch->parList().get(2)->name(), "datarate");
    EXPECT_EQ(basic->error(), 1e-6);
    EXPECT_EQ(basic->datarate(), 9600);
    delete ch;

    cLinkType empty("KTestEmptyLink", noParFactory, nullptr, noParFactory);
    ch = empty.create("c");
    EXPECT_EQ(ch->findPar("delay"), -1);
    EXPECT_EQ(ch->findPar("datarate"), -1);
    delete ch;

    {
        cContextSwitcher global(nullptr);
        cvxRegisterChannelType(new cLinkType("KTestRegisteredLink", delayFactory, nullptr, nullptr));
    }
    EXPECT_NE(findLink("KTestRegisteredLink"), nullptr);
    EXPECT_EQ(findChannelType("KTestRegisteredLink"), findLink("KTestRegisteredLink"));
    EXPECT_EQ(findLink("KTestNoSuchLink"), nullptr);
    EXPECT_EQ(findModuleType("KTestNoSuchType"), nullptr);
    EXPECT_EQ(findNetwork("KTestNoSuchNetwork"), nullptr);
    EXPECT_EQ(findModuleInterface("KTestNoSuchInterface"), nullptr);
}

namespace {

double twoArgs(double a, double b)
{
    return a + b;
}
double noArgs()
{
    return 7;
}
double fourArgs(double a, double b, double c, double d)
{
    return a * b * c * d;
}

}  // namespace

TEST(cFunctionType, LookupByNameAndArgumentCount)
{
    {
        cContextSwitcher global(nullptr);
        // The argument count is taken from the signature when omitted, here 2. The next entry
        // shares the name but has count 0, and both remain, since name and count together identify
        // a function.
        cvxRegisterFunction(new cFunctionType("ktest_uniform", twoArgs));
        cvxRegisterFunction(new cFunctionType("ktest_uniform", noArgs, 0));
    }
    cFunctionType *two = findFunction("ktest_uniform", 2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->argCount(), 2);
    EXPECT_EQ(two->mathFunc2Args()(2, 3), 5);
    cFunctionType *zero = findFunction("ktest_uniform", 0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->mathFuncNoArg()(), 7);
    EXPECT_EQ(findFunction("ktest_uniform", 3), nullptr);
    EXPECT_EQ(findFunction("ktest_nothing", 2), nullptr);
    // The reverse lookup goes by address, so it finds the two-argument entry although the name is
    // shared.
    EXPECT_EQ(findFunctionByPointer((void *)twoArgs), two);

    // An explicit count must agree with the signature, otherwise the constructor raises an error.
    EXPECT_THAT(raisedBy([] { cFunctionType f("ktest_bad", twoArgs, 3); }).message,
                EndsWith("attempt to register function \"ktest_bad\" with wrong number of arguments 3, should be 2"));
    EXPECT_THAT(raisedBy([] { cFunctionType f("ktest_bad0", noArgs, 1); }).message,
                EndsWith("Register_Function() or cFunctionType: attempt to register function \"ktest_bad0\" with wrong number of arguments 1, should be 0"));
    // Each accessor serves one argument count and raises an error for others, so a function is
    // never called through a pointer of the wrong signature.
    EXPECT_THAT(raisedBy([&] { two->mathFunc1Arg(); }).message, EndsWith("mathFunc1Arg(): arg count mismatch (argc=2)"));
    EXPECT_THAT(raisedBy([&] { two->mathFuncNoArg(); }).message, EndsWith("mathFuncNoArg(): arg count mismatch (argc=2)"));
    cFunctionType four("ktest_four", fourArgs);
    EXPECT_EQ(four.argCount(), 4);
    EXPECT_EQ(four.mathFunc4Args()(1, 2, 3, 4), 24);
    EXPECT_THAT(raisedBy([&] { four.mathFunc3Args(); }).message, EndsWith("mathFunc3Args(): arg count mismatch (argc=4)"));
}

namespace {

// Lives at file scope because the start-up lambdas capture nothing and can reach only objects with
// static storage.
std::vector<std::string> startupLog;

}  // namespace

TEST(ExecuteOnStartup, RunsTheMostRecentlyQueuedFirstAndOnlyOnce)
{
    startupLog.clear();
    // Static, so the objects outlive the test body; constructing them queues the actions, A before
    // B, and they run as B, A.
    static ExecuteOnStartup first([] { startupLog.push_back("A"); });
    static ExecuteOnStartup second([] { startupLog.push_back("B"); });
    ExecuteOnStartup::executeAll();
    EXPECT_EQ(startupLog, (std::vector<std::string>{"B", "A"}));
    // The first run emptied the queue; if the actions ran again the log would grow from 2 entries
    // to 4.
    ExecuteOnStartup::executeAll();
    EXPECT_EQ(startupLog.size(), 2u);
}
