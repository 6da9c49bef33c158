// The textual inspectors of objects: any object with its reflected fields,
// containers as lists of their children, messages, parameters (edited in
// place), watches (assigned in place) and statistics. Each comes with a
// factory registered at start-up (textinspectors.cc) that says which objects
// it serves and how well.
#ifndef CORVEX_ROVUV_TEXTINSPECTORS_H
#define CORVEX_ROVUV_TEXTINSPECTORS_H

#include <string>

#include "rovuv/inspector.h"

class TStructPanel;

/**
 * Any object: name, full path, class, info() and detailedInfo(), and the
 * object's fields when a descriptor is registered for its class.
 */
class TObjInspector : public TInspector
{
  protected:
    TStructPanel *fieldspanel = nullptr;  // owned; null without a descriptor

  public:
    TObjInspector(cObject *obj, int type, const char *geometry, void *data);
    ~TObjInspector() override;
    void openWindow() override;
    void update() override;
    void applyEdits() override;
    // The commands of the fields panel.
    int handleCommand(Tcl_Interp *interp, int argc, const char **argv) override;
};

/**
 * The children of an object, or with creation data beginning with "d" all
 * its descendants (by full path), in a sortable list.
 */
class TContainerInspector : public TInspector
{
  protected:
    bool deep;

  public:
    TContainerInspector(cObject *obj, int type, const char *geometry, void *data);
    void openWindow() override;
    void update() override;
    bool isDeep() const { return deep; }
};

/**
 * A message: its fields (name, kind, length, priority, bit error, time
 * stamp editable), where it comes from and goes, its parameter list, its
 * reflected fields and its control info.
 */
class TMessageInspector : public TInspector
{
  protected:
    TStructPanel *fieldspanel = nullptr;       // owned; null without a descriptor
    TStructPanel *controlinfopanel = nullptr;  // owned

  public:
    TMessageInspector(cObject *obj, int type, const char *geometry, void *data);
    ~TMessageInspector() override;
    void openWindow() override;
    void update() override;
    void applyEdits() override;
    int handleCommand(Tcl_Interp *interp, int argc, const char **argv) override;
    void anyObjectDeleted(cObject *obj) override;
};

/**
 * A watched model variable: its value as text, assigned from text where the
 * watch supports it.
 */
class TWatchInspector : public TInspector
{
  public:
    TWatchInspector(cObject *obj, int type, const char *geometry, void *data);
    void openWindow() override;
    void update() override;
    void applyEdits() override;
};

/**
 * A parameter: value (written back from text, its type detected or given),
 * type, prompt, input flag and redirection.
 */
class TParInspector : public TInspector
{
  public:
    TParInspector(cObject *obj, int type, const char *geometry, void *data);
    void openWindow() override;
    void update() override;
    void applyEdits() override;
};

/**
 * A statistic: count, mean, standard deviation, minimum, maximum; for
 * density estimators also their cells, as a text table.
 */
class TStatisticInspector : public TInspector
{
  private:
    std::string shownCells;

  public:
    TStatisticInspector(cObject *obj, int type, const char *geometry, void *data);
    void openWindow() override;
    void update() override;
};

#endif
