// The program entry: set up through ev, run the chosen user interface, shut down.
#include <cstdio>
#include <exception>

#include "envir/corvexapp.h"
#include "envir/signalhandlers.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/corvexversion.h"

// The user interfaces report their own errors; whatever still escapes them is
// reported here rather than ending the process without a word.
template <class F>
static bool guarded(F f)
{
    try {
        f();
        return true;
    }
    catch (cException &e) {
        fflush(stdout);
        fprintf(stderr, "<!> Error: %s.\n", e.message());
    }
    catch (std::exception &e) {
        fflush(stdout);
        fprintf(stderr, "<!> Error: %s.\n", e.what());
    }
    return false;
}

// Called when model code has crashed the process: saves what can be saved.
static void flushOutputOnFatalSignal()
{
    if (ev.app)
        ev.app->flushResultFiles();
    fflush(stdout);
}

int main(int argc, char *argv[])
{
    FatalSignals::install(flushOutputOnFatalSignal);
    programRunning = true;
    printf("Corvex " CORVEX_VERSION_STRING " discrete event simulation  (C) 2026 the Corvex developers\n");
    fflush(stdout);

    ev.setup(argc, argv);
    int exitcode = 1;
    if (!guarded([&] { exitcode = ev.run(); }))
        exitcode = 1;
    if (!guarded([] { ev.shutdown(); }))
        exitcode = 1;

    printf("\nEnd run of Corvex\n");
    fflush(stdout);
    programRunning = false;
    return exitcode;
}
