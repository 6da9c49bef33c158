/*
 * Makes a module that only passes messages out: its input gates are created as proxy gates, and a
 * message arriving at the module itself raises an error.
 */
#include "parsim/cplaceholdermod.h"

#include "parsim/cproxygate.h"
#include "sim/cclassregister.h"
#include "sim/cexception.h"

Register_Class(cPlaceHolderModule);

cPlaceHolderModule &cPlaceHolderModule::operator=(const cPlaceHolderModule &mod)
{
    cModule::operator=(mod);
    return *this;
}

void cPlaceHolderModule::arrived(cMessage *msg, int gateId, simtime_t t)
{
    throw cRuntimeError(this, "internal error: arrived() called");
}

cGate *cPlaceHolderModule::createGateObject(const char *gname, char tp)
{
    // Other gate types stay ordinary gates, from which paths lead back into local modules.
    if (tp == 'I')
        return new cProxyGate(gname, tp);
    return cModule::createGateObject(gname, tp);
}
