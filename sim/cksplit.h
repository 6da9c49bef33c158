// k-split density estimation: a tree of two-cell grids over the range. A cell
// that has collected enough observations is split into a finer grid; the
// count it held before the split is spread over the finer cells when their
// contents are estimated. The range grows by adding new roots above the tree.
#ifndef CORVEX_SIM_CKSPLIT_H
#define CORVEX_SIM_CKSPLIT_H

#include <vector>

#include "sim/cdensityestbase.h"

class cKSplit : public cDensityEstBase
{
  public:
    enum { K = 2 };  // cells per grid

    struct Grid {
        int parent;    // index of the parent grid, 0 for the root
        int reldepth;  // depth relative to the first root
        long total;    // observations that entered this grid, inherited ones included
        int mother;    // count the parent cell held when it was split
        int cells[K];  // count (>= 0), or -g: split into grid g
    };

    // Non-zero when cell `cell` of `grid` must be split.
    typedef int (*CritFunc)(const cKSplit &, const Grid &, int cell, double *data);
    // Share (0..1) of the parent cell's value that is spread in proportion to the counts.
    typedef double (*DivFunc)(const cKSplit &, const Grid &, double mother, double *data);

    /**
     * Walks the leaf cells in ascending order of position.
     */
    class Iterator
    {
      private:
        const cKSplit *ks = nullptr;
        int grid = 0;
        int cell = 0;
        double cellsize = 0;  // width of the current cell
        double base = 0;      // lower edge of the current grid
        int cellnum = 0;
        std::vector<double> outerbases;  // lower edges of the grids above, kept exact

        void dive(int where);

      public:
        Iterator(const cKSplit &ks, bool atbeginning = true);
        void init(const cKSplit &ks, bool atbeginning = true);
        void operator++(int);
        void operator--(int);
        bool end() const { return grid == 0; }
        int cellNumber() const { return cellnum; }
        double cellMin() const { return base + cell * cellsize; }
        double cellMax() const { return base + (cell + 1) * cellsize; }
        double cellSize() const { return cellsize; }
        double cellValue() const;
    };

  protected:
    int num_cells = 0;
    Grid *gridv = nullptr;  // indexed from 1
    int gridv_size = 0;
    int rootgrid = 0;
    int lastgrid = 0;
    bool rangeext_enabled = true;

    CritFunc critfunc;
    double *critdata;
    DivFunc divfunc;
    double *divdata;

    mutable Iterator *iter = nullptr;
    mutable long iter_num_samples = 0;

    void resetGrids(int grid);
    void createRootGrid();
    void newRootGrids(double x);
    void insertIntoGrids(double x, int enableSplits);
    void splitCell(int grid, int cell);
    void expandGridVector();
    // Positions the owned iterator on leaf k (0 <= k < num_cells).
    void locateCell(int k) const;
    void dropIterator() const;
    void checkTree() const;

    void collectTransformed(double x) override;

  public:
    explicit cKSplit(const char *name = nullptr);
    cKSplit(const cKSplit &r);
    virtual ~cKSplit() noexcept(false);
    cKSplit &operator=(const cKSplit &r);
    cKSplit *dup() const override { return new cKSplit(*this); }

    void writeContents(std::ostream &os) override;
    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    void clearResult() override;
    void transform() override;
    int cells() const override;
    double basepoint(int k) const override;
    double cell(int k) const override;
    double pdf(double x) const override;
    double cdf(double x) const override;
    double random() override;
    void saveToFile(FILE *f) const override;
    void loadFromFile(FILE *f) override;

    void setCritFunc(CritFunc f, double *data) { critfunc = f; critdata = data; }
    void setDivFunc(DivFunc f, double *data) { divfunc = f; divdata = data; }
    void rangeExtension(bool enabled) { rangeext_enabled = enabled; }

    int treeDepth() const;
    int treeDepth(const Grid &grid) const;
    double realCellValue(const Grid &grid, int cell) const;
    void printGrids() const;

    const Grid &grid(int k) const { return gridv[k]; }
    const Grid &rootGrid() const { return gridv[rootgrid]; }
    int rootGridIndex() const { return rootgrid; }
    int lastGridIndex() const { return lastgrid; }
    int gridVectorSize() const { return gridv_size; }

  private:
    void copyTree(const cKSplit &r);
};

// Split criteria: by a fixed count (data[0]), and by a count that doubles
// (data[2]) with each level below the root, starting at data[1] (the default).
int critfunc_const(const cKSplit &, const cKSplit::Grid &, int, double *);
int critfunc_depth(const cKSplit &, const cKSplit::Grid &, int, double *);
// Distribution functions: a fixed share data[0] (the default), and a share that
// grows with the grid's own observations relative to data[1] × the parent value.
double divfunc_const(const cKSplit &, const cKSplit::Grid &, double, double *);
double divfunc_ratio(const cKSplit &, const cKSplit::Grid &, double, double *);

#endif
