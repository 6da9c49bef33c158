/*
 * Holds what transports share: sending one buffer to all other partitions, and reading this
 * process's partition id and the partition count from the command line. readPartitionSwitch()
 * takes the first argument that starts with -p and has parsePartitionSwitch() check it; a bad or
 * missing switch throws.
 */
#include "parsim/cparsimcomm.h"

#include <cstring>
#include <exception>

#include "sim/ccommbuffer.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"

void cParsimCommunications::releaseBuffer(cCommBuffer *buffer)
{
    delete buffer;
}

void cParsimCommunications::broadcast(cCommBuffer *buffer, int tag)
{
    int n = partitionCount();
    int self = ownPartitionId();
    std::exception_ptr first;
    for (int i = 0; i < n; i++) {
        if (i == self)
            continue;
        // A failed send does not stop the loop, so the remaining partitions still get the buffer;
        // the first cException is rethrown at the end.
        try {
            sendBuffer(buffer, tag, i);
        }
        catch (cException &) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

const char *cParsimCommunications::findPartitionSwitch(int argc, char **argv)
{
    for (int i = 1; i < argc && argv; i++)
        if (argv[i] && argv[i][0] == '-' && argv[i][1] == 'p')
            return argv[i];
    return nullptr;
}

// A decimal number, optionally negative, at *p; false when there is none
// or it does not fit in an int.
static bool parseDecimal(const char *&p, int &value)
{
    bool neg = *p == '-';
    const char *s = neg ? p + 1 : p;
    if (*s < '0' || *s > '9')
        return false;
    long long v = 0;
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + (*s++ - '0');
        // Tested after every digit, so v cannot overflow: 2147483648 is refused at its last digit.
        // On failure p and value stay unchanged.
        if (v > 2147483647LL)
            return false;
    }
    value = (int)(neg ? -v : v);
    p = s;
    return true;
}

void cParsimCommunications::parsePartitionSwitch(const char *transport, const char *arg, int &procId, int &numPartitions)
{
    int id = -1, count = 0;
    const char *p = arg + 2;
    bool ok = parseDecimal(p, id);
    if (ok && *p == ',') {
        p++;
        ok = parseDecimal(p, count);
    }
    // -p2,4 gives id 2 of 4. -p4,4 fails because ids end at count - 1, -p2 because count stays 0,
    // and -p2,4x because of the trailing text. The outputs are written only after this check.
    if (!ok || *p != '\0' || id < 0 || id >= count)
        throw cRuntimeError("%s: invalid switch '%s' -- should have the format -p<procId>,<numPartitions>",
                            transport, arg);
    procId = id;
    numPartitions = count;
}

void cParsimCommunications::readPartitionSwitch(int &procId, int &numPartitions)
{
    const char *arg = findPartitionSwitch(ev.argCount(), ev.argVector());
    if (!arg)
        throw cRuntimeError("%s: missing -p<procId>,<numPartitions> switch on the command line", className());
    parsePartitionSwitch(className(), arg, procId, numPartitions);
}

std::vector<std::string> cParsimCommunications::builtInTransports()
{
    return {"cFileCommunications", "cNamedPipeCommunications",
#ifdef CORVEX_WITH_MPI
            "cMPICommunications",
#endif
    };
}
