// Transport over named pipes (POSIX FIFOs): one one-way pipe per ordered
// pair of partitions, each buffer framed by an 8-byte header.
#ifndef CORVEX_PARSIM_CNAMEDPIPECOMM_H
#define CORVEX_PARSIM_CNAMEDPIPECOMM_H

#include <poll.h>

#include <string>
#include <vector>

#include "parsim/cparsimcomm.h"

/**
 * The pipe that partition r reads and partition w writes is named
 * "<prefix>-<r>-<w>". The prefix ("parsim-namedpipecommunications-prefix",
 * default "corvex") may name a directory ("/path/dir/corvex"); otherwise the
 * pipes live in $XDG_RUNTIME_DIR or, without it, in the private directory
 * $TMPDIR/corvex-<uid> (/tmp when TMPDIR is unset). The directory must be a
 * real directory owned by this user that no one else can write; pipes are
 * created with mode 0600, and a file of that name that is not a FIFO owned
 * by this user (a symbolic link included) is an error, never opened.
 *
 * Start-up: every process first creates and opens its read pipes, then opens
 * its write pipes (retrying once a second, 60 times by default, while the
 * partner is not up yet), then waits until every partner has connected.
 * Each buffer goes out as tag and payload length (two little-endian 32-bit
 * ints) followed by the payload. Receiving visits the partners round-robin.
 * stopCommunications() says goodbye on every pipe before closing it; a
 * partner whose pipe closes without a goodbye has died, and receiving then
 * raises an error instead of waiting forever (as does waiting when every
 * partner has stopped). A send that finds the pipe
 * full reads whatever arrives meanwhile, so two partitions that send to each
 * other at once never block each other.
 */
class cNamedPipeCommunications : public cParsimCommunications
{
  private:
    struct Inbound {
        int fd = -1;
        std::string path;
        unsigned long long dev = 0, ino = 0;  // the FIFO we opened, to unlink no other file
        std::vector<char> buf;                // bytes read but not yet taken
        size_t head = 0, tail = 0;
        bool eof = false;       // the writer has closed its end
        bool finished = false;  // ... after saying goodbye
    };

    int numPartitions = 0;
    int myProcId = -1;
    std::string prefix;
    std::string dir;
    std::string base;
    int connectAttempts = 60;
    int retryIntervalMs = 1000;
    std::vector<Inbound> in;
    std::vector<int> out;
    int roundRobin = 0;
    std::vector<struct pollfd> pollScratch;

    void resolveDirectory();
    void createReadPipe(int i);
    void openWritePipe(int i);
    void awaitConnection(int i, long long deadline);
    void closeAll(bool unlinkPipes);

    // Reads what the pipe from partition i holds now, without blocking.
    void fillAvailable(int i);
    // Reads from partition i until at least n bytes are buffered; a closed pipe raises.
    void fillAtLeast(int i, size_t n);
    bool takeMessage(int i, int filterTag, cCommBuffer *buffer, int &tag);
    void waitWritable(int destination);
    [[noreturn]] void pipeClosed(int i);

  public:
    cNamedPipeCommunications();
    ~cNamedPipeCommunications() noexcept(false) override;

    // How often and how far apart a write pipe is tried before giving up
    // (default 60 times, 1000 ms); the wait for partners to connect is
    // bounded by the same amount of time per partner.
    void setConnectRetries(int attempts, int intervalMs);
    // The directory the pipes live in, and the pipe that reader reads and
    // writer writes (known after startCommunications()).
    const std::string &pipeDirectory() const { return dir; }
    std::string pipePath(int reader, int writer) const;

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
