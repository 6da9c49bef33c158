// Test program entry: the kernel expects the program-running flag and the
// start-up registrations, as the real main routine provides them.
#include <gtest/gtest.h>

#include "sim/cenvir.h"
#include "sim/csimulation.h"
#include "sim/onstartup.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    programRunning = true;
    simulation.init();
    ExecuteOnStartup::executeAll();
    int rc = RUN_ALL_TESTS();
    programRunning = false;
    return rc;
}
