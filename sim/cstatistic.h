// Collectors of observations. cStatistic is the interface every statistic
// offers (collection, summaries, draws that follow the data, text state files,
// attached transient/accuracy detectors); cStdDev and cWeightedStdDev keep the
// plain sums from which mean and variance are computed.
#ifndef CORVEX_SIM_CSTATISTIC_H
#define CORVEX_SIM_CSTATISTIC_H

#include <cstdint>
#include <cstdio>

#include "sim/cobject.h"

class cTransientDetection;
class cAccuracyDetection;

class cStatistic : public cObject
{
  protected:
    // The attached detectors, in a record of their own: most statistics have none.
    struct Detectors {
        cTransientDetection *td = nullptr;
        cAccuracyDetection *ra = nullptr;
    };
    Detectors *det = nullptr;
    int genk = 0;  // local stream for random()

    Detectors &detectors()
    {
        if (!det)
            det = new Detectors;
        return *det;
    }
    // Deletes the attached detectors.
    void dropDetectors();

    // Reads one line of a state file and scans it against fmt. The "#=" tags
    // of fmt and the line must agree (an empty fmt skips any line), and every
    // conversion must succeed; otherwise the file is rejected.
    void freadvarsf(FILE *f, const char *fmt, ...);

    // Hands one observation to the attached detectors, transient first.
    void passToDetectors(double x);

  public:
    explicit cStatistic(const char *name = nullptr);
    cStatistic(const cStatistic &r);
    virtual ~cStatistic() noexcept(false);
    cStatistic &operator=(const cStatistic &r);

    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    virtual void collect(double x) = 0;
    virtual void collect2(double x, double weight);
    virtual void clearResult() = 0;
    virtual long samples() const = 0;
    virtual double weights() const = 0;
    virtual double sum() const = 0;
    virtual double sqrSum() const = 0;
    virtual double min() const = 0;
    virtual double max() const = 0;
    virtual double mean() const = 0;
    virtual double stddev() const = 0;
    virtual double variance() const = 0;
    // A value drawn from the distribution the collected data suggest; parameters
    // of type T draw through this.
    virtual double random() = 0;
    virtual void saveToFile(FILE *f) const = 0;
    virtual void loadFromFile(FILE *f) = 0;
    // Records samples, mean, stddev, min and max of this statistic as output
    // scalars of the context simple module; a null name means fullName().
    virtual void recordScalar(const char *name = nullptr);

    void operator+=(double x) { collect(x); }

    void setGenK(int gen_nr) { genk = gen_nr; }
    int genK() const { return genk; }

    void addTransientDetection(cTransientDetection *obj);
    void addAccuracyDetection(cAccuracyDetection *obj);
    cTransientDetection *transientDetectionObject() const { return det ? det->td : nullptr; }
    cAccuracyDetection *accuracyDetectionObject() const { return det ? det->ra : nullptr; }
};

/**
 * Count, minimum, maximum, sum and sum of squares of the observations.
 */
class cStdDev : public cStatistic
{
  protected:
    // 32 bits wide on purpose: the count wraps, with a warning, as state files
    // and other platforms expect.
    int32_t num_samples = 0;
    double min_samples = 0;
    double max_samples = 0;
    double sum_samples = 0;
    double sqrsum_samples = 0;

  public:
    explicit cStdDev(const char *name = nullptr);
    cStdDev(const cStdDev &r) : cStatistic(r) { copyFields(r); }
    virtual ~cStdDev() noexcept(false) {}
    cStdDev &operator=(const cStdDev &r);
    cStdDev *dup() const override { return new cStdDev(*this); }

    std::string info() const override;
    void writeContents(std::ostream &os) override;
    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    void collect(double x) override;
    void clearResult() override;
    long samples() const override { return num_samples; }
    double weights() const override { return num_samples; }
    double sum() const override { return sum_samples; }
    double sqrSum() const override { return sqrsum_samples; }
    double min() const override { return min_samples; }
    double max() const override { return max_samples; }
    double mean() const override;
    double stddev() const override;
    double variance() const override;
    double random() override;
    void saveToFile(FILE *f) const override;
    void loadFromFile(FILE *f) override;

  private:
    void copyFields(const cStdDev &r);
};

/**
 * Weighted observations: each one is kept as the product value × weight, and
 * the mean divides by the sum of weights. No variance is defined.
 */
class cWeightedStdDev : public cStdDev
{
  protected:
    double sum_weights = 0;

  public:
    explicit cWeightedStdDev(const char *name = nullptr) : cStdDev(name) {}
    cWeightedStdDev(const cWeightedStdDev &r) : cStdDev(r), sum_weights(r.sum_weights) {}
    virtual ~cWeightedStdDev() noexcept(false) {}
    cWeightedStdDev &operator=(const cWeightedStdDev &r);
    cWeightedStdDev *dup() const override { return new cWeightedStdDev(*this); }

    // without a variance, the descriptions leave the deviation out
    std::string info() const override;
    void writeContents(std::ostream &os) override;
    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    void collect(double x) override { collect2(x, 1.0); }
    void collect2(double x, double weight) override;
    void clearResult() override;
    double weights() const override { return sum_weights; }
    double mean() const override;
    double variance() const override;
    void saveToFile(FILE *f) const override;
    void loadFromFile(FILE *f) override;
};

#endif
