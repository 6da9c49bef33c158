// Common life cycle of the density estimators: the range is fixed in advance
// or derived from the first observations, which are buffered; once it is
// known the estimator is "transformed" (cells set up, buffer replayed) and
// later observations go straight into the cells.
#ifndef CORVEX_SIM_CDENSITYESTBASE_H
#define CORVEX_SIM_CDENSITYESTBASE_H

#include "sim/cstatistic.h"

class cDensityEstBase : public cStdDev
{
  public:
    enum { RANGE_NOTSET = 0, RANGE_FIXED = 1, RANGE_AUTO = 2, RANGE_AUTOLOWER = 3, RANGE_AUTOUPPER = 4 };

  protected:
    double rangemin = 0;
    double rangemax = 0;
    long num_firstvals = 0;
    unsigned long cell_under = 0;
    unsigned long cell_over = 0;
    double range_ext_factor = 2.0;
    int range_mode = RANGE_NOTSET;
    bool transfd = false;
    double *firstvals = nullptr;  // num_firstvals slots, null when absent

    // Range from the extremes seen so far, by range mode.
    virtual void setupRange();
    virtual void collectTransformed(double val) = 0;

    // Fails unless no value has been collected yet; msg names the caller.
    void checkBeforeCollecting(const char *msg) const;
    // Replaces the buffer by one of n zeroed slots (none for n == 0).
    void allocateFirstVals(long n);
    // Number of buffered values that hold observations.
    long bufferedCount() const;
    // A uniformly chosen buffered observation, drawn from the generator index.
    double randomFirstValue();
    // A copy that may be transformed to describe this estimator.
    virtual cDensityEstBase *scratchCopy() const { return static_cast<cDensityEstBase *>(dup()); }

  public:
    explicit cDensityEstBase(const char *name = nullptr) : cStdDev(name) {}
    cDensityEstBase(const cDensityEstBase &r);
    virtual ~cDensityEstBase() noexcept(false);
    cDensityEstBase &operator=(const cDensityEstBase &r);

    void writeContents(std::ostream &os) override;
    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    void collect(double val) override;
    void clearResult() override;
    void saveToFile(FILE *f) const override;
    void loadFromFile(FILE *f) override;

    virtual void setRange(double lower, double upper);
    virtual void setRangeAuto(int num_firstvals = 100, double range_ext_fact = 2.0);
    virtual void setRangeAutoLower(double upper, int num_firstvals = 100, double range_ext_fact = 2.0);
    virtual void setRangeAutoUpper(double lower, int num_firstvals = 100, double range_ext_fact = 2.0);
    virtual void setNumFirstVals(int num_firstvals);

    virtual bool transformed() const { return transfd; }
    virtual void transform() = 0;
    virtual int cells() const = 0;
    virtual double basepoint(int k) const = 0;
    virtual double cell(int k) const = 0;
    virtual double cellPDF(int k) const;
    virtual unsigned long underflowCell() const { return cell_under; }
    virtual unsigned long overflowCell() const { return cell_over; }
    virtual double pdf(double x) const = 0;
    virtual double cdf(double x) const = 0;

    int rangeMode() const { return range_mode; }
    long numFirstVals() const { return num_firstvals; }
    double rangeExtensionFactor() const { return range_ext_factor; }
    double rangeMin() const { return rangemin; }
    double rangeMax() const { return rangemax; }

  private:
    void copyDensityFields(const cDensityEstBase &r);
};

#endif
