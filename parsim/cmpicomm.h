// Transport over MPI, for partitions started together by mpirun (on one
// machine or many).
#ifndef CORVEX_PARSIM_CMPICOMM_H
#define CORVEX_PARSIM_CMPICOMM_H

#include <memory>

#include "parsim/cparsimcomm.h"

/**
 * The partition id and count are the process's rank and the size of the MPI
 * job; a "-p<procId>,<numPartitions>" switch may be given and must then
 * agree with them. Buffers are binary (cMemCommBuffer); a buffer's tag is its
 * MPI tag (0 to at least 32767). Traffic runs on a private duplicate of
 * MPI_COMM_WORLD. One sender's buffers arrive in sending order, a filter tag
 * included. A send does not wait for the receiver to take the buffer while
 * the receiver is itself sending: whatever arrives meanwhile is kept for the
 * next receive. stopCommunications() shuts MPI down (once). MPI failures
 * raise cRuntimeError naming the MPI call and MPI's error text. If a
 * partition dies, mpirun ends the whole job.
 */
class cMPICommunications : public cParsimCommunications
{
  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int numPartitions = 0;
    int myProcId = -1;
    bool started = false;
    bool stopped = false;

    void checkStarted(const char *what);
    // Receives one waiting message (any source; the filter tag or any tag)
    // into the staging queue; false when there is none.
    bool stageOne();

  public:
    cMPICommunications();
    ~cMPICommunications() noexcept(false) override;

    void startCommunications() override;
    void stopCommunications() override;
    int partitionCount() override { return numPartitions; }
    int ownPartitionId() override { return myProcId; }
    cCommBuffer *newBuffer() override;
    void sendBuffer(cCommBuffer *buffer, int tag, int destination) override;
    bool waitReceive(int filterTag, cCommBuffer *buffer, int &tag, int &source) override;
    bool pollReceive(int filterTag, cCommBuffer *buffer, int &tag, int &source) override;
};

#endif
