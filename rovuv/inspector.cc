/*
 * Gives inspector windows their shared behaviour: a Tk window name made from the object's address
 * and the type, and setters that turn values into Tcl scripts for the window's widgets.
 * openWindow() forms the name that createWindow(), update() and the destructor rely on, so it
 * comes first. The setters ask showsAlready() and evaluate a script when the value differs from
 * the one last sent. Lists go another way: the fill methods collect objects, fillListbox() hashes
 * their lines, and insertLines() writes them when the hash has changed. forgetShownValues()
 * empties both memories, so that the next update sends everything again.
 */
#include "rovuv/inspector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "rovuv/objvisitors.h"
#include "rovuv/tkapp.h"
#include "rovuv/tkutil.h"
#include "sim/carray.h"
#include "sim/cmodule.h"
#include "sim/cobject.h"

// The position in this table is the type code, so the order has to follow the codes that
// NUM_INSPECTORTYPES counts.
static const char *const insptypes[NUM_INSPECTORTYPES] = {"(default)", "As Object", "As Graphics", "Module output"};

// A code outside the table gives an empty string rather than null, so the result can be printed
// directly.
const char *insptypeNameFromCode(int code)
{
    return code >= 0 && code < NUM_INSPECTORTYPES ? insptypes[code] : "";
}

// The inverse lookup: the name has to match exactly, case included. A null or unknown name gives
// -1.
int insptypeCodeFromName(const char *name)
{
    for (int i = 0; i < NUM_INSPECTORTYPES; i++)
        if (name && strcmp(insptypes[i], name) == 0)
            return i;
    return -1;
}

//----

TInspector::TInspector(cObject *obj, int typ, const char *geom, void *dat) : object(obj), type(typ), data(dat)
{
    // A null geometry becomes an empty string, and a text longer than the buffer is cut.
    snprintf(geometry, sizeof(geometry), "%s", geom ? geom : "");
}

TInspector::~TInspector()
{
    // An empty name means that openWindow() has not run, so there is no window to destroy.
    if (windowname[0]) {
        TclScript s("destroy_inspector_toplevel ");
        s.word(windowname);
        INSP_EVAL(s);
    }
}

Tcl_Interp *TInspector::interp() const
{
    TCorvexTkApp *app = getTkApp();
    return app ? app->getInterp() : nullptr;
}

// Without an application or interpreter nothing is evaluated and TCL_ERROR comes back, so the
// setters need no check of their own.
int TInspector::eval(const TclScript &script, const char *file, int line) const
{
    Tcl_Interp *in = interp();
    return in ? tclEvalReported(in, script.c_str(), file, line) : TCL_ERROR;
}

// Needs windowname, so it runs after openWindow(). The geometry is passed even when empty, which
// keeps the extra words at the same argument positions. They are appended as they are, since they
// are already script text.
int TInspector::createWindow(const TclScript &procedure, const TclScript &extrawords) const
{
    TclScript s = procedure;
    s << " ";
    s.word(windowname) << " ";
    s.word(geometry);
    if (!extrawords.str().empty())
        (s << " ").append(extrawords);
    return INSP_EVAL(s);
}

void TInspector::notifyObjectGone()
{
    // Before openWindow() there is no window to tell.
    if (!windowname[0])
        return;
    TclScript s("inspector_hostobjectdeleted ");
    s.word(windowname);
    INSP_EVAL(s);
}

void TInspector::openWindow()
{
    // ".ptr0x7f0123456789-1": 20 characters with a 64-bit address
    char ref[32];
    ptrToStr(object, ref);
    // Address and type together name the window, so one object can have a window of each type open
    // at once.
    std::string name = std::string(".") + ref + "-" + std::to_string(type);
    size_t n = std::min(name.size(), sizeof(windowname) - 1);
    memcpy(windowname, name.data(), n);
    windowname[n] = '\0';
}

// Refreshes the title, the info bar and the owner button. With no object left it returns early and
// the window keeps what it last showed.
void TInspector::update()
{
    TCorvexTkApp *app = getTkApp();
    if (!app || !object)
        return;

    // title: prefix, class name and full path, the path cut from the left when long
    std::string classname = object->className();
    if (classname.size() > 40)
        classname.resize(40);
    // The end of a path tells the most, so the front is dropped: a path of 60 characters becomes
    // "..." and its last 40, while one of 45 stays whole.
    std::string path = object->fullPath();
    if (path.size() > 45)
        path = "..." + path.substr(path.size() - 40);
    std::string title = std::string(app->getWindowTitlePrefix()) + "(" + classname + ") " + path;
    // Cut before the comparison below: windowtitle holds at most this many characters, so a longer
    // title would differ from it each time and be sent on every update.
    if (title.size() > sizeof(windowtitle) - 1)
        title.resize(sizeof(windowtitle) - 1);
    if (title != windowtitle) {
        snprintf(windowtitle, sizeof(windowtitle), "%s", title.c_str());
        TclScript s("wm title ");
        s.word(windowname) << " ";
        s.word(windowtitle);
        INSP_EVAL(s);
    }

    // info bar
    char ref[32];
    ptrToStr(object, ref);
    std::string info;
    if (cModule *mod = dynamic_cast<cModule *>(object))
        info = "(" + std::string(object->className()) + ") " + object->fullPath() + "  (id=" + std::to_string(mod->id()) +
               ")  (" + ref + ")";
    else
        info = "(" + std::string(object->className()) + ") " + object->fullPath() + "  (" + ref + ")";
    setLabel(".infobar.name", info.c_str());

    // owner button: the parent module of a module, else the owner
    cObject *owner;
    if (cModule *mod = dynamic_cast<cModule *>(object))
        owner = mod->parentModule();
    else
        owner = object->owner();
    // A module without a parent, or an object without an owner, gives null here, which disables
    // the button.
    setInspectButton(".toolbar.owner", owner, INSP_DEFAULT);
}

// The fallback for inspectors without commands: it rejects whatever it is given, with an empty
// result. TCL_STATIC fits because a literal needs no freeing.
int TInspector::handleCommand(Tcl_Interp *in, int argc, const char **argv)
{
    Tcl_SetResult(in, (char *)"", TCL_STATIC);
    return TCL_ERROR;
}

//---- what the widgets show

bool TInspector::showsAlready(const std::string &key, const std::string &value)
{
    auto it = shown.find(key);
    if (it != shown.end() && it->second == value)
        return true;
    // Recorded before the caller has sent anything, so after a false return the caller must update
    // the widget. A key not yet seen counts as different even from an empty value, so a first
    // empty text is still sent.
    shown[key] = value;
    return false;
}

void TInspector::forgetShownValues()
{
    shown.clear();
    lists.clear();
    // The title has its own memory outside the map, so it is cleared too.
    windowtitle[0] = '\0';
}

//---- widget utilities

void TInspector::setEntry(const char *entry, const char *text)
{
    if (!text)
        text = "";
    // The leading letter keeps the kinds of widget apart in the one map: "e" entry, "l" label, "t"
    // text, "b" and "B" buttons. Because the comparison is with the last value sent, text typed by
    // the user stays until a different value arrives.
    if (showsAlready(std::string("e") + entry, text))
        return;
    std::string w = widget(entry);
    TclScript s;
    s.word(w) << " delete 0 end;";
    s.word(w) << " insert 0 ";
    s.word(text);
    INSP_EVAL(s);
}

void TInspector::setEntry(const char *entry, long value)
{
    char buf[32];
    // A 64-bit long needs at most 20 characters with its sign, so the buffer is ample.
    snprintf(buf, sizeof(buf), "%ld", value);
    setEntry(entry, buf);
}

void TInspector::setEntry(const char *entry, double value)
{
    char buf[32];
    // Six significant digits: 1234567.0 shows as 1.23457e+06. A change that does not reach these
    // digits gives the same text and causes no redraw.
    snprintf(buf, sizeof(buf), "%g", value);
    setEntry(entry, buf);
}

void TInspector::setLabel(const char *label, const char *text)
{
    if (!text)
        text = "";
    if (showsAlready(std::string("l") + label, text))
        return;
    TclScript s;
    s.word(widget(label)) << " config -text ";
    s.word(text);
    INSP_EVAL(s);
}

void TInspector::setLabel(const char *label, long value)
{
    char buf[32];
    snprintf(buf, sizeof(buf), "%ld", value);
    setLabel(label, buf);
}

void TInspector::setLabel(const char *label, double value)
{
    char buf[32];
    snprintf(buf, sizeof(buf), "%g", value);
    setLabel(label, buf);
}

void TInspector::setText(const char *entry, const char *text)
{
    if (!text)
        text = "";
    if (showsAlready(std::string("t") + entry, text))
        return;
    std::string w = widget(entry);
    TclScript s;
    // Tk text positions are line.column with lines counted from 1, so 1.0 is the very start.
    s.word(w) << " delete 1.0 end";
    INSP_EVAL(s);
    TclScript t;
    t.word(w) << " insert 1.0 ";
    t.word(text);
    INSP_EVAL(t);
}

void TInspector::setReadonlyText(const char *entry, const char *text)
{
    if (!text)
        text = "";
    if (showsAlready(std::string("t") + entry, text))
        return;
    // setText() would find the text already remembered
    shown.erase(std::string("t") + entry);
    std::string w = widget(entry);
    TclScript s;
    // A disabled Tk text widget ignores insertions and deletions from scripts as well, so it is
    // enabled for the change and disabled again after it.
    s.word(w) << " config -state normal";
    INSP_EVAL(s);
    setText(entry, text);
    TclScript t;
    t.word(w) << " config -state disabled";
    INSP_EVAL(t);
}

const char *TInspector::getEntry(const char *entry)
{
    TclScript s;
    s.word(widget(entry)) << " get";
    INSP_EVAL(s);
    Tcl_Interp *in = interp();
    // The string is the interpreter's result and lasts until the next evaluation; copy it before
    // calling another setter.
    return in ? Tcl_GetStringResult(in) : "";
}

bool TInspector::windowExists()
{
    TclScript s("winfo exists ");
    s.word(windowname);
    INSP_EVAL(s);
    Tcl_Interp *in = interp();
    // "winfo exists" answers 1 or 0.
    return in && Tcl_GetStringResult(in)[0] == '1';
}

void TInspector::showWindow()
{
    TclScript s("wm deiconify ");
    s.word(windowname) << "; raise ";
    s.word(windowname) << "; focus ";
    s.word(windowname);
    INSP_EVAL(s);
}

void TInspector::setInspectButton(const char *button, cObject *obj, int typ)
{
    TclScript s;
    if (obj) {
        TclScript cmd("cvx_inspect ");
        cmd.ref(obj) << " ";
        cmd.word((long)typ);
        // The command itself is the remembered value, so another object or another type refreshes
        // the button, while null is remembered as an empty string.
        if (showsAlready(std::string("b") + button, cmd.str()))
            return;
        s.word(widget(button)) << " config -state normal -command ";
        s.word(cmd.str());
    }
    else {
        if (showsAlready(std::string("b") + button, ""))
            return;
        s.word(widget(button)) << " config -state disabled";
    }
    INSP_EVAL(s);
}

void TInspector::setLabelledInspectButton(const char *button, cObject *obj, bool fullpath, int typ)
{
    TclScript s;
    if (obj) {
        std::string text = "(" + std::string(obj->className()) + ") " + (fullpath ? obj->fullPath() : obj->fullName());
        if (cModule *mod = dynamic_cast<cModule *>(obj))
            text += " (id=" + std::to_string(mod->id()) + ")";
        TclScript cmd("cvx_inspect ");
        cmd.ref(obj) << " ";
        cmd.word((long)typ);
        // Text and command are remembered together, so the button is also refreshed when the same
        // object gets a new name.
        if (showsAlready(std::string("B") + button, text + "\n" + cmd.str()))
            return;
        s.word(widget(button) + ".e") << " config -state normal -text ";
        s.word(text) << " -command ";
        s.word(cmd.str());
    }
    else {
        if (showsAlready(std::string("B") + button, ""))
            return;
        s.word(widget(button) + ".e") << " config -state disabled -text {n/a}";
    }
    INSP_EVAL(s);
}

void TInspector::clearListbox(const char *listbox)
{
    // Without its state the list counts as not yet filled: the next fill neither waits nor takes
    // the emptied list for unchanged.
    lists.erase(listbox);
    TclScript s("multicolumnlistbox_deleteall ");
    s.word(widget(listbox) + ".main.list");
    INSP_EVAL(s);
}

TInspector::ListLine TInspector::listboxLine(cObject *obj, bool fullpath)
{
    ListLine line;
    char ref[32];
    line.ref = ptrToStr(obj, ref);
    line.name = fullpath ? obj->fullPath() : obj->fullName();
    line.classname = obj->className();
    line.info = obj->info();
    return line;
}

namespace {

Tcl_Obj *newObj(const std::string &s)
{
    return Tcl_NewStringObj(s.data(), (int)s.size());
}

// Evaluates the words as one command, neither quoted nor parsed: the
// variable text reaches the procedure exactly as it is.
int evalWords(Tcl_Interp *interp, std::initializer_list<Tcl_Obj *> words, const char *file, int line)
{
    std::vector<Tcl_Obj *> v(words);
    // New Tcl objects start with a reference count of 0. Holding each word for the call keeps it
    // valid, and letting go afterwards frees those made just for this call, while words the caller
    // holds survive.
    for (Tcl_Obj *w : v)
        Tcl_IncrRefCount(w);
    int rc = Tcl_EvalObjv(interp, (int)v.size(), v.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj *w : v)
        Tcl_DecrRefCount(w);
    if (rc == TCL_ERROR) {
        const char *slash = strrchr(file, '/');
        // Flushing standard output first keeps the message in order with earlier output.
        fflush(stdout);
        fprintf(stderr, "%s#%d:%s\n", slash ? slash + 1 : file, line, Tcl_GetStringResult(interp));
        fflush(stderr);
    }
    return rc;
}

}  // namespace

void TInspector::insertLines(const std::string &listbox, const std::vector<ListLine> &lines)
{
    Tcl_Interp *in = interp();
    if (!in)
        return;
    // the words shared by every line
    Tcl_Obj *cmd = Tcl_NewStringObj("multicolumnlistbox_insert", -1);
    Tcl_Obj *iconcmd = Tcl_NewStringObj("get_icon_for_object", -1);
    Tcl_Obj *lb = newObj(listbox);
    Tcl_Obj *keys[4] = {Tcl_NewStringObj("ptr", -1), Tcl_NewStringObj("name", -1), Tcl_NewStringObj("class", -1),
                        Tcl_NewStringObj("info", -1)};
    // These words are used again for each line. Without a reference of our own, the release at the
    // end of evalWords() would free them after the first use.
    for (Tcl_Obj *o : {cmd, iconcmd, lb})
        Tcl_IncrRefCount(o);
    for (Tcl_Obj *o : keys)
        Tcl_IncrRefCount(o);
    for (const ListLine &line : lines) {
        Tcl_Obj *ref = newObj(line.ref);
        Tcl_IncrRefCount(ref);
        // the line's icon, from the scripts
        Tcl_Obj *icon;
        if (evalWords(in, {iconcmd, ref}, __FILE__, __LINE__) == TCL_OK)
            icon = Tcl_GetObjResult(in);
        else
            icon = Tcl_NewObj();
        // The icon may be the interpreter's own result object, which the next evaluation replaces,
        // so it is held until the line is inserted.
        Tcl_IncrRefCount(icon);
        Tcl_Obj *elems[8] = {keys[0], ref, keys[1], newObj(line.name), keys[2], newObj(line.classname), keys[3],
                             newObj(line.info)};
        // The list takes references to its elements, so the fresh name, class and info objects go
        // when it goes. evalWords() in turn holds and releases the list.
        Tcl_Obj *data = Tcl_NewListObj(8, elems);
        evalWords(in, {cmd, lb, ref, data, icon}, __FILE__, __LINE__);
        Tcl_DecrRefCount(icon);
        Tcl_DecrRefCount(ref);
    }
    // Drops what the last insertion left, so that it does not become the result of a command that
    // refreshed the list.
    Tcl_ResetResult(in);
    for (Tcl_Obj *o : {cmd, iconcmd, lb})
        Tcl_DecrRefCount(o);
    for (Tcl_Obj *o : keys)
        Tcl_DecrRefCount(o);
}

void TInspector::insertIntoListbox(const char *listbox, cObject *obj, bool fullpath)
{
    insertLines(widget(listbox) + ".main.list", {listboxLine(obj, fullpath)});
}

// Tells whether a refill can be skipped for now. Outside a running simulation the answer is false,
// so the list catches up at the first update after a stop.
bool TInspector::listMayWait(const std::string &listbox)
{
    TCorvexTkApp *app = getTkApp();
    if (!app || app->getSimulationState() != TCorvexTkApp::SIM_RUNNING)
        return false;
    auto it = lists.find(listbox);
    if (it == lists.end())
        return false;
    // at most about a twentieth of the run's time goes into one list
    double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - it->second.when).count();
    // A fill that took 0.05 s puts off the next one until 1 s has passed since it ended.
    return since < 20 * it->second.cost;
}

// Builds the lines each time but rewrites the widget only when their hash differs from the last
// one. The caller passes its own start time so that collecting the objects counts towards the
// cost.
void TInspector::fillListbox(const std::string &listbox, const std::vector<cObject *> &objs, bool fullpath,
                             std::chrono::steady_clock::time_point started)
{
    std::vector<ListLine> lines;
    lines.reserve(objs.size());
    // FNV-1a over the lines: equal lines, equal list
    uint64_t hash = 14695981039346656037ULL;
    auto add = [&hash](const std::string &s) {
        for (unsigned char c : s)
            hash = (hash ^ c) * 1099511628211ULL;
        // Ends each field with a byte that valid UTF-8 does not contain, so "ab", "c" and "a",
        // "bc" are hashed as different input.
        hash = (hash ^ 0xff) * 1099511628211ULL;
    };
    for (cObject *obj : objs) {
        lines.push_back(listboxLine(obj, fullpath));
        const ListLine &l = lines.back();
        add(l.ref);
        add(l.name);
        add(l.classname);
        add(l.info);
    }
    ListState &state = lists[listbox];
    // A default time marks a state just created by the lookup above. Testing it makes the first
    // fill go through even for an empty list, which then gets its dummy line.
    bool same = state.when != std::chrono::steady_clock::time_point() && state.hash == hash;
    if (!same) {
        std::string lb = widget(listbox.c_str()) + ".main.list";
        TclScript clear("multicolumnlistbox_deleteall ");
        clear.word(lb);
        INSP_EVAL(clear);
        insertLines(lb, lines);
        if (lines.empty()) {
            TclScript s("multicolumnlistbox_adddummyline ");
            s.word(lb);
            INSP_EVAL(s);
        }
    }
    state.hash = hash;
    // Updated for an unchanged list too: collecting and hashing cost time as well, and
    // listMayWait() counts from here.
    state.when = std::chrono::steady_clock::now();
    state.cost = std::chrono::duration<double>(state.when - started).count();
}

// Lists the objects below the container, at all depths when deep is set, otherwise its direct
// children. A null container gives an empty list.
void TInspector::fillListboxWithChildObjects(const char *listbox, cObject *container, bool deep)
{
    if (listMayWait(listbox))
        return;
    auto started = std::chrono::steady_clock::now();
    std::vector<cObject *> objs;
    int count = 0;
    if (container) {
        std::unique_ptr<cCollectObjectsVisitor> v(deep ? new cCollectObjectsVisitor() : new cCollectChildrenVisitor(container));
        v->setSizeLimit(100000);
        if (deep)
            v->process(container);
        else
            v->processChildrenOf(container);
        cObject **arr = v->getArray();
        count = v->getArraySize();
        // The pointers are copied because objs is still needed after the visitor is gone.
        objs.reserve(count);
        for (int i = 0; i < count; i++) {
            cObject *obj = arr[i];
            // a module's gates and parameters show as its own children, not as two arrays
            if (isModuleArray(obj))
                continue;
            objs.push_back(obj);
        }
    }
    // A deep list mixes objects from different levels, so it shows full paths; for direct children
    // the name is enough.
    fillListbox(listbox, objs, deep, started);
    char buf[32];
    snprintf(buf, sizeof(buf), "%d objects", count);
    setLabel((std::string(listbox) + ".label").c_str(), buf);
}

void TInspector::fillModuleListbox(const char *listbox, cModule *parent)
{
    // Returning here leaves the count label alone as well, so it keeps matching the list on
    // display.
    if (listMayWait(listbox))
        return;
    auto started = std::chrono::steady_clock::now();
    std::vector<cObject *> objs;
    if (parent)
        for (cSubModIterator it(*parent); !it.end(); it++)
            objs.push_back(it());
    fillListbox(listbox, objs, false, started);
    char buf[32];
    snprintf(buf, sizeof(buf), "%d modules", (int)objs.size());
    setLabel((std::string(listbox) + ".label").c_str(), buf);
}

bool TInspector::isModuleArray(cObject *obj)
{
    // All three conditions are needed: an array named "gates" that belongs to something other than
    // a module is still listed. A null owner fails the cast and gives false.
    return dynamic_cast<cArray *>(obj) && dynamic_cast<cModule *>(obj->owner()) &&
           (strcmp(obj->name(), "gates") == 0 || strcmp(obj->name(), "parameters") == 0);
}

//----

TInspectorPanel::TInspectorPanel(const char *name, cPolymorphic *obj) : object(obj)
{
    // As with the geometry above, null becomes empty and a long name is cut to the buffer.
    snprintf(widgetname, sizeof(widgetname), "%s", name ? name : "");
}
