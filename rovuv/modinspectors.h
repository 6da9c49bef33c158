// The textual inspectors of the module tree: a module's output window (the
// trace text of the module and everything below it), simple and compound
// modules with their parameters, gates, contents and submodules, and gates
// with their channel. Their factories are registered at start-up
// (modinspectors.cc).
#ifndef CORVEX_ROVUV_MODINSPECTORS_H
#define CORVEX_ROVUV_MODINSPECTORS_H

#include "rovuv/inspector.h"

class cArray;

/**
 * The output window of a module: the application writes the module's trace
 * text (and that of its submodules) into its ".main.text".
 */
class TModuleWindow : public TInspector
{
  public:
    TModuleWindow(cObject *obj, int type, const char *geometry, void *data);
    void openWindow() override;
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
