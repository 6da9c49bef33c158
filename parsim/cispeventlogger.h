// Event logs of parallel runs: the null message protocol that records in
// which order this partition executed the messages of other partitions, and
// the protocol that replays such a record.
#ifndef CORVEX_PARSIM_CISPEVENTLOGGER_H
#define CORVEX_PARSIM_CISPEVENTLOGGER_H

#include <cstdio>
#include <vector>

#include "parsim/cnullmessageprot.h"

/**
 * The event log "ispeventlog-<procId>.dat" (working directory, binary) has
 * one 16-byte record per executed message from another partition, in
 * execution order: arrival time (IEEE double), source partition id (int)
 * and a zero int, little-endian.
 */
struct ISPEventLogRecord {
    double t;
    int srcProcId;
};

/**
 * The null message protocol, plus the event log. Received messages are
 * ordered among themselves by source partition through their priority, so
 * models must not use message priorities across partitions; sending a
 * message with a priority is an error. Outgoing messages carry no promise.
 */
class cISPEventLogger : public cNullMessageProtocol
{
  protected:
    FILE *fout = nullptr;

  public:
    ~cISPEventLogger() noexcept(false) override;
    void startRun() override;
    void endRun() override;
    cMessage *getNextEvent() override;
    void sendOutgoingMessage(cMessage *msg, int procId, int moduleId, int gateId, void *data) override;
    void acceptReceivedMessage(cMessage *msg, int moduleId, int gateId, int sourceProcId) override;
};

/**
 * Replays an event log of cISPEventLogger: a partition runs ahead of the
 * others exactly as far as the logged run shows it safe, with no null
 * messages. The log's end ends the run ("cIdealSimulationProtocol: end of
 * event trace file"). "parsim-idealsimulationprotocol-tablesize" records
 * (default 100000) are read at a time.
 */
class cIdealSimulationProtocol : public cParsimProtocolBase
{
  protected:
    bool debug = true;
    FILE *fin = nullptr;
    std::vector<ISPEventLogRecord> table;
    int tableSize = 0;
    int nextPos = 0;
    ISPEventLogRecord nextExpected{0, -1};

    void readNextExpected();

  public:
    cIdealSimulationProtocol();
    ~cIdealSimulationProtocol() noexcept(false) override;
    void startRun() override;
    void endRun() override;
    cMessage *getNextEvent() override;
    void acceptReceivedMessage(cMessage *msg, int moduleId, int gateId, int sourceProcId) override;
};

// The log's file name for a partition.
std::string ispEventLogFileName(int procId);

#endif
