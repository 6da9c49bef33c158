// The cvx_ commands through which the environment scripts reach the
// simulation: networks and runs, run-time options, the object tree,
// inspectors, and a few utilities. Each handler checks its word count first
// and changes nothing before its arguments are checked; a kernel error
// raised inside becomes the command's error result.
#include <tk.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "envir/cpatternmatcher.h"
#include "envir/envirutils.h"
#include "envir/resultmanagers.h"
#include "rovuv/inspector.h"
#include "rovuv/inspectorfactory.h"
#include "rovuv/objvisitors.h"
#include "rovuv/tkapp.h"
#include "rovuv/tkutil.h"
#include "sim/carray.h"
#include "sim/cconfiguration.h"
#include "sim/ccomponenttype.h"
#include "sim/cchannel.h"
#include "sim/cdisplaystring.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cmessageheap.h"
#include "sim/cmodule.h"
#include "sim/coutvector.h"
#include "sim/cpar.h"
#include "sim/cqueue.h"
#include "sim/cregistrylists.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "sim/cstatistic.h"
#include "sim/cstructdescriptor.h"
#include "sim/cwatch.h"

// Takes commands from Tcl scripts as arrays of words, carries them out on the application or the
// kernel's simulation object, and answers with text in the interpreter's result. createTkCommands
// registers the table of names, in which each handler is wrapped by guarded; the wrapper makes
// sure the application exists, so handlers use app() without a null check. Objects and windows
// appear in scripts as texts, which are resolved again on each call. A run command returns only
// when its run has stopped, and the Tk events handled meanwhile can enter other handlers;
// checkRunnable and checkNotRunning refuse those that must not nest.
typedef int (*CmdFunc)(Tcl_Interp *, int, const char **);

namespace {

// A null text becomes an empty result, so callers can pass on pointers that may be null. The
// length -1 makes Tcl copy up to the terminating zero, and the caller's buffer may go away right
// after the call; the handlers rely on this when they pass local buffers.
int setResult(Tcl_Interp *interp, const char *text)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text ? text : "", -1));
    return TCL_OK;
}

// Returns TCL_ERROR so that a handler can set its message and leave in one statement. An empty
// text is still an error: the script's catch sees the code, with nothing in the message.
int fail(Tcl_Interp *interp, const char *text)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text ? text : "", -1));
    return TCL_ERROR;
}

// Takes temporaries such as the strings that std::to_string returns: Tcl has copied the text
// before the temporary is destroyed at the end of the caller's statement. A text with an embedded
// zero byte would be cut there.
int setResult(Tcl_Interp *interp, const std::string &text)
{
    return setResult(interp, text.c_str());
}

// A command without a result: whatever the scripts it ran left there goes.
int done(Tcl_Interp *interp)
{
    // Without the reset, a script evaluated on the way, for example to update a window, would
    // leave its own result as the answer of this command.
    Tcl_ResetResult(interp);
    return TCL_OK;
}

const char *const WRONG_ARGCOUNT = "wrong argcount";
const char *const NULL_POINTER = "null or malformed pointer";
const char *const WRONG_INSPECTORNAME = "wrong inspectorname string";
const char *const WRONG_MODE = "wrong mode argument, should be slow, normal, fast or express";

TCorvexTkApp *app()
{
    return getTkApp();
}

// Indexed by TCorvexTkApp::eState, so the order here must follow the enum's values: state 3 is
// "SIM_READY". A new state needs an entry here at the same position, and the range check in
// getSimulationState_cmd must then end at the new last value.
const char *const statenames[] = {"SIM_NONET", "SIM_NEW", "SIM_RUNNING", "SIM_READY",
                                  "SIM_TERMINATED", "SIM_ERROR", "SIM_FINISHCALLED", "SIM_BUSY"};

// The position in the list is the eRunMode value, so "fast" gives 2, which is RUNMODE_FAST. Names
// must match exactly, including case; for any other text the result is -1, which callers test
// before they use the mode.
int runModeFromName(const char *name)
{
    static const char *const modes[] = {"slow", "normal", "fast", "express"};
    for (int i = 0; i < 4; i++)
        if (strcmp(name, modes[i]) == 0)
            return i;
    return -1;
}

// Reads an inspector window name: "." + object reference + "-" + type.
// Null when the object part is not a live object.
cObject *parseInspectorName(const char *name, int *type = nullptr)
{
    // Leaves *type untouched for a null or empty name, so a caller may read the type only after it
    // got an object.
    if (!name || !*name)
        return nullptr;
    // Skips the leading dot without looking at it. For ".REF-3" the object part is "REF" and the
    // type 3. Without a dash, find gives npos, substr takes the whole rest as the reference, and
    // the type is 0. Since atoi stops at the first character that is no digit, the path of a
    // widget inside the window, such as ".REF-3.main", yields the same object and type.
    std::string rest = name + 1;
    size_t dash = rest.find('-');
    std::string ref = rest.substr(0, dash);
    if (type)
        *type = dash == std::string::npos ? 0 : atoi(rest.c_str() + dash + 1);
    return strToPtr(ref.c_str());
}

// The open inspector that a window name designates, or null.
TInspector *inspectorByName(const char *name)
{
    // May stay uninitialized for an empty name; the null test below returns before it is used.
    int type;
    cObject *obj = parseInspectorName(name, &type);
    if (!obj)
        return nullptr;
    // The object being alive is not enough: the lookup also needs a window of this type to be open
    // on it, and gives null otherwise.
    return app()->lookupInspector(obj, type);
}

// A type given as a number or as a name; -1 when it is neither.
int parseInspectorType(const char *s)
{
    // A leading digit decides that the text is a number, so a type name must not start with one.
    // The range check keeps the code below NUM_INSPECTORTYPES before it goes on to the inspector
    // functions. The cast is needed because isdigit is undefined for negative char values.
    if (s && isdigit((unsigned char)s[0])) {
        int t = atoi(s);
        return t >= 0 && t < NUM_INSPECTORTYPES ? t : -1;
    }
    return insptypeCodeFromName(s);
}

// The run commands need a network ready to go on and no run in progress.
int checkRunnable(Tcl_Interp *interp)
{
    // Only SIM_NEW and SIM_READY can go on. SIM_RUNNING and SIM_BUSY are seen here when a script
    // calls a run command from the Tk events handled inside a run; a second run loop must not
    // start within the first. The default case covers SIM_TERMINATED and SIM_FINISHCALLED, where
    // the network still exists but its run is over.
    switch (app()->getSimulationState()) {
        case TCorvexTkApp::SIM_NEW:
        case TCorvexTkApp::SIM_READY:
            return TCL_OK;
        case TCorvexTkApp::SIM_RUNNING:
        case TCorvexTkApp::SIM_BUSY:
            return fail(interp, "the simulation is already running");
        case TCorvexTkApp::SIM_NONET:
            return fail(interp, "no network set up");
        case TCorvexTkApp::SIM_ERROR:
            return fail(interp, "the simulation stopped with an error: rebuild the network to run it again");
        default:
            return fail(interp, "the simulation has ended: rebuild the network to run it again");
    }
}

// Weaker than checkRunnable: it also lets the states without a network, with an error or after the
// end pass, because setting up a network or rebuilding is the way out of them. It refuses while
// events execute, since replacing the network then would delete the modules whose code is still on
// the call stack.
int checkNotRunning(Tcl_Interp *interp)
{
    int state = app()->getSimulationState();
    if (state == TCorvexTkApp::SIM_RUNNING || state == TCorvexTkApp::SIM_BUSY)
        return fail(interp, "the simulation is running: stop it first");
    return TCL_OK;
}

// "ref ref ref " for a list of objects.
std::string objectList(cObject **objs, int n)
{
    // The references are separated by blanks and one blank follows the last, which Tcl still reads
    // as a well-formed list. No element needs quoting as long as a reference contains no blanks or
    // braces. With n equal to 0 the result is the empty list.
    std::string out;
    char ref[32];
    for (int i = 0; i < n; i++) {
        out += ptrToStr(objs[i], ref);
        out += ' ';
    }
    return out;
}

//---- simulation control

int newNetwork_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    if (checkNotRunning(interp) != TCL_OK)
        return TCL_ERROR;
    app()->openNetwork(argv[1]);
    return done(interp);
}

int newRun_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    if (checkNotRunning(interp) != TCL_OK)
        return TCL_ERROR;
    // atoi gives 0 for a text that is not a number, so such an argument asks for run 0 instead of
    // failing.
    app()->openRun(atoi(argv[1]));
    return done(interp);
}

int rebuild_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    if (checkNotRunning(interp) != TCL_OK)
        return TCL_ERROR;
    app()->rebuildNetwork();
    return done(interp);
}

int oneStep_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    if (checkRunnable(interp) != TCL_OK)
        return TCL_ERROR;
    app()->stepOneEvent();
    return done(interp);
}

// Accepts a mode alone, or a mode with both limits; a time without an event number is a wrong
// count. The call lasts as long as the run does, so a script that uses it continues only after the
// run has stopped.
int run_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2 && argc != 4)
        return fail(interp, WRONG_ARGCOUNT);
    int mode = runModeFromName(argv[1]);
    if (mode < 0)
        return fail(interp, WRONG_MODE);
    simtime_t until_time = 0;
    long until_event = 0;
    if (argc == 4) {
        until_time = strToSimtime(argv[2]);
        // An event limit that does not start with a number counts as 0, the value runEvents also
        // has as its default. For example "fast 0 1000" runs in fast mode with an event limit of
        // 1000 and the default time limit.
        if (sscanf(argv[3], "%ld", &until_event) != 1)
            until_event = 0;
    }
    // The state is tested last, so a malformed command reports its own mistake even while a
    // simulation is running.
    if (checkRunnable(interp) != TCL_OK)
        return TCL_ERROR;
    app()->runEvents(mode, until_time, until_event, nullptr);
    return done(interp);
}

int oneStepInModule_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2 && argc != 3)
        return fail(interp, WRONG_ARGCOUNT);
    // The window name serves only to find the module: its type part is ignored, and no window
    // needs to be open under that name.
    cObject *obj = parseInspectorName(argv[1]);
    if (!obj)
        return fail(interp, WRONG_INSPECTORNAME);
    cModule *mod = dynamic_cast<cModule *>(obj);
    if (!mod)
        return fail(interp, "object is not a module");
    int mode = TCorvexTkApp::RUNMODE_NORMAL;
    if (argc == 3) {
        mode = runModeFromName(argv[2]);
        if (mode < 0)
            return fail(interp, WRONG_MODE);
    }
    if (checkRunnable(interp) != TCL_OK)
        return TCL_ERROR;
    // The limits of 0 are the defaults of runEvents; the module is the only stop condition given
    // here. Without a mode argument the run goes in normal mode.
    app()->runEvents(mode, 0, 0, mod);
    return done(interp);
}

// Has no state test, because it is meant to work during a run as well: it sets the member that the
// run loops share with runEvents. Header and loops treat a change as a switch between the normal
// and the express loop.
int setRunMode_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    int mode = runModeFromName(argv[1]);
    if (mode < 0)
        return fail(interp, WRONG_MODE);
    app()->setSimulationRunMode(mode);
    return TCL_OK;
}

// With no arguments both limits go back to 0. With arguments both must be given, so a script that
// changes one limit has to pass the other along. A text that is no number makes the event limit 0.
// Like the run mode, the limits can be set while a run goes on.
int setRunUntil_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1 && argc != 3)
        return fail(interp, WRONG_ARGCOUNT);
    if (argc == 1)
        app()->setSimulationRunUntil(0, 0);
    else
        app()->setSimulationRunUntil(strToSimtime(argv[1]), atol(argv[2]));
    return TCL_OK;
}

// Called without an argument it removes the module condition. The argument is a window name as in
// cvx_onestepinmodule, and nothing is changed when it does not lead to a module.
int setRunUntilModule_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1 && argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    if (argc == 1) {
        app()->setSimulationRunUntilModule(nullptr);
        return TCL_OK;
    }
    cObject *obj = parseInspectorName(argv[1]);
    if (!obj)
        return fail(interp, WRONG_INSPECTORNAME);
    cModule *mod = dynamic_cast<cModule *>(obj);
    if (!mod)
        return fail(interp, "object is not a module");
    app()->setSimulationRunUntilModule(mod);
    return TCL_OK;
}

int stopSimulation_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    // Only raises a flag, so the command returns at once while the run is still going. The run
    // loop finds it through stopRequested after the current event, and cvx_simulationisstopping
    // tells a script that the request has been made.
    app()->setStopSimulationFlag();
    return TCL_OK;
}

int simulationIsStopping_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    return setResult(interp, app()->stopSimulationFlag() ? "1" : "0");
}

int finishSimulation_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    if (checkNotRunning(interp) != TCL_OK)
        return TCL_ERROR;
    app()->finishSimulation();
    return done(interp);
}

int startAll_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    TCL_EVAL(interp, "messagebox {Confirm} {Not implemented} info ok");
    return done(interp);
}

int exitCorvex_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    // Also only a request: the flag is static and is part of stopRequested, so a run in progress
    // ends after its current event, before the application can leave.
    TCorvexTkApp::requestExit();
    return TCL_OK;
}

int createSnapshot_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    simulation.snapshot(&simulation, argv[1]);
    return done(interp);
}

int getSimulationState_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    int state = app()->getSimulationState();
    // Protects the array access below; SIM_BUSY must stay the last value of the enum for this to
    // cover all names.
    if (state < 0 || state > TCorvexTkApp::SIM_BUSY)
        return fail(interp, "invalid simulation state");
    return setResult(interp, statenames[state]);
}

int getRunNumber_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    return setResult(interp, std::to_string(simulation.runNumber()));
}

int getNetworkType_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    cNetworkType *n = simulation.networkType();
    // An empty text means that there is no network type at present.
    return setResult(interp, n ? n->name() : "");
}

//---- configuration, files and options

int getIniSectionNames_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    cConfiguration *cfg = app()->getConfig();
    // Built as a Tcl list object and not by joining texts, so that section names with blanks or
    // braces are quoted correctly. Without a configuration the loop does not run and the list is
    // empty.
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (int i = 0; cfg && i < cfg->getNumSections(); i++)
        Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(cfg->getSectionName(i), -1));
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

int getIniEntryAsString_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 3)
        return fail(interp, WRONG_ARGCOUNT);
    cConfiguration *cfg = app()->getConfig();
    // A missing entry gives the default "", which a script cannot tell from an entry that is
    // present but empty.
    const char *value = cfg ? cfg->getAsString(argv[1], argv[2], "") : "";
    return setResult(interp, value ? value : "");
}

int getFileName_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    // Stays null when the configuration or the manager does not exist, or has no file name; the
    // script then gets an empty text. An unknown keyword is an error instead, with an empty
    // message.
    const char *name = nullptr;
    const char *which = argv[1];
    TCorvexTkApp *a = app();
    if (strcmp(which, "ini") == 0)
        name = a->getConfig() ? a->getConfig()->fileName() : nullptr;
    else if (strcmp(which, "outvector") == 0)
        name = a->outputVectorManager() ? a->outputVectorManager()->fileName() : nullptr;
    else if (strcmp(which, "outscalar") == 0)
        name = a->outputScalarManager() ? a->outputScalarManager()->fileName() : nullptr;
    else if (strcmp(which, "snapshot") == 0)
        name = a->snapshotManager() ? a->snapshotManager()->fileName() : nullptr;
    else
        return fail(interp, "");
    return setResult(interp, name ? name : "");
}

// The run-time options with a flag value: name and member.
struct FlagOption {
    // The name under which scripts know the option. Underscores are part of it, and it must match
    // exactly.
    const char *name;
    // A pointer to member: it names the field without an object, and the getter and setter apply
    // it to the application with ->*.
    bool TCorvexTkApp::*member;
};
// Both cvx_getsimoption and cvx_setsimoption search this table, so a new flag needs one row here
// and nothing else. Options with a number have their own branches in the two handlers, because
// their formats and limits differ.
const FlagOption flagoptions[] = {
    {"bkpts_enabled", &TCorvexTkApp::opt_bkpts_enabled},
    {"animation_enabled", &TCorvexTkApp::opt_animation_enabled},
    {"nexteventmarkers", &TCorvexTkApp::opt_nexteventmarkers},
    {"senddirect_arrows", &TCorvexTkApp::opt_senddirect_arrows},
    {"anim_methodcalls", &TCorvexTkApp::opt_anim_methodcalls},
    {"animation_msgnames", &TCorvexTkApp::opt_animation_msgnames},
    {"animation_msgclassnames", &TCorvexTkApp::opt_animation_msgclassnames},
    {"animation_msgcolors", &TCorvexTkApp::opt_animation_msgcolors},
    {"penguin_mode", &TCorvexTkApp::opt_penguin_mode},
    {"showlayouting", &TCorvexTkApp::opt_showlayouting},
    {"bubbles", &TCorvexTkApp::opt_bubbles},
    {"print_banners", &TCorvexTkApp::opt_print_banners},
    {"use_mainwindow", &TCorvexTkApp::opt_use_mainwindow},
    {"expressmode_autoupdate", &TCorvexTkApp::opt_expressmode_autoupdate},
};

int getSimOption_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    TCorvexTkApp *a = app();
    const char *name = argv[1];
    char buf[64];
    // The step delay is the one value returned with its unit: 300 gives "300 ms", whereas the
    // method call delay is returned as a plain number of milliseconds.
    if (strcmp(name, "stepdelay") == 0)
        snprintf(buf, sizeof(buf), "%lu ms", a->opt_stepdelay);
    else if (strcmp(name, "default-run") == 0)
        snprintf(buf, sizeof(buf), "%d", a->opt_default_run);
    else if (strcmp(name, "updatefreq_fast") == 0)
        snprintf(buf, sizeof(buf), "%u", a->opt_updatefreq_fast);
    else if (strcmp(name, "updatefreq_express") == 0)
        snprintf(buf, sizeof(buf), "%u", a->opt_updatefreq_express);
    else if (strcmp(name, "animation_speed") == 0)
        snprintf(buf, sizeof(buf), "%g", a->opt_animation_speed);
    else if (strcmp(name, "methodcalls_delay") == 0)
        snprintf(buf, sizeof(buf), "%d", (int)a->opt_methodcalls_delay);
    else if (strcmp(name, "logmaxlines") == 0)
        snprintf(buf, sizeof(buf), "%ld", a->opt_log_max_lines);
    else {
        // Reached when none of the number options matched. The names in the table are distinct, so
        // it makes no difference that the loop goes on after a match.
        const FlagOption *opt = nullptr;
        for (const FlagOption &f : flagoptions)
            if (strcmp(name, f.name) == 0)
                opt = &f;
        if (!opt)
            return fail(interp, "");
        snprintf(buf, sizeof(buf), "%d", (a->*(opt->member)) ? 1 : 0);
    }
    return setResult(interp, buf);
}

int setSimOption_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 3)
        return fail(interp, WRONG_ARGCOUNT);
    TCorvexTkApp *a = app();
    const char *name = argv[1];
    const char *value = argv[2];
    if (strcmp(name, "stepdelay") == 0) {
        simtime_t t = strToSimtime(value);
        // The time is in seconds and the option in milliseconds; adding 0.5 before the cast rounds
        // to the nearest one: 0.25 becomes 250.5 and is stored as 250. The test for a positive
        // value comes first because converting a negative number to an unsigned type would be
        // undefined.
        a->opt_stepdelay = t > 0 ? (unsigned long)(t * 1000 + 0.5) : 0;
    }
    else if (strcmp(name, "updatefreq_fast") == 0) {
        int n = atoi(value);
        // The update frequencies count events and are kept at 1 or more, so 0, a negative number
        // or a text that is no number all mean an update at every event.
        a->opt_updatefreq_fast = n > 0 ? n : 1;
    }
    else if (strcmp(name, "updatefreq_express") == 0) {
        int n = atoi(value);
        a->opt_updatefreq_express = n > 0 ? n : 1;
    }
    else if (strcmp(name, "methodcalls_delay") == 0) {
        int n = atoi(value);
        a->opt_methodcalls_delay = n > 0 ? n : 0;
    }
    else if (strcmp(name, "animation_speed") == 0) {
        // Keeps its 0 when sscanf finds no number, so such a text sets the slowest value of the
        // range.
        double speed = 0;
        sscanf(value, "%lg", &speed);
        // The comparison of speed with itself is true only for NaN, which sscanf can read from the
        // text "nan" and which would pass both range tests. Everything else is held between 0 and
        // 3: -1 becomes 0 and 7 becomes 3.
        a->opt_animation_speed = speed != speed ? 0 : speed < 0 ? 0 : speed > 3 ? 3 : speed;
    }
    else if (strcmp(name, "logmaxlines") == 0) {
        long n = atol(value);
        // A negative count is stored as 0, which stands for no limit on the lines kept.
        a->opt_log_max_lines = n > 0 ? n : 0;
    }
    else {
        const FlagOption *opt = nullptr;
        for (const FlagOption &f : flagoptions)
            if (strcmp(name, f.name) == 0)
                opt = &f;
        if (!opt)
            return fail(interp, "");
        // Only the first character counts: anything that does not start with 0 turns the flag on,
        // words and the empty text included. Scripts should therefore pass 0 or 1, the values that
        // cvx_getsimoption returns.
        a->*(opt->member) = value[0] != '0';
    }
    return TCL_OK;
}

int loadLib_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    loadSharedLibrary(argv[1]);
    return TCL_OK;
}

int loadNedFile_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, "1 arg expected");
    // Catches the kernel error before guarded can see it: the user gets it in a dialog, and for
    // the script the command succeeds with an empty result.
    try {
        simulation.loadNedFile(argv[1]);
    }
    catch (cException &e) {
        app()->displayError(&e);
    }
    return done(interp);
}

//---- object queries

int objectNullPointer_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    return setResult(interp, "ptr0");
}

// The getter is a template argument and not a parameter, because a CmdFunc has no place for extra
// data. Each getter so makes its own handler with the common signature.
template <cObject *(*GET)()>
int objectGetter_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    return setResult(interp, ptrToStr(GET()));
}

// These are named functions so that their addresses can be template arguments of objectGetter_cmd.
// They ask the kernel at the time of the call, so a script gets the current system module after a
// network has been replaced.
cObject *getSimulationObj() { return &simulation; }
cObject *getSystemModule() { return simulation.systemModule(); }
cObject *getMessageQueue() { return &simulation.msgQueue; }
cObject *getNetworks() { return networks.instance(); }
cObject *getModuleTypes() { return modtypes.instance(); }
cObject *getChannelTypes() { return channeltypes.instance(); }
cObject *getFunctions() { return functions.instance(); }
cObject *getClasses() { return classes.instance(); }

// The object named by argv[k]; sets the error result when there is none.
cObject *objectArg(Tcl_Interp *interp, const char *ref)
{
    cObject *obj = strToPtr(ref);
    if (!obj)
        fail(interp, NULL_POINTER);
    return obj;
}

// The commands that answer one text about one object.
template <class F>
int objectText(Tcl_Interp *interp, int argc, const char **argv, F text)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    cObject *obj = objectArg(interp, argv[1]);
    if (!obj)
        return TCL_ERROR;
    // The result of the lambda may be a C string or a std::string; the overloads of setResult take
    // both, which lets one template serve the commands below.
    return setResult(interp, text(obj));
}

int getObjectFullName_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    return objectText(interp, argc, argv, [](cObject *obj) { return obj->fullName(); });
}

int getObjectFullPath_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    return objectText(interp, argc, argv, [](cObject *obj) { return obj->fullPath(); });
}

int getObjectClassName_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    return objectText(interp, argc, argv, [](cObject *obj) { return obj->className(); });
}

int getObjectInfoString_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    return objectText(interp, argc, argv, [](cObject *obj) { return obj->info(); });
}

// Classes are tried from top to bottom and the first match wins. A module class derived from
// cSimpleModule therefore answers "cSimpleModule", whatever its own name is, and scripts can
// choose an icon or a menu by kind. An object that matches none of them gives its own class name.
int getObjectBaseClass_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    cObject *obj = objectArg(interp, argv[1]);
    if (!obj)
        return TCL_ERROR;
    const char *base = nullptr;
    if (dynamic_cast<cSimpleModule *>(obj))
        base = "cSimpleModule";
    else if (dynamic_cast<cCompoundModule *>(obj))
        base = "cCompoundModule";
    else if (dynamic_cast<cMessage *>(obj))
        base = "cMessage";
    else if (dynamic_cast<cArray *>(obj))
        base = "cArray";
    else if (dynamic_cast<cQueue *>(obj))
        base = "cQueue";
    else if (dynamic_cast<cGate *>(obj))
        base = "cGate";
    else if (dynamic_cast<cPar *>(obj))
        base = "cPar";
    else if (dynamic_cast<cChannel *>(obj))
        base = "cChannel";
    else if (dynamic_cast<cOutVector *>(obj))
        base = "cOutVector";
    else if (dynamic_cast<cStatistic *>(obj))
        base = "cStatistic";
    else if (dynamic_cast<cMessageHeap *>(obj))
        base = "cMessageHeap";
    else if (dynamic_cast<cWatchBase *>(obj))
        base = "cWatchBase";
    else
        base = obj->className();
    return setResult(interp, base);
}

int getObjectId_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    cObject *obj = objectArg(interp, argv[1]);
    if (!obj)
        return TCL_ERROR;
    if (cModule *mod = dynamic_cast<cModule *>(obj))
        return setResult(interp, std::to_string(mod->id()));
    // An object that is not a module has no id here; the answer is empty and not an error, so
    // scripts can ask about any object.
    return setResult(interp, "");
}

int getObjectField_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 3)
        return fail(interp, WRONG_ARGCOUNT);
    cObject *obj = objectArg(interp, argv[1]);
    if (!obj)
        return TCL_ERROR;
    // The first five fields exist in every object. The others depend on the class: when the casts
    // in a branch fail, control falls to the error at the end, so a field of the wrong class and
    // an unknown field give the same message.
    const char *field = argv[2];
    if (strcmp(field, "fullName") == 0)
        return setResult(interp, obj->fullName());
    if (strcmp(field, "fullPath") == 0)
        return setResult(interp, obj->fullPath());
    if (strcmp(field, "className") == 0)
        return setResult(interp, obj->className());
    if (strcmp(field, "info") == 0)
        return setResult(interp, obj->info());
    if (strcmp(field, "detailedInfo") == 0)
        return setResult(interp, obj->detailedInfo());
    if (strcmp(field, "displayString") == 0) {
        // A module or gate without a display string answers with an empty text; only an object of
        // another kind gets the error.
        if (cModule *mod = dynamic_cast<cModule *>(obj))
            return setResult(interp, mod->hasDisplayString() ? mod->displayString().getString() : "");
        if (cGate *gate = dynamic_cast<cGate *>(obj))
            return setResult(interp, gate->hasDisplayString() ? gate->displayString().getString() : "");
        if (cMessage *msg = dynamic_cast<cMessage *>(obj))
            return setResult(interp, msg->displayString());
    }
    else if (strcmp(field, "backgroundDisplayString") == 0) {
        if (cModule *mod = dynamic_cast<cModule *>(obj))
            return setResult(interp, mod->hasBackgroundDisplayString() ? mod->backgroundDisplayString().getString() : "");
    }
    else if (strcmp(field, "kind") == 0) {
        if (cMessage *msg = dynamic_cast<cMessage *>(obj))
            return setResult(interp, std::to_string(msg->kind()));
    }
    else if (strcmp(field, "length") == 0) {
        if (cMessage *msg = dynamic_cast<cMessage *>(obj))
            return setResult(interp, std::to_string(msg->length()));
        if (cQueue *q = dynamic_cast<cQueue *>(obj))
            return setResult(interp, std::to_string(q->length()));
    }
    return fail(interp, "no such field in this object");
}

int getChildObjects_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    cObject *obj = objectArg(interp, argv[1]);
    if (!obj)
        return TCL_ERROR;
    cCollectChildrenVisitor v(obj);
    v.process(obj);
    // The array belongs to the visitor, so the list must be built before v goes out of scope.
    return setResult(interp, objectList(v.getArray(), v.getArraySize()));
}

int getNumChildObjects_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    cObject *obj = objectArg(interp, argv[1]);
    if (!obj)
        return TCL_ERROR;
    cCountChildrenVisitor v(obj);
    v.process(obj);
    return setResult(interp, std::to_string(v.getCount()));
}

int hasChildObjects_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    cObject *obj = objectArg(interp, argv[1]);
    if (!obj)
        return TCL_ERROR;
    // Counts all children just to compare with 0, so this costs as much as cvx_getnumchildobjects.
    cCountChildrenVisitor v(obj);
    v.process(obj);
    return setResult(interp, v.getCount() > 0 ? "1" : "0");
}

int getSubObjects_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 3)
        return fail(interp, WRONG_ARGCOUNT);
    cObject *obj = objectArg(interp, argv[1]);
    if (!obj)
        return TCL_ERROR;
    int maxcount = atoi(argv[2]);
    // A text that is no number also reads as 0 and is refused here. This keeps 0 free for the line
    // below, where a negative count is passed to the visitor as a limit of 0.
    if (maxcount == 0)
        return fail(interp, "maxcount must be a nonzero integer");
    cCollectObjectsVisitor v;
    v.setSizeLimit(maxcount > 0 ? maxcount : 0);
    v.process(obj);
    return setResult(interp, objectList(v.getArray(), v.getArraySize()));
}

int getSubObjectsFilt_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 7)
        return fail(interp, WRONG_ARGCOUNT);
    cObject *obj = objectArg(interp, argv[1]);
    if (!obj)
        return TCL_ERROR;
    // The words after the object are: category letters, class pattern, path pattern, maximum
    // count, sort key. All of them are read and checked before the search starts, since walking a
    // large network takes time.
    unsigned category = cFilteredCollectObjectsVisitor::categoriesFromLetters(argv[2]);
    const char *classpattern = argv[3];
    const char *pathpattern = argv[4];
    int maxcount = atoi(argv[5]);
    const char *orderby = argv[6];
    if (maxcount == 0)
        return fail(interp, "maxcount must be a nonzero integer");
    if (*orderby && strcmp(orderby, "Name") != 0 && strcmp(orderby, "Full name") != 0 && strcmp(orderby, "Class") != 0)
        return fail(interp, "wrong sort criteria");

    cFilteredCollectObjectsVisitor v;
    // The limit acts during the search, before the sorting. With 100 as the maximum and 5000
    // matches, the script gets the first 100 found, sorted among themselves, and not the first 100
    // in alphabetical order.
    v.setSizeLimit(maxcount > 0 ? maxcount : 0);
    v.setFilterPars(category, classpattern, pathpattern);
    v.process(obj);

    std::vector<cObject *> objs(v.getArray(), v.getArray() + v.getArraySize());
    if (*orderby) {
        // The key of each object is worked out once and kept beside it; calling fullPath inside
        // the comparison would repeat it many times per object.
        std::vector<std::pair<std::string, cObject *>> keyed;
        for (cObject *o : objs) {
            std::string key = strcmp(orderby, "Name") == 0 ? o->fullName()
                              : strcmp(orderby, "Full name") == 0 ? o->fullPath()
                                                                  : std::string(o->className());
            keyed.emplace_back(key, o);
        }
        // A stable sort on the key alone keeps objects with equal names in the order in which they
        // were found. The comparison goes by character codes, so "Zeta" comes before "alpha".
        // Comparing whole pairs would order equal names by address, which differs between runs.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const std::pair<std::string, cObject *> &a, const std::pair<std::string, cObject *> &b) {
                             return a.first < b.first;
                         });
        for (size_t i = 0; i < objs.size(); i++)
            objs[i] = keyed[i].second;
    }
    return setResult(interp, objectList(objs.data(), (int)objs.size()));
}

int moduleByPath_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    return setResult(interp, ptrToStr(simulation.moduleByPath(argv[1])));
}

int getModulePar_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 3)
        return fail(interp, WRONG_ARGCOUNT);
    // dynamic_cast passes null through, so a bad reference and an object that is not a module end
    // in the same error.
    cModule *mod = dynamic_cast<cModule *>(strToPtr(argv[1]));
    if (!mod)
        return fail(interp, NULL_POINTER);
    return setResult(interp, mod->par(argv[2]).getAsText());
}

int setModulePar_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 4)
        return fail(interp, WRONG_ARGCOUNT);
    cModule *mod = dynamic_cast<cModule *>(strToPtr(argv[1]));
    if (!mod)
        return fail(interp, NULL_POINTER);
    // When the text cannot be read as a value, the script is told so and can keep the user's input
    // for correction. An error raised by par, as opposed to a false result, is reported through
    // guarded.
    if (!mod->par(argv[2]).setFromText(argv[3], '?'))
        return fail(interp, "Syntax error, value not changed.");
    return TCL_OK;
}

int fesMsgs_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    int maxcount = atoi(argv[1]);
    std::string out;
    char ref[32];
    // Ends at the count or at the first empty position, whichever comes first; a count of 0 or
    // less gives an empty list. The order is the one the heap holds at the moment, so a script
    // that needs the messages by time calls cvx_sortfesandgetrange first.
    for (int i = 0; i < maxcount; i++) {
        cMessage *msg = simulation.msgQueue.peek(i);
        if (!msg)
            break;
        out += ptrToStr(msg, ref);
        out += ' ';
    }
    return setResult(interp, out);
}

int sortFesAndGetRange_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    cMessageHeap &fes = simulation.msgQueue;
    // Must come before the reads below, which take the last element as the latest message and the
    // first one that is not due now as the nearest.
    fes.sort();
    simtime_t now = simulation.simTime();
    // Both distances are relative to the current time, and messages due right now are passed over
    // for the first one. At time 10 with arrivals at 10, 10, 12 and 15 the answer is "2 5". With
    // an empty queue, or when all messages are due now, it is "0 0".
    double first = 0, last = 0;
    int n = fes.length();
    if (n > 0) {
        for (int i = 0; i < n; i++) {
            simtime_t t = fes.peek(i)->arrivalTime();
            if (t != now) {
                first = t - now;
                break;
            }
        }
        last = fes.peek(n - 1)->arrivalTime() - now;
    }
    char buf[64];
    snprintf(buf, sizeof(buf), "%.12g %.12g", first, last);
    return setResult(interp, buf);
}

int msgArrTimeFromNow_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    cMessage *msg = dynamic_cast<cMessage *>(strToPtr(argv[1]));
    if (!msg)
        return fail(interp, NULL_POINTER);
    char buf[32];
    // The difference is signed and is printed with up to 12 significant digits: a message due at
    // 12.5 gives "2.5" at time 10.
    snprintf(buf, sizeof(buf), "%.12g", msg->arrivalTime() - simulation.simTime());
    return setResult(interp, buf);
}

//---- inspectors

int inspect_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 3 && argc != 4)
        return fail(interp, WRONG_ARGCOUNT);
    cObject *obj = objectArg(interp, argv[1]);
    if (!obj)
        return TCL_ERROR;
    int type = parseInspectorType(argv[2]);
    if (type < 0)
        return fail(interp, "unrecognized inspector type");
    // inspectors keep the data pointer: hold each distinct text for good
    void *data = nullptr;
    if (argc == 4) {
        // A std::set never moves its elements when it grows, so the pointers handed out stay
        // valid; in a vector, short strings would move with their text. The same text always gives
        // the same pointer, so repeated calls with it use no more memory.
        static std::set<std::string> datastrings;
        data = (void *)datastrings.insert(argv[3]).first->c_str();
    }
    TInspector *insp = app()->openInspector(obj, type, "", data);
    // An empty path tells the script that no inspector was opened; this is not reported as an
    // error.
    return setResult(interp, insp ? insp->windowPath() : "");
}

int inspectByName_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 4 && argc != 5)
        return fail(interp, WRONG_ARGCOUNT);
    int type = parseInspectorType(argv[3]);
    if (type < 0)
        return fail(interp, "unrecognized inspector type");
    // The visitor opens the windows while it walks the whole simulation. The command has no
    // result, so a script does not learn from it whether anything matched.
    cInspectByNameVisitor v(argv[1], argv[2], type, argc == 5 ? argv[4] : "");
    v.process(&simulation);
    return done(interp);
}

int supportedInspTypes_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    cObject *obj = objectArg(interp, argv[1]);
    if (!obj)
        return TCL_ERROR;
    std::vector<int> types;
    for (cArray::Iterator it(*inspectorfactories); !it.end(); it++) {
        cInspectorFactory *f = static_cast<cInspectorFactory *>(it());
        if (!f->canInspect(obj))
            continue;
        int t = f->inspectorTypeServed();
        // Several factories may serve the same type; it is listed once, at the place of the first
        // factory that accepts the object.
        if (std::find(types.begin(), types.end(), t) == types.end())
            types.push_back(t);
    }
    std::string out;
    for (int t : types)
        out += std::string("{") + insptypeNameFromCode(t) + "} ";
    return setResult(interp, out);
}

int inspectorType_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    const char *arg = argv[1];
    // Translates in both directions: "all" lists the names in the order of their codes, a number
    // gives its name, and a name gives its number. Both directions refuse what is outside the
    // known types.
    if (strcmp(arg, "all") == 0) {
        std::string out;
        for (int t = 0; t < NUM_INSPECTORTYPES; t++)
            out += std::string("{") + insptypeNameFromCode(t) + "} ";
        return setResult(interp, out);
    }
    if (isdigit((unsigned char)arg[0])) {
        int t = atoi(arg);
        if (t < 0 || t >= NUM_INSPECTORTYPES)
            return fail(interp, "unrecognized inspector type");
        return setResult(interp, insptypeNameFromCode(t));
    }
    int t = insptypeCodeFromName(arg);
    if (t < 0)
        return fail(interp, "unrecognized inspector type");
    return setResult(interp, std::to_string(t));
}

// The commands on one open inspector share the lookup.
template <int (*F)(Tcl_Interp *, TInspector *, int, const char **)>
int onInspector_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    TInspector *insp = inspectorByName(argv[1]);
    if (!insp)
        return fail(interp, WRONG_INSPECTORNAME);
    // The full word array goes along because a function may have to look the window up again by
    // its name, as writeBackInspector does.
    return F(interp, insp, argc, argv);
}

int updateInspector(Tcl_Interp *interp, TInspector *insp, int, const char **)
{
    // asked for: every widget is written again
    insp->forgetShownValues();
    insp->update();
    return done(interp);
}

// The pointer is replaced after applyEdits and must not be used from before it. Any step added
// between the edits and the second lookup has to respect this. If the window is gone, the command
// still succeeds, because the edits have been dealt with.
int writeBackInspector(Tcl_Interp *interp, TInspector *insp, int, const char **argv)
{
    insp->applyEdits();
    // a message box about a refused edit lets the user do anything meanwhile,
    // closing this window or rebuilding the network among it
    insp = inspectorByName(argv[1]);
    if (!insp)
        return done(interp);
    // an edit that was refused must not stay in its widget
    insp->forgetShownValues();
    insp->update();
    return done(interp);
}

int deleteInspector(Tcl_Interp *interp, TInspector *insp, int, const char **)
{
    // The inspector must not be touched after this call, which is why this handler reads nothing
    // from it for its answer.
    app()->deleteInspector(insp);
    return done(interp);
}

int markInspectorForDeletion(Tcl_Interp *interp, TInspector *insp, int, const char **)
{
    // Only sets the mark, so the inspector stays usable for code that is still working with it.
    // cvx_inspmarkedfordeletion reads the mark back.
    insp->scheduleClose();
    return TCL_OK;
}

int inspMarkedForDeletion(Tcl_Interp *interp, TInspector *insp, int, const char **)
{
    return setResult(interp, insp->isCloseScheduled() ? "1" : "0");
}

int hasDescriptor(Tcl_Interp *interp, TInspector *insp, int, const char **)
{
    cObject *obj = insp->inspectedObject();
    cStructDescriptor *desc = obj ? obj->createDescriptor() : nullptr;
    bool has = desc != nullptr;
    // The descriptor was made only to see whether there is one, and the caller owns it. Deleting
    // null is allowed, so no test is needed for objects without one.
    delete desc;
    return setResult(interp, has ? "1" : "0");
}

int updateInspectors_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 1)
        return fail(interp, WRONG_ARGCOUNT);
    app()->refreshInspectors();
    return done(interp);
}

int inspectorCommand_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc < 2)
        return fail(interp, WRONG_ARGCOUNT);
    TInspector *insp = inspectorByName(argv[1]);
    if (!insp)
        return fail(interp, WRONG_INSPECTORNAME);
    // Clears the result so that a handler which sets none does not return an old text. There is no
    // call of done afterwards, because the result and the return code of handleCommand are the
    // answer.
    Tcl_ResetResult(interp);
    // The command word and the window name are taken off: for "cvx_inspectorcommand .REF-3 redraw
    // x" the inspector sees two words, "redraw" and "x". The count may be 0 when only the window
    // name was given.
    return insp->handleCommand(interp, argc - 2, argv + 2);
}

//---- utilities

// Sets array(tag) to the list of the tag's arguments, for every tag.
void displayStringToArray(Tcl_Interp *interp, const cDisplayString &ds, const char *array)
{
    for (int k = 0; k < ds.getNumTags(); k++) {
        Tcl_Obj *args = Tcl_NewListObj(0, nullptr);
        for (int i = 0; i < ds.getNumArgs(k); i++)
            Tcl_ListObjAppendElement(interp, args, Tcl_NewStringObj(ds.getTagArg(k, i), -1));
        // Tag p with the arguments 100 and 50 becomes array(p) = {100 50}. The flags of 0 set the
        // variable in the scope of the calling script procedure. Elements from an earlier call
        // stay when the new string lacks their tag, so a script that uses the array again has to
        // unset it first.
        Tcl_SetVar2Ex(interp, array, ds.getTagName(k), args, 0);
    }
}

int displayString_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc < 3)
        return fail(interp, WRONG_ARGCOUNT);
    // The subcommand is the second word after the command name; the first is the display string
    // itself or, for ptrparse, an object reference. Each subcommand then checks its own word
    // count.
    const char *sub = argv[2];
    if (strcmp(sub, "parse") == 0) {
        if (argc != 4)
            return fail(interp, "wrong argcount for parse");
        cDisplayString ds(argv[1]);
        displayStringToArray(interp, ds, argv[3]);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (strcmp(sub, "ptrparse") == 0) {
        if (argc != 4)
            return fail(interp, "wrong argcount for ptrparse");
        // references name objects; the display string is the object's own
        cObject *obj = objectArg(interp, argv[1]);
        if (!obj)
            return TCL_ERROR;
        // Stays empty for a module or gate without a display string; the command then succeeds and
        // sets no array elements.
        cDisplayString ds;
        if (cModule *mod = dynamic_cast<cModule *>(obj)) {
            if (mod->hasDisplayString())
                ds = mod->displayString();
        }
        else if (cGate *gate = dynamic_cast<cGate *>(obj)) {
            if (gate->hasDisplayString())
                ds = gate->displayString();
        }
        else if (cMessage *msg = dynamic_cast<cMessage *>(obj))
            ds.parse(msg->displayString());
        else
            return fail(interp, "object has no display string");
        displayStringToArray(interp, ds, argv[3]);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (strcmp(sub, "getTagArg") == 0) {
        if (argc != 5)
            return fail(interp, "wrong argcount for getTagArg");
        cDisplayString ds(argv[1]);
        // The argument index counts from 0, and atoi also makes 0 of a text that is no number.
        return setResult(interp, ds.getTagArg(argv[3], atoi(argv[4])));
    }
    return fail(interp, "bad command");
}

int getStringHashCode_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 2)
        return fail(interp, WRONG_ARGCOUNT);
    // a signed 32-bit sum that wraps around
    uint32_t hash = 0;
    uint32_t i = 0;
    // Each character is scaled to a value from 0 to 255 and weighted with its position from 0, so
    // the order of the characters matters. For "abc" the terms are 0, 1 * 58 and 2 * 231, which
    // makes 520. Unsigned arithmetic keeps the wrapping well defined, and the cast below turns
    // sums from 2^31 up into negative numbers.
    for (const unsigned char *p = (const unsigned char *)argv[1]; *p; p++, i++)
        hash += i * ((*p * 173u) & 255u);
    char buf[32];
    snprintf(buf, sizeof(buf), "%ld", (long)(int32_t)hash);
    return setResult(interp, buf);
}

int hsbToRgb_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc < 2)
        return fail(interp, WRONG_ARGCOUNT);
    const char *hsb = argv[1];
    const char *const MALFORMED = "malformed HSB color, format is @hhssbb where h,s,b are hex digits";
    // The length is checked before the digits, so the loop and byteAt stay inside the string.
    if (hsb[0] != '@' || strlen(hsb) != 7)
        return fail(interp, MALFORMED);
    for (int i = 1; i < 7; i++)
        if (!isxdigit((unsigned char)hsb[i]))
            return fail(interp, MALFORMED);
    auto byteAt = [&](int k) {
        char two[3] = {hsb[k], hsb[k + 1], 0};
        return (int)strtol(two, nullptr, 16);
    };
    // Dividing by 256 and not 255 keeps all three below 1, so the hue never wraps around and the
    // last branch covers the rest of the circle.
    double h = byteAt(1) / 256.0, s = byteAt(3) / 256.0, b = byteAt(5) / 256.0;
    double red, green, blue;
    if (b == 0)
        red = green = blue = 0;
    else if (s == 0)
        red = green = blue = b;
    else {
        // p is the level of the weakest component. In each sixth of the hue circle one component
        // is at b, one at p, and the third moves linearly between them. For "@2affff" the hue is
        // 42/256, just under 1/6: red is at b, blue at p and green almost at b, which gives
        // "#fffb00".
        double p = b * (1 - s);
        if (h < 1.0 / 6) {
            red = b; blue = p; green = p + (b - p) * 6 * h;
        }
        else if (h < 1.0 / 3) {
            green = b; blue = p; red = b - (b - p) * 6 * (h - 1.0 / 6);
        }
        else if (h < 1.0 / 2) {
            green = b; red = p; blue = p + (b - p) * 6 * (h - 1.0 / 3);
        }
        else if (h < 2.0 / 3) {
            blue = b; red = p; green = b - (b - p) * 6 * (h - 1.0 / 2);
        }
        else if (h < 5.0 / 6) {
            blue = b; green = p; red = p + (b - p) * 6 * (h - 2.0 / 3);
        }
        else {
            red = b; green = p; blue = b - (b - p) * 6 * (h - 5.0 / 6);
        }
    }
    auto component = [](double c) {
        double v = c * 256;
        return (int)(v > 255 ? 255 : v);
    };
    char buf[16];
    snprintf(buf, sizeof(buf), "#%2.2x%2.2x%2.2x", component(red), component(green), component(blue));
    return setResult(interp, buf);
}

int colorizeImage_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 4)
        return fail(interp, "3 args expected");
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, argv[1]);
    if (!photo)
        return fail(interp, "image doesn't exist or is not a photo image");
    Tk_PhotoImageBlock block;
    Tk_PhotoGetImage(photo, &block);
    // The loop below reads and writes pixels through the block's offsets and steps on by its pixel
    // size; it is written for four bytes per pixel.
    if (block.pixelSize != 4)
        return fail(interp, "unsupported pixelsize in photo image");
    Tk_Window mainwin = Tk_MainWindow(interp);
    XColor *color = mainwin ? Tk_GetColor(interp, mainwin, Tk_GetUid(argv[2])) : nullptr;
    if (!color)
        return fail(interp, "invalid color");
    // X colors have 16 bits per component; the shift brings them to the 0 to 255 range of the
    // pixels. The values are copied so that the color can be freed before the weight is checked,
    // and no error path below has to free it.
    int rdest = color->red >> 8, gdest = color->green >> 8, bdest = color->blue >> 8;
    Tk_FreeColor(color);
    char *end;
    long weight = strtol(argv[3], &end, 10);
    // Rejects an empty text and trailing characters as well as numbers outside the range, before
    // any pixel is changed.
    if (end == argv[3] || *end || weight < 0 || weight > 100)
        return fail(interp, "colorizing weight is out of range, should be between 0 and 100");
    double w = weight / 100.0;
    auto clamp = [](double v) { return v < 0 ? 0 : v > 255 ? 255 : (int)v; };
    for (int y = 0; y < block.height; y++) {
        // Rows are reached through pitch, which may be larger than width times pixel size.
        unsigned char *pixel = block.pixelPtr + y * block.pitch;
        for (int x = 0; x < block.width; x++, pixel += block.pixelSize) {
            unsigned char &r = pixel[block.offset[0]];
            unsigned char &g = pixel[block.offset[1]];
            unsigned char &b = pixel[block.offset[2]];
            // The brightness of the pixel, with green counting most. It is taken from the old
            // values of all three components, so it has to be computed before any of them is
            // written through the references.
            int lum = (int)(0.2126 * r + 0.7152 * g + 0.0722 * b);
            // Mixes the old component with the target color scaled by brightness. At weight 100 a
            // brightness of 128 gives the target itself, and 192 with a target of 200 gives 300,
            // cut to 255. At weight 0 the pixel stays as it was. The alpha byte is left alone.
            int newr = clamp(lum * w * rdest / 128 + (1 - w) * r);
            int newg = clamp(lum * w * gdest / 128 + (1 - w) * g);
            int newb = clamp(lum * w * bdest / 128 + (1 - w) * b);
            r = (unsigned char)newr;
            g = (unsigned char)newg;
            b = (unsigned char)newb;
        }
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int patMatch_cmd(Tcl_Interp *interp, int argc, const char **argv)
{
    if (argc != 3)
        return fail(interp, WRONG_ARGCOUNT);
    cPatternMatcher matcher;
    // The pattern is the second argument and the text to test the first; the result is 1 or 0.
    matcher.setPattern(argv[2], true, true, true);
    return setResult(interp, matcher.matches(argv[1]) ? "1" : "0");
}

// Every command runs guarded: a kernel error becomes its error result.
template <CmdFunc F>
int guarded(ClientData, Tcl_Interp *interp, int argc, const char **argv)
{
    // Tcl may still hold the commands when no application exists, so this is tested on every call.
    if (!app())
        return fail(interp, "the graphical environment is not running");
    // An exception must not leave this function: the callers are C functions of Tcl, which cannot
    // be unwound reliably. The message is copied into the interpreter's result before the
    // exception object is destroyed.
    try {
        return F(interp, argc, argv);
    }
    catch (cException &e) {
        return fail(interp, e.message());
    }
    catch (std::exception &e) {
        return fail(interp, e.what());
    }
}

// One row of the registration table. The function has the type Tcl expects, with client data
// first, which guarded accepts and ignores.
struct CommandEntry {
    const char *name;
    Tcl_CmdProc *func;
};

// Puts the guard around the handler, so no command can be entered in the table through this macro
// without it. A handler whose template list contains a comma would be split into two macro
// arguments.
#define CMD(name, f) {name, guarded<f>}

// The last row with null pointers ends the table; the loops below have no count and would run past
// the array without it. A new command needs its handler above and one row before the end.
const CommandEntry commands[] = {
    // simulation control
    CMD("cvx_newnetwork", newNetwork_cmd),
    CMD("cvx_newrun", newRun_cmd),
    CMD("cvx_rebuild", rebuild_cmd),
    CMD("cvx_onestep", oneStep_cmd),
    CMD("cvx_run", run_cmd),
    CMD("cvx_onestepinmodule", oneStepInModule_cmd),
    CMD("cvx_set_run_mode", setRunMode_cmd),
    CMD("cvx_set_run_until", setRunUntil_cmd),
    CMD("cvx_set_run_until_module", setRunUntilModule_cmd),
    CMD("cvx_stopsimulation", stopSimulation_cmd),
    CMD("cvx_simulationisstopping", simulationIsStopping_cmd),
    CMD("cvx_finish_simulation", finishSimulation_cmd),
    CMD("cvx_start_all", startAll_cmd),
    CMD("cvx_exitcorvex", exitCorvex_cmd),
    CMD("cvx_createsnapshot", createSnapshot_cmd),
    CMD("cvx_getsimulationstate", getSimulationState_cmd),
    CMD("cvx_getrunnumber", getRunNumber_cmd),
    CMD("cvx_getnetworktype", getNetworkType_cmd),
    // configuration, files and options
    CMD("cvx_getinisectionnames", getIniSectionNames_cmd),
    CMD("cvx_getinientryasstring", getIniEntryAsString_cmd),
    CMD("cvx_getfilename", getFileName_cmd),
    CMD("cvx_getsimoption", getSimOption_cmd),
    CMD("cvx_setsimoption", setSimOption_cmd),
    CMD("cvx_loadlib", loadLib_cmd),
    CMD("cvx_loadnedfile", loadNedFile_cmd),
    // object queries
    CMD("cvx_object_nullpointer", objectNullPointer_cmd),
    CMD("cvx_object_simulation", objectGetter_cmd<getSimulationObj>),
    CMD("cvx_object_systemmodule", objectGetter_cmd<getSystemModule>),
    CMD("cvx_object_messagequeue", objectGetter_cmd<getMessageQueue>),
    CMD("cvx_object_networks", objectGetter_cmd<getNetworks>),
    CMD("cvx_object_moduletypes", objectGetter_cmd<getModuleTypes>),
    CMD("cvx_object_channeltypes", objectGetter_cmd<getChannelTypes>),
    CMD("cvx_object_functions", objectGetter_cmd<getFunctions>),
    CMD("cvx_object_classes", objectGetter_cmd<getClasses>),
    CMD("cvx_getobjectfullname", getObjectFullName_cmd),
    CMD("cvx_getobjectfullpath", getObjectFullPath_cmd),
    CMD("cvx_getobjectclassname", getObjectClassName_cmd),
    CMD("cvx_getobjectinfostring", getObjectInfoString_cmd),
    CMD("cvx_getobjectbaseclass", getObjectBaseClass_cmd),
    CMD("cvx_getobjectid", getObjectId_cmd),
    CMD("cvx_getobjectfield", getObjectField_cmd),
    CMD("cvx_getchildobjects", getChildObjects_cmd),
    CMD("cvx_getnumchildobjects", getNumChildObjects_cmd),
    CMD("cvx_haschildobjects", hasChildObjects_cmd),
    CMD("cvx_getsubobjects", getSubObjects_cmd),
    CMD("cvx_getsubobjectsfilt", getSubObjectsFilt_cmd),
    CMD("cvx_modulebypath", moduleByPath_cmd),
    CMD("cvx_getmodulepar", getModulePar_cmd),
    CMD("cvx_setmodulepar", setModulePar_cmd),
    CMD("cvx_fesmsgs", fesMsgs_cmd),
    CMD("cvx_sortfesandgetrange", sortFesAndGetRange_cmd),
    CMD("cvx_msgarrtimefromnow", msgArrTimeFromNow_cmd),
    // inspectors
    CMD("cvx_inspect", inspect_cmd),
    CMD("cvx_inspectbyname", inspectByName_cmd),
    CMD("cvx_supported_insp_types", supportedInspTypes_cmd),
    CMD("cvx_inspectortype", inspectorType_cmd),
    CMD("cvx_updateinspector", onInspector_cmd<updateInspector>),
    CMD("cvx_writebackinspector", onInspector_cmd<writeBackInspector>),
    CMD("cvx_deleteinspector", onInspector_cmd<deleteInspector>),
    CMD("cvx_markinspectorfordeletion", onInspector_cmd<markInspectorForDeletion>),
    CMD("cvx_inspmarkedfordeletion", onInspector_cmd<inspMarkedForDeletion>),
    CMD("cvx_updateinspectors", updateInspectors_cmd),
    CMD("cvx_inspectorcommand", inspectorCommand_cmd),
    CMD("cvx_hasdescriptor", onInspector_cmd<hasDescriptor>),
    // utilities
    CMD("cvx_displaystring", displayString_cmd),
    CMD("cvx_getstringhashcode", getStringHashCode_cmd),
    CMD("cvx_hsb_to_rgb", hsbToRgb_cmd),
    CMD("cvx_colorizeimage", colorizeImage_cmd),
    CMD("cvx_patmatch", patMatch_cmd),
    {nullptr, nullptr},
};

}  // namespace

void createTkCommands(Tcl_Interp *interp)
{
    // The commands carry no client data and no delete function, since the handlers find their
    // application through getTkApp. Registering a name that already exists in the interpreter
    // replaces the old command.
    for (const CommandEntry *c = commands; c->name; c++)
        Tcl_CreateCommand(interp, c->name, c->func, nullptr, nullptr);
}

// For the tests: the names of all registered commands.
int numTkCommands()
{
    // Counts the table itself, without its end row, and so needs no interpreter.
    int n = 0;
    for (const CommandEntry *c = commands; c->name; c++)
        n++;
    return n;
}
