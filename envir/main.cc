// The program entry: set up through ev, run the chosen user interface, shut down.
#include <cstdio>

#include "sim/cenvir.h"

int main(int argc, char *argv[])
{
    programRunning = true;
    printf("Corvex discrete event simulation  (C) 2026 the Corvex developers\n");
    fflush(stdout);

    ev.setup(argc, argv);
    int exitcode = ev.run();
    ev.shutdown();

    printf("\nEnd run of Corvex\n");
    fflush(stdout);
    programRunning = false;
    return exitcode;
}
