/*
 * Records the order in which messages from other partitions are executed, and replays that order
 * in a later run. The logger appends a record whenever getNextEvent() picks such a message; the
 * replaying protocol keeps the next record in nextExpected and holds back events that are not
 * earlier than it until the logged message is there. Both store the source partition in a received
 * message's priority before it is queued, and reset it to 0 when the message is handed out. A
 * replay needs the log of the same partition id in the working directory.
 */
#include "parsim/cispeventlogger.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "parsim/cparsimcomm.h"
#include "sim/cclassregister.h"
#include "sim/cconfiguration.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmessage.h"
#include "sim/csimulation.h"

Register_Class(cISPEventLogger);
Register_Class(cIdealSimulationProtocol);

std::string ispEventLogFileName(int procId)
{
    return "ispeventlog-" + std::to_string(procId) + ".dat";
}

// Records are little-endian whatever the machine's byte order.
static const int RECORD_SIZE = 16;

static void encodeRecord(const ISPEventLogRecord &r, unsigned char *out)
{
    // Shifting the bit pattern, instead of copying memory, fixes the byte order on every machine.
    // Time 1.0 from partition 2 gives 00 00 00 00 00 00 F0 3F, then 02 00 00 00, then four zero
    // bytes.
    uint64_t bits;
    memcpy(&bits, &r.t, 8);
    for (int i = 0; i < 8; i++)
        out[i] = (unsigned char)(bits >> (8 * i));
    uint32_t src = (uint32_t)r.srcProcId;
    for (int i = 0; i < 4; i++) {
        out[8 + i] = (unsigned char)(src >> (8 * i));
        out[12 + i] = 0;
    }
}

static ISPEventLogRecord decodeRecord(const unsigned char *in)
{
    // Goes from the highest byte down, undoing encodeRecord(); the last four bytes of the record
    // are ignored.
    uint64_t bits = 0;
    for (int i = 7; i >= 0; i--)
        bits = (bits << 8) | in[i];
    uint32_t src = 0;
    for (int i = 3; i >= 0; i--)
        src = (src << 8) | in[8 + i];
    ISPEventLogRecord r;
    memcpy(&r.t, &bits, 8);
    r.srcProcId = (int)src;
    return r;
}

//---- cISPEventLogger

cISPEventLogger::~cISPEventLogger() noexcept(false)
{
    // Still open only if the run ended without endRun().
    if (fout)
        fclose(fout);
}

void cISPEventLogger::startRun()
{
    cNullMessageProtocol::startRun();
    if (fout)
        fclose(fout);
    std::string fname = ispEventLogFileName(comm->ownPartitionId());
    fout = fopen(fname.c_str(), "wb");
    if (!fout)
        throw cRuntimeError("cISPEventLogger error: cannot open file `%s' for write", fname.c_str());
}

void cISPEventLogger::endRun()
{
    cNullMessageProtocol::endRun();
    if (fout) {
        // Buffered records may reach the disk only now, so a full disk can first show up in this
        // result. fout is cleared before the throw so that the destructor does not close the file
        // a second time.
        int rc = fclose(fout);
        fout = nullptr;
        if (rc != 0)
            throw cRuntimeError("cISPEventLogger error: file write failed (disk full?)");
    }
}

cMessage *cISPEventLogger::getNextEvent()
{
    cMessage *msg = cNullMessageProtocol::getNextEvent();
    // Messages with source -1 did not come from another partition and are not logged.
    if (!msg || msg->srcProcId() == -1)
        return msg;
    unsigned char record[RECORD_SIZE];
    encodeRecord(ISPEventLogRecord{msg->arrivalTime(), msg->srcProcId()}, record);
    if (!fout || fwrite(record, RECORD_SIZE, 1, fout) != 1)
        throw cRuntimeError("cISPEventLogger error: file write failed (disk full?)");
    // the heap keeps the key it inserted the message with; this is for the model's eyes
    msg->setPriority(0);
    return msg;
}

void cISPEventLogger::sendOutgoingMessage(cMessage *msg, int procId, int moduleId, int gateId, void *data)
{
    // The receiving side overwrites the priority with the sender's partition id, so a priority set
    // by the model would be lost.
    if (msg->priority() != 0)
        throw cRuntimeError("cISPEventLogger: outgoing message (%s)%s has nonzero priority() set -- this conflicts "
                            "with ISP which uses priority for its own purposes",
                            msg->className(), msg->name() ? msg->name() : "");
    if (endState != RUNNING)
        return;
    // Calls the common base directly, bypassing the null message protocol's own version, so the
    // count has to be kept here.
    cParsimProtocolBase::sendOutgoingMessage(msg, procId, moduleId, gateId, data);
    messagesSent++;  // for the summary at the end of the run
}

void cISPEventLogger::acceptReceivedMessage(cMessage *msg, int moduleId, int gateId, int sourceProcId)
{
    // Must precede the base call, since the heap orders by the key present at insertion. Messages
    // for the same time from partitions 1 and 2 are then ordered by sender, not by which one came
    // in first.
    msg->setPriority(sourceProcId);
    cNullMessageProtocol::acceptReceivedMessage(msg, moduleId, gateId, sourceProcId);
}

//---- cIdealSimulationProtocol

cIdealSimulationProtocol::cIdealSimulationProtocol()
{
    tableSize = 100000;
    if (cConfiguration *cfg = ev.config()) {
        debug = cfg->getAsBool("General", "parsim-debug", true);
        tableSize = (int)cfg->getAsInt("General", "parsim-idealsimulationprotocol-tablesize", 100000);
    }
    // With 0, the first read would return nothing and look like the end of the log.
    if (tableSize < 1)
        throw cRuntimeError("cIdealSimulationProtocol: parsim-idealsimulationprotocol-tablesize=%d: must be at least 1",
                            tableSize);
    table.reserve(tableSize);
}

cIdealSimulationProtocol::~cIdealSimulationProtocol() noexcept(false)
{
    if (fin)
        fclose(fin);
}

void cIdealSimulationProtocol::startRun()
{
    if (fin)
        fclose(fin);
    // Drops records left from an earlier run, which also makes readNextExpected() read from the
    // newly opened file.
    table.clear();
    nextPos = 0;
    std::string fname = ispEventLogFileName(comm->ownPartitionId());
    fin = fopen(fname.c_str(), "rb");
    if (!fin)
        throw cRuntimeError("cIdealSimulationProtocol error: cannot open file `%s' for read", fname.c_str());
    readNextExpected();
}

void cIdealSimulationProtocol::endRun()
{
    if (fin)
        fclose(fin);
    fin = nullptr;
}

void cIdealSimulationProtocol::readNextExpected()
{
    if (nextPos >= (int)table.size()) {
        table.clear();
        nextPos = 0;
        std::vector<unsigned char> bytes((size_t)tableSize * RECORD_SIZE);
        // fread() counts whole records, so an incomplete one at the end is dropped. With a table
        // size of 100000, a log of 250000 records is read as 100000, 100000 and 50000; the next
        // attempt finds nothing and ends the run.
        size_t n = fin ? fread(bytes.data(), RECORD_SIZE, tableSize, fin) : 0;
        for (size_t i = 0; i < n; i++)
            table.push_back(decodeRecord(bytes.data() + i * RECORD_SIZE));
        if (table.empty())
            throw cTerminationException("cIdealSimulationProtocol: end of event trace file");
    }
    nextExpected = table[nextPos++];
    if (debug) {
        char buf[64];
        ev << "next expected external event: srcProcId=" << nextExpected.srcProcId
           << " t=" << simtimeToStr(nextExpected.t, buf) << "\n";
        ev.flush();
    }
}

cMessage *cIdealSimulationProtocol::getNextEvent()
{
    cMessageHeap &fes = sim->msgQueue;
    while (fes.empty())
        if (!waitIncoming())
            return nullptr;
    cMessage *msg = fes.peekFirst();
    // The log shows that nothing from outside is due before nextExpected.t. If that is 4.0, an
    // event at 3.5 runs without waiting, while one at 4.5 has to wait.
    if (msg->arrivalTime() < nextExpected.t)
        return msg;

    char buf1[64], buf2[64];
    // Comparing the times for exact equality works because the log holds all 64 bits of the
    // double.
    if (msg->srcProcId() == nextExpected.srcProcId && msg->arrivalTime() == nextExpected.t) {
        if (debug) {
            ev << "expected external event (srcProcId=" << nextExpected.srcProcId
               << " t=" << simtimeToStr(nextExpected.t, buf1) << ") has already arrived, good!\n";
        }
    }
    else {
        if (debug) {
            ev << "next local event at " << simtimeToStr(msg->arrivalTime(), buf1)
               << " is PAST the next external event expected for t=" << simtimeToStr(nextExpected.t, buf2)
               << " -- waiting...\n";
        }
        // Each arrival can change the head of the heap, so it is looked up again every time. The
        // wait ends when the head comes from the expected partition and is not later than the
        // expected time.
        do {
            if (!waitIncoming())
                return nullptr;
            msg = fes.peekFirst();
        } while (!msg || msg->srcProcId() != nextExpected.srcProcId || msg->arrivalTime() > nextExpected.t);
        // The right partition but an earlier time: this run has departed from the logged one.
        if (msg->arrivalTime() < nextExpected.t)
            throw cRuntimeError("cIdealSimulationProtocol: event trace does not match actual events: expected event "
                                "with timestamp %.18g from proc=%d, and got one with timestamp %.18g",
                                nextExpected.t, nextExpected.srcProcId, (double)msg->arrivalTime());
    }
    readNextExpected();
    msg->setPriority(0);
    return msg;
}

void cIdealSimulationProtocol::acceptReceivedMessage(cMessage *msg, int moduleId, int gateId, int sourceProcId)
{
    // Gives simultaneous messages the same order by sender as in the logged run.
    msg->setPriority(sourceProcId);
    cParsimProtocolBase::acceptReceivedMessage(msg, moduleId, gateId, sourceProcId);
}
