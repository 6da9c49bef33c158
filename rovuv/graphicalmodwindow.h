// The graphical views of the network: TGraphicalModWindow draws the inside of
// a compound module (submodules placed by their display strings or by the
// graph layout, the enclosing frame, connections, messages on their way, the
// next-event marker and bubbles) on a Tk canvas; TGraphicalGateWindow draws
// the chain of gates and connections a gate lies on.
//
// Both decide what is drawn, where and when; the drawing itself is done by
// the scripts (rovuv/scripts/modwindow*.tcl), called with the positions and
// display strings worked out here.
#ifndef CORVEX_ROVUV_GRAPHICALMODWINDOW_H
#define CORVEX_ROVUV_GRAPHICALMODWINDOW_H

#include <memory>
#include <string>
#include <unordered_map>

#include "rovuv/inspector.h"

class cModule;
class cGate;
class cDisplayString;

/**
 * Where a submodule goes, as its display string says: the size of its box
 * or icon, its position (explicit or not) and the offset of its row, column,
 * matrix or ring placement. Positions are centres. May throw cRuntimeError
 * for a "$parameter" argument that names no parameter.
 */
struct SubmoduleCoords {
    int x = 0, y = 0;     // position plus placement offset
    int sx = 0, sy = 0;   // size
    bool explicitPosition = false;
    bool obeysLayout = false;
};

class TGraphicalModWindow : public TInspector
{
  protected:
    struct Point {
        int x, y;
    };
    std::string canvas;  // window name + ".c"
    // Positions (centres) of the last layout, by submodule. The keys are
    // addresses only (compared, never followed): a deleted module's
    // address is dropped, so that a later module there starts afresh.
    std::unordered_map<const void *, Point> submodPosCache;
    bool redrawPending = false;
    bool drawingDeclined = false;
    int layoutSeed = 1;

    // A dialog (the question before a huge drawing, an error box) lets the
    // user act meanwhile, closing this very window too: false once the
    // window is deleted. After a dialog, the code checks it and leaves by
    // throwing WindowGone, touching nothing of the window on its way out.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    struct WindowGone {};
    // Evaluates a script that may open a dialog; throws WindowGone when the
    // window was deleted meanwhile.
    void evalModal(const TclScript &script, const char *file, int line);

    // The commands of the window (cvx_inspectorcommand)
    int arrowcoordsCommand(Tcl_Interp *interp, int argc, const char **argv);
    int dispstrparCommand(Tcl_Interp *interp, int argc, const char **argv);
    int submodulecountCommand(Tcl_Interp *interp, int argc, const char **argv);
    int getsubmodqCommand(Tcl_Interp *interp, int argc, const char **argv);
    int getsubmodqlenCommand(Tcl_Interp *interp, int argc, const char **argv);

    // The queue of that name anywhere below mod, or null.
    static class cQueue *findQueue(cModule *mod, const char *name);
    // The size of a Tk image; false when there is no image of that name.
    bool imageSize(const char *name, int &width, int &height);
    // Asks before drawing a module too large to draw quickly; false when declined.
    bool confirmLargeModule();

  public:
    TGraphicalModWindow(cObject *obj, int type, const char *geometry, void *data);
    ~TGraphicalModWindow() override;

    void openWindow() override;
    void update() override;
    int handleCommand(Tcl_Interp *interp, int argc, const char **argv) override;
    void anyModuleDeleted(cModule *mod) override;

    const std::string &canvasPath() const { return canvas; }
    cModule *module() const;

    // Where a submodule goes (see SubmoduleCoords).
    SubmoduleCoords submoduleCoords(cModule *submod);

    // Forgets the cached positions and lays the module out again.
    void relayoutWithoutCache();
    // Lays out the submodules that have neither an explicit nor a cached position.
    void refreshLayout();
    // "relayout": asks first for very large modules, re-seeds, lays out and redraws.
    void relayoutAndRedrawAll();
    void redrawAll();
    void redrawModules();
    void redrawMessages();
    void redrawNextEventMarker();
    void updateSubmodules();

    // Something inside the module changed (a submodule or connection came or
    // went, a display string changed): the next update redraws everything.
    void markForRedraw() { redrawPending = true; }
    bool isRedrawPending() const { return redrawPending; }
    bool isDrawingDeclined() const { return drawingDeclined; }
    int currentLayoutSeed() const { return layoutSeed; }
    // The cached position of a submodule; false when it has none.
    bool cachedPosition(const cModule *submod, int &x, int &y) const;

    // A speech bubble over a submodule.
    void bubble(cModule *submod, const char *text);
};

/**
 * The chain of gates and connections that a gate belongs to, from its source
 * gate to its destination gate, with the messages travelling on its last
 * connection.
 */
class TGraphicalGateWindow : public TInspector
{
  protected:
    std::string canvas;  // window name + ".c"

  public:
    TGraphicalGateWindow(cObject *obj, int type, const char *geometry, void *data);
    void openWindow() override;
    void update() override;
    int handleCommand(Tcl_Interp *interp, int argc, const char **argv) override;
    void redraw();
    // A connection's display string changed: nothing to do, redraws are asked for.
    void displayStringChanged(cGate *) {}
};

// Long value of a display-string argument: empty gives the default, "$name"
// the value of the module's parameter (or of its parent's). Throws
// cRuntimeError when neither has it.
long resolveDispStrLong(const char *arg, cModule *mod, long defaultval);
double resolveDispStrDouble(const char *arg, cModule *mod, double defaultval);

// The end points of a connection arrow between two rectangles (the
// "arrowcoords" command). mode is one of a, m, n, e, w, s; anchors are
// percentages of the rectangles, used in mode m only.
struct ArrowEnds {
    double x1, y1, x2, y2;
};
ArrowEnds connectionArrowCoords(const double src[4], const double dest[4], int srcIndex, int srcSize, int destIndex,
                                int destSize, char mode, const double anchors[4]);

#endif
