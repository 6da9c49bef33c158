/*
 * Produces uniform random numbers from one 32-bit state that step() advances. initialize() chooses
 * the starting state, from the configuration or from the autoSeed() table, and the draw methods
 * scale the state to their own range. The state must stay within 1..2^31-2, because zero would map
 * to itself. A draw adds one to numDrawn even when intRand(n) needs several steps.
 */
#include "sim/clcg32.h"

#include <cstdio>
#include <mutex>

#include "sim/cclassregister.h"
#include "sim/cconfiguration.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"

Register_Class(cLCG32);

static const int32_t LCG32_MODULUS = 2147483647;  // 2^31-1
static const int32_t LCG32_MULTIPLIER = 16807;
static const int LCG32_NUM_AUTOSEEDS = 256;
// Consecutive automatic seeds are this many steps apart on the single cycle.
static const uint64_t LCG32_AUTOSEED_DISTANCE = 8388608;  // 2^23

void cLCG32::step()
{
    // Schrage's method: 16807*seed mod (2^31-1) without 32-bit overflow
    const int32_t q = 127773;  // modulus div multiplier
    const int32_t r = 2836;    // modulus mod multiplier
    // Both products fit in 32 bits: the first is at most 16807 * 127772 = 2147464004, the second
    // at most 2836 * 16807 = 47664652. A seed of 127773 gives 0 - 2836, and adding the modulus
    // yields 2147480811, the true remainder.
    seed = LCG32_MULTIPLIER * (seed % q) - r * (seed / q);
    if (seed <= 0)
        seed += LCG32_MODULUS;
}

// The state is never 0, so subtracting 1 makes the result start at 0 and end at 2147483645.
unsigned long cLCG32::intRand()
{
    numDrawn++;
    step();
    return (unsigned long)(seed - 1);
}

unsigned long cLCG32::intRand(unsigned long n)
{
    if (n < 1 || n > 2147483646UL)
        throw cRuntimeError("cLCG32: intRand(%ld): argument out of range 1..2^31-2", (long)n);
    numDrawn++;

    // Mask off the bits above the highest bit of n-1; rejection keeps it unbiased.
    unsigned long mask = n - 1;
    // The shifts copy the highest set bit into all lower ones. For n = 6, n - 1 = 5 becomes mask
    // 7, and results 6 and 7 are drawn again.
    mask |= mask >> 1;
    mask |= mask >> 2;
    mask |= mask >> 4;
    mask |= mask >> 8;
    mask |= mask >> 16;
    unsigned long r;
    do {
        step();
        r = (unsigned long)(seed - 1) & mask;
    } while (r >= n);
    return r;
}

// The result lies in [0, 1): the largest numerator is one below the divisor.
double cLCG32::doubleRand()
{
    numDrawn++;
    step();
    return (double)(seed - 1) / 2147483646.0;
}

// Uses the state without subtracting 1, so both 0 and 1 are excluded.
double cLCG32::doubleRandNonz()
{
    numDrawn++;
    step();
    return (double)seed / 2147483647.0;
}

// The divisor equals the largest numerator, so 1 can be returned.
double cLCG32::doubleRandIncl1()
{
    numDrawn++;
    step();
    return (double)(seed - 1) / 2147483645.0;
}

std::string cLCG32::info() const
{
    return "seed=" + std::to_string(seed) + ", drawn=" + std::to_string(numDrawn);
}

// Entry k is the state reached from 1 after k * 2^23 steps. A stream that draws further than that
// runs into the numbers of the next entry.
long cLCG32::autoSeed(int i)
{
    static long table[LCG32_NUM_AUTOSEEDS];
    static std::once_flag filled;
    std::call_once(filled, [] {
        // jump multiplier: 16807^(2^23) mod (2^31-1), by repeated squaring
        uint64_t jump = 1, base = LCG32_MULTIPLIER;
        // Factors stay below 2^31, so their products fit in 64 bits.
        for (uint64_t e = LCG32_AUTOSEED_DISTANCE; e; e >>= 1) {
            if (e & 1)
                jump = jump * base % LCG32_MODULUS;
            base = base * base % LCG32_MODULUS;
        }
        uint64_t s = 1;
        for (int k = 0; k < LCG32_NUM_AUTOSEEDS; k++) {
            table[k] = (long)s;
            s = s * jump % LCG32_MODULUS;
        }
    });
    // Adding the table size before the second modulus maps negative indices too: -1 becomes 255.
    return table[((i % LCG32_NUM_AUTOSEEDS) + LCG32_NUM_AUTOSEEDS) % LCG32_NUM_AUTOSEEDS];
}

void cLCG32::initialize(int runNumber, int streamId, int numStreams, int parsimProcId,
                        int parsimNumPartitions, cConfiguration *cfg)
{
    if (parsimNumPartitions >= 2)
        throw cRuntimeError("The cLCG32 RNG is not suitable for parallel simulation runs because of its short cycle -- "
                            "please select cMersenneTwister in the configuration instead");

    char section[32], key[32];
    snprintf(section, sizeof(section), "Run %d", runNumber);
    snprintf(key, sizeof(key), "seed-%d-lcg32", streamId);

    if (cfg && cfg->exists2(section, "General", key)) {
        long s = cfg->getAsInt2(section, "General", key);
        if (s == 0)
            throw cRuntimeError("cLCG32: zero is not allowed as seed in %s config file entry", key);
        // Any other value outside the cycle (e.g. 2^31-1) would freeze the generator.
        if (s < 1 || s > 2147483646L)
            throw cRuntimeError("cLCG32: seed %ld in %s config file entry is out of range 1..2^31-2", s, key);
        seed = (int32_t)s;
        return;
    }

    // Streams of one run get neighbouring entries: run 2, stream 1 with 4 streams uses entry 9.
    // Index 256 would reuse entry 0.
    long index = (long)streamId + (long)runNumber * numStreams;
    if (index > LCG32_NUM_AUTOSEEDS - 1)
        ev.printf("Warning: LCG32: out of the 256 auto seed values, wrapping around -- decrease num-rngs=%d "
                  "value or run numbers, or use a different RNG class like Mersenne Twister\n", numStreams);
    seed = (int32_t)autoSeed((int)(index % LCG32_NUM_AUTOSEEDS));
}

// Overwrites the state, so a seed set earlier is lost.
void cLCG32::selfTest()
{
    seed = 1;
    for (int i = 0; i < 10000; i++)
        intRand();
    if (seed != 1043618065)
        throw cRuntimeError("cLCG32: selfTest() failed, please report this problem!");
}
