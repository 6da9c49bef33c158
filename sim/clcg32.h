// The 31-bit minimal-standard multiplicative congruential generator of Park
// and Miller. Short cycle, hence sequential runs only.
#ifndef CORVEX_SIM_CLCG32_H
#define CORVEX_SIM_CLCG32_H

#include <cstdint>

#include "sim/crng.h"

class cLCG32 : public cRNG
{
  private:
    int32_t seed = 1;

    // One step of the recurrence; does not count as a draw by itself.
    void step();

  public:
    cLCG32() {}
    cLCG32 *dup() const override { return new cLCG32(*this); }
    std::string info() const override;

    void initialize(int runNumber, int streamId, int numStreams, int parsimProcId,
                    int parsimNumPartitions, cConfiguration *cfg) override;
    void selfTest() override;

    unsigned long intRand() override;
    unsigned long intRand(unsigned long n) override;
    unsigned long intRandMax() override { return 2147483645UL; }
    double doubleRand() override;
    double doubleRandNonz() override;
    double doubleRandIncl1() override;

    // The raw generator state, in 1 .. 2^31-2.
    long state() const { return seed; }
    void setState(long s) { seed = (int32_t)s; }

    // Entry i (0..255) of the automatic seed table: 2^23 steps apart, starting at 1.
    static long autoSeed(int i);
};

#endif
