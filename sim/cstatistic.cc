/*
 * Turns a stream of observations into running sums, from which count, extremes, mean and deviation
 * are worked out on request; no observation is stored. A value enters through collect() or
 * collect2(), updates the sums in cStdDev, and is then handed to the detectors attached to the
 * base class. The statistic owns its detectors, and each points back to it as host, so copying and
 * unpacking replace them and set that link again. Packing and unpacking, like saving and loading,
 * must handle the same fields in the same order, base class first.
 */
#include "sim/cstatistic.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <sstream>
#include <string>

#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cdetect.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "sim/cvxstring.h"
#include "sim/distrib.h"

Register_Class(cStdDev);
Register_Class(cWeightedStdDev);

//---- cStatistic

cStatistic::cStatistic(const char *name) : cObject(name)
{
}

cStatistic::cStatistic(const cStatistic &r) : cObject(r)
{
    // In a constructor body this is the base-level assignment, so it copies the stream number and
    // clones the detectors; derived classes copy their own sums afterwards.
    operator=(r);
}

cStatistic::~cStatistic() noexcept(false)
{
    dropDetectors();
    // The record is a plain struct outside the ownership scheme, so it is deleted directly, after
    // the detectors it pointed to.
    delete det;
}

void cStatistic::dropDetectors()
{
    if (!det)
        return;
    cTransientDetection *td = det->td;
    cAccuracyDetection *ra = det->ra;
    // Both pointers are cleared before either object is deleted, so nothing running during the
    // deletion can reach a dying detector through this statistic. The empty record stays allocated
    // for later use by detectors().
    det->td = nullptr;
    det->ra = nullptr;
    dropAndDelete(td);
    dropAndDelete(ra);
}

cStatistic &cStatistic::operator=(const cStatistic &r)
{
    // Without this check, self-assignment would delete the very detectors that are about to be
    // cloned.
    if (this == &r)
        return *this;
    cObject::operator=(r);
    genk = r.genk;

    dropDetectors();
    if (cTransientDetection *rtd = r.transientDetectionObject()) {
        // Detectors are duplicated, not shared: each statistic owns its own, and a detector has
        // one host. The clone must be told its new host.
        cTransientDetection *td = rtd->dup();
        take(td);
        detectors().td = td;
        td->setHostObject(this);
    }
    if (cAccuracyDetection *rra = r.accuracyDetectionObject()) {
        cAccuracyDetection *ra = rra->dup();
        take(ra);
        detectors().ra = ra;
        ra->setHostObject(this);
    }
    return *this;
}

void cStatistic::netPack(cCommBuffer *buffer)
{
    cObject::netPack(buffer);
    buffer->pack(genk);
    cTransientDetection *td = transientDetectionObject();
    cAccuracyDetection *ra = accuracyDetectionObject();
    // A presence flag precedes each optional detector; netUnpack() reads the flag to know whether
    // an object follows.
    if (buffer->packFlag(td != nullptr))
        buffer->packObject(td);
    if (buffer->packFlag(ra != nullptr))
        buffer->packObject(ra);
}

void cStatistic::netUnpack(cCommBuffer *buffer)
{
    cObject::netUnpack(buffer);
    buffer->unpack(genk);

    // Detectors already attached are deleted first, so the result holds just what the buffer
    // describes, possibly none.
    dropDetectors();
    if (buffer->checkFlag()) {
        cTransientDetection *td = check_and_cast<cTransientDetection *>(buffer->unpackObject());
        take(td);
        detectors().td = td;
        td->setHostObject(this);
    }
    if (buffer->checkFlag()) {
        cAccuracyDetection *ra = check_and_cast<cAccuracyDetection *>(buffer->unpackObject());
        take(ra);
        detectors().ra = ra;
        ra->setHostObject(this);
    }
}

void cStatistic::collect2(double, double)
{
    // Default for statistics without weights; a class that accepts them overrides this.
    throw cRuntimeError(this, "collect2() not implemented");
}

void cStatistic::addTransientDetection(cTransientDetection *obj)
{
    // The check comes before take(), so a rejected detector does not change owner.
    if (transientDetectionObject())
        throw cRuntimeError(this, "addTransientDetection(): object already has a transient detection algorithm");
    take(obj);
    detectors().td = obj;
    obj->setHostObject(this);
}

void cStatistic::addAccuracyDetection(cAccuracyDetection *obj)
{
    if (accuracyDetectionObject())
        throw cRuntimeError(this, "addAccuracyDetection(): object already has an accuracy detection algorithm");
    take(obj);
    detectors().ra = obj;
    obj->setHostObject(this);
}

void cStatistic::passToDetectors(double x)
{
    if (det) {
        if (det->td)
            det->td->collect(x);
        if (det->ra)
            det->ra->collect(x);
    }
}

void cStatistic::recordScalar(const char *scalarname)
{
    // Scalars are recorded through the module on whose behalf code runs, so a call from any other
    // context is refused.
    cSimpleModule *mod = simulation.contextSimpleModule();
    if (!mod)
        throw cRuntimeError(this, "recordScalar() may only be invoked from within a simple module");
    // The suffixes are appended to this base: "delay" gives "delay.samples", "delay.mean" and so
    // on.
    std::string base = scalarname ? scalarname : fullName();
    mod->recordScalar((base + ".samples").c_str(), (double)samples());
    mod->recordScalar((base + ".mean").c_str(), mean());
    mod->recordScalar((base + ".stddev").c_str(), stddev());
    mod->recordScalar((base + ".min").c_str(), min());
    mod->recordScalar((base + ".max").c_str(), max());
}

void cStatistic::freadvarsf(FILE *f, const char *fmt, ...)
{
    // whole lines are read, so a long object path in the header cannot spill
    // into the next field
    std::string line;
    // Tells a blank line, which is valid, from end of file with nothing read. A last line without
    // a newline is still accepted.
    bool any = false;
    int ch;
    while ((ch = fgetc(f)) != EOF) {
        any = true;
        if (ch == '\n')
            break;
        line += (char)ch;
    }
    if (!any)
        throw cRuntimeError(this, "loadFromFile(): unexpected end of file");
    // A carriage return left from a CRLF file would end up in the tag and make the comparison
    // below fail.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();

    // a tagged line must meet the same tag, so a misaligned file shows at once;
    // the empty format skips a line whatever it holds
    const char *fmttag = strstr(fmt, "#=");
    const char *linetag = strstr(line.c_str(), "#=");
    // Tags are compared from "#=" to the end of the line. With a tagged format, the line must
    // carry the identical tag; with an untagged, non-empty format, the line must carry none.
    bool mismatch = fmttag ? (!linetag || strcmp(fmttag, linetag) != 0) : (linetag && *fmt);
    if (mismatch)
        throw cRuntimeError(this, "bad file format in loadFromFile(): expected `%s' and got `%s'", fmt, line.c_str());

    // Counts conversions up to the tag: "%g %g\t #= min, max" gives 2, so a line with one readable
    // number is rejected below.
    int expected = 0;
    for (const char *p = fmt; *p && *p != '#'; p++)
        if (*p == '%')
            expected++;

    va_list va;
    va_start(va, fmt);
    int got;
    // va_end() has to run on the exception path too, hence the catch and rethrow.
    try {
        got = cvx_vsscanf(line.c_str(), fmt, va);
    }
    catch (...) {
        va_end(va);
        throw;
    }
    va_end(va);
    if (got < expected)
        throw cRuntimeError(this, "bad file format in loadFromFile(): expected `%s' and got `%s'", fmt, line.c_str());
}

//---- cStdDev

cStdDev::cStdDev(const char *name) : cStatistic(name)
{
}

cStdDev &cStdDev::operator=(const cStdDev &r)
{
    if (this == &r)
        return *this;
    cStatistic::operator=(r);
    copyFields(r);
    return *this;
}

void cStdDev::copyFields(const cStdDev &r)
{
    num_samples = r.num_samples;
    min_samples = r.min_samples;
    max_samples = r.max_samples;
    sum_samples = r.sum_samples;
    sqrsum_samples = r.sqrsum_samples;
}

std::string cStdDev::info() const
{
    std::ostringstream os;
    os << "n=" << samples() << " mean=" << mean() << " stddev=" << stddev() << " min=" << min() << " max=" << max();
    return os.str();
}

void cStdDev::writeContents(std::ostream &os)
{
    os << "  Number of values = " << num_samples << "\n";
    if (num_samples == 1)
        os << "  Value          = " << min_samples << "\n";
    else if (num_samples > 1) {
        os << "  Mean value     = " << mean() << "\n";
        os << "  Standard dev.  = " << stddev() << "\n";
        os << "  Minimal value  = " << min() << "\n";
        os << "  Maximal value  = " << max() << "\n";
    }
}

void cStdDev::netPack(cCommBuffer *buffer)
{
    cStatistic::netPack(buffer);
    // Packed as long because netUnpack() reads a long and then narrows it back to 32 bits.
    buffer->pack((long)num_samples);
    buffer->pack(min_samples);
    buffer->pack(max_samples);
    buffer->pack(sum_samples);
    buffer->pack(sqrsum_samples);
}

void cStdDev::netUnpack(cCommBuffer *buffer)
{
    cStatistic::netUnpack(buffer);
    long n;
    buffer->unpack(n);
    num_samples = (int32_t)n;
    buffer->unpack(min_samples);
    buffer->unpack(max_samples);
    buffer->unpack(sum_samples);
    buffer->unpack(sqrsum_samples);
}

void cStdDev::collect(double x)
{
    // wrap like the 32-bit counter it is (signed overflow is undefined)
    num_samples = (int32_t)((uint32_t)num_samples + 1u);
    // After 2147483647 the count becomes negative, and the warning is repeated for each
    // observation while it stays at or below zero.
    if (num_samples <= 0)
        ev.printf("\a\nWARNING: (%s)%s: observation count overflow!\n\n", className(), fullPath().c_str());

    sum_samples += x;
    sqrsum_samples += x * x;

    // only the very first value resets the extremes; a wrapped count must not
    // throw away the minimum and maximum seen so far
    if (num_samples == 1)
        min_samples = max_samples = x;
    else if (x < min_samples)
        min_samples = x;
    else if (x > max_samples)
        max_samples = x;

    // Done last, so a detector that consults its host finds this observation already included.
    passToDetectors(x);
}

void cStdDev::clearResult()
{
    // Only the accumulated results are reset; the attached detectors and the random stream number
    // stay as they are.
    num_samples = 0;
    min_samples = max_samples = 0;
    sum_samples = sqrsum_samples = 0;
}

double cStdDev::mean() const
{
    return num_samples == 0 ? 0 : sum_samples / num_samples;
}

double cStdDev::variance() const
{
    // The divisor is n - 1, so fewer than two values give 0 rather than a division by zero.
    if (num_samples <= 1)
        return 0;
    double n = num_samples;
    // Sample variance from the sums alone. For 2, 4 and 6 the sum is 12 and the square sum 56, so
    // (56 - 144 / 3) / 2 = 4.
    double devsqr = (sqrsum_samples - sum_samples * sum_samples / n) / (n - 1);
    // Rounding can leave a tiny negative result when the values are nearly equal, and stddev()
    // would then take the root of a negative number.
    return devsqr <= 0 ? 0 : devsqr;
}

double cStdDev::stddev() const
{
    return std::sqrt(variance());
}

double cStdDev::random()
{
    // With no data the draw is 0, and a single observation is returned as it is. Otherwise a
    // normal distribution with the collected mean and deviation is used, so draws may fall outside
    // the observed minimum and maximum.
    switch (num_samples) {
    case 0:
        return 0;
    case 1:
        return min_samples;
    default:
        return genk_normal(genk, mean(), stddev());
    }
}

void cStdDev::saveToFile(FILE *f) const
{
    // This header makes four lines, a blank one and three starting with "#", which loadFromFile()
    // skips by count. Changing it means changing the loop there.
    fprintf(f, "\n#\n# (%s) %s\n#\n", className(), fullPath().c_str());
    fprintf(f, "%ld\t #= num_samples\n", (long)num_samples);
    fprintf(f, "%g %g\t #= min, max\n", min_samples, max_samples);
    fprintf(f, "%g\t #= sum\n", sum_samples);
    fprintf(f, "%g\t #= square sum\n", sqrsum_samples);
}

void cStdDev::loadFromFile(FILE *f)
{
    for (int i = 0; i < 4; i++)
        freadvarsf(f, "");
    // Scanned into a long to match "%ld", then narrowed to the counter's width. Fields are
    // overwritten as lines are read, so an exception midway leaves the object partly loaded.
    long n = 0;
    freadvarsf(f, "%ld\t #= num_samples", &n);
    num_samples = (int32_t)n;
    freadvarsf(f, "%g %g\t #= min, max", &min_samples, &max_samples);
    freadvarsf(f, "%g\t #= sum", &sum_samples);
    freadvarsf(f, "%g\t #= square sum", &sqrsum_samples);
}

//---- cWeightedStdDev

cWeightedStdDev &cWeightedStdDev::operator=(const cWeightedStdDev &r)
{
    if (this == &r)
        return *this;
    cStdDev::operator=(r);
    sum_weights = r.sum_weights;
    return *this;
}

std::string cWeightedStdDev::info() const
{
    std::ostringstream os;
    os << "n=" << samples() << " mean=" << mean() << " min=" << min() << " max=" << max();
    return os.str();
}

void cWeightedStdDev::writeContents(std::ostream &os)
{
    os << "  Number of values = " << num_samples << "\n";
    if (num_samples == 1)
        os << "  Value          = " << min_samples << "\n";
    else if (num_samples > 1) {
        os << "  Mean value     = " << mean() << "\n";
        os << "  Minimal value  = " << min() << "\n";
        os << "  Maximal value  = " << max() << "\n";
    }
}

void cWeightedStdDev::netPack(cCommBuffer *buffer)
{
    cStdDev::netPack(buffer);
    buffer->pack(sum_weights);
}

void cWeightedStdDev::netUnpack(cCommBuffer *buffer)
{
    cStdDev::netUnpack(buffer);
    buffer->unpack(sum_weights);
}

void cWeightedStdDev::collect2(double x, double weight)
{
    // The call must name the base class: this class's own collect() forwards to collect2(), so a
    // virtual call would recurse without end. Minimum, maximum, square sum and detectors therefore
    // all see the product, not x.
    cStdDev::collect(x * weight);
    sum_weights += weight;
}

void cWeightedStdDev::clearResult()
{
    cStdDev::clearResult();
    sum_weights = 0;
}

double cWeightedStdDev::mean() const
{
    // Values 10 with weight 1 and 20 with weight 3 give (10 + 60) / 4 = 17.5. A zero weight sum,
    // as before the first observation, yields 0.
    return sum_weights == 0 ? 0 : sum_samples / sum_weights;
}

double cWeightedStdDev::variance() const
{
    // The inherited stddev() calls this function, so it throws as well.
    throw cRuntimeError(this, "variance()/stddev() not implemented");
}

void cWeightedStdDev::saveToFile(FILE *f) const
{
    cStdDev::saveToFile(f);
    // Appended after the base fields, so loadFromFile() must read the base part first.
    fprintf(f, "%g\t #= sum_weights\n", sum_weights);
}

void cWeightedStdDev::loadFromFile(FILE *f)
{
    cStdDev::loadFromFile(f);
    freadvarsf(f, "%g\t #= sum_weights", &sum_weights);
}
