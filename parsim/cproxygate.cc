/*
 * Diverts a message that reaches a placeholder's input gate to the partition, addressed with the
 * ids that linkRemote() stored.
 */
#include "parsim/cproxygate.h"

#include "parsim/cparsimpartition.h"
#include "sim/cexception.h"
#include "sim/cmessage.h"

cProxyGate::cProxyGate(const cProxyGate &gate) : cGate(gate)
{
}

// The remote end is the partition's business, not something a copy inherits.
cProxyGate &cProxyGate::operator=(const cProxyGate &gate)
{
    // Only the cGate part is assigned; this gate keeps its own remote ids, partition and
    // synchronizer data.
    cGate::operator=(gate);
    return *this;
}

std::string cProxyGate::info() const
{
    return "remote:(procId=" + std::to_string(remoteProcId_) + ",modId=" + std::to_string(remoteModuleId_) +
           ",gateId=" + std::to_string(remoteGateId_) + ") " + cGate::info();
}

bool cProxyGate::deliver(cMessage *msg, simtime_t t)
{
    if (remoteProcId_ == -1 || !partitionp)
        throw cRuntimeError(this, "cannot deliver message '%s': not connected to remote gate",
                            msg->name() ? msg->name() : "");
    // The arrival time is set before forwarding, because the receiving partition delivers the
    // message at the time it carries.
    msg->setArrivalTime(t);
    partitionp->forwardOutgoingMessage(msg, remoteProcId_, remoteModuleId_, remoteGateId_, synchData);
    return false;
}

void cProxyGate::linkRemote(int procId, int moduleId, int gateId)
{
    remoteProcId_ = procId;
    remoteModuleId_ = moduleId;
    remoteGateId_ = gateId;
}
