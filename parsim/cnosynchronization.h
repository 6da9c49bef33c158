// The synchronizer of a parallel run that does no time synchronization.
#ifndef CORVEX_PARSIM_CNOSYNCHRONIZATION_H
#define CORVEX_PARSIM_CNOSYNCHRONIZATION_H

#include "parsim/cparsimprotocolbase.h"

/**
 * No time synchronization at all: messages from other partitions are taken
 * in before every event, and may arrive in this partition's past (which the
 * receiving module reports as an error). For models whose partitions
 * interact rarely, or for trying a partitioning out.
 */
class cNoSynchronization : public cParsimProtocolBase
{
  public:
    void startRun() override {}
    void endRun() override {}
    cMessage *getNextEvent() override;
};

#endif
