// Histograms: an array of cell counters over the estimator's range
// (cHistogramBase), equal-sized cells (cEqdHistogramBase), and the two
// concrete kinds for integer (cLongHistogram) and real (cDoubleHistogram)
// observations.
#ifndef CORVEX_SIM_CHISTOGRAM_H
#define CORVEX_SIM_CHISTOGRAM_H

#include "sim/cdensityestbase.h"

class cHistogramBase : public cDensityEstBase
{
  protected:
    int num_cells;                // -1: chosen when the range is set up
    unsigned int *cellv = nullptr;  // one counter per cell; null before transformation

  public:
    cHistogramBase(const char *name, int numcells);
    cHistogramBase(const cHistogramBase &r);
    virtual ~cHistogramBase() noexcept(false);
    cHistogramBase &operator=(const cHistogramBase &r);

    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;
    void clearResult() override;
    void saveToFile(FILE *f) const override;
    void loadFromFile(FILE *f) override;

    void transform() override;
    int cells() const override;

    virtual void setNumCells(int numcells);

  private:
    void copyHistogramFields(const cHistogramBase &r);
};

class cEqdHistogramBase : public cHistogramBase
{
  protected:
    double cellsize = 0;

    void setupRange() override;
    void collectTransformed(double val) override;

  public:
    cEqdHistogramBase(const char *name, int numcells) : cHistogramBase(name, numcells) {}
    cEqdHistogramBase(const cEqdHistogramBase &r) : cHistogramBase(r), cellsize(r.cellsize) {}
    cEqdHistogramBase &operator=(const cEqdHistogramBase &r);

    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;
    void saveToFile(FILE *f) const override;
    void loadFromFile(FILE *f) override;

    double basepoint(int k) const override;
    double cell(int k) const override;
    double pdf(double x) const override;
    double cdf(double x) const override;

    double cellSize() const { return cellsize; }

  protected:
    // Index of the cell counting k among the in-range cells drawn at random.
    int randomCellIndex();
};

/**
 * Integer observations (fractions are cut off) in cells with integer
 * boundaries at half-integers.
 */
class cLongHistogram : public cEqdHistogramBase
{
  protected:
    void setupRange() override;
    cDensityEstBase *scratchCopy() const override;

  public:
    explicit cLongHistogram(const char *name = nullptr, int numcells = -1) : cEqdHistogramBase(name, numcells) {}
    cLongHistogram(const cLongHistogram &r) : cEqdHistogramBase(r.name(), -1) { copyNotSupported(); }
    virtual ~cLongHistogram() noexcept(false) {}
    cLongHistogram &operator=(const cLongHistogram &) { copyNotSupported(); return *this; }
    cLongHistogram *dup() const override { copyNotSupported(); return nullptr; }

    void collect(double val) override;
    double random() override;
};

/**
 * Real observations in equal cells; 50 cells unless set otherwise.
 */
class cDoubleHistogram : public cEqdHistogramBase
{
  protected:
    void setupRange() override;
    cDensityEstBase *scratchCopy() const override;

  public:
    explicit cDoubleHistogram(const char *name = nullptr, int numcells = -1) : cEqdHistogramBase(name, numcells) {}
    cDoubleHistogram(const cDoubleHistogram &r) : cEqdHistogramBase(r.name(), -1) { copyNotSupported(); }
    virtual ~cDoubleHistogram() noexcept(false) {}
    cDoubleHistogram &operator=(const cDoubleHistogram &) { copyNotSupported(); return *this; }
    cDoubleHistogram *dup() const override { copyNotSupported(); return nullptr; }

    double random() override;
};

#endif
