// Rovuv, the graphical user interface: a Tcl/Tk application. It owns the
// interpreter and the open inspector windows, sets networks and runs up,
// executes events in four run modes (slow, normal, fast, express) with their
// own refresh rules, writes the main window's log and status bars, and turns
// the kernel's notifications into window updates. The windows themselves are
// Tcl scripts (rovuv/scripts), which drive the application through the cvx_
// commands (tkcmds.cc).
#ifndef CORVEX_ROVUV_TKAPP_H
#define CORVEX_ROVUV_TKAPP_H

#include <tcl.h>

#include <chrono>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "envir/corvexapp.h"
#include "envir/signalhandlers.h"
#include "sim/cvxstring.h"

class TInspector;
class TGraphicalModWindow;
class TclScript;
class cModule;
class cSimpleModule;
class cPolymorphic;

class TCorvexTkApp : public TCorvexApp
{
  public:
    // Simulation states; cvx_getsimulationstate returns their names.
    enum eState {
        SIM_NONET = 0,
        SIM_NEW = 1,
        SIM_RUNNING = 2,
        SIM_READY = 3,
        SIM_TERMINATED = 4,
        SIM_ERROR = 5,
        SIM_FINISHCALLED = 6,
        SIM_BUSY = 7
    };
    // Run modes; cvx_run, cvx_set_run_mode and cvx_onestepinmodule take their names.
    enum eRunMode { RUNMODE_SLOW = 0, RUNMODE_NORMAL = 1, RUNMODE_FAST = 2, RUNMODE_EXPRESS = 3 };

    // The [Rovuv] options (readable and settable at run time through cvx_getsimoption/cvx_setsimoption).
    unsigned opt_extrastack_kb = 48;
    int opt_default_run = 0;
    unsigned long opt_stepdelay = 300;  // ms
    unsigned opt_updatefreq_fast = 50;
    unsigned opt_updatefreq_express = 10000;
    bool opt_bkpts_enabled = true;
    bool opt_animation_enabled = true;
    bool opt_nexteventmarkers = true;
    bool opt_senddirect_arrows = true;
    bool opt_anim_methodcalls = true;
    unsigned long opt_methodcalls_delay = 200;  // ms
    bool opt_animation_msgnames = true;
    bool opt_animation_msgclassnames = true;
    bool opt_animation_msgcolors = true;
    bool opt_penguin_mode = false;
    bool opt_showlayouting = false;
    bool opt_bubbles = true;
    double opt_animation_speed = 1.5;
    bool opt_print_banners = true;
    bool opt_use_mainwindow = true;
    bool opt_expressmode_autoupdate = true;
    cvx_string opt_bitmap_path;
    cvx_string opt_plugin_path;
    // Lines kept in each log window; older lines go (0: keep everything).
    long opt_log_max_lines = 50000;

  protected:
    Tcl_Interp *interp = nullptr;
    std::list<TInspector *> inspectors;  // owned, in opening order
    std::vector<TInspector *> outputwindows;  // those of them of type "Module output"
    // Removes an inspector from the lists (without deleting it).
    void forgetInspector(TInspector *insp);

    cvx_string bitmap_path;
    cvx_string plugin_path;
    cvx_string windowtitleprefix;

    // what the last network or run set-up asked for (rebuilding repeats it)
    cvx_string lastnetworkname;
    int lastrunnumber = 0;

    int simstate = SIM_NONET;
    int runmode = RUNMODE_NORMAL;
    simtime_t rununtil_time = 0;
    long rununtil_event = 0;
    cModule *rununtil_module = nullptr;

    bool animating = false;
    bool stopsimulation_flag = false;
    bool breakpointhit_flag = false;
    static bool exitrequested;
    // Set from outside the event loop (for example by a signal handler) to
    // stop a running simulation at the next event; see stopRequested().
    static volatile bool externalstop_flag;

    Speedometer speedometer;

    // The texts the counter labels show, so that only changes are written.
    std::string countertexts[5];

    // Newline counts written into each log widget since its last trim.
    std::map<std::string, long> loglinecounts;

    // one step of setup()
    bool startTk();

    // the run loops: true when the run mode was switched and the other loop must go on
    bool normalLoop();
    bool expressLoop();
    // Whatever asks the loop to stop after this event: the stop button, exit,
    // an outside request, an interrupt signal.
    bool stopRequested() const
    {
        return stopsimulation_flag || exitrequested || externalstop_flag || InterruptSignals::pending();
    }
    // An interrupt signal (SIGINT, SIGTERM, SIGHUP) ends the application as
    // it ends the console's runs: the run stops after its event, its result
    // files are closed without finish(), one line on standard error tells
    // where it stopped, and the exit code is 128 + the signal.
    bool interruptreported = false;
    static void interruptArrived(ClientData app, int mask);
    void reportInterrupt();
    // Common ends of stepOneEvent and runEvents.
    bool beginExecution();
    void executionFailed(bool terminated);
    void endExecution();
    // Refuses to start while events are being executed (a run, or a dialog inside an event).
    bool checkNotRunning(const char *what);

    // Appends text with a tag to a text widget, scrolls to its end and
    // keeps it within the log cap.
    void appendToLog(const char *widget, const char *text, int len, const char *tag, bool incatch = false);
    void trimLog(const char *widget, bool incatch);
    // While events run, the text for the logs is collected and written in
    // one insert at the next refresh (or before a dialog): a text widget
    // takes one insert of many lines much faster than many inserts of one.
    struct PendingLog {
        std::string widget;
        bool incatch;
        std::vector<std::pair<std::string, std::string>> runs;  // {tag, text}
        size_t bytes;
    };
    std::vector<PendingLog> pendinglogs;
    // Bubbles of a run that is not watched (fast mode), by module id: a
    // bubble replaces the one before on its module, so of the thousands a
    // second only the last one per module is drawn, at the next refresh.
    std::map<int, std::string> pendingbubbles;
    void flushBubbles();

    // The steps that setting up a network and setting up a run share: the
    // old network goes (its run ended), the windows are emptied, and after
    // the set-up the status bars and windows show the new network.
    void deleteNetwork();
    void clearWindows();
    void showNewNetwork();
    bool logbatching = false;
    void flushLogs();
    void insertRuns(const char *widget, const std::vector<std::pair<std::string, std::string>> &runs, bool incatch);
    // Counts the lines written into a log widget; trims it now and then.
    void countLogLines(const char *widget, const char *text, int len, bool incatch);
    // Text for a module output window (which writes it at its next update).
    void appendToModuleOutput(TInspector *insp, const char *text, int len, const char *tag);
    // Scrolls the widget to its end before Tk next redraws.
    void scrollToEndLater(const char *widget);
    static void scrollLogsToEnd(ClientData app);
    std::set<std::string> pendingscrolls;
    // The text widgets of the module output windows of mod and its ancestors.
    void forEachModuleOutputWindow(cModule *mod, const char *text, int len, const char *tag);

    // Handles the pending Tk events (user input, redrawing): "update". At the
    // refresh points of the run loops the redrawing may wait a little.
    void processTkEvents(bool mayDeferRedraw = false);
    std::chrono::steady_clock::time_point lastredraw;
    std::chrono::steady_clock::time_point lasttkevents;
    std::chrono::steady_clock::time_point lastinspectorrefresh;

    void printEventBanner(cSimpleModule *mod);
    // Whether the message log window is open (-1: to be looked up).
    int messagewindowknown = -1;
    bool messageWindowExists();
    void logMessage(const char *label, cMessage *msg);

    //---- the graphical module windows and the animation (animation.cc)

    // Called when a message is sent (directToGate: the target gate of a
    // direct send, else null) or delivered, while animating and with
    // "animation-enabled" on. The graphical module windows animate the
    // message along its path here.
    virtual void animateSend(cMessage *msg, cGate *directToGate);
    virtual void animateDelivery(cMessage *msg);
    // Called for a method call between modules while animating with
    // "anim-methodcalls" on.
    virtual void animateMethodCall(cModule *from, cModule *to, const char *method);
    // Called when a module shows a bubble and "show-bubbles" is on: the
    // graphical window of the module's parent draws it.
    virtual void showBubble(cModule *mod, const char *text);
    // Called when the structure or a display string of a compound module's
    // inside changed: its graphical window redraws at its next update.
    virtual void markModuleWindowForRedraw(cModule *parentmodule);
    // Brings the graphical windows marked for redrawing up to date, so that
    // an animation runs on a current picture.
    void updateGraphicalWindowsPendingRedraw();
    // The open graphical window of a module, or null.
    TGraphicalModWindow *graphicalWindowOf(cModule *mod);
    // Animates a message over the connections from a gate to its arrival gate.
    void animateConnectionHops(cMessage *msg, cGate *fromgate);

  public:
    TCorvexTkApp(ArgList *args, cConfiguration *config);
    ~TCorvexTkApp() override;

    // TCorvexApp hooks
    void setup() override;
    int run() override;
    void shutdown() override;
    void printInterfaceHelp() override;
    void readOptions() override;
    void readPerRunOptions(int run_nr) override;
    bool isGUI() override { return true; }
    void putMessage(const char *str) override;
    void sputn(const char *s, int n) override;
    void flush() override {}
    bool gets(const char *promptstr, char *buf, int len = 255) override;
    int askYesNo(const char *question) override;
    bool idle() override;
    void breakpointHit(const char *lbl, cSimpleModule *mod) override;
    void objectDeleted(cObject *object) override;
    void messageSent(cMessage *msg, cGate *directToGate) override;
    void messageDelivered(cMessage *msg) override;
    void moduleMethodCalled(cModule *from, cModule *to, const char *method) override;
    void bubble(cModule *mod, const char *text) override;
    void moduleCreated(cModule *newmodule) override;
    void moduleDeleted(cModule *module) override;
    void moduleReparented(cModule *module, cModule *oldparent) override;
    void connectionCreated(cGate *srcgate) override;
    void connectionRemoved(cGate *srcgate) override;
    void displayStringChanged(cModule *submodule) override;
    void displayStringChanged(cGate *gate) override;
    void backgroundDisplayStringChanged(cModule *parentmodule) override;
    unsigned extraStackForEnvir() override { return 1024 * opt_extrastack_kb; }

    // networks and runs
    void openNetwork(const char *networkname);
    void openRun(int runnumber);
    void rebuildNetwork();
    void stepOneEvent();
    void runEvents(int mode, simtime_t until_time = 0, long until_event = 0, cModule *until_module = nullptr);
    void finishSimulation();

    void setSimulationRunMode(int mode) { runmode = mode; }
    int simulationRunMode() const { return runmode; }
    void setSimulationRunUntil(simtime_t until_time, long until_event);
    void setSimulationRunUntilModule(cModule *until_module) { rununtil_module = until_module; }
    simtime_t simulationRunUntilTime() const { return rununtil_time; }
    long simulationRunUntilEvent() const { return rununtil_event; }
    cModule *simulationRunUntilModule() const { return rununtil_module; }

    void setStopSimulationFlag() { stopsimulation_flag = true; }
    bool stopSimulationFlag() const { return stopsimulation_flag; }
    static void requestExit() { exitrequested = true; }
    static bool exitRequested() { return exitrequested; }
    // Safe to call from a signal handler: the running simulation stops after the current event.
    static void requestStopFromOutside() { externalstop_flag = true; }

    Tcl_Interp *getInterp() const { return interp; }
    cOutputVectorManager *outputVectorManager() const { return outvectmgr; }
    cOutputScalarManager *outputScalarManager() const { return outscalarmgr; }
    cSnapshotManager *snapshotManager() const { return snapshotmgr; }
    int getSimulationState() const { return simstate; }
    bool isAnimating() const { return animating; }
    const char *getWindowTitlePrefix() const { return windowtitleprefix.c_str(); }
    const char *getBitmapPath() const { return bitmap_path.c_str(); }
    const char *getPluginPath() const { return plugin_path.c_str(); }

    // inspectors
    TInspector *openInspector(cObject *object, int type, const char *geometry = nullptr, void *data = nullptr);
    TInspector *lookupInspector(cObject *object, int type);
    // The inspector with that window name, or null.
    TInspector *findInspectorByName(const char *windowname);
    void refreshInspectors();
    void deleteInspector(TInspector *insp);
    const std::list<TInspector *> &getInspectors() const { return inspectors; }

    // status bar and windows
    void updateNetworkRunDisplay();
    void updateSimtimeDisplay();
    void updateNextModuleDisplay();
    void clearPerformanceDisplay();
    void updatePerformanceDisplay(Speedometer &speedometer);
    // The fingerprint label: hidden when the run checks none, the value so far
    // while it goes, and at the end of a run that ended normally (verify) the
    // outcome of the check, which also goes into the log.
    void updateFingerprintDisplay(bool verify = false);

    // Evaluates a script on behalf of a caller (file and line are reported on failure).
    int eval(const TclScript &script, const char *file, int line);
    // Appends pieces of text, each {tag, text}, to a log widget in one go.
    void appendRunsToLog(const char *widget, const std::vector<std::pair<std::string, std::string>> &runs);
    // A message box with the given title, text and icon and an OK button.
    void messageBox(const char *title, const char *text, const char *icon = "info");
};

// The running Tk application, or null.
TCorvexTkApp *getTkApp();

#define TKAPP_EVAL(app, script) (app)->eval((script), __FILE__, __LINE__)

#endif
