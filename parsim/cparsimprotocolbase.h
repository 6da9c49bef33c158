// What the synchronization protocols share: sending a message as one
// buffer, and taking in and dispatching what arrives.
#ifndef CORVEX_PARSIM_CPARSIMPROTOCOLBASE_H
#define CORVEX_PARSIM_CPARSIMPROTOCOLBASE_H

#include "parsim/cparsimsynchr.h"

class cCommBuffer;

/**
 * A message goes out as (moduleId, gateId, message) with tag
 * TAG_CMESSAGE. Received buffers of tags the protocol does not handle
 * itself go to the partition. Every received buffer must be read to its end.
 */
class cParsimProtocolBase : public cParsimSynchronizer
{
  private:
    cCommBuffer *sendbuf = nullptr;
    cCommBuffer *recvbuf = nullptr;

  protected:
    // Buffers kept for the protocol's own sends and receives, so that a
    // message crossing partitions costs no buffer allocation: outBuffer()
    // is empty, inBuffer() holds what was received last. Not for use
    // by two things at once.
    cCommBuffer *outBuffer();
    cCommBuffer *inBuffer();

    // One buffer from the partition's early arrivals or from the transport
    // (waiting for it when wait is set); false when none came.
    bool receiveBuffer(bool wait, cCommBuffer *buffer, int &tag, int &source);

  public:
    ~cParsimProtocolBase() noexcept(false) override;
    void sendOutgoingMessage(cMessage *msg, int procId, int moduleId, int gateId, void *data) override;

    // Dispatches everything that has arrived, without waiting.
    virtual void drainIncoming();
    // Waits for one buffer, dispatches it and whatever else has arrived;
    // false when the user interface asked for control back.
    virtual bool waitIncoming();
    virtual void dispatchReceivedBuffer(cCommBuffer *buffer, int tag, int sourceProcId);
    // Hands an unpacked message to the partition for delivery (which takes it).
    virtual void acceptReceivedMessage(cMessage *msg, int moduleId, int gateId, int sourceProcId);
};

#endif
