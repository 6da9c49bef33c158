/*
 * Holds the part of a density estimator that does not depend on how its cells are built: choosing
 * the range, buffering the first observations, and copying, packing and saving that state.
 * collect() updates the cStdDev statistics first, then stores the value in firstvals or, once
 * transfd is set, hands it to collectTransformed(). When the buffer is full, collect() calls the
 * subclass's transform() and frees the buffer. The range setters work only before the first value,
 * since they replace the buffer and the limits that later values depend on.
 */
#include "sim/cdensityestbase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim/ccommbuffer.h"
#include "sim/cexception.h"
#include "sim/crng.h"

cDensityEstBase::cDensityEstBase(const cDensityEstBase &r) : cStdDev(r)
{
    // firstvals is still null here from its member initializer, so the delete[] in
    // copyDensityFields() has nothing to free.
    copyDensityFields(r);
}

cDensityEstBase::~cDensityEstBase() noexcept(false)
{
    delete[] firstvals;
}

cDensityEstBase &cDensityEstBase::operator=(const cDensityEstBase &r)
{
    // Self-assignment has to stop here: copyDensityFields() deletes firstvals before it looks at
    // r.firstvals, so the buffered observations would be lost.
    if (this == &r)
        return *this;
    cStdDev::operator=(r);
    copyDensityFields(r);
    return *this;
}

void cDensityEstBase::copyDensityFields(const cDensityEstBase &r)
{
    rangemin = r.rangemin;
    rangemax = r.rangemax;
    num_firstvals = r.num_firstvals;
    cell_under = r.cell_under;
    cell_over = r.cell_over;
    range_ext_factor = r.range_ext_factor;
    range_mode = r.range_mode;
    transfd = r.transfd;
    delete[] firstvals;
    firstvals = nullptr;
    if (r.firstvals) {
        // The whole buffer is copied, not just the filled slots; allocateFirstVals() zeroes the
        // rest, so nothing indeterminate is read.
        firstvals = new double[num_firstvals];
        std::copy(r.firstvals, r.firstvals + num_firstvals, firstvals);
    }
}

void cDensityEstBase::checkBeforeCollecting(const char *msg) const
{
    // transfd is tested too because transform() is public and can be called before any value
    // arrives; the cells then exist and a new range would no longer match them.
    if (num_samples != 0 || transfd)
        throw cRuntimeError(this, "%s", msg);
}

void cDensityEstBase::allocateFirstVals(long n)
{
    if (n < 0)
        throw cRuntimeError(this, "invalid number of first values: %ld", n);
    delete[] firstvals;
    firstvals = nullptr;
    num_firstvals = n;
    // For n == 0 firstvals stays null, which collect() takes as the sign to transform before the
    // next value.
    if (n > 0)
        firstvals = new double[n]();
}

long cDensityEstBase::bufferedCount() const
{
    if (!firstvals || num_samples <= 0)
        return 0;
    // With 100 slots and 30 samples only the first 30 slots hold observations; the limit matters
    // once the sample count passes the buffer size.
    return std::min((long)num_samples, num_firstvals);
}

double cDensityEstBase::randomFirstValue()
{
    long n = bufferedCount();
    // An empty buffer returns before the generator is touched, so no random number is used up.
    if (n == 0)
        return 0;
    return firstvals[cvxRNGForStream(genk)->intRand((unsigned long)n)];
}

void cDensityEstBase::setRange(double lower, double upper)
{
    checkBeforeCollecting("setRange() can only be called before collecting any values");
    // An existing buffer is kept, so after setNumFirstVals() even a fixed range waits for that
    // many values before transforming.
    range_mode = RANGE_FIXED;
    rangemin = lower;
    rangemax = upper;
}

void cDensityEstBase::setRangeAuto(int num_fstvals, double range_ext_fact)
{
    checkBeforeCollecting("setRange...() can only be called before collecting any values");
    range_mode = RANGE_AUTO;
    range_ext_factor = range_ext_fact;
    allocateFirstVals(num_fstvals);
}

void cDensityEstBase::setRangeAutoLower(double upper, int num_fstvals, double range_ext_fact)
{
    checkBeforeCollecting("setRange...() can only be called before collecting any values");
    range_mode = RANGE_AUTOLOWER;
    // Only the upper limit is known now; setupRange() derives rangemin from the smallest value
    // seen.
    rangemax = upper;
    range_ext_factor = range_ext_fact;
    allocateFirstVals(num_fstvals);
}

void cDensityEstBase::setRangeAutoUpper(double lower, int num_fstvals, double range_ext_fact)
{
    checkBeforeCollecting("setRange...() can only be called before collecting any values");
    range_mode = RANGE_AUTOUPPER;
    rangemin = lower;
    range_ext_factor = range_ext_fact;
    allocateFirstVals(num_fstvals);
}

void cDensityEstBase::setNumFirstVals(int num_fstvals)
{
    // Choose the range mode before calling this: while the mode is unset, the first collect()
    // calls setRangeAuto(), which replaces the buffer with one of 100 slots.
    checkBeforeCollecting("setNumFirstVals() can only be called before collecting any values");
    allocateFirstVals(num_fstvals);
}

void cDensityEstBase::setupRange()
{
    switch (range_mode) {
    case RANGE_AUTO: {
        // The observed span is widened around its middle. Values from 10 to 20 with factor 2 give
        // c = 15 and r = 20, so the range becomes 5 to 25.
        double c = (min_samples + max_samples) / 2;
        double r = (max_samples - min_samples) * range_ext_factor;
        // Identical observations have no span; a width of 1 keeps the range from being empty, so
        // if all values are 7 it is 6.5 to 7.5.
        if (r == 0)
            r = 1;
        rangemin = c - r / 2;
        rangemax = c + r / 2;
        break;
    }
    case RANGE_AUTOLOWER:
        // With no value below the fixed upper limit there is no distance to extend, so a unit
        // range is used. Otherwise an upper limit of 100, a minimum of 40 and factor 2 give 100 -
        // 2 * 60 = -20.
        if (min_samples >= rangemax)
            rangemin = rangemax - 1;
        else
            rangemin = rangemax - range_ext_factor * (rangemax - min_samples);
        break;
    case RANGE_AUTOUPPER:
        // Mirror image of the previous case: lower limit 0, maximum 30 and factor 2 give an upper
        // limit of 60.
        if (max_samples <= rangemin)
            rangemax = rangemin + 1;
        else
            rangemax = rangemin + range_ext_factor * (max_samples - rangemin);
        break;
    default:
        break;  // fixed: stays as set
    }
}

void cDensityEstBase::collect(double val)
{
    // The default has to be chosen before the base class counts the value, because setRangeAuto()
    // refuses to run once num_samples is nonzero.
    if (range_mode == RANGE_NOTSET && !transfd)
        setRangeAuto(100, 2.0);
    if (!firstvals && !transfd)
        transform();  // fixed range: nothing to wait for

    // The base class goes first: the slot index below comes from num_samples, and setupRange()
    // needs extremes that include this value.
    cStdDev::collect(val);

    if (transfd)
        collectTransformed(val);
    else {
        long pos = (long)num_samples - 1;
        if (pos >= 0 && pos < num_firstvals)
            firstvals[pos] = val;
        // With three slots the third value fills slot 2 and triggers the transformation at once.
        // The buffer is freed only afterwards, since transform() replays it.
        if (num_samples >= num_firstvals) {
            transform();
            delete[] firstvals;
            firstvals = nullptr;
        }
    }
}

void cDensityEstBase::clearResult()
{
    cStdDev::clearResult();
    // The chosen range is forgotten as well: after setRange(0, 10) and clearResult(), the next
    // collect() switches to automatic range unless a range is set again.
    range_mode = RANGE_NOTSET;
    num_firstvals = 0;
    cell_under = cell_over = 0;
    delete[] firstvals;
    firstvals = nullptr;
    transfd = false;
}

double cDensityEstBase::cellPDF(int k) const
{
    if (num_samples == 0)
        return 0;
    // Dividing by the width turns a share into a density: 20 of 100 samples in a cell 0.5 wide
    // give 0.4. A cell of zero width yields 0 instead of a division by zero.
    double w = basepoint(k + 1) - basepoint(k);
    if (w == 0)
        return 0;
    return cell(k) / w / num_samples;
}

static void writeBarLine(std::ostream &os, const char *prefix, double base, double count, double scale)
{
    char buf[512];
    snprintf(buf, sizeof(buf), "   %s%12f %5g :", prefix, base, count);
    os << buf;
    // The scale makes the largest cell 55 characters long, so its bar is cut to 54 dashes and '>'.
    // If the largest count is 110, a count of 20 becomes 10 dashes and '*'.
    double len = std::floor(count * scale + 0.5);
    // Written as a negation so that NaN is caught as well as negative lengths; neither may reach
    // the conversion to size_t.
    if (!(len >= 0))
        len = 0;
    if (len > 54)
        os << std::string(54, '-') << ">\n";
    else
        os << std::string((size_t)len, '-') << "*\n";
}

void cDensityEstBase::writeContents(std::ostream &os)
{
    if (!transfd) {
        // described as it would look once transformed, without disturbing it
        std::unique_ptr<cDensityEstBase> tmp(scratchCopy());
        // transform() must set transfd in the copy, or the call below would take this same branch
        // again without end.
        tmp->transform();
        tmp->writeContents(os);
        return;
    }

    cStdDev::writeContents(os);
    if (num_samples < 2)
        return;

    os << "\n  Distribution density function:\n";
    int n = cells();
    double maxcell = 0;
    for (int k = 0; k < n; k++)
        maxcell = std::max(maxcell, cell(k));
    double scale = maxcell > 0 ? 55.0 / maxcell : 0;
    for (int k = 0; k < n; k++)
        writeBarLine(os, "< ", basepoint(k), cell(k), scale);
    // The last line only marks the upper edge of the last cell, so basepoint() must accept an
    // index equal to cells().
    writeBarLine(os, ">=", basepoint(n), 0, scale);
    os << "\n";
}

void cDensityEstBase::netPack(cCommBuffer *buffer)
{
    // netUnpack() reads the fields in exactly this order, so a change here needs the same change
    // there. The flag tells whether buffer contents follow.
    cStdDev::netPack(buffer);
    buffer->pack(rangemin);
    buffer->pack(rangemax);
    buffer->pack(num_firstvals);
    buffer->pack(cell_under);
    buffer->pack(cell_over);
    buffer->pack(range_ext_factor);
    buffer->pack(range_mode);
    buffer->pack(transfd);
    if (buffer->packFlag(firstvals != nullptr))
        buffer->pack(firstvals, (int)num_firstvals);
}

void cDensityEstBase::netUnpack(cCommBuffer *buffer)
{
    cStdDev::netUnpack(buffer);
    buffer->unpack(rangemin);
    buffer->unpack(rangemax);
    buffer->unpack(num_firstvals);
    buffer->unpack(cell_under);
    buffer->unpack(cell_over);
    buffer->unpack(range_ext_factor);
    buffer->unpack(range_mode);
    buffer->unpack(transfd);
    delete[] firstvals;
    firstvals = nullptr;
    if (buffer->checkFlag()) {
        // The count is checked only when a buffer follows; without one, zero is a normal value.
        if (num_firstvals <= 0)
            throw cRuntimeError(this, "netUnpack(): invalid number of first values %ld", num_firstvals);
        firstvals = new double[num_firstvals];
        buffer->unpack(firstvals, (int)num_firstvals);
    }
}

void cDensityEstBase::saveToFile(FILE *f) const
{
    // loadFromFile() expects these lines in the same order and with the same labels, after the
    // base class's part.
    cStdDev::saveToFile(f);
    fprintf(f, "%d\t #= transformed\n", transfd ? 1 : 0);
    fprintf(f, "%d\t #= range_mode\n", range_mode);
    fprintf(f, "%g\t #= range_ext_factor\n", range_ext_factor);
    fprintf(f, "%g %g\t #= range\n", rangemin, rangemax);
    fprintf(f, "%lu %lu\t #= cell_under, cell_over\n", cell_under, cell_over);
    fprintf(f, "%ld\t #= num_firstvals\n", num_firstvals);
    fprintf(f, "%d\t #= firstvals[] exists\n", firstvals ? 1 : 0);
    if (firstvals)
        for (long i = 0; i < num_firstvals; i++)
            fprintf(f, " %g\n", firstvals[i]);
}

void cDensityEstBase::loadFromFile(FILE *f)
{
    cStdDev::loadFromFile(f);
    // transfd is a bool and cannot be scanned with %d, so it passes through an int.
    int tr = 0, exists = 0;
    freadvarsf(f, "%d\t #= transformed", &tr);
    freadvarsf(f, "%d\t #= range_mode", &range_mode);
    freadvarsf(f, "%g\t #= range_ext_factor", &range_ext_factor);
    freadvarsf(f, "%g %g\t #= range", &rangemin, &rangemax);
    freadvarsf(f, "%lu %lu\t #= cell_under, cell_over", &cell_under, &cell_over);
    freadvarsf(f, "%ld\t #= num_firstvals", &num_firstvals);
    freadvarsf(f, "%d\t #= firstvals[] exists", &exists);
    transfd = tr != 0;
    if (range_mode < RANGE_NOTSET || range_mode > RANGE_AUTOUPPER)
        throw cRuntimeError(this, "loadFromFile(): invalid range mode %d", range_mode);

    delete[] firstvals;
    firstvals = nullptr;
    if (exists) {
        if (num_firstvals <= 0)
            throw cRuntimeError(this, "loadFromFile(): invalid number of first values %ld", num_firstvals);
        // read before allocating, so a damaged count cannot ask for huge memory
        std::vector<double> vals;
        for (long i = 0; i < num_firstvals; i++) {
            double v = 0;
            freadvarsf(f, " %g", &v);
            vals.push_back(v);
        }
        firstvals = new double[num_firstvals];
        std::copy(vals.begin(), vals.end(), firstvals);
    }
}
