// Random number generators: the interface every stream implements. The
// concrete generators (Mersenne Twister, LCG32) live in their own files.
#ifndef CORVEX_SIM_CRNG_H
#define CORVEX_SIM_CRNG_H

#include "sim/cobject.h"

class cConfiguration;

class cRNG : public cPolymorphic
{
  protected:
    unsigned long numDrawn = 0;

  public:
    virtual ~cRNG() noexcept(false) {}
    // Seeds the generator for one stream of one run (deterministically).
    virtual void initialize(int runNumber, int streamId, int numStreams, int parsimProcId,
                            int parsimNumPartitions, cConfiguration *cfg) = 0;
    // Verifies the implementation; raises an error on mismatch.
    virtual void selfTest() = 0;
    virtual unsigned long numbersDrawn() const { return numDrawn; }
    // Uniform integer in 0..n-1.
    virtual unsigned long intRand(unsigned long n) = 0;
    virtual unsigned long intRand() = 0;
    virtual unsigned long intRandMax() = 0;
    // [0, 1)
    virtual double doubleRand() = 0;
    // (0, 1)
    virtual double doubleRandNonz() = 0;
    // [0, 1]
    virtual double doubleRandIncl1() = 0;
    // (0, 1]
    double doubleRandNonzIncl1() { return 1.0 - doubleRand(); }
};

// The generator for local stream k of the context module (global k without one).
cRNG *cvxRNGForStream(int k);

#endif
