// Detectors a statistic carries to tell the model when the initial transient
// is over (cTDExpandingWindows) and when the data are accurate enough
// (cADByStddev). Each raises its flag once its test has held for a number of
// consecutive observations, then calls the function the model registered.
#ifndef CORVEX_SIM_CDETECT_H
#define CORVEX_SIM_CDETECT_H

#include "sim/cobject.h"

class cStatistic;
class cTransientDetection;
class cAccuracyDetection;

typedef void (*PostTDFunc)(cTransientDetection *, void *);
typedef void (*PostADFunc)(cAccuracyDetection *, void *);

class cTransientDetection : public cObject
{
  private:
    cStatistic *back = nullptr;  // host, not owned

  protected:
    PostTDFunc pdf = nullptr;
    void *pdfdata = nullptr;

  public:
    explicit cTransientDetection(const char *name = nullptr) : cObject(name) {}
    cTransientDetection(const cTransientDetection &r) : cObject(r) { copyNotSupported(); }
    virtual ~cTransientDetection() noexcept(false) {}
    cTransientDetection &operator=(const cTransientDetection &) { copyNotSupported(); return *this; }
    cTransientDetection *dup() const override { copyNotSupported(); return nullptr; }

    virtual void collect(double val) = 0;
    virtual bool detected() const = 0;
    virtual void reset() = 0;
    virtual void stop() = 0;
    virtual void start() = 0;
    virtual void setHostObject(cStatistic *ptr) { back = ptr; }
    virtual cStatistic *hostObject() const { return back; }

    void setPostDetectFunction(PostTDFunc f, void *p) { pdf = f; pdfdata = p; }
};

class cAccuracyDetection : public cObject
{
  private:
    cStatistic *back = nullptr;  // host, not owned

  protected:
    PostADFunc pdf = nullptr;
    void *pdfdata = nullptr;

  public:
    explicit cAccuracyDetection(const char *name = nullptr) : cObject(name) {}
    cAccuracyDetection(const cAccuracyDetection &r) : cObject(r) { copyNotSupported(); }
    virtual ~cAccuracyDetection() noexcept(false) {}
    cAccuracyDetection &operator=(const cAccuracyDetection &) { copyNotSupported(); return *this; }
    cAccuracyDetection *dup() const override { copyNotSupported(); return nullptr; }

    virtual void collect(double val) = 0;
    virtual bool detected() const = 0;
    virtual void reset() = 0;
    virtual void stop() = 0;
    virtual void start() = 0;
    virtual void setHostObject(cStatistic *ptr) { back = ptr; }
    virtual cStatistic *hostObject() const { return back; }

    void setPostDetectFunction(PostADFunc f, void *p) { pdf = f; pdfdata = p; }
};

/**
 * Transient detection by two windows over the newest observations: the
 * time-weighted average level of the older window is compared with that of
 * the newer one, and the transient is over once they agree within the
 * accuracy in `repeats` consecutive tests.
 */
class cTDExpandingWindows : public cTransientDetection
{
  private:
    bool go;
    bool transval = false;
    double accuracy;
    int minwinds;  // size of the first window
    double wind;   // second window size as a multiple of the first
    int repeats;
    int detreps;   // remaining successful tests needed
    int size = 0;
    struct xy {
        double x;  // simulation time
        double y;  // value
        xy *next;
    };
    xy *func = nullptr;  // oldest first

    void detectTransient();
    void freeList();
    void copyFrom(const cTDExpandingWindows &r);

  public:
    explicit cTDExpandingWindows(const char *name = nullptr, int reps = 3, int minw = 4, double wind = 1.3,
                                 double acc = 0.3, PostTDFunc f = nullptr, void *p = nullptr);
    cTDExpandingWindows(const cTDExpandingWindows &r);
    virtual ~cTDExpandingWindows() noexcept(false);
    cTDExpandingWindows &operator=(const cTDExpandingWindows &r);
    cTDExpandingWindows *dup() const override { return new cTDExpandingWindows(*this); }

    void collect(double val) override;
    bool detected() const override { return transval; }
    void reset() override;
    void stop() override { go = false; }
    void start() override { go = true; }

    void setParameters(int reps = 3, int minw = 4, double wind = 1.3, double acc = 0.3);

    // first window, second window, and how many observations the detector keeps
    int firstWindowSize() const { return minwinds; }
    int secondWindowSize() const;
    int storedCount() const { return size; }
    int remainingRepeats() const { return detreps; }
};

/**
 * Accuracy detection from the standard deviation of the observations seen
 * since start(); it ignores observations until started.
 */
class cADByStddev : public cAccuracyDetection
{
  private:
    bool go = false;
    bool resaccval = false;
    double accuracy;
    long int sctr = 0;
    double ssum = 0;
    double sqrsum = 0;
    int repeats;
    int detreps;

    void detectAccuracy();
    void copyFrom(const cADByStddev &r);

  public:
    explicit cADByStddev(const char *name = nullptr, double acc = 0.01, int reps = 3, PostADFunc f = nullptr,
                         void *p = nullptr);
    cADByStddev(const cADByStddev &r);
    virtual ~cADByStddev() noexcept(false) {}
    cADByStddev &operator=(const cADByStddev &r);
    cADByStddev *dup() const override { return new cADByStddev(*this); }

    void collect(double val) override;
    bool detected() const override { return resaccval; }
    void reset() override;
    void stop() override { go = false; }
    void start() override { go = true; }

    void setParameters(double acc = 0.01, int reps = 3);

    // standard deviation of the observations seen while running (divisor n)
    double stddev() const;
    long count() const { return sctr; }
    int remainingRepeats() const { return detreps; }
};

#endif
