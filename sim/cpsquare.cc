/*
 * Estimates a distribution from a stream of values without storing them, using numcells+1 markers
 * whose positions n[] and heights q[] move together. collectTransformed() first fills the markers
 * with sorted observations, then counts each further value into a cell and nudges the inner
 * markers towards evenly spaced ranks. The query methods, random() and the printout read those
 * arrays, with numobs telling how many markers are in use. Packing and file storage carry the same
 * state, so read order must match write order.
 */
#include "sim/cpsquare.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ostream>
#include <vector>

#include "sim/cclassregister.h"
#include "sim/ccommbuffer.h"
#include "sim/cexception.h"
#include "sim/crng.h"

Register_Class(cPSquare);

cPSquare::cPSquare(const char *name, int cells) : cDensityEstBase(name)
{
    if (cells < 1)
        throw cRuntimeError(this, "constructor: invalid number of cells %d", cells);
    transfd = true;  // no first values to wait for
    numcells = cells;
    allocateMarkers(cells);
}

cPSquare::cPSquare(const cPSquare &r) : cDensityEstBase(r)
{
    // n and q are still null here through their default initialisers, so the delete[] in
    // copyMarkers() has nothing to free.
    copyMarkers(r);
}

cPSquare::~cPSquare() noexcept(false)
{
    delete[] n;
    delete[] q;
}

cPSquare &cPSquare::operator=(const cPSquare &r)
{
    // copyMarkers() frees this object's arrays before reading the source's, so self-assignment
    // would copy from freed memory.
    if (this == &r)
        return *this;
    cDensityEstBase::operator=(r);
    copyMarkers(r);
    return *this;
}

void cPSquare::copyMarkers(const cPSquare &r)
{
    numobs = r.numobs;
    numcells = r.numcells;
    delete[] n;
    delete[] q;
    n = new int[numcells + 2];
    q = new double[numcells + 2];
    std::copy(r.n, r.n + numcells + 2, n);
    std::copy(r.q, r.q + numcells + 2, q);
}

// Leaves numcells and numobs alone; callers keep them in step. Presetting n[i] to i lets the
// filling phase write heights only, since the i-th smallest observation already has rank i.
void cPSquare::allocateMarkers(int cells)
{
    delete[] n;
    delete[] q;
    n = new int[cells + 2];
    q = new double[cells + 2];
    for (int i = 0; i <= cells + 1; i++) {
        n[i] = i;
        q[i] = -1e50;
    }
}

static void noRangeSettings(const cPSquare *p)
{
    throw cRuntimeError(p, "setRange..() and setNumFirstVals() makes no sense with cPSquare");
}

void cPSquare::setRange(double, double) { noRangeSettings(this); }
void cPSquare::setRangeAuto(int, double) { noRangeSettings(this); }
void cPSquare::setRangeAutoLower(double, int, double) { noRangeSettings(this); }
void cPSquare::setRangeAutoUpper(double, int, double) { noRangeSettings(this); }
void cPSquare::setNumFirstVals(int) { noRangeSettings(this); }

void cPSquare::clearResult()
{
    cDensityEstBase::clearResult();
    transfd = true;  // it stays ready to collect
    numobs = 0;
    allocateMarkers(numcells);
}

void cPSquare::collectTransformed(double val)
{
    // NaN fails every comparison, so once the markers are full it would pass for a new maximum and
    // overwrite the top one.
    if (std::isnan(val))
        return;  // it has no place among the markers
    numobs++;

    if (numobs <= numcells + 1) {
        // the first observations become the markers, sorted; equal values stay behind
        int j = (int)numobs;
        while (j > 1 && q[j - 1] >= val) {
            q[j] = q[j - 1];
            j--;
        }
        q[j] = val;
        return;
    }

    int k;
    for (k = 1; k <= numcells + 1; k++)
        if (val <= q[k])
            break;
    int c;
    if (k == 1) {
        q[1] = val;
        c = 1;
    }
    else if (k <= numcells + 1)
        c = k - 1;
    else {
        q[numcells + 1] = val;
        c = numcells;
    }

    // Every marker above the cell that was hit gains one observation below it. The last marker is
    // always among them and the first never is, so n[1] stays 1 and n[numcells+1] equals numobs.
    for (int j = c + 1; j <= numcells + 1; j++)
        n[j]++;

    for (int i = 2; i <= numcells; i++) {
        // Distance from the marker's ideal rank. With 2 cells and values 10, 20, 30, 40, 50, the
        // middle marker still has rank 2 while its ideal is 1 + 1*4/2 = 3, so d is 1 and it moves
        // up. The gap tests keep two markers from sharing a rank, which would make the divisors
        // below zero.
        double d = 1 + (i - 1) * (double)(numobs - 1) / numcells - n[i];
        if ((d >= 1 && n[i + 1] - n[i] > 1) || (d <= -1 && n[i - 1] - n[i] < -1)) {
            int h = d >= 0 ? 1 : -1;
            // Parabolic prediction through the marker and its two neighbours. In the same example
            // ranks 1, 2, 5 and heights 10, 20, 50 give 20 + 1/4 * (2*30/3 + 2*10/1) = 30.
            double qp = q[i] + (double)h / (n[i + 1] - n[i - 1]) *
                                   ((n[i] - n[i - 1] + h) * (q[i + 1] - q[i]) / (n[i + 1] - n[i]) +
                                    (n[i + 1] - n[i] - h) * (q[i] - q[i - 1]) / (n[i] - n[i - 1]));
            // The parabola can overshoot a neighbour, which would break the ascending order of
            // heights; linear interpolation towards the neighbour in the direction of the move is
            // used then.
            if (q[i - 1] < qp && qp < q[i + 1])
                q[i] = qp;
            else
                q[i] += h * (q[i + h] - q[i]) / (n[i + h] - n[i]);
            n[i] += h;
        }
    }
}

int cPSquare::cells() const
{
    if (numobs < 2)
        return 0;
    // while filling, numobs markers bound numobs-1 cells
    if (numobs <= numcells)
        return (int)numobs - 1;
    return numcells;
}

double cPSquare::basepoint(int k) const
{
    if (k < 0 || k > numcells)
        throw cRuntimeError(this, "invalid basepoint index %d", k);
    return q[k + 1];
}

double cPSquare::cell(int k) const
{
    if (k < 0 || k >= numcells)
        throw cRuntimeError(this, "invalid cell index %d", k);
    // the lowest cell also holds the minimum itself
    return n[k + 2] - n[k + 1] + (k == 0 ? 1 : 0);
}

int cPSquare::markerAbove(double x) const
{
    int last = (int)std::min(numobs, (long)numcells + 1);
    for (int i = 1; i <= last; i++)
        if (x < q[i])
            return i;
    return 0;
}

// Between markers i-1 and i the observations n[i]-n[i-1] are spread evenly;
// the lowest cell also holds the minimum, so the distribution starts at 0 on
// the minimum and reaches 1 on the maximum.
double cPSquare::pdf(double x) const
{
    if (numobs == 0)
        return 0;
    int i = markerAbove(x);
    if (i <= 1)
        return 0;
    int e = i == 2 ? 1 : 0;
    // x is at or above q[i-1] and below q[i], so the width is positive even when other markers
    // coincide.
    return (n[i] - n[i - 1] + e) / (q[i] - q[i - 1]) / numobs;
}

double cPSquare::cdf(double x) const
{
    if (numobs == 0)
        return 0;
    int i = markerAbove(x);
    if (i == 0)
        return 1;
    if (i == 1)
        return 0;
    int e = i == 2 ? 1 : 0;
    // After 10, 20, 30 and with at least 2 cells, cdf(15) is (1 - 1 + 2*5/10) / 3 = 1/3.
    return (n[i - 1] - e + (n[i] - n[i - 1] + e) * (x - q[i - 1]) / (q[i] - q[i - 1])) / numobs;
}

double cPSquare::random()
{
    if (numobs < numcells + 1)
        throw cRuntimeError(this, "must collect at least num_cells values before random() can be used");
    double s = numobs * cvxRNGForStream(genk)->doubleRand();
    int k;
    for (k = 1; k < numcells + 1; k++)
        if (n[k] > s)
            break;
    // The draw fell on the minimum itself. Interpolating here would start from the sentinel height
    // q[0].
    if (k == 1)
        return q[1];
    return q[k - 1] + cvxRNGForStream(0)->doubleRand() * (q[k] - q[k - 1]);
}

void cPSquare::writeContents(std::ostream &os)
{
    cDensityEstBase::writeContents(os);
    os << "\n  The quantiles (#(sample: sample<=marker)):\n";
    os << "      #samples\t<=marker\n";
    long last = std::min((long)numcells + 1, numobs);
    for (long i = 1; i <= last; i++)
        os << "       " << n[i] << "\t " << q[i] << "\n";
}

void cPSquare::netPack(cCommBuffer *buffer)
{
    cDensityEstBase::netPack(buffer);
    buffer->pack(numcells);
    buffer->pack(numobs);
    if (buffer->packFlag(n != nullptr))
        buffer->pack(n, numcells + 2);
    if (buffer->packFlag(q != nullptr))
        buffer->pack(q, numcells + 2);
}

void cPSquare::netUnpack(cCommBuffer *buffer)
{
    cDensityEstBase::netUnpack(buffer);
    buffer->unpack(numcells);
    buffer->unpack(numobs);
    // Checked before allocating, because numcells + 2 must still fit in an int.
    if (numcells < 1 || numcells > INT_MAX - 2)
        throw cRuntimeError(this, "netUnpack(): invalid number of cells %d", numcells);
    allocateMarkers(numcells);
    if (buffer->checkFlag())
        buffer->unpack(n, numcells + 2);
    if (buffer->checkFlag())
        buffer->unpack(q, numcells + 2);
}

void cPSquare::saveToFile(FILE *f) const
{
    cDensityEstBase::saveToFile(f);
    fprintf(f, "%u\t #= numcells\n", (unsigned)numcells);
    fprintf(f, "%ld\t #= numobs\n", numobs);
    fprintf(f, "#= n[]\n");
    for (int i = 0; i < numcells + 2; i++)
        fprintf(f, " %d\n", n[i]);
    fprintf(f, "#= q[]\n");
    for (int i = 0; i < numcells + 2; i++)
        fprintf(f, " %g\n", q[i]);
}

void cPSquare::loadFromFile(FILE *f)
{
    cDensityEstBase::loadFromFile(f);
    unsigned int nc = 0;
    long nobs = 0;
    freadvarsf(f, "%u\t #= numcells", &nc);
    freadvarsf(f, "%ld\t #= numobs", &nobs);
    if (nc < 1 || nc > (unsigned)INT_MAX - 2)
        throw cRuntimeError(this, "loadFromFile(): invalid number of cells %u", nc);
    int cells = (int)nc;
    std::vector<int> pos;
    std::vector<double> heights;
    freadvarsf(f, "#= n[]");
    for (int i = 0; i < cells + 2; i++) {
        int v = 0;
        freadvarsf(f, " %d", &v);
        pos.push_back(v);
    }
    freadvarsf(f, "#= q[]");
    for (int i = 0; i < cells + 2; i++) {
        double v = 0;
        freadvarsf(f, " %g", &v);
        heights.push_back(v);
    }
    // The marker fields change only after both arrays have been read into the temporaries.
    numcells = cells;
    numobs = nobs;
    allocateMarkers(cells);
    std::copy(pos.begin(), pos.end(), n);
    std::copy(heights.begin(), heights.end(), q);
    transfd = true;
}
