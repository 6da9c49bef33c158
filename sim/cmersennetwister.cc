/*
 * Produces uniform random numbers with the Mersenne Twister. The seed() overloads fill the state
 * array and mark it as used up; nextWord() then calls reload() to renew the whole array and hands
 * out its words one at a time. The draw methods scale these words to their ranges. A new object
 * starts from an unpredictable seed, and initialize() replaces it with a repeatable one taken from
 * the configuration or from the run and stream numbers.
 */
#include "sim/cmersennetwister.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "sim/cclassregister.h"
#include "sim/cconfiguration.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"

Register_Class(cMersenneTwister);

cMersenneTwister::cMersenneTwister()
{
    uint32_t key[N];
    bool ok = false;
    if (FILE *f = fopen("/dev/urandom", "rb")) {
        // A short read counts as failure, so a partly filled key is never used.
        ok = fread(key, sizeof(uint32_t), N, f) == (size_t)N;
        fclose(f);
    }
    if (ok) {
        seed(key, N);
        return;
    }
    // No entropy device: mix wall-clock time with processor time.
    uint64_t t = (uint64_t)time(nullptr);
    uint64_t c = (uint64_t)clock();
    uint64_t hr = (uint64_t)std::chrono::high_resolution_clock::now().time_since_epoch().count();
    uint64_t h = t * 0x9E3779B97F4A7C15ULL ^ (c + 0x7F4A7C15ULL) * 0xBF58476D1CE4E5B9ULL ^ hr;
    h ^= h >> 31;
    // Folds the upper half into the lower, because this seed() takes just 32 bits.
    seed((uint32_t)(h ^ (h >> 32)));
}

// Adding the index keeps the state from being all zeros, which reload() could never leave: s = 0
// gives state[1] = 1. The arithmetic wraps at 32 bits.
void cMersenneTwister::seed(uint32_t s)
{
    state[0] = s;
    for (int i = 1; i < N; i++)
        state[i] = 1812433253U * (state[i - 1] ^ (state[i - 1] >> 30)) + (uint32_t)i;
    // regenerate before the first output
    left = 0;
    pos = N;
}

// Mixes a key of any length from one word up into the state. The result depends on the order of
// the key words as well as on their values.
void cMersenneTwister::seed(const uint32_t *key, int len)
{
    if (!key || len < 1)
        throw cRuntimeError("cMersenneTwister: seed array must hold at least one word");
    seed(19650218U);
    int i = 1, j = 0;
    // Running for the longer of the two lengths uses all key words and touches all state words
    // after the first; a short key is repeated through j.
    for (int k = (N > len ? N : len); k; k--) {
        state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 30)) * 1664525U)) + key[j] + (uint32_t)j;
        i++;
        j++;
        if (i >= N) {
            // The next step works on state[1] and reads state[0] as its predecessor, so the last
            // word is copied there to close the ring.
            state[0] = state[N - 1];
            i = 1;
        }
        if (j >= len)
            j = 0;
    }
    for (int k = N - 1; k; k--) {
        state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 30)) * 1566083941U)) - (uint32_t)i;
        i++;
        if (i >= N) {
            state[0] = state[N - 1];
            i = 1;
        }
    }
    state[0] = 0x80000000U;  // assures a non-zero initial state
    left = 0;
    pos = N;
}

// Joins the top bit of u to the low 31 bits of v. The lowest bit of v is the one shifted out, and
// it decides whether the constant is mixed in.
static inline uint32_t twist(uint32_t u, uint32_t v)
{
    uint32_t y = (u & 0x80000000U) | (v & 0x7fffffffU);
    return (y >> 1) ^ ((v & 1U) ? 0x9908b0dfU : 0U);
}

// Renews the state in place, so the ascending order matters: the first loop reads words not yet
// renewed, while the second, from k = N - M on, reads state[0] and following, which are new by
// then.
void cMersenneTwister::reload()
{
    int k = 0;
    for (; k < N - M; k++)
        state[k] = state[k + M] ^ twist(state[k], state[k + 1]);
    for (; k < N - 1; k++)
        state[k] = state[k + M - N] ^ twist(state[k], state[k + 1]);
    state[N - 1] = state[M - 1] ^ twist(state[N - 1], state[0]);
    left = N;
    pos = 0;
}

uint32_t cMersenneTwister::nextWord()
{
    if (left == 0)
        reload();
    left--;
    uint32_t y = state[pos++];
    // The tempering below works on a copy; the stored word must stay as it is, since the next
    // reload() builds on it.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= y >> 18;
    return y;
}

unsigned long cMersenneTwister::intRand()
{
    numDrawn++;
    return nextWord();
}

unsigned long cMersenneTwister::intRand(unsigned long n)
{
    // n = 0 or anything wider than a word (e.g. a negative int converted) has no valid answer
    if (n < 1 || n > 4294967296UL)
        throw cRuntimeError("cMersenneTwister: intRand(%ld): argument out of range 1..2^32", (long)n);
    numDrawn++;
    uint32_t mask = (uint32_t)(n - 1);
    // Widens n - 1 to a block of ones. For n = 10, 9 becomes 15 and results 10 to 15 are drawn
    // again; for n = 2^32 the mask covers the full word and nothing is rejected.
    mask |= mask >> 1;
    mask |= mask >> 2;
    mask |= mask >> 4;
    mask |= mask >> 8;
    mask |= mask >> 16;
    uint32_t r;
    do
        r = nextWord() & mask;
    while (r > n - 1);
    return r;
}

double cMersenneTwister::doubleRand()
{
    numDrawn++;
    return nextWord() * (1.0 / 4294967296.0);
}

// The half step keeps the result strictly between 0 and 1, even for the lowest and highest word.
double cMersenneTwister::doubleRandNonz()
{
    numDrawn++;
    return (nextWord() + 0.5) * (1.0 / 4294967296.0);
}

// Dividing by 2^32-1 instead of 2^32 lets the highest word give 1.
double cMersenneTwister::doubleRandIncl1()
{
    numDrawn++;
    return nextWord() * (1.0 / 4294967295.0);
}

std::string cMersenneTwister::info() const
{
    return "drawn=" + std::to_string(numDrawn);
}

// A null cfg is allowed and leads to the automatic seed. For run 2, stream 1 and 4 streams that is
// 9.
void cMersenneTwister::initialize(int runNumber, int streamId, int numStreams, int parsimProcId,
                                  int parsimNumPartitions, cConfiguration *cfg)
{
    char section[32], key[32];
    snprintf(section, sizeof(section), "Run %d", runNumber);
    snprintf(key, sizeof(key), "seed-%d-mt", streamId);

    long autoseed = (long)streamId + (long)runNumber * numStreams;
    long s;
    if (parsimNumPartitions < 2) {
        s = cfg ? cfg->getAsInt2(section, "General", key, autoseed) : autoseed;
    }
    else {
        char pkey[48];
        snprintf(pkey, sizeof(pkey), "seed-%d-mt-p%d", streamId, parsimProcId);
        if (cfg && cfg->exists2(section, "General", pkey))
            s = cfg->getAsInt2(section, "General", pkey);
        else {
            if (cfg && cfg->exists2(section, "General", key))
                ev.printf("Warning: cMersenneTwister: ignoring config entry %s=<seed> for parallel simulation -- "
                          "please use partition-specific variant %s=<seed>\n", key, pkey);
            // Spreads the seeds by partition: automatic seed 9 on partition 3 gives 9 * 255 + 3 =
            // 2298. Seeds of neighbouring streams stay apart while parsimProcId is below 255.
            s = autoseed * 255 + parsimProcId;
        }
    }
    seed((uint32_t)s);
}

// Compares output number 10001 after seed(1) with a known value. The object is left reseeded, so
// initialize() must come afterwards.
void cMersenneTwister::selfTest()
{
    seed(1);
    for (int i = 0; i < 10000; i++)
        intRand();
    if (intRand() != 2915232614UL)
        throw cRuntimeError("cMersenneTwister: selfTest() failed, please report this problem!");
}
