// The stand-in for a module that lives in another partition of a parallel
// run: it has the module's name, parameters and gates but no behaviour.
#ifndef CORVEX_PARSIM_CPLACEHOLDERMOD_H
#define CORVEX_PARSIM_CPLACEHOLDERMOD_H

#include "sim/cmodule.h"

/**
 * Every partition builds the whole module tree; a module placed elsewhere is
 * created as a placeholder (by class name, from the module type). Its input
 * gates are cProxyGates, through which messages leave this partition. No
 * initialization stage, finish() or activity start runs inside it, nothing
 * is built inside it, and a message can never stop at it.
 */
class cPlaceHolderModule : public cModule
{
  protected:
    // Raises an error: a message reaching a placeholder means a broken path.
    void arrived(cMessage *msg, int gateId, simtime_t t) override;

  public:
    cPlaceHolderModule() {}
    cPlaceHolderModule(const cPlaceHolderModule &mod) : cModule(mod) {}
    cPlaceHolderModule &operator=(const cPlaceHolderModule &mod);
    cPlaceHolderModule *dup() const override { return new cPlaceHolderModule(*this); }

    // Input gates are proxy gates.
    cGate *createGateObject(const char *gname, char tp) override;

    using cModule::callInitialize;
    bool callInitialize(int stage) override { return false; }
    void callFinish() override {}
    void scheduleStart(simtime_t t) override {}
};

#endif
