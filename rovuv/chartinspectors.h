// Charts of statistics, the "As Graphics" views of a histogram (the cells of
// a density estimator as bars of their density) and of an output vector (its
// newest values as a scrolling time chart). Both redraw their canvas at every
// inspector refresh.
#ifndef CORVEX_ROVUV_CHARTINSPECTORS_H
#define CORVEX_ROVUV_CHARTINSPECTORS_H

#include <string>

#include "rovuv/inspector.h"
#include "sim/simtime.h"

class cDensityEstBase;
class cOutVector;

class THistogramWindow : public TInspector
{
  protected:
    std::string canvas;  // window name + ".main.canvas"
    cDensityEstBase *estimator() const;

  public:
    THistogramWindow(cObject *obj, int type, const char *geometry, void *data);
    void openWindow() override;
    void update() override;
    // "cell": the summary line; "cell k": what cell k holds.
    int handleCommand(Tcl_Interp *interp, int argc, const char **argv) override;

    // "Histogram: (...)" once the cells are set up, else how many values were collected.
    std::string summaryText();
    std::string cellText(int k);
};

/**
 * Keeps the newest 100 values recorded into the vector while the window is
 * open (it is the vector's recording callback) and draws them against the
 * simulation time, scaled automatically or as configured.
 */
class TOutVectorWindow : public TInspector
{
  public:
    enum { RING_SIZE = 100 };
    enum DrawingStyle { DOTS = 0, BARS = 1, PINS = 2, SAMPLEHOLD = 3, LINES = 4 };
    struct Entry {
        double t, value1, value2;
    };

  protected:
    std::string canvas;  // window name + ".main.canvas"
    Entry ring[RING_SIZE];
    int newest = -1;     // ring index of the newest entry
    int numValid = 0;    // at most RING_SIZE
    bool vectorGone = false;

    bool autoscale = true;
    double timeFactor = 1.0;  // simulation seconds per pixel
    double miny = 0, maxy = 10;
    int drawingStyle = LINES;
    double markerTime = 0;

    static void recordCallback(void *data, simtime_t t, double value1, double value2);
    cOutVector *vector() const;
    bool twoValues() const;
    // equal bounds made into a range around them
    void widenEqualBounds();

  public:
    TOutVectorWindow(cObject *obj, int type, const char *geometry, void *data);
    ~TOutVectorWindow() override;
    void openWindow() override;
    void update() override;
    void notifyObjectGone() override;
    // "value [i]" and "config [autoscale factor min max style]"
    int handleCommand(Tcl_Interp *interp, int argc, const char **argv) override;

    void addValue(simtime_t t, double value1, double value2);
    std::string summaryText();
    int validEntries() const { return numValid; }
    // The i-th entry counted from the oldest one kept.
    const Entry &entryFromOldest(int i) const { return ring[(newest - numValid + 1 + i + 2 * RING_SIZE) % RING_SIZE]; }
    int oldestIndex() const { return (newest - numValid + 1 + RING_SIZE) % RING_SIZE; }

    static const char *styleName(int style);
    static int styleFromName(const char *name);  // -1 when none
};

#endif
