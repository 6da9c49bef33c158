#include "rovuv/inspector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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

//---- widget utilities

void TInspector::setEntry(const char *entry, const char *text)
{
    std::string w = widget(entry);
    TclScript s;
    s.word(w) << " delete 0 end;";
    s.word(w) << " insert 0 ";
    s.word(text ? text : "");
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
    TclScript s;
    s.word(widget(label)) << " config -text ";
    s.word(text ? text : "");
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
    std::string w = widget(entry);
    TclScript s;
    s.word(w) << " delete 1.0 end";
    INSP_EVAL(s);
    TclScript t;
    t.word(w) << " insert 1.0 ";
    t.word(text ? text : "");
    INSP_EVAL(t);
}

void TInspector::setReadonlyText(const char *entry, const char *text)
{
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
        s.word(widget(button)) << " config -state normal -command ";
        s.word(cmd.str());
    }
    else
        s.word(widget(button)) << " config -state disabled";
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
        s.word(widget(button) + ".e") << " config -state normal -text ";
        s.word(text) << " -command ";
        s.word(cmd.str());
    }
    else
        s.word(widget(button) + ".e") << " config -state disabled -text {n/a}";
    INSP_EVAL(s);
}

void TInspector::clearListbox(const char *listbox)
{
    TclScript s("multicolumnlistbox_deleteall ");
    s.word(widget(listbox) + ".main.list");
    INSP_EVAL(s);
}

void TInspector::insertIntoListbox(const char *listbox, cObject *obj, bool fullpath)
{
    std::string lb = widget(listbox) + ".main.list";
    char ref[32];
    ptrToStr(obj, ref);
    TclScript line("ptr ");
    line.word(ref) << " name ";
    line.word(fullpath ? obj->fullPath() : obj->fullName()) << " class ";
    line.word(obj->className()) << " info ";
    line.word(obj->info());
    TclScript s("multicolumnlistbox_insert ");
    s.word(lb) << " ";
    s.word(ref) << " ";
    s.word(line.str()) << " [get_icon_for_object ";
    s.word(ref) << "]";
    INSP_EVAL(s);
}

void TInspector::fillListboxWithChildObjects(const char *listbox, cObject *container, bool deep)
{
    clearListbox(listbox);
    int count = 0, inserted = 0;
    if (container) {
        cCollectObjectsVisitor *v = deep ? new cCollectObjectsVisitor() : new cCollectChildrenVisitor(container);
        v->setSizeLimit(100000);
        if (deep)
            v->process(container);
        else
            v->processChildrenOf(container);
        cObject **objs = v->getArray();
        count = v->getArraySize();
        for (int i = 0; i < count; i++) {
            cObject *obj = objs[i];
            // a module's gates and parameters show as its own children, not as two arrays
            if (dynamic_cast<cArray *>(obj) && dynamic_cast<cModule *>(obj->owner()) &&
                (strcmp(obj->name(), "gates") == 0 || strcmp(obj->name(), "parameters") == 0))
                continue;
            insertIntoListbox(listbox, obj, deep);
            inserted++;
        }
        delete v;
    }
    if (inserted == 0) {
        TclScript s("multicolumnlistbox_adddummyline ");
        s.word(widget(listbox) + ".main.list");
        INSP_EVAL(s);
    }
    char buf[32];
    snprintf(buf, sizeof(buf), "%d objects", count);
    setLabel((std::string(listbox) + ".label").c_str(), buf);
}

void TInspector::fillModuleListbox(const char *listbox, cModule *parent)
{
    clearListbox(listbox);
    int count = 0;
    if (parent)
        for (cSubModIterator it(*parent); !it.end(); it++) {
            insertIntoListbox(listbox, it(), false);
            count++;
        }
    char buf[32];
    snprintf(buf, sizeof(buf), "%d modules", count);
    setLabel((std::string(listbox) + ".label").c_str(), buf);
}

//----

TInspectorPanel::TInspectorPanel(const char *name, cObject *obj) : object(obj)
{
    snprintf(widgetname, sizeof(widgetname), "%s", name ? name : "");
}
