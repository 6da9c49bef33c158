/*
 * Implements the operators and library functions that NED expressions call by name, with double
 * operands and results. Logic functions treat a nonzero operand as true and answer 1 or 0. Bit
 * functions pass their operands through toUint32, work on 32 bits and turn the result back into a
 * double, which holds every 32-bit integer exactly. The register lines tie each name to its
 * function, and thin wrappers do the same for the C mathematics library.
 */
#include "sim/nedfunctions.h"

#include <cmath>
#include <cstdint>

#include "sim/cfunctiontype.h"

// Truncates toward zero and wraps modulo 2^32, so that negative and huge
// operands have a defined value (a plain cast would not); NaN and infinities give 0.
static uint32_t toUint32(double a)
{
    if (!std::isfinite(a))
        return 0;
    // fmod keeps the sign of its first operand, so a negative value comes out above -2^32 and is
    // lifted by 2^32 below: -1 becomes 4294967295.
    double m = fmod(trunc(a), 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return (uint32_t)m;
}

// With a NaN operand the comparison is false, so min returns b and max returns a.
double min(double a, double b)
{
    return a < b ? a : b;
}

double max(double a, double b)
{
    return a < b ? b : a;
}

// NaN compares unequal to 0, so it counts as true here.
double bool_and(double a, double b)
{
    return (a != 0 && b != 0) ? 1 : 0;
}

double bool_or(double a, double b)
{
    return (a != 0 || b != 0) ? 1 : 0;
}

double bool_xor(double a, double b)
{
    return ((a != 0) != (b != 0)) ? 1 : 0;
}

double bool_not(double a)
{
    return a == 0 ? 1 : 0;
}

double bin_and(double a, double b)
{
    return (double)(toUint32(a) & toUint32(b));
}

double bin_or(double a, double b)
{
    return (double)(toUint32(a) | toUint32(b));
}

double bin_xor(double a, double b)
{
    return (double)(toUint32(a) ^ toUint32(b));
}

double bin_compl(double a)
{
    return (double)(uint32_t)~toUint32(a);
}

// the count is taken modulo 32, as the hardware shift does
double shift_left(double a, double b)
{
    return (double)(uint32_t)(toUint32(a) << (toUint32(b) & 31));
}

// Zeros come in from the left even for negative operands: shift_right(-1, 28) shifts 4294967295
// and gives 15.
double shift_right(double a, double b)
{
    return (double)(toUint32(a) >> (toUint32(b) & 31));
}

Register_Function(min, min);
Register_Function(max, max);
Register_Function(bool_and, bool_and);
Register_Function(bool_or, bool_or);
Register_Function(bool_xor, bool_xor);
Register_Function(bool_not, bool_not);
Register_Function(bin_and, bin_and);
Register_Function(bin_or, bin_or);
Register_Function(bin_xor, bin_xor);
Register_Function(bin_compl, bin_compl);
Register_Function(shift_left, shift_left);
Register_Function(shift_right, shift_right);

// The C mathematics library, by the same names (log is the natural logarithm).
namespace {
// std::acos and its kin are overloaded for several floating types; each wrapper offers one plain
// double signature to register.
double f_acos(double x) { return std::acos(x); }
double f_asin(double x) { return std::asin(x); }
double f_atan(double x) { return std::atan(x); }
double f_sin(double x) { return std::sin(x); }
double f_cos(double x) { return std::cos(x); }
double f_tan(double x) { return std::tan(x); }
double f_ceil(double x) { return std::ceil(x); }
double f_floor(double x) { return std::floor(x); }
double f_exp(double x) { return std::exp(x); }
double f_sqrt(double x) { return std::sqrt(x); }
double f_fabs(double x) { return std::fabs(x); }
double f_log(double x) { return std::log(x); }
double f_log10(double x) { return std::log10(x); }
double f_atan2(double y, double x) { return std::atan2(y, x); }
double f_pow(double x, double y) { return std::pow(x, y); }
double f_fmod(double x, double y) { return std::fmod(x, y); }
double f_hypot(double x, double y) { return std::hypot(x, y); }
}  // namespace

Register_FunctionN("acos", f_acos);
Register_FunctionN("asin", f_asin);
Register_FunctionN("atan", f_atan);
Register_FunctionN("sin", f_sin);
Register_FunctionN("cos", f_cos);
Register_FunctionN("tan", f_tan);
Register_FunctionN("ceil", f_ceil);
Register_FunctionN("floor", f_floor);
Register_FunctionN("exp", f_exp);
Register_FunctionN("sqrt", f_sqrt);
Register_FunctionN("fabs", f_fabs);
Register_FunctionN("log", f_log);
Register_FunctionN("log10", f_log10);
Register_FunctionN("atan2", f_atan2);
Register_FunctionN("pow", f_pow);
Register_FunctionN("fmod", f_fmod);
Register_FunctionN("hypot", f_hypot);
