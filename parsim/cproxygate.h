// The input gate of a placeholder module: it stands for a gate in another
// partition, and a message that reaches it leaves this process.
#ifndef CORVEX_PARSIM_CPROXYGATE_H
#define CORVEX_PARSIM_CPROXYGATE_H

#include "sim/cgate.h"

class cParsimPartition;

/**
 * Unconnected (remote procId -1) until the partitions exchange their gate
 * tables at the start of a run (cParsimPartition::connectRemoteGates());
 * a message sent into an unconnected proxy gate is an error. The
 * synchronizer data is an opaque pointer handed to the synchronizer with
 * every message that goes out through this gate.
 */
class cProxyGate : public cGate
{
  private:
    cParsimPartition *partitionp = nullptr;
    int remoteProcId_ = -1;
    int remoteModuleId_ = -1;
    int remoteGateId_ = -1;
    void *synchData = nullptr;

  public:
    cProxyGate(const char *name, char type) : cGate(name, type) {}
    cProxyGate(const cProxyGate &gate);
    cProxyGate &operator=(const cProxyGate &gate);
    cProxyGate *dup() const override { return new cProxyGate(*this); }

    std::string info() const override;

    // Hands the message to the partition for sending; returns false (the
    // sender deletes its local copy).
    bool deliver(cMessage *msg, simtime_t t) override;

    void linkRemote(int procId, int moduleId, int gateId);
    cParsimPartition *partition() const { return partitionp; }
    void setPartition(cParsimPartition *seg) { partitionp = seg; }
    int remoteProcId() const { return remoteProcId_; }
    void setRemoteProcId(int procId) { remoteProcId_ = procId; }
    int remoteModuleId() const { return remoteModuleId_; }
    void setRemoteModuleId(int moduleId) { remoteModuleId_ = moduleId; }
    int remoteGateId() const { return remoteGateId_; }
    void setRemoteGateId(int gateId) { remoteGateId_ = gateId; }
    void *synchronizerData() const { return synchData; }
    void setSynchronizerData(void *data) { synchData = data; }
};

#endif
