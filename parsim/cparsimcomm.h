// The communications layer of a parallel run: partitions exchange tagged
// byte buffers through a transport chosen by class name
// ("parsim-communications-class"). Transports: message files, named pipes
// and, when built with it, MPI.
#ifndef CORVEX_PARSIM_CPARSIMCOMM_H
#define CORVEX_PARSIM_CPARSIMCOMM_H

#include <string>
#include <vector>

#include "sim/cobject.h"

class cCommBuffer;

/**
 * A transport. It is created by class name (reading its configuration in
 * the constructor), started once with startCommunications(), used for any
 * number of runs, and stopped at shut-down.
 *
 * Buffers come from newBuffer() and belong to the caller until
 * releaseBuffer(). A received buffer's payload replaces the buffer's
 * contents, with the read position at its start. Buffers from one sender
 * arrive in the order in which they were sent. A filter tag of -1 accepts
 * every tag. All failures raise cRuntimeError.
 */
class cParsimCommunications : public cPolymorphic
{
  public:
    ~cParsimCommunications() noexcept(false) override {}

    // Reads the partition id and count and connects to the other partitions.
    virtual void startCommunications() = 0;
    virtual void stopCommunications() = 0;
    virtual int partitionCount() = 0;
    virtual int ownPartitionId() = 0;

    // A new, empty buffer of the transport's encoding.
    virtual cCommBuffer *newBuffer() = 0;
    // Deletes the buffer; null is ignored.
    virtual void releaseBuffer(cCommBuffer *buffer);

    // Sends the buffer's payload; the buffer is unchanged and can be sent again.
    virtual void sendBuffer(cCommBuffer *buffer, int tag, int destination) = 0;
    // Sends to every other partition in increasing id order. A failure does
    // not stop the loop; the first one is raised after it.
    virtual void broadcast(cCommBuffer *buffer, int tag);
    // Blocks until a buffer arrives (true) or the user interface asks to stop (false).
    virtual bool waitReceive(int filterTag, cCommBuffer *buffer, int &tag, int &source) = 0;
    // Takes one waiting buffer if there is one.
    virtual bool pollReceive(int filterTag, cCommBuffer *buffer, int &tag, int &source) = 0;

    // The "-p<procId>,<numPartitions>" switch: the first argument after the
    // program name that begins with "-p", or null.
    static const char *findPartitionSwitch(int argc, char **argv);
    // Parses such a switch; unless it reads 0 <= id < count, raises the
    // invalid-switch error naming the transport class.
    static void parsePartitionSwitch(const char *transport, const char *arg, int &procId, int &numPartitions);
    // Class names of the transports built into this program.
    static std::vector<std::string> builtInTransports();

  protected:
    // Id and count from the program's command line (through ev); raises the
    // missing-switch error when there is none.
    void readPartitionSwitch(int &procId, int &numPartitions);
};

#endif
