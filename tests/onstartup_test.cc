// Start-up actions: queued by global objects, run most recent first, once.
#include <gtest/gtest.h>

#include <string>

#include "sim/onstartup.h"

namespace {

std::string trace;

void queueLateAction()
{
    // queued while the queue is being run, as a library's registrations are
    static ExecuteOnStartup late([] { trace += "L"; });
    trace += "Q";
}

}  // namespace

TEST(ExecuteOnStartup, RunsMostRecentlyQueuedFirstThenEmptiesTheQueue)
{
    trace.clear();
    ExecuteOnStartup a([] { trace += "A"; });
    ExecuteOnStartup b([] { trace += "B"; });
    ExecuteOnStartup::executeAll();
    EXPECT_EQ(trace, "BA");
    ExecuteOnStartup::executeAll();  // nothing new queued: nothing runs
    EXPECT_EQ(trace, "BA");
    a.execute();
    EXPECT_EQ(trace, "BAA");
}

TEST(ExecuteOnStartup, ActionsQueuedWhileRunningRunToo)
{
    trace.clear();
    ExecuteOnStartup first(queueLateAction);
    ExecuteOnStartup::executeAll();
    EXPECT_EQ(trace, "QL");
    ExecuteOnStartup::executeAll();
    EXPECT_EQ(trace, "QL");
}
