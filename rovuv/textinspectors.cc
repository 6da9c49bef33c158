/*
 * Shows and edits simulation objects in Tk windows, one inspector class per kind of object, each
 * with a factory that says which objects it takes and how well it suits them. openWindow() runs
 * the Tcl procedure that builds the window and must come first, since the panels and entries live
 * inside it. update() copies the object's state into the widgets, and applyEdits() reads the
 * entries and writes them back. Errors of a write-back are collected in a list and shown at the
 * very end through showErrors().
 */
#include "rovuv/textinspectors.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rovuv/inspectorfactory.h"
#include "rovuv/structpanel.h"
#include "rovuv/tkapp.h"
#include "rovuv/tkutil.h"
#include "sim/carray.h"
#include "sim/cdefaultlist.h"
#include "sim/cdensityestbase.h"
#include "sim/cexception.h"
#include "sim/cmessage.h"
#include "sim/cmessageheap.h"
#include "sim/cmodule.h"
#include "sim/cpar.h"
#include "sim/cqueue.h"
#include "sim/csimulation.h"
#include "sim/cstatistic.h"
#include "sim/cstructdescriptor.h"
#include "sim/cwatch.h"
#include "sim/simtime.h"

namespace {

// Creates a descriptor just to see whether the class has one, and frees it on return. The
// inspectors use the answer to decide whether to make a fields panel.
bool hasDescriptor(cPolymorphic *obj)
{
    std::unique_ptr<cStructDescriptor> desc(obj ? obj->createDescriptor() : nullptr);
    return desc != nullptr;
}

// Shows the errors of a write-back, one message box each. Called last: while
// a box waits for the user, anything may happen to the object (the network
// may be rebuilt), so nothing touches it afterwards.
void showErrors(const std::vector<std::string> &errors)
{
    // Without an application object the messages are dropped.
    TCorvexTkApp *app = getTkApp();
    for (const std::string &e : errors)
        if (app)
            app->messageBox("Error", e.c_str(), "error");
}

std::string timeText(simtime_t t)
{
    // The conversion works in this local buffer; returning a std::string copies the text out
    // before the buffer goes.
    char buf[64];
    return simtimeToStr(t, buf);
}

// A whole number written in full (blanks around allowed); false otherwise.
bool parseLong(const std::string &text, long &value)
{
    const char *s = text.c_str();
    char *end;
    // strtol() sets errno on overflow but does not clear it on success, so an ERANGE left from an
    // earlier call would reject a good number.
    errno = 0;
    long v = strtol(s, &end, 10);
    if (end == s || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end)
        return false;
    value = v;
    return true;
}

// Works like parseLong(), with value untouched on failure. The finiteness test turns away overflow
// as well as the words "inf" and "nan", which strtod() accepts.
bool parseDouble(const std::string &text, double &value)
{
    const char *s = text.c_str();
    char *end;
    double v = strtod(s, &end);
    if (end == s || !std::isfinite(v))
        return false;
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end)
        return false;
    value = v;
    return true;
}

}  // namespace

//---- any object

TObjInspector::TObjInspector(cObject *obj, int typ, const char *geom, void *dat) : TInspector(obj, typ, geom, dat)
{
}

TObjInspector::~TObjInspector()
{
    delete fieldspanel;
}

// The fields panel is made after the window, as its widget lies inside it, and just for objects
// with a descriptor. The other methods therefore test the pointer before using it.
void TObjInspector::openWindow()
{
    TInspector::openWindow();
    createWindow(TclScript("create_objinspector"), TclScript());
    if (hasDescriptor(object))
        fieldspanel = new TStructPanel(widget(".nb.fields").c_str(), object);
}

void TObjInspector::update()
{
    TInspector::update();
    setLabel(".nb.info.name.e", object->name());
    setLabel(".nb.info.fullpath.e", object->fullPath().c_str());
    setLabel(".nb.info.class.e", object->className());
    setLabel(".nb.info.info.e", object->info().c_str());
    setLabel(".nb.info.details.e", object->detailedInfo().c_str());
    if (fieldspanel)
        fieldspanel->update();
}

void TObjInspector::applyEdits()
{
    if (fieldspanel)
        fieldspanel->applyEdits();
}

// With a fields panel, every command goes to it, even one it answers with an error; the base class
// gets commands when there is no panel.
int TObjInspector::handleCommand(Tcl_Interp *in, int argc, const char **argv)
{
    if (fieldspanel)
        return fieldspanel->handleCommand(in, argc, argv);
    return TInspector::handleCommand(in, argc, argv);
}

// The general fallback: takes any object at quality 1.0, below the 2.0 of the specialised
// factories here, and above the 0.9 the container factory gives to objects that are not
// containers.
class TObjInspectorFactory : public cInspectorFactory
{
  public:
    explicit TObjInspectorFactory(const char *name) : cInspectorFactory(name) {}
    bool canInspect(cObject *) override { return true; }
    int inspectorTypeServed() override { return INSP_OBJECT; }
    double defaultQuality(cObject *) override { return 1.0; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new TObjInspector(obj, type, geom, data);
    }
};

Register_InspectorFactory(TObjInspectorFactory);

//---- containers

TContainerInspector::TContainerInspector(cObject *obj, int typ, const char *geom, void *dat)
    : TInspector(obj, typ, geom, dat)
{
    // The creation data is read as text whose first character matters: 'd' lists all descendants,
    // while null or other text lists the direct children.
    deep = dat && ((const char *)dat)[0] == 'd';
}

void TContainerInspector::openWindow()
{
    TInspector::openWindow();
    createWindow(TclScript("create_containerinspector"), TclScript("(default) object container graphical"));
    // the window offers to switch between the children and all descendants
    TclScript s("containerinspector_setdeep ");
    s.word(windowname) << " ";
    s.word(deep ? 1L : 0L);
    // Runs after createWindow(), since the command is given the window's name and sets its switch
    // to 1 or 0 to match deep.
    INSP_EVAL(s);
}

void TContainerInspector::update()
{
    TInspector::update();
    fillListboxWithChildObjects("", object, deep);
}

class TContainerInspectorFactory : public cInspectorFactory
{
  public:
    explicit TContainerInspectorFactory(const char *name) : cInspectorFactory(name) {}
    bool canInspect(cObject *) override { return true; }
    int inspectorTypeServed() override { return INSP_OBJECT; }
    // Containers get 2.0 and so outrank the general object inspector's 1.0. Other objects can be
    // listed as well, but at 0.9 they rank below it.
    double defaultQuality(cObject *obj) override
    {
        bool container = dynamic_cast<cArray *>(obj) || dynamic_cast<cQueue *>(obj) || dynamic_cast<cMessageHeap *>(obj) ||
                         dynamic_cast<cDefaultList *>(obj) || dynamic_cast<cSimulation *>(obj);
        return container ? 2.0 : 0.9;
    }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new TContainerInspector(obj, type, geom, data);
    }
};

Register_InspectorFactory(TContainerInspectorFactory);

//---- messages

TMessageInspector::TMessageInspector(cObject *obj, int typ, const char *geom, void *dat) : TInspector(obj, typ, geom, dat)
{
}

// Both panels belong to the inspector and go with it.
TMessageInspector::~TMessageInspector()
{
    delete fieldspanel;
    delete controlinfopanel;
}

void TMessageInspector::openWindow()
{
    TInspector::openWindow();
    createWindow(TclScript("create_messageinspector"), TclScript());
    if (hasDescriptor(object))
        fieldspanel = new TStructPanel(widget(".nb.fields").c_str(), object);
    // Made without an object and whatever the message's class, so update() and applyEdits() use
    // this panel without a test, unlike fieldspanel. It also means that neither may run before
    // openWindow().
    controlinfopanel = new TStructPanel(widget(".nb.controlinfo").c_str(), nullptr);
}

// Copies the message into the window: entries for what applyEdits() can write back, labels for
// what is derived or read-only, and buttons that lead to related objects.
void TMessageInspector::update()
{
    TInspector::update();
    cMessage *msg = static_cast<cMessage *>(object);

    setEntry(".nb.info.name.e", msg->name());
    setEntry(".nb.info.kind.e", (long)msg->kind());
    setEntry(".nb.info.length.e", msg->length());
    setEntry(".nb.info.prio.e", (long)msg->priority());
    setEntry(".nb.info.error.e", msg->hasBitError() ? 1L : 0L);
    setEntry(".nb.send.tstamp.e", (double)msg->timestamp());
    // Length in bytes, rounded up from bits: 8 bits give (8 + 7) / 8 = 1, and 9 bits give 16 / 8 =
    // 2.
    setLabel(".nb.info.lengthb.e", (msg->length() + 7) / 8);
    setLabel(".nb.send.created.e", timeText(msg->creationTime()).c_str());
    setLabel(".nb.send.sent.e", timeText(msg->sendingTime()).c_str());
    setLabel(".nb.send.arrived.e", timeText(msg->arrivalTime()).c_str());
    setLabelledInspectButton(".nb.info.encapmsg", msg->encapsulatedMsg(), false, INSP_DEFAULT);
    setLabelledInspectButton(".nb.send.owner", msg->owner(), true, INSP_DEFAULT);
    setLabelledInspectButton(".nb.send.src", msg->senderModule(), true, INSP_DEFAULT);
    // The message keeps the destination as a module id, so the module is looked up at each update.
    setLabelledInspectButton(".nb.send.dest", simulation.module(msg->arrivalModuleId()), true, INSP_DEFAULT);

    if (fieldspanel)
        fieldspanel->update();
    // the control info is looked up afresh: the message may have a new one
    controlinfopanel->setObject(msg->controlInfo());
    controlinfopanel->update();

    fillListboxWithChildObjects(".nb.params", &msg->parList(), false);
}

// Reads all entries first, then parses, then writes to the message. A bad number costs just its
// own field: with kind "7" and length "abc", the kind becomes 7, the length stays, and the message
// box names "length".
void TMessageInspector::applyEdits()
{
    cMessage *msg = static_cast<cMessage *>(object);
    std::string name = getEntry(".nb.info.name.e");
    std::string kind = getEntry(".nb.info.kind.e");
    std::string length = getEntry(".nb.info.length.e");
    std::string prio = getEntry(".nb.info.prio.e");
    std::string error = getEntry(".nb.info.error.e");
    std::string tstamp = getEntry(".nb.send.tstamp.e");

    // numbers that do not read as numbers leave their field as it was, and say so
    std::vector<std::string> errors;
    std::string bad;
    // Preloaded with the current values, because the parse functions leave their target alone on
    // failure. The setters below then write the old value back.
    long kindv = msg->kind(), lengthv = msg->length(), priov = msg->priority(), errorv = msg->hasBitError();
    double tstampv = msg->timestamp();
    if (!parseLong(kind, kindv))
        bad += "kind, ";
    if (!parseLong(length, lengthv))
        bad += "length, ";
    if (!parseLong(prio, priov))
        bad += "priority, ";
    if (!parseLong(error, errorv))
        bad += "bit error, ";
    if (!parseDouble(tstamp, tstampv))
        bad += "time stamp, ";

    // If one setter throws, those after it are skipped and those before it stay done: an exception
    // from setLength() leaves the new name and kind in place but not the priority, bit error or
    // time stamp.
    try {
        if (name != msg->name())
            msg->setName(name.c_str());
        msg->setKind((int)kindv);
        msg->setLength(lengthv);
        // With an unchanged priority the message is not taken out and put back, so applying other
        // edits leaves its place in the event set alone.
        if (priov != msg->priority()) {
            // the event set orders by the priority it saw at insertion: a
            // scheduled message goes back in with the new one
            if (msg->isScheduled() && msg->owner() == &simulation.msgQueue) {
                // Has to leave the event set before its priority changes: removal relies on an
                // order that the new priority would no longer fit.
                simulation.msgQueue.get(msg);
                msg->setPriority((int)priov);
                simulation.msgQueue.insert(msg);
            }
            else
                msg->setPriority((int)priov);
        }
        msg->setBitError(errorv != 0);
        msg->setTimestamp(tstampv);
    }
    catch (cException &e) {
        // A null message becomes empty text, since building a std::string from null is undefined.
        errors.push_back(e.message() ? e.message() : "");
    }
    if (!bad.empty()) {
        // Cuts the last ", " so that "kind, length, " becomes "kind, length".
        bad.resize(bad.size() - 2);
        errors.push_back("Syntax error, value not changed: " + bad + ".");
    }
    if (fieldspanel)
        fieldspanel->applyEdits();
    controlinfopanel->applyEdits();
    // The texts are in a local list, so the boxes need nothing from the message any more.
    showErrors(errors);
}

// Commands reach the message's own fields panel; the control info panel is not addressed from
// here.
int TMessageInspector::handleCommand(Tcl_Interp *in, int argc, const char **argv)
{
    if (fieldspanel)
        return fieldspanel->handleCommand(in, argc, argv);
    return TInspector::handleCommand(in, argc, argv);
}

// Drops the panel's pointer before it dangles. The next update() asks the message for its control
// info again before the panel reads anything.
void TMessageInspector::anyObjectDeleted(cObject *obj)
{
    // the control info may be an object that goes before the message does
    if (controlinfopanel && controlinfopanel->getObject() == static_cast<cPolymorphic *>(obj))
        controlinfopanel->setObject(nullptr);
}

// The cast in canInspect() is what makes the static_cast to cMessage in the inspector's methods
// valid.
class TMessageInspectorFactory : public cInspectorFactory
{
  public:
    explicit TMessageInspectorFactory(const char *name) : cInspectorFactory(name) {}
    bool canInspect(cObject *obj) override { return dynamic_cast<cMessage *>(obj) != nullptr; }
    int inspectorTypeServed() override { return INSP_OBJECT; }
    double defaultQuality(cObject *) override { return 2.0; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new TMessageInspector(obj, type, geom, data);
    }
};

Register_InspectorFactory(TMessageInspectorFactory);

//---- watches

TWatchInspector::TWatchInspector(cObject *obj, int typ, const char *geom, void *dat) : TInspector(obj, typ, geom, dat)
{
}

void TWatchInspector::openWindow()
{
    TInspector::openWindow();
    createWindow(TclScript("create_watchinspector"), TclScript());
}

// The label joins class and name, and the entry holds the object's info() text, which is also what
// applyEdits() reads back after the user has changed it.
void TWatchInspector::update()
{
    TInspector::update();
    std::string label = std::string(object->className()) + " " + object->name();
    setLabel(".main.name.l", label.c_str());
    setEntry(".main.name.e", object->info().c_str());
}

void TWatchInspector::applyEdits()
{
    cWatchBase *watch = static_cast<cWatchBase *>(object);
    // Asks before reading the entry: a watch that cannot be assigned gets a warning and nothing is
    // written.
    if (!watch->supportsAssignment()) {
        TclScript s("messagebox {Warning} {This inspector doesn't support changing the value.} warning ok");
        INSP_EVAL(s);
        return;
    }
    std::string text = getEntry(".main.name.e");
    std::vector<std::string> errors;
    // The watch parses the text itself, and text it rejects by an exception ends up in the message
    // box rather than leaving this method.
    try {
        watch->assign(text.c_str());
    }
    catch (cException &e) {
        errors.push_back(e.message() ? e.message() : "");
    }
    showErrors(errors);
}

// Refuses watches that have a descriptor, which leaves them to the general object inspector and
// its fields panel.
class TWatchInspectorFactory : public cInspectorFactory
{
  public:
    explicit TWatchInspectorFactory(const char *name) : cInspectorFactory(name) {}
    // a watch of an object with a descriptor shows best as that object's fields
    bool canInspect(cObject *obj) override { return dynamic_cast<cWatchBase *>(obj) && !hasDescriptor(obj); }
    int inspectorTypeServed() override { return INSP_OBJECT; }
    double defaultQuality(cObject *) override { return 2.0; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new TWatchInspector(obj, type, geom, data);
    }
};

Register_InspectorFactory(TWatchInspectorFactory);

//---- parameters

TParInspector::TParInspector(cObject *obj, int typ, const char *geom, void *dat) : TInspector(obj, typ, geom, dat)
{
}

void TParInspector::openWindow()
{
    TInspector::openWindow();
    createWindow(TclScript("create_parinspector"), TclScript());
}

static const char *parTypeText(char type)
{
    switch (type) {
        case 'B': return " B boolean";
        case 'C': return " C character";
        case 'D': return " D double";
        case 'F': return " F function";
        case 'L': return " L long int";
        case 'M': return " M XML element";
        case 'O': return " O object ptr";
        case 'P': return " P void* ptr";
        case 'S': return " S string";
        case 'T': return " T distribution";
        case 'X': return " X expression";
        default: return " ??? unknown";
    }
}

void TParInspector::update()
{
    TInspector::update();
    cPar *par = static_cast<cPar *>(object);
    setEntry(".main.value.e", par->getAsText().c_str());
    setLabel(".main.type.e", parTypeText(par->type()));
    // Emptied on each update, so a type typed but not yet applied is lost at the next refresh. An
    // empty entry tells applyEdits() that no type was chosen.
    setEntry(".main.newtype.e", "");
    setEntry(".main.prompt.e", par->prompt() ? par->prompt() : "");
    setEntry(".main.input.e", par->isInput() ? "1" : "0");
    setLabelledInspectButton(".main.indirection", par->redirection(), true, INSP_DEFAULT);
}

// Writes the value and type first, then prompt and input flag. The two parts have separate try
// blocks, so a rejected value does not keep the prompt from being stored, and each part can add
// its own error.
void TParInspector::applyEdits()
{
    cPar *par = static_cast<cPar *>(object);
    std::string newtype = getEntry(".main.newtype.e");
    std::string value = getEntry(".main.value.e");
    std::string prompt = getEntry(".main.prompt.e");
    std::string input = getEntry(".main.input.e");
    // Just the first character counts, so "Double" is passed on as 'D'. '?' stands for no type
    // given, and the choice of error text below depends on it.
    char type = newtype.empty() ? '?' : newtype[0];
    std::vector<std::string> errors;
    try {
        // A false result and an exception are both failures of the value. On success the type
        // entry is cleared, so that applying again does not ask for the type a second time; on
        // failure it stays for the user to correct.
        if (!par->setFromText(value.c_str(), type))
            errors.push_back(type == '?' ? "Syntax error, value not changed."
                                         : "Syntax error or wrong type, value not changed.");
        else
            setEntry(".main.newtype.e", "");
    }
    catch (cException &e) {
        errors.push_back(e.message() ? e.message() : "");
    }
    try {
        par->setPrompt(prompt.c_str());
        // Exactly "1" turns the flag on, matching the "1" or "0" that update() writes. Any other
        // text turns it off.
        par->setInput(input == "1");
    }
    catch (cException &e) {
        errors.push_back(e.message() ? e.message() : "");
    }
    showErrors(errors);
}

// Takes each cPar, including objects of derived classes, as dynamic_cast accepts those too.
class TParInspectorFactory : public cInspectorFactory
{
  public:
    explicit TParInspectorFactory(const char *name) : cInspectorFactory(name) {}
    bool canInspect(cObject *obj) override { return dynamic_cast<cPar *>(obj) != nullptr; }
    int inspectorTypeServed() override { return INSP_OBJECT; }
    double defaultQuality(cObject *) override { return 2.0; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new TParInspector(obj, type, geom, data);
    }
};

Register_InspectorFactory(TParInspectorFactory);

//---- statistics

TStatisticInspector::TStatisticInspector(cObject *obj, int typ, const char *geom, void *dat)
    : TInspector(obj, typ, geom, dat)
{
}

void TStatisticInspector::openWindow()
{
    TInspector::openWindow();
    createWindow(TclScript("create_statisticinspector"), TclScript());
    // a density estimator also shows its cells
    if (dynamic_cast<cDensityEstBase *>(object)) {
        TclScript s("statisticinspector_addcells ");
        s.word(windowname);
        INSP_EVAL(s);
    }
}

// The cells of a density estimator as a table, with a bar of block
// characters for each count (the window draws them as bars).
static std::string cellsText(cDensityEstBase *d)
{
    char buf[256];
    std::string out;
    // Until the estimator has set up its cells there are no bounds or counts to list, so this
    // returns before any cell is asked for.
    if (!d->transformed()) {
        snprintf(buf, sizeof(buf), "Collecting the first values to set up the cells (%ld so far).\n", d->samples());
        return buf;
    }
    int n = d->cells();
    double maxcount = 0;
    // The bars are scaled to the fullest regular cell. Underflow and overflow are left out of the
    // maximum and get no bar, so many outliers do not flatten the others.
    for (int k = 0; k < n; k++)
        maxcount = std::max(maxcount, d->cell(k));
    snprintf(buf, sizeof(buf), "%-20s %10s\n", "cell", "count");
    out += buf;
    snprintf(buf, sizeof(buf), "%-20s %10lu\n", "underflow", d->underflowCell());
    out += buf;
    for (int k = 0; k < n; k++) {
        char range[64];
        // Cell k reaches from base point k up to, but not including, base point k + 1, so n cells
        // need n + 1 base points.
        snprintf(range, sizeof(range), "[%g, %g)", d->basepoint(k), d->basepoint(k + 1));
        double c = d->cell(k);
        // The fullest cell gets 24 blocks: with a maximum of 10, a count of 5 gives 12, and with a
        // maximum of 100, a count of 1 gives 0.24, rounded to none. While all counts are 0 the bar
        // is 0, which avoids dividing by zero.
        int bar = maxcount > 0 ? (int)std::lround(24 * c / maxcount) : 0;
        snprintf(buf, sizeof(buf), "%-20s %10g  ", range, c);
        out += buf;
        for (int i = 0; i < bar; i++)
            out += "\u2588";
        out += "\n";
    }
    snprintf(buf, sizeof(buf), "%-20s %10lu\n", "overflow", d->overflowCell());
    out += buf;
    return out;
}

// The summary figures are written on each update, while the cell table goes to the window just
// when its text has changed, which saves redrawing the bars for a statistic that stands still.
void TStatisticInspector::update()
{
    TInspector::update();
    cStatistic *stat = static_cast<cStatistic *>(object);
    setLabel(".main.count.e", stat->samples());
    setLabel(".main.mean.e", stat->mean());
    setLabel(".main.stddev.e", stat->stddev());
    setLabel(".main.min.e", stat->min());
    setLabel(".main.max.e", stat->max());
    // Null for a statistic without cells, whose window has no table to fill.
    if (cDensityEstBase *d = dynamic_cast<cDensityEstBase *>(stat)) {
        std::string cells = cellsText(d);
        if (cells != shownCells) {
            // Remembered before sending, so the next update compares with what this one passed to
            // the window.
            shownCells = cells;
            TclScript s("statisticinspector_setcells ");
            s.word(windowname) << " ";
            s.word(cells);
            INSP_EVAL(s);
        }
    }
}

// Serves plain statistics and density estimators with one inspector class; the difference is
// settled by casts inside it.
class TStatisticInspectorFactory : public cInspectorFactory
{
  public:
    explicit TStatisticInspectorFactory(const char *name) : cInspectorFactory(name) {}
    bool canInspect(cObject *obj) override { return dynamic_cast<cStatistic *>(obj) != nullptr; }
    int inspectorTypeServed() override { return INSP_OBJECT; }
    double defaultQuality(cObject *) override { return 2.0; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new TStatisticInspector(obj, type, geom, data);
    }
};

Register_InspectorFactory(TStatisticInspectorFactory);
