// Lookahead for the null message protocol: how far ahead of its own clock
// this partition can promise the others that it sends them nothing.
#ifndef CORVEX_PARSIM_CNMPLOOKAHEAD_H
#define CORVEX_PARSIM_CNMPLOOKAHEAD_H

#include <vector>

#include "sim/cobject.h"
#include "sim/simtime.h"

class cSimulation;
class cParsimCommunications;
class cParsimPartition;
class cMessage;

/**
 * Created by class name ("parsim-nullmessageprotocol-lookahead-class") and
 * owned by the protocol. beginLookahead() runs at the start of every run,
 * after the partitions have connected their proxy gates.
 */
class cNMPLookahead : public cPolymorphic
{
  protected:
    cSimulation *sim = nullptr;
    cParsimCommunications *comm = nullptr;
    cParsimPartition *partition = nullptr;

  public:
    void setContext(cSimulation *simul, cParsimPartition *seg, cParsimCommunications *commlayer)
    {
        sim = simul;
        partition = seg;
        comm = commlayer;
    }
    virtual void beginLookahead() = 0;
    virtual void endLookahead() = 0;
    // The lookahead to a partition in general, and for one message that goes
    // there (data: the proxy gate's synchronizer data).
    virtual simtime_t lookaheadTo(int procId) = 0;
    virtual simtime_t lookaheadFor(cMessage *msg, int procId, void *data) = 0;
};

/**
 * The lookahead to a partition is the smallest delay of the links that lead
 * there from this one. Every such link must carry a channel with a delay
 * greater than zero. A partition that no link leads to gets an unlimited
 * lookahead (infinity): nothing is ever sent there directly.
 */
class cLinkDelayLookahead : public cNMPLookahead
{
  protected:
    std::vector<simtime_t> table;

  public:
    void beginLookahead() override;
    void endLookahead() override { table.clear(); }
    simtime_t lookaheadTo(int procId) override { return table.at(procId); }
    simtime_t lookaheadFor(cMessage *msg, int procId, void *data) override { return table.at(procId); }
};

#endif
