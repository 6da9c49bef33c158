// The textual inspectors of the module tree: a module's output window (the
// trace text of the module and everything below it), simple and compound
// modules with their parameters, gates, contents and submodules, and gates
// with their channel. Their factories are registered at start-up
// (modinspectors.cc).
#ifndef CORVEX_ROVUV_MODINSPECTORS_H
#define CORVEX_ROVUV_MODINSPECTORS_H

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "rovuv/inspector.h"

class cArray;

/**
 * The output window of a module: the application writes the module's trace
 * text (and that of its submodules) into its ".main.text".
 */
class TModuleWindow : public TInspector
{
  private:
    typedef std::pair<std::string, std::string> Run;  // {tag, text}

    // Text not yet in the window. While a run goes, a module writes a line
    // or two per event: they go into the window in one insert per update
    // rather than one per line.
    std::vector<Run> pending;
    size_t pendingbytes = 0;

    // In fast mode a text widget could not keep up with every line (each
    // costs it microseconds): while the run goes, the window shows the
    // newest lines below what it had, and the text of the run is kept here
    // (up to the log's line limit) and written in full when the run stops.
    bool holding = false;
    std::deque<Run> held;
    std::deque<long> heldlines;  // the number of lines of each run in held
    long heldtotal = 0;
    void showTail();
    void endHolding();

  public:
    TModuleWindow(cObject *obj, int type, const char *geometry, void *data);
    void openWindow() override;
    // Writes the text that came since the last update.
    void update() override;
    // Text for the window, shown at its next update.
    void appendText(const char *text, int len, const char *tag);
    void flushText();
};

/**
 * A compound module: name, id, display strings, parameters, gates and
 * submodules.
 */
class TCompoundModInspector : public TInspector
{
  protected:
    // The module's parameter or gate array ("parameters", "gates"), or null.
    static cArray *moduleArray(cModule *mod, const char *name);
    void updateCommon();

  public:
    TCompoundModInspector(cObject *obj, int type, const char *geometry, void *data);
    void openWindow() override;
    void update() override;
    // Name and the two display strings.
    void applyEdits() override;
};

/**
 * A simple module: what a compound module shows, and its state, stack and
 * the objects it holds.
 */
class TSimpleModInspector : public TCompoundModInspector
{
  public:
    TSimpleModInspector(cObject *obj, int type, const char *geometry, void *data);
    void openWindow() override;
    void update() override;
};

/**
 * A gate: name, id, display string, the gates before and after it on the
 * connection, and its channel's delay, bit error rate and data rate.
 */
class TGateInspector : public TInspector
{
  public:
    TGateInspector(cObject *obj, int type, const char *geometry, void *data);
    void openWindow() override;
    void update() override;
    void applyEdits() override;
};

#endif
