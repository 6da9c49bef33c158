// Random variates (values, order of draws, argument handling, distribution
// moments), stream selection, and the function registry with the NED
// operator functions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/cexception.h"
#include "sim/cfunctiontype.h"
#include "sim/cmersennetwister.h"
#include "sim/cmodule.h"
#include "sim/csimulation.h"
#include "sim/distrib.h"
#include "sim/nedfunctions.h"
#include "tests/rngtestapp.h"

namespace {

const double PI = 3.14159265358979323846;

// Takes the global stream number. In StreamSelection a module that maps local stream 1 to global 2
// is in force, yet drawn(1) and drawn(2) still report the global streams.
unsigned long drawn(int k)
{
    return ev.rng(k)->numbersDrawn();
}

// One raw uniform from global stream s. The reference formulas must call it in the same order, and
// as often, as the variate they replay, or stream 1 falls out of step with stream 0.
double U(int s)
{
    return ev.rng(s)->doubleRand();
}

// Returns the message so that a test can compare it as text. When f does not throw, the marker
// string makes the comparison fail with a readable difference. Exceptions of other types are not
// caught here and fail the test by themselves.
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

// The error must come before anything is drawn.
void expectError(const std::function<void()> &f, const std::string &msg)
{
    // The count is taken on stream 0, so f has to use the default stream. A draw made before the
    // arguments are checked shows up as a changed count.
    unsigned long before = drawn(0);
    EXPECT_EQ(errorOf(f), msg);
    EXPECT_EQ(drawn(0), before) << msg;
}

// Three Mersenne Twisters: streams 0 and 1 start in the same state, so a
// variate drawn from stream 0 can be replayed by hand on stream 1.
class DistribTest : public ::testing::Test
{
  protected:
    // Rebuilt by reseed() and destroyed in TearDown(), so draw counts and generator states do not
    // carry over from one test to the next.
    std::unique_ptr<RngTestApp> app;

    void SetUp() override { reseed(20240601); }
    void TearDown() override { app.reset(); }

    // Replaces the three generators with freshly seeded ones. The old application is destroyed
    // before the new one is constructed, so the two never exist at the same time.
    void reseed(uint32_t seed)
    {
        app.reset();
        auto *a = new cMersenneTwister;
        a->seed(seed);
        // The copy must be made after a is seeded and before a draws anything, because the replay
        // needs streams 0 and 1 to begin in exactly the same state.
        auto *b = new cMersenneTwister(*a);
        auto *c = new cMersenneTwister;
        // A different seed keeps stream 2 apart from the other two, so a value taken from the
        // wrong stream does not match by accident of equal state.
        c->seed(seed + 1);
        app.reset(new RngTestApp({a, b, c}));
    }
};

// Marsaglia-Tsang by hand, for the gamma references.
double refMarsagliaTsang(int s, double alpha)
{
    // Needs alpha above 1/3, otherwise d is not positive and c is undefined. For alpha 2.5, d is
    // about 2.167 and c about 0.226.
    double d = alpha - 1.0 / 3.0, c = 1.0 / sqrt(9.0 * d);
    for (;;) {
        double x, v;
        // Non-positive v is rejected before the uniform is drawn, since log(v) below would have no
        // value. A retry here costs another normal, that is two more uniforms, but not the
        // acceptance uniform.
        do {
            x = normal(0, 1, s);
            v = 1.0 + c * x;
        } while (v <= 0);
        v = v * v * v;
        double u = U(s);
        double x2 = x * x;
        // The polynomial test comes first and spares the two logarithms in most rounds. Both tests
        // use the same u, so which of them accepts has no influence on the number of draws.
        if (u < 1.0 - 0.0331 * x2 * x2 || log(u) < 0.5 * x2 + d * (1.0 - v + log(v)))
            return d * v;
    }
}

// Multiplies uniforms until the product is no longer above exp(-lambda); the result is the number
// of factors less one. With lambda 0 the limit is 1, so the first factor ends the loop and the
// result is 0 after one draw, as the poisson(0) check expects.
double refPoissonMultiplication(int s, double lambda)
{
    double limit = exp(-lambda), p = 1.0;
    int n = 0;
    do {
        p *= U(s);
        n++;
    } while (p > limit);
    return n - 1;
}

// Rejection from a logistic envelope. The constant inside the logarithm, 0.767 - 3.36 / lambda,
// must be positive, so lambda has to exceed about 4.4; at 31 it is about 0.659.
double refPoissonRejection(int s, double lambda)
{
    double b = PI / sqrt(3.0 * lambda), a = PI * sqrt(lambda / 3.0);
    double k = log(0.767 - 3.36 / lambda) - lambda - log(b);
    for (;;) {
        double u = U(s);
        double x = (a - log((1.0 - u) / u)) / b;
        // Such an x would round to a negative count. The retry happens before v is drawn, so a
        // candidate rejected here costs one uniform and one rejected by the later test costs two.
        if (x <= -0.5)
            continue;
        double n = floor(x + 0.5);
        double v = U(s);
        double y = a - b * x;
        if (y + log(v / ((1.0 + exp(y)) * (1.0 + exp(y)))) <= k + n * log(lambda) - lgamma(n + 1.0))
            return n;
    }
}

// One row of the table: draw is called with stream 0 and reference with stream 1, and their values
// are compared one by one. Mean and variance are the theoretical moments that the sample from draw
// has to approach.
struct VariateCase {
    const char *name;
    std::function<double(int)> draw;       // one value from local stream s
    std::function<double(int)> reference;  // the same value by the documented formula
    double mean, variance;
    // Extra checks for special or invalid arguments, using the default stream after the sampling
    // loop has finished. May be null when the row has none.
    std::function<void()> argumentHandling;
};

// Mean of a normal variate conditioned on being non-negative. a is the cut at 0 in standard units,
// and lambda is the normal density at a divided by the probability above a. For mu 1 and sigma 2,
// a is -0.5, lambda about 0.509 and the mean about 2.018.
double truncatedNormalMean(double mu, double sigma)
{
    double a = -mu / sigma;
    double lambda = exp(-a * a / 2) / sqrt(2 * PI) / (0.5 * erfc(a / sqrt(2.0)));
    return mu + sigma * lambda;
}

// Uses the same a and lambda as the mean. For mu 1 and sigma 2 the variance is about 1.94, well
// below the 4 of the untruncated normal.
double truncatedNormalVariance(double mu, double sigma)
{
    double a = -mu / sigma;
    double lambda = exp(-a * a / 2) / sqrt(2 * PI) / (0.5 * erfc(a / sqrt(2.0)));
    return sigma * sigma * (1 + a * lambda - lambda * lambda);
}

TEST_F(DistribTest, VariatesTable)
{
    // Gamma function values for the moments of weibull(2,1.5): the mean is 2 * wg1 and the
    // variance 4 * (wg2 - wg1 * wg1).
    const double wg1 = tgamma(1 + 1 / 1.5), wg2 = tgamma(1 + 2 / 1.5);
    std::vector<VariateCase> cases = {
        {"uniform(-1,3)", [](int s) { return uniform(-1, 3, s); },
         [](int s) { return -1 + U(s) * 4; }, 1, 16.0 / 12,
         [] {
             // An empty interval still consumes one number, so the count of draws does not depend
             // on the bounds. With b below a the formula runs downwards: 5 + u * (1 - 5) lies
             // above 1 and reaches 5 at u = 0.
             unsigned long before = drawn(0);
             EXPECT_EQ(uniform(2, 2), 2.0);
             EXPECT_EQ(drawn(0), before + 1);
             for (int i = 0; i < 100; i++) {  // b < a is not checked
                 double x = uniform(5, 1);
                 EXPECT_TRUE(x > 1 && x <= 5) << x;
             }
         }},
        {"exponential(2)", [](int s) { return exponential(2, s); },
         [](int s) { return -2 * log(U(s)); }, 2, 4,
         [] { EXPECT_LE(exponential(-1), 0.0); }},
        {"normal(1,2)", [](int s) { return normal(1, 2, s); },
         [](int s) {
             // The declarators are evaluated from left to right, so u1 is the first number drawn
             // and u2 the second. Swapping them would give different values from the same stream.
             double u1 = U(s), u2 = U(s);
             return 1 + 2 * sqrt(-2 * log(u1)) * cos(2 * PI * u2);
         },
         1, 4,
         [] {
             // A zero standard deviation does not shorten the calculation: both uniforms are still
             // taken.
             unsigned long before = drawn(0);
             EXPECT_EQ(normal(3, 0), 3.0);
             EXPECT_EQ(drawn(0), before + 2);
         }},
        {"truncnormal(1,2)", [](int s) { return truncnormal(1, 2, s); },
         [](int s) {
             double x;
             do
                 x = normal(1, 2, s);
             while (x < 0);
             return x;
         },
         truncatedNormalMean(1, 2), truncatedNormalVariance(1, 2),
         [] {
             // An attempt takes two uniforms, so the total has to be even, and 50 values accepted
             // at once would take exactly 100. With mean -1 and deviation 1 only about 16 percent
             // of attempts are non-negative, which pushes the total well past that.
             unsigned long before = drawn(0);
             for (int i = 0; i < 50; i++)
                 EXPECT_GE(truncnormal(-1, 1), 0.0);
             EXPECT_EQ((drawn(0) - before) % 2, 0UL);
             EXPECT_GT(drawn(0) - before, 100UL);  // some values were drawn again
             // With deviation 0 the normal is the constant -1, and redrawing until it is
             // non-negative would never end. The arguments therefore have to be refused before the
             // loop starts.
             expectError([] { truncnormal(-1, 0); }, "truncnormal(): no non-negative value possible (mean=-1, stddev=0)");
         }},
        {"gamma_d(2.5,2)", [](int s) { return gamma_d(2.5, 2, s); },
         [](int s) { return 2 * refMarsagliaTsang(s, 2.5); }, 5, 10,
         [] {
             expectError([] { gamma_d(0, 1); }, "gamma(): alpha and theta params must be positive (alpha=0, theta=1)");
             expectError([] { gamma_d(2, -1.5); }, "gamma(): alpha and theta params must be positive (alpha=2, theta=-1.5)");
             // NaN compares false with everything, so a check written as alpha <= 0 would let it
             // through. This line holds the check to a form that rejects NaN as well.
             expectError([] { gamma_d(NAN, 1); }, "gamma(): alpha and theta params must be positive (alpha=nan, theta=1)");
         }},
        {"gamma_d(1,3) is exponential(3)", [](int s) { return gamma_d(1, 3, s); },
         [](int s) { return exponential(3, s); }, 3, 9, nullptr},
        {"gamma_d(0.5,1) boosts the shape", [](int s) { return gamma_d(0.5, 1, s); },
         [](int s) {
             // For shape 0.5 the value is a gamma of shape 1.5 times u to the power 1 / 0.5. The
             // uniform for the boost is drawn before the gamma, and the order has to match.
             double u = U(s);
             return pow(u, 2.0) * refMarsagliaTsang(s, 1.5);
         },
         0.5, 0.5, nullptr},
        {"beta(2,3)", [](int s) { return beta(2, 3, s); },
         [](int s) {
             // The gamma for alpha1 is drawn first. Mean 2 / 5 = 0.4 and variance 2 * 3 / (25 * 6)
             // = 0.04 follow from the two shapes.
             double y1 = gamma_d(2, 1, s), y2 = gamma_d(3, 1, s);
             return y1 / (y1 + y2);
         },
         0.4, 0.04,
         [] { expectError([] { beta(1, 0); }, "beta(): alpha1 and alpha2 parameters must be positive (alpha1=1, alpha2=0)"); }},
        {"erlang_k(3,6)", [](int s) { return erlang_k(3, 6, s); },
         [](int s) {
             // Factors are 1 - u, not u, which changes the values though not the distribution. The
             // second parameter is the mean of the whole sum: three stages of mean 2 give mean 6
             // and variance 36 / 3 = 12.
             double p = 1.0;
             for (int i = 0; i < 3; i++)
                 p *= 1 - U(s);
             return -log(p) * 6 / 3;
         },
         6, 12,
         [] {
             // the product of 2000 factors underflows; the value must not
             double x = erlang_k(2000, 1);
             // The standard deviation here is 1 / sqrt(2000), about 0.022, so the margin is more
             // than six of them.
             EXPECT_NEAR(x, 1.0, 0.15);
         }},
        {"chi_square(3) is gamma_d(1.5,2)", [](int s) { return chi_square(3, s); },
         [](int s) { return gamma_d(1.5, 2, s); }, 3, 6, nullptr},
        {"chi_square(4) is erlang_k(2,4)", [](int s) { return chi_square(4, s); },
         [](int s) { return erlang_k(2, 4, s); }, 4, 8, nullptr},
        {"student_t(10)", [](int s) { return student_t(10, s); },
         [](int s) {
             // The normal sits in a statement of its own to fix the order of draws: first its two
             // uniforms, then those of the chi-square.
             double z = normal(0, 1, s);
             return z / sqrt(chi_square(10, s) / 10);
         },
         0, 1.25, nullptr},
        // no moments: atan of the standardised value is uniform on (0,1)
        {"cauchy(1,2), standardised", [](int s) { return atan((cauchy(1, 2, s) - 1) / 2) / PI + 0.5; },
         [](int s) { return atan((1 + 2 * tan(PI * U(s)) - 1) / 2) / PI + 0.5; }, 0.5, 1.0 / 12,
         [] {
             expectError([] { cauchy(0, 0); }, "cauchy(): parameters must be b>0 (a=0, b=0)");
         }},
        {"triang(1,2,4)", [](int s) { return triang(1, 2, 4, s); },
         [](int s) {
             // r is the mode's position in the range, (2 - 1) / (4 - 1). The two branches meet
             // there: u = 1/3 gives 2 from both.
             double u = U(s), r = 1.0 / 3;
             return u < r ? 1 + 3 * sqrt(u * r) : 1 + 3 * (1 - sqrt((1 - r) * (1 - u)));
         },
         7.0 / 3, 7.0 / 18,
         [] {
             // A mode equal to an end of the range is allowed. Of the three refusals, the second
             // breaks a<c alone and the third a<=b alone, so both halves of the condition are
             // exercised.
             double x = triang(1, 1, 2);
             EXPECT_TRUE(x >= 1 && x <= 2);
             expectError([] { triang(1, 2, 1); }, "triang(): parameters must be a<=b<=c, a<c (a=1, b=2, c=1)");
             expectError([] { triang(2, 2, 2); }, "triang(): parameters must be a<=b<=c, a<c (a=2, b=2, c=2)");
             expectError([] { triang(2, 1, 3); }, "triang(): parameters must be a<=b<=c, a<c (a=2, b=1, c=3)");
         }},
        {"weibull(2,1.5)", [](int s) { return weibull(2, 1.5, s); },
         [](int s) { return 2 * pow(-log(1 - U(s)), 1 / 1.5); }, 2 * wg1, 4 * (wg2 - wg1 * wg1),
         [] {
             expectError([] { weibull(0, 1); }, "weibull(): a,b parameters must be positive (a=0, b=1)");
             expectError([] { weibull(1, -1); }, "weibull(): a,b parameters must be positive (a=1, b=-1)");
         }},
        {"pareto_shifted(10,1,1)", [](int s) { return pareto_shifted(10, 1, 1, s); },
         [](int s) { return 1 / pow(1 - U(s), 1 / 10.0) - 1; }, 1.0 / 9, 10.0 / (81 * 8),
         [] { expectError([] { pareto_shifted(0, 1, 1); }, "pareto_shifted(): parameter a cannot be zero)"); }},
        {"lognormal(0,0.5)", [](int s) { return lognormal(0, 0.5, s); },
         [](int s) { return exp(normal(0, 0.5, s)); }, exp(0.125), (exp(0.25) - 1) * exp(0.25), nullptr},
        {"bernoulli(0.3)", [](int s) { return (double)bernoulli(0.3, s); },
         [](int s) { return U(s) < 0.3 ? 1.0 : 0.0; }, 0.3, 0.21,
         [] {
             EXPECT_EQ(bernoulli(0), 0);
             EXPECT_EQ(bernoulli(1), 1);
         }},
        {"intuniform(1,6)", [](int s) { return (double)intuniform(1, 6, s); },
         [](int s) { return 1.0 + ev.rng(s)->intRand(6); }, 3.5, 35.0 / 12,
         [] {
             for (int i = 0; i < 20; i++)
                 EXPECT_EQ(intuniform(3, 3), 3);
             // The range size comes out as 3 - 5 + 1 = -1 and it is the generator that refuses it,
             // which is why the message names the class used by the fixture.
             expectError([] { intuniform(5, 3); }, "cMersenneTwister: intRand(-1): argument out of range 1..2^32");
         }},
        {"binomial(20,0.3)", [](int s) { return (double)binomial(20, 0.3, s); },
         [](int s) {
             int n = 0;
             for (int i = 0; i < 20; i++)
                 n += U(s) < 0.3;
             return (double)n;
         },
         6, 4.2,
         [] {
             // Zero trials must draw nothing, unlike uniform(2,2), which still uses up a number.
             unsigned long before = drawn(0);
             EXPECT_EQ(binomial(0, 0.5), 0);
             EXPECT_EQ(drawn(0), before);
             EXPECT_EQ(binomial(5, 1), 5);
         }},
        {"geometric(0.3)", [](int s) { return (double)geometric(0.3, s); },
         [](int s) { return floor(log(U(s)) / log(0.7)); }, 0.7 / 0.3, 0.7 / 0.09,
         [] {
             // In the row's formula p = 1 divides by log(0), minus infinity, which gives 0. With p
             // = 0 the divisor is log(1) = 0, hence the open lower end of the range.
             EXPECT_EQ(geometric(1), 0);
             expectError([] { geometric(0); }, "geometric(): parameter p must be in (0,1] (p=0)");
         }},
        {"negbinomial(3,0.4)", [](int s) { return (double)negbinomial(3, 0.4, s); },
         [](int s) { return (double)(geometric(0.4, s) + geometric(0.4, s) + geometric(0.4, s)); }, 4.5, 11.25,
         [] {
             unsigned long before = drawn(0);
             EXPECT_EQ(negbinomial(0, 0.5), 0);
             EXPECT_EQ(negbinomial(-2, 0.5), 0);
             EXPECT_EQ(drawn(0), before);
         }},
        {"poisson(5), multiplication", [](int s) { return (double)poisson(5, s); },
         [](int s) { return refPoissonMultiplication(s, 5); }, 5, 5,
         [] {
             unsigned long before = drawn(0);
             EXPECT_EQ(poisson(0), 0);
             EXPECT_EQ(drawn(0), before + 1);
         }},
        {"poisson(30), still multiplication", [](int s) { return (double)poisson(30, s); },
         [](int s) { return refPoissonMultiplication(s, 30); }, 30, 30, nullptr},
        {"poisson(31), rejection", [](int s) { return (double)poisson(31, s); },
         [](int s) { return refPoissonRejection(s, 31); }, 31, 31, nullptr},
    };

    const int N = 100000, REPLAYED = 1000;
    for (const VariateCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts streams 0 and 1 back into the same state. Without it, the draws that the previous
        // row made on stream 0 alone would spoil this row's replay.
        reseed(20240601);
        double sum = 0, sumsq = 0;
        int mismatches = 0;
        for (int i = 0; i < N; i++) {
            double x = c.draw(0);
            sum += x;
            sumsq += x * x;
            if (i < REPLAYED) {
                double r = c.reference(1);
                // The negated comparison counts a NaN difference as a mismatch too. The tolerance
                // is absolute up to magnitude 1 and relative above it. Only the first mismatch is
                // reported, because after one the streams are usually out of step and the rest
                // would be noise.
                if (!(std::fabs(x - r) <= 1e-12 * std::max(1.0, std::fabs(r))) && mismatches++ == 0)
                    ADD_FAILURE() << "value " << i << ": " << x << " but the formula gives " << r;
            }
            // This is the last moment when the counts can agree, as stream 0 goes on alone from
            // here. It also catches extra numbers taken for the last replayed value, which the
            // values themselves would not reveal.
            if (i == REPLAYED - 1) {
                EXPECT_EQ(drawn(0), drawn(1)) << "numbers drawn for " << REPLAYED << " values";
            }
        }
        // The bounds scale with the row's variance: for uniform(-1,3) it is 16 / 12, so the sample
        // mean may be off by 5 * sqrt(1.333 / 100000), about 0.018.
        double mean = sum / N;
        double var = (sumsq - N * mean * mean) / (N - 1);
        // deterministic at this seed; the bounds are about five standard errors
        EXPECT_NEAR(mean, c.mean, 5 * sqrt(c.variance / N));
        EXPECT_NEAR(var, c.variance, 0.05 * c.variance);
        if (c.argumentHandling)
            c.argumentHandling();
    }
}

TEST_F(DistribTest, StreamSelection)
{
    // without a context module the local number is the global one
    uniform(0, 1, 2);
    EXPECT_EQ(drawn(2), 1UL);
    EXPECT_EQ(errorOf([] { uniform(0, 1, 3); }), "RNG index 3 is out of range (num-rngs=3, check the configuration)");

    cModule *mod = new cCompoundModule();
    mod->setRNGMap(2, new int[2]{0, 2});  // local 1 -> global 2
    simulation.setContextModule(mod);
    // Local stream 1 leads to global stream 2, which goes from one number drawn to two, while
    // global stream 1 stays untouched.
    exponential(1, 1);
    EXPECT_EQ(drawn(1), 0UL);
    EXPECT_EQ(drawn(2), 2UL);
    // Stream 2 lies past the two entries of the map and is used as the global number. A normal
    // takes two uniforms, so the count rises from 2 to 4.
    normal(0, 1, 2);  // beyond the map: unchanged
    EXPECT_EQ(drawn(2), 4UL);
    // a negative stream must not read before the map
    std::string err = errorOf([] { uniform(0, 1, -1); });
    // The context has to be moved off the module before the module is deleted, or the simulation
    // would be left with a dangling context. The error text is compared afterwards, when the
    // cleanup is done.
    simulation.setGlobalContext();
    delete mod;
    EXPECT_EQ(err, "RNG index -1 is out of range (num-rngs=3, check the configuration)");
}

// argc counts the stream argument as well, so uniform appears with 2 (a, b) and with 3 (a, b,
// stream).
struct RegistryEntry {
    const char *name;
    int argc;
};

TEST_F(DistribTest, RegistryHoldsEveryFunctionByNameAndCount)
{
    std::vector<RegistryEntry> present = {
        {"min", 2}, {"max", 2}, {"bool_and", 2}, {"bool_or", 2}, {"bool_xor", 2}, {"bool_not", 1},
        {"bin_and", 2}, {"bin_or", 2}, {"bin_xor", 2}, {"bin_compl", 1}, {"shift_left", 2}, {"shift_right", 2},
        {"acos", 1}, {"asin", 1}, {"atan", 1}, {"sin", 1}, {"cos", 1}, {"tan", 1}, {"ceil", 1}, {"floor", 1},
        {"exp", 1}, {"sqrt", 1}, {"fabs", 1}, {"log", 1}, {"log10", 1},
        {"atan2", 2}, {"pow", 2}, {"fmod", 2}, {"hypot", 2},
        {"uniform", 2}, {"uniform", 3}, {"exponential", 1}, {"exponential", 2},
        {"normal", 2}, {"normal", 3}, {"truncnormal", 2}, {"truncnormal", 3},
        {"gamma_d", 2}, {"gamma_d", 3}, {"beta", 2}, {"beta", 3}, {"erlang_k", 2}, {"erlang_k", 3},
        {"chi_square", 1}, {"chi_square", 2}, {"student_t", 1}, {"student_t", 2},
        {"cauchy", 2}, {"cauchy", 3}, {"weibull", 2}, {"weibull", 3}, {"lognormal", 2}, {"lognormal", 3},
        {"triang", 3}, {"triang", 4}, {"pareto_shifted", 3}, {"pareto_shifted", 4},
        {"intuniform", 2}, {"intuniform", 3}, {"bernoulli", 1}, {"bernoulli", 2},
        {"binomial", 2}, {"binomial", 3}, {"geometric", 1}, {"geometric", 2}, {"poisson", 1}, {"poisson", 2},
        {"negbinomial", 2}, {"negbinomial", 3},
        {"genk_uniform", 3}, {"genk_intuniform", 3}, {"genk_normal", 3}, {"genk_truncnormal", 3},
        {"genk_exponential", 2},
    };
    for (const RegistryEntry &e : present) {
        cFunctionType *f = findFunction(e.name, e.argc);
        // Has to be an ASSERT, since the next line dereferences f.
        ASSERT_NE(f, nullptr) << e.name << "/" << e.argc;
        EXPECT_EQ(f->argCount(), e.argc) << e.name;
    }
    // Mostly registered names with a count just outside the registered ones, to show that lookup
    // does not fall back to a near match. The gamma variate is registered as gamma_d, so plain
    // gamma is not found.
    std::vector<RegistryEntry> absent = {
        {"uniform", 1}, {"uniform", 4}, {"exponential", 3}, {"triang", 2}, {"min", 1}, {"min", 3},
        {"bool_not", 2}, {"genk_uniform", 2}, {"log", 2}, {"gamma", 2}, {"nosuchfunction", 1},
    };
    for (const RegistryEntry &e : absent)
        EXPECT_EQ(findFunction(e.name, e.argc), nullptr) << e.name << "/" << e.argc;
}

TEST_F(DistribTest, RegistryFormsPickTheirStream)
{
    // without a stream argument: local stream 0; with one: the last argument
    findFunction("uniform", 2)->mathFunc2Args()(1, 2);
    EXPECT_EQ(drawn(0), 1UL);
    EXPECT_EQ(drawn(2), 0UL);

    // Copies the state of stream 2 before the calls below use it. The copy then has to make the
    // same draws in the same order as those calls: a double, an integer, a double.
    cMersenneTwister replay(*dynamic_cast<cMersenneTwister *>(ev.rng(2)));
    double x = findFunction("uniform", 3)->mathFunc3Args()(1, 2, 2.7);  // stream truncated to 2
    EXPECT_EQ(x, 1 + replay.doubleRand());
    EXPECT_EQ(drawn(0), 1UL);

    // stream first; a and b truncated
    double k = findFunction("genk_intuniform", 3)->mathFunc3Args()(2, 1.9, 6.7);
    // 1.9 and 6.7 become 1 and 6, which leaves six possible values, so the replay is 1 +
    // intRand(6).
    EXPECT_EQ(k, 1.0 + replay.intRand(6));
    x = findFunction("genk_exponential", 2)->mathFunc2Args()(2, 3);
    EXPECT_EQ(x, -3 * log(replay.doubleRand()));

    // integer-valued forms return their integer as a double
    double n = findFunction("intuniform", 3)->mathFunc3Args()(10, 12, 1);
    EXPECT_EQ(n, std::floor(n));
    EXPECT_TRUE(n >= 10 && n <= 12);

    // Arguments arrive as doubles, and converting -1 to unsigned or 1e10 to int would give a
    // meaningless number. The conversion has to raise an error naming the function and the value
    // instead.
    EXPECT_EQ(errorOf([] { findFunction("erlang_k", 2)->mathFunc2Args()(-1, 1); }),
              "erlang_k(): argument -1 is out of the unsigned integer range");
    EXPECT_EQ(errorOf([] { findFunction("uniform", 3)->mathFunc3Args()(0, 1, 1e10); }),
              "uniform(): argument 1e+10 is out of the integer range");
}

TEST(NedFunctionsTest, OperatorsAndMathLibraryThroughTheRegistry)
{
    struct Case {
        const char *name;
        std::vector<double> args;
        double expected;
    };
    // Bit operands are cut to integers and taken modulo 2^32, so 255.9 acts as 255 and 4294967296
    // as 0. Shift counts go modulo 32: 33 acts as 1, 35 as 3 and -1 as 31. Shifting 3 by 31 loses
    // its upper bit and leaves 2147483648. Logical operands are not truncated, so 0.5 counts as
    // true.
    std::vector<Case> cases = {
        {"max", {-1, 5}, 5}, {"min", {3, -2}, -2},
        {"bool_and", {0.5, 3}, 1}, {"bool_and", {1, 0}, 0}, {"bool_or", {0, -2}, 1}, {"bool_or", {0, 0}, 0},
        {"bool_xor", {2, 0}, 1}, {"bool_xor", {2, 3}, 0}, {"bool_not", {0}, 1}, {"bool_not", {7}, 0},
        {"bin_and", {12, 10}, 8}, {"bin_or", {12, 10}, 14}, {"bin_xor", {12, 10}, 6},
        {"bin_and", {255.9, 4294967295.0}, 255},
        {"bin_and", {-1, 255}, 255},  // negative operands wrap modulo 2^32
        {"bin_compl", {0}, 4294967295.0}, {"bin_compl", {-1}, 0}, {"bin_compl", {4294967296.0}, 4294967295.0},
        {"shift_left", {1, 33}, 2}, {"shift_left", {1, 31}, 2147483648.0}, {"shift_left", {3, 31}, 2147483648.0},
        {"shift_left", {1, -1}, 2147483648.0}, {"shift_right", {2147483648.0, 31}, 1}, {"shift_right", {8, 35}, 1},
        {"log", {std::exp(2.0)}, 2}, {"log10", {1000}, 3}, {"pow", {2, 10}, 1024}, {"hypot", {3, 4}, 5},
        {"atan2", {1, 1}, PI / 4}, {"fmod", {7, 3}, 1}, {"ceil", {1.2}, 2}, {"fabs", {-3}, 3},
    };
    for (const Case &c : cases) {
        cFunctionType *f = findFunction(c.name, (int)c.args.size());
        ASSERT_NE(f, nullptr) << c.name;
        // The number of arguments picks the accessor, so a row may have one or two arguments but
        // not more.
        double r = c.args.size() == 1 ? f->mathFunc1Arg()(c.args[0]) : f->mathFunc2Args()(c.args[0], c.args[1]);
        EXPECT_NEAR(r, c.expected, 1e-12) << c.name << "(" << c.args[0] << (c.args.size() > 1 ? ", " + std::to_string(c.args[1]) : "") << ")";
    }

    // equal values (told apart by the sign of zero): min returns the second, max the first
    EXPECT_TRUE(std::signbit(min(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(min(-0.0, 0.0)));
    EXPECT_FALSE(std::signbit(max(0.0, -0.0)));
    EXPECT_TRUE(std::signbit(max(-0.0, 0.0)));
}

}  // namespace
