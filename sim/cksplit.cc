/*
 * Estimates a distribution by counting observations in a binary tree of cells that gets finer
 * where data is dense. transform() sets the range, then replays the buffered values twice, to
 * shape the tree and to count; later values come through collectTransformed(), which sends them
 * down from the root or adds roots above it. Grids refer to each other by index, because growing
 * their vector moves them. cell(), pdf() and random() read counts through realCellValue(), which
 * shares out what a cell held before its split. The cached iterator must be dropped when the tree
 * changes but num_samples does not.
 */
#include "sim/cksplit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "sim/cclassregister.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/crng.h"

Register_Class(cKSplit);

// Objects that keep the default functions point at these arrays and own no copy, so a write
// through critdata or divdata reaches all of them.
static double critdata_default[] = {20, 4, 2};
static double divdata_default[] = {0.5};

// The test runs before the new observation is counted: with c[0] = 20, a cell holding 20 is split
// when the 21st value arrives.
int critfunc_const(const cKSplit &, const cKSplit::Grid &g, int i, double *c)
{
    return g.cells[i] >= c[0];
}

// Depth is measured from the current root, so a root added above raises the threshold of the grids
// below. With c[1] = 4 and c[2] = 2, a cell of the root splits at 4, one level down at 8, three
// levels down at 32.
int critfunc_depth(const cKSplit &ks, const cKSplit::Grid &g, int i, double *c)
{
    int depth = g.reldepth - ks.rootGrid().reldepth;
    return g.cells[i] >= c[1] * std::pow(c[2], depth);
}

double divfunc_const(const cKSplit &, const cKSplit::Grid &, double, double *d)
{
    return d[0];
}

// Reads d[1] and not d[0], so the data must hold at least two values. With d[1] = 2 and a parent
// value of 4, a grid with 6 observations of its own gets 6 / 8 = 0.75, and from 8 on the share
// stays 1.
double divfunc_ratio(const cKSplit &, const cKSplit::Grid &g, double mother, double *d)
{
    double denom = d[1] * mother;
    // Written as a negated comparison so that NaN takes this exit as well as zero, which is what
    // the root passes as its parent value.
    if (!(denom > 0))
        return 1.0;
    return std::min((g.total - g.mother) / denom, 1.0);
}

// Cell of a two-cell grid for a position given in cell widths from the grid's
// lower edge: truncated toward zero and clamped (NaN lands in cell 0).
static int cellIndexOf(double d)
{
    return d >= 1 ? 1 : 0;
}

//---- cKSplit::Iterator

cKSplit::Iterator::Iterator(const cKSplit &k, bool atbeginning)
{
    init(k, atbeginning);
}

// Without grids the iterator starts with grid = 0, which is its end state. Starting from the far
// end, K - 1 is taken on each level, leading to the leaf numbered num_cells - 1.
void cKSplit::Iterator::init(const cKSplit &k, bool atbeginning)
{
    ks = &k;
    grid = ks->gridv ? ks->rootgrid : 0;
    cell = atbeginning ? 0 : K - 1;
    cellnum = atbeginning ? 0 : ks->num_cells - 1;
    base = ks->rangemin;
    cellsize = (ks->rangemax - ks->rangemin) / K;
    outerbases.clear();
    if (grid)
        dive(atbeginning ? 0 : K - 1);
}

// Descends through split cells to a leaf, entering cell `where` of each new grid. The new base and
// grid are worked out from the old cell and cellsize, so those two may change only afterwards.
void cKSplit::Iterator::dive(int where)
{
    while (ks->gridv[grid].cells[cell] < 0) {
        outerbases.push_back(base);
        base += cell * cellsize;
        grid = -ks->gridv[grid].cells[cell];
        cellsize /= K;
        cell = where;
    }
}

// Steps to the next leaf: climbs while the current grid is used up, moves one cell right, then
// dives to the leftmost leaf there. Climbing out of the root sets grid to 0, and from then on
// neither ++ nor -- moves the iterator.
void cKSplit::Iterator::operator++(int)
{
    if (!grid)
        return;
    cellnum++;
    cell++;
    while (cell == K) {
        int child = grid;
        grid = ks->gridv[grid].parent;
        if (!grid)
            return;
        // A grid does not store which cell of its parent it came from, so the link back to it is
        // looked up.
        cell = ks->gridv[grid].cells[0] == -child ? 0 : 1;
        cellsize *= K;
        // The saved edge is restored, not recomputed by subtraction, so rounding errors do not
        // build up during a long walk.
        base = outerbases.back();
        outerbases.pop_back();
        cell++;
    }
    dive(0);
}

void cKSplit::Iterator::operator--(int)
{
    if (!grid)
        return;
    cellnum--;
    cell--;
    while (cell < 0) {
        int child = grid;
        grid = ks->gridv[grid].parent;
        if (!grid)
            return;
        cell = ks->gridv[grid].cells[0] == -child ? 0 : 1;
        cellsize *= K;
        base = outerbases.back();
        outerbases.pop_back();
        cell--;
    }
    dive(K - 1);
}

double cKSplit::Iterator::cellValue() const
{
    return ks->realCellValue(ks->gridv[grid], cell);
}

//---- cKSplit

cKSplit::cKSplit(const char *name) : cDensityEstBase(name)
{
    critfunc = critfunc_depth;
    critdata = critdata_default;
    divfunc = divfunc_const;
    divdata = divdata_default;
}

cKSplit::cKSplit(const cKSplit &r) : cDensityEstBase(r)
{
    copyTree(r);
}

cKSplit::~cKSplit() noexcept(false)
{
    delete[] gridv;
    delete iter;
}

cKSplit &cKSplit::operator=(const cKSplit &r)
{
    if (this == &r)
        return *this;
    cDensityEstBase::operator=(r);
    copyTree(r);
    return *this;
}

// Copies the tree and the settings. critdata and divdata are copied as pointers, so both objects
// use the caller's arrays, which must outlive them. The iterator is dropped and not copied, since
// it points to the object it walks.
void cKSplit::copyTree(const cKSplit &r)
{
    num_cells = r.num_cells;
    rootgrid = r.rootgrid;
    lastgrid = r.lastgrid;
    gridv_size = r.gridv_size;
    delete[] gridv;
    gridv = nullptr;
    if (r.gridv) {
        gridv = new Grid[gridv_size + 1];
        std::copy(r.gridv + 1, r.gridv + lastgrid + 1, gridv + 1);
    }
    critfunc = r.critfunc;
    critdata = r.critdata;
    divfunc = r.divfunc;
    divdata = r.divdata;
    rangeext_enabled = r.rangeext_enabled;
    dropIterator();
}

void cKSplit::dropIterator() const
{
    delete iter;
    iter = nullptr;
}

// Slot 0 of the vector stays unused: a link is stored as a negative index, and -0 could not be
// told from an empty cell.
void cKSplit::createRootGrid()
{
    gridv_size = 8;
    delete[] gridv;
    gridv = new Grid[gridv_size + 1];
    rootgrid = lastgrid = 1;
    num_cells = 2;
    gridv[1] = Grid{0, 0, 0, 0, {0, 0}};
}

// Moves all grids to a new array, so references into gridv taken before this call are invalid.
// Callers hold indices across it and take references afterwards.
void cKSplit::expandGridVector()
{
    gridv_size += 8;
    Grid *v = new Grid[gridv_size + 1];
    std::copy(gridv + 1, gridv + lastgrid + 1, v + 1);
    delete[] gridv;
    gridv = v;
}

// Clears the counts of a grid and those below it but keeps links, parents and depths, so the tree
// keeps its shape and num_cells stays right.
void cKSplit::resetGrids(int grid)
{
    Grid &g = gridv[grid];
    g.total = 0;
    g.mother = 0;
    for (int i = 0; i < K; i++) {
        if (g.cells[i] < 0)
            resetGrids(-g.cells[i]);
        else
            g.cells[i] = 0;
    }
}

// Turns a leaf into a link to a new, empty grid. The old count becomes the new grid's mother and
// the start of its total, so total - mother is what the grid has received itself. One leaf gives
// way to two, hence one more cell.
void cKSplit::splitCell(int grid, int i)
{
    if (lastgrid == gridv_size)
        expandGridVector();
    int ng = ++lastgrid;
    Grid &g = gridv[grid];
    Grid &n = gridv[ng];
    n.parent = grid;
    n.reldepth = g.reldepth + 1;
    n.total = n.mother = g.cells[i];
    n.cells[0] = n.cells[1] = 0;
    g.cells[i] = -ng;
    num_cells++;
}

// Needs x inside the range, since cellIndexOf() clamps and would count an outside value in an edge
// cell. For a range of 0..8 and x = 5, 5 / 4 selects cell 1 of the root; if that is split, base
// becomes 4, cellsize 2, and (5 - 4) / 2 selects cell 0.
void cKSplit::insertIntoGrids(double x, int enableSplits)
{
    int location = rootgrid;
    double base = rangemin;
    double cellsize = (rangemax - rangemin) / K;
    for (;;) {
        gridv[location].total++;
        int i = cellIndexOf((x - base) / cellsize);
        int c = gridv[location].cells[i];
        if (c < 0) {
            location = -c;
            base += i * cellsize;
            cellsize /= K;
            continue;
        }
        if (enableSplits && critfunc(*this, gridv[location], i, critdata)) {
            splitCell(location, i);  // may move gridv
            int ng = -gridv[location].cells[i];
            // The new grid starts with the inherited count, so the observation that caused the
            // split must be added to its total as well as to one of its cells. One observation
            // causes at most one split here.
            gridv[ng].total++;
            int j = cellIndexOf((x - (base + i * cellsize)) / (cellsize / K));
            gridv[ng].cells[j]++;
        }
        else
            gridv[location].cells[i]++;
        return;
    }
}

// Doubles the range toward x until x fits, each time putting a new root over the old one. With a
// range of 0..10 and x = -25, it grows to -10..10 and then to -30..10.
void cKSplit::newRootGrids(double x)
{
    while (!(x >= rangemin && x < rangemax)) {
        double width = rangemax - rangemin;
        if (!(width > 0) || !std::isfinite(width)) {
            // an empty or exhausted range cannot be doubled toward x
            if (x < rangemin)
                cell_under++;
            else
                cell_over++;
            return;
        }
        if (lastgrid == gridv_size)
            expandGridVector();
        int oldroot = rootgrid;
        int ng = ++lastgrid;
        // These references are taken after the possible expansion above, which would have left
        // them dangling.
        Grid &o = gridv[oldroot];
        Grid &n = gridv[ng];
        o.parent = ng;
        n.parent = 0;
        // Going below the old root's depth, even to negative values, leaves the stored depths of
        // existing grids valid.
        n.reldepth = o.reldepth - 1;
        n.total = o.total;
        n.mother = 0;
        if (x < rangemin) {
            n.cells[0] = 0;
            n.cells[1] = -oldroot;
            rangemin -= width;
        }
        else {
            n.cells[0] = -oldroot;
            n.cells[1] = 0;
            rangemax += width;
        }
        rootgrid = ng;
        // Of the new root's two cells one is a link to the old root, so just one leaf is added.
        num_cells++;
    }
    Grid &r = gridv[rootgrid];
    // The last doubling is what brought x into range, so x must lie in the half that was added,
    // the cell without a link.
    int freecell = r.cells[0] < 0 ? 1 : 0;
    r.cells[freecell]++;
    r.total++;
}

// The range is half open: with a range of 0..10 and extension enabled, x = 10 doubles it to 0..20.
// Infinite values cannot be reached by doubling and go to the underflow or overflow count.
void cKSplit::collectTransformed(double x)
{
    if (x >= rangemin && x < rangemax)
        insertIntoGrids(x, 1);
    else if (rangeext_enabled && std::isfinite(x))
        newRootGrids(x);
    else if (x < rangemin)
        cell_under++;
    else
        cell_over++;  // NaN too
}

// The replay gives the buffered values their true place in the finer cells, so no count from
// before a split has to be spread over them. Splitting is off in the second pass, which keeps the
// shape found by the first.
void cKSplit::transform()
{
    if (transfd)
        throw cRuntimeError(this, "transform(): already transformed");
    setupRange();
    createRootGrid();

    // the first pass shapes the tree (splits, new roots)...
    long n = bufferedCount();
    for (long i = 0; i < n; i++)
        collectTransformed(firstvals[i]);

    // ...the second fills it with plain counts; values that fell outside the
    // range are already counted as underflow or overflow
    resetGrids(rootgrid);
    for (long i = 0; i < n; i++)
        if (firstvals[i] >= rangemin && firstvals[i] < rangemax)
            insertIntoGrids(firstvals[i], 0);

    transfd = true;
    dropIterator();
}

void cKSplit::clearResult()
{
    cDensityEstBase::clearResult();
    delete[] gridv;
    gridv = nullptr;
    num_cells = 0;
    gridv_size = 0;
    rootgrid = lastgrid = 0;
    dropIterator();
}

int cKSplit::treeDepth() const
{
    return gridv ? treeDepth(gridv[rootgrid]) : 0;
}

int cKSplit::treeDepth(const Grid &grid) const
{
    int d = 0;
    for (int i = 0; i < K; i++)
        if (grid.cells[i] < 0)
            d = std::max(d, treeDepth(gridv[-grid.cells[i]]));
    return d + 1;
}

double cKSplit::realCellValue(const Grid &grid, int i) const
{
    int gridnum = (int)(&grid - gridv);
    double mother = 0;
    if (grid.parent != 0) {
        const Grid &p = gridv[grid.parent];
        int j = p.cells[0] == -gridnum ? 0 : 1;
        mother = realCellValue(p, j);
    }

    double lambda = divfunc(*this, grid, mother, divdata);

    double c, b;
    if (grid.cells[i] >= 0)
        c = b = grid.cells[i];
    else {
        const Grid &sub = gridv[-grid.cells[i]];
        // For a split cell, c is all that ever entered it and weighs its proportional part, while
        // b is just the count held at the split; what came later is counted in the subgrid.
        c = sub.total;
        b = sub.mother;
    }

    // a grid that has seen nothing of its own yet spreads the parent's value evenly
    double even = (double)(grid.total - grid.mother);
    // The test avoids dividing by zero for a grid with no observations of its own.
    double proportional = even != 0 ? lambda * c * mother / even : 0;
    return proportional + (1 - lambda) * mother / K + b;
}

// Walks from the last position, so reading cells in order costs about one step per call. k must be
// a valid leaf number: past the end the iterator stops counting and the loop would not finish.
void cKSplit::locateCell(int k) const
{
    if (!iter || iter_num_samples != num_samples) {
        dropIterator();
        iter = new Iterator(*this);
        iter_num_samples = num_samples;
    }
    while (iter->cellNumber() < k)
        (*iter)++;
    while (iter->cellNumber() > k)
        (*iter)--;
}

int cKSplit::cells() const
{
    return transfd ? num_cells : 0;
}

// k = num_cells yields rangemax, so basepoint(k + 1) is the upper edge of cell k for the last cell
// too.
double cKSplit::basepoint(int k) const
{
    if (k < 0)
        throw cRuntimeError(this, "invalid basepoint index %d", k);
    if (!transfd || !gridv || k >= num_cells)
        return rangemax;
    locateCell(k);
    return iter->cellMin();
}

double cKSplit::cell(int k) const
{
    if (k < 0)
        throw cRuntimeError(this, "invalid cell index %d", k);
    if (!transfd || !gridv || k >= num_cells)
        return 0;
    locateCell(k);
    return iter->cellValue();
}

// Finds the leaf holding x and divides its estimate by the cell width and the number of samples: a
// value of 5 in a cell 2 wide, out of 10 samples, gives 0.25.
double cKSplit::pdf(double x) const
{
    if (!transfd || !gridv || num_samples == 0 || !(x >= rangemin && x < rangemax))
        return 0;
    int g = rootgrid;
    double base = rangemin;
    double width = rangemax - rangemin;
    for (;;) {
        int i = cellIndexOf(K * (x - base) / width);
        int c = gridv[g].cells[i];
        if (c >= 0)
            return realCellValue(gridv[g], i) / (width / K) / num_samples;
        base += i * width / K;
        width /= K;
        g = -c;
    }
}

double cKSplit::cdf(double) const
{
    throw cRuntimeError(this, "cdf() not implemented");
}

// Picks a leaf with a probability proportional to its estimate, then a uniform position inside it.
double cKSplit::random()
{
    if (num_samples == 0)
        return 0;
    if (!transfd || !gridv)
        return randomFirstValue();

    long inrange = (long)num_samples - (long)cell_under - (long)cell_over;
    if (inrange <= 0)
        throw cRuntimeError(this, "random(): no observations inside the range");
    cRNG *rng = cvxRNGForStream(genk);

    // walk down by the estimated contents: a split cell weighs what its
    // subtree holds, i.e. its spread share plus the grid's own observations
    double m = rng->doubleRand() * inrange;
    int g = rootgrid;
    double lower = rangemin;
    double width = rangemax - rangemin;
    for (;;) {
        const Grid &grid = gridv[g];
        double w[K];
        for (int i = 0; i < K; i++) {
            w[i] = realCellValue(grid, i);
            if (grid.cells[i] < 0) {
                const Grid &sub = gridv[-grid.cells[i]];
                // The weights of a subgrid's cells add up to the weight of the cell above, so m
                // carries down a level without rescaling.
                w[i] += sub.total - sub.mother;
            }
        }
        int i = 0;
        // The else side takes all remaining cases, so a rounding error that leaves m slightly too
        // large still ends in cell 1.
        if (!(m < w[0])) {
            m -= w[0];
            i = 1;
        }
        width /= K;
        lower += i * width;
        if (grid.cells[i] < 0) {
            g = -grid.cells[i];
            continue;
        }
        return lower + rng->doubleRand() * width;
    }
}

void cKSplit::writeContents(std::ostream &os)
{
    if (!transfd) {
        cDensityEstBase::writeContents(os);  // describes a transformed copy in full
        return;
    }
    cDensityEstBase::writeContents(os);
    os << "\n  cells:\n";
    long n = std::min((long)num_cells + 1, (long)num_samples);
    for (long k = 0; k < n; k++)
        os << "       >=" << basepoint((int)k) << ": " << cell((int)k) << "\n";
}

// Prints the stored counts, not the estimates; a negative cell is the index of the subgrid.
void cKSplit::printGrids() const
{
    if (!transfd || !gridv) {
        ev << "collecting initial observations; no grids yet.\n";
        return;
    }
    ev << "Range: " << rangemin << "..." << rangemax << "\n";
    ev << "Root grid: #" << rootgrid << "\n";
    for (int i = 1; i <= lastgrid; i++) {
        const Grid &g = gridv[i];
        ev << "grid #" << i << ": parent=#" << g.parent << "  total=" << g.total << "  mother=" << g.mother << "  (";
        for (int j = 0; j < K; j++)
            ev << " " << g.cells[j];
        ev << " )\n";
    }
}

void cKSplit::netPack(cCommBuffer *)
{
    throw cRuntimeError(this, "netPack() not implemented");
}

void cKSplit::netUnpack(cCommBuffer *)
{
    throw cRuntimeError(this, "netUnpack() not implemented");
}

// Grids are written in index order, which keeps the links in cells and parent valid on loading.
// The split and distribution functions and the range extension flag are not written here; a
// loading object keeps its own. Field order must match loadFromFile().
void cKSplit::saveToFile(FILE *f) const
{
    cDensityEstBase::saveToFile(f);
    fprintf(f, "%d\t #= num_cells\n", num_cells);
    fprintf(f, "%d\t #= gridv_size\n", gridv_size);
    fprintf(f, "%d\t #= rootgrid\n", rootgrid);
    fprintf(f, "%d\t #= lastgrid\n", lastgrid);
    fprintf(f, "%d\t #= gridv_exists\n", gridv ? 1 : 0);
    if (gridv) {
        for (int i = 1; i <= lastgrid; i++) {
            const Grid &g = gridv[i];
            fprintf(f, "# grid %d\n", i);
            fprintf(f, "%d\t #= parent\n", g.parent);
            fprintf(f, "%d\t #= reldepth\n", g.reldepth);
            fprintf(f, "%ld\t #= total\n", g.total);
            fprintf(f, "%d\t #= mother\n", g.mother);
            fprintf(f, "%d %d\t #= cells[0], cells[1]\n", g.cells[0], g.cells[1]);
        }
    }
}

void cKSplit::loadFromFile(FILE *f)
{
    cDensityEstBase::loadFromFile(f);
    dropIterator();
    int exists = 0;
    freadvarsf(f, "%d\t #= num_cells", &num_cells);
    freadvarsf(f, "%d\t #= gridv_size", &gridv_size);
    freadvarsf(f, "%d\t #= rootgrid", &rootgrid);
    freadvarsf(f, "%d\t #= lastgrid", &lastgrid);
    freadvarsf(f, "%d\t #= gridv_exists", &exists);

    delete[] gridv;
    gridv = nullptr;
    if (exists) {
        // the vector grows 8 grids at a time, so a sound file never has more
        // than 8 unused slots
        if (lastgrid < 1 || gridv_size < lastgrid || gridv_size > lastgrid + 8)
            throw cRuntimeError(this, "loadFromFile(): invalid grid vector size %d (last grid %d)", gridv_size, lastgrid);
        // Grids are gathered here first, so gridv is allocated only once all of them have been
        // read.
        std::vector<Grid> grids;
        for (int i = 1; i <= lastgrid; i++) {
            Grid g;
            freadvarsf(f, "# grid %d");
            freadvarsf(f, "%d\t #= parent", &g.parent);
            freadvarsf(f, "%d\t #= reldepth", &g.reldepth);
            freadvarsf(f, "%ld\t #= total", &g.total);
            freadvarsf(f, "%d\t #= mother", &g.mother);
            freadvarsf(f, "%d %d\t #= cells[0], cells[1]", &g.cells[0], &g.cells[1]);
            grids.push_back(g);
        }
        gridv = new Grid[gridv_size + 1];
        std::copy(grids.begin(), grids.end(), gridv + 1);
        try {
            checkTree();
        }
        catch (...) {
            // The pointer is cleared before rethrowing so that the destructor does not free the
            // array again.
            delete[] gridv;
            gridv = nullptr;
            throw;
        }
    }
    if (transfd && !gridv)
        throw cRuntimeError(this, "loadFromFile(): transformed estimator without grids");
}

// Walks the tree with an explicit stack. As a grid has two cells and all but the root take up one,
// 3 grids must give 4 leaves.
void cKSplit::checkTree() const
{
    // every grid must be reached exactly once from the root, through cells
    // that agree with the grids' parent links, and the leaves must add up
    auto bad = [this]() { throw cRuntimeError(this, "loadFromFile(): inconsistent grid tree"); };
    if (rootgrid < 1 || rootgrid > lastgrid || gridv[rootgrid].parent != 0)
        bad();
    std::vector<bool> seen(lastgrid + 1, false);
    std::vector<int> todo{rootgrid};
    seen[rootgrid] = true;
    int leaves = 0, reached = 1;
    while (!todo.empty()) {
        int g = todo.back();
        todo.pop_back();
        for (int i = 0; i < K; i++) {
            int c = gridv[g].cells[i];
            if (c >= 0) {
                leaves++;
                continue;
            }
            // The order matters: INT32_MIN cannot be negated, and the index must be in bounds
            // before it is used on seen and gridv. The seen test also stops cycles.
            if (c == INT32_MIN || -c > lastgrid || seen[-c] || gridv[-c].parent != g)
                bad();
            seen[-c] = true;
            reached++;
            todo.push_back(-c);
        }
    }
    if (reached != lastgrid || leaves != num_cells)
        bad();
}
