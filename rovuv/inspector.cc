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

static const char *const insptypes[NUM_INSPECTORTYPES] = {"(default)", "As Object", "As Graphics", "Module output"};

const char *insptypeNameFromCode(int code)
{
    return code >= 0 && code < NUM_INSPECTORTYPES ? insptypes[code] : "";
}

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
    snprintf(geometry, sizeof(geometry), "%s", geom ? geom : "");
}

TInspector::~TInspector()
{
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

int TInspector::eval(const TclScript &script, const char *file, int line) const
{
    Tcl_Interp *in = interp();
    return in ? tclEvalReported(in, script.c_str(), file, line) : TCL_ERROR;
}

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
    std::string name = std::string(".") + ref + "-" + std::to_string(type);
    size_t n = std::min(name.size(), sizeof(windowname) - 1);
    memcpy(windowname, name.data(), n);
    windowname[n] = '\0';
}

void TInspector::update()
{
    TCorvexTkApp *app = getTkApp();
    if (!app || !object)
        return;

    // title: prefix, class name and full path, the path cut from the left when long
    std::string classname = object->className();
    if (classname.size() > 40)
        classname.resize(40);
    std::string path = object->fullPath();
    if (path.size() > 45)
        path = "..." + path.substr(path.size() - 40);
    std::string title = std::string(app->getWindowTitlePrefix()) + "(" + classname + ") " + path;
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
    setInspectButton(".toolbar.owner", owner, INSP_DEFAULT);
}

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
    shown[key] = value;
    return false;
}

void TInspector::forgetShownValues()
{
    shown.clear();
    lists.clear();
    windowtitle[0] = '\0';
}

//---- widget utilities

void TInspector::setEntry(const char *entry, const char *text)
{
    if (!text)
        text = "";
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
    snprintf(buf, sizeof(buf), "%ld", value);
    setEntry(entry, buf);
}

void TInspector::setEntry(const char *entry, double value)
{
    char buf[32];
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
    return in ? Tcl_GetStringResult(in) : "";
}

bool TInspector::windowExists()
{
    TclScript s("winfo exists ");
    s.word(windowname);
    INSP_EVAL(s);
    Tcl_Interp *in = interp();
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
    lists.erase(listbox);
    TclScript s("multicolumnlistbox_deleteall ");
    s.word(widget(listbox) + ".main.list");
    INSP_EVAL(s);
}

std::string TInspector::listboxLine(cObject *obj, bool fullpath)
{
    char ref[32];
    ptrToStr(obj, ref);
    TclScript line("ptr ");
    line.word(ref) << " name ";
    line.word(fullpath ? obj->fullPath() : obj->fullName()) << " class ";
    line.word(obj->className()) << " info ";
    line.word(obj->info());
    TclScript s;
    s.word(ref) << " ";
    s.word(line.str()) << " [get_icon_for_object ";
    s.word(ref) << "]";
    return s.str();
}

void TInspector::insertIntoListbox(const char *listbox, cObject *obj, bool fullpath)
{
    TclScript s("multicolumnlistbox_insert ");
    s.word(widget(listbox) + ".main.list") << " ";
    std::string script = s.str() + listboxLine(obj, fullpath);
    Tcl_Interp *in = interp();
    if (in)
        tclEvalReported(in, script.c_str(), __FILE__, __LINE__);
}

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
    return since < 20 * it->second.cost;
}

void TInspector::fillListbox(const std::string &listbox, const std::vector<cObject *> &objs, bool fullpath,
                             std::chrono::steady_clock::time_point started)
{
    std::vector<std::string> lines;
    lines.reserve(objs.size());
    // FNV-1a over the lines: equal lines, equal list
    uint64_t hash = 14695981039346656037ULL;
    for (cObject *obj : objs) {
        lines.push_back(listboxLine(obj, fullpath));
        for (unsigned char c : lines.back())
            hash = (hash ^ c) * 1099511628211ULL;
        hash = (hash ^ 0xff) * 1099511628211ULL;
    }
    ListState &state = lists[listbox];
    bool same = state.when != std::chrono::steady_clock::time_point() && state.hash == hash;
    if (!same) {
        Tcl_Interp *in = interp();
        std::string lb = widget(listbox.c_str()) + ".main.list";
        TclScript clear("multicolumnlistbox_deleteall ");
        clear.word(lb);
        INSP_EVAL(clear);
        TclScript prefix("multicolumnlistbox_insert ");
        prefix.word(lb) << " ";
        std::string script;
        for (const std::string &line : lines) {
            script.assign(prefix.str());
            script += line;
            if (in)
                tclEvalReported(in, script.c_str(), __FILE__, __LINE__);
        }
        if (lines.empty()) {
            TclScript s("multicolumnlistbox_adddummyline ");
            s.word(lb);
            INSP_EVAL(s);
        }
    }
    state.hash = hash;
    state.when = std::chrono::steady_clock::now();
    state.cost = std::chrono::duration<double>(state.when - started).count();
}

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
        objs.reserve(count);
        for (int i = 0; i < count; i++) {
            cObject *obj = arr[i];
            // a module's gates and parameters show as its own children, not as two arrays
            if (isModuleArray(obj))
                continue;
            objs.push_back(obj);
        }
    }
    fillListbox(listbox, objs, deep, started);
    char buf[32];
    snprintf(buf, sizeof(buf), "%d objects", count);
    setLabel((std::string(listbox) + ".label").c_str(), buf);
}

void TInspector::fillModuleListbox(const char *listbox, cModule *parent)
{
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
    return dynamic_cast<cArray *>(obj) && dynamic_cast<cModule *>(obj->owner()) &&
           (strcmp(obj->name(), "gates") == 0 || strcmp(obj->name(), "parameters") == 0);
}

//----

TInspectorPanel::TInspectorPanel(const char *name, cPolymorphic *obj) : object(obj)
{
    snprintf(widgetname, sizeof(widgetname), "%s", name ? name : "");
}
