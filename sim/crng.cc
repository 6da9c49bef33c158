#include "sim/cenvir.h"
#include "sim/cmodule.h"
#include "sim/crng.h"
#include "sim/csimulation.h"

cRNG *cvxRNGForStream(int k)
{
    // A negative stream number is never mapped (it would index before the map);
    // the generator table rejects it.
    cModule *mod = simulation.contextModule();
    return ev.rng(mod && k >= 0 ? mod->mapRNG(k) : k);
}
