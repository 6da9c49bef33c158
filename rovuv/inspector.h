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

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class cObject;
class cModule;
class cPolymorphic;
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
 *
 * The utilities remember what each widget shows and write it again only
 * when it changed: during a run an inspector is refreshed hundreds of times
 * a second, and most refreshes change little. A list box that takes long to
 * fill is filled again during a run only every so often (see
 * fillListboxWithChildObjects), and at once when the run stops.
 */
class TInspector
{
  private:
    // What the widgets show now, by widget path (and kind of write).
    std::unordered_map<std::string, std::string> shown;
    // What each list box was filled with last, and what that cost.
    struct ListState {
        uint64_t hash = 0;
        std::chrono::steady_clock::time_point when;
        double cost = 0;  // seconds
    };
    std::unordered_map<std::string, ListState> lists;

    // True when key already shows value; otherwise remembers value for it.
    bool showsAlready(const std::string &key, const std::string &value);
    // Whether a list box filled recently at a high cost may wait (during a run).
    bool listMayWait(const std::string &listbox);
    // Fills the list box with these lines (skipped when they are those it shows).
    void fillListbox(const std::string &listbox, const std::vector<cObject *> &objs, bool fullpath,
                     std::chrono::steady_clock::time_point started);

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
    // Some other object was deleted (one this window may show). Called for
    // every object deleted, so it must be quick; it must not open or close
    // inspectors.
    virtual void anyObjectDeleted(cObject *obj) {}
    // A module is about to be deleted (called before anyObjectDeleted for it).
    virtual void anyModuleDeleted(cModule *mod) {}

    // Forgets what the widgets show, so that the next update writes every
    // one of them: after the user's edits were written back (or refused),
    // and when the user asks for an update.
    void forgetShownValues();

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

    // What a list box line shows of an object.
    struct ListLine {
        std::string ref, name, classname, info;
    };
    static ListLine listboxLine(cObject *obj, bool fullpath);
    // Inserts the lines into a list box (full widget path), each with
    // "multicolumnlistbox_insert" and its icon from "get_icon_for_object".
    void insertLines(const std::string &listbox, const std::vector<ListLine> &lines);
    // Whether obj is a module's gate or parameter array.
    static bool isModuleArray(cObject *obj);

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
    cPolymorphic *object;  // not owned, may be null

  public:
    TInspectorPanel(const char *widgetname, cPolymorphic *obj);
    TInspectorPanel(const TInspectorPanel &) = delete;
    TInspectorPanel &operator=(const TInspectorPanel &) = delete;
    virtual ~TInspectorPanel() {}
    virtual void setObject(cPolymorphic *obj) { object = obj; }
    cPolymorphic *getObject() const { return object; }
    virtual void update() = 0;
    virtual void applyEdits() = 0;
    virtual int handleCommand(Tcl_Interp *interp, int argc, const char **argv) = 0;
};

#endif
