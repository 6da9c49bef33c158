// The structure panel of an inspector window: an object's fields, listed
// through the reflection descriptor registered for its class, as text in a
// text widget ("<panel>.txt"), with nested structures indented below their
// field. The scripts can also read the fields one by one through the
// panel's commands (count, type, name, typename, arraysize, value, enumname,
// structname).
#ifndef CORVEX_ROVUV_STRUCTPANEL_H
#define CORVEX_ROVUV_STRUCTPANEL_H

#include <string>

#include "rovuv/inspector.h"

class cStructDescriptor;

class TStructPanel : public TInspectorPanel
{
  private:
    // The text shown now, so that an update that finds the same fields
    // leaves the widget alone.
    std::string shown;
    bool hasShown = false;

    void writeFields(std::string &out, cStructDescriptor *desc, int depth);
    void writeValue(std::string &out, cStructDescriptor *desc, int field, int index, int depth, const char *indexsuffix);

  public:
    TStructPanel(const char *widgetname, cPolymorphic *obj) : TInspectorPanel(widgetname, obj) {}

    void setObject(cPolymorphic *obj) override;
    // Rewrites the text widget (in pieces of at least 1022 characters).
    void update() override;
    // The fields are read-only here.
    void applyEdits() override {}
    int handleCommand(Tcl_Interp *interp, int argc, const char **argv) override;

    // The text the panel shows for an object (also without a widget).
    std::string fieldsText();
};

#endif
