// Inspectors: windows that show one simulation object and keep it current
// while the simulation runs. TInspector is the base of every kind (textual
// inspectors, the graphical module window, charts); TInspectorPanel the base
// of parts of a window with their own widget path.
//
// The application (TCorvexTkApp) owns the open inspectors: it creates them
// through the inspector factories (inspectorfactory.h), refreshes them after
// events, and deletes them when their object is deleted or on request.
#ifndef CORVEX_ROVUV_INSPECTOR_H
#define CORVEX_ROVUV_INSPECTOR_H

#include <tcl.h>

#include <string>

class cObject;
class cModule;
class TclScript;

// Inspector types: the numbers used in window names and by the commands.
enum {
    INSP_DEFAULT = 0,       // "(default)": let the factories choose
    INSP_OBJECT = 1,        // "As Object"
    INSP_GRAPHICAL = 2,     // "As Graphics"
    INSP_MODULEOUTPUT = 3,  // "Module output"
    NUM_INSPECTORTYPES = 4
};

// The name of a type number, "" when there is none.
const char *insptypeNameFromCode(int code);
// The number of a type name, -1 when there is none.
int insptypeCodeFromName(const char *name);

/**
 * Base of every inspector window. A subclass creates its window in
 * openWindow() (after letting the base form the window name) by calling its
 * creating script procedure through createWindow(), writes its widgets in
 * update() with the utilities below, and reads the user's edits back in
 * applyEdits(). All variable text reaches the scripts quoted.
 */
class TInspector
{
  protected:
    cObject *object;              // not owned
    int type;                     // never INSP_DEFAULT
    void *data;                   // given at creation, not owned
    char windowname[24] = "";     // "." + reference + "-" + type, once the window is made
    char windowtitle[128] = "";   // the last title set
    char geometry[64] = "";       // as given at creation
    bool toBeDeleted = false;

    Tcl_Interp *interp() const;
    // Evaluates a script, reporting failure (file and line of the caller).
    int eval(const TclScript &script, const char *file, int line) const;

    // Evaluates "<procedure> <window name> <geometry>" followed by extra words:
    // the creating call of the window.
    int createWindow(const TclScript &procedure, const TclScript &extrawords) const;

  public:
    TInspector(cObject *obj, int type, const char *geometry, void *data = nullptr);
    TInspector(const TInspector &) = delete;
    TInspector &operator=(const TInspector &) = delete;

    // Destroys the window (if it was made) through "destroy_inspector_toplevel".
    virtual ~TInspector();
    virtual cObject *inspectedObject() { return object; }
    virtual int inspectorKind() { return type; }
    virtual const char *windowPath() { return windowname; }
    // The object is about to go: tells the window ("inspector_hostobjectdeleted").
    virtual void notifyObjectGone();
    // Marks the inspector; the next refresh deletes it.
    virtual void scheduleClose() { toBeDeleted = true; }
    virtual bool isCloseScheduled() { return toBeDeleted; }
    // Forms the window name; subclasses then create their window.
    virtual void openWindow();
    // Sets the title, the info bar and the owner button.
    virtual void update();
    // Writes the window's edits back into the object.
    virtual void applyEdits() {}
    // The inspector's own commands (cvx_inspectorcommand); argv[0] is the
    // first word after the inspector name. The base knows none.
    virtual int handleCommand(Tcl_Interp *interp, int argc, const char **argv);
    // Some other object was deleted (one this window may show).
    virtual void anyObjectDeleted(cObject *obj) {}

    const char *geometryString() const { return geometry; }
    void *creationData() const { return data; }

    //---- utilities on widget paths relative to the window
    void setEntry(const char *entry, const char *text);
    void setEntry(const char *entry, long value);
    void setEntry(const char *entry, double value);
    void setLabel(const char *label, const char *text);
    void setLabel(const char *label, long value);
    void setLabel(const char *label, double value);
    void setText(const char *entry, const char *text);
    void setReadonlyText(const char *entry, const char *text);
    // The entry's content (valid until the next evaluation).
    const char *getEntry(const char *entry);
    bool windowExists();
    void showWindow();
    // A button that opens an inspector of obj (disabled without one).
    void setInspectButton(const char *button, cObject *obj, int type);
    // The same with the object's class and full path (or name) as its text.
    void setLabelledInspectButton(const char *button, cObject *obj, bool fullpath, int type);
    void clearListbox(const char *listbox);
    // Fills the list box <listbox>.main.list with the container's children
    // (deep: with all its descendants, by full path); the label
    // <listbox>.label gets "%d objects".
    void fillListboxWithChildObjects(const char *listbox, cObject *container, bool deep);
    // One line per submodule; the label gets "%d modules".
    void fillModuleListbox(const char *listbox, cModule *parent);
    // One list-box line for obj.
    void insertIntoListbox(const char *listbox, cObject *obj, bool fullpath);

    // The full name of the widget at a path relative to the window.
    std::string widget(const char *relpath) const { return std::string(windowname) + relpath; }
};

#define INSP_EVAL(script) eval((script), __FILE__, __LINE__)

/**
 * A part of an inspector window with its own widget path (for example the
 * panel that lists an object's fields through its descriptor). Owned by its
 * inspector.
 */
class TInspectorPanel
{
  protected:
    char widgetname[80];
    cObject *object;  // not owned, may be null

  public:
    TInspectorPanel(const char *widgetname, cObject *obj);
    TInspectorPanel(const TInspectorPanel &) = delete;
    TInspectorPanel &operator=(const TInspectorPanel &) = delete;
    virtual ~TInspectorPanel() {}
    virtual void setObject(cObject *obj) { object = obj; }
    virtual void update() = 0;
    virtual void applyEdits() = 0;
    virtual int handleCommand(Tcl_Interp *interp, int argc, const char **argv) = 0;
};

#endif
