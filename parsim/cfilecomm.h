// Transport over message files in a shared directory: each buffer is one
// file, written under a temporary name and renamed when complete, so that a
// reader never sees half a message.
#ifndef CORVEX_PARSIM_CFILECOMM_H
#define CORVEX_PARSIM_CFILECOMM_H

#include <deque>
#include <string>
#include <vector>

#include "parsim/cparsimcomm.h"
#include "parsim/parsimplatform.h"

/**
 * File names: prefix + "#" + send counter (six digits at least) + "-s" +
 * sender + "-d" + receiver + "-t" + tag + ".msg". The prefix is prepended as
 * it stands, so "comm/" names a directory (which must exist). Buffers are
 * text buffers (cFileCommBuffer). Keys of [General]:
 * "parsim-filecommunications-prefix" (default "comm/"),
 * "parsim-filecommunications-read-prefix" (default "comm/read/": where read
 * files go when they are preserved) and
 * "parsim-filecommunications-preserve-read" (default false).
 *
 * A receiver takes one sender's files in counter order. Files are created
 * with mode 0600; a message file that is not a regular file owned by this
 * user (a symbolic link, a FIFO, someone else's file) is an error, never
 * followed or read. A partner that stops sending cannot be told from a slow
 * one: waitReceive() waits until the user interface asks to stop.
 */
class cFileCommunications : public cParsimCommunications
{
  private:
    struct Entry {
        std::string name;  // after the directory part of the prefix
        long long counter;
        int source;
        int tag;
    };

    int numPartitions = 0;
    int myProcId = -1;
    std::string prefix;
    std::string readPrefix;
    bool preserveRead = false;
    long long sendCounter = 0;

    std::string dir;         // directory part of the prefix ("" for the working directory)
    std::string namePrefix;  // the rest of the prefix, plus "#"
    // Names of the message files for this partition that the previous scan found.
    std::vector<std::string> previousScan;
    // Files that may be taken in this order (earliest first); see scanDirectory().
    std::deque<Entry> ready;
    parsimplatform::DirectoryWatch watch;

    bool parseName(const char *name, Entry &e) const;
    // Refills ready; returns every message file for this partition it found.
    std::vector<Entry> scanDirectory();
    void receiveFile(const Entry &e, cCommBuffer *buffer);

  public:
    cFileCommunications();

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
