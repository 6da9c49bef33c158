/*
 * Turns uniform draws from a numbered random stream into values of continuous and discrete
 * distributions, by inverting the distribution function, by combining simpler variates, or by
 * rejection. No value is kept between calls, so the state that matters is the generator behind
 * cvxRNGForStream, and the order and number of draws decide what later calls on the same stream
 * return. The rejection loops use a varying number of draws. The wrappers at the end take all
 * arguments as doubles, check the integer ones and register the functions by name.
 */
#include "sim/distrib.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "sim/cexception.h"
#include "sim/cfunctiontype.h"
#include "sim/crng.h"

static const double PI = 3.14159265358979323846;

// A draw in (0, 1) for the formulas that take its logarithm: zero (one chance
// in 2^31 or 2^32) would make the result infinite, so it is drawn again.
static double doubleRandNonzero(cRNG *r)
{
    double u;
    do
        u = r->doubleRand();
    while (u == 0.0);
    return u;
}

static double normalFrom(cRNG *r, double mean, double stddev)
{
    // Box-Muller transform: u1 gives the radius and u2 the angle. With u1 = 0.5 and u2 = 0 the
    // result is mean + 1.177 * stddev. The matching sine value is discarded, so a call normally
    // costs two draws.
    double u1 = doubleRandNonzero(r);
    double u2 = r->doubleRand();
    return mean + stddev * sqrt(-2.0 * log(u1)) * cos(2.0 * PI * u2);
}

// Marsaglia and Tsang's squeeze-and-reject method, for shape >= 1.
static double gammaMarsagliaTsang(cRNG *r, double alpha)
{
    // The candidate is d * (1 + c*x)^3 for a standard normal x. A shape of at least 1 keeps d at
    // 2/3 or more, so the square root below is defined.
    double d = alpha - 1.0 / 3.0;
    double c = 1.0 / sqrt(9.0 * d);
    for (;;) {
        double x, v;
        // A v of zero or less has no usable logarithm in the exact test below, so x is redrawn.
        do {
            x = normalFrom(r, 0.0, 1.0);
            v = 1.0 + c * x;
        } while (v <= 0.0);
        v = v * v * v;
        double u = r->doubleRand();
        double x2 = x * x;
        // Cheap test that settles most candidates without a logarithm; the exact test follows for
        // the others. A u of zero needs no redraw, since its logarithm of minus infinity simply
        // accepts.
        if (u < 1.0 - 0.0331 * x2 * x2)
            return d * v;
        if (log(u) < 0.5 * x2 + d * (1.0 - v + log(v)))
            return d * v;
    }
}

//---- continuous

double uniform(double a, double b, int rng)
{
    // With a = 2, b = 10 and a draw of 0.25 the result is 4. A b below a is accepted and gives
    // values from a downwards.
    return a + cvxRNGForStream(rng)->doubleRand() * (b - a);
}

double exponential(double mean, int rng)
{
    // Inverts the distribution function: mean 10 and a draw of 0.5 give 6.93.
    return -mean * log(doubleRandNonzero(cvxRNGForStream(rng)));
}

double normal(double mean, double stddev, int rng)
{
    return normalFrom(cvxRNGForStream(rng), mean, stddev);
}

double truncnormal(double mean, double stddev, int rng)
{
    // these would never produce a non-negative value, and the loop would not end
    if (std::isnan(mean) || std::isnan(stddev) || (stddev == 0.0 && mean < 0.0))
        throw cRuntimeError("truncnormal(): no non-negative value possible (mean=%lg, stddev=%lg)", mean, stddev);
    double x;
    // Negative values are redrawn, not clamped to zero, so the shape above zero is kept. The
    // further mean lies below zero in units of stddev, the more draws this takes.
    do
        x = normal(mean, stddev, rng);
    while (x < 0.0);
    return x;
}

double gamma_d(double alpha, double theta, int rng)
{
    // The negated comparisons reject NaN as well as zero and negative values.
    if (!(alpha > 0.0) || !(theta > 0.0))
        throw cRuntimeError("gamma(): alpha and theta params must be positive (alpha=%lg, theta=%lg)", alpha, theta);
    if (fabs(alpha - 1.0) <= DBL_EPSILON)
        return exponential(theta, rng);
    cRNG *r = cvxRNGForStream(rng);
    if (alpha < 1.0) {
        // boost the shape by one, then scale back with u^(1/alpha)
        double u = r->doubleRand();
        // For alpha = 0.5 this is a draw of shape 1.5 multiplied by u squared.
        return theta * pow(u, 1.0 / alpha) * gammaMarsagliaTsang(r, alpha + 1.0);
    }
    return theta * gammaMarsagliaTsang(r, alpha);
}

double beta(double alpha1, double alpha2, int rng)
{
    if (!(alpha1 > 0.0) || !(alpha2 > 0.0))
        throw cRuntimeError("beta(): alpha1 and alpha2 parameters must be positive (alpha1=%lg, alpha2=%lg)", alpha1, alpha2);
    // Both variates need the same scale, which cancels in the ratio. Separate statements fix the
    // order of the draws, which a single expression would leave to the compiler.
    double y1 = gamma_d(alpha1, 1.0, rng);
    double y2 = gamma_d(alpha2, 1.0, rng);
    return y1 / (y1 + y2);
}

// Sums k exponentials, each with mean mean/k, through one logarithm of a product; mean is thus
// that of the total, not of one stage. k must be at least 1.
double erlang_k(unsigned int k, double mean, int rng)
{
    cRNG *r = cvxRNGForStream(rng);
    // The product of many factors below 1 underflows (k in the high hundreds);
    // folding it into a log sum before that keeps the result finite.
    double product = 1.0, logsum = 0.0;
    for (unsigned int i = 0; i < k; i++) {
        product *= 1.0 - r->doubleRand();
        // Checked after each factor: the product was at least 1e-280 before it, so even a factor
        // near 2^-32 leaves about 1e-290, still a normal double.
        if (product < 1e-280) {
            logsum += log(product);
            product = 1.0;
        }
    }
    return -(logsum + log(product)) * mean / k;
}

double chi_square(unsigned int k, int rng)
{
    // An odd k gives a half-integer shape, which needs the gamma method. An even k is a sum of k/2
    // exponentials of mean 2: k = 4 becomes two stages with total mean 4.
    if (k & 1)
        return gamma_d(k / 2.0, 2.0, rng);
    return erlang_k(k / 2, k, rng);
}

double student_t(unsigned int i, int rng)
{
    double z = normal(0.0, 1.0, rng);
    double c2 = chi_square(i, rng);
    return z / sqrt(c2 / i);
}

double cauchy(double a, double b, int rng)
{
    if (!(b > 0.0))
        throw cRuntimeError("cauchy(): parameters must be b>0 (a=%lg, b=%lg)", a, b);
    // The tangent repeats every PI, so the draw needs no shift by one half: 0.25 gives a + b and
    // 0.75 gives a - b.
    return a + b * tan(PI * cvxRNGForStream(rng)->doubleRand());
}

double triang(double a, double b, double c, int rng)
{
    if (!(a <= b && b <= c && a < c))
        throw cRuntimeError("triang(): parameters must be a<=b<=c, a<c (a=%lg, b=%lg, c=%lg)", a, b, c);
    double u = cvxRNGForStream(rng)->doubleRand();
    // r is the share of the area left of the peak b and picks the branch to invert. With a = 0, b
    // = 2, c = 8, r is 0.25: a draw of 0.16 gives 1.6 and one of 0.52 gives 3.2.
    double r = (b - a) / (c - a);
    return u < r ? a + (c - a) * sqrt(u * r)
                 : a + (c - a) * (1.0 - sqrt((1.0 - r) * (1.0 - u)));
}

double weibull(double a, double b, int rng)
{
    if (!(a > 0.0) || !(b > 0.0))
        throw cRuntimeError("weibull(): a,b parameters must be positive (a=%lg, b=%lg)", a, b);
    // Subtracting the draw from 1 keeps zero out of the logarithm.
    return a * pow(-log(1.0 - cvxRNGForStream(rng)->doubleRand()), 1.0 / b);
}

double pareto_shifted(double a, double b, double c, int rng)
{
    if (a == 0.0)
        throw cRuntimeError("pareto_shifted(): parameter a cannot be zero)");
    // For a = 2, b = 3, c = 1 and a draw of 0.75, x is 0.5 and the result 5. A draw of zero gives
    // b - c.
    double x = pow(1.0 - cvxRNGForStream(rng)->doubleRand(), 1.0 / a);
    return b / x - c;
}

double lognormal(double m, double s, int rng)
{
    // m and s describe the underlying normal, so the median of the result is exp(m).
    return exp(normal(m, s, rng));
}

//---- discrete

int bernoulli(double p, int rng)
{
    // Draws stay below 1, so p = 0 gives 0 and p = 1 gives 1 without exception.
    return cvxRNGForStream(rng)->doubleRand() < p ? 1 : 0;
}

int intuniform(int a, int b, int rng)
{
    // b < a gives a count below 1, which the generator rejects
    long n = (long)b - (long)a + 1;
    // Both ends are included: a = 1 and b = 6 ask for one of 6 values, and the drawn offset is
    // added to a.
    return (int)((long)a + (long)cvxRNGForStream(rng)->intRand((unsigned long)n));
}

int binomial(int n, double p, int rng)
{
    cRNG *r = cvxRNGForStream(rng);
    int count = 0;
    for (int i = 0; i < n; i++)
        if (r->doubleRand() < p)
            count++;
    return count;
}

int geometric(double p, int rng)
{
    double lq = log(1.0 - p);
    // p <= 0 (or above 1) has no finite result for any draw
    if (!(lq < 0.0))
        throw cRuntimeError("geometric(): parameter p must be in (0,1] (p=%lg)", p);
    // Counts the failures before the first success: p = 0.5 and a draw of 0.2 give 2.32, rounded
    // down to 2. For p = 1, lq is minus infinity and the quotient is 0.
    double x = floor(log(doubleRandNonzero(cvxRNGForStream(rng))) / lq);
    if (!(x <= (double)INT_MAX))
        throw cRuntimeError("geometric(): result too large for an int (p=%lg)", p);
    return (int)x;
}

int negbinomial(int n, double p, int rng)
{
    // Adds up n geometric counts, giving the failures before the n-th success. With n of zero or
    // less the result is 0 and p is not examined.
    long sum = 0;
    for (int i = 0; i < n; i++) {
        sum += geometric(p, rng);
        if (sum > INT_MAX)
            throw cRuntimeError("negbinomial(): result too large for an int (n=%d, p=%lg)", n, p);
    }
    return (int)sum;
}

int poisson(double lambda, int rng)
{
    cRNG *r = cvxRNGForStream(rng);
    if (lambda > 30.0) {
        // Atkinson's rejection method (PA), logistic envelope
        double beta = PI / sqrt(3.0 * lambda);
        // alpha / beta equals lambda, so the logistic candidates are centred on the mean: u = 0.5
        // gives x = lambda.
        double alpha = PI * sqrt(lambda / 3.0);
        double k = log(0.767 - 3.36 / lambda) - lambda - log(beta);
        double loglambda = log(lambda);
        for (;;) {
            double u = r->doubleRand();
            double x = (alpha - log((1.0 - u) / u)) / beta;
            // Keeps n from becoming negative after rounding; a u of zero makes x minus infinity
            // and is redrawn here too.
            if (x <= -0.5)
                continue;
            double n = floor(x + 0.5);
            double v = r->doubleRand();
            double y = alpha - beta * x;
            double t = 1.0 + exp(y);
            // Compares in logarithms because lambda^n and n! would overflow as plain numbers;
            // lgamma(n + 1) is the logarithm of n!.
            if (y + log(v / (t * t)) <= k + n * loglambda - lgamma(n + 1.0)) {
                if (!(n <= (double)INT_MAX))
                    throw cRuntimeError("poisson(): result too large for an int (lambda=%lg)", lambda);
                return (int)n;
            }
        }
    }
    // count the uniforms whose product stays above e^-lambda (NaN stops at once)
    double limit = exp(-lambda);
    double product = 1.0;
    int draws = 0;
    // For lambda = 1 the limit is 0.368: draws of 0.9, 0.5 and 0.6 give products 0.9, 0.45 and
    // 0.27, so three draws return 2. A lambda of zero or less stops after one draw and returns 0.
    do {
        product *= r->doubleRand();
        draws++;
    } while (product > limit);
    return draws - 1;
}

//---- stream-first forms and registry forms

// Arguments arrive as doubles; one outside the target type's range cannot be truncated meaningfully.
static int toInt(double x, const char *fname)
{
    // The cast drops the fraction, so the bounds reach almost one past the int limits:
    // 2147483647.9 passes and becomes 2147483647. NaN fails both comparisons and throws.
    if (!(x > (double)INT_MIN - 1.0 && x < (double)INT_MAX + 1.0))
        throw cRuntimeError("%s(): argument %lg is out of the integer range", fname, x);
    return (int)x;
}

static unsigned int toUnsigned(double x, const char *fname)
{
    // Values between -1 and 0 pass and truncate to 0, while -1 itself is rejected.
    if (!(x > -1.0 && x < 4294967296.0))
        throw cRuntimeError("%s(): argument %lg is out of the unsigned integer range", fname, x);
    return (unsigned int)x;
}

double genk_uniform(double rng, double a, double b)
{
    return uniform(a, b, toInt(rng, "genk_uniform"));
}

double genk_intuniform(double rng, double a, double b)
{
    return intuniform(toInt(a, "genk_intuniform"), toInt(b, "genk_intuniform"), toInt(rng, "genk_intuniform"));
}

double genk_exponential(double rng, double mean)
{
    return exponential(mean, toInt(rng, "genk_exponential"));
}

double genk_normal(double rng, double mean, double stddev)
{
    return normal(mean, stddev, toInt(rng, "genk_normal"));
}

double genk_truncnormal(double rng, double mean, double stddev)
{
    return truncnormal(mean, stddev, toInt(rng, "genk_truncnormal"));
}

namespace {

// Registry forms: without the stream argument they draw from local stream 0,
// with it the stream comes last.
double f_uniform(double a, double b) { return uniform(a, b); }
double f_uniform_s(double a, double b, double s) { return uniform(a, b, toInt(s, "uniform")); }
double f_exponential(double mean) { return exponential(mean); }
double f_exponential_s(double mean, double s) { return exponential(mean, toInt(s, "exponential")); }
double f_normal(double m, double d) { return normal(m, d); }
double f_normal_s(double m, double d, double s) { return normal(m, d, toInt(s, "normal")); }
double f_truncnormal(double m, double d) { return truncnormal(m, d); }
double f_truncnormal_s(double m, double d, double s) { return truncnormal(m, d, toInt(s, "truncnormal")); }
double f_gamma_d(double a, double t) { return gamma_d(a, t); }
double f_gamma_d_s(double a, double t, double s) { return gamma_d(a, t, toInt(s, "gamma_d")); }
double f_beta(double a1, double a2) { return beta(a1, a2); }
double f_beta_s(double a1, double a2, double s) { return beta(a1, a2, toInt(s, "beta")); }
double f_erlang_k(double k, double m) { return erlang_k(toUnsigned(k, "erlang_k"), m); }
double f_erlang_k_s(double k, double m, double s) { return erlang_k(toUnsigned(k, "erlang_k"), m, toInt(s, "erlang_k")); }
double f_chi_square(double k) { return chi_square(toUnsigned(k, "chi_square")); }
double f_chi_square_s(double k, double s) { return chi_square(toUnsigned(k, "chi_square"), toInt(s, "chi_square")); }
double f_student_t(double i) { return student_t(toUnsigned(i, "student_t")); }
double f_student_t_s(double i, double s) { return student_t(toUnsigned(i, "student_t"), toInt(s, "student_t")); }
double f_cauchy(double a, double b) { return cauchy(a, b); }
double f_cauchy_s(double a, double b, double s) { return cauchy(a, b, toInt(s, "cauchy")); }
double f_triang(double a, double b, double c) { return triang(a, b, c); }
double f_triang_s(double a, double b, double c, double s) { return triang(a, b, c, toInt(s, "triang")); }
double f_weibull(double a, double b) { return weibull(a, b); }
double f_weibull_s(double a, double b, double s) { return weibull(a, b, toInt(s, "weibull")); }
double f_pareto_shifted(double a, double b, double c) { return pareto_shifted(a, b, c); }
double f_pareto_shifted_s(double a, double b, double c, double s) { return pareto_shifted(a, b, c, toInt(s, "pareto_shifted")); }
double f_lognormal(double m, double d) { return lognormal(m, d); }
double f_lognormal_s(double m, double d, double s) { return lognormal(m, d, toInt(s, "lognormal")); }
double f_bernoulli(double p) { return bernoulli(p); }
double f_bernoulli_s(double p, double s) { return bernoulli(p, toInt(s, "bernoulli")); }
// Fractional bounds are cut toward zero, so 1.9 and 6.9 mean 1 and 6; the int result converts to
// double exactly.
double f_intuniform(double a, double b) { return intuniform(toInt(a, "intuniform"), toInt(b, "intuniform")); }
double f_intuniform_s(double a, double b, double s) { return intuniform(toInt(a, "intuniform"), toInt(b, "intuniform"), toInt(s, "intuniform")); }
double f_binomial(double n, double p) { return binomial(toInt(n, "binomial"), p); }
double f_binomial_s(double n, double p, double s) { return binomial(toInt(n, "binomial"), p, toInt(s, "binomial")); }
double f_geometric(double p) { return geometric(p); }
double f_geometric_s(double p, double s) { return geometric(p, toInt(s, "geometric")); }
double f_negbinomial(double n, double p) { return negbinomial(toInt(n, "negbinomial"), p); }
double f_negbinomial_s(double n, double p, double s) { return negbinomial(toInt(n, "negbinomial"), p, toInt(s, "negbinomial")); }
double f_poisson(double l) { return poisson(l); }
double f_poisson_s(double l, double s) { return poisson(l, toInt(s, "poisson")); }

}  // namespace

// Each name below is registered twice, and the two functions differ in argument count by the
// trailing stream number. A new distribution needs both wrappers and both lines to offer the same
// choice.
Register_FunctionN("uniform", f_uniform);
Register_FunctionN("uniform", f_uniform_s);
Register_FunctionN("exponential", f_exponential);
Register_FunctionN("exponential", f_exponential_s);
Register_FunctionN("normal", f_normal);
Register_FunctionN("normal", f_normal_s);
Register_FunctionN("truncnormal", f_truncnormal);
Register_FunctionN("truncnormal", f_truncnormal_s);
Register_FunctionN("gamma_d", f_gamma_d);
Register_FunctionN("gamma_d", f_gamma_d_s);
Register_FunctionN("beta", f_beta);
Register_FunctionN("beta", f_beta_s);
Register_FunctionN("erlang_k", f_erlang_k);
Register_FunctionN("erlang_k", f_erlang_k_s);
Register_FunctionN("chi_square", f_chi_square);
Register_FunctionN("chi_square", f_chi_square_s);
Register_FunctionN("student_t", f_student_t);
Register_FunctionN("student_t", f_student_t_s);
Register_FunctionN("cauchy", f_cauchy);
Register_FunctionN("cauchy", f_cauchy_s);
Register_FunctionN("triang", f_triang);
Register_FunctionN("triang", f_triang_s);
Register_FunctionN("weibull", f_weibull);
Register_FunctionN("weibull", f_weibull_s);
Register_FunctionN("pareto_shifted", f_pareto_shifted);
Register_FunctionN("pareto_shifted", f_pareto_shifted_s);
Register_FunctionN("lognormal", f_lognormal);
Register_FunctionN("lognormal", f_lognormal_s);
Register_FunctionN("bernoulli", f_bernoulli);
Register_FunctionN("bernoulli", f_bernoulli_s);
Register_FunctionN("intuniform", f_intuniform);
Register_FunctionN("intuniform", f_intuniform_s);
Register_FunctionN("binomial", f_binomial);
Register_FunctionN("binomial", f_binomial_s);
Register_FunctionN("geometric", f_geometric);
Register_FunctionN("geometric", f_geometric_s);
Register_FunctionN("negbinomial", f_negbinomial);
Register_FunctionN("negbinomial", f_negbinomial_s);
Register_FunctionN("poisson", f_poisson);
Register_FunctionN("poisson", f_poisson_s);

// These already take and return just doubles, so they are registered directly, without a wrapper.
Register_Function(genk_uniform, genk_uniform);
Register_Function(genk_intuniform, genk_intuniform);
Register_Function(genk_exponential, genk_exponential);
Register_Function(genk_normal, genk_normal);
Register_Function(genk_truncnormal, genk_truncnormal);
