/*
 * Shows module output, compound modules, simple modules and gates in windows, each kind made by a
 * factory registered at start-up. The object inspectors copy values into widgets on update; on
 * write-back they read the entries first, apply what is valid and show the collected errors last.
 * Module output is queued as tagged runs. During a fast run it is held in memory and just its
 * newest lines stand behind a text mark, until a flush outside fast mode replaces them with the
 * held text. Opening starts in the base class, which forms the window name that the creating call
 * uses.
 */
#include "rovuv/modinspectors.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rovuv/inspectorfactory.h"
#include "rovuv/objvisitors.h"
#include "rovuv/tkapp.h"
#include "rovuv/tkutil.h"
#include "sim/carray.h"
#include "sim/cchannel.h"
#include "sim/cdisplaystring.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmodule.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"

namespace {

// Shows the errors of a write-back, one message box each. Called last: while
// a box waits for the user, anything may happen to the object (the network
// may be rebuilt), so nothing touches it afterwards.
void showErrors(const std::vector<std::string> &errors)
{
    TCorvexTkApp *app = getTkApp();
    for (const std::string &e : errors)
        if (app)
            app->messageBox("Error", e.c_str(), "error");
}

// Sets a display string from text through set; a text that does not parse
// leaves it as it was, and a string that is not there and stays empty is
// not created.
template <class Setter>
void applyDisplayString(bool exists, const char *current, const std::string &text, const char *what, Setter set,
                        std::vector<std::string> &errors)
{
    // The text is parsed into a scratch object first, so a syntax error is found before the real
    // display string is touched.
    cDisplayString scratch;
    if (!scratch.parse(text.c_str())) {
        errors.push_back(std::string("Syntax error in the ") + what + " (a tag has more than " +
                         std::to_string((int)cDisplayString::MAXARGS) + " arguments), value not changed.");
        return;
    }
    // Two cases count as unchanged: no string exists and the text is empty, or one exists and the
    // text equals it. Clearing an existing "a" to "" is therefore a change and reaches set.
    // current is not used after set, which may invalidate it.
    if (!exists ? text.empty() : text == current)
        return;
    set(text.c_str());
}

// A number read from an entry as the C library reads it ("2ms" is 2).
double readNumber(const std::string &text)
{
    // Text without a leading number gives 0, as does an empty entry. "nan" and "inf" are accepted
    // too, which is why applyEdits of the gate tests for NaN.
    return atof(text.c_str());
}

}  // namespace

//---- module output window

TModuleWindow::TModuleWindow(cObject *obj, int typ, const char *geom, void *dat) : TInspector(obj, typ, geom, dat)
{
}

void TModuleWindow::openWindow()
{
    TInspector::openWindow();
    cModule *mod = static_cast<cModule *>(object);
    if (mod->isSimple())
        createWindow(TclScript("create_simplemodulewindow"), TclScript());
    else
        createWindow(TclScript("create_compoundmodulewindow"), TclScript());
}

void TModuleWindow::update()
{
    TInspector::update();
    flushText();
}

void TModuleWindow::appendText(const char *text, int len, const char *tag)
{
    // A null tag becomes the empty tag, so it can be compared and stored as a string below.
    if (!tag)
        tag = "";
    // Text with the same tag as the newest run is joined to it. Writing "a" and "b" with one tag
    // and "c" with another leaves two runs, "ab" and "c", and order is kept.
    if (!pending.empty() && pending.back().first == tag)
        pending.back().second.append(text, len);
    else
        pending.emplace_back(tag, std::string(text, len));
    pendingbytes += len;
    // a long event that writes a lot between two updates must not pile it all up
    if (pendingbytes > 256 * 1024)
        flushText();
}

void TModuleWindow::flushText()
{
    // Without an application the queue is left as it is, so the text waits for a later flush.
    TCorvexTkApp *app = getTkApp();
    if (!app)
        return;
    bool fast = app->getSimulationState() == TCorvexTkApp::SIM_RUNNING &&
                app->simulationRunMode() == TCorvexTkApp::RUNMODE_FAST;
    if (!fast) {
        // The held text must be written before the pending runs: it is older, and endHolding
        // deletes everything behind the mark, which would include pending text already appended.
        if (holding)
            endHolding();
        if (!pending.empty())
            app->appendRunsToLog(widget(".main.text").c_str(), pending);
        pending.clear();
        pendingbytes = 0;
        return;
    }
    // Nothing new has come and the mark is set, so the tail on display is still right.
    if (pending.empty() && holding)
        return;
    if (!holding) {
        // the text of the run goes after this mark
        TclScript s;
        // A Tk text widget ends in a newline of its own, so the mark goes one character before the
        // end. Left gravity keeps it in front of text inserted there; with right gravity it would
        // move along, and "delete livetail end" would no longer remove the old tail.
        s.word(widget(".main.text")) << " mark set livetail {end - 1 char}; ";
        s.word(widget(".main.text")) << " mark gravity livetail left";
        INSP_EVAL(s);
        holding = true;
    }
    // A limit of 0 means that nothing is dropped from the held runs.
    long limit = app->opt_log_max_lines > 0 ? app->opt_log_max_lines : 0;
    for (Run &run : pending) {
        // Lines are counted before the run is moved away. held and heldlines run in parallel, and
        // heldtotal is the sum of heldlines; the three must change together.
        long lines = (long)std::count(run.second.begin(), run.second.end(), '\n');
        held.push_back(std::move(run));
        heldlines.push_back(lines);
        heldtotal += lines;
        // The oldest run goes only if the others still hold at least limit lines. With a limit of
        // 1000 and runs of 600, 500, 400 and 300 lines, the 600 go (1200 remain), but the 500
        // stay, as 700 would be too few. Whole runs are dropped, so somewhat more than the limit
        // may be kept.
        while (limit > 0 && heldtotal - heldlines.front() >= limit && held.size() > 1) {
            heldtotal -= heldlines.front();
            held.pop_front();
            heldlines.pop_front();
        }
    }
    pending.clear();
    pendingbytes = 0;
    showTail();
}

// The newest lines of the run below the mark: what the window would show
// at its end with all of them written.
void TModuleWindow::showTail()
{
    const long TAIL = 200;
    std::vector<Run> tail;
    long lines = 0;
    size_t first = held.size();
    // Walks back from the newest run until 200 lines are gathered, taking whole runs. With runs of
    // 150, 120 and 90 lines it takes the 90 and the 120, 210 lines in all, and leaves out the 150.
    while (first > 0 && lines < TAIL) {
        first--;
        lines += heldlines[first];
    }
    // The runs are copied, not moved, because endHolding still has to write them in full.
    for (size_t i = first; i < held.size(); i++)
        tail.push_back(held[i]);
    TclScript s;
    // Removes the tail shown last time, so that repeated calls replace it instead of adding to it.
    s.word(widget(".main.text")) << " delete livetail end";
    INSP_EVAL(s);
    if (TCorvexTkApp *app = getTkApp())
        app->appendRunsToLog(widget(".main.text").c_str(), tail);
}

// Leaves the holding state: the short tail on display is replaced by all held runs, which include
// the tail's lines.
void TModuleWindow::endHolding()
{
    holding = false;
    // Moving the strings avoids a copy of a possibly large log. The moved-from elements are of no
    // further use, so the lists and the total are reset right after.
    std::vector<Run> all(std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()));
    held.clear();
    heldlines.clear();
    heldtotal = 0;
    TclScript s;
    // The deletion needs the mark, so the mark is unset after it. The next fast run sets a new one
    // at the end the log has by then.
    s.word(widget(".main.text")) << " delete livetail end; ";
    s.word(widget(".main.text")) << " mark unset livetail";
    INSP_EVAL(s);
    if (TCorvexTkApp *app = getTkApp())
        app->appendRunsToLog(widget(".main.text").c_str(), all);
}

class TModuleWindowFactory : public cInspectorFactory
{
  public:
    explicit TModuleWindowFactory(const char *name) : cInspectorFactory(name) {}
    bool canInspect(cObject *obj) override { return dynamic_cast<cModule *>(obj) != nullptr; }
    int inspectorTypeServed() override { return INSP_MODULEOUTPUT; }
    // The same quality as TCompoundModInspectorFactory: when the type is left open, the one that
    // comes first in the factory list wins between these two.
    double defaultQuality(cObject *) override { return 2.9; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new TModuleWindow(obj, type, geom, data);
    }
};

Register_InspectorFactory(TModuleWindowFactory);

//---- compound modules

TCompoundModInspector::TCompoundModInspector(cObject *obj, int typ, const char *geom, void *dat)
    : TInspector(obj, typ, geom, dat)
{
}

// Looks among the module's children, as the visitor collects them, for an array of the given name.
// Both the class and the name must match; null when no child does.
cArray *TCompoundModInspector::moduleArray(cModule *mod, const char *name)
{
    cCollectChildrenVisitor v(mod);
    v.processChildrenOf(mod);
    cObject **objs = v.getArray();
    for (int i = 0; i < v.getArraySize(); i++)
        if (cArray *arr = dynamic_cast<cArray *>(objs[i]))
            if (strcmp(arr->name(), name) == 0)
                return arr;
    return nullptr;
}

void TCompoundModInspector::openWindow()
{
    TInspector::openWindow();
    createWindow(TclScript("create_compoundmodinspector"), TclScript());
}

// The part of the refresh shared with TSimpleModInspector. The simple module's window must
// therefore have these same widget paths.
void TCompoundModInspector::updateCommon()
{
    TInspector::update();
    cModule *mod = static_cast<cModule *>(object);
    setEntry(".nb.info.name.e", mod->name());
    // The cast picks the long overload; a plain int would be ambiguous between long and double.
    setLabel(".nb.info.id.e", (long)mod->id());
    // A missing display string is shown as an empty entry, which applyEdits takes as "still
    // missing" if the user leaves it empty.
    setEntry(".nb.info.dispstr.e", mod->hasDisplayString() ? mod->displayString().getString() : "");
    setEntry(".nb.info.dispstrpt.e", mod->hasBackgroundDisplayString() ? mod->backgroundDisplayString().getString() : "");
    fillListboxWithChildObjects(".nb.params", moduleArray(mod, "parameters"), false);
    fillListboxWithChildObjects(".nb.gates", moduleArray(mod, "gates"), false);
    fillModuleListbox(".nb.submods", mod);
}

void TCompoundModInspector::update()
{
    updateCommon();
}

void TCompoundModInspector::applyEdits()
{
    cModule *mod = static_cast<cModule *>(object);
    // Each entry is copied into a string at once, since the pointer from getEntry lasts only until
    // the next evaluation.
    std::string name = getEntry(".nb.info.name.e");
    std::string dispstr = getEntry(".nb.info.dispstr.e");
    std::string bgdispstr = getEntry(".nb.info.dispstrpt.e");
    std::vector<std::string> errors;
    // An exception skips the steps that follow, but changes already made stay. Its message joins
    // those gathered so far.
    try {
        if (name.empty())
            errors.push_back("A module needs a name, name not changed.");
        else if (name != mod->name())
            mod->setName(name.c_str());
        applyDisplayString(mod->hasDisplayString(), mod->hasDisplayString() ? mod->displayString().getString() : "",
                           dispstr, "display string", [mod](const char *s) { mod->setDisplayString(s); }, errors);
        applyDisplayString(mod->hasBackgroundDisplayString(),
                           mod->hasBackgroundDisplayString() ? mod->backgroundDisplayString().getString() : "", bgdispstr,
                           "background display string", [mod](const char *s) { mod->setBackgroundDisplayString(s); }, errors);
    }
    catch (cException &e) {
        // A null message becomes "", as a std::string cannot be built from a null pointer.
        errors.push_back(e.message() ? e.message() : "");
    }
    showErrors(errors);
}

class TCompoundModInspectorFactory : public cInspectorFactory
{
  public:
    explicit TCompoundModInspectorFactory(const char *name) : cInspectorFactory(name) {}
    bool canInspect(cObject *obj) override { return dynamic_cast<cModule *>(obj) != nullptr; }
    int inspectorTypeServed() override { return INSP_OBJECT; }
    double defaultQuality(cObject *) override { return 2.9; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new TCompoundModInspector(obj, type, geom, data);
    }
};

Register_InspectorFactory(TCompoundModInspectorFactory);

//---- simple modules

TSimpleModInspector::TSimpleModInspector(cObject *obj, int typ, const char *geom, void *dat)
    : TCompoundModInspector(obj, typ, geom, dat)
{
}

void TSimpleModInspector::openWindow()
{
    // Calls the base directly: going through TCompoundModInspector would also run the creating
    // call of the compound module's window.
    TInspector::openWindow();
    createWindow(TclScript("create_simplemodinspector"), TclScript());
}

void TSimpleModInspector::update()
{
    updateCommon();
    cSimpleModule *mod = static_cast<cSimpleModule *>(object);
    int state = mod->moduleState();
    // A state other than 0 or 1 leaves the label empty.
    setLabel(".nb.info.state.e", state == 0 ? "Ended" : state == 1 ? "Ready" : "");
    if (mod->usesActivity()) {
        unsigned size = mod->stackSize();
        unsigned extra = ev.extraStackForEnvir();
        char buf[96];
        // The stack size includes the part reserved for the environment, so that part is
        // subtracted to show the module's own share: a size of 24576 with 8192 extra reads "16384
        // + 8192 = 24576 bytes".
        snprintf(buf, sizeof(buf), "%u + %u = %u bytes", size - extra, extra, size);
        setLabel(".nb.info.stacksize.e", buf);
        snprintf(buf, sizeof(buf), "approx. %u bytes", mod->stackUsage());
        setLabel(".nb.info.stackused.e", buf);
    }
    else {
        setLabel(".nb.info.stacksize.e", "n/a");
        setLabel(".nb.info.stackused.e", "n/a");
    }
    fillListboxWithChildObjects(".nb.vars", mod, false);
}

class TSimpleModInspectorFactory : public cInspectorFactory
{
  public:
    explicit TSimpleModInspectorFactory(const char *name) : cInspectorFactory(name) {}
    bool canInspect(cObject *obj) override { return dynamic_cast<cSimpleModule *>(obj) != nullptr; }
    int inspectorTypeServed() override { return INSP_OBJECT; }
    // Simple modules are accepted by the two other module factories here as well; 4.0 beats their
    // 2.9, so this inspector is preferred to them when the type is open or INSP_OBJECT.
    double defaultQuality(cObject *) override { return 4.0; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new TSimpleModInspector(obj, type, geom, data);
    }
};

Register_InspectorFactory(TSimpleModInspectorFactory);

//---- gates

TGateInspector::TGateInspector(cObject *obj, int typ, const char *geom, void *dat) : TInspector(obj, typ, geom, dat)
{
}

void TGateInspector::openWindow()
{
    TInspector::openWindow();
    createWindow(TclScript("create_gateinspector"), TclScript());
}

void TGateInspector::update()
{
    TInspector::update();
    cGate *gate = static_cast<cGate *>(object);
    setEntry(".main.name.e", gate->name());
    setLabel(".main.id.e", (long)gate->id());
    setEntry(".main.dispstr.e", gate->hasDisplayString() ? gate->displayString().getString() : "");
    // Delay, error and data rate belong to cBasicChannel. With no channel, or one of another
    // class, the three entries show 0.
    cBasicChannel *ch = dynamic_cast<cBasicChannel *>(gate->channel());
    setEntry(".main.delay.e", ch ? ch->delay() : 0.0);
    setEntry(".main.error.e", ch ? ch->error() : 0.0);
    setEntry(".main.datarate.e", ch ? ch->datarate() : 0.0);
    setLabel(".main.trfinish.e", (double)gate->transmissionFinishes());
    setLabelledInspectButton(".main.from", gate->fromGate(), true, INSP_DEFAULT);
    setLabelledInspectButton(".main.to", gate->toGate(), true, INSP_DEFAULT);
}

void TGateInspector::applyEdits()
{
    cGate *gate = static_cast<cGate *>(object);
    std::string name = getEntry(".main.name.e");
    std::string dispstr = getEntry(".main.dispstr.e");
    double delay = readNumber(getEntry(".main.delay.e"));
    double error = readNumber(getEntry(".main.error.e"));
    double datarate = readNumber(getEntry(".main.datarate.e"));
    std::vector<std::string> errors;
    try {
        if (name.empty())
            errors.push_back("A gate needs a name, name not changed.");
        else if (name != gate->name())
            gate->setName(name.c_str());
        applyDisplayString(gate->hasDisplayString(), gate->hasDisplayString() ? gate->displayString().getString() : "",
                           dispstr, "display string", [gate](const char *s) { gate->setDisplayString(s); }, errors);

        // A gate without a channel whose three numbers are all 0 stays without one. If there is a
        // channel, zeros are applied too, so the user can reset its values.
        if (delay != 0 || error != 0 || datarate != 0 || gate->channel()) {
            if (!gate->channel())
                gate->setChannel(new cBasicChannel("channel"));
            // The cast also succeeds for the channel just created. A channel of another class
            // keeps its values, and the user is told why.
            if (cBasicChannel *ch = dynamic_cast<cBasicChannel *>(gate->channel())) {
                // Values are brought into range: a delay of -1 becomes 0, an error of 1.5 becomes
                // 1. NaN needs its own test because it compares false with every number and would
                // pass the range checks.
                ch->setDelay(delay < 0 || std::isnan(delay) ? 0.0 : delay);
                ch->setError(std::isnan(error) ? 0.0 : error < 0 ? 0.0 : error > 1 ? 1.0 : error);
                ch->setDatarate(datarate < 0 || std::isnan(datarate) ? 0.0 : datarate);
            }
            else
                errors.push_back(std::string("The channel of this gate is a ") + gate->channel()->className() +
                                 ", whose delay, error and data rate cannot be set here.");
        }
    }
    catch (cException &e) {
        errors.push_back(e.message() ? e.message() : "");
    }
    showErrors(errors);
}

class TGateInspectorFactory : public cInspectorFactory
{
  public:
    explicit TGateInspectorFactory(const char *name) : cInspectorFactory(name) {}
    bool canInspect(cObject *obj) override { return dynamic_cast<cGate *>(obj) != nullptr; }
    int inspectorTypeServed() override { return INSP_OBJECT; }
    double defaultQuality(cObject *) override { return 2.9; }
    TInspector *createInspector(cObject *obj, int type, const char *geom, void *data) override
    {
        return new TGateInspector(obj, type, geom, data);
    }
};

Register_InspectorFactory(TGateInspectorFactory);
