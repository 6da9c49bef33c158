#include "sim/csimulation.h"

cSimulation simulation("simulation");
