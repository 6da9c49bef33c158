/*
 * Counts observations in equal-width cells and draws random values that follow the counts. Before
 * transformation the values are buffered in firstvals; transform calls the virtual setupRange for
 * the range and cell width, allocates the counters and replays the buffer through
 * collectTransformed. cellv exists from then on, and cells() returns 0 until then, which keeps
 * cell() away from a null array. The saving, loading, packing and unpacking methods handle the
 * base class part first and then their own fields, and each reader must keep the order of its
 * writer.
 */
#include "sim/chistogram.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cexception.h"
#include "sim/crng.h"

Register_Class(cLongHistogram);
Register_Class(cDoubleHistogram);

//---- cHistogramBase

cHistogramBase::cHistogramBase(const char *name, int numcells) : cDensityEstBase(name)
{
    if (numcells != -1 && numcells < 1)
        throw cRuntimeError(this, "constructor: invalid number of cells %d", numcells);
    num_cells = numcells;
}

cHistogramBase::cHistogramBase(const cHistogramBase &r) : cDensityEstBase(r)
{
    copyHistogramFields(r);
}

cHistogramBase::~cHistogramBase() noexcept(false)
{
    delete[] cellv;
}

cHistogramBase &cHistogramBase::operator=(const cHistogramBase &r)
{
    // Without this test a self-assignment would delete the counters and then find nothing left to
    // copy.
    if (this == &r)
        return *this;
    cDensityEstBase::operator=(r);
    copyHistogramFields(r);
    return *this;
}

void cHistogramBase::copyHistogramFields(const cHistogramBase &r)
{
    num_cells = r.num_cells;
    delete[] cellv;
    // Reset before the allocation, so that a failing new does not leave a dangling pointer for the
    // destructor to delete again.
    cellv = nullptr;
    if (r.cellv) {
        cellv = new unsigned int[num_cells];
        std::copy(r.cellv, r.cellv + num_cells, cellv);
    }
}

void cHistogramBase::setNumCells(int numcells)
{
    // The length of cellv is not stored apart from num_cells, so the number must not change while
    // the array exists. After clearResult it can be set again.
    if (cellv)
        throw cRuntimeError(this, "setNumCells(): too late, cells already set up");
    if (numcells != -1 && numcells < 1)
        throw cRuntimeError(this, "setNumCells(): invalid number of cells %d", numcells);
    num_cells = numcells;
}

void cHistogramBase::transform()
{
    if (transfd)
        throw cRuntimeError(this, "transform(): histogram already transformed");
    // Must come before the allocation, since setupRange may replace a num_cells of -1 by a real
    // number and collectTransformed needs the final range and cell width.
    setupRange();
    if (num_cells < 1)
        throw cRuntimeError(this, "transform(): invalid number of cells %d", num_cells);
    cellv = new unsigned int[num_cells]();
    long n = bufferedCount();
    for (long i = 0; i < n; i++)
        collectTransformed(firstvals[i]);
    // Set last, so an exception on the way does not leave the histogram marked as transformed.
    transfd = true;
}

int cHistogramBase::cells() const
{
    return transfd ? num_cells : 0;
}

void cHistogramBase::clearResult()
{
    cDensityEstBase::clearResult();
    delete[] cellv;
    cellv = nullptr;
}

void cHistogramBase::netPack(cCommBuffer *buffer)
{
    cDensityEstBase::netPack(buffer);
    buffer->pack(num_cells);
    if (buffer->packFlag(cellv != nullptr))
        buffer->pack(cellv, num_cells);
}

void cHistogramBase::netUnpack(cCommBuffer *buffer)
{
    cDensityEstBase::netUnpack(buffer);
    buffer->unpack(num_cells);
    delete[] cellv;
    cellv = nullptr;
    if (buffer->checkFlag()) {
        if (num_cells < 1)
            throw cRuntimeError(this, "netUnpack(): invalid number of cells %d", num_cells);
        cellv = new unsigned int[num_cells];
        buffer->unpack(cellv, num_cells);
    }
}

void cHistogramBase::saveToFile(FILE *f) const
{
    cDensityEstBase::saveToFile(f);
    fprintf(f, "%d\t #= num_cells\n", num_cells);
    fprintf(f, "%d\t #= cellv[] exists\n", cellv ? 1 : 0);
    if (cellv)
        for (int i = 0; i < num_cells; i++)
            fprintf(f, " %u\n", cellv[i]);
}

void cHistogramBase::loadFromFile(FILE *f)
{
    cDensityEstBase::loadFromFile(f);
    int exists = 0;
    freadvarsf(f, "%d\t #= num_cells", &num_cells);
    freadvarsf(f, "%d\t #= cellv[] exists", &exists);
    if (num_cells != -1 && num_cells < 1)
        throw cRuntimeError(this, "loadFromFile(): invalid number of cells %d", num_cells);
    delete[] cellv;
    cellv = nullptr;
    if (exists) {
        if (num_cells < 1)
            throw cRuntimeError(this, "loadFromFile(): invalid number of cells %d", num_cells);
        // The counts are gathered in a vector first, so cellv never holds a partly read array and
        // memory grows only with the values read.
        std::vector<unsigned int> counts;
        for (int i = 0; i < num_cells; i++) {
            unsigned int c = 0;
            freadvarsf(f, " %u", &c);
            counts.push_back(c);
        }
        cellv = new unsigned int[num_cells];
        std::copy(counts.begin(), counts.end(), cellv);
    }
    // collectTransformed and pdf use cellv without testing it, so a transformed state without
    // counters has to be refused here.
    if (transfd && !cellv)
        throw cRuntimeError(this, "loadFromFile(): transformed histogram without cells");
}

//---- cEqdHistogramBase

cEqdHistogramBase &cEqdHistogramBase::operator=(const cEqdHistogramBase &r)
{
    if (this == &r)
        return *this;
    cHistogramBase::operator=(r);
    cellsize = r.cellsize;
    return *this;
}

void cEqdHistogramBase::setupRange()
{
    cDensityEstBase::setupRange();
    if (num_cells == -1)
        num_cells = 50;
    // A range of 0 to 100 with the default 50 cells gives a width of 2.
    cellsize = (rangemax - rangemin) / num_cells;
}

void cEqdHistogramBase::collectTransformed(double val)
{
    // Cells include their lower edge and exclude the upper one. With a range of 0 to 10 and 5
    // cells the width is 2: 7 gives 3.5 and goes to cell 3, while 10 counts as overflow. The tests
    // on k also keep a rounded quotient from indexing outside the array.
    double k = std::floor((val - rangemin) / cellsize);
    if (k < 0 || val < rangemin)
        cell_under++;
    else if (!(k < num_cells) || val >= rangemax)  // NaN counts as overflow
        cell_over++;
    else
        cellv[(int)k]++;
}

double cEqdHistogramBase::basepoint(int k) const
{
    int n = cells();
    if (k >= 0 && k < n)
        return rangemin + k * cellsize;
    if (k == n)
        return rangemax;
    throw cRuntimeError(this, "invalid basepoint index %u", (unsigned)k);
}

double cEqdHistogramBase::cell(int k) const
{
    if (k >= 0 && k < cells())
        return cellv[k];
    throw cRuntimeError(this, "invalid cell index %u", (unsigned)k);
}

double cEqdHistogramBase::pdf(double x) const
{
    if (!transfd)
        throw cRuntimeError(this, "pdf(x) cannot be called before histogram is transformed");
    if (num_samples == 0 || !(x >= rangemin && x < rangemax))
        return 0;
    double k = std::floor((x - rangemin) / cellsize);
    if (!(k >= 0 && k < num_cells))
        return 0;
    // Share of all samples in the cell, divided by its width: 50 of 100 samples in a cell of width
    // 2 give 0.25. Samples outside the range are part of num_samples, so they lower the density
    // inside.
    return cellv[(int)k] / cellsize / num_samples;
}

double cEqdHistogramBase::cdf(double) const
{
    throw cRuntimeError(this, "cdf() not implemented");
}

int cEqdHistogramBase::randomCellIndex()
{
    long inrange = (long)num_samples - (long)cell_under - (long)cell_over;
    if (inrange <= 0)
        throw cRuntimeError(this, "random(): no observations inside the histogram range");
    long m = (long)cvxRNGForStream(genk)->intRand((unsigned long)inrange);
    int k;
    for (k = 0; k < num_cells; k++) {
        // Walks through the cumulative counts until the drawn number is used up. With counts 3, 0,
        // 5 and a draw of 3, m becomes 0, stays 0 at the empty cell and turns negative at cell 2.
        // An empty cell cannot be chosen, as it does not lower m.
        m -= cellv[k];
        if (m < 0)
            break;
    }
    return std::min(k, num_cells - 1);
}

void cEqdHistogramBase::netPack(cCommBuffer *buffer)
{
    cHistogramBase::netPack(buffer);
    buffer->pack(cellsize);
}

void cEqdHistogramBase::netUnpack(cCommBuffer *buffer)
{
    cHistogramBase::netUnpack(buffer);
    buffer->unpack(cellsize);
}

void cEqdHistogramBase::saveToFile(FILE *f) const
{
    cHistogramBase::saveToFile(f);
    fprintf(f, "%g\t #= cellsize\n", cellsize);
}

void cEqdHistogramBase::loadFromFile(FILE *f)
{
    cHistogramBase::loadFromFile(f);
    freadvarsf(f, "%g\t #= cellsize", &cellsize);
}

//---- cLongHistogram

void cLongHistogram::collect(double val)
{
    // Rounds towards minus infinity, so 2.7 becomes 2 but -1.5 becomes -2.
    cEqdHistogramBase::collect(std::floor(val));
}

void cLongHistogram::setupRange()
{
    // Skips the version in cEqdHistogramBase on purpose of the cell choice below: its default of
    // 50 cells and its fractional width do not suit integer boundaries.
    cDensityEstBase::setupRange();

    // cell boundaries fall halfway between integers
    rangemin = std::floor(rangemin) - 0.5;
    rangemax = std::ceil(rangemax) + 0.5;
    double r = rangemax - rangemin;
    if (!(r > 0) || !std::isfinite(r))
        throw cRuntimeError(this, "cannot set up cells for the range %g..%g", rangemin, rangemax);

    if (num_cells == -1) {
        // Observations from 3 to 7 give the range 2.5 to 7.5 and 5 cells of width 1. A range of
        // 25000 gets width 3 and 8334 cells, so the number of cells stays within 10000.
        if (r <= 10000) {
            num_cells = (int)r;
            cellsize = 1;
        }
        else {
            cellsize = std::ceil(r / 10000);
            num_cells = (int)std::ceil(r / cellsize);
        }
    }
    else
        cellsize = std::ceil(r / num_cells);

    // widen the range to exactly num_cells cells
    double excess = num_cells * cellsize - r;
    switch (range_mode) {
    case RANGE_AUTO:
        // floor moves the lower bound by whole units only and so keeps it on a half-integer. For
        // 2.5 to 7.5 with 3 cells the width is 2 and the excess 1: the lower bound stays and the
        // upper one becomes 8.5.
        rangemin -= std::floor(excess / 2);
        rangemax = rangemin + num_cells * cellsize;
        break;
    case RANGE_AUTOLOWER:
        rangemin -= excess;
        break;
    default:
        // a fixed lower bound (and a fixed range) grows upward, so that no
        // cell lies beyond the range maximum
        rangemax += excess;
        break;
    }
}

cDensityEstBase *cLongHistogram::scratchCopy() const
{
    cLongHistogram *p = new cLongHistogram(name(), num_cells);
    // The public assignment of this class refuses to copy, so the base class operator is called by
    // name; it brings over the counters and the cell width.
    p->cEqdHistogramBase::operator=(*this);
    return p;
}

double cLongHistogram::random()
{
    if (num_samples == 0)
        return 0;
    if (!transfd)
        return randomFirstValue();
    int k = randomCellIndex();
    // ceil turns the half-integer bound into the first integer of cell 0. With rangemin 2.5, width
    // 2 and k 1, the result is 5 plus a draw of 0 or 1, the two integers between 4.5 and 6.5.
    return std::ceil(rangemin) + k * cellsize + cvxRNGForStream(genk)->intRand((unsigned long)cellsize);
}

//---- cDoubleHistogram

void cDoubleHistogram::setupRange()
{
    cEqdHistogramBase::setupRange();
}

cDensityEstBase *cDoubleHistogram::scratchCopy() const
{
    cDoubleHistogram *p = new cDoubleHistogram(name(), num_cells);
    p->cEqdHistogramBase::operator=(*this);
    return p;
}

double cDoubleHistogram::random()
{
    if (num_samples == 0)
        return 0;
    if (!transfd)
        return randomFirstValue();
    int k = randomCellIndex();
    // Picks a point within the chosen cell: rangemin 0, width 2, k 3 and a draw of 0.25 give 6.5.
    return rangemin + k * cellsize + cellsize * cvxRNGForStream(genk)->doubleRand();
}
