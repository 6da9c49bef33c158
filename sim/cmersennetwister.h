// The MT19937 Mersenne Twister of Matsumoto and Nishimura: the default
// generator, long-period and fit for partition-specific seeding.
#ifndef CORVEX_SIM_CMERSENNETWISTER_H
#define CORVEX_SIM_CMERSENNETWISTER_H

#include <cstdint>

#include "sim/crng.h"

class cMersenneTwister : public cRNG
{
  public:
    enum { N = 624, M = 397 };

  private:
    uint32_t state[N];
    int pos = 0;    // next word to temper
    int left = 0;   // words left before the state is regenerated

    void reload();
    uint32_t nextWord();

  public:
    // Seeded from the operating system's entropy, so not reproducible until initialize().
    cMersenneTwister();
    cMersenneTwister *dup() const override { return new cMersenneTwister(*this); }
    std::string info() const override;

    void initialize(int runNumber, int streamId, int numStreams, int parsimProcId,
                    int parsimNumPartitions, cConfiguration *cfg) override;
    void selfTest() override;

    unsigned long intRand() override;
    unsigned long intRand(unsigned long n) override;
    unsigned long intRandMax() override { return 4294967295UL; }
    double doubleRand() override;
    double doubleRandNonz() override;
    double doubleRandIncl1() override;

    // Restarts the sequence from a 32-bit seed, as the published initialisation does.
    void seed(uint32_t s);
    // The published array initialisation, for seeds longer than one word.
    void seed(const uint32_t *key, int len);
};

#endif
