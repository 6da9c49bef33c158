/*
 * Draws the inside of a compound module, and the path a gate belongs to, on Tk canvases by sending
 * Tcl commands, and answers commands coming back from the Tcl side. For a module, refreshLayout()
 * turns display strings and cached positions into submodPosCache, and redrawModules() reads that
 * cache, so the layout must run first; the next-event marker, messages and submodule updates
 * follow. Routine updates repeat only those last steps unless a full redraw is pending. Dialogs on
 * the way can destroy the window, so they go through evalModal(), whose WindowGone exception
 * unwinds to the entry points. The gate window keeps no layout: it walks the connection path from
 * its source gate on each redraw.
 */
#include "rovuv/graphicalmodwindow.h"

#include <tk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rovuv/graphlayout.h"
#include "rovuv/inspectorfactory.h"
#include "rovuv/tkapp.h"
#include "rovuv/tkutil.h"
#include "sim/cchannel.h"
#include "sim/cdisplaystring.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cmessageheap.h"
#include "sim/cmodule.h"
#include "sim/cpar.h"
#include "sim/cqueue.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "sim/cvisitor.h"

//---- display-string arguments

namespace {

// The parameter a "$name" argument refers to: the module's own, else its parent's.
cPar &referencedPar(cModule *mod, const char *name)
{
    int k = mod->findPar(name);
    if (k >= 0)
        return mod->par(k);
    cModule *parent = mod->parentModule();
    if (parent && (k = parent->findPar(name)) >= 0)
        return parent->par(k);
    // The search stops at the direct parent. A reference that fails throws instead of falling back
    // on the default value that the resolve functions were given.
    throw cRuntimeError("module `%s' and its parent have no parameter `%s'", mod->fullPath().c_str(), name);
}

// Static, because callers bind the returned reference and use it after the call. It lets a module
// without a display string go through the same tag lookups as one that has it.
const cDisplayString &emptyDisplayString()
{
    static const cDisplayString empty;
    return empty;
}

const cDisplayString &displayStringOf(cModule *mod)
{
    return mod->hasDisplayString() ? mod->displayString() : emptyDisplayString();
}

const cDisplayString &backgroundDisplayStringOf(cModule *mod)
{
    return mod->hasBackgroundDisplayString() ? mod->backgroundDisplayString() : emptyDisplayString();
}

const char *displayStringOf(cGate *gate)
{
    return gate->hasDisplayString() ? gate->displayString().getString() : "";
}

// The comparison is exact and case-sensitive, so "Row" does not match "row".
bool oneOf(const char *s, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (strcmp(s, n) == 0)
            return true;
    return false;
}

// Tcl copies the text, so callers may pass a local buffer. Null becomes an empty result, and the
// code is handed back so that a handler can set its result and return in one statement.
int setResult(Tcl_Interp *interp, const char *text, int rc = TCL_OK)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text ? text : "", -1));
    return rc;
}

}  // namespace

// An empty or null argument gives the default, "$name" the value of a parameter, and other text
// goes through atol. Text that is not a number therefore yields 0 and not the default: with a
// default of 40, "" gives 40 but "abc" gives 0.
long resolveDispStrLong(const char *arg, cModule *mod, long defaultval)
{
    if (!arg || !*arg)
        return defaultval;
    if (arg[0] == '$')
        return referencedPar(mod, arg + 1).longValue();
    return atol(arg);
}

// Follows the same three steps as resolveDispStrLong, with atof for literal numbers.
double resolveDispStrDouble(const char *arg, cModule *mod, double defaultval)
{
    if (!arg || !*arg)
        return defaultval;
    if (arg[0] == '$')
        return referencedPar(mod, arg + 1).doubleValue();
    return atof(arg);
}

//---- arrows

namespace {

struct Pt {
    double x, y;
};

// Moves q along the line from p to q onto the border of the rectangle.
void moveToBorder(Pt p, Pt &q, double x1, double y1, double x2, double y2)
{
    // Picks the one vertical and one horizontal edge that the line can meet first when coming from
    // p: with p to the right of q it is the right edge, with p below q the bottom edge (y grows
    // downwards).
    double ex = p.x > q.x ? x2 : x1;
    double ey = p.y > q.y ? y2 : y1;
    if (p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2) {
        // seen from inside, the far edges
        ex = ex == x2 ? x1 : x2;
        // A line that starts inside leaves through the edge it is heading for. With p to the right
        // of q it runs left, so the x2 picked above has to become x1.
        ey = ey == y2 ? y1 : y2;
    }
    // Vertical and horizontal lines are taken apart first, so that the divisions in the general
    // case have non-zero differences below them. If p and q coincide, this branch takes them.
    if (p.x == q.x) {
        q.x = std::min(std::max(q.x, x1), x2);
        // After clamping, an x equal to x1 or x2 already lies on a vertical edge, so y is left
        // alone; otherwise the point moves to the horizontal edge.
        if (q.x != x1 && q.x != x2)
            q.y = ey;
    }
    else if (p.y == q.y) {
        q.y = std::min(std::max(q.y, y1), y2);
        if (q.y != y1 && q.y != y2)
            q.x = ex;
    }
    else {
        // Intersects the line with the horizontal edge and accepts the point only within the
        // width; if that fails, the vertical edge is tried. With p = (0,0), q = (100,50) and the
        // rectangle 90,40 to 110,60, y = 40 is reached at x = 80, outside 90..110. Then x = 90
        // gives y = 45, and q becomes (90,45).
        double xAtEy = p.x + (ey - p.y) * (q.x - p.x) / (q.y - p.y);
        if (xAtEy >= x1 && xAtEy <= x2) {
            q.x = xAtEy;
            q.y = ey;
            return;
        }
        double yAtEx = p.y + (ex - p.x) * (q.y - p.y) / (q.x - p.x);
        if (yAtEx >= y1 && yAtEx <= y2) {
            q.x = ex;
            q.y = yAtEx;
            return;
        }
        // The line meets neither chosen edge within the rectangle, so q takes the corner where the
        // two edges join.
        q.x = ex;
        q.y = ey;
    }
}

// The side of an inner rectangle nearest to the outer border, by the gaps
// between them; ties go to n, then e, then w, then s.
char nearestSide(double top, double bottom, double left, double right)
{
    if (top <= bottom && top <= left && top <= right)
        return 'n';
    if (right <= top && right <= bottom && right <= left)
        return 'e';
    if (left <= top && left <= bottom && left <= right)
        return 'w';
    if (bottom <= top && bottom <= left && bottom <= right)
        return 's';
    // This letter matches no case in the callers' switches, so the arrow ends up running between
    // the plain anchor points.
    return 'a';  // incomparable gaps (NaN)
}

}  // namespace

// Rectangles are given as x1, y1, x2, y2, and the result runs from source to destination.
// Identical rectangles must be tested first, as they would also pass both containment tests. Modes
// n, e, w and s choose a side only when the rectangles are identical or nested; for separate ones
// they behave like 'a'.
ArrowEnds connectionArrowCoords(const double src[4], const double dest[4], int srcIndex, int srcSize, int destIndex,
                                int destSize, char mode, const double anchors[4])
{
    const double sx1 = src[0], sy1 = src[1], sx2 = src[2], sy2 = src[3];
    const double dx1 = dest[0], dy1 = dest[1], dx2 = dest[2], dy2 = dest[3];
    // Anchors are percentages of the width and height, two for the source and then two for the
    // destination. 50 is the centre, and the caller's values are read only in mode 'm'.
    double ax[4] = {50, 50, 50, 50};
    if (mode == 'm')
        for (int i = 0; i < 4; i++)
            ax[i] = anchors[i];
    Pt srcAnchor = {sx1 + (sx2 - sx1) * ax[0] / 100, sy1 + (sy2 - sy1) * ax[1] / 100};
    Pt destAnchor = {dx1 + (dx2 - dx1) * ax[2] / 100, dy1 + (dy2 - dy1) * ax[3] / 100};
    // where the gate of that index sits along each side
    double gxs = sx1 + (srcIndex + 1) * (sx2 - sx1) / (srcSize + 1);
    // Dividing by size + 1 keeps the gates off the corners: three gates on a side from 0 to 100
    // sit at 25, 50 and 75, and a single one sits at 50.
    double gys = sy1 + (srcIndex + 1) * (sy2 - sy1) / (srcSize + 1);
    double gxd = dx1 + (destIndex + 1) * (dx2 - dx1) / (destSize + 1);
    double gyd = dy1 + (destIndex + 1) * (dy2 - dy1) / (destSize + 1);

    bool clip = false;
    if (sx1 == dx1 && sy1 == dy1 && sx2 == dx2 && sy2 == dy2) {
        // a connection of a module to itself
        if (mode == 'a')
            mode = (sx2 - sx1) < (sy2 - sy1) ? 'e' : 'n';
        switch (mode) {
            case 'e':
            case 'w': return {sx1, gys, sx2, gys};
            case 'n':
            case 's': return {gxs, sy1, gxs, sy2};
        }
        clip = mode == 'm';
    }
    else if (sx1 <= dx1 && dx2 <= sx2 && sy1 <= dy1 && dy2 <= sy2) {
        // destination inside the source: from the enclosing frame inwards
        if (mode == 'a')
            mode = nearestSide(dy1 - sy1, sy2 - dy2, dx1 - sx1, sx2 - dx2);
        switch (mode) {
            // Both ends use the destination's gate coordinate, because it lies within the span of
            // both rectangles and so keeps the line straight. With source 0,0,300,200 and
            // destination 100,20,140,44 the gaps are 20 above, 156 below, 100 left and 160 right.
            // Automatic mode gives 'n', and a single gate is reached by a line from (120,0) to
            // (120,20).
            case 'e': return {sx2, gyd, dx2, gyd};
            case 'w': return {sx1, gyd, dx1, gyd};
            case 'n': return {gxd, sy1, gxd, dy1};
            case 's': return {gxd, sy2, gxd, dy2};
        }
        clip = mode == 'm';
    }
    else if (dx1 <= sx1 && sx2 <= dx2 && dy1 <= sy1 && sy2 <= dy2) {
        // source inside the destination: out to the enclosing frame
        if (mode == 'a')
            mode = nearestSide(sy1 - dy1, dy2 - sy2, sx1 - dx1, dx2 - sx2);
        switch (mode) {
            // Here the source is the inner rectangle, so its gate coordinate fixes the line.
            case 'e': return {sx2, gys, dx2, gys};
            case 'w': return {sx1, gys, dx1, gys};
            case 'n': return {gxs, sy1, gxs, dy1};
            case 's': return {gxs, sy2, gxs, dy2};
        }
        clip = mode == 'm';
    }
    else if (mode != 'm') {
        // side by side or one above the other: a straight line between the facing edges
        if (dy1 <= sy1 && sy2 <= dy2)
            return dx1 >= sx2 ? ArrowEnds{sx2, gys, dx1, gys} : ArrowEnds{sx1, gys, dx2, gys};
        // In these four tests the module whose span lies within the other's supplies the gate
        // coordinate, so the line meets both modules. For source 0,0,40,50 and destination
        // 100,10,140,34 with a single gate, the destination's span 10..34 lies within 0..50, and
        // the arrow runs from (40,22) to (100,22).
        if (sy1 <= dy1 && dy2 <= sy2)
            return sx1 >= dx2 ? ArrowEnds{sx1, gyd, dx2, gyd} : ArrowEnds{sx2, gyd, dx1, gyd};
        if (dx1 <= sx1 && sx2 <= dx2)
            return dy1 >= sy2 ? ArrowEnds{gxs, sy2, gxs, dy1} : ArrowEnds{gxs, sy1, gxs, dy2};
        if (sx1 <= dx1 && dx2 <= sx2)
            return sy1 >= dy2 ? ArrowEnds{gxd, sy1, gxd, dy2} : ArrowEnds{gxd, sy2, gxd, dy1};
        // Neither span contains the other, as with modules placed diagonally. No straight
        // horizontal or vertical line is chosen, so the line between the centres is cut at the
        // borders.
        clip = true;
    }
    else
        clip = true;

    if (!clip)  // mode a that no gap decided
        return {srcAnchor.x, srcAnchor.y, destAnchor.x, destAnchor.y};

    // The source end is moved first, and the destination end is then found by looking from that
    // new border point instead of from the source anchor.
    Pt s = srcAnchor, d = destAnchor;
    moveToBorder(destAnchor, s, sx1, sy1, sx2, sy2);
    moveToBorder(s, d, dx1, dy1, dx2, dy2);
    return {s.x, s.y, d.x, d.y};
}

//---- TGraphicalModWindow

TGraphicalModWindow::TGraphicalModWindow(cObject *obj, int typ, const char *geom, void *dat)
    : TInspector(obj, typ, geom, dat)
{
}

// The flag is shared with any evalModal() call still on the stack, which is how that call learns
// that its object no longer exists.
TGraphicalModWindow::~TGraphicalModWindow()
{
    *alive = false;
}

// For scripts that let the user act, such as dialogs, during which this window may be closed and
// the object deleted. Callers must let WindowGone pass without touching members; update() and the
// relayout command catch it.
void TGraphicalModWindow::evalModal(const TclScript &script, const char *file, int line)
{
    // A local copy of the pointer keeps the flag in existence after the object is destroyed.
    // Reading the member after the script could access freed memory.
    std::shared_ptr<bool> token = alive;
    eval(script, file, line);
    if (!*token)
        throw WindowGone();
}

// The cast is unchecked and relies on the factory's canInspect() having accepted only cModule
// objects.
cModule *TGraphicalModWindow::module() const
{
    return static_cast<cModule *>(object);
}

// The canvas path is built from windowname after the base class has run, and the drawing methods
// address their Tcl commands to it.
void TGraphicalModWindow::openWindow()
{
    TInspector::openWindow();
    canvas = std::string(windowname) + ".c";
    createWindow(TclScript("create_graphicalmodwindow"), TclScript());
}

void TGraphicalModWindow::update()
{
    TInspector::update();
    // Set when the user refused to draw a large module. It holds until relayoutAndRedrawAll()
    // resets it and asks again.
    if (drawingDeclined)
        return;
    try {
        if (redrawPending) {
            // Cleared before drawing, so that a request made during the redraw survives for the
            // next update, and a redraw that throws is not repeated on every update.
            redrawPending = false;
            redrawAll();
        }
        else {
            redrawNextEventMarker();
            redrawMessages();
            updateSubmodules();
        }
    }
    catch (WindowGone &) {
        // closed from a dialog on the way: nothing left to draw
    }
}

// Here rather than for every deleted object: in express runs objects (the
// packets) go by the million, and only modules have positions.
void TGraphicalModWindow::anyModuleDeleted(cModule *mod)
{
    // a later module at the same address must not inherit the position
    if (!submodPosCache.empty())
        submodPosCache.erase(static_cast<const void *>(mod));
}

// Leaves x and y untouched when the module has no cached position.
bool TGraphicalModWindow::cachedPosition(const cModule *submod, int &x, int &y) const
{
    auto it = submodPosCache.find(submod);
    if (it == submodPosCache.end())
        return false;
    x = it->second.x;
    y = it->second.y;
    return true;
}

// On a false return width may already have been overwritten, because it is stored before the
// height is asked for. The caller must set both itself, as submoduleCoords() does.
bool TGraphicalModWindow::imageSize(const char *name, int &width, int &height)
{
    Tcl_Interp *in = interp();
    if (!in || !name || !*name)
        return false;
    // photos (all of our icons) without a script; other image types through one
    if (Tk_PhotoHandle photo = Tk_FindPhoto(in, name)) {
        Tk_PhotoGetSize(photo, &width, &height);
        return true;
    }
    Tcl_Obj *words[3] = {Tcl_NewStringObj("image", -1), Tcl_NewStringObj("width", -1), Tcl_NewStringObj(name, -1)};
    // The words are passed to two evaluations and one is changed in between, so this function
    // holds its own references until both are done.
    for (Tcl_Obj *w : words)
        Tcl_IncrRefCount(w);
    bool found = false;
    if (Tcl_EvalObjv(in, 3, words, TCL_EVAL_GLOBAL) == TCL_OK) {
        Tcl_GetIntFromObj(in, Tcl_GetObjResult(in), &width);
        Tcl_SetStringObj(words[1], "height", -1);
        if (Tcl_EvalObjv(in, 3, words, TCL_EVAL_GLOBAL) == TCL_OK) {
            Tcl_GetIntFromObj(in, Tcl_GetObjResult(in), &height);
            found = true;
        }
    }
    for (Tcl_Obj *w : words)
        Tcl_DecrRefCount(w);
    // Clears the number or error message that the queries left in the interpreter, so that it is
    // not taken for the result of a surrounding command.
    Tcl_ResetResult(in);
    return found;
}

// Works out a submodule's size and its position from the display string alone, without the cache.
// May throw WindowGone, since an invalid layout name opens a dialog, or a runtime error from an
// unknown "$name".
SubmoduleCoords TGraphicalModWindow::submoduleCoords(cModule *submod)
{
    const cDisplayString &ds = displayStringOf(submod);
    SubmoduleCoords c;

    int boxsx = 0, boxsy = 0;
    // The box counts if there is a "b" tag or no icon. No tags at all gives 40 by 24, and an icon
    // alone gives just the icon's size. A default box with a 32 by 32 icon gives 40 by 32, the
    // larger value in each direction.
    if (ds.existsTag("b") || !ds.existsTag("i")) {
        boxsx = (int)resolveDispStrLong(ds.getTagArg("b", 0), submod, 40);
        boxsy = (int)resolveDispStrLong(ds.getTagArg("b", 1), submod, 24);
    }
    int imgsx = 0, imgsy = 0;
    if (ds.existsTag("i")) {
        const char *image = ds.getTagArg("i", 0);
        if (!*image || !imageSize(image, imgsx, imgsy))
            imgsx = imgsy = 32;  // what the placeholder of a missing icon takes
    }
    int sx = c.sx = std::max(boxsx, imgsx);
    int sy = c.sy = std::max(boxsy, imgsy);

    // -1 stands for a missing coordinate, so a written -1 counts as missing too. The position is
    // explicit only if both are present; a lone x is still used as the base for the layout below.
    long x = resolveDispStrLong(ds.getTagArg("p", 0), submod, -1);
    long y = resolveDispStrLong(ds.getTagArg("p", 1), submod, -1);
    c.explicitPosition = x != -1 && y != -1;
    if (x == -1)
        x = 0;
    if (y == -1)
        y = 0;

    const char *layout = ds.getTagArg("p", 2);
    c.obeysLayout = *layout != '\0';
    if (c.obeysLayout) {
        long index = submod->index();
        long size = submod->size();  // 1 for a module that is not in a vector
        if (oneOf(layout, {"e", "x", "exact"})) {
            x += resolveDispStrLong(ds.getTagArg("p", 3), submod, 0);
            y += resolveDispStrLong(ds.getTagArg("p", 4), submod, 0);
        }
        else if (oneOf(layout, {"r", "row"})) {
            // The default step is twice the width: for a 40 wide module, index 3 is shifted by 2 *
            // 40 * 3 = 240.
            x += resolveDispStrLong(ds.getTagArg("p", 3), submod, 2 * sx) * index;
        }
        else if (oneOf(layout, {"c", "col", "column"})) {
            y += resolveDispStrLong(ds.getTagArg("p", 3), submod, 2 * sy) * index;
        }
        else if (oneOf(layout, {"m", "matrix"})) {
            long columns = resolveDispStrLong(ds.getTagArg("p", 3), submod, 5);
            long dx = resolveDispStrLong(ds.getTagArg("p", 4), submod, 2 * sx);
            long dy = resolveDispStrLong(ds.getTagArg("p", 5), submod, 2 * sy);
            if (columns < 1)  // a matrix has at least one column
                columns = 1;
            // Elements fill the rows from left to right. With 5 columns and a 40 by 24 box, index
            // 7 lands in column 2 of row 1, a shift of 160 by 48.
            x += dx * (index % columns);
            y += dy * (index / columns);
        }
        else if (oneOf(layout, {"i", "ri", "ring"})) {
            // x and y are the top left corner of the ring's bounding box, not its centre. Four
            // modules of 40 by 24 get a default radius of 4 * 64 / 4 = 64. Index 0 then sits at
            // the top, at (x + 64, y), index 1 on the left side, and so on counterclockwise.
            long rx = resolveDispStrLong(ds.getTagArg("p", 3), submod, size * (sx + sy) / 4);
            long ry = resolveDispStrLong(ds.getTagArg("p", 4), submod, rx);
            double a = 2 * M_PI * index / size;
            x += (long)floor(rx - rx * sin(a));
            y += (long)floor(ry - ry * cos(a));
        }
        else {
            // After the message the module keeps its base coordinates without an offset, and
            // obeysLayout stays set.
            std::string text = std::string("Error: invalid layout `") + layout + "' in `p' tag of display string \"" +
                               ds.getString() + "\"";
            TclScript s("messagebox {Error} ");
            s.word(text) << " error ok";
            evalModal(s, __FILE__, __LINE__);
        }
    }
    c.x = (int)x;
    c.y = (int)y;
    return c;
}

// Lets modules without an explicit position move, but keeps the seed and draws nothing, unlike
// relayoutAndRedrawAll().
void TGraphicalModWindow::relayoutWithoutCache()
{
    submodPosCache.clear();
    refreshLayout();
}

// Recomputes submodPosCache. Modules already in the cache are pinned where they are, so adding a
// submodule does not rearrange the others; for a new arrangement the cache must be emptied first.
void TGraphicalModWindow::refreshLayout()
{
    cModule *parent = module();
    BasicSpringEmbedderLayout layouter;
    layouter.setSeed(layoutSeed);
    TCorvexTkApp *app = getTkApp();
    // The layouting is shown only when starting from an empty cache, not when a few new modules
    // are fitted in among known ones.
    if (app && app->opt_showlayouting && submodPosCache.empty())
        layouter.setDebugDrawing(interp(), canvas.c_str());

    const cDisplayString &bg = backgroundDisplayStringOf(parent);
    int width = (int)resolveDispStrLong(bg.getTagArg("b", 0), parent, 740);
    int height = (int)resolveDispStrLong(bg.getTagArg("b", 1), parent, 500);
    layouter.setScaleToArea(width, height, 50);
    // The "l" arguments default to 0, and values that are not positive are skipped, which leaves
    // the layouter's own settings in force.
    double repulsion = resolveDispStrDouble(bg.getTagArg("l", 0), parent, 0);
    double spring = resolveDispStrDouble(bg.getTagArg("l", 1), parent, 0);
    long edgelen = resolveDispStrLong(bg.getTagArg("l", 2), parent, 0);
    long maxiter = resolveDispStrLong(bg.getTagArg("l", 3), parent, 0);
    long seed = resolveDispStrLong(bg.getTagArg("l", 4), parent, 0);
    if (repulsion > 0)
        layouter.setRepulsionCoefficient(repulsion);
    if (spring > 0)
        layouter.setSpringCoefficient(spring);
    if (edgelen > 0)
        layouter.setDefaultEdgeLength((int)edgelen);
    if (maxiter > 0)
        layouter.setMaxIterations((int)maxiter);
    // Overrides layoutSeed, so with a seed in the display string asking for another layout does
    // not change the random start.
    if (seed > 0)
        layouter.setSeed((int)seed);

    for (cSubModIterator it(*parent); !it.end(); it++) {
        cModule *sub = it();
        SubmoduleCoords c = submoduleCoords(sub);
        auto cached = submodPosCache.find(sub);
        // The order matters: an explicit position wins over a cached one, so an edited display
        // string takes effect at the next layout. Only modules with neither are left for the
        // layouter to place.
        if (c.explicitPosition)
            layouter.addPinnedNode(sub, c.x, c.y, c.sx, c.sy);
        else if (cached != submodPosCache.end())
            layouter.addPinnedNode(sub, cached->second.x, cached->second.y, c.sx, c.sy);
        else if (c.obeysLayout)
            // the elements of a module vector share the anchor of their name
            layouter.addNodeOnAnchor(sub, sub->name(), c.x, c.y, c.sx, c.sy);
        else
            layouter.addFreeNode(sub, c.sx, c.sy);
    }

    for (cSubModIterator it(*parent); !it.end(); it++) {
        cModule *sub = it();
        for (int i = 0; i < sub->gates(); i++) {
            cGate *gate = sub->gate(i);
            // Following output gates only adds a connection once, from its sending end. Links to
            // the enclosing module and from a submodule to itself are left out, so they do not
            // affect the layout.
            if (!gate || gate->type() != 'O' || !gate->toGate())
                continue;
            cModule *other = gate->toGate()->ownerModule();
            if (other && other != sub && other->parentModule() == parent)
                layouter.connectNodes(sub, other, 0);
        }
    }

    layouter.runLayout();

    // The cache may be emptied only now, since the pinned nodes above were read from it.
    // Rebuilding it from the current submodules drops stale entries and also records explicit
    // positions, which redrawModules() takes from here.
    submodPosCache.clear();
    for (cSubModIterator it(*parent); !it.end(); it++) {
        Point p;
        layouter.nodePosition(it(), p.x, p.y);
        submodPosCache[it()] = p;
    }
}

// Returns true without asking for up to 1000 submodules and 4000 gates, the module's own gates
// included. The submodule count is checked first and decides the wording.
bool TGraphicalModWindow::confirmLargeModule()
{
    cModule *parent = module();
    int submods = 0;
    long gates = parent->gates();
    for (cSubModIterator it(*parent); !it.end(); it++) {
        submods++;
        gates += it()->gates();
    }
    const char *reason;
    char buf[96];
    if (submods > 1000) {
        snprintf(buf, sizeof(buf), "contains more than 1000 submodules (exactly %d)", submods);
        reason = buf;
    }
    else if (gates > 4000)
        reason = "may contain a lot of connections (modules have a large number of gates)";
    else
        return true;

    std::string message = "Module '" + parent->fullName() + "' " + reason +
                          ", it may take a long time to display the graphics. Do you want to proceed with drawing?";
    TclScript s("tk_messageBox -parent ");
    s.word(windowname) << " -type yesno -title Warning -icon question -message ";
    s.word(message);
    evalModal(s, __FILE__, __LINE__);
    Tcl_Interp *in = interp();
    // The answer is the script's result, so it must be read before anything else is evaluated.
    // Anything not beginning with 'y', or having no interpreter, counts as a refusal.
    return in && Tcl_GetStringResult(in)[0] == 'y';
}

void TGraphicalModWindow::relayoutAndRedrawAll()
{
    drawingDeclined = false;
    if (!confirmLargeModule()) {
        // Together with the emptied canvas this keeps later updates from drawing into a window
        // whose user said no.
        drawingDeclined = true;
        TclScript s;
        s.word(canvas) << " delete all";
        INSP_EVAL(s);
        return;
    }
    // With the cache emptied, a new seed is what lets repeated requests produce different
    // arrangements.
    layoutSeed++;
    submodPosCache.clear();
    refreshLayout();
    redrawModules();
    redrawNextEventMarker();
    redrawMessages();
    updateSubmodules();
}

// Keeps the seed and the cached positions, so known modules stay in place, and does not ask about
// large modules.
void TGraphicalModWindow::redrawAll()
{
    refreshLayout();
    redrawModules();
    redrawNextEventMarker();
    redrawMessages();
    updateSubmodules();
}

// Needs the positions left by refreshLayout(); a submodule missing from the cache is drawn at 0,0.
// Modules are drawn before the connections that refer to them.
void TGraphicalModWindow::redrawModules()
{
    cModule *parent = module();
    {
        TclScript s;
        s.word(canvas) << " delete dx";
        INSP_EVAL(s);
    }
    for (cSubModIterator it(*parent); !it.end(); it++) {
        cModule *sub = it();
        Point p = {0, 0};
        auto cached = submodPosCache.find(sub);
        if (cached != submodPosCache.end())
            p = cached->second;
        TclScript s("draw_submod ");
        s.word(canvas) << " ";
        s.ref(sub) << " ";
        s.word((long)p.x) << " ";
        s.word((long)p.y) << " ";
        s.word(sub->fullName()) << " ";
        s.word(displayStringOf(sub).getString());
        INSP_EVAL(s);
    }
    {
        TclScript s("draw_enclosingmod ");
        s.word(canvas) << " ";
        s.ref(parent) << " ";
        s.word(parent->fullPath()) << " ";
        s.word(backgroundDisplayStringOf(parent).getString());
        INSP_EVAL(s);
    }
    // The gate must have a toGate(), as next is used without a check; both loops below test for
    // that.
    auto drawConnection = [&](cGate *gate) {
        cGate *next = gate->toGate();
        TclScript s("draw_connection ");
        s.word(canvas) << " ";
        s.ref(gate) << " ";
        s.word(displayStringOf(gate)) << " ";
        s.ref(gate->ownerModule()) << " ";
        s.ref(next->ownerModule()) << " ";
        s.word((long)gate->index()) << " ";
        s.word((long)gate->size()) << " ";
        s.word((long)next->index()) << " ";
        s.word((long)next->size());
        INSP_EVAL(s);
    };
    // Output gates of submodules cover the links to siblings and to the enclosing module's
    // outputs, and the parent's input gates below cover those leading inwards. Between them a
    // connection is drawn once.
    for (cSubModIterator it(*parent); !it.end(); it++) {
        cModule *sub = it();
        for (int i = 0; i < sub->gates(); i++) {
            cGate *gate = sub->gate(i);
            if (gate && gate->type() == 'O' && gate->toGate())
                drawConnection(gate);
        }
    }
    for (int i = 0; i < parent->gates(); i++) {
        cGate *gate = parent->gate(i);
        if (gate && gate->type() == 'I' && gate->toGate())
            drawConnection(gate);
    }
    // New canvas items are stacked on top of older ones, so an open bubble must be raised again
    // once everything is drawn.
    TclScript s;
    s.word(canvas) << " raise bubble";
    INSP_EVAL(s);
}

void TGraphicalModWindow::redrawMessages()
{
    {
        // Done even when animation is off, so that messages drawn earlier do not stay behind.
        TclScript s;
        s.word(canvas) << " delete msg msgname";
        INSP_EVAL(s);
    }
    TCorvexTkApp *app = getTkApp();
    if (app && app->isAnimating()) {
        cModule *parent = module();
        cMessageHeap &fes = simulation.msgQueue;
        for (int i = 0; i < fes.length(); i++) {
            cMessage *msg = fes.peek(i);
            cModule *arrival = simulation.module(msg->arrivalModuleId());
            // Keeps only messages that will arrive through a gate at a direct submodule of this
            // module.
            if (!arrival || arrival->parentModule() != parent || msg->arrivalGateId() < 0)
                continue;
            cGate *gate = msg->arrivalGate();
            if (!gate)
                continue;
            TclScript s;
            // A message is shown on the last connection before its arrival gate, identified by the
            // gate that connection starts from. If nothing is connected there, it is shown on the
            // module itself.
            if (cGate *prev = gate->fromGate()) {
                s << "graphmodwin_draw_message_on_gate ";
                s.word(canvas) << " ";
                s.ref(prev) << " ";
            }
            else {
                s << "graphmodwin_draw_message_on_module ";
                s.word(canvas) << " ";
                s.ref(arrival) << " ";
            }
            s.ref(msg);
            INSP_EVAL(s);
        }
    }
    TclScript s;
    s.word(canvas) << " raise bubble";
    INSP_EVAL(s);
}

void TGraphicalModWindow::redrawNextEventMarker()
{
    {
        TclScript s;
        s.word(canvas) << " delete nexteventmarker";
        INSP_EVAL(s);
    }
    TCorvexTkApp *app = getTkApp();
    if (!app || !app->isAnimating() || !app->opt_nexteventmarkers)
        return;
    cModule *next = simulation.guessNextModule();
    cModule *parent = module();
    cModule *m = next;
    // Climbs from the module of the next event to the ancestor that is a direct submodule here. It
    // ends at null if the event is elsewhere or in the inspected module itself, and then no marker
    // is drawn.
    while (m && m->parentModule() != parent)
        m = m->parentModule();
    if (!m)
        return;
    TclScript s("graphmodwin_draw_nexteventmarker ");
    s.word(canvas) << " ";
    s.ref(m) << " ";
    // In a window on net, an event in net.host.mac marks host with "1", because it happens deeper
    // inside; an event in net.host itself marks it with "2".
    if (m == next)
        s << "2";
    else
        s << "1";
    INSP_EVAL(s);
}

void TGraphicalModWindow::updateSubmodules()
{
    // after every event, once per submodule: the words go in as they are,
    // without a script to build and parse each time
    Tcl_Interp *in = interp();
    if (!in)
        return;
    Tcl_Obj *words[3] = {Tcl_NewStringObj("graphmodwin_update_submod", -1), Tcl_NewStringObj(canvas.c_str(), -1),
                         nullptr};
    Tcl_IncrRefCount(words[0]);
    Tcl_IncrRefCount(words[1]);
    char ref[32];
    for (cSubModIterator it(*module()); !it.end(); it++) {
        // A fresh object is made for each submodule, as the called procedure may have kept the
        // previous one. Tcl copies the text, so the ref buffer can be reused.
        words[2] = Tcl_NewStringObj(ptrToStr(it(), ref), -1);
        Tcl_IncrRefCount(words[2]);
        // An error is printed and the loop goes on, so one failing submodule does not keep the
        // rest from being updated.
        if (Tcl_EvalObjv(in, 3, words, TCL_EVAL_GLOBAL) == TCL_ERROR) {
            fflush(stdout);
            fprintf(stderr, "%s#%d:%s\n", "graphicalmodwindow.cc", __LINE__, Tcl_GetStringResult(in));
            fflush(stderr);
        }
        Tcl_DecrRefCount(words[2]);
    }
    Tcl_DecrRefCount(words[0]);
    Tcl_DecrRefCount(words[1]);
}

void TGraphicalModWindow::bubble(cModule *submod, const char *text)
{
    TclScript s("graphmodwin_bubble ");
    s.word(canvas) << " ";
    s.ref(submod) << " ";
    s.word(text ? text : "");
    INSP_EVAL(s);
}

//---- commands

cQueue *TGraphicalModWindow::findQueue(cModule *mod, const char *name)
{
    cRecursiveObjectFinderVisitor finder(name);
    finder.processChildrenOf(mod);
    // Gives null both when nothing was found and when the object of that name is not a queue.
    return dynamic_cast<cQueue *>(finder.result());
}

// argv[0] is the command word itself, and results and error texts go into the interpreter. An
// unknown command fails with an empty message.
int TGraphicalModWindow::handleCommand(Tcl_Interp *in, int argc, const char **argv)
{
    if (argc < 1)
        return setResult(in, "wrong number of args", TCL_ERROR);
    const char *cmd = argv[0];
    if (strcmp(cmd, "arrowcoords") == 0)
        return arrowcoordsCommand(in, argc, argv);
    if (strcmp(cmd, "relayout") == 0) {
        try {
            relayoutAndRedrawAll();
        }
        catch (cException &e) {
            return setResult(in, e.message(), TCL_ERROR);
        }
        catch (WindowGone &) {
            // closed while asking: the command has nothing more to do
        }
        // After WindowGone this object has been destroyed, so only the interpreter passed as a
        // parameter is used here, no member.
        return setResult(in, "");
    }
    if (strcmp(cmd, "dispstrpar") == 0)
        return dispstrparCommand(in, argc, argv);
    if (strcmp(cmd, "submodulecount") == 0)
        return submodulecountCommand(in, argc, argv);
    if (strcmp(cmd, "getsubmodq") == 0)
        return getsubmodqCommand(in, argc, argv);
    if (strcmp(cmd, "getsubmodqlen") == 0)
        return getsubmodqlenCommand(in, argc, argv);
    return setResult(in, "", TCL_ERROR);
}

// The arguments are four source and four destination coordinates, the source gate's index and
// size, the destination gate's index and size, the mode, and four anchor percentages.
int TGraphicalModWindow::arrowcoordsCommand(Tcl_Interp *in, int argc, const char **argv)
{
    // argv[0] is the command word; 17 numbers and letters follow
    if (argc != 18) {
        printf("arrowcoords called with wrong number of args: %d\n", argc - 1);
        // The number is the position of the argument that the label is printed in front of, so a
        // short argument list is still labelled as far as it goes.
        static const struct {
            int before;
            const char *label;
        } labels[] = {{1, " src:"},  {5, " dest:"}, {9, " srcgateindex/size:"}, {11, " destgateindex/size:"},
                      {13, " mode:"}, {14, " anchorpoints:"}};
        for (int i = 1; i < argc; i++) {
            for (const auto &l : labels)
                if (l.before == i)
                    printf("%s", l.label);
            printf(" <%s>", argv[i]);
        }
        printf("\n");
        fflush(stdout);
        return setResult(in, "17 args expected", TCL_ERROR);
    }
    double src[4], dest[4], anchors[4];
    for (int i = 0; i < 4; i++) {
        src[i] = atof(argv[1 + i]);
        dest[i] = atof(argv[5 + i]);
    }
    int srcIndex = atoi(argv[9]), srcSize = atoi(argv[10]);
    int destIndex = atoi(argv[11]), destSize = atoi(argv[12]);
    const char *modeword = argv[13];
    char mode = strcmp(modeword, "-") == 0 ? 'a' : modeword[0];
    // The length test is needed for an empty word: strchr finds the terminating zero as well, so
    // '\0' would otherwise pass as a valid mode.
    if (strlen(modeword) != 1 || !strchr("amnews", mode))
        return setResult(in, "mode must be one of (a,m,n,e,w,s)", TCL_ERROR);
    // "-" stands for the centre, as "-" for the mode stands for automatic.
    for (int i = 0; i < 4; i++)
        anchors[i] = strcmp(argv[14 + i], "-") == 0 ? 50 : atof(argv[14 + i]);
    ArrowEnds a = connectionArrowCoords(src, dest, srcIndex, srcSize, destIndex, destSize, mode, anchors);
    char buf[128];
    snprintf(buf, sizeof(buf), "%g %g %g %g", a.x1, a.y1, a.x2, a.y2);
    return setResult(in, buf);
}

// Takes a module pointer, a parameter name and a flag that extends the search to the parent
// module. A malformed pointer is a Tcl error result, while an unknown parameter throws.
int TGraphicalModWindow::dispstrparCommand(Tcl_Interp *in, int argc, const char **argv)
{
    if (argc != 4)
        return setResult(in, "wrong number of args", TCL_ERROR);
    cModule *mod = dynamic_cast<cModule *>(strToPtr(argv[1]));
    if (!mod)
        return setResult(in, "null or malformed pointer", TCL_ERROR);
    const char *name = argv[2];
    bool searchparent = atoi(argv[3]) != 0;
    cPar *par;
    if (searchparent)
        par = &referencedPar(mod, name);
    else {
        int k = mod->findPar(name);
        if (k < 0)
            throw cRuntimeError("module `%s' has no parameter `%s'", mod->fullPath().c_str(), name);
        par = &mod->par(k);
    }
    if (par->type() == 'S')
        return setResult(in, par->stringValue());
    char buf[64];
    // Non-string parameters are read as doubles and written with six significant digits, so
    // 1234567 comes back as 1.23457e+06.
    snprintf(buf, sizeof(buf), "%g", par->doubleValue());
    return setResult(in, buf);
}

int TGraphicalModWindow::submodulecountCommand(Tcl_Interp *in, int argc, const char **argv)
{
    int n = 0;
    for (cSubModIterator it(*module()); !it.end(); it++)
        n++;
    char buf[32];
    snprintf(buf, sizeof(buf), "%d", n);
    return setResult(in, buf);
}

int TGraphicalModWindow::getsubmodqCommand(Tcl_Interp *in, int argc, const char **argv)
{
    if (argc != 3)
        return setResult(in, "wrong number of args", TCL_ERROR);
    cModule *mod = dynamic_cast<cModule *>(strToPtr(argv[1]));
    if (!mod)
        return setResult(in, "null or malformed pointer", TCL_ERROR);
    return setResult(in, ptrToStr(findQueue(mod, argv[2])));
}

int TGraphicalModWindow::getsubmodqlenCommand(Tcl_Interp *in, int argc, const char **argv)
{
    if (argc != 3)
        return setResult(in, "wrong number of args", TCL_ERROR);
    cModule *mod = dynamic_cast<cModule *>(strToPtr(argv[1]));
    if (!mod)
        return setResult(in, "null or malformed pointer", TCL_ERROR);
    cQueue *q = findQueue(mod, argv[2]);
    // An empty result means that there is no such queue, which the caller can tell from "0" for a
    // queue without elements.
    if (!q)
        return setResult(in, "");
    char buf[32];
    snprintf(buf, sizeof(buf), "%d", q->length());
    return setResult(in, buf);
}

//---- TGraphicalGateWindow

TGraphicalGateWindow::TGraphicalGateWindow(cObject *obj, int typ, const char *geom, void *dat)
    : TInspector(obj, typ, geom, dat)
{
}

void TGraphicalGateWindow::openWindow()
{
    TInspector::openWindow();
    canvas = std::string(windowname) + ".c";
    createWindow(TclScript("create_graphicalgatewindow"), TclScript());
}

// "datarate 1e+06bps  delay 0.003s  " for the channel parameters that are set.
static std::string channelLabel(cGate *gate)
{
    std::string label;
    auto add = [&](cPar *par, const char *prefix, const char *suffix) {
        if (!par)
            return;
        // only constants are read: reading a distribution or an input
        // parameter would draw a number or ask the user
        bool nonzero;
        // Constants are compared as numbers, so a value written as 0.0 is left out too. Other
        // parameters are judged by their text, which needs no evaluation, and are shown unless it
        // is exactly "0".
        if (par->isConstant() && par->isNumeric() && !par->isInput())
            nonzero = par->doubleValue() != 0;
        else
            nonzero = par->getAsText() != "0";
        if (nonzero)
            label += prefix + par->getAsText() + suffix;
    };
    add(gate->datarate(), "datarate ", "bps  ");
    add(gate->delay(), "delay ", "s  ");
    add(gate->error(), "error ", "  ");
    return label;
}

// Draws the whole path, from the source gate on, whichever gate along it is being inspected. The
// gates come in a first pass, so both ends are there when the connections are drawn.
void TGraphicalGateWindow::redraw()
{
    {
        TclScript s;
        s.word(canvas) << " delete all";
        INSP_EVAL(s);
    }
    cGate *inspected = static_cast<cGate *>(object);
    cGate *first = inspected->sourceGate();
    int k = 0, level = 0;
    char prevtype = 0;
    for (cGate *g = first; g; g = g->toGate(), k++) {
        // the level follows the nesting: up along outputs, down along inputs
        if (k > 0 && g->type() == prevtype)
            level += g->type() == 'O' ? 1 : -1;
        prevtype = g->type();
        TclScript s("draw_module_gate ");
        s.word(canvas) << " ";
        s.ref(g->ownerModule()) << " ";
        s.ref(g) << " ";
        s.word(g->ownerModule() ? g->ownerModule()->fullPath() : std::string()) << " ";
        s.word(g->fullName()) << " ";
        s.word((long)k) << " ";
        s.word((long)level) << " ";
        if (g->type() == 'O')
            s << "O ";
        else
            s << "I ";
        if (g == inspected)
            s << "1";
        else
            s << "0";
        INSP_EVAL(s);
    }
    for (cGate *g = first; g && g->toGate(); g = g->toGate()) {
        TclScript s("draw_conn ");
        s.word(canvas) << " ";
        s.ref(g) << " ";
        s.ref(g->toGate()) << " ";
        s.word(channelLabel(g)) << " ";
        s.word(displayStringOf(g));
        INSP_EVAL(s);
    }
    // Clearing the canvas removed the messages as well, so they are drawn again.
    update();
}

void TGraphicalGateWindow::update()
{
    TInspector::update();
    {
        TclScript s;
        s.word(canvas) << " delete msg msgname";
        INSP_EVAL(s);
    }
    // Only messages due at the end of the path are shown, on its last connection, whichever gate
    // is being inspected.
    cGate *dest = static_cast<cGate *>(object)->destinationGate();
    cMessageHeap &fes = simulation.msgQueue;
    for (int i = 0; i < fes.length(); i++) {
        cMessage *msg = fes.peek(i);
        // The null test on dest is needed besides the comparison: a message without an arrival
        // gate would otherwise match a path without a destination.
        if (msg->arrivalGate() != dest || !dest || !dest->fromGate())
            continue;
        TclScript s("graphmodwin_draw_message_on_gate ");
        s.word(canvas) << " ";
        s.ref(dest->fromGate()) << " ";
        s.ref(msg);
        INSP_EVAL(s);
    }
}

int TGraphicalGateWindow::handleCommand(Tcl_Interp *in, int argc, const char **argv)
{
    if (argc < 1)
        return setResult(in, "wrong number of args", TCL_ERROR);
    if (strcmp(argv[0], "redraw") != 0)
        return setResult(in, "invalid arg: must be 'redraw'", TCL_ERROR);
    redraw();
    return setResult(in, "");
}

//---- factories

class TGraphicalModWindowFactory : public cInspectorFactory
{
  public:
    explicit TGraphicalModWindowFactory(const char *name) : cInspectorFactory(name) {}
    // module() casts without a check, so this test is what keeps objects of other classes out of
    // the window.
    bool canInspect(cObject *obj) override { return dynamic_cast<cModule *>(obj) != nullptr; }
    int inspectorTypeServed() override { return INSP_GRAPHICAL; }
    double defaultQuality(cObject *) override { return 3.0; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new TGraphicalModWindow(obj, type, geom, data);
    }
};

Register_InspectorFactory(TGraphicalModWindowFactory);

// Offers the gate window for cGate objects. Its canInspect() is what the unchecked casts in
// redraw() and update() rely on.
class TGraphicalGateWindowFactory : public cInspectorFactory
{
  public:
    explicit TGraphicalGateWindowFactory(const char *name) : cInspectorFactory(name) {}
    bool canInspect(cObject *obj) override { return dynamic_cast<cGate *>(obj) != nullptr; }
    int inspectorTypeServed() override { return INSP_GRAPHICAL; }
    double defaultQuality(cObject *) override { return 3.0; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new TGraphicalGateWindow(obj, type, geom, data);
    }
};

Register_InspectorFactory(TGraphicalGateWindowFactory);
