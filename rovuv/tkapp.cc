/*
 * Runs simulations behind a Tcl/Tk window and keeps its labels, logs and inspector windows in step
 * with the kernel. setup() starts the interpreter and its scripts, run() then serves Tk events
 * until an exit request or a signal, and shutdown() closes the windows and deletes the network.
 * Stepping and running go through beginExecution(), a guarded body that turns exceptions into a
 * value of simstate, and endExecution(). Commands can arrive from Tk events in the middle of a
 * run, so simstate decides what is allowed, and the run mode and limits are members the loops read
 * again. While a run lasts, log text is gathered and inserted in batches.
 */
#include "rovuv/tkapp.h"

#include <tk.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "envir/appreg.h"
#include "envir/arglist.h"
#include "envir/installdirs.h"
#include "envir/resultmanagers.h"
#include "rovuv/graphicalmodwindow.h"
#include "rovuv/inspector.h"
#include "rovuv/inspectorfactory.h"
#include "rovuv/modinspectors.h"
#include "rovuv/tkutil.h"
#include "sim/cconfiguration.h"
#include "sim/ccomponenttype.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cmodule.h"
#include "sim/cscheduler.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"

// The environment scripts, built in by CMake from rovuv/scripts (tkscripts.cc).
extern unsigned char rovuv_script_block[];
extern const unsigned long rovuv_script_block_size;

// In every program that links it, the graphical interface is the default.
Register_CorvexApp("Rovuv", TCorvexTkApp, 20, "graphical user interface");

void createTkCommands(Tcl_Interp *interp);

bool TCorvexTkApp::exitrequested = false;
volatile bool TCorvexTkApp::externalstop_flag = false;

TCorvexTkApp *getTkApp()
{
    // Gives null when the running application is of another type or there is none, so a caller has
    // to test the result.
    return dynamic_cast<TCorvexTkApp *>(ev.app);
}

TCorvexTkApp::TCorvexTkApp(ArgList *args, cConfiguration *config) : TCorvexApp(args, config)
{
    // Both flags are static and so outlive one application object. A value left over from an
    // earlier object would, for exitrequested, end the loop of run() before it handled an event.
    exitrequested = false;
    externalstop_flag = false;
}

TCorvexTkApp::~TCorvexTkApp()
{
    // The inspectors are deleted while the interpreter still exists. The list itself is walked
    // here, so the destructor of an inspector must not remove entries from it.
    for (TInspector *insp : inspectors)
        delete insp;
    inspectors.clear();
    outputwindows.clear();
    // scrollToEndLater() registers the idle callback when the first name enters pendingscrolls, so
    // a set that is not empty means a callback is waiting with this object as its data. Left in
    // place, it would run on a destroyed object.
    if (!pendingscrolls.empty())
        Tcl_CancelIdleCall(scrollLogsToEnd, this);
    // The pointer is null when startTk() failed or was not reached.
    if (interp) {
        Tcl_DeleteInterp(interp);
        interp = nullptr;
    }
    TclObjectRefs::clear();
}

//---- options

// The [Rovuv] options are strict, as the shell's own: a value that is not a
// valid bool, number or time is an error naming the entry.
static bool readBool(cConfiguration *cfg, const char *key, bool defaultval)
{
    const char *text = cfg->getAsString("Rovuv", key, nullptr);
    if (!text)
        return defaultval;
    // The text counts up to its first blank or tab, so "yes please" reads as true. The comparison
    // is case-sensitive: "True" ends in the error below, and so does an empty value.
    std::string word;
    for (const char *s = text; *s && *s != ' ' && *s != '\t'; s++)
        word += *s;
    if (word == "yes" || word == "true" || word == "on" || word == "1")
        return true;
    if (word == "no" || word == "false" || word == "off" || word == "0")
        return false;
    throw cRuntimeError("Configuration error: [Rovuv] %s=%s is not a valid bool value, use true/false, on/off, yes/no or 1/0 (%s)",
                        key, text, cfg->getLocation("Rovuv", key).c_str());
}

// Returns defaultval, unchecked, when the entry is absent. Otherwise the whole text must be one
// number of at least minval, with nothing but blanks or tabs after it.
static long readInt(cConfiguration *cfg, const char *key, long defaultval, long minval)
{
    const char *text = cfg->getAsString("Rovuv", key, nullptr);
    if (!text)
        return defaultval;
    char *end;
    // Base 0 lets the prefix choose the notation: "0x10" is 16 and "010" is 8.
    long value = strtol(text, &end, 0);
    while (*end == ' ' || *end == '\t')
        end++;
    // end equal to text means that no digit was found, as with an empty value; a character left at
    // end means text after the number, as in "50ms".
    if (end == text || *end || value < minval)
        throw cRuntimeError("Configuration error: [Rovuv] %s=%s is not a valid number (%s)", key, text,
                            cfg->getLocation("Rovuv", key).c_str());
    return value;
}

static double readTime(cConfiguration *cfg, const char *key, double defaultval)
{
    // An absent entry returns here, so the sign test below applies to configured values and not to
    // the default.
    if (!cfg->exists("Rovuv", key))
        return defaultval;
    double t = cfg->getAsTime("Rovuv", key, defaultval);
    if (t < 0)
        throw cRuntimeError("Configuration error: [Rovuv] %s=%s is not a valid time (%s)", key,
                            cfg->getAsString("Rovuv", key, ""), cfg->getLocation("Rovuv", key).c_str());
    return t;
}

// Confines a speed to the range 0 to 3: -1 gives 0, 1.5 stays, 7 gives 3. The first test is
// written as a negation because a comparison with NaN is false, which sends NaN to 0.
static double clampSpeed(double speed)
{
    if (!(speed >= 0))  // NaN too
        return 0;
    return speed > 3 ? 3 : speed;
}

void TCorvexTkApp::readOptions()
{
    TCorvexApp::readOptions();
    cConfiguration *cfg = getConfig();

    opt_extrastack_kb = (unsigned)readInt(cfg, "extra-stack-kb", 48, 0);
    // A run given on the command line wins over default-run, which is then not even read, so a bad
    // value there raises no error.
    if (argList()->argGiven('r')) {
        const char *r = argList()->argValue('r');
        if (!r)
            throw cRuntimeError("Option -r needs a run number");
        opt_default_run = atoi(r);
    }
    else
        opt_default_run = (int)readInt(cfg, "default-run", 0, LONG_MIN);
    // Seconds become whole milliseconds, rounded to the nearest: 0.3 gives 300.5, which the cast
    // cuts to 300. Without the added half, a product just below a whole number would lose a
    // millisecond.
    opt_stepdelay = (unsigned long)(readTime(cfg, "slowexec-delay", 0.3) * 1000 + 0.5);
    // The minimum of 1 for both update frequencies matters because the run loops divide by them.
    opt_updatefreq_fast = (unsigned)readInt(cfg, "update-freq-fast", 50, 1);
    opt_updatefreq_express = (unsigned)readInt(cfg, "update-freq-express", 10000, 1);
    opt_bkpts_enabled = readBool(cfg, "breakpoints-enabled", true);
    opt_animation_enabled = readBool(cfg, "animation-enabled", true);
    opt_nexteventmarkers = readBool(cfg, "next-event-markers", true);
    opt_senddirect_arrows = readBool(cfg, "senddirect-arrows", true);
    opt_anim_methodcalls = readBool(cfg, "anim-methodcalls", true);
    opt_methodcalls_delay = (unsigned long)(readTime(cfg, "methodcalls-delay", 0.2) * 1000 + 0.5);
    opt_animation_msgnames = readBool(cfg, "animation-msgnames", true);
    opt_animation_msgclassnames = readBool(cfg, "animation-msgclassnames", true);
    opt_animation_msgcolors = readBool(cfg, "animation-msgcolors", true);
    opt_penguin_mode = readBool(cfg, "penguin-mode", false);
    opt_showlayouting = readBool(cfg, "show-layouting", false);
    opt_bubbles = readBool(cfg, "show-bubbles", true);
    // Text that is not a number is an error, and here even a trailing blank counts as such, unlike
    // in readInt(). A number out of range is accepted and clamped.
    if (cfg->exists("Rovuv", "animation-speed")) {
        const char *text = cfg->getAsString("Rovuv", "animation-speed", "");
        char *end;
        double speed = strtod(text, &end);
        if (end == text || *end)
            throw cRuntimeError("Configuration error: [Rovuv] animation-speed=%s is not a valid number (%s)", text,
                                cfg->getLocation("Rovuv", "animation-speed").c_str());
        opt_animation_speed = clampSpeed(speed);
    }
    else
        opt_animation_speed = 1.5;
    opt_print_banners = readBool(cfg, "print-banners", true);
    opt_use_mainwindow = readBool(cfg, "use-mainwindow", true);
    opt_expressmode_autoupdate = readBool(cfg, "expressmode-autoupdate", true);
    opt_bitmap_path = cfg->getAsFilename("Rovuv", "bitmap-path", "").c_str();
    opt_plugin_path = cfg->getAsFilename("Rovuv", "plugin-path", "").c_str();
    // Zero switches trimming off, see countLogLines().
    opt_log_max_lines = readInt(cfg, "log-max-lines", 50000, 0);
}

void TCorvexTkApp::readPerRunOptions(int run_nr)
{
    TCorvexApp::readPerRunOptions(run_nr);
}

void TCorvexTkApp::printInterfaceHelp()
{
    ev << "Rovuv-specific options:\n";
    ev << "  -r <run>      Set up the given run, specified in a [Run n] section of\n";
    ev << "                the ini file.\n";
    ev << "\n";
}

//---- start-up

static int xErrorHandler(ClientData, XErrorEvent *e)
{
    fprintf(stderr, "X protocol error: ");
    fprintf(stderr, "error=%d request=%d minor=%d\n", e->error_code, e->request_code, e->minor_code);
    // Zero tells Tk that the error has been dealt with, so it is not passed on to other handlers
    // and the program goes on.
    return 0;
}

void TCorvexTkApp::setup()
{
    TCorvexApp::setup();
    // The base set-up can leave the application uninitialized; no window is opened then.
    if (!initialized)
        return;

    const char *envpath = getenv("CORVEX_BITMAP_PATH");
    // the installation's images after those of the working directory
    std::string icondir = corvexIconDirectory();
    // The environment variable replaces the default list, while the configured path goes in front
    // of whichever list applies. With the option "img" and no variable the result is
    // "img;./bitmaps", followed by the icon directory if there is one. Both paths have to be
    // complete before startTk(), which hands them to the scripts.
    std::string path = envpath ? envpath : icondir.empty() ? std::string("./bitmaps") : "./bitmaps;" + icondir;
    if (!opt_bitmap_path.empty())
        path = std::string(opt_bitmap_path.c_str()) + ";" + path;
    bitmap_path = path.c_str();

    envpath = getenv("CORVEX_PLUGIN_PATH");
    path = envpath ? envpath : "./plugins";
    if (!opt_plugin_path.empty())
        path = std::string(opt_plugin_path.c_str()) + ";" + path;
    plugin_path = path.c_str();

    // With initialized cleared, run() returns 1 at once and shutdown() does nothing.
    if (!startTk()) {
        initialized = false;
        return;
    }

    // a stack overflow in activity() names the key that adds to every coroutine stack
    FatalSignals::setExtraStackKey("[Rovuv] extra-stack-kb");

    // "Proc <procId>/<numPartitions> - " in a parallel run (set by the base set-up)
    windowtitleprefix = titlePrefix();
}

// Builds the interpreter in the order its parts depend on each other: Tcl, Tk, the main window's
// properties, the C++ commands and variables, then the scripts that can use them. On each failure
// the interpreter is deleted and interp set back to null, which the other methods test before they
// touch Tk.
bool TCorvexTkApp::startTk()
{
    char **argv = argList()->argVector();
    Tcl_FindExecutable(argv && argv[0] ? argv[0] : "corvex");
    interp = Tcl_CreateInterp();

    if (Tcl_Init(interp) == TCL_ERROR) {
        fprintf(stderr, "Tcl_Init failed: %s\n", Tcl_GetStringResult(interp));
        Tcl_DeleteInterp(interp);
        interp = nullptr;
        return false;
    }
    if (Tk_Init(interp) == TCL_ERROR) {
        fprintf(stderr, "Tk_Init failed: %s\n", Tcl_GetStringResult(interp));
        Tcl_DeleteInterp(interp);
        interp = nullptr;
        return false;
    }
    // Registers Tk as a package linked into the program, so that a further interpreter can load it
    // without a library file.
    Tcl_StaticPackage(interp, "Tk", Tk_Init, Tk_SafeInit);

    Tk_Window mainwin = Tk_MainWindow(interp);
    Tk_SetAppName(mainwin, "corvex");
    Tk_SetClass(mainwin, "Corvex");
    // The three -1 values match every error code, request and minor code, so each X error on this
    // display comes to xErrorHandler().
    Tk_CreateErrorHandler(Tk_Display(mainwin), -1, -1, -1, xErrorHandler, nullptr);
    Tk_GeometryRequest(mainwin, 200, 200);

    createTkCommands(interp);

    Tcl_SetVar(interp, "CORVEX_BITMAP_PATH", bitmap_path.c_str(), TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "CORVEX_PLUGIN_PATH", plugin_path.c_str(), TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "CORVEX_RELEASE", "corvex-3.3", TCL_GLOBAL_ONLY);

    // The block is kept complemented so that the scripts are not plain text
    // in the program file; it is restored once, in place.
    static bool restored = false;
    // The flag is static because the block is global: a second start in the same process would
    // otherwise complement the bytes again and hand Tcl the unreadable form.
    if (!restored) {
        for (unsigned long i = 0; i < rovuv_script_block_size; i++)
            rovuv_script_block[i] = (unsigned char)~rovuv_script_block[i];
        restored = true;
    }
    // The length is passed along, so the block needs no terminating zero. start_rovuv is evaluated
    // after the block has succeeded, and an error in either ends the start the same way.
    if (Tcl_EvalEx(interp, (const char *)rovuv_script_block, (int)rovuv_script_block_size, TCL_EVAL_GLOBAL) == TCL_ERROR ||
        Tcl_EvalEx(interp, "start_rovuv", -1, TCL_EVAL_GLOBAL) == TCL_ERROR) {
        fflush(stdout);
        fprintf(stderr, "\n<!> Error starting Rovuv: %s\n", Tcl_GetStringResult(interp));
        fflush(stderr);
        Tcl_DeleteInterp(interp);
        interp = nullptr;
        return false;
    }
    return true;
}

int TCorvexTkApp::run()
{
    // A failed start ends with code 1. Otherwise the result is 0 for a normal exit, or the exit
    // code belonging to the signal that ended the loop.
    if (!initialized || !interp)
        return 1;
    // Ctrl-C, a batch system's SIGTERM, a closed terminal's SIGHUP: the
    // waiting event loop wakes up through the signal's file descriptor
    InterruptSignals::install();
    int wakeupfd = InterruptSignals::wakeupFd();
    // A negative descriptor means there is none to watch; the loop then sees a signal when
    // Tcl_DoOneEvent() next returns.
    if (wakeupfd >= 0)
        Tcl_CreateFileHandler(wakeupfd, TCL_READABLE, interruptArrived, this);
    TCL_EVAL(interp, "startup_commands");
    // the main window gone counts as a request to exit
    while (!exitrequested && !InterruptSignals::pending() && Tk_GetNumMainWindows() > 0)
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
    // interruptArrived() may have removed the handler already. Tcl ignores a removal when no
    // handler is set, so both places can do it.
    if (wakeupfd >= 0)
        Tcl_DeleteFileHandler(wakeupfd);
    if (InterruptSignals::pending()) {
        reportInterrupt();
        return InterruptSignals::exitCode();
    }
    return 0;
}

void TCorvexTkApp::interruptArrived(ClientData data, int)
{
    TCorvexTkApp *app = (TCorvexTkApp *)data;
    // the descriptor stays readable: watching it any longer would spin
    Tcl_DeleteFileHandler(InterruptSignals::wakeupFd());
    // dialogs waiting for an answer give up, so that the loops can end
    if (app->interp)
        TCL_EVAL(app->interp, "rovuv_interrupted");
}

void TCorvexTkApp::reportInterrupt()
{
    if (interruptreported)
        return;
    // Set before anything below can fail or lead back here, so that the report and the closing of
    // the run happen once.
    interruptreported = true;
    ev.flushlastline();
    fflush(stdout);
    const char *sig = signalName(InterruptSignals::pending());
    // These are the states in which a run is still open. With no network, after an error or after
    // finish() there is nothing left to close, and the shorter message below is enough.
    bool runopen = simstate == SIM_NEW || simstate == SIM_RUNNING || simstate == SIM_READY || simstate == SIM_BUSY;
    if (runopen) {
        // seconds with up to nine decimals, as precise as the time needs
        char t[64];
        snprintf(t, sizeof(t), "%.9f", (double)simulation.simTime());
        char *end = t + strlen(t);
        // Strips the zeros and then a bare point: "2.500000000" becomes "2.5", and "3.000000000"
        // becomes "3." and then "3". The format always writes a decimal point, so the loop stops
        // there at the latest and cannot eat the zeros of "100".
        while (end[-1] == '0')
            *--end = '\0';
        if (end[-1] == '.')
            end[-1] = '\0';
        fprintf(stderr, "Run %d interrupted by signal %s at event #%ld, t=%s\n", simulation.runNumber(), sig,
                simulation.eventNumber(), t);
        // as after an error: no finish(), but the result files are closed
        simstate = SIM_ERROR;
        try {
            endRun();
        }
        catch (cException &e) {
            displayError(&e);
        }
    }
    else
        fprintf(stderr, "Interrupted by signal %s\n", sig);
    fflush(stderr);
}

void TCorvexTkApp::shutdown()
{
    if (!initialized)
        return;
    // Takes the front element anew each time instead of walking the list, because deleting one
    // inspector may remove others. Each is taken off the list before it is deleted, so no lookup
    // can find a window that is half gone.
    while (!inspectors.empty()) {
        TInspector *insp = inspectors.front();
        forgetInspector(insp);
        delete insp;
    }
    // An error while the modules are destroyed is shown and then dropped, so that the base class
    // still gets its shutdown.
    try {
        simulation.deleteNetwork();
    }
    catch (cException &e) {
        displayError(&e);
    }
    TCorvexApp::shutdown();
}

//---- evaluation helpers

// What "update" does, without its round trip to the X server (XSync) at the
// end: events already queued are handled, windows redrawn, and what the
// X server sends meanwhile is read at the next call. In express mode a
// refresh is due every few milliseconds, and under load the round trip
// alone took longer than the thousands of events between two refreshes.
//
// At the refresh points of the run loops the redrawing (Tk does it in idle
// callbacks) is also left out when the last one was less than 40 ms ago:
// input is handled at once, the screen follows 25 times a second, and the
// labels are not drawn hundreds of times a second (each costs about 0.06 ms
// with anti-aliased text on a software X server).
void TCorvexTkApp::processTkEvents(bool mayDeferRedraw)
{
    if (!interp)
        return;
    typedef std::chrono::steady_clock Clock;
    Clock::time_point now = Clock::now();
    // A look for Tk events is a round trip to Tcl's notifier thread (two
    // thread switches, 0.1-0.3 ms on a busy machine), while an express run
    // reaches a refresh point every millisecond or so: an unwatched run
    // looks a hundred times a second, which is still at once for a person.
    if (mayDeferRedraw && !animating && now - lasttkevents < std::chrono::milliseconds(10))
        return;
    // The early return above leaves this time alone, so the 10 ms run from the last real look.
    // With calls at 0, 4, 8 and 12 ms, those at 0 and 12 look for events.
    lasttkevents = now;
    // what the events wrote is shown before anything the user does adds to it
    flushLogs();
    // TCL_DONT_WAIT makes Tcl_DoOneEvent() return 0 once nothing is ready, which ends the loop
    // below. Dropping the idle events leaves the redraws queued: with looks at 12, 24, 36 and 48
    // ms after a redraw, the first three handle input and the fourth also draws.
    int flags = TCL_ALL_EVENTS | TCL_DONT_WAIT;
    if (mayDeferRedraw && now - lastredraw < std::chrono::milliseconds(40))
        flags &= ~TCL_IDLE_EVENTS;
    else
        lastredraw = now;
    while (Tcl_DoOneEvent(flags)) {
    }
    // The events just handled may have opened or closed the message window, so
    // messageWindowExists() has to look again.
    messagewindowknown = -1;
}

int TCorvexTkApp::eval(const TclScript &script, const char *file, int line)
{
    if (!interp)
        return TCL_ERROR;
    return tclEvalReported(interp, script.c_str(), file, line);
}

void TCorvexTkApp::messageBox(const char *title, const char *text, const char *icon)
{
    TclScript s("messagebox ");
    s.word(title) << " ";
    s.word(text) << " ";
    s.word(icon) << " ok";
    TKAPP_EVAL(this, s);
}

//---- networks and runs

bool TCorvexTkApp::checkNotRunning(const char *what)
{
    // Returns true when the action may go ahead. The run loops handle Tk events, so a menu command
    // can arrive while an event loop is still on the stack; replacing the network then would pull
    // the modules from under it. SIM_BUSY is the same situation inside idle().
    if (simstate != SIM_RUNNING && simstate != SIM_BUSY)
        return true;
    std::string text = std::string("Cannot ") + what + " while the simulation is running: stop it first.";
    messageBox("Warning", text.c_str(), "warning");
    return false;
}

void TCorvexTkApp::deleteNetwork()
{
    // Does nothing without a network, and simstate then keeps its value. Otherwise the run is
    // ended first, while its modules still exist. An exception from either call goes to the
    // caller, with simstate not yet changed.
    if (!simulation.systemModule())
        return;
    endRun();
    simulation.deleteNetwork();
    simstate = SIM_NONET;
}

void TCorvexTkApp::clearWindows()
{
    TCL_EVAL(interp, "clear_windows");
    loglinecounts.clear();
    // Waiting bubbles are kept by module id, and an id of the old network could name a different
    // module in the new one.
    pendingbubbles.clear();
}

void TCorvexTkApp::showNewNetwork()
{
    // Nothing is animated until a step or a run switches this on again.
    animating = false;
    updateNetworkRunDisplay();
    updateFingerprintDisplay();
    updateNextModuleDisplay();
    updateSimtimeDisplay();
    refreshInspectors();
}

void TCorvexTkApp::openNetwork(const char *networkname)
{
    if (!checkNotRunning("set up a network"))
        return;
    // The name is looked up before anything is deleted, so a wrong one leaves the present network
    // as it is.
    cNetworkType *network = findNetwork(networkname);
    if (!network) {
        std::string text = std::string("Network '") + networkname + "' not found.";
        messageBox("Confirm", text.c_str());
        return;
    }
    try {
        deleteNetwork();
        clearWindows();
        readPerRunOptions(0);
        // Name and run number are stored before the set-up, which may throw, so that
        // rebuildNetwork() can try the same network again after a failure.
        lastnetworkname = network->name();
        lastrunnumber = 0;
        simulation.setupNetwork(network, 0);
        startRun();
        simstate = SIM_NEW;
    }
    catch (cException &e) {
        // An error does not leave the method: the state becomes SIM_ERROR and the displays below
        // are still brought up to date.
        displayError(&e);
        simstate = SIM_ERROR;
    }
    showNewNetwork();
}

void TCorvexTkApp::openRun(int runnumber)
{
    if (!checkNotRunning("set up a run"))
        return;
    try {
        deleteNetwork();
        // Stored before the steps that may fail, so that rebuildNetwork() returns to this run. Its
        // options are read next, ahead of the question which network it uses.
        lastrunnumber = runnumber;
        readPerRunOptions(runnumber);
        cNetworkType *network = findNetwork(networkName());
        if (!network) {
            std::string text = std::string("Network '") + networkName() + "' not found.";
            messageBox("Confirm", text.c_str());
            return;
        }
        clearWindows();
        lastnetworkname = network->name();
        simulation.setupNetwork(network, runnumber);
        startRun();
        simstate = SIM_NEW;
    }
    catch (cException &e) {
        displayError(&e);
        simstate = SIM_ERROR;
    }
    showNewNetwork();
}

void TCorvexTkApp::rebuildNetwork()
{
    if (!checkNotRunning("rebuild the network"))
        return;
    // A number of 0 means the last network was opened by name and not as a configured run. The
    // type of the present network is preferred; the stored name serves when there is none, for
    // instance after a failed set-up.
    if (lastrunnumber <= 0) {
        const char *name = simulation.networkType() ? simulation.networkType()->name() : lastnetworkname.c_str();
        if (name && *name) {
            std::string copy = name;  // the network type goes away while the old network is deleted
            openNetwork(copy.c_str());
        }
        else
            messageBox("Confirm", "Choose File|New Network or File|New Run.");
    }
    else
        openRun(lastrunnumber);
    // The old network's windows closed with its modules, so the new top module gets a fresh one.
    // After a failed set-up there may be no such module.
    if (cModule *sysmod = simulation.systemModule())
        openInspector(sysmod, INSP_DEFAULT);
}

void TCorvexTkApp::setSimulationRunUntil(simtime_t until_time, long until_event)
{
    // Also takes effect on a run in progress, since both loops compare these members after every
    // event. Zero or less means no limit.
    rununtil_time = until_time;
    rununtil_event = until_event;
}

//---- running

bool TCorvexTkApp::beginExecution()
{
    // Opens the stretch that endExecution() closes; the two have to be called in pairs. In
    // between, appendToLog() collects text instead of inserting it, and SIM_RUNNING makes
    // checkNotRunning() refuse commands that would start a second run or replace the network.
    logbatching = true;
    messagewindowknown = -1;
    TCL_EVAL(interp, ".statusbar.nextlabel config -text {Running...}");
    clearPerformanceDisplay();
    updateSimtimeDisplay();
    simstate = SIM_RUNNING;
    startClock();
    if (simulation.scheduler())
        simulation.scheduler()->executionResumed();
    return true;
}

void TCorvexTkApp::endExecution()
{
    // The collected text goes out before batching is switched off: a line written straight to the
    // widget would otherwise land ahead of older ones.
    flushLogs();
    logbatching = false;
    // express mode may have ended by an exception
    ev.disable_tracing = false;
    stopClock();
    // Used-up stop requests are cleared here so that they do not end the next run after its first
    // event.
    stopsimulation_flag = false;
    externalstop_flag = false;
}

// Runs the body; a kernel error or termination sets the state and is shown.
template <class F>
static void executeGuarded(TCorvexTkApp *app, int &simstate, F body)
{
    // Each handler turns tracing back on, since an express run leaves it off, and sets the final
    // state before anything is shown. SIM_TERMINATED makes the callers go on to
    // finishSimulation(), whereas after SIM_ERROR finish() is not called. When nothing is thrown,
    // the body itself has to set the state.
    try {
        body();
    }
    catch (cTerminationException &e) {
        ev.disable_tracing = false;
        simstate = TCorvexTkApp::SIM_TERMINATED;
        app->stoppedWithTerminationException(&e);
        app->displayMessage(&e);
    }
    catch (cException &e) {
        ev.disable_tracing = false;
        simstate = TCorvexTkApp::SIM_ERROR;
        app->stoppedWithException(&e);
        app->displayError(&e);
    }
    catch (std::exception &e) {
        ev.disable_tracing = false;
        // The text goes in as an argument of "%s", so a percent sign in it is not taken for a
        // format.
        cRuntimeError err("%s", e.what());
        simstate = TCorvexTkApp::SIM_ERROR;
        app->stoppedWithException(&err);
        app->displayError(&err);
    }
}

void TCorvexTkApp::stepOneEvent()
{
    // after an interrupt the application is closing: nothing more runs
    if (!checkNotRunning("step") || InterruptSignals::pending())
        return;
    // The flags are set before the guarded body because the event itself can read or change them:
    // a breakpoint sets the first, and a message sent looks at the second.
    breakpointhit_flag = false;
    animating = true;
    beginExecution();
    executeGuarded(this, simstate, [this] {
        // a module resumed at a pause point inside activity() is no new event
        const bool resuming = simulation.resumeModule() != nullptr;
        cSimpleModule *mod = simulation.selectNextModule();
        // There may be no module to run, for instance when no events are left. The step then
        // changes nothing but still ends in SIM_READY.
        if (mod) {
            if (fingerprintEnabled() && !resuming)
                eventFingerprint().addEvent(simulation.simTime(), mod);
            if (opt_print_banners)
                printEventBanner(mod);
            simulation.doOneEvent(mod);
            ev.flushlastline();
        }
        // Reached when the event threw nothing; an exception skips this and the flushing, and
        // executeGuarded() chooses the state.
        simstate = SIM_READY;
        if (outvectmgr)
            outvectmgr->flush();
        if (outscalarmgr)
            outscalarmgr->flush();
    });
    endExecution();
    // finishSimulation() must come after endExecution() and the change of state, because it
    // refuses to work on a running simulation. It also updates the fingerprint itself, with the
    // check against the expected value, hence the else.
    if (simstate == SIM_TERMINATED)
        finishSimulation();
    else
        updateFingerprintDisplay();
    updateSimtimeDisplay();
    updateNextModuleDisplay();
    refreshInspectors();
}

void TCorvexTkApp::runEvents(int mode, simtime_t until_time, long until_event, cModule *until_module)
{
    if (!checkNotRunning("start a run") || InterruptSignals::pending())
        return;
    // Mode and limits are members and not arguments of the loops, so that a command handled by
    // processTkEvents() can change them while the run goes on.
    runmode = mode;
    rununtil_time = until_time;
    rununtil_event = until_event;
    rununtil_module = until_module;
    breakpointhit_flag = false;
    stopsimulation_flag = false;

    beginExecution();
    executeGuarded(this, simstate, [this] {
        processTkEvents();
        bool cont = true;
        // A loop returns true when the mode has changed and the other one should take over, and
        // false when the run is to stop. Switching from fast to express thus leaves normalLoop(),
        // enters expressLoop(), and needs no new start.
        while (cont)
            cont = runmode == RUNMODE_EXPRESS ? expressLoop() : normalLoop();
        simstate = SIM_READY;
        if (outvectmgr)
            outvectmgr->flush();
        if (outscalarmgr)
            outscalarmgr->flush();
    });
    endExecution();
    // Express mode leaves this off. It is switched on before the final refresh, so that
    // refreshInspectors() and later notifications treat the simulation as watched.
    animating = true;
    if (simstate == SIM_TERMINATED)
        finishSimulation();
    else
        updateFingerprintDisplay();
    updateNextModuleDisplay();
    // the rates of the run's last stretch
    if (speedometer.millisecsInThisInterval() >= 100)
        speedometer.beginNewInterval();
    updatePerformanceDisplay(speedometer);
    updateSimtimeDisplay();
    refreshInspectors();
}

// Whether mod is until or lies below it.
static bool isInside(cModule *mod, cModule *until)
{
    for (cModule *m = mod; m; m = m->parentModule())
        if (m == until)
            return true;
    return false;
}

bool TCorvexTkApp::normalLoop()
{
    typedef std::chrono::steady_clock Clock;
    speedometer.start(simulation.simTime());
    ev.disable_tracing = false;
    bool firstevent = true;
    const bool fingerprinting = fingerprintEnabled();
    EventFingerprint &fp = eventFingerprint();
    while (true) {
        // Tested at the top as well as after the event, because the mode may have been changed
        // before this loop was entered.
        if (runmode == RUNMODE_EXPRESS)
            return true;

        const bool resuming = fingerprinting && simulation.resumeModule() != nullptr;
        cSimpleModule *mod = simulation.selectNextModule();
        if (!mod)
            return false;
        if (fingerprinting && !resuming)
            fp.addEvent(simulation.simTime(), mod);

        // the until-module: its first event here is run (and is the last),
        // any later one is not
        bool lastevent = false;
        if (rununtil_module && isInside(mod, rununtil_module)) {
            if (!firstevent)
                return false;
            lastevent = true;
        }
        firstevent = false;

        bool frequent = runmode == RUNMODE_SLOW || runmode == RUNMODE_NORMAL;
        // In fast mode single events are not animated, but the one that reaches the until-module
        // is, as the run stops on it.
        animating = frequent || lastevent;

        speedometer.addEvent(simulation.simTime());
        if (opt_print_banners)
            printEventBanner(mod);
        simulation.doOneEvent(mod);
        ev.flushlastline();
        // Taken right after the event, so that the time spent on redrawing counts towards the
        // delay of slow mode.
        Clock::time_point eventdone = Clock::now();

        // Guards the modulo below against zero. With 50, fast mode refreshes after events 50, 100,
        // 150 and so on, while slow and normal mode do so after each event.
        unsigned freq = opt_updatefreq_fast ? opt_updatefreq_fast : 1;
        if (frequent || simulation.eventNumber() % freq == 0) {
            updateSimtimeDisplay();
            // The rates are renewed about once a second, so they are averages over that stretch
            // and not of a single event.
            if (speedometer.millisecsInThisInterval() > 1000) {
                speedometer.beginNewInterval();
                updatePerformanceDisplay(speedometer);
            }
            refreshInspectors();
            processTkEvents(true);
        }

        if (lastevent || breakpointhit_flag || stopRequested())
            return false;
        // Looks at the time of the next event, not of the one just run. With a limit of 10 and
        // events at 9.5 and 10, the first is executed and the run stops before the second.
        if (rununtil_time > 0 && simulation.guessNextSimtime() >= rununtil_time)
            return false;
        if (rununtil_event > 0 && simulation.eventNumber() >= rununtil_event)
            return false;

        if (runmode == RUNMODE_SLOW) {
            // Tk stays responsive while waiting; a short sleep keeps the wait from spinning
            while (!stopRequested() && runmode == RUNMODE_SLOW) {
                // With a delay of 300 ms and 295 already waited, the sleep is 5 ms; earlier rounds
                // sleep 10 ms. A stop, or a change of mode made by the events in between, ends the
                // wait within one round.
                long waited = (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - eventdone).count();
                if (waited >= (long)opt_stepdelay)
                    break;
                processTkEvents();
                long left = (long)opt_stepdelay - waited;
                std::this_thread::sleep_for(std::chrono::milliseconds(left < 10 ? left : 10));
            }
        }

        // Leaves by an exception when a limit is exceeded, which executeGuarded() turns into the
        // final state.
        checkTimeLimits();
        if (runmode == RUNMODE_EXPRESS)
            return true;
    }
}

bool TCorvexTkApp::expressLoop()
{
    if (opt_use_mainwindow) {
        static const char text[] = "...running in Express mode...\n";
        appendToLog(".main.text", text, (int)sizeof(text) - 1, "event");
    }
    // Called without permission to defer, so the notice is on the screen before the fast part
    // begins.
    processTkEvents();

    speedometer.start(simulation.simTime());
    // Switched on again by normalLoop() when the mode changes, by the handlers of
    // executeGuarded(), and in the end by endExecution().
    ev.disable_tracing = true;
    animating = false;

    const long freq = opt_updatefreq_express ? (long)opt_updatefreq_express : 1;
    // The next multiple of freq above the present event number. With 10000, event 12345 gives
    // 20000, and 20000 itself gives 30000. Comparing with this number spares a division for every
    // event.
    long nextupdate = (simulation.eventNumber() / freq + 1) * freq;
    // Without a CPU time limit checkTimeLimits() can raise only once the
    // simulation time limit is reached: tested inline, as Vudodu does.
    const bool cpulimit = cpuTimeLimit() != 0;
    const simtime_t simlimit = simTimeLimit();
    const bool fingerprinting = fingerprintEnabled();
    EventFingerprint &fp = eventFingerprint();
    while (true) {
        const bool resuming = fingerprinting && simulation.resumeModule() != nullptr;
        cSimpleModule *mod = simulation.selectNextModule();
        if (!mod)
            return false;
        if (fingerprinting && !resuming)
            fp.addEvent(simulation.simTime(), mod);
        speedometer.addEvent(simulation.simTime());
        simulation.doOneEvent(mod);

        if (simulation.eventNumber() >= nextupdate) {
            nextupdate += freq;
            updateSimtimeDisplay();
            if (speedometer.millisecsInThisInterval() > 1000) {
                speedometer.beginNewInterval();
                updatePerformanceDisplay(speedometer);
            }
            if (opt_expressmode_autoupdate)
                refreshInspectors();
            // May skip its work when the last look was moments ago. The mode is tested right after
            // it, because the command that changes it comes in as a Tk event.
            processTkEvents(true);
            if (runmode != RUNMODE_EXPRESS)
                return true;
        }

        // The limit is compared with the time of the event just executed, and 0 stands for no
        // limit. With a CPU limit set the full check is made after every event.
        if (cpulimit || (simlimit != 0 && simulation.simTime() >= simlimit))
            checkTimeLimits();
        if (breakpointhit_flag || stopRequested())
            return false;
        if (rununtil_time > 0 && simulation.guessNextSimtime() >= rununtil_time)
            return false;
        if (rununtil_event > 0 && simulation.eventNumber() >= rununtil_event)
            return false;
    }
}

void TCorvexTkApp::finishSimulation()
{
    if (!checkNotRunning("call finish()"))
        return;
    // the check holds only for a run that ended normally, as in Vudodu
    updateFingerprintDisplay(simstate == SIM_TERMINATED);
    if (opt_use_mainwindow) {
        static const char text[] = "** Calling finish() methods of modules\n";
        appendToLog(".main.text", text, (int)sizeof(text) - 1, "event");
    }
    for (TInspector *insp : inspectors) {
        if (insp->inspectorKind() == INSP_MODULEOUTPUT) {
            static const char text[] = "** Calling finish() method\n";
            appendToModuleOutput(insp, text, (int)sizeof(text) - 1, "event");
        }
    }
    // finish() and the closing of the run have separate handlers, so an error in a module's
    // finish() does not keep endRun() from being called. Either way the state becomes
    // SIM_FINISHCALLED.
    try {
        simulation.callFinish();
        ev.flushlastline();
    }
    catch (cException &e) {
        displayError(&e);
    }
    catch (std::exception &e) {
        cRuntimeError err("%s", e.what());
        displayError(&err);
    }
    try {
        endRun();
    }
    catch (cException &e) {
        displayError(&e);
    }
    simstate = SIM_FINISHCALLED;
    updateSimtimeDisplay();
    updateNextModuleDisplay();
    refreshInspectors();
}

//---- output

void TCorvexTkApp::appendToLog(const char *widget, const char *text, int len, const char *tag, bool incatch)
{
    if (!interp)
        return;
    // During a run the text is kept per widget. incatch is part of the key because it decides, for
    // a whole insert, whether an error is reported.
    if (logbatching) {
        PendingLog *log = nullptr;
        for (PendingLog &l : pendinglogs)
            if (l.widget == widget && l.incatch == incatch)
                log = &l;
        if (!log) {
            pendinglogs.push_back(PendingLog{widget, incatch, {}, 0});
            log = &pendinglogs.back();
        }
        // Neighbouring pieces with the same tag are joined: an "event" banner followed by two
        // untagged pieces makes two runs, not three. Joining just with the last run keeps the
        // order of the text.
        if (!log->runs.empty() && log->runs.back().first == tag)
            log->runs.back().second.append(text, len);
        else
            log->runs.emplace_back(tag, std::string(text, len));
        log->bytes += len;
        // Bounds the memory one long event can take by writing a lot. log points into pendinglogs,
        // which flushLogs() empties, so it must not be used after this call.
        if (log->bytes > 256 * 1024)
            flushLogs();
        return;
    }
    TclScript s;
    if (incatch)
        s << "catch {";
    s.word(widget) << " insert end ";
    s.word(std::string(text, len)) << " ";
    s.word(tag);
    if (incatch)
        s << "}";
    TCL_EVAL(interp, s.c_str());
    scrollToEndLater(widget);
    countLogLines(widget, text, len, incatch);
}

void TCorvexTkApp::flushLogs()
{
    if (pendinglogs.empty())
        return;
    // a log written meanwhile goes after these
    std::vector<PendingLog> logs;
    logs.swap(pendinglogs);
    for (const PendingLog &log : logs)
        insertRuns(log.widget.c_str(), log.runs, log.incatch);
}

void TCorvexTkApp::appendRunsToLog(const char *widget, const std::vector<std::pair<std::string, std::string>> &runs)
{
    insertRuns(widget, runs, false);
}

void TCorvexTkApp::insertRuns(const char *widget, const std::vector<std::pair<std::string, std::string>> &runs,
                              bool incatch)
{
    if (!interp || runs.empty())
        return;
    // one insert for all the pieces, each with its tag; the words go to the
    // widget as they are, neither quoted nor parsed
    std::vector<Tcl_Obj *> words;
    // The command is the widget, "insert", "end", then a text and a tag for each run, so two runs
    // make seven words.
    words.reserve(3 + 2 * runs.size());
    words.push_back(Tcl_NewStringObj(widget, -1));
    words.push_back(Tcl_NewStringObj("insert", -1));
    words.push_back(Tcl_NewStringObj("end", -1));
    for (const auto &run : runs) {
        words.push_back(Tcl_NewStringObj(run.second.data(), (int)run.second.size()));
        words.push_back(Tcl_NewStringObj(run.first.data(), (int)run.first.size()));
    }
    // New objects start with a reference count of zero. Holding one reference for each keeps them
    // alive through the evaluation, and dropping it afterwards frees them unless the widget still
    // holds them.
    for (Tcl_Obj *w : words)
        Tcl_IncrRefCount(w);
    int rc = Tcl_EvalObjv(interp, (int)words.size(), words.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj *w : words)
        Tcl_DecrRefCount(w);
    if (rc == TCL_ERROR) {
        // a window that may be gone (the message log) is written "in catch"
        if (!incatch) {
            fflush(stdout);
            fprintf(stderr, "tkapp.cc#%d:%s\n", __LINE__, Tcl_GetStringResult(interp));
            fflush(stderr);
        }
        // Keeps the error text from being taken for the result of whatever command led here. The
        // lines of a failed insert are neither scrolled to nor counted.
        Tcl_ResetResult(interp);
        return;
    }
    scrollToEndLater(widget);
    for (const auto &run : runs)
        countLogLines(widget, run.second.data(), (int)run.second.size(), incatch);
}

void TCorvexTkApp::countLogLines(const char *widget, const char *text, int len, bool incatch)
{
    if (opt_log_max_lines <= 0)
        return;
    long newlines = 0;
    // Searches by length, so the text may lack a terminating zero. After each hit p moves one past
    // the newline, and the remaining length shrinks with it.
    for (const char *p = text, *end = text + len; (p = (const char *)memchr(p, '\n', end - p)) != nullptr; p++)
        newlines++;
    // A widget seen for the first time starts at zero.
    long &count = loglinecounts[widget];
    // The count is of lines since the last trim, not of lines in the log. With a maximum of 50000
    // a trim comes after 6250 new lines, so the log may hold about 56250 before it is cut; with
    // 400 the lower bound of 100 applies.
    count += newlines;
    // trimming every so often keeps the cost per line constant
    long every = opt_log_max_lines / 8 > 100 ? opt_log_max_lines / 8 : 100;
    if (count >= every) {
        count = 0;
        trimLog(widget, incatch);
    }
}

void TCorvexTkApp::appendToModuleOutput(TInspector *insp, const char *text, int len, const char *tag)
{
    if (TModuleWindow *window = dynamic_cast<TModuleWindow *>(insp))
        window->appendText(text, len, tag);
    else
        appendToLog((std::string(insp->windowPath()) + ".main.text").c_str(), text, len, tag);
}

// Scrolling a text widget to its end costs far more than inserting a line
// (the widget lays out its lines to find the end): the logs are scrolled once
// before Tk next redraws them, which shows the same as scrolling after every
// line.
void TCorvexTkApp::scrollToEndLater(const char *widget)
{
    // The callback is registered just when a name enters an empty set; further names join the one
    // already waiting, and a repeated name changes nothing. scrollLogsToEnd() empties the set, so
    // the next line written registers again.
    if (pendingscrolls.insert(widget).second && pendingscrolls.size() == 1)
        Tcl_DoWhenIdle(scrollLogsToEnd, this);
}

void TCorvexTkApp::scrollLogsToEnd(ClientData data)
{
    TCorvexTkApp *app = (TCorvexTkApp *)data;
    std::set<std::string> widgets;
    // The set is emptied before the scripts run, so a log written meanwhile gets a callback of its
    // own.
    widgets.swap(app->pendingscrolls);
    if (!app->interp)
        return;
    // A window may have been closed since its text was written, hence the "catch" around each
    // command.
    for (const std::string &w : widgets) {
        TclScript s("catch {");
        s.word(w) << " see end}";
        TCL_EVAL(app->interp, s.c_str());
    }
}

void TCorvexTkApp::trimLog(const char *widget, bool incatch)
{
    // Deletes from the top so that about opt_log_max_lines lines stay at the bottom. Both the
    // count and the deletion stand inside the "catch", because the window may be gone by now.
    TclScript s;
    s << "catch {if {[";
    s.word(widget) << " count -lines 1.0 end] > ";
    s.word(opt_log_max_lines) << "} {";
    s.word(widget) << " delete 1.0 \"end - ";
    s.word(opt_log_max_lines) << " lines linestart\"}}";
    TCL_EVAL(interp, s.c_str());
}

void TCorvexTkApp::forEachModuleOutputWindow(cModule *mod, const char *text, int len, const char *tag)
{
    // every line of trace text comes here: most of the time there is no such window
    if (outputwindows.empty())
        return;
    // Climbs from the module to the top, so the text also appears in the output windows of every
    // module that contains it.
    for (cModule *m = mod; m; m = m->parentModule())
        for (TInspector *insp : outputwindows)
            if (insp->inspectedObject() == m)
                appendToModuleOutput(insp, text, len, tag);
}

void TCorvexTkApp::sputn(const char *s, int n)
{
    if (!interp) {
        fwrite(s, 1, n, stdout);
        return;
    }
    // Declared outside the block because s points into it afterwards. A text of 6000 bytes is cut
    // to its first 5000 and the note; without an interpreter it goes to stdout uncut.
    std::string cut;
    if (n > 5000) {
        cut.assign(s, 5000);
        cut += "... [line too long, truncated]\n";
        s = cut.c_str();
        n = (int)cut.size();
    }
    cModule *ctx = simulation.contextModule();
    // Text written while no module is in context goes to the main log with its own tag, whatever
    // opt_use_mainwindow says, since no module window could show it.
    if (!ctx) {
        appendToLog(".main.text", s, n, "log");
        return;
    }
    if (opt_use_mainwindow)
        appendToLog(".main.text", s, n, "");
    forEachModuleOutputWindow(ctx, s, n, "");
}

// Whether the widget exists; cheaper than letting a "catch" find out.
static bool widgetExists(Tcl_Interp *interp, const char *path)
{
    Tk_Window mainwin = Tk_MainWindow(interp);
    if (!mainwin)
        return false;
    Tk_Window w = Tk_NameToWindow(interp, path, mainwin);
    // Tk leaves an error message in the interpreter when the name is unknown; it must not remain
    // as the result of the command being executed.
    Tcl_ResetResult(interp);
    return w != nullptr;
}

// Looked up once between two rounds of Tk events (only they open or close
// the window), not for every message sent and delivered.
bool TCorvexTkApp::messageWindowExists()
{
    // The cached answer is 1 for open, 0 for absent and -1 for not known. processTkEvents() and
    // beginExecution() set it back to -1.
    if (messagewindowknown < 0)
        messagewindowknown = widgetExists(interp, ".messagewindow.main.text") ? 1 : 0;
    return messagewindowknown == 1;
}

void TCorvexTkApp::printEventBanner(cSimpleModule *mod)
{
    char banner[2048];
    char tbuf[64];
    std::string path = mod->fullPath();
    const char *phase = mod->phase();
    if (phase && *phase)
        snprintf(banner, sizeof(banner), "** Event #%ld.  T=%s.  Module `%s' (id=%u). Phase `%s'.\n",
                 simulation.eventNumber(), simtimeToStr(simulation.simTime(), tbuf), path.c_str(), (unsigned)mod->id(), phase);
    else
        snprintf(banner, sizeof(banner), "** Event #%ld.  T=%s.  Module #%u `%s'\n", simulation.eventNumber(),
                 simtimeToStr(simulation.simTime(), tbuf), (unsigned)mod->id(), path.c_str());
    int len = (int)strlen(banner);
    if (opt_use_mainwindow)
        appendToLog(".main.text", banner, len, "event");
    // Written in "catch" form because the batch may be inserted later than this test, when the
    // window has been closed.
    if (messageWindowExists())
        appendToLog(".messagewindow.main.text", banner, len, "event", true);
    forEachModuleOutputWindow(mod, banner, len, "event");
}

void TCorvexTkApp::logMessage(const char *label, cMessage *msg)
{
    if (!interp || !messageWindowExists())
        return;
    // The label ends with the opening parenthesis that is closed here: class cMessage and name job
    // give "(cMessage)job" after the label.
    std::string text = std::string(label) + msg->className() + ")" + msg->fullName() + "\n" + msg->info() + "\n\n";
    appendToLog(".messagewindow.main.text", text.c_str(), (int)text.size(), "", true);
}

void TCorvexTkApp::putMessage(const char *str)
{
    // The output that led up to the message is put on view before the dialog holds everything up.
    flushLogs();
    if (!interp) {
        ::printf("\n<!> %s\n\n", str ? str : "");
        fflush(stdout);
        return;
    }
    messageBox("Confirm", str ? str : "");
}

// Returns true when there is no answer, that is without an interpreter, after a script error or
// when the dialog was cancelled, and leaves buf unchanged then.
bool TCorvexTkApp::gets(const char *promptstr, char *buf, int len)
{
    flushLogs();
    if (!interp)
        return true;
    cModule *ctx = simulation.contextModule();
    std::string title = ctx ? ctx->fullPath() : std::string(simulation.networkType() ? simulation.networkType()->name() : "");
    if (title.size() > 69)
        title.resize(69);
    // This Tcl variable carries the text both ways: the present content of buf is offered as the
    // default, and the dialog stores the answer in the same place.
    Tcl_SetVar2(interp, "cvx", "result", buf ? buf : "", TCL_GLOBAL_ONLY);
    TclScript s("global cvx; inputbox ");
    s.word(title) << " ";
    s.word(promptstr ? promptstr : "") << " cvx(result)";
    if (TKAPP_EVAL(this, s) == TCL_ERROR)
        return true;
    // The command's result says how the dialog was closed; the answer itself is in the variable.
    if (tclResult(interp)[0] == '0')
        return true;
    const char *answer = Tcl_GetVar2(interp, "cvx", "result", TCL_GLOBAL_ONLY);
    if (len > 0 && buf) {
        // strncpy() adds no terminator when the answer fills the space, so the last byte is set by
        // hand. With a len of 10 at most nine bytes of the answer are kept.
        strncpy(buf, answer ? answer : "", len - 1);
        buf[len - 1] = '\0';
    }
    return false;
}

int TCorvexTkApp::askYesNo(const char *question)
{
    flushLogs();
    // -1 means that nobody could be asked. Otherwise 1 stands for yes, and a result not beginning
    // with "y" counts as no.
    if (!interp)
        return -1;
    TclScript s("messagebox {Warning} ");
    s.word(question ? question : "") << " question yesno";
    TKAPP_EVAL(this, s);
    return tclResult(interp)[0] == 'y' ? 1 : 0;
}

bool TCorvexTkApp::idle()
{
    if (!interp)
        return InterruptSignals::pending() != 0;
    int oldstate = simstate;
    // While the events are handled, checkNotRunning() refuses commands that would start a run or
    // delete the network under the code that called idle(). The former state is put back
    // afterwards.
    simstate = SIM_BUSY;
    processTkEvents();
    simstate = oldstate;
    bool stop = stopRequested();
    // The stop request is used up by reporting it to the caller. A pending signal is not, so later
    // calls report it again.
    stopsimulation_flag = false;
    return stop || InterruptSignals::pending();
}

//---- notifications

void TCorvexTkApp::breakpointHit(const char *label, cSimpleModule *mod)
{
    if (!opt_bkpts_enabled)
        return;
    flushLogs();
    updateSimtimeDisplay();
    std::string path = mod->fullPath();
    char text[1024];
    // only a coroutine can be paused in the middle of its code
    bool inCoroutine = mod->usesActivity() && simulation.runningModule() == mod;
    if (inCoroutine)
        snprintf(text, sizeof(text), "Breakpoint \"%s\" hit in module %s (id=%d).", label ? label : "", path.c_str(), mod->id());
    else
        snprintf(text, sizeof(text),
                 "Breakpoint \"%s\" hit in module %s (id=%d). Break will occur after completing current event, "
                 "ie. after module's handleMessage() returns.",
                 label ? label : "", path.c_str(), mod->id());
    messageBox("Confirm", text);
    // The run loops read this after the current event and stop. pause() comes last because it
    // leaves the coroutine in the middle of its event; the code after it continues when the module
    // is resumed.
    breakpointhit_flag = true;
    if (inCoroutine)
        mod->pause();
}

void TCorvexTkApp::objectDeleted(cObject *object)
{
    // Done for every object, before the early return: the scripts may hold a reference to an
    // object that has no inspector.
    TclObjectRefs::forget(object);
    // normalLoop() compares addresses, and a later module could be created at the same one. The
    // run goes on without this limit.
    if (object == rununtil_module)
        rununtil_module = nullptr;
    if (inspectors.empty())
        return;
    // Every deleted message comes here: the common case, none of the
    // inspectors showing it, allocates nothing.
    bool shown = false;
    for (TInspector *insp : inspectors)
        if (insp->inspectedObject() == object)
            shown = true;
    if (shown) {
        // deleting an inspector may change the list: work on a copy
        std::vector<TInspector *> gone;
        for (TInspector *insp : inspectors)
            if (insp->inspectedObject() == object)
                gone.push_back(insp);
        for (TInspector *insp : gone) {
            // Taken off both lists before it is told and deleted, so nothing called on the way can
            // find the window again.
            forgetInspector(insp);
            insp->notifyObjectGone();
            delete insp;
        }
    }
    // The remaining inspectors hear of it too, because a window may show the object as a part of
    // another one.
    for (TInspector *insp : inspectors)
        insp->anyObjectDeleted(object);
}

void TCorvexTkApp::messageSent(cMessage *msg, cGate *directToGate)
{
    logMessage("SENT:\t (", msg);
    if (animating && opt_animation_enabled)
        animateSend(msg, directToGate);
}

void TCorvexTkApp::messageDelivered(cMessage *msg)
{
    logMessage("DELIVD:\t (", msg);
    if (animating && opt_animation_enabled)
        animateDelivery(msg);
}

void TCorvexTkApp::moduleMethodCalled(cModule *from, cModule *to, const char *method)
{
    if (animating && opt_anim_methodcalls)
        animateMethodCall(from, to, method);
}

void TCorvexTkApp::bubble(cModule *mod, const char *text)
{
    if (!opt_bubbles)
        return;
    // The id is stored and not the pointer, since the module may be deleted before the bubble is
    // shown. One text is kept per module, so the last of several between two refreshes is the one
    // that appears.
    if (!animating) {
        pendingbubbles[mod->id()] = text ? text : "";
        return;
    }
    showBubble(mod, text);
}

void TCorvexTkApp::flushBubbles()
{
    if (pendingbubbles.empty())
        return;
    std::map<int, std::string> bubbles;
    // Emptied before anything is shown, so a bubble arriving meanwhile waits for the next refresh
    // and does not disturb the walk.
    bubbles.swap(pendingbubbles);
    for (const auto &b : bubbles)
        if (cModule *mod = simulation.module(b.first))  // it may have been deleted since
            showBubble(mod, b.second.c_str());
}

// The module whose graphical window shows a gate's connection: the gate's
// module for an input gate (a connection inside it), its parent for an output gate.
static cModule *moduleShowingConnectionOf(cGate *gate)
{
    cModule *owner = gate ? gate->ownerModule() : nullptr;
    if (!owner)
        return nullptr;
    // Null for an output gate of the top module, which has no parent; the callers test for it.
    return gate->type() == 'O' ? owner->parentModule() : owner;
}

void TCorvexTkApp::moduleCreated(cModule *newmodule)
{
    if (cModule *parent = newmodule->parentModule())
        markModuleWindowForRedraw(parent);
}

void TCorvexTkApp::moduleDeleted(cModule *module)
{
    // Every inspector is told, not just those of this module or its parent, since others may refer
    // to it. The redraw of the parent's window is a separate step.
    for (TInspector *insp : inspectors)
        insp->anyModuleDeleted(module);
    if (cModule *parent = module->parentModule())
        markModuleWindowForRedraw(parent);
}

void TCorvexTkApp::moduleReparented(cModule *module, cModule *oldparent)
{
    if (oldparent)
        markModuleWindowForRedraw(oldparent);
    if (cModule *parent = module->parentModule())
        markModuleWindowForRedraw(parent);
}

void TCorvexTkApp::connectionCreated(cGate *srcgate)
{
    if (cModule *mod = moduleShowingConnectionOf(srcgate))
        markModuleWindowForRedraw(mod);
}

void TCorvexTkApp::connectionRemoved(cGate *srcgate)
{
    if (cModule *mod = moduleShowingConnectionOf(srcgate))
        markModuleWindowForRedraw(mod);
}

void TCorvexTkApp::displayStringChanged(cModule *submodule)
{
    if (cModule *parent = submodule->parentModule())
        markModuleWindowForRedraw(parent);
}

void TCorvexTkApp::displayStringChanged(cGate *gate)
{
    if (cModule *mod = moduleShowingConnectionOf(gate))
        markModuleWindowForRedraw(mod);
}

void TCorvexTkApp::backgroundDisplayStringChanged(cModule *parentmodule)
{
    markModuleWindowForRedraw(parentmodule);
}

//---- inspectors

TInspector *TCorvexTkApp::lookupInspector(cObject *object, int type)
{
    for (TInspector *insp : inspectors)
        if (insp->inspectedObject() == object && insp->inspectorKind() == type)
            return insp;
    return nullptr;
}

TInspector *TCorvexTkApp::findInspectorByName(const char *windowname)
{
    for (TInspector *insp : inspectors)
        if (strcmp(insp->windowPath(), windowname) == 0)
            return insp;
    return nullptr;
}

TInspector *TCorvexTkApp::openInspector(cObject *object, int type, const char *geometry, void *data)
{
    // One window exists per object and kind: asking again raises the one that is open, and
    // geometry and data are then ignored.
    if (TInspector *existing = lookupInspector(object, type)) {
        existing->showWindow();
        return existing;
    }
    cInspectorFactory *factory = findInspectorFactoryFor(object, type);
    if (!factory) {
        std::string text = std::string("Class `") + object->className() + "' has no associated inspectors.";
        messageBox("Confirm", text.c_str());
        return nullptr;
    }
    // The factory may serve a more specific kind than the one asked for, as with INSP_DEFAULT. The
    // list is therefore searched a second time with the real kind, or a default request would open
    // a duplicate.
    int actualtype = factory->inspectorTypeServed();
    if (TInspector *existing = lookupInspector(object, actualtype)) {
        existing->showWindow();
        return existing;
    }
    TInspector *insp = factory->createInspector(object, actualtype, geometry ? geometry : "", data);
    if (!insp) {
        std::string text = std::string("Class `") + object->className() + "' has no `" +
                           insptypeNameFromCode(actualtype) + "' inspector.";
        messageBox("Confirm", text.c_str());
        return nullptr;
    }
    // Entered in the lists before the window is built, so that code called while opening it can
    // already find it. outputwindows holds the subset that receives module text and spares
    // forEachModuleOutputWindow() a walk through all inspectors.
    inspectors.push_back(insp);
    if (insp->inspectorKind() == INSP_MODULEOUTPUT)
        outputwindows.push_back(insp);
    insp->openWindow();
    insp->update();
    return insp;
}

void TCorvexTkApp::deleteInspector(TInspector *insp)
{
    forgetInspector(insp);
    delete insp;
}

void TCorvexTkApp::forgetInspector(TInspector *insp)
{
    // Has to be called before an inspector is deleted. Both lists must lose it: a pointer left in
    // outputwindows would be followed at the next line of module output. Removing an entry that is
    // absent does no harm.
    inspectors.remove(insp);
    outputwindows.erase(std::remove(outputwindows.begin(), outputwindows.end(), insp), outputwindows.end());
}

void TCorvexTkApp::refreshInspectors()
{
    if (!interp)
        return;
    // While events run, the inspectors are brought up to date ten times a
    // second: more often would rewrite and redraw widgets faster than anyone
    // reads them, and take its time from the run (the main window follows
    // at 25 frames a second, see processTkEvents()). When the run stops,
    // they are refreshed at once. The scripts hear of every refresh.
    // The graphical module windows are the exception while a run is watched
    // (slow and normal mode): their pictures go with the animation, so the
    // messages waiting on their connections and the marker of the next event
    // follow every event.
    bool due = true;
    // The limit of 100 ms applies during a run. With calls at 0, 30, 60, 90 and 120 ms, a full
    // refresh is made at 0 and 120, and those between leave the stored time alone.
    if (simstate == SIM_RUNNING && !inspectors.empty()) {
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        if (now - lastinspectorrefresh < std::chrono::milliseconds(100))
            due = false;
        else
            lastinspectorrefresh = now;
    }
    // bubbles of a fast run come with the inspectors' refreshes
    if (due)
        flushBubbles();
    if ((due || animating) && !inspectors.empty()) {
        // an update may close other windows: walk a copy, skipping what is gone
        std::vector<TInspector *> copy(inspectors.begin(), inspectors.end());
        for (TInspector *insp : copy) {
            if (std::find(inspectors.begin(), inspectors.end(), insp) == inspectors.end())
                continue;
            // Between full refreshes a watched run still updates its graphical windows, and the
            // other kinds wait.
            if (!due && !dynamic_cast<TGraphicalModWindow *>(insp))
                continue;
            // A window marked for closing is deleted at this point, where the walk over a copy and
            // the search in the real list allow for its disappearance.
            if (insp->isCloseScheduled())
                deleteInspector(insp);
            else
                insp->update();
        }
    }
    TCL_EVAL(interp, "updateTreeManager");
    TCL_EVAL(interp, "inspectorupdate_callback");
}

//---- status bar

void TCorvexTkApp::updateNetworkRunDisplay()
{
    if (!interp)
        return;
    char runtext[32];
    int run = simulation.runNumber();
    // A network opened by name has run number 0 and shows as "Run #?", while a configured run 3
    // shows as "Run #3", followed by the network's name.
    if (run > 0)
        snprintf(runtext, sizeof(runtext), "%d", run);
    else
        strcpy(runtext, "?");
    cNetworkType *net = simulation.networkType();
    std::string text = std::string("Run #") + runtext + ": " + (net ? net->name() : "(no network)");
    TclScript s(".statusbar.networklabel config -text ");
    s.word(text) << "; wm title . ";
    s.word(std::string("Corvex/Rovuv - ") + windowtitleprefix.c_str() + text);
    TCL_EVAL(interp, s.c_str());
}

void TCorvexTkApp::updateSimtimeDisplay()
{
    if (!interp)
        return;
    char texts[5][64], tbuf[64];
    snprintf(texts[0], sizeof(texts[0]), "Event #%lu", (unsigned long)simulation.eventNumber());
    // This is the time of the next event, so in the pauses between steps the label is ahead of the
    // time of the event last executed.
    snprintf(texts[1], sizeof(texts[1]), "T=%s", simtimeToStr(simulation.guessNextSimtime(), tbuf));
    snprintf(texts[2], sizeof(texts[2]), "Msgs scheduled: %d", simulation.msgQueue.length());
    snprintf(texts[3], sizeof(texts[3]), "Msgs created: %ld", cMessage::totalMessageCount());
    snprintf(texts[4], sizeof(texts[4]), "Msgs present: %ld", cMessage::liveMessageCount());
    // a label set to the text it shows would still be redrawn
    static const char *const labels[5] = {".statusbar.eventlabel", ".statusbar.timelabel", ".statusbar2.feslength",
                                          ".statusbar2.totalmsgs", ".statusbar2.livemsgs"};
    TclScript s;
    // Just the labels whose text changed enter the script. If an event changes its number and the
    // time but no message counts, two commands are sent.
    for (int i = 0; i < 5; i++) {
        if (countertexts[i] == texts[i])
            continue;
        countertexts[i] = texts[i];
        s.word(labels[i]) << " config -text ";
        s.word(texts[i]) << "; ";
    }
    if (!s.str().empty())
        TCL_EVAL(interp, s.c_str());
    TCL_EVAL(interp, "redraw_timeline");
}

void TCorvexTkApp::updateNextModuleDisplay()
{
    if (!interp)
        return;
    cSimpleModule *mod = nullptr;
    // After an error, a termination or finish() no further event is announced, even if some are
    // left in the queue, and the label shows "n/a".
    if (simstate == SIM_NEW || simstate == SIM_RUNNING || simstate == SIM_READY)
        mod = simulation.guessNextModule();
    std::string text = "Next: ";
    if (mod) {
        char idbuf[32];
        snprintf(idbuf, sizeof(idbuf), " (id=%u)", (unsigned)mod->id());
        text += mod->fullPath() + idbuf;
    }
    else
        text += "n/a";
    TclScript s(".statusbar.nextlabel config -text ");
    s.word(text);
    TCL_EVAL(interp, s.c_str());
}

void TCorvexTkApp::updateFingerprintDisplay(bool verify)
{
    if (!interp)
        return;
    if (!fingerprintEnabled() || simstate == SIM_NONET) {
        TCL_EVAL(interp, "fingerprint_display none {}");
        return;
    }
    TclScript s("fingerprint_display ");
    // The check is asked for by finishSimulation() after a normal termination. Elsewhere the value
    // so far is shown, without a verdict, since a partial run cannot match a value meant for the
    // whole one.
    if (verify) {
        std::string message;
        bool ok = verifyFingerprint(message);
        s.word(ok ? "ok" : "mismatch") << " ";
        s.word(message);
        std::string line = (ok ? "** " : "<!> ") + message + "\n";
        if (opt_use_mainwindow)
            appendToLog(".main.text", line.c_str(), (int)line.size(), ok ? "event" : "warning");
    }
    else {
        s << "running ";
        s.word("Fingerprint: " + (simulation.eventNumber() > 0 ? computedFingerprint() : std::string("n/a")));
    }
    TCL_EVAL(interp, s.c_str());
}

void TCorvexTkApp::clearPerformanceDisplay()
{
    if (!interp)
        return;
    TCL_EVAL(interp, ".statusbar3.simsecpersec config -text {Simsec/sec: n/a}; "
                     ".statusbar3.eventspersec config -text {Ev/sec: n/a}; "
                     ".statusbar3.eventspersimsec config -text {Ev/simsec: n/a}");
}

void TCorvexTkApp::updatePerformanceDisplay(Speedometer &speedometer)
{
    if (!interp)
        return;
    char buf[64];
    TclScript s(".statusbar3.simsecpersec config -text ");
    snprintf(buf, sizeof(buf), "Simsec/sec: %g", speedometer.simSecPerSec());
    s.word(buf) << "; .statusbar3.eventspersec config -text ";
    snprintf(buf, sizeof(buf), "Ev/sec: %g", speedometer.eventsPerSec());
    s.word(buf) << "; .statusbar3.eventspersimsec config -text ";
    snprintf(buf, sizeof(buf), "Ev/simsec: %g", speedometer.eventsPerSimSec());
    s.word(buf);
    TCL_EVAL(interp, s.c_str());
}
