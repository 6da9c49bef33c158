/*
 * Implements two detectors that are fed one observation at a time through collect() and run their
 * test there, once enough data has arrived. A passed test lowers detreps and a failed one sets it
 * back to repeats, so only an unbroken run of successes raises the flag. The registered function
 * is called from within collect(), on each test that leaves the flag raised. Stopped detectors
 * ignore observations but keep their state.
 */
#include "sim/cdetect.h"

#include <cmath>

#include "sim/csimulation.h"

//---- cTDExpandingWindows

cTDExpandingWindows::cTDExpandingWindows(const char *name, int reps, int minw, double wind_, double acc,
                                         PostTDFunc f, void *p)
    : cTransientDetection(name)
{
    pdf = f;
    pdfdata = p;
    go = true;
    setParameters(reps, minw, wind_, acc);
}

// Only the name goes to the base class, because its copy constructor calls copyNotSupported(). The
// host pointer is therefore not copied.
cTDExpandingWindows::cTDExpandingWindows(const cTDExpandingWindows &r) : cTransientDetection(r.name())
{
    copyFrom(r);
}

cTDExpandingWindows::~cTDExpandingWindows() noexcept(false)
{
    freeList();
}

cTDExpandingWindows &cTDExpandingWindows::operator=(const cTDExpandingWindows &r)
{
    if (this != &r) {
        // Calls cObject's operator directly, skipping the one in cTransientDetection, which calls
        // copyNotSupported().
        cObject::operator=(r);
        copyFrom(r);
    }
    return *this;
}

void cTDExpandingWindows::copyFrom(const cTDExpandingWindows &r)
{
    go = r.go;
    transval = r.transval;
    accuracy = r.accuracy;
    minwinds = r.minwinds;
    wind = r.wind;
    repeats = r.repeats;
    detreps = r.detreps;
    pdf = r.pdf;
    pdfdata = r.pdfdata;

    // freeList() also sets size to 0 and func to null, so size is assigned after it and the copy
    // below starts from an empty list.
    freeList();
    size = r.size;
    // tail points at the link to fill next, which keeps the nodes in order, oldest first, without
    // a special case for the first.
    xy **tail = &func;
    for (xy *p = r.func; p; p = p->next) {
        *tail = new xy{p->x, p->y, nullptr};
        tail = &(*tail)->next;
    }
}

void cTDExpandingWindows::freeList()
{
    while (func) {
        xy *next = func->next;
        delete func;
        func = next;
    }
    size = 0;
}

void cTDExpandingWindows::setParameters(int reps, int minw, double wind_, double acc)
{
    // Changing the parameters also restarts the countdown of successful tests.
    repeats = detreps = reps;
    minwinds = minw;
    wind = wind_;
    accuracy = acc;
}

int cTDExpandingWindows::secondWindowSize() const
{
    // Rounds to the nearest integer: the defaults give 4 * 1.3 = 5.2, so 5, and the detector keeps
    // 4 + 5 = 9 observations.
    return (int)std::floor(minwinds * wind + 0.5);
}

void cTDExpandingWindows::reset()
{
    // The parameters and the running state are kept; only the collected data and the progress of
    // the test are dropped.
    detreps = repeats;
    transval = false;
    freeList();
}

void cTDExpandingWindows::collect(double val)
{
    if (!go)
        return;

    xy *item = new xy{simulation.simTime(), val, nullptr};
    if (!func) {
        func = item;
        size = 1;
    }
    else {
        xy *last = func;
        while (last->next)
            last = last->next;
        last->next = item;
        // The new node is already linked, so either the count grows or the oldest node goes. With
        // the default sizes the tenth value pushes out the first.
        if (size < minwinds + secondWindowSize())
            size++;
        else {
            xy *oldest = func;
            func = func->next;
            delete oldest;
        }
    }
    detectTransient();
}

void cTDExpandingWindows::detectTransient()
{
    int w1 = minwinds;
    int w2 = secondWindowSize();
    // No test is made until both windows are full, which also guarantees that the walks below find
    // enough nodes.
    if (w1 < 0 || w2 < 0 || size != w1 + w2)
        return;

    // the reference level leaves out the second-oldest value
    double c = func->y;
    int idx = 0;
    for (xy *p = func; p; p = p->next, idx++)
        if (idx != 1 && p->y < c)
            c = p->y;

    // time-weighted average of (value - c) over `count` entries from `first`;
    // each interval is weighted by the value at its later end
    auto average = [c](const xy *first, int count) {
        if (count < 2)
            return 0.0;
        double sum = 0;
        const xy *prev = first;
        for (int j = 1; j < count; j++) {
            const xy *p = prev->next;
            sum += (p->y - c) * (p->x - prev->x);
            prev = p;
        }
        return sum / (count - 1);
    };

    // The newer window starts right after the w1 oldest entries, so the two windows share no
    // entry.
    const xy *second = func;
    for (int j = 0; j < w1; j++)
        second = second->next;

    double a1 = average(func, w1);
    double a2 = average(second, w2);
    // The difference is relative to the newer window: averages of 5 and 4 give 0.25, which passes
    // at accuracy 0.3. If the newer average is zero, the older one is taken as it is, to avoid
    // dividing by zero.
    double r = (a2 == 0) ? std::fabs(a1) : std::fabs((a1 - a2) / a2);

    if (r < accuracy)
        detreps--;
    else
        detreps = repeats;

    // With repeats at 3, the third success in a row brings detreps to 0. Further successes take it
    // below zero and keep the flag up; a failure restores 3 and lowers the flag.
    transval = detreps <= 0;
    if (transval && pdf)
        pdf(this, pdfdata);
}

//---- cADByStddev

cADByStddev::cADByStddev(const char *name, double acc, int reps, PostADFunc f, void *p) : cAccuracyDetection(name)
{
    pdf = f;
    pdfdata = p;
    setParameters(acc, reps);
}

cADByStddev::cADByStddev(const cADByStddev &r) : cAccuracyDetection(r.name())
{
    // As in cTDExpandingWindows, the base class gets only the name because its copy constructor
    // does not support copying.
    copyFrom(r);
}

cADByStddev &cADByStddev::operator=(const cADByStddev &r)
{
    if (this != &r) {
        cObject::operator=(r);
        copyFrom(r);
    }
    return *this;
}

void cADByStddev::copyFrom(const cADByStddev &r)
{
    go = r.go;
    resaccval = r.resaccval;
    accuracy = r.accuracy;
    sctr = r.sctr;
    ssum = r.ssum;
    sqrsum = r.sqrsum;
    repeats = r.repeats;
    detreps = r.detreps;
    pdf = r.pdf;
    pdfdata = r.pdfdata;
}

void cADByStddev::setParameters(double acc, int reps)
{
    accuracy = acc;
    repeats = detreps = reps;
}

void cADByStddev::reset()
{
    sctr = 0;
    ssum = sqrsum = 0;
    resaccval = false;
}

void cADByStddev::collect(double val)
{
    if (!go)
        return;
    sctr++;
    ssum += val;
    sqrsum += val * val;
    // The first test runs at the seventh observation.
    if (sctr > 6)
        detectAccuracy();
}

double cADByStddev::stddev() const
{
    if (sctr == 0)
        return 0;
    double n = (double)sctr;
    // Uses running sums, so no observations are stored: 2, 4 and 6 give ssum 12 and sqrsum 56,
    // hence (56 - 48) / 3 = 2.67 and a deviation of about 1.63.
    double var = (sqrsum - ssum * ssum / n) / n;
    // Rounding can leave a tiny negative variance for nearly equal values; it counts as zero
    // instead of giving sqrt() a negative argument.
    return var > 0 ? std::sqrt(var) : 0;
}

void cADByStddev::detectAccuracy()
{
    double n = (double)sctr;
    // the deviation is scaled by n squared, which makes the test pass early
    if (stddev() / (n * n) <= accuracy)
        detreps--;
    else
        detreps = repeats;

    resaccval = detreps <= 0;
    if (resaccval && pdf)
        pdf(this, pdfdata);
}
