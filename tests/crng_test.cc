// Generators: reference sequences, value ranges, draw counting and seeding.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sim/cclassregister.h"
#include "sim/cexception.h"
#include "sim/clcg32.h"
#include "sim/cmersennetwister.h"
#include "tests/rngtestapp.h"

namespace {

// This modulus, 2^31-1, is prime, and lcgPredecessor() depends on that: with a composite modulus,
// raising to LCG_MOD - 2 would not give an inverse.
const long LCG_MOD = 2147483647;

// Square-and-multiply, one pass per bit of e: b runs through base, base^2, base^4 and so on, and r
// takes in those whose bit is set. For e = 5 (binary 101) r becomes base * base^4. An e of 0
// yields 1; e must not be negative, since shifting would then never bring it to 0.
long modpow(long base, long e)
{
    // The products need 64 bits: both factors are below 2^31, so a product stays below 2^62 before
    // it is reduced.
    long long r = 1, b = base % LCG_MOD;
    for (; e; e >>= 1) {
        if (e & 1)
            r = r * b % LCG_MOD;
        b = b * b % LCG_MOD;
    }
    return (long)r;
}

// The state whose next step yields `target`.
long lcgPredecessor(long target)
{
    // By Fermat's little theorem 16807^(LCG_MOD - 2) is the inverse of the multiplier 16807, so
    // one generator step from the result multiplies back to `target`. The target has to lie in
    // 1..LCG_MOD-1.
    return (long)((long long)target * modpow(16807, LCG_MOD - 2) % LCG_MOD);
}

// Turns the outcome of a call into a string that can be compared. Only cRuntimeError is caught;
// other exceptions pass through to the test. Success gives a text of its own, so it differs from
// an error with an empty message.
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    }
    catch (cRuntimeError &e) {
        return e.message();
    }
    return "(no error)";
}

TEST(LCG32Test, ReferenceSequenceAndSelfTest)
{
    cLCG32 g;
    // The output is the new state minus 1: state 1 steps to 16807 and yields 16806, and the next
    // state 282475249 yields 282475248.
    g.setState(1);
    EXPECT_EQ(g.intRand(), 16806UL);
    EXPECT_EQ(g.intRand(), 282475248UL);
    EXPECT_EQ(g.intRand(), 1622650072UL);
    g.setState(1);
    for (int i = 0; i < 10000; i++)
        g.intRand();
    EXPECT_EQ(g.state(), 1043618065L);
    // 3 + 10000 draws: setState() moves the generator but does not reset its counter.
    EXPECT_EQ(g.numbersDrawn(), 10003UL);

    cLCG32 h;
    // selfTest() has to start from a state of its own, since 99 would not lead to the reference
    // value. It also leaves the generator at the final state of that check, so an earlier seed is
    // lost.
    h.setState(99);
    EXPECT_NO_THROW(h.selfTest());
    EXPECT_EQ(h.state(), 1043618065L);
    EXPECT_EQ(h.intRandMax(), 2147483645UL);
}

TEST(LCG32Test, ValueRangesAtTheEndsOfTheCycle)
{
    // Each conversion is probed at the state where rounding or an offset could push it out of its
    // interval. The state is set again before every draw, because each draw steps past the extreme
    // value.
    cLCG32 g;
    // largest state, 2^31-2
    g.setState(lcgPredecessor(2147483646));
    EXPECT_EQ(g.intRand(), 2147483645UL);
    g.setState(lcgPredecessor(2147483646));
    EXPECT_LT(g.doubleRand(), 1.0);
    g.setState(lcgPredecessor(2147483646));
    EXPECT_LT(g.doubleRandNonz(), 1.0);
    g.setState(lcgPredecessor(2147483646));
    EXPECT_EQ(g.doubleRandIncl1(), 1.0);
    // smallest state, 1
    g.setState(lcgPredecessor(1));
    EXPECT_EQ(g.doubleRand(), 0.0);
    g.setState(lcgPredecessor(1));
    EXPECT_GT(g.doubleRandNonz(), 0.0);
    g.setState(lcgPredecessor(1));
    // This variant excludes 0 and includes 1, and it reaches 1.0 at the smallest state, whereas
    // doubleRandIncl1() reaches it at the largest.
    EXPECT_EQ(g.doubleRandNonzIncl1(), 1.0);
    EXPECT_EQ(g.numbersDrawn(), 7UL);
}

TEST(LCG32Test, IntRandOfN)
{
    cLCG32 g;
    g.setState(12345);
    EXPECT_EQ(g.intRand(1), 0UL);
    EXPECT_EQ(g.numbersDrawn(), 1UL);
    // 12345 * 16807 = 207482415 is still below the modulus, so the reduction leaves it unchanged.
    // Even intRand(1), whose result is fixed, advances the state.
    EXPECT_EQ(g.state(), 12345L * 16807 % LCG_MOD);  // exactly one step

    // n = 5 needs the 3-bit mask and rejects 5..7; every value appears, one draw per call
    int seen[5] = {};
    for (int i = 0; i < 1000; i++) {
        unsigned long r = g.intRand(5);
        ASSERT_LT(r, 5UL);
        seen[r]++;
    }
    // An even spread would be 200 per value. With the fixed seed the counts are the same on each
    // run, so the bound of 150 cannot fail by chance.
    for (int c : seen)
        EXPECT_GT(c, 150);
    EXPECT_EQ(g.numbersDrawn(), 1001UL);

    // The upper limit for n is the number of states, 2^31-2: that value is accepted and the next
    // one is refused.
    EXPECT_EQ(errorOf([&] { g.intRand(0); }), "cLCG32: intRand(0): argument out of range 1..2^31-2");
    EXPECT_EQ(errorOf([&] { g.intRand(2147483647UL); }), "cLCG32: intRand(2147483647): argument out of range 1..2^31-2");
    EXPECT_NO_THROW(g.intRand(2147483646UL));
}

TEST(LCG32Test, AutoSeedTable)
{
    const long expected[] = {1, 1331238991, 1550655590, 930627303, 766698560, 372156336};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(cLCG32::autoSeed(i), expected[i]) << "entry " << i;
    // Index 255 is the last entry, and 256 starts again at entry 0, whose seed is 1.
    EXPECT_EQ(cLCG32::autoSeed(255), 2035865982L);
    EXPECT_EQ(cLCG32::autoSeed(256), 1L);
}

// One row for the InitializeSeeds tests of both generators. The first five numbers go to
// initialize() in the order in which they are declared.
struct SeedCase {
    const char *what;
    int run, stream, numStreams, procId, numPartitions;
    std::vector<std::array<const char *, 3>> config;  // section, key, value
    // The LCG32 test compares this with the state, while the Mersenne Twister test seeds a second
    // generator with it.
    long expectedSeed;       // when no error
    std::string error;       // expected error text, or ""
    std::string warning;     // expected output, or ""
};

TEST(LCG32Test, InitializeSeeds)
{
    const std::string wrap = "Warning: LCG32: out of the 256 auto seed values, wrapping around -- decrease num-rngs=100 "
                             "value or run numbers, or use a different RNG class like Mersenne Twister\n";
    // Automatic seeds use index stream + run * numStreams. The first row gives 1 + 3*2 = 7; the
    // second gives 1 + 3*100 = 301, which wraps to 301 - 256 = 45 and prints the warning.
    std::vector<SeedCase> cases = {
        {"auto index stream+run*streams", 3, 1, 2, 0, 0, {}, cLCG32::autoSeed(7), "", ""},
        {"auto index wraps with a warning", 3, 1, 100, 0, 0, {}, cLCG32::autoSeed(45), "", wrap},
        {"index 255 still fits", 0, 255, 256, 0, 0, {}, 2035865982L, "", ""},
        {"General seed", 1, 0, 1, 0, 0, {{"General", "seed-0-lcg32", "12345"}}, 12345, "", ""},
        {"run section first", 2, 1, 2, 0, 0,
         {{"General", "seed-1-lcg32", "555"}, {"Run 2", "seed-1-lcg32", "777"}}, 777, "", ""},
        {"other run falls back to General", 3, 1, 2, 0, 0,
         {{"General", "seed-1-lcg32", "555"}, {"Run 2", "seed-1-lcg32", "777"}}, 555, "", ""},
        {"zero seed", 1, 0, 1, 0, 0, {{"General", "seed-0-lcg32", "0"}}, 0,
         "cLCG32: zero is not allowed as seed in seed-0-lcg32 config file entry", ""},
        {"seed equal to the modulus", 1, 0, 1, 0, 0, {{"General", "seed-0-lcg32", "2147483647"}}, 0,
         "cLCG32: seed 2147483647 in seed-0-lcg32 config file entry is out of range 1..2^31-2", ""},
        {"parallel run", 0, 0, 1, 0, 2, {}, 0,
         "The cLCG32 RNG is not suitable for parallel simulation runs because of its short cycle -- "
         "please select cMersenneTwister in the configuration instead", ""},
    };
    for (const SeedCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new application object per case keeps the captured output of one row out of the next.
        RngTestApp app;
        MapConfig cfg;
        for (auto &e : c.config)
            cfg.set(e[0], e[1], e[2]);
        cLCG32 g;
        std::string err = errorOf([&] { g.initialize(c.run, c.stream, c.numStreams, c.procId, c.numPartitions, &cfg); });
        if (c.error.empty()) {
            EXPECT_EQ(err, "(no error)");
            EXPECT_EQ(g.state(), c.expectedSeed);
        }
        else
            EXPECT_EQ(err, c.error);
        EXPECT_EQ(app.output, c.warning);
    }
}

TEST(MersenneTwisterTest, ReferenceOutputs)
{
    cMersenneTwister g;
    g.seed(1);
    // This draw, the 9999 skipped ones and the next checked one make the 10001 counted below.
    EXPECT_EQ(g.intRand(), 1791095845UL);
    for (int i = 0; i < 9999; i++)
        g.intRand();
    EXPECT_EQ(g.intRand(), 2915232614UL);
    EXPECT_EQ(g.numbersDrawn(), 10001UL);
    EXPECT_NO_THROW(g.selfTest());

    // the published array-seeded output
    const uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
    g.seed(key, 4);
    const unsigned long published[] = {1067595299UL, 955945823UL, 477289528UL, 4107218783UL, 4228976476UL};
    for (unsigned long w : published)
        EXPECT_EQ(g.intRand(), w);

    // the same words as the standard library's engine, across several regenerations
    g.seed(5489);
    // The engine keeps 624 words of state, so 3000 outputs take it through several refills, where
    // a mistake in the block update would show.
    std::mt19937 ref(5489);
    for (int i = 0; i < 3000; i++)
        ASSERT_EQ(g.intRand(), (unsigned long)ref()) << "word " << i;
}

TEST(MersenneTwisterTest, ConversionsAndCounting)
{
    cMersenneTwister g;
    g.seed(4711);
    // The copy is made before any draw, so `words` supplies the raw 32-bit value behind each
    // conversion of g. The two stay in step only while each conversion uses exactly one word.
    cMersenneTwister words(g);  // a copy continues with the same words
    for (int i = 0; i < 200; i++) {
        double raw = (double)words.intRand();
        // The divisors set the interval: dividing by 2^32 stays below 1, adding 0.5 first also
        // avoids 0, and dividing by 2^32-1 reaches 1 for the largest word.
        ASSERT_EQ(g.doubleRand(), raw / 4294967296.0);
        raw = (double)words.intRand();
        ASSERT_EQ(g.doubleRandNonz(), (raw + 0.5) / 4294967296.0);
        raw = (double)words.intRand();
        ASSERT_EQ(g.doubleRandIncl1(), raw / 4294967295.0);
    }
    EXPECT_EQ(g.numbersDrawn(), 600UL);
    EXPECT_EQ(g.intRandMax(), 4294967295UL);
}

TEST(MersenneTwisterTest, IntRandOfNIsOneDrawWhateverItConsumes)
{
    cMersenneTwister g;
    g.seed(99);
    cMersenneTwister words(g);
    const unsigned long n = 2147483649UL;  // 2^31+1: full mask, about half the words rejected
    for (int i = 0; i < 100; i++) {
        // Repeats the rejection by hand: words above n-1 = 2^31 are thrown away. If intRand(n)
        // consumed a different number of words, the two generators would drift apart and later
        // rounds would fail.
        unsigned long expected;
        do
            expected = words.intRand();
        while (expected > n - 1);
        ASSERT_EQ(g.intRand(n), expected);
    }
    EXPECT_EQ(g.numbersDrawn(), 100UL);
    // `words` counts each raw word, about 200 for 100 results, while g counts one per call.
    EXPECT_GT(words.numbersDrawn(), 130UL);

    // 2^32 is the largest n allowed, one for each value of a word.
    EXPECT_NO_THROW(g.intRand(4294967296UL));
    EXPECT_EQ(g.intRand(1), 0UL);
    EXPECT_EQ(errorOf([&] { g.intRand(0); }), "cMersenneTwister: intRand(0): argument out of range 1..2^32");
    // what intuniform(5, 3) would ask for
    EXPECT_EQ(errorOf([&] { g.intRand((unsigned long)(long)-1); }), "cMersenneTwister: intRand(-1): argument out of range 1..2^32");
}

TEST(MersenneTwisterTest, InitializeSeeds)
{
    const std::string ignored = "Warning: cMersenneTwister: ignoring config entry seed-0-mt=<seed> for parallel simulation -- "
                                "please use partition-specific variant seed-0-mt-p2=<seed>\n";
    // Sequential automatic seeds are run * numStreams + stream, here 2*3 + 1 = 7. In parallel runs
    // that index is multiplied by 255 and procId is added: run 1, stream 1 of 2 and partition 3
    // give 3*255 + 3 = 768.
    std::vector<SeedCase> cases = {
        {"auto seed", 2, 1, 3, 0, 0, {}, 7, "", ""},
        {"General seed", 2, 1, 3, 0, 0, {{"General", "seed-1-mt", "42"}}, 42, "", ""},
        {"run section first", 2, 1, 3, 0, 0, {{"General", "seed-1-mt", "42"}, {"Run 2", "seed-1-mt", "43"}}, 43, "", ""},
        {"one partition counts as sequential", 2, 1, 3, 0, 1, {{"General", "seed-1-mt", "42"}}, 42, "", ""},
        {"parallel auto seed", 0, 0, 1, 2, 4, {}, 2, "", ""},
        {"parallel, plain entry ignored", 0, 0, 1, 2, 4, {{"General", "seed-0-mt", "42"}}, 2, "", ignored},
        {"parallel auto seed, later stream", 1, 1, 2, 3, 4, {}, 3 * 255 + 3, "", ""},
        {"partition-specific entry", 0, 0, 1, 2, 4,
         {{"General", "seed-0-mt", "42"}, {"Run 0", "seed-0-mt-p2", "1000"}}, 1000, "", ""},
    };
    for (const SeedCase &c : cases) {
        SCOPED_TRACE(c.what);
        RngTestApp app;
        MapConfig cfg;
        for (auto &e : c.config)
            cfg.set(e[0], e[1], e[2]);
        // The seed is checked through its effect: a second generator seeded directly has to
        // produce the same first words.
        cMersenneTwister g, expected;
        g.initialize(c.run, c.stream, c.numStreams, c.procId, c.numPartitions, &cfg);
        expected.seed((uint32_t)c.expectedSeed);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(g.intRand(), expected.intRand());
        EXPECT_EQ(app.output, c.warning);
    }
}

TEST(RNGRegistrationTest, CreatableByClassName)
{
    std::unique_ptr<cPolymorphic> lcg(createOne("cLCG32"));
    std::unique_ptr<cPolymorphic> mt(createOne("cMersenneTwister"));
    // The cast gives null if the name led to an object of another class, so this checks the type
    // as well as the creation.
    EXPECT_NE(dynamic_cast<cLCG32 *>(lcg.get()), nullptr);
    EXPECT_NE(dynamic_cast<cMersenneTwister *>(mt.get()), nullptr);
}

}  // namespace
