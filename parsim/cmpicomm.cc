#include "parsim/cmpicomm.h"

#include <mpi.h>
#include <sched.h>

#include <cstring>
#include <deque>
#include <vector>

#include "parsim/cmemcommbuffer.h"
#include "parsim/mpisession.h"
#include "parsim/parsimplatform.h"
#include "sim/cclassregister.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"

Register_Class(cMPICommunications);

struct cMPICommunications::Impl {
    MPI_Comm comm = MPI_COMM_NULL;
    struct Staged {
        int source;
        int tag;
        std::vector<char> data;
    };
    // Messages taken out of MPI while a send was waiting; they precede
    // anything of the same sender still inside MPI.
    std::deque<Staged> staged;
};

static const char *const WHO = "cMPICommunications";

static void check(int rc, const char *call)
{
    mpisession::check(rc, WHO, call);
}

cMPICommunications::cMPICommunications() : impl(new Impl)
{
}

// Without stopCommunications() MPI stays up: finalizing waits for every
// other process of the job, which must not happen on the way out of an error.
cMPICommunications::~cMPICommunications() noexcept(false)
{
}

void cMPICommunications::checkStarted(const char *what)
{
    if (!started || stopped)
        throw cRuntimeError("%s: %s: communications are not running", WHO, what);
}

void cMPICommunications::startCommunications()
{
    if (started)
        throw cRuntimeError("%s: already started", WHO);
    mpisession::initialize();
    check(MPI_Comm_dup(MPI_COMM_WORLD, &impl->comm), "MPI_Comm_dup");
    check(MPI_Comm_set_errhandler(impl->comm, MPI_ERRORS_RETURN), "MPI_Comm_set_errhandler");
    int rank = 0, size = 0;
    check(MPI_Comm_rank(impl->comm, &rank), "MPI_Comm_rank");
    check(MPI_Comm_size(impl->comm, &size), "MPI_Comm_size");
    if (const char *arg = findPartitionSwitch(ev.argCount(), ev.argVector())) {
        int id, count;
        parsePartitionSwitch(WHO, arg, id, count);
        if (id != rank || count != size)
            throw cRuntimeError("%s: switch '%s' does not match this process's place in the MPI job "
                                "(rank %d of %d): start the partitions with mpirun -n <numPartitions>, "
                                "where -p may be left out",
                                WHO, arg, rank, size);
    }
    myProcId = rank;
    numPartitions = size;
    started = true;
    ev.printf("cMPICommunications: started as process %d out of %d.\n", myProcId, numPartitions);
}

void cMPICommunications::stopCommunications()
{
    if (!started || stopped)
        return;
    stopped = true;
    impl->staged.clear();
    check(MPI_Comm_free(&impl->comm), "MPI_Comm_free");
    mpisession::finalize();
}

cCommBuffer *cMPICommunications::newBuffer()
{
    return new cMemCommBuffer();
}

bool cMPICommunications::stageOne()
{
    int flag = 0;
    MPI_Message msg;
    MPI_Status status;
    check(MPI_Improbe(MPI_ANY_SOURCE, MPI_ANY_TAG, impl->comm, &flag, &msg, &status), "MPI_Improbe");
    if (!flag)
        return false;
    int count = 0;
    check(MPI_Get_count(&status, MPI_BYTE, &count), "MPI_Get_count");
    Impl::Staged s{status.MPI_SOURCE, status.MPI_TAG, std::vector<char>(count > 0 ? count : 1)};
    check(MPI_Mrecv(s.data.data(), count, MPI_BYTE, &msg, MPI_STATUS_IGNORE), "MPI_Mrecv");
    s.data.resize(count);
    impl->staged.push_back(std::move(s));
    return true;
}

void cMPICommunications::sendBuffer(cCommBuffer *buffer, int tag, int destination)
{
    checkStarted("sendBuffer()");
    cCommBufferBase *b = dynamic_cast<cCommBufferBase *>(buffer);
    if (!b)
        throw cRuntimeError("%s: the buffer was not made by newBuffer()", WHO);
    if (destination < 0 || destination >= numPartitions)
        throw cRuntimeError("%s: cannot send to procId=%d: no such partition (%d partitions)", WHO, destination,
                            numPartitions);
    char empty = 0;
    char *data = b->data() ? b->data() : &empty;
    MPI_Request request;
    check(MPI_Isend(data, b->payloadLength(), MPI_BYTE, destination, tag, impl->comm, &request), "MPI_Isend");
    // A small buffer is done at once (MPI copies it). A large one waits for
    // the receiver to take it; meanwhile take in what others send, in case
    // the receiver is itself waiting for this process to take a large one.
    // (A nonblocking send and a test is also quicker than MPI_Send here.)
    for (int spins = 0;; spins++) {
        int done = 0;
        check(MPI_Test(&request, &done, MPI_STATUS_IGNORE), "MPI_Test");
        if (done)
            return;
        if (spins >= 16 && !stageOne() && spins >= 4096)
            sched_yield();
    }
}

bool cMPICommunications::pollReceive(int filterTag, cCommBuffer *buffer, int &tag, int &source)
{
    cCommBufferBase *b = dynamic_cast<cCommBufferBase *>(buffer);
    if (!b)
        throw cRuntimeError("%s: the buffer was not made by newBuffer()", WHO);
    b->clear();
    checkStarted("pollReceive()");
    std::deque<Impl::Staged> &staged = impl->staged;
    for (auto it = staged.begin(); it != staged.end(); ++it) {
        if (filterTag != -1 && it->tag != filterTag)
            continue;
        int n = (int)it->data.size();
        b->reserveForReceive(n);
        if (n > 0)
            memcpy(b->data(), it->data.data(), n);
        b->setPayloadLength(n);
        tag = it->tag;
        source = it->source;
        staged.erase(it);
        return true;
    }

    int flag = 0;
    MPI_Message msg;
    MPI_Status status;
    check(MPI_Improbe(MPI_ANY_SOURCE, filterTag == -1 ? MPI_ANY_TAG : filterTag, impl->comm, &flag, &msg, &status),
          "MPI_Improbe");
    if (!flag)
        return false;
    int count = 0;
    check(MPI_Get_count(&status, MPI_BYTE, &count), "MPI_Get_count");
    b->reserveForReceive(count);
    check(MPI_Mrecv(b->data(), count, MPI_BYTE, &msg, MPI_STATUS_IGNORE), "MPI_Mrecv");
    b->setPayloadLength(count);
    tag = status.MPI_TAG;
    source = status.MPI_SOURCE;
    return true;
}

bool cMPICommunications::waitReceive(int filterTag, cCommBuffer *buffer, int &tag, int &source)
{
    // Spin first (a partner's answer usually comes within microseconds),
    // give the user interface a turn every 10 ms, and after a while stop
    // hogging the processor.
    long long start = parsimplatform::nowMillis();
    long long lastIdle = start;
    for (int spins = 1; !pollReceive(filterTag, buffer, tag, source); spins++) {
        if (spins % 256 != 0)
            continue;
        long long now = parsimplatform::nowMillis();
        if (now - lastIdle >= 10) {
            lastIdle = now;
            if (ev.idle())
                return false;
        }
        if (now - start > 100)
            parsimplatform::sleepMillis(1);
        else
            sched_yield();
    }
    return true;
}
