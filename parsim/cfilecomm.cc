/*
 * Exchanges messages between partitions as files in a shared directory, with sender, destination,
 * tag and a running counter in the file name. sendBuffer() writes under a .tmp name and renames it
 * to .msg, so a receiver's scan only picks up complete files. On the receiving side
 * scanDirectory() fills the ready list with files whose earlier companions are sure to have been
 * seen, and pollReceive() takes from that list and has receiveFile() load and remove the file.
 * startCommunications() must run first, since it sets the process number and partition count that
 * the names and checks depend on.
 */
#include "parsim/cfilecomm.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "parsim/cfilecommbuffer.h"
#include "sim/cclassregister.h"
#include "sim/cconfiguration.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"

Register_Class(cFileCommunications);

using parsimplatform::errorText;

cFileCommunications::cFileCommunications()
{
    prefix = "comm/";
    readPrefix = "comm/read/";
    if (cConfiguration *cfg = ev.config()) {
        prefix = cfg->getAsString("General", "parsim-filecommunications-prefix", "comm/");
        readPrefix = cfg->getAsString("General", "parsim-filecommunications-read-prefix", "comm/read/");
        preserveRead = cfg->getAsBool("General", "parsim-filecommunications-preserve-read", false);
    }
    // Splits the prefix into the directory to scan and the start of the names in it. "comm/" gives
    // "comm/" and "#"; "comm/run1" gives "comm/" and "run1#"; "run1" gives an empty directory,
    // which scanDirectory() reads as ".", and "run1#".
    size_t slash = prefix.rfind('/');
    dir = slash == std::string::npos ? std::string() : prefix.substr(0, slash + 1);
    namePrefix = (slash == std::string::npos ? prefix : prefix.substr(slash + 1)) + "#";
}

void cFileCommunications::startCommunications()
{
    readPartitionSwitch(myProcId, numPartitions);
    ev.printf("cFileCommunications: started as process %d out of %d.\n", myProcId, numPartitions);
    watch.watch(dir);
}

void cFileCommunications::stopCommunications()
{
    watch.close();
}

cCommBuffer *cFileCommunications::newBuffer()
{
    return new cFileCommBuffer();
}

// The cast yields null for a null pointer as well as for a foreign buffer class, so both end in
// this error.
static cCommBufferBase *bufferOf(cCommBuffer *buffer, const char *transport)
{
    cCommBufferBase *b = dynamic_cast<cCommBufferBase *>(buffer);
    if (!b)
        throw cRuntimeError("%s: the buffer was not made by newBuffer()", transport);
    return b;
}

// Callers pass the result of fstat() on an open descriptor, so the test applies to the very file
// being used, even if its name is pointed elsewhere meanwhile.
static bool isOwnedRegularFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

void cFileCommunications::sendBuffer(cCommBuffer *buffer, int tag, int destination)
{
    cCommBufferBase *b = bufferOf(buffer, "cFileCommunications");
    if (destination < 0 || destination >= numPartitions)
        throw cRuntimeError("cFileCommunications: cannot send to procId=%d: no such partition (%d partitions)",
                            destination, numPartitions);

    char counter[32];
    // At least six digits, more once the counter needs them. The counter is shared by all
    // destinations, so one receiver may see gaps, but the numbers from a sender still rise.
    // Counter 12 from process 0 to process 1 with tag 1002 gives "#000012-s0-d1-t1002" after the
    // prefix.
    snprintf(counter, sizeof(counter), "%.6lld", sendCounter++);
    std::string base = prefix + "#" + counter + "-s" + std::to_string(myProcId) + "-d" +
                       std::to_string(destination) + "-t" + std::to_string(tag);
    std::string tmpname = base + ".tmp";
    std::string msgname = base + ".msg";

    // O_NOFOLLOW: a symbolic link planted under this name is refused, not
    // followed; O_NONBLOCK: a FIFO there cannot block the open.
    int fd = ::open(tmpname.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        throw cRuntimeError("cFileCommunications: cannot open %s for write: %s", tmpname.c_str(), errorText(errno).c_str());
    struct stat st;
    if (fstat(fd, &st) != 0 || !isOwnedRegularFile(st)) {
        ::close(fd);
        throw cRuntimeError("cFileCommunications: cannot open %s for write: "
                            "it exists but is not a regular file owned by this user", tmpname.c_str());
    }
    const char *p = b->data();
    size_t left = b->payloadLength();
    // write() may take only part of the data, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // errno is saved first because close() may overwrite it.
            int err = n < 0 ? errno : EIO;
            ::close(fd);
            throw cRuntimeError("cFileCommunications: cannot write %s: %s", tmpname.c_str(), errorText(err).c_str());
        }
        p += n;
        left -= n;
    }
    // Some file systems report a failed write only at close, so this result is checked before the
    // file is published.
    if (::close(fd) != 0)
        throw cRuntimeError("cFileCommunications: cannot close %s after writing: %s", tmpname.c_str(), errorText(errno).c_str());
    // Renaming within a directory is atomic: the .msg name appears with the complete contents
    // behind it.
    if (::rename(tmpname.c_str(), msgname.c_str()) != 0)
        throw cRuntimeError("cFileCommunications: cannot rename %s to %s: %s", tmpname.c_str(), msgname.c_str(),
                            errorText(errno).c_str());
}

// A non-negative decimal number at *p, advancing p.
static bool readNumber(const char *&p, long long &v)
{
    // At least one digit is required, so an empty field makes the name invalid.
    if (*p < '0' || *p > '9')
        return false;
    v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        // Tested after each digit, which stops long digit runs well before v could overflow a long
        // long.
        if (v > (long long)INT_MAX * 1000)
            return false;
    }
    return true;
}

// Advances p only on a match. strncmp() stops at the end of the name, so a short name isn't read
// past its terminator.
static bool expect(const char *&p, const char *s)
{
    size_t n = strlen(s);
    if (strncmp(p, s, n) != 0)
        return false;
    p += n;
    return true;
}

bool cFileCommunications::parseName(const char *name, Entry &e) const
{
    const char *p = name;
    long long counter, source, dest, tag;
    if (!expect(p, namePrefix.c_str()) || !readNumber(p, counter) || !expect(p, "-s") || !readNumber(p, source) ||
        !expect(p, "-d") || !readNumber(p, dest) || !expect(p, "-t"))
        return false;
    // Tags may be negative, as in "-t-5.msg", while readNumber() takes digits only, so the sign is
    // handled apart.
    bool negtag = *p == '-';
    if (negtag)
        p++;
    if (!readNumber(p, tag) || strcmp(p, ".msg") != 0)
        return false;
    if (dest != myProcId || source > INT_MAX || tag > INT_MAX)
        return false;
    e.name = name;
    e.counter = counter;
    e.source = (int)source;
    e.tag = (int)(negtag ? -tag : tag);
    return true;
}

// One scan of the directory. A sender renames its files in counter order,
// but a directory listing may miss entries added while it runs, so a file
// can show up before an earlier one of the same sender. A file seen by the
// previous scan, however, existed before this scan began, and so did every
// earlier file of its sender: those are all in this scan. Hence the files
// that are safe to take are, per sender, those up to the latest one that
// the previous scan also saw.
std::vector<cFileCommunications::Entry> cFileCommunications::scanDirectory()
{
    std::vector<Entry> found;
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        throw cRuntimeError("cFileCommunications: cannot read directory %s: %s", dir.empty() ? "." : dir.c_str(),
                            errorText(errno).c_str());
    while (struct dirent *de = readdir(d)) {
        Entry e;
        if (parseName(de->d_name, e))
            found.push_back(std::move(e));
    }
    closedir(d);

    // Compares counters as numbers; the name settles ties between senders, which count
    // independently.
    std::sort(found.begin(), found.end(), [](const Entry &a, const Entry &b) {
        return a.counter != b.counter ? a.counter < b.counter : a.name < b.name;
    });
    // binary_search needs name order, and the list was stored in counter order. The two differ
    // once the digits grow: "1000000" sorts before "999999".
    std::sort(previousScan.begin(), previousScan.end());
    std::map<int, long long> safeUpTo;
    // Example: the previous scan saw counter 7 of a sender and this one finds 5, 7 and 9. The
    // limit becomes 7, so 5 and 7 are ready while 9 waits for the next scan.
    for (const Entry &e : found)
        if (std::binary_search(previousScan.begin(), previousScan.end(), e.name))
            safeUpTo[e.source] = std::max(safeUpTo.count(e.source) ? safeUpTo[e.source] : -1, e.counter);

    // Rebuilt from scratch, so files that have left the directory drop out of the list.
    ready.clear();
    previousScan.clear();
    for (Entry &e : found) {
        // Files not ready yet are remembered too; that is what allows the next scan to release
        // them.
        previousScan.push_back(e.name);
        auto it = safeUpTo.find(e.source);
        if (it != safeUpTo.end() && e.counter <= it->second)
            ready.push_back(e);
    }
    return found;
}

void cFileCommunications::receiveFile(const Entry &e, cCommBuffer *buffer)
{
    cCommBufferBase *b = bufferOf(buffer, "cFileCommunications");
    std::string fname = dir + e.name;
    int fd = -1;
    // Up to 21 attempts with half a second between them, about ten seconds in all. A symbolic link
    // ends the loop at once, as waiting won't turn it into a message file.
    for (int attempt = 0;; attempt++) {
        fd = ::open(fname.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno == ELOOP || attempt >= 20)
            break;
        ev.printf("cFileCommunications: retrying to open file %s (previous attempt failed)\n", fname.c_str());
        parsimplatform::sleepMillis(500);
    }
    if (fd < 0 && errno == ELOOP)
        throw cRuntimeError("cFileCommunications: %s is a symbolic link, not a message file: refusing to follow it",
                            fname.c_str());
    if (fd < 0)
        throw cRuntimeError("cFileCommunications: cannot open existing file %s for read: %s", fname.c_str(),
                            errorText(errno).c_str());
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        throw cRuntimeError("cFileCommunications: cannot stat() file %s: %s", fname.c_str(), errorText(err).c_str());
    }
    if (!isOwnedRegularFile(st)) {
        ::close(fd);
        throw cRuntimeError("cFileCommunications: %s is not a regular file owned by this user: refusing to read it",
                            fname.c_str());
    }
    // The same limit as in reserveForReceive(), tested here so that the error names the file and
    // the descriptor gets closed.
    if (st.st_size > INT_MAX - 4) {
        ::close(fd);
        throw cRuntimeError("cFileCommunications: message file %s is too large", fname.c_str());
    }
    int size = (int)st.st_size;
    b->reserveForReceive(size);
    int got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, b->data() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 means the file ended before the size fstat() reported.
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            ::close(fd);
            throw cRuntimeError("cFileCommunications: cannot read %s: %s", fname.c_str(),
                                n < 0 ? errorText(err).c_str() : "file is shorter than its size");
        }
        got += (int)n;
    }
    ::close(fd);
    // Set only when all bytes have arrived; it also puts the read position at the start and writes
    // the terminator.
    b->setPayloadLength(size);

    // The file is taken away only after its contents are in the buffer. Failure to do so is an
    // error, since a file left in place would be found by a later scan and delivered again.
    if (preserveRead) {
        // read prefix + the name after the prefix ("#000012-s0-d1-t1002.msg")
        std::string newname = readPrefix + e.name.substr(namePrefix.size() - 1);
        // The substr() keeps the "#" that ends namePrefix: with "run1#" it starts at index 4.
        // rename() can't cross file systems, so the read prefix must lie on the same one as the
        // messages.
        if (::rename(fname.c_str(), newname.c_str()) != 0)
            throw cRuntimeError("cFileCommunications: cannot rename %s to %s: %s", fname.c_str(), newname.c_str(),
                                errorText(errno).c_str());
    }
    else if (::unlink(fname.c_str()) != 0) {
        throw cRuntimeError("cFileCommunications: cannot delete file %s: %s", fname.c_str(), errorText(errno).c_str());
    }
}

bool cFileCommunications::pollReceive(int filterTag, cCommBuffer *buffer, int &tag, int &source)
{
    // The buffer is emptied even when no message follows.
    bufferOf(buffer, "cFileCommunications")->clear();
    auto matches = [filterTag](const Entry &e) { return filterTag == -1 || e.tag == filterTag; };
    // A file seen for the first time becomes safe to take on the next scan,
    // so a few scans in a row take a message that has just arrived.
    for (int scan = 0;; scan++) {
        // The first match in counter order is taken. With a filter, messages with other tags stay
        // in the list, so a later message may overtake an earlier one that carries another tag.
        auto it = std::find_if(ready.begin(), ready.end(), matches);
        if (it != ready.end()) {
            // The entry is moved out before erase() makes the iterator invalid.
            Entry e = std::move(*it);
            ready.erase(it);
            receiveFile(e, buffer);
            tag = e.tag;
            source = e.source;
            return true;
        }
        // For a file that has just arrived, the first scan lists it, the second makes it ready,
        // and the next pass takes it. After three scans without success the caller gets false and
        // can poll again.
        if (scan == 3)
            return false;
        std::vector<Entry> found = scanDirectory();
        // With no matching file in the directory, another scan right away would gain nothing.
        if (std::none_of(found.begin(), found.end(), matches))
            return false;
    }
}

// Polls again after each wait, because the end of a wait doesn't mean that a matching message is
// ready. When ev.idle() returns true the wait is given up, and tag and source keep their old
// values.
bool cFileCommunications::waitReceive(int filterTag, cCommBuffer *buffer, int &tag, int &source)
{
    while (!pollReceive(filterTag, buffer, tag, source)) {
        if (ev.idle())
            return false;
        watch.wait(100);
    }
    return true;
}
