/*
 * Draws statistics on Tk canvases by gathering all drawing commands of a refresh into one Tcl
 * script and evaluating it at the end. The histogram window reads its estimator afresh at each
 * update() and keeps no data of its own. The output vector window is fed between refreshes through
 * a recording callback, which fills a ring buffer that update() later draws and handleCommand()
 * looks up. Both tag the drawn items with the index that their query command takes, and both set
 * the summary label before deciding whether there is anything to draw. The factories at the end
 * offer the windows for matching objects.
 */
#include "rovuv/chartinspectors.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rovuv/inspectorfactory.h"
#include "rovuv/tkapp.h"
#include "rovuv/tkutil.h"
#include "sim/cdensityestbase.h"
#include "sim/coutvector.h"
#include "sim/csimulation.h"

namespace {

// Puts the text into the interpreter's result and hands back rc, so a command handler can answer
// and return in one statement; null becomes an empty result.
int setResult(Tcl_Interp *interp, const char *text, int rc = TCL_OK)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text ? text : "", -1));
    return rc;
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    // Longer output is cut to 511 characters, as vsnprintf always terminates the buffer.
    char buf[512];
    va_list va;
    va_start(va, fmt);
    vsnprintf(buf, sizeof(buf), fmt, va);
    va_end(va);
    return buf;
}

// A canvas coordinate, truncated. Values that cannot be one (infinite or
// not a number, from an empty or degenerate series) are pinned to a range
// Tk accepts rather than cast, which would be undefined.
int coord(double v)
{
    if (std::isnan(v))
        return 0;
    if (v > 1e8)
        return 100000000;
    if (v < -1e8)
        return -100000000;
    return (int)v;
}

// The width and height of a canvas (1 for a canvas not yet shown).
void canvasSize(Tcl_Interp *interp, const std::string &canvas, int &w, int &h)
{
    // Starts from 1 and never ends below it, so a failed query or a missing interpreter still
    // leaves sizes that callers can divide by.
    w = h = 1;
    if (!interp)
        return;
    TclScript s("winfo width ");
    s.word(canvas);
    if (Tcl_EvalEx(interp, s.c_str(), -1, TCL_EVAL_GLOBAL) == TCL_OK)
        w = atoi(Tcl_GetStringResult(interp));
    TclScript t("winfo height ");
    t.word(canvas);
    if (Tcl_EvalEx(interp, t.c_str(), -1, TCL_EVAL_GLOBAL) == TCL_OK)
        h = atoi(Tcl_GetStringResult(interp));
    // The size queries leave their answers in the interpreter; they are cleared so that they don't
    // pass for the result of the running command.
    Tcl_ResetResult(interp);
    if (w <= 0)
        w = 1;
    if (h <= 0)
        h = 1;
}

}  // namespace

//---- THistogramWindow

THistogramWindow::THistogramWindow(cObject *obj, int typ, const char *geom, void *dat) : TInspector(obj, typ, geom, dat) {}

cDensityEstBase *THistogramWindow::estimator() const
{
    // The cast is unchecked and relies on the factory's canInspect(), which accepts only objects
    // of this type.
    return static_cast<cDensityEstBase *>(object);
}

void THistogramWindow::openWindow()
{
    TInspector::openWindow();
    canvas = std::string(windowname) + ".main.canvas";
    createWindow(TclScript("create_histogramwindow"), TclScript());
}

std::string THistogramWindow::summaryText()
{
    cDensityEstBase *d = estimator();
    // The cell limits are read only once the estimator has set up its cells; until then just the
    // number of collected values is shown.
    if (!d->transformed())
        return format("(collecting initial values, N=%ld)", d->samples());
    return format("Histogram: (%g...%g)  N=%ld  #cells=%d", d->basepoint(0), d->basepoint(d->cells()), d->samples(),
                  d->cells());
}

std::string THistogramWindow::cellText(int k)
{
    cDensityEstBase *d = estimator();
    double lo = d->basepoint(k), hi = d->basepoint(k + 1), n = d->cell(k);
    // Density is the cell's share of the samples divided by its width: 20 of 100 samples in a cell
    // from 0 to 0.5 give 20 / 100 / 0.5 = 0.4.
    return format("Cell #%d:  (%g...%g)  n=%g  PDF=%g", k, lo, hi, n, n / d->samples() / (hi - lo));
}

void THistogramWindow::update()
{
    TInspector::update();
    setLabel(".bot.info", summaryText().c_str());
    cDensityEstBase *d = estimator();
    // Without cells the method stops after the label, and the canvas is left as it was.
    if (!d->transformed() || d->cells() < 1)
        return;

    int cells = d->cells();
    double samples = (double)d->samples();
    // Bars show density rather than counts, so cells of different widths compare fairly. A result
    // that is not finite becomes 0, or it would spoil the maximum that scales all the bars.
    auto pdf = [&](int k) {
        double v = d->cell(k) / samples / (d->basepoint(k + 1) - d->basepoint(k));
        return std::isfinite(v) ? v : 0.0;  // no samples, or a cell of no width
    };
    double maxpdf = -1;
    for (int k = 0; k < cells; k++)
        if (pdf(k) > maxpdf)
            maxpdf = pdf(k);

    int w, h;
    canvasSize(interp(), canvas, w, h);
    TclScript s;
    s.word(canvas) << " delete all\n";
    double x0 = d->basepoint(0), range = d->basepoint(cells) - x0;
    for (int k = 0; k < cells; k++) {
        // The value range maps to x from 10 to w - 10, leaving a margin of 10 pixels on each side.
        // On a canvas 220 wide, a cell edge halfway through the range lands at 200 * 0.5 + 10 =
        // 110.
        int x1 = coord((w - 20) * (d->basepoint(k) - x0) / range + 10);
        int x2 = coord((w - 20) * (d->basepoint(k + 1) - x0) / range + 10);
        int y1 = h - 10;
        // with every cell empty the bars have no height
        int y2 = maxpdf > 0 ? coord((h - 10) - pdf(k) * (h - 20) / maxpdf) : h - 10;
        s.word(canvas) << " create rect ";
        s.word((long)x1) << " ";
        s.word((long)y1) << " ";
        s.word((long)x2) << " ";
        s.word((long)y2) << " -tag ";
        s.word(format("cell%d", k)) << " -fill black -outline black\n";
    }
    // the scripts draw the axis under the new bars
    s << "histogramwindow_updated ";
    s.word(windowname);
    INSP_EVAL(s);
}

int THistogramWindow::handleCommand(Tcl_Interp *in, int argc, const char **argv)
{
    if (argc < 1 || argc > 2)
        return setResult(in, "wrong argcount", TCL_ERROR);
    if (strcmp(argv[0], "cell") != 0)
        return setResult(in, "", TCL_ERROR);
    // The number given after "cell" is the one in the rectangle's "cell" tag.
    if (argc == 1)
        return setResult(in, summaryText().c_str());
    return setResult(in, cellText(atoi(argv[1])).c_str());
}

//---- TOutVectorWindow

static const char *const styleNames[] = {"dots", "bars", "pins", "sample-hold", "lines"};

// The order of styleNames must match the DrawingStyle values, since the value is used as the index
// here and in styleFromName(); a style out of range gives an empty name.
const char *TOutVectorWindow::styleName(int style)
{
    return style >= 0 && style <= LINES ? styleNames[style] : "";
}

int TOutVectorWindow::styleFromName(const char *name)
{
    for (int i = 0; i <= LINES; i++)
        if (strcmp(styleNames[i], name) == 0)
            return i;
    return -1;
}

TOutVectorWindow::TOutVectorWindow(cObject *obj, int typ, const char *geom, void *dat) : TInspector(obj, typ, geom, dat)
{
    memset(ring, 0, sizeof(ring));
    // From here on each recorded value reaches addValue() with this window as the data pointer, so
    // the callback must be removed before the window goes away.
    vector()->setCallback(recordCallback, this);
}

TOutVectorWindow::~TOutVectorWindow()
{
    // Once the vector is gone there is nothing to unregister from, and touching it would use a
    // dead object.
    if (!vectorGone)
        vector()->setCallback(nullptr, nullptr);
}

void TOutVectorWindow::notifyObjectGone()
{
    // Set before the base class acts, so that the destructor already sees it if that handling
    // leads to the window's deletion.
    vectorGone = true;
    TInspector::notifyObjectGone();
}

cOutVector *TOutVectorWindow::vector() const
{
    return static_cast<cOutVector *>(object);
}

bool TOutVectorWindow::twoValues() const
{
    return vector()->tuple() == 2;
}

void TOutVectorWindow::recordCallback(void *data, simtime_t t, double value1, double value2)
{
    static_cast<TOutVectorWindow *>(data)->addValue(t, value1, value2);
}

void TOutVectorWindow::addValue(simtime_t t, double value1, double value2)
{
    // newest starts at -1, so the first value goes to slot 0. When all 100 slots are in use, the
    // next value overwrites the oldest one, and numValid stays at 100.
    newest = (newest + 1) % RING_SIZE;
    ring[newest] = {t, value1, value2};
    if (numValid < RING_SIZE)
        numValid++;
}

void TOutVectorWindow::openWindow()
{
    TInspector::openWindow();
    canvas = std::string(windowname) + ".main.canvas";
    createWindow(TclScript("create_outvectorwindow"), TclScript());
}

std::string TOutVectorWindow::summaryText()
{
    if (numValid == 0)
        return "(no write since opening window)";
    const Entry &e = ring[newest];
    char tbuf[64];
    simtimeToStr(e.t, tbuf);
    if (twoValues())
        return format("Last value: t=%s  val1=%g  val2=%g", tbuf, e.value1, e.value2);
    return format("Last value: t=%s  value=%g", tbuf, e.value1);
}

void TOutVectorWindow::widenEqualBounds()
{
    // Equal bounds would make the vertical scaling divide by zero. A value of 3 becomes the range
    // 2 to 4, and -3 becomes -4 to -2; zero has no third to widen by and gets -0.5 to 0.5.
    if (miny != maxy)
        return;
    if (miny == 0) {
        miny = -0.5;
        maxy = 0.5;
    }
    else {
        double v = miny;
        miny = v - fabs(v / 3);
        maxy = v + fabs(v / 3);
    }
}

void TOutVectorWindow::update()
{
    TInspector::update();
    setLabel(".bot.info", summaryText().c_str());
    if (numValid == 0)
        return;

    int w, h;
    canvasSize(interp(), canvas, w, h);
    double now = simulation.simTime();
    const bool two = twoValues();

    if (autoscale) {
        double d = now - entryFromOldest(0).t;
        // When the oldest entry was recorded at the current time there is no span to scale by, and
        // log10 of zero must be avoided, so the factor stays.
        if (d > 0) {
            // a round number of seconds per pixel that fits the kept values in
            double t = d / w;
            // Rounds to one significant digit: 13 seconds on 500 pixels are 0.026 per pixel, s is
            // 0.01, and f becomes 0.03. The factor in use changes only if it is off by more than a
            // fifth of f, which keeps the chart from rescaling at every refresh.
            double s = pow(10, floor(log10(t)));
            double f = floor(t / s + 0.5) * s;
            if (fabs(timeFactor - f) > 0.2 * f)
                timeFactor = f;
        }
        // The first usable value replaces the bounds of the previous refresh, and later ones only
        // widen them. If no value is usable, the previous bounds remain.
        bool any = false;
        for (int i = 0; i < numValid; i++) {
            const Entry &e = entryFromOldest(i);
            for (double v : {e.value1, e.value2}) {
                if (std::isnan(v))
                    continue;
                if (!any || v < miny)
                    miny = v;
                if (!any || v > maxy)
                    maxy = v;
                any = true;
                if (!two)
                    break;
            }
        }
    }
    widenEqualBounds();

    const double tf = timeFactor, lo = miny, hi = maxy;
    // The current time sits 10 pixels from the right edge, and older entries lie further left by
    // one pixel per timeFactor seconds. Vertically, lo is at h - 20 and hi at 10, with the strip
    // below left for the time labels.
    auto X = [&](double t) { return coord((w - 10) - (now - t) / tf); };
    auto Y = [&](double v) { return coord((h - 20) - (h - 30) * (v - lo) / (hi - lo)); };

    TclScript s;
    s.word(canvas) << " delete all\n";
    auto rect = [&](int x1, int y1, int x2, int y2, int tag, bool blue) {
        s.word(canvas) << " create rect ";
        s.word((long)x1) << " ";
        s.word((long)y1) << " ";
        s.word((long)x2) << " ";
        s.word((long)y2) << " -tag ";
        s.word(format("value%d", tag));
        if (blue)
            s << " -outline blue -fill blue\n";
        else
            s << " -outline red -fill red\n";
    };
    auto line = [&](int x1, int y1, int x2, int y2, int tag, const char *color) {
        s.word(canvas) << " create line ";
        s.word((long)x1) << " ";
        s.word((long)y1) << " ";
        s.word((long)x2) << " ";
        s.word((long)y2);
        // Frame lines pass -1 and stay untagged; data items carry their ring slot, which is the
        // number that the "value" command expects.
        if (tag >= 0) {
            s << " -tag ";
            s.word(format("value%d", tag));
        }
        s << " -fill ";
        s.word(color) << "\n";
    };
    // Draws the entry at (x0, y0); the next point (x1, y1) only says how far a bar or held level
    // reaches and where a joining line ends. yz is the height of value 0, from which bars and pins
    // start.
    auto shape = [&](int x0, int y0, int x1, int y1, int yz, int tag, bool blue) {
        const char *color = blue ? "blue" : "red";
        switch (drawingStyle) {
            case DOTS: rect(x0 - 2, y0 - 2, x0 + 2, y0 + 2, tag, blue); break;
            case BARS: rect(x0, yz, x1, y0, tag, blue); break;
            case PINS: line(x0, yz, x0, y0, tag, color); break;
            case SAMPLEHOLD: line(x0, y0, x1, y0, tag, color); break;
            default: line(x0, y0, x1, y1, tag, color); break;
        }
    };

    // the kept values from the oldest, then one step at the right edge that
    // repeats the newest
    const int yz = Y(0);
    int px = 0, py = 0, pz = 0, pidx = -1;
    // An entry can be drawn only when the next point is known, so each pass draws the one before
    // it. Three entries take four passes: the first draws nothing, and the last stretches the
    // newest entry to the current time.
    for (int i = 0; i <= numValid; i++) {
        int cx, cy, cz, cidx;
        if (i < numValid) {
            const Entry &e = entryFromOldest(i);
            cx = X(e.t);
            cy = Y(e.value1);
            cz = Y(e.value2);
            cidx = (oldestIndex() + i) % RING_SIZE;
        }
        else {
            cx = w - 10;
            cy = py;
            cz = pz;
            cidx = pidx;
        }
        // Entries whose x lies left of the canvas are passed over, along with the piece that leads
        // from them to the next entry.
        if (i > 0 && px >= 0) {
            shape(px, py, cx, cy, yz, pidx, false);
            if (two)
                shape(px, pz, cx, cz, yz, pidx, true);
        }
        px = cx;
        py = cy;
        pz = cz;
        pidx = cidx;
    }

    // frame: the value range, the time at the left edge, now and the marker
    double tb = now - (w - 20) * tf;
    if (tb > markerTime)
        markerTime = now;
    const int xb = X(tb), xn = X(now), xm = X(markerTime);
    const double mid = (lo + hi) / 2;
    const int ymin = Y(lo), ymax = Y(hi), ymid = Y(mid);
    line(xb - 2, ymin, xn + 2, ymin, -1, "black");
    line(xb - 2, ymax, xn + 2, ymax, -1, "black");
    line(xn - 2, ymid, xn + 2, ymid, -1, "black");
    line(xn, ymax - 2, xn, ymin + 2, -1, "black");
    line(xb, ymax - 2, xb, ymin + 2, -1, "black");
    line(xm, ymax - 2, xm, ymin + 2, -1, "black");
    auto text = [&](int x, int y, double value, const char *anchor) {
        s.word(canvas) << " create text ";
        s.word((long)x) << " ";
        s.word((long)y) << " -text ";
        s.word(format("%.9g", value)) << " -anchor ";
        s.word(anchor) << "\n";
    };
    text(xn - 3, ymin, lo, "se");
    text(xn - 3, ymax, hi, "ne");
    text(xn - 3, ymid, mid, "e");
    text(xn + 3, ymin, now, "ne");
    text(xb - 3, ymin, tb, "nw");
    // a marker at now would print now's time a second time over the first
    if (markerTime != now)
        text(xm - 3, ymin, markerTime, "n");
    INSP_EVAL(s);
}

int TOutVectorWindow::handleCommand(Tcl_Interp *in, int argc, const char **argv)
{
    if (argc < 1)
        return setResult(in, "wrong argcount", TCL_ERROR);
    const char *cmd = argv[0];
    if (strcmp(cmd, "value") == 0) {
        if (argc == 1)
            return setResult(in, summaryText().c_str());
        if (argc != 2)
            return setResult(in, "wrong argcount", TCL_ERROR);
        int i = atoi(argv[1]);
        // the ring's slots that hold a kept value
        bool valid = i >= 0 && i < RING_SIZE && (i - oldestIndex() + RING_SIZE) % RING_SIZE < numValid;
        if (!valid)
            return setResult(in, "no such value", TCL_ERROR);
        const Entry &e = ring[i];
        // Asking for a value also moves the marker to its time; the line itself moves at the next
        // update().
        markerTime = e.t;
        char tbuf[64];
        simtimeToStr(e.t, tbuf);
        if (twoValues())
            return setResult(in, format("t=%s  val1=%g  val2=%g", tbuf, e.value1, e.value2).c_str());
        return setResult(in, format("t=%s  value=%g", tbuf, e.value1).c_str());
    }
    if (strcmp(cmd, "config") == 0) {
        // The settings are listed in the order in which the setting form takes them, so an answer
        // can be edited and passed back.
        if (argc == 1)
            return setResult(in, format("%d %g %g %g %s", autoscale ? 1 : 0, timeFactor, miny, maxy, styleName(drawingStyle)).c_str());
        if (argc != 6)
            return setResult(in, "wrong argcount", TCL_ERROR);
        autoscale = atoi(argv[1]) != 0;
        double factor = atof(argv[2]);
        // a chart needs a positive number of seconds per pixel
        if (factor > 0 && std::isfinite(factor))
            timeFactor = factor;
        miny = atof(argv[3]);
        maxy = atof(argv[4]);
        int style = styleFromName(argv[5]);
        if (style >= 0)
            drawingStyle = style;
        // Bounds in the wrong order collapse to the lower one given and are then widened: 6 and 2
        // become 6 and 6, then 4 to 8. With autoscale on, the next update() replaces the bounds by
        // those of the kept values.
        if (miny > maxy)
            maxy = miny;
        widenEqualBounds();
        return setResult(in, "");
    }
    if (argc > 2)
        return setResult(in, "wrong argcount", TCL_ERROR);
    return setResult(in, "", TCL_ERROR);
}

//---- factories

class THistogramWindowFactory : public cInspectorFactory
{
  public:
    explicit THistogramWindowFactory(const char *name) : cInspectorFactory(name) {}
    // This check is what lets estimator() cast without testing.
    bool canInspect(cObject *obj) override { return dynamic_cast<cDensityEstBase *>(obj) != nullptr; }
    int inspectorTypeServed() override { return INSP_GRAPHICAL; }
    double defaultQuality(cObject *) override { return 3.0; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new THistogramWindow(obj, type, geom, data);
    }
};

Register_InspectorFactory(THistogramWindowFactory);

class TOutVectorWindowFactory : public cInspectorFactory
{
  public:
    explicit TOutVectorWindowFactory(const char *name) : cInspectorFactory(name) {}
    // Only output vectors are accepted, on which the unchecked cast in vector() depends.
    bool canInspect(cObject *obj) override { return dynamic_cast<cOutVector *>(obj) != nullptr; }
    int inspectorTypeServed() override { return INSP_GRAPHICAL; }
    double defaultQuality(cObject *) override { return 3.0; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new TOutVectorWindow(obj, type, geom, data);
    }
};

Register_InspectorFactory(TOutVectorWindowFactory);
