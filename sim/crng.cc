#include "sim/cenvir.h"
#include "sim/cmodule.h"
#include "sim/crng.h"
#include "sim/csimulation.h"

cRNG *cvxRNGForStream(int k)
{
    cModule *mod = simulation.contextModule();
    return ev.rng(mod ? mod->mapRNG(k) : k);
}
