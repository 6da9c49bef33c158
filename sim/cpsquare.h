// Density estimation with the P² algorithm: a fixed number of quantile
// markers moved by piecewise-parabolic prediction, so that the cells between
// them hold roughly equal numbers of observations. Keeps no observations.
#ifndef CORVEX_SIM_CPSQUARE_H
#define CORVEX_SIM_CPSQUARE_H

#include "sim/cdensityestbase.h"

class cPSquare : public cDensityEstBase
{
  protected:
    int numcells;
    long numobs = 0;
    int *n = nullptr;     // marker positions, numcells+2 entries; [0] is a sentinel
    double *q = nullptr;  // marker heights, numcells+2 entries

    void collectTransformed(double val) override;
    void allocateMarkers(int cells);

  public:
    explicit cPSquare(const char *name = nullptr, int cells = 10);
    cPSquare(const cPSquare &r);
    virtual ~cPSquare() noexcept(false);
    cPSquare &operator=(const cPSquare &r);
    cPSquare *dup() const override { return new cPSquare(*this); }

    void writeContents(std::ostream &os) override;
    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    void setRange(double, double) override;
    void setRangeAuto(int, double) override;
    void setRangeAutoLower(double, int, double) override;
    void setRangeAutoUpper(double, int, double) override;
    void setNumFirstVals(int) override;

    void clearResult() override;
    void transform() override {}
    int cells() const override;
    double basepoint(int k) const override;
    double cell(int k) const override;
    double pdf(double x) const override;
    double cdf(double x) const override;
    double random() override;
    void saveToFile(FILE *f) const override;
    void loadFromFile(FILE *f) override;

    long observations() const { return numobs; }
    // marker i (1..numcells+1): position and height
    int markerPosition(int i) const { return n[i]; }
    double markerHeight(int i) const { return q[i]; }

  private:
    void copyMarkers(const cPSquare &r);
    // Index of the first used marker above x (1..), or 0 when x is at or above the last.
    int markerAbove(double x) const;
};

#endif
