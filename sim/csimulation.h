// The simulation manager (being built out).
#ifndef CORVEX_SIM_CSIMULATION_H
#define CORVEX_SIM_CSIMULATION_H

#include "sim/cobject.h"

class cModule;

class cSimulation : public cObject
{
  private:
    cModule *contextmodp = nullptr;

  public:
    explicit cSimulation(const char *name) : cObject(name) {}
    cModule *contextModule() const { return contextmodp; }
    void setContextModule(cModule *p) { contextmodp = p; }
    void init() { removeFromOwnershipTree(); }
    void shutdown() {}
};

extern cSimulation simulation;

#endif
