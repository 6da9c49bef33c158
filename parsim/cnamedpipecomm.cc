/*
 * Moves tagged buffers between partitions over a mesh of one-way FIFOs, two for each pair of
 * processes. startCommunications() sets up the directory, the read pipes, the write pipes and the
 * greetings in that order, and sending works only once it has returned. Outgoing buffers are
 * framed and written straight to the destination's pipe, while incoming bytes pass through a byte
 * queue per partner from which takeMessage() cuts out whole frames. Both sides share those queues:
 * a send that finds its pipe full fills them, so a later receive may find messages there without
 * reading a pipe. No descriptor blocks, so waiting is done in poll() with short timeouts inside
 * retry loops.
 */
#include "parsim/cnamedpipecomm.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "parsim/cmemcommbuffer.h"
#include "parsim/parsimplatform.h"
#include "sim/cclassregister.h"
#include "sim/cconfiguration.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"

Register_Class(cNamedPipeCommunications);

using parsimplatform::errorText;
using parsimplatform::nowMillis;

namespace {

// Each frame starts with the tag in bytes 0 to 3 and the payload length in bytes 4 to 7. Frames
// have no other delimiter, so one wrong length would put the reader out of step for good.
const int HEADER_SIZE = 8;
// First frame on every pipe: (writer id, partition count) under this tag,
// so that a reader knows its partner is there and agrees on the count.
const int HELLO_TAG = 0x50585643;
// The hello is an ordinary frame with an 8-byte payload, 16 bytes in total.
const int HELLO_SIZE = HEADER_SIZE + 8;
// Last frame before a writer closes its pipe on stopCommunications(): a
// header with length -1, which no buffer can have. A pipe that closes
// without it belongs to a partition that died.
const int GOODBYE_LENGTH = -1;

// Stores the value byte by byte, lowest first, so the layout does not depend on the host's byte
// order: 258 becomes 02 01 00 00 and -1 becomes four ff bytes. The unsigned copy keeps the shifts
// well defined for negative values.
void putInt(char *p, int v)
{
    unsigned u = (unsigned)v;
    p[0] = (char)(u & 0xff);
    p[1] = (char)((u >> 8) & 0xff);
    p[2] = (char)((u >> 16) & 0xff);
    p[3] = (char)((u >> 24) & 0xff);
}

// Reverses putInt(). The bytes are read as unsigned char because a plain char of 0x80 or more
// could sign-extend and spoil the higher bytes; the top byte is widened to unsigned before the
// shift so that it cannot overflow an int.
int getInt(const char *p)
{
    const unsigned char *q = (const unsigned char *)p;
    return (int)(q[0] | (q[1] << 8) | (q[2] << 16) | ((unsigned)q[3] << 24));
}

// "error <code>: <description>", the form of system errors in this transport's messages
std::string systemError(int err)
{
    return "error " + std::to_string(err) + ": " + errorText(err);
}

// Expects st to come from lstat() or fstat(). With stat() a symbolic link to a FIFO would pass,
// since the link itself would not be seen.
bool isOwnedFifo(const struct stat &st)
{
    return S_ISFIFO(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

cNamedPipeCommunications::cNamedPipeCommunications()
{
    // The default has to be set first because ev.config() may be null, in which case nothing else
    // assigns the prefix.
    prefix = "corvex";
    if (cConfiguration *cfg = ev.config())
        prefix = cfg->getAsString("General", "parsim-namedpipecommunications-prefix", "corvex");
}

// Closes and unlinks without a goodbye, so partners that are still receiving treat this process as
// dead unless stopCommunications() ran before. After that call the lists are empty and nothing is
// left to do here.
cNamedPipeCommunications::~cNamedPipeCommunications() noexcept(false)
{
    closeAll(true);
}

// Out-of-range values are clamped, not rejected: 0 attempts become 1 and an interval of -5 becomes
// 0. Call it before startCommunications(), which uses both values; stopCommunications() also takes
// its goodbye time limit from them.
void cNamedPipeCommunications::setConnectRetries(int attempts, int intervalMs)
{
    connectAttempts = attempts < 1 ? 1 : attempts;
    retryIntervalMs = intervalMs < 0 ? 0 : intervalMs;
}

// The reader comes first in the name: partition 0 reads what partition 2 writes from "corvex-0-2".
// createReadPipe() passes its own id as reader and openWritePipe() as writer, and this swap is
// what makes both processes arrive at the same file. It relies on dir and base, which
// resolveDirectory() sets.
std::string cNamedPipeCommunications::pipePath(int reader, int writer) const
{
    return dir + "/" + base + "-" + std::to_string(reader) + "-" + std::to_string(writer);
}

// Pipes must live where no other user can create, replace or remove them.
void cNamedPipeCommunications::resolveDirectory()
{
    // The last slash separates directory from base name: "/data/run/corvex" gives "/data/run" and
    // "corvex", and "/corvex" gives "/" and "corvex". A prefix without a slash is only a base
    // name, and the directory is then chosen from the environment.
    size_t slash = prefix.rfind('/');
    bool create;
    if (slash != std::string::npos) {
        dir = slash == 0 ? "/" : prefix.substr(0, slash);
        base = prefix.substr(slash + 1);
        create = true;
    }
    else {
        base = prefix;
        // A relative value is ignored here and for TMPDIR, because partitions started in different
        // working directories would otherwise look for the pipes in different places.
        const char *xdg = getenv("XDG_RUNTIME_DIR");
        if (xdg && xdg[0] == '/') {
            dir = xdg;
            create = false;
        }
        else {
            const char *tmp = getenv("TMPDIR");
            dir = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/corvex-" + std::to_string(geteuid());
            create = true;
        }
    }
    // With a trailing slash lstat() would follow a symbolic link, and the link check below would
    // not see it. The size test keeps "/" itself from becoming empty.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    // Only the last path component is created, so its parent must exist. EEXIST is no error
    // because the partitions race to create the same directory; whatever is there is then examined
    // like a new one.
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw cRuntimeError("cNamedPipeCommunications: cannot create directory %s for the pipes: %s", dir.c_str(),
                            errorText(errno).c_str());
    struct stat st;
    const char *problem = nullptr;
    if (::lstat(dir.c_str(), &st) != 0)
        throw cRuntimeError("cNamedPipeCommunications: cannot use directory %s for the pipes: %s", dir.c_str(),
                            errorText(errno).c_str());
    // The tests run on the lstat() result, so a link is judged as a link and not by its target.
    // Mode 0755 passes, while 0775 fails because the group could write.
    if (S_ISLNK(st.st_mode))
        problem = "it is a symbolic link";
    else if (!S_ISDIR(st.st_mode))
        problem = "it is not a directory";
    else if (st.st_uid != geteuid())
        problem = "it is not owned by this user";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        problem = "other users can write it";
    if (problem)
        throw cRuntimeError("cNamedPipeCommunications: cannot use directory %s for the pipes: %s", dir.c_str(), problem);
}

void cNamedPipeCommunications::createReadPipe(int i)
{
    Inbound &p = in[i];
    p.path = pipePath(myProcId, i);
    ev.printf("cNamedPipeCommunications: creating pipe '%s' for read...\n", p.path.c_str());
    const char *what = "cNamedPipeCommunications: CreateNamedPipe operation failed";
    // A FIFO of this name may remain from an earlier run, so EEXIST leads to reuse, provided that
    // the checks below accept it.
    if (::mkfifo(p.path.c_str(), 0600) != 0 && errno != EEXIST)
        throw cRuntimeError("%s: %s", what, systemError(errno).c_str());
    struct stat st, fst;
    if (::lstat(p.path.c_str(), &st) != 0)
        throw cRuntimeError("%s: %s", what, systemError(errno).c_str());
    if (!isOwnedFifo(st))
        throw cRuntimeError("%s: %s exists but is not a FIFO owned by this user", what, p.path.c_str());
    // Non-blocking: a reader needs no writer to open, and reads never wait.
    p.fd = ::open(p.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (p.fd < 0)
        throw cRuntimeError("%s: %s", what, systemError(errno).c_str());
    // The name could point to another file by the time open() runs. Comparing device and inode of
    // the open descriptor with those seen by lstat() shows that both calls met the same FIFO.
    if (::fstat(p.fd, &fst) != 0 || fst.st_ino != st.st_ino || fst.st_dev != st.st_dev || !isOwnedFifo(fst))
        throw cRuntimeError("%s: %s was replaced while it was being opened", what, p.path.c_str());
    // Kept so that closeAll() can tell later whether the path still leads to this FIFO.
    p.dev = fst.st_dev;
    p.ino = fst.st_ino;
    ::fchmod(p.fd, 0600);
    // One reader per pipe, as a run that uses the same prefix must not share them.
    if (::flock(p.fd, LOCK_EX | LOCK_NB) != 0)
        throw cRuntimeError("%s: pipe %s is in use by another process (another run with the same prefix?)", what,
                            p.path.c_str());
    ::fcntl(p.fd, F_SETPIPE_SZ, 1048576);
    // The starting size equals the free space that fillAvailable() insists on, so the first read
    // needs no growth.
    p.buf.assign(65536, 0);
    p.head = p.tail = 0;
    p.eof = false;
}

// Tries until the partner has both created the FIFO and opened it for reading, then sends the
// hello as the very first bytes. A missing file or a missing reader is retried, while a wrong file
// type, a replaced file or a link raises at once, as waiting would not cure it.
void cNamedPipeCommunications::openWritePipe(int i)
{
    std::string path = pipePath(i, myProcId);
    ev.printf("cNamedPipeCommunications: opening pipe '%s' for write...\n", path.c_str());
    const char *what = "cNamedPipeCommunications: CreateFile operation failed";
    int lastError = 0;
    for (int attempt = 1; attempt <= connectAttempts; attempt++) {
        // With the default 60 attempts this reports attempts 5, 10 and so on up to 55.
        if (attempt % 5 == 0 && attempt < connectAttempts)
            ev.printf("retry %d of %d...\n", attempt, connectAttempts);
        struct stat st, fst;
        if (::lstat(path.c_str(), &st) == 0) {
            if (!isOwnedFifo(st))
                throw cRuntimeError("%s: %s exists but is not a FIFO owned by this user", what, path.c_str());
            // Non-blocking: fails (ENXIO) until the partner has opened its end.
            int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                // The descriptor is not yet in out[], where closeAll() would find it, so it must
                // be closed here before raising.
                if (::fstat(fd, &fst) != 0 || fst.st_ino != st.st_ino || fst.st_dev != st.st_dev || !isOwnedFifo(fst)) {
                    ::close(fd);
                    throw cRuntimeError("%s: %s was replaced while it was being opened", what, path.c_str());
                }
                // Stored before the hello is written, so that closeAll() closes it if the write
                // fails.
                out[i] = fd;
                char hello[HELLO_SIZE];
                putInt(hello, HELLO_TAG);
                putInt(hello + 4, 8);
                putInt(hello + 8, myProcId);
                putInt(hello + 12, numPartitions);
                // an empty pipe always takes a write this small
                if (::write(fd, hello, HELLO_SIZE) != HELLO_SIZE)
                    throw cRuntimeError("%s: %s", what, systemError(errno).c_str());
                return;
            }
            lastError = errno;
            if (lastError == ELOOP)
                throw cRuntimeError("%s: %s is a symbolic link: refusing to follow it", what, path.c_str());
        }
        else {
            lastError = errno;
        }
        if (attempt < connectAttempts)
            parsimplatform::sleepMillis(retryIntervalMs);
    }
    // The last error tells how far the partner got: ENOENT means its FIFO never appeared, ENXIO
    // that the FIFO exists but nobody has it open for reading.
    throw cRuntimeError("%s: %s", what, systemError(lastError).c_str());
}

// Waits until the full 16-byte hello from partition i is queued, checks it and removes it. The
// deadline is shared by all partners, so time spent on one is no longer available to the next.
void cNamedPipeCommunications::awaitConnection(int i, long long deadline)
{
    ev.printf("cNamedPipeCommunications: opening pipe from procId=%d for read...\n", i);
    const char *what = "cNamedPipeCommunications: ConnectNamedPipe operation failed";
    Inbound &p = in[i];
    while (p.tail - p.head < (size_t)HELLO_SIZE) {
        long long left = deadline - nowMillis();
        if (left <= 0)
            throw cRuntimeError("%s: procId=%d did not connect within %lld seconds", what, i,
                                (long long)connectAttempts * retryIntervalMs * (numPartitions - 1) / 1000);
        struct pollfd pfd = {p.fd, POLLIN, 0};
        // Sleeps at most a second at a time, then the loop looks at the deadline again. An
        // interrupted poll simply goes round once more.
        int rc = ::poll(&pfd, 1, (int)(left > 1000 ? 1000 : left));
        if (rc < 0 && errno != EINTR)
            throw cRuntimeError("%s: %s", what, systemError(errno).c_str());
        // A pipe that never had a writer reads as closed: read only when poll says so.
        if (rc > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR))) {
            fillAvailable(i);
            // End of file matters only while the hello is incomplete. A partner may have
            // connected, sent everything and stopped already, and its queued data must still be
            // delivered.
            if (p.eof && p.tail - p.head < (size_t)HELLO_SIZE)
                throw cRuntimeError("%s: procId=%d closed its pipe before connecting", what, i);
        }
    }
    const char *h = p.buf.data() + p.head;
    if (getInt(h) != HELLO_TAG || getInt(h + 4) != 8 || getInt(h + 8) != i)
        throw cRuntimeError("%s: unexpected data on pipe %s (not written by partition %d of this run)", what,
                            p.path.c_str(), i);
    if (getInt(h + 12) != numPartitions)
        throw cRuntimeError("%s: procId=%d was started with %d partitions, this process with %d", what, i,
                            getInt(h + 12), numPartitions);
    // Skips just the hello. Messages sent right behind it may have come in with the same read and
    // stay queued for takeMessage().
    p.head += HELLO_SIZE;
}

void cNamedPipeCommunications::startCommunications()
{
    // A positive count marks the object as started. stopCommunications() does not reset it, so a
    // second start raises even after a stop; only a failed start clears it.
    if (numPartitions > 0)
        throw cRuntimeError("cNamedPipeCommunications: already started");
    readPartitionSwitch(myProcId, numPartitions);
    ev.printf("cNamedPipeCommunications: started as process %d out of %d.\n", myProcId, numPartitions);

    // A partner that exits makes writes fail with EPIPE; without this the
    // signal would kill the process instead of raising an error.
    struct sigaction sa;
    // Replaces only the default action, so a handler that the program has installed stays in
    // force.
    if (::sigaction(SIGPIPE, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL)
        ::signal(SIGPIPE, SIG_IGN);

    resolveDirectory();
    // Both lists are indexed by partition id. The slot of this process keeps descriptor -1, which
    // the loops over the partners skip.
    in.assign(numPartitions, Inbound());
    out.assign(numPartitions, -1);
    roundRobin = 0;
    try {
        // All read ends must be open before any write end is tried. A non-blocking open for
        // writing fails until the other side reads, so processes that began with their write pipes
        // would wait for each other until the attempts ran out.
        for (int i = 0; i < numPartitions; i++)
            if (i != myProcId)
                createReadPipe(i);
        for (int i = 0; i < numPartitions; i++)
            if (i != myProcId)
                openWritePipe(i);
        // The limit grows with the number of partners: with 4 partitions and the defaults it is 60
        // * 1000 * 3 = 180000 ms. The cast makes the product 64 bits wide.
        long long deadline = nowMillis() + (long long)connectAttempts * retryIntervalMs * (numPartitions - 1);
        for (int i = 0; i < numPartitions; i++)
            if (i != myProcId)
                awaitConnection(i, deadline);
    }
    catch (...) {
        // Undoes a partial start and returns to the unstarted state, so that startCommunications()
        // may be called again.
        closeAll(true);
        numPartitions = 0;
        myProcId = -1;
        throw;
    }
}

void cNamedPipeCommunications::closeAll(bool unlinkPipes)
{
    for (int &fd : out) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    for (Inbound &p : in) {
        if (p.fd < 0)
            continue;
        // only the FIFO this process created or reused, never a file put there since
        struct stat st;
        if (unlinkPipes && ::lstat(p.path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode) &&
            (unsigned long long)st.st_dev == p.dev && (unsigned long long)st.st_ino == p.ino)
            ::unlink(p.path.c_str());
        ::close(p.fd);
        p.fd = -1;
    }
    in.clear();
    out.clear();
}

void cNamedPipeCommunications::stopCommunications()
{
    // Say goodbye on every write pipe, so that the partners know this
    // process has stopped rather than died. A partner that is gone, or that
    // does not read within the connect time, is not waited for.
    char goodbye[HEADER_SIZE];
    putInt(goodbye, 0);
    putInt(goodbye + 4, GOODBYE_LENGTH);
    // One time limit covers the goodbyes to all partners together, 60 seconds by default.
    long long deadline = nowMillis() + (long long)connectAttempts * retryIntervalMs;
    for (int i = 0; i < (int)out.size(); i++) {
        while (out[i] >= 0) {
            ssize_t n = ::write(out[i], goodbye, HEADER_SIZE);
            // Leaves the loop on success, on an error that retrying cannot cure, such as EPIPE
            // from a partner that is gone, or when time is up. The 8 bytes are below PIPE_BUF, so
            // they are written whole or not at all.
            if (n == HEADER_SIZE || (n < 0 && errno != EAGAIN && errno != EINTR) || nowMillis() > deadline)
                break;
            if (n < 0 && errno == EAGAIN) {
                try {
                    // Also takes in what partners are sending, which lets one that is stuck in a
                    // send to this process finish and then drain the full pipe.
                    waitWritable(i);
                }
                catch (cException &) {
                    break;
                }
            }
        }
    }
    closeAll(true);
}

cCommBuffer *cNamedPipeCommunications::newBuffer()
{
    return new cMemCommBuffer();
}

//---- sending

void cNamedPipeCommunications::sendBuffer(cCommBuffer *buffer, int tag, int destination)
{
    cCommBufferBase *b = dynamic_cast<cCommBufferBase *>(buffer);
    if (!b)
        throw cRuntimeError("cNamedPipeCommunications: the buffer was not made by newBuffer()");
    // Before the start and after a stop out is empty, so no destination is accepted.
    if (destination < 0 || destination >= (int)out.size() || out[destination] < 0)
        throw cRuntimeError("cNamedPipeCommunications: cannot write pipe to procId=%d: %s", destination,
                            destination == myProcId ? "it is this partition" : "no such partition");
    char header[HEADER_SIZE];
    putInt(header, tag);
    putInt(header + 4, b->payloadLength());
    struct iovec iov[2] = {{header, (size_t)HEADER_SIZE}, {b->data(), (size_t)b->payloadLength()}};
    int iovcnt = b->payloadLength() > 0 ? 2 : 1;
    struct iovec *v = iov;
    while (iovcnt > 0) {
        // Header and payload may go out in several pieces. Nothing can slip in between, because
        // each pipe has a single writing process and this loop ends only when the whole frame is
        // written or an error is raised.
        ssize_t n = ::writev(out[destination], v, iovcnt);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitWritable(destination);
                continue;
            }
            throw cRuntimeError("cNamedPipeCommunications: cannot write pipe to procId=%d: %s", destination,
                                systemError(errno).c_str());
        }
        // Steps over what was written. With a 100-byte payload and n = 50, the 8 header bytes are
        // used up first, leaving 42, so the payload pointer moves on by 42 and 58 bytes remain.
        while (iovcnt > 0 && (size_t)n >= v->iov_len) {
            n -= v->iov_len;
            v++;
            iovcnt--;
        }
        if (iovcnt > 0) {
            v->iov_base = (char *)v->iov_base + n;
            v->iov_len -= n;
        }
    }
}

// The destination's pipe is full. Until it has room, take in whatever the
// other partitions send, so that one waiting for this process to read can
// go on (and then read in turn).
void cNamedPipeCommunications::waitWritable(int destination)
{
    std::vector<struct pollfd> pfds;
    std::vector<int> source;
    pfds.push_back({out[destination], POLLOUT, 0});
    source.push_back(-1);
    for (int i = 0; i < (int)in.size(); i++) {
        // Pipes at end of file are left out because poll() would report them as hung up every time
        // and return at once, turning the wait into a busy loop.
        if (in[i].fd >= 0 && !in[i].eof) {
            pfds.push_back({in[i].fd, POLLIN, 0});
            source.push_back(i);
        }
    }
    // The state of the write pipe is not examined here. The caller tries its write again anyway,
    // and that shows whether there is room or the reader has gone.
    int rc = ::poll(pfds.data(), pfds.size(), 1000);
    if (rc < 0 && errno != EINTR)
        throw cRuntimeError("cNamedPipeCommunications: cannot write pipe to procId=%d: %s", destination,
                            systemError(errno).c_str());
    // Entry k of pfds belongs to partition source[k]. Entry 0 is the write pipe, so the loop
    // starts at 1.
    for (size_t k = 1; rc > 0 && k < pfds.size(); k++)
        if (pfds[k].revents & (POLLIN | POLLHUP | POLLERR))
            fillAvailable(source[k]);
}

//---- receiving

void cNamedPipeCommunications::fillAvailable(int i)
{
    Inbound &p = in[i];
    while (!p.eof) {
        if (p.head == p.tail)
            p.head = p.tail = 0;
        // Makes sure at least 65536 bytes are free, first by moving unread bytes to the front and
        // growing only if that is not enough. Both steps can move the data and change head, so
        // callers must keep offsets from head across this call, not pointers or absolute
        // positions.
        if (p.buf.size() - p.tail < 65536) {
            if (p.head > 0) {
                memmove(p.buf.data(), p.buf.data() + p.head, p.tail - p.head);
                p.tail -= p.head;
                p.head = 0;
            }
            if (p.buf.size() - p.tail < 65536)
                p.buf.resize(p.buf.size() * 2 > p.tail + 65536 ? p.buf.size() * 2 : p.tail + 65536);
        }
        size_t want = p.buf.size() - p.tail;
        ssize_t n = ::read(p.fd, p.buf.data() + p.tail, want);
        if (n > 0) {
            p.tail += n;
            if ((size_t)n < want)
                break;  // a pipe returns less only when it has no more
        }
        else if (n == 0) {
            p.eof = true;
        }
        else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        }
        else if (errno != EINTR) {
            throw cRuntimeError("cNamedPipeCommunications: cannot read from pipe to procId=%d: %s", i,
                                systemError(errno).c_str());
        }
    }
}

void cNamedPipeCommunications::pipeClosed(int i)
{
    throw cRuntimeError("cNamedPipeCommunications: cannot read from pipe to procId=%d: "
                        "the pipe was closed without a goodbye (the partition has exited or died)", i);
}

// Blocks until enough bytes are queued, which suits only a frame that has already begun. It raises
// if the pipe ends first, since the rest of the frame can no longer come.
void cNamedPipeCommunications::fillAtLeast(int i, size_t n)
{
    Inbound &p = in[i];
    while (p.tail - p.head < n) {
        fillAvailable(i);
        if (p.tail - p.head >= n)
            break;
        if (p.eof)
            throw cRuntimeError("cNamedPipeCommunications: ReadFile returned less data than expected "
                                "(the pipe from procId=%d was closed in the middle of a message)", i);
        struct pollfd pfd = {p.fd, POLLIN, 0};
        if (::poll(&pfd, 1, 1000) < 0 && errno != EINTR)
            throw cRuntimeError("cNamedPipeCommunications: cannot read from pipe to procId=%d: %s", i,
                                systemError(errno).c_str());
    }
}

// Takes the first message from partition i that passes the filter. A
// message that has begun to arrive is waited for: its writer is writing it.
bool cNamedPipeCommunications::takeMessage(int i, int filterTag, cCommBuffer *buffer, int &tag)
{
    Inbound &p = in[i];
    cCommBufferBase *b = static_cast<cCommBufferBase *>(buffer);
    // Walks the queued frames from the oldest. Frames that fail the filter are passed over and
    // stay where they are, so a later call with another tag still finds them in sending order.
    size_t pos = p.head;
    while (pos < p.tail) {
        if (p.tail - pos < (size_t)HEADER_SIZE) {
            // fillAtLeast() may shift the queue, so the position is kept relative to head and
            // worked out again afterwards.
            size_t offset = pos - p.head;
            fillAtLeast(i, offset + HEADER_SIZE);
            pos = p.head + offset;
        }
        int t = getInt(p.buf.data() + pos);
        int len = getInt(p.buf.data() + pos + 4);
        if (len == GOODBYE_LENGTH) {
            p.finished = true;
            // Cuts the goodbye out of the queue and goes on at the same position, so it is never
            // delivered or met again. Messages skipped before it remain available.
            memmove(p.buf.data() + pos, p.buf.data() + pos + HEADER_SIZE, p.tail - pos - HEADER_SIZE);
            p.tail -= HEADER_SIZE;
            continue;
        }
        if (len < 0 || len > INT_MAX - 16)
            throw cRuntimeError("cNamedPipeCommunications: cannot read from pipe to procId=%d: "
                                "corrupt message header (length %d)", i, len);
        bool wanted = filterTag == -1 || t == filterTag;
        size_t total = HEADER_SIZE + (size_t)len;
        // Avoids passing a large payload through the queue. It is limited to the frame at the head
        // because the queue is emptied below, which would lose any skipped frames in front.
        if (wanted && pos == p.head && p.tail - pos < total) {
            // the first message, still arriving: read the rest straight into the buffer
            b->reserveForReceive(len);
            size_t have = p.tail - pos - HEADER_SIZE;
            memcpy(b->data(), p.buf.data() + pos + HEADER_SIZE, have);
            // The frame is incomplete, so everything queued belongs to it and has just been
            // copied. The reads that follow ask for exactly the missing bytes and cannot run into
            // the next frame.
            p.head = p.tail = 0;
            while (have < (size_t)len) {
                ssize_t n = ::read(p.fd, b->data() + have, len - have);
                if (n > 0) {
                    have += n;
                    continue;
                }
                if (n == 0)
                    throw cRuntimeError("cNamedPipeCommunications: ReadFile returned less data than expected "
                                        "(the pipe from procId=%d was closed in the middle of a message)", i);
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    struct pollfd pfd = {p.fd, POLLIN, 0};
                    if (::poll(&pfd, 1, 1000) < 0 && errno != EINTR)
                        throw cRuntimeError("cNamedPipeCommunications: cannot read from pipe to procId=%d: %s", i,
                                            systemError(errno).c_str());
                }
                else if (errno != EINTR) {
                    throw cRuntimeError("cNamedPipeCommunications: cannot read from pipe to procId=%d: %s", i,
                                        systemError(errno).c_str());
                }
            }
            b->setPayloadLength(len);
            tag = t;
            return true;
        }
        if (p.tail - pos < total) {
            if (!wanted)
                return false;  // nothing past an incomplete message can be looked at yet
            // A wanted frame behind skipped ones has to be completed inside the queue, as those in
            // front must be kept.
            size_t offset = pos - p.head;
            fillAtLeast(i, offset + total);
            pos = p.head + offset;
        }
        if (wanted) {
            b->reserveForReceive(len);
            memcpy(b->data(), p.buf.data() + pos + HEADER_SIZE, len);
            b->setPayloadLength(len);
            tag = t;
            // The oldest frame is dropped by moving head. One further back is closed over instead:
            // with frames at 0, 20 and 48, taking the second moves the third to 20 and the first
            // stays untouched.
            if (pos == p.head) {
                p.head += total;
            }
            else {
                memmove(p.buf.data() + pos, p.buf.data() + pos + total, p.tail - pos - total);
                p.tail -= total;
            }
            if (p.head == p.tail)
                p.head = p.tail = 0;
            return true;
        }
        pos += total;
    }
    // Checked only after the queue has been searched, so a matching message that arrived before
    // the partner died is still handed over first.
    if (p.eof && !p.finished)
        pipeClosed(i);
    return false;
}

bool cNamedPipeCommunications::pollReceive(int filterTag, cCommBuffer *buffer, int &tag, int &source)
{
    cCommBufferBase *b = dynamic_cast<cCommBufferBase *>(buffer);
    if (!b)
        throw cRuntimeError("cNamedPipeCommunications: the buffer was not made by newBuffer()");
    // The buffer is emptied even if no message is found, so old contents do not survive an
    // unsuccessful call.
    b->clear();
    int n = (int)in.size();
    if (n == 0)
        return false;

    // one system call tells which pipes have something
    std::vector<struct pollfd> &pf = pollScratch;
    pf.resize(n);
    for (int i = 0; i < n; i++)
        pf[i] = {in[i].fd, POLLIN, 0};  // own slot has fd -1: poll skips it
    // After an interrupted poll the revents fields are still zero. No pipe then counts as
    // readable, but messages already queued are still looked at.
    if (::poll(pf.data(), pf.size(), 0) < 0 && errno != EINTR)
        throw cRuntimeError("cNamedPipeCommunications: cannot peek pipe to procId=%d: %s", (roundRobin + 1) % n,
                            systemError(errno).c_str());

    for (int k = 0; k < n; k++) {
        // With 4 partitions and roundRobin = 1 the order is 1, 2, 3, 0. The start moves on by one
        // after each delivery, so a busy partner is not always asked first.
        int i = (k + roundRobin) % n;
        if (i == myProcId)
            continue;
        Inbound &p = in[i];
        bool readable = pf[i].revents & (POLLIN | POLLHUP | POLLERR);
        // A partner with an empty queue is passed over if its pipe is quiet, or has ended after a
        // goodbye. An end without a goodbye goes on to takeMessage(), which raises the error.
        if (p.head == p.tail && (p.eof ? p.finished : !readable))
            continue;  // nothing there, or a partner that has stopped
        if (readable && !p.eof)
            fillAvailable(i);
        if (takeMessage(i, filterTag, buffer, tag)) {
            roundRobin = (roundRobin + 1) % n;
            source = i;
            return true;
        }
    }
    return false;
}

bool cNamedPipeCommunications::waitReceive(int filterTag, cCommBuffer *buffer, int &tag, int &source)
{
    std::vector<struct pollfd> pfds;
    while (!pollReceive(filterTag, buffer, tag, source)) {
        // ev.idle() runs after each unsuccessful poll, and a true result ends the wait with false,
        // leaving tag and source unset.
        if (ev.idle())
            return false;
        // sleep up to 10 ms, but wake as soon as a pipe has something
        pfds.clear();
        for (const Inbound &p : in)
            if (p.fd >= 0 && !p.eof)
                pfds.push_back({p.fd, POLLIN, 0});
        // No open pipe is left to wait for, and pollReceive() has just found nothing suitable in
        // the queues, so waiting on would never end. A job with a single partition has no partners
        // to lose and keeps sleeping until ev.idle() returns true.
        if (pfds.empty() && numPartitions > 1)
            throw cRuntimeError("cNamedPipeCommunications: every other partition has stopped: nothing more can arrive");
        if (pfds.empty())
            parsimplatform::sleepMillis(10);
        else if (::poll(pfds.data(), pfds.size(), 10) < 0 && errno != EINTR)
            throw cRuntimeError("cNamedPipeCommunications: cannot peek pipe: %s", systemError(errno).c_str());
    }
    return true;
}
