// The exception family: error table, message prefixes, captured context, the
// cvx_error/cvx_terminate/cvx_warning helpers and the start-up check.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "sim/cdefaultlist.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmodule.h"
#include "sim/cobject.h"
#include "sim/csimulation.h"

// Builds exceptions in controlled surroundings and compares the code, the message and the captured
// module that their accessors return. ExcTestModule stands in as a module with a chosen name and
// id, and ContextScope makes it the context while an exception is constructed or thrown. The
// context is kept in the global simulation object, so a scope has to put back what it found or
// later tests would see a foreign module. Where constructing the exception ends the process, the
// test runs it in a child through EXPECT_EXIT and looks at the exit status and the standard error
// text.
class ExcTestModule : public cCompoundModule
{
  public:
    ExcTestModule(const char *name, int id)
    {
        setName(name);
        // The id is written straight into the member, so that a test can expect a fixed number
        // such as 7 from moduleID().
        mod_id = id;
    }
};

namespace {

// Makes a module the context for the lifetime of the scope.
struct ContextScope {
    cModule *prev;
    // prev is read in the initializer list, before the body replaces the context, so nested scopes
    // unwind to the module that was set before each of them.
    explicit ContextScope(cModule *mod) : prev(simulation.contextModule()) { simulation.setContextModule(mod); }
    ~ContextScope() { simulation.setContextModule(prev); }
};

// Sends standard output to standard error, where death tests look.
void stdoutToStderr()
{
    // Text still buffered must leave first; after dup2() it would come out on standard error with
    // the output under test.
    fflush(stdout);
    // This redirects descriptor 1 for the rest of the process, so it belongs inside a death test
    // statement, which runs in a child.
    dup2(2, 1);
}

// The trap below must not leave a core file behind.
void noCoreDump()
{
    // Soft and hard limit both become zero. An unprivileged process cannot raise its hard limit
    // again, so this too is for the child alone.
    struct rlimit nocore = {0, 0};
    setrlimit(RLIMIT_CORE, &nocore);
}

}  // namespace

TEST(ErrorTable, TextsByCode)
{
    struct Case { int code; const char *text; };
    // Numbers without a text, such as 18 amid used codes or -1 below them, must give an empty
    // string and not null: EXPECT_STREQ tells the two apart.
    const std::vector<Case> cases = {
        {0, "No error -- everything's fine"},
        {4, "Cannot find module interface `%s', needed to create module of type `%s' -- compile and link NED "
            "file with its definition into the program, or load it dynamically"},
        {18, ""},
        {19, "No more events -- simulation ended"},
        {26, ""},
        {30, "Simulation cancelled"},
        {34, "Simulation stopped with endSimulation()"},
        {40, "Assignment, copying, dup() not supported by this class"},
        {43, ""},
        {46, ""},
        {47, "Simulation kernel was compiled without parallel simulation support (WITH_PARSIM=no)"},
        {49, "Cannot schedule message (%s)%s to the past, t=%lg"},
        {54, "%s"},
        {56, "User error: %s"},
        {57, ""},
        {58, ""},
        {-1, ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(cvxErrorText(c.code), c.text) << c.code;
}

TEST(Exception, ConstructorsFormatCodeTextsAndFreeFormats)
{
    cException plain;
    EXPECT_EQ(plain.errorCode(), 54);
    EXPECT_STREQ(plain.message(), "");

    // The two threes are unrelated: eNUMARGS has the code 3, and the argument 3 fills the
    // placeholder in that code's text.
    cRuntimeError byCode(eNUMARGS, 3);
    EXPECT_EQ(byCode.errorCode(), 3);
    EXPECT_STREQ(byCode.message(), "Bad number of arguments, 3 expected");

    // A free format has no code of its own and reports 54, whose table text is a plain "%s".
    cRuntimeError byFormat("value %d of %s", 5, "x");
    EXPECT_EQ(byFormat.errorCode(), 54);
    EXPECT_STREQ(byFormat.message(), "value 5 of x");

    cTerminationException done(eNOMOREEVENTS);
    EXPECT_EQ(done.errorCode(), 19);
    EXPECT_STREQ(done.message(), "No more events -- simulation ended");

    cEndModuleException endModule(true);
    EXPECT_TRUE(endModule.moduleToBeDeleted());
    EXPECT_FALSE(cEndModuleException().moduleToBeDeleted());
    cStackCleanupException cleanup;
    EXPECT_EQ(cleanup.errorCode(), 54);

    // the message area is bounded: long texts are cut, not overflowed
    std::string huge(5000, 'h');
    // Of 5000 characters the first 1023 remain, which with the terminating zero make 1024 bytes.
    cRuntimeError cut("%s", huge.c_str());
    EXPECT_EQ(std::string(cut.message()), huge.substr(0, 1023));
}

TEST(Exception, ObjectPrefixDependsOnWhereTheObjectLives)
{
    ExcTestModule net("net", 7);
    cObject *own;
    {
        // The default owner at the moment of construction decides where an object lives, so it is
        // set just around the new. It is cleared again before `elsewhere` is built, which must
        // have no owning module.
        cObject::setDefaultOwner(&net);
        own = new cObject("msg");  // held by the module
        cObject::setDefaultOwner(nullptr);
    }
    cObject elsewhere("other");
    ExcTestModule otherMod("peer", 8);
    cObject *foreign;
    {
        cObject::setDefaultOwner(&otherMod);
        foreign = new cObject("m2");
        cObject::setDefaultOwner(nullptr);
    }

    struct Case { const cObject *where; cModule *context; const char *expected; };
    const std::vector<Case> cases = {
        {&net, &net, "boom"},                    // the context module itself: no prefix
        {own, &net, "(cObject)msg: boom"},       // directly under the context module: bare name
        {foreign, &net, "(cObject)peer.m2: boom"},  // elsewhere: full path
        {&elsewhere, &net, "(cObject).other: boom"},
        {&elsewhere, nullptr, "(cObject)other: boom"},  // global objects read as bare names
        {own, nullptr, "(cObject)net.msg: boom"},
        {&net, nullptr, "(ExcTestModule)net: boom"},
        {nullptr, &net, "boom"},
    };
    for (const Case &c : cases) {
        // The prefix is composed in the constructor, so the context has to be in place before
        // either exception is built.
        ContextScope scope(c.context);
        cRuntimeError byFormat(c.where, "%s", "boom");
        EXPECT_STREQ(byFormat.message(), c.expected);
        cException base(c.where, "boom");
        EXPECT_STREQ(base.message(), c.expected);
    }
    ContextScope scope(&net);
    cRuntimeError byCode(own, eCANTCOPY);
    EXPECT_EQ(byCode.errorCode(), 40);
    EXPECT_STREQ(byCode.message(), "(cObject)msg: Assignment, copying, dup() not supported by this class");
    // Both objects are deleted while their owners still exist; net and otherMod are locals that
    // last until the closing brace.
    delete own;
    delete foreign;
}

TEST(Exception, ContextIsCapturedAtConstruction)
{
    // Without a context module the id is -1 and the names are empty strings, not null.
    cRuntimeError none("x");
    EXPECT_EQ(none.moduleID(), -1);
    EXPECT_STREQ(none.moduleClassName(), "");
    EXPECT_STREQ(none.moduleFullPath(), "");

    ExcTestModule net("net", 7);
    cTerminationException *caught = nullptr;
    {
        ContextScope scope(&net);
        try {
            cvx_terminate(eENDSIM);
        }
        catch (cTerminationException &e) {
            // The thrown object is gone once the handler ends, so a copy on the heap carries the
            // captured data out of the scope.
            caught = new cTerminationException(e);
        }
    }
    ASSERT_NE(caught, nullptr);
    // the context has changed since; the copy keeps what was captured
    EXPECT_EQ(caught->moduleID(), 7);
    EXPECT_STREQ(caught->moduleClassName(), "ExcTestModule");
    EXPECT_STREQ(caught->moduleFullPath(), "net");
    cTerminationException assigned("y");
    assigned = *caught;
    EXPECT_EQ(assigned.moduleID(), 7);
    EXPECT_STREQ(assigned.message(), "Simulation stopped with endSimulation()");
    delete caught;
}

TEST(Exception, ErrorAndTerminateHelpers)
{
    try {
        // A free format passed to cvx_error() is wrapped in the text of code 56, "User error: %s".
        // cvx_terminate() below adds no such prefix and reports 54.
        cvx_error("bad value %d", 42);
        FAIL();
    }
    catch (cRuntimeError &e) {
        EXPECT_EQ(e.errorCode(), 56);
        EXPECT_STREQ(e.message(), "User error: bad value 42");
    }
    try {
        cvx_error(eNOPARAM, "rate");
        FAIL();
    }
    catch (cRuntimeError &e) {
        EXPECT_EQ(e.errorCode(), 10);
        EXPECT_STREQ(e.message(), "No module parameter called `rate'");
    }
    try {
        cvx_terminate(eENDSIM);
        FAIL();
    }
    catch (cTerminationException &e) {
        EXPECT_EQ(e.errorCode(), 34);
        EXPECT_STREQ(e.message(), "Simulation stopped with endSimulation()");
    }
    try {
        cvx_terminate("stopped at %d", 3);
        FAIL();
    }
    catch (cTerminationException &e) {
        EXPECT_EQ(e.errorCode(), 54);
        EXPECT_STREQ(e.message(), "stopped at 3");
    }
}

TEST(Exception, WarningsGoThroughTheFacadeWithTheContextModule)
{
    ExcTestModule net("net", 7);
    testing::internal::CaptureStdout();
    // No module is the context here, so the text stands alone; the warning inside the scope gets
    // "Module net: " in front.
    cvx_warning("low %s", "memory");
    {
        ContextScope scope(&net);
        cvx_warning(eNOGATE, 4);
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n<!> low memory.\n\n"
                   "\n<!> Module net: Module has no gate 4.\n\n");
}

TEST(ExceptionDeathTest, RaisedOutsideTheMainRoutineEndsTheProcess)
{
    // No throw is needed: with programRunning false the constructor itself prints the message and
    // exits with code 1. The flag is cleared in the child, so the parent's value is untouched.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            programRunning = false;
            cRuntimeError e("broken global %d", 1);
        },
        testing::ExitedWithCode(1), "<!> Error during startup/shutdown: broken global 1. Exiting.");
}

TEST(ExceptionDeathTest, DebugOnErrorsBreaksIntoTheDebugger)
{
    // The constructor raises SIGTRAP after printing both texts. "(.|\n)*" in the pattern bridges
    // the lines between them.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            noCoreDump();
            ev.debug_on_errors = true;
            cRuntimeError e("trap me");
        },
        testing::KilledBySignal(SIGTRAP),
        "RUNTIME ERROR. A cRuntimeError exception is about to be thrown,(.|\n)*<!> Error: trap me.");
}
