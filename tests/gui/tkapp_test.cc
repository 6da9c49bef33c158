// Rovuv, the Tk application: start-up, setting up networks and runs, the
// four run modes with their limits, switching modes during a run, stopping,
// finishing, breakpoints, the log and its cap, the status bars, the [Rovuv]
// options, the settings file and a screenshot of the main window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rovuv/tkapp.h"
#include "sim/ccomponenttype.h"
#include "sim/cexception.h"
#include "sim/cmessage.h"
#include "sim/cmodule.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "tests/gui/guitestutil.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

//---- a small network with breakpoints

namespace {

// Ticks every second; hits a breakpoint on its second tick.
class GuiTickHM : public cSimpleModule
{
    // Starts from zero with each module object, so the breakpoint comes back after a rebuild.
    int n = 0;

  protected:
    // The first tick is at t=1 and each later one a second on, so tick k falls at t=k. One message
    // object serves them all: handleMessage() schedules it again instead of deleting it.
    void initialize() override { scheduleAt(1, new cMessage("tick")); }
    void handleMessage(cMessage *msg) override
    {
        // The count goes up before the test, so the breakpoint falls on the tick at t=2. In a
        // handler the breakpoint does not cut the event short: the log line and the next
        // scheduleAt() below still run, and the breakpoint test relies on the log ending with
        // "tick 2".
        if (++n == 2)
            breakpoint("second tick");
        ev << "tick " << n << "\n";
        scheduleAt(simTime() + 1, msg);
    }
};

// A coroutine that waits 1.5 s a round; hits a breakpoint in its second round.
class GuiTickAct : public cSimpleModule
{
  public:
    GuiTickAct() : cSimpleModule(65536) {}

  protected:
    void activity() override
    {
        // Round i wakes at t = 1.5 * i, so the breakpoint is hit at t=3.0. In a coroutine the
        // module is suspended inside the breakpoint() call, before its log line, and "round 2" is
        // written only when the module is resumed.
        for (int i = 1;; i++) {
            wait(1.5);
            if (i == 2)
                breakpoint("second round");
            ev << "round " << i << "\n";
        }
    }
};

// Holds one module of each kind, so that one run meets a breakpoint in handleMessage() and one in
// activity().
class GuiTestNet : public cCompoundModule
{
  protected:
    void doBuildInside() override
    {
        // The order of creation matters: the ids count up from the network's own, hm gets 2 and
        // act 3, and the breakpoint test compares message texts that contain these ids.
        findModuleType("GuiTickHM")->create("hm", this);
        findModuleType("GuiTickAct")->create("act", this);
    }
};

// The network the ini text of the breakpoint test asks for by name. It finds its top module
// through the registrations further down, so the class name in the string has to match the one
// registered.
class guitestnet : public cNetworkType
{
  public:
    guitestnet() : cNetworkType("guitestnet") {}
    void setupNetwork() override
    {
        // A null parent makes this the top module of the network. The submodules come into being
        // only with the buildInside() call that follows.
        cModule *mod = findModuleType("GuiTestNet")->create("guitestnet", nullptr);
        mod->buildInside();
    }
};

}  // namespace

// The three interfaces are empty, as the modules have no gates or parameters: they work with
// self-messages alone. Interface, module and network are registered by name, and findModuleType()
// and the ini file's network entry look them up by these names.
ModuleInterface(GuiTickHM)
EndInterface
Register_ModuleInterface(GuiTickHM);
ModuleInterface(GuiTickAct)
EndInterface
Register_ModuleInterface(GuiTickAct);
ModuleInterface(GuiTestNet)
EndInterface
Register_ModuleInterface(GuiTestNet);
Define_Module(GuiTickHM);
Define_Module(GuiTickAct);
Define_Module(GuiTestNet);
Define_Network(guitestnet);

//---- start-up

TEST(RovuvStartup, WithoutDisplayTkInitFailsWithAnErrorNotACrash)
{
    // The program runs as a separate process here, because the failure under test ends it.
    std::string dir = scratchDir("rovuv-nodisplay");
    writeFileText(dir + "/corvex.ini", tavel01Ini());
    // The variable is removed for the child only, so the tests that follow in this process keep
    // their display. Leak detection is off, as Tcl and Tk keep allocated memory until the end.
    ProgramRun r = runCorvex(dir, "-u Rovuv -f corvex.ini", "env -u DISPLAY LSAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_THAT(r.err, HasSubstr("Tk_Init failed: "));
    // The closing line shows that the failure left through the program's normal end, after the
    // error was reported.
    EXPECT_THAT(r.out, HasSubstr("End run of Corvex"));
}

TEST(RovuvStartup, IsTheDefaultInterfaceAndDescribesItsOptions)
{
    // No -u option is given, so the "Setting up Rovuv..." line can only come from the default
    // choice. DISPLAY is unset here too: the help has to be printed without a window.
    std::string dir = scratchDir("rovuv-help");
    writeFileText(dir + "/corvex.ini", tavel01Ini());
    ProgramRun r = runCorvex(dir, "-h -f corvex.ini", "env -u DISPLAY LSAN_OPTIONS=detect_leaks=0");
    EXPECT_THAT(r.out, HasSubstr("Setting up Rovuv..."));
    EXPECT_THAT(r.out, HasSubstr("Rovuv-specific options:\n"
                                 "  -r <run>      Set up the given run, specified in a [Run n] section of\n"
                                 "                the ini file.\n"));
}

// Tcl's events come through Rovuv's own notifier: the process keeps one
// thread (or malloc leaves its fast paths for good), and timers, file events
// on both ends of a pipe and a pipeline's end of file still arrive.
TEST_F(RovuvTest, TclEventsArriveWithoutASecondThread)
{
    // A whole simulation run goes first, so that the events and the thread count below are checked
    // in a process that has already been through start-up, set-up and an express run.
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("startup_commands");
    eval("cvx_run express");
    EXPECT_EQ(state(), "SIM_FINISHCALLED");

    // every wait ends after 5 s at the latest, with "timeout" in the record
    eval("proc waitfor {} {\n"
         "    set t [after 5000 {set ::done timeout}]; vwait ::done; after cancel $t\n"
         "    if {$::done eq {timeout}} {lappend ::got timeout}}\n"
         "set ::got {}\n"
         "after 30 {lappend ::got timer; set ::done 1}; waitfor\n"
         "lassign [chan pipe] r w\n"
         "fconfigure $r -blocking 0; fconfigure $w -buffering none\n"
         "fileevent $w writable [list apply {{w} {\n"
         "    fileevent $w writable {}; lappend ::got writable; puts $w hello}} $w]\n"
         "fileevent $r readable [list apply {{r} {\n"
         "    fileevent $r readable {}; lappend ::got [gets $r]; set ::done 1}} $r]\n"
         "waitfor\n"
         "close $w; close $r\n"
         "set f [open {|echo piped}]\n"
         "fileevent $f readable [list apply {{f} {\n"
         "    if {[gets $f line] >= 0} {lappend ::got $line} elseif {[eof $f]} {\n"
         "        close $f; lappend ::got eof; set ::done 1}}} $f]\n"
         "waitfor");
    // The order is fixed by the script: the timer ends the first wait; the writable handler
    // removes itself and writes "hello", which makes the other end readable and ends the second;
    // the pipeline gives its line and then its end of file. A wait that ran out would add
    // "timeout" to the list and fail the comparison.
    EXPECT_EQ(eval("set ::got"), "timer writable hello piped eof");

    // Linux lists each thread of the process as an entry of this directory. The entries "." and
    // ".." are left out by their first character. If the directory can't be opened the count stays
    // 0, and the expectation of exactly 1 fails rather than passing unnoticed.
    int threads = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d))
            threads += e->d_name[0] != '.';
        closedir(d);
    }
    EXPECT_EQ(threads, 1);
}

TEST_F(RovuvTest, StartsWithoutNetworkThenSetsUpTheRunOfTheIniFile)
{
    // startApp() brings up the window but no network. That is left to startup_commands, which the
    // tests call themselves, so the state before it can be looked at.
    ASSERT_TRUE(startApp(tavel01Ini()));
    EXPECT_EQ(state(), "SIM_NONET");
    // The value 0 stands for no run chosen; startup_commands then sets up run 1, as the labels
    // below show.
    EXPECT_EQ(eval("cvx_getsimoption default-run"), "0");
    EXPECT_EQ(eval("winfo exists .main.text"), "1");

    eval("startup_commands");
    EXPECT_EQ(state(), "SIM_NEW");
    EXPECT_EQ(label(".statusbar.networklabel"), "Run #1: tavel01");
    EXPECT_EQ(eval("wm title ."), "Corvex/Rovuv - Run #1: tavel01");
    EXPECT_EQ(label(".statusbar.eventlabel"), "Event #0");
    EXPECT_EQ(label(".statusbar.timelabel"), "T=0.0000000  ( 0.00s)");
    EXPECT_EQ(label(".statusbar.nextlabel"), "Next: tavel01.TVR (id=2)");
    // The three counters agree: the four messages made by initialize() are all scheduled and none
    // has been deleted yet.
    EXPECT_EQ(label(".statusbar2.feslength"), "Msgs scheduled: 4");
    EXPECT_EQ(label(".statusbar2.totalmsgs"), "Msgs created: 4");
    EXPECT_EQ(label(".statusbar2.livemsgs"), "Msgs present: 4");
    // No event has been executed, so there is no rate to show.
    EXPECT_EQ(label(".statusbar3.eventspersec"), "Ev/sec: n/a");
    // initialize() wrote from inside the modules: no tag
    EXPECT_THAT(logText(), StartsWith("Genarating message (Tavel01Msg)"));
    EXPECT_EQ(eval(".main.text tag ranges log"), "");
}

TEST_F(RovuvTest, RunOptionOverridesDefaultRunAndUnknownNetworkIsReported)
{
    // Three sources compete: the ini file says run 3, the command line says run 2, and run 2 names
    // a network that does not exist. The option wins, so the set-up fails on 'nosuchnet'.
    ASSERT_TRUE(startApp(tavel01Ini("[Rovuv]\ndefault-run = 3\n[Run 2]\nnetwork = nosuchnet\n"), {"-r", "2"}));
    EXPECT_EQ(eval("cvx_getsimoption default-run"), "2");
    eval("startup_commands");
    // A failed set-up leaves the application without a network, and it stays usable: the same
    // session sets up tavel01 further down.
    EXPECT_EQ(state(), "SIM_NONET");
    EXPECT_EQ(messageBoxes(), "{Confirm {Network 'nosuchnet' not found.} info ok}");
    // commands without a result leave none, whatever the message box answered
    EXPECT_EQ(eval("cvx_newnetwork nosuchnet2"), "");
    EXPECT_EQ(lastMessageBoxText(), "Network 'nosuchnet2' not found.");
    // Setting up a network by its name involves no run: the run number is 0 and the label shows
    // "?" in its place.
    eval("cvx_newnetwork tavel01");
    EXPECT_EQ(state(), "SIM_NEW");
    EXPECT_EQ(label(".statusbar.networklabel"), "Run #?: tavel01");
    EXPECT_EQ(eval("cvx_getnetworktype"), "tavel01");
    EXPECT_EQ(eval("cvx_getrunnumber"), "0");
}

TEST_F(RovuvTest, BadOptionValueStopsSetUpWithTheEntryNamed)
{
    // "maybe" is no boolean. The application object still exists after the failed start, so it can
    // be asked for its state, and run() returns the exit code 1 instead of waiting for events.
    EXPECT_FALSE(startApp(tavel01Ini("[Rovuv]\nprint-banners = maybe\n")));
    EXPECT_FALSE(app->isInitialized());
    EXPECT_EQ(app->run(), 1);
}

//---- stepping and running

TEST_F(RovuvTest, StepWritesTheBannerAndMovesTheCounters)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("cvx_newrun 1");
    // Executes event #0. Afterwards the status bar tells of the event to come (number 1, at 3 ms,
    // in TVRA), while the banner in the log belongs to the event just done (number 0, at T=0).
    eval("cvx_onestep");
    EXPECT_EQ(state(), "SIM_READY");
    EXPECT_EQ(label(".statusbar.eventlabel"), "Event #1");
    EXPECT_EQ(label(".statusbar.timelabel"), "T=0.0030000000 (  3ms)");
    EXPECT_EQ(label(".statusbar.nextlabel"), "Next: tavel01.TVRA (id=3)");
    EXPECT_THAT(logText(), HasSubstr("\n** Event #0.  T=0.0000000  ( 0.00s).  Module #2 `tavel01.TVR'\n"
                                     "Forwarding message (Tavel01Msg)"));
    // The tag's ranges are expanded into start and end indices. The result is exactly one banner
    // with its newline, so the module's own output is outside the tag.
    EXPECT_EQ(eval(".main.text get {*}[.main.text tag ranges event]"), "** Event #0.  T=0.0000000  ( 0.00s).  Module #2 `tavel01.TVR'\n");
    EXPECT_EQ(app->isAnimating(), true);

    // banners off: module output only
    eval("cvx_setsimoption print_banners 0");
    // Event #1 runs like the one before, but its banner must not appear.
    eval("cvx_onestep");
    EXPECT_THAT(logText(), Not(HasSubstr("** Event #1.")));
}

TEST_F(RovuvTest, EveryModeRunsToItsLimitsAndTheLoopsKeepTheirRules)
{
    // With no delay the slow mode gets through its 20 events without pausing, and an express
    // refresh every 500 events gives several refreshes within 5000.
    ASSERT_TRUE(startApp(tavel01Ini("[Rovuv]\nslowexec-delay = 0s\nupdate-freq-express = 500\n")));
    struct Case {
        const char *mode;
        long untilevent;
    };
    // The limits grow with the speed of the mode, from 20 events in slow to 5000 in express. Each
    // round begins with a new run, so event numbers start at 0 again and the log holds nothing of
    // the round before.
    for (const Case &c : {Case{"slow", 20}, Case{"normal", 60}, Case{"fast", 700}, Case{"express", 5000}}) {
        SCOPED_TRACE(c.mode);
        eval("cvx_newrun 1");
        // The arguments are the mode, a time limit and an event limit; 0 means no limit. An event
        // limit is the number of the first event not executed: with 20, events #0 to #19 run and
        // the event number ends at 20.
        eval(std::string("cvx_run ") + c.mode + " 0 " + std::to_string(c.untilevent));
        EXPECT_EQ(state(), "SIM_READY");
        EXPECT_EQ(simulation.eventNumber(), c.untilevent);
        EXPECT_EQ(label(".statusbar.eventlabel"), "Event #" + std::to_string(c.untilevent));
        std::string log = logText();
        bool express = std::string(c.mode) == "express";
        EXPECT_EQ(log.find("...running in Express mode...\n") != std::string::npos, express);
        // express mode traces nothing: the last banner is the set-up's, none
        std::string lastbanner = "** Event #" + std::to_string(c.untilevent - 1) + ".";
        // For a limit of 20 the banner looked for is that of event #19. The three tracing modes
        // must have it and express must not.
        EXPECT_EQ(log.find(lastbanner) != std::string::npos, !express);
        // Whatever a mode switches for its own speed has to be back in place when the run returns,
        // or the next step would be neither animated nor logged.
        EXPECT_TRUE(app->isAnimating());
        EXPECT_FALSE(ev.disabled());
        EXPECT_THAT(label(".statusbar3.eventspersec"), StartsWith("Ev/sec: "));
    }

    // a time limit: the run stops before the first event at or past it
    eval("cvx_newrun 1");
    // Here the time limit is set and the event limit is 0. The two checks after it pin the stop
    // from both sides: the last executed event lies before 0.5 s, the next one at or after it.
    eval("cvx_run fast 0.5s 0");
    EXPECT_LT(simulation.simTime(), 0.5);
    EXPECT_GE(simulation.guessNextSimtime(), 0.5);
    // The run goes on from where it stopped, without a rebuild. The limit is a point in simulation
    // time and not a duration: it stops at 2 s, not 2 s after the last stop.
    eval("cvx_run express 2s 0");
    EXPECT_LT(simulation.simTime(), 2);
    EXPECT_GE(simulation.guessNextSimtime(), 2);
}

TEST_F(RovuvTest, UntilModuleRunsTheFirstEventWhenItIsThereElseStopsBeforeIt)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("cvx_newrun 1");
    // The commands take the name of an inspector window, made of a dot, the object's pointer
    // string and "-0", and get the module back from it. These strings are valid only as long as
    // the objects live.
    std::string tvr = eval("cvx_modulebypath tavel01.TVR");
    std::string tvrkl = eval("cvx_modulebypath tavel01.TVRKL");
    std::string net = eval("cvx_object_systemmodule");

    // the next event is TVR's: it is executed, animated, and the run stops
    eval("cvx_onestepinmodule ." + tvr + "-0");
    // Event #0 belongs to TVR, so the limit is met at once. Stopping before it would leave the run
    // where it is for good, so that one event is executed.
    EXPECT_EQ(simulation.eventNumber(), 1);
    EXPECT_EQ(state(), "SIM_READY");

    // stops just before the first event in TVRKL
    eval("cvx_onestepinmodule ." + tvrkl + "-0 fast");
    // More than one event has passed, and the next one is TVRKL's and still to be done: this is
    // the other branch, where the run ends in front of the module's event.
    EXPECT_GT(simulation.eventNumber(), 1);
    EXPECT_EQ(simulation.guessNextModule(), simulation.moduleByPath("tavel01.TVRKL"));

    // a compound module holds every event below it: the next one is taken
    long before = simulation.eventNumber();
    eval("cvx_onestepinmodule ." + net + "-0");
    EXPECT_EQ(simulation.eventNumber(), before + 1);

    // Four refusals: an unknown mode, a null pointer as the object, and twice a real object, the
    // message queue, that is not a module. The last check is needed in both commands that take a
    // module.
    EXPECT_EQ(evalError("cvx_onestepinmodule ." + tvr + "-0 sideways"), "wrong mode argument, should be slow, normal, fast or express");
    EXPECT_EQ(evalError("cvx_onestepinmodule .ptr0-0"), "wrong inspectorname string");
    EXPECT_EQ(evalError("cvx_onestepinmodule ." + eval("cvx_object_messagequeue") + "-0"), "object is not a module");
    EXPECT_EQ(evalError("cvx_set_run_until_module ." + eval("cvx_object_messagequeue") + "-0"), "object is not a module");

    // a module deleted meanwhile is no longer a limit
    eval("cvx_set_run_until_module ." + tvr + "-0");
    // The limit is now set without a run to use it up. The new run deletes the modules, so the
    // stored pointer has to be cleared with them, or the next run would compare against a module
    // that is gone.
    EXPECT_NE(app->simulationRunUntilModule(), nullptr);
    eval("cvx_newrun 1");
    EXPECT_EQ(app->simulationRunUntilModule(), nullptr);
}

TEST_F(RovuvTest, TheRunUntilDialogCombinesItsLimits)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("cvx_newrun 1");
    // run_until takes the dialog's fields in order: mode, time, event and module path. An empty
    // field means no limit of that kind.
    eval("run_until fast {} 100 {}");
    EXPECT_EQ(simulation.eventNumber(), 100);
    eval("run_until express 0.5s {} {}");
    EXPECT_GE(simulation.guessNextSimtime(), 0.5);
    EXPECT_LT(simulation.simTime(), 0.5);
    // a module and an event limit: whichever comes first
    long n = simulation.eventNumber();
    // Both limits are relative to where the run stands: if TVRKL comes up within the next two
    // events the module limit ends the run, else the event limit does. Hence the check is "at most
    // n + 2" and not "equal".
    eval("run_until fast {} " + std::to_string(n + 2) + " tavel01.TVRKL");
    EXPECT_LE(simulation.eventNumber(), n + 2);
    eval("run_until normal {} {} tavel01.TVRKL");
    EXPECT_EQ(simulation.guessNextModule(), simulation.moduleByPath("tavel01.TVRKL"));
    // the limits do not outlive the run
    EXPECT_EQ(app->simulationRunUntilEvent(), 0);
    // A wrong path is told in a message box and no run starts, which the empty run mode variable
    // shows.
    eval("run_until fast {} {} tavel01.NOSUCH");
    EXPECT_EQ(lastMessageBoxText(), "No module with the path 'tavel01.NOSUCH'.");
    EXPECT_EQ(eval("set ::rovuv_runmode"), "");
}

TEST_F(RovuvTest, ModeSwitchesDuringARunWithoutEndingIt)
{
    ASSERT_TRUE(startApp(tavel01Ini("[Rovuv]\nupdate-freq-express = 1000\n")));
    eval("cvx_newrun 1");
    // the refreshes drive the switches: normal -> express after 20 events,
    // express -> fast at the third express refresh
    eval("set ::refreshes 0\n"
         "proc inspectorupdate_callback {} {\n"
         "    incr ::refreshes\n"
         "    if {$::refreshes == 20} {cvx_set_run_mode express}\n"
         "    if {$::refreshes == 23} {cvx_set_run_mode fast}\n"
         "}");
    // Traced: normal mode refreshes after each event, so refresh 20 comes at event 20. Express
    // refreshes at multiples of 1000, so refreshes 21, 22 and 23 come at events 1000, 2000 and
    // 3000, and the last one switches to fast. The limit of 8000 given at the start holds through
    // both switches.
    eval("cvx_run normal 0 8000");
    EXPECT_EQ(simulation.eventNumber(), 8000);
    EXPECT_EQ(state(), "SIM_READY");
    // The mode chosen last stays readable after the run.
    EXPECT_EQ(app->simulationRunMode(), TCorvexTkApp::RUNMODE_FAST);
    std::string log = logText();
    size_t express = log.find("...running in Express mode...");
    ASSERT_NE(express, std::string::npos);
    // banners of the normal part before it, of the fast part after it (from event 3000 on)
    EXPECT_LT(log.find("** Event #19."), express);
    EXPECT_EQ(log.find("** Event #25."), std::string::npos);
    size_t fastpart = log.find("** Event #3000.");
    EXPECT_NE(fastpart, std::string::npos);
    EXPECT_GT(fastpart, express);
    EXPECT_NE(log.find("** Event #7999."), std::string::npos);
}

TEST_F(RovuvTest, StopEndsTheRunAtTheNextCheckAndIsClearedAfter)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("cvx_newrun 1");
    eval("set ::refreshes 0\n"
         "proc inspectorupdate_callback {} {\n"
         "    incr ::refreshes\n"
         "    if {$::refreshes == 10} {cvx_stopsimulation; set ::stopping [cvx_simulationisstopping]}\n"
         "}");
    // There is one refresh per event, so the tenth asks for the stop after ten events, and the
    // event number is 10.
    eval("cvx_run normal");
    EXPECT_EQ(eval("set ::stopping"), "1");
    // The request was seen as 1 while the run was still going. It has to be gone afterwards, or
    // the next run would stop before doing anything.
    EXPECT_EQ(eval("cvx_simulationisstopping"), "0");
    EXPECT_EQ(state(), "SIM_READY");
    EXPECT_EQ(simulation.eventNumber(), 10);

    // the same from express mode, at its next refresh
    eval("cvx_setsimoption updatefreq_express 100; set ::refreshes 0");
    // Refreshes fall on event numbers divisible by 100, not every 100 events from the start of
    // this run: going on from event 10, the tenth refresh is at event 1000, not 1010.
    eval("cvx_run express");
    EXPECT_EQ(simulation.eventNumber(), 1000);
}

TEST_F(RovuvTest, ARunToTheTimeLimitFinishesAndWritesVudodusResultFiles)
{
    // Vudodu first, in a directory of its own
    std::string vdir = scratchDir("rovuv-vudodu-reference");
    // Both interfaces get the same ini text in separate directories, so neither overwrites the
    // other's result files and they can be compared byte for byte.
    writeFileText(vdir + "/corvex.ini", tavel01Ini());
    ProgramRun r = runCorvex(vdir, "-u Vudodu -f corvex.ini");
    ASSERT_EQ(r.exitcode, 0) << r.out << r.err;

    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("cvx_newrun 1");
    // Without limits of its own the run goes on to the ini file's time limit. There the modules'
    // finish() is called as part of the run, so no separate finish command is needed.
    eval("cvx_run express");
    EXPECT_EQ(state(), "SIM_FINISHCALLED");
    EXPECT_EQ(messageBoxes(), "{Confirm {Simulation time limit reached -- simulation stopped.} info ok}");
    // the modules' finish() write after the line
    EXPECT_THAT(logText(), HasSubstr("...running in Express mode...\n** Calling finish() methods of modules\nSent:"));
    EXPECT_EQ(label(".statusbar.nextlabel"), "Next: n/a");

    std::string vec = readFileText(dir + "/corvex.vec");
    std::string sca = readFileText(dir + "/corvex.sca");
    // Guards the comparison below: two missing or empty files would be equal as well.
    EXPECT_GT(vec.size(), 1000u);
    EXPECT_EQ(vec, readFileText(vdir + "/corvex.vec"));
    EXPECT_EQ(sca, readFileText(vdir + "/corvex.sca"));

    // nothing runs after the end
    EXPECT_EQ(evalError("cvx_run fast"), "the simulation has ended: rebuild the network to run it again");
    // Rebuilding is the way out of the finished state: the same network is there again, at event
    // 0.
    eval("cvx_rebuild");
    EXPECT_EQ(state(), "SIM_NEW");
    EXPECT_EQ(simulation.eventNumber(), 0);
}

TEST_F(RovuvTest, TheFingerprintIsComputedInEveryLoopAndCheckedAtTheEnd)
{
    // Vudodu tells the value: a wrong expectation prints the calculated one
    std::string vdir = scratchDir("rovuv-vudodu-fingerprint");
    // The expected value 0 is meant to be wrong. The run then ends with exit code 1 and an error
    // that contains the real value.
    writeFileText(vdir + "/corvex.ini", tavel01Ini("sim-time-limit = 5s\nfingerprint = 0\n"));
    ProgramRun r = runCorvex(vdir, "-u Vudodu -f corvex.ini");
    ASSERT_EQ(r.exitcode, 1) << r.out << r.err;
    std::string::size_type at = r.err.find("calculated: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    // "calculated: " is 12 characters long, so the value starts at the position found plus 12. Its
    // 16 characters are taken.
    const std::string value = r.err.substr(at + 12, 16);

    struct Case {
        const char *fingerprint;
        const char *commands;  // run to the time limit
        const char *style;
        std::string text;
    };
    // The cases cover no fingerprint at all, the right one in express, in fast, and in a run made
    // of normal, a single step and express, then a wrong one. The mixed run shows that the value
    // is carried from one loop to the next without an event missed or counted twice.
    const Case cases[] = {
        {"", "cvx_run express", "", ""},
        {value.c_str(), "cvx_run express", "FingerprintOk.TLabel", "Fingerprint successfully verified: " + value},
        {value.c_str(), "cvx_run fast", "FingerprintOk.TLabel", "Fingerprint successfully verified: " + value},
        {value.c_str(), "cvx_run normal 3s 0; cvx_onestep; cvx_run express", "FingerprintOk.TLabel",
         "Fingerprint successfully verified: " + value},
        {"123abc", "cvx_run express", "FingerprintBad.TLabel",
         "Fingerprint mismatch! calculated: " + value + ", expected: 123abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fingerprint) + " / " + c.commands);
        // The time limit has to be the 5 s of the reference run, as the fingerprint depends on the
        // events executed. The fingerprint line goes in before the [Rovuv] header, or it would
        // become an entry of that section.
        std::string extra = "sim-time-limit = 5s\n";
        if (*c.fingerprint)
            extra += std::string("fingerprint = ") + c.fingerprint + "\n";
        extra += "[Rovuv]\nanimation-enabled = false\n";
        ASSERT_TRUE(startApp(tavel01Ini(extra)));
        eval("cvx_newrun 1");
        // Asks whether the label is packed into the status bar, not whether it exists. lsearch
        // gives -1 when it is not in the list.
        const std::string ismapped = "expr {[lsearch [pack slaves .statusbar] .statusbar.fingerprint] >= 0}";
        EXPECT_EQ(eval(ismapped), *c.fingerprint ? "1" : "0");
        // Before the first event there is no value. After one step there is one, but not yet the
        // final one, so the label is seen to follow the run.
        if (*c.fingerprint) {
            EXPECT_EQ(label(".statusbar.fingerprint"), "Fingerprint: n/a");
            eval("cvx_onestep");
            EXPECT_THAT(label(".statusbar.fingerprint"), StartsWith("Fingerprint: "));
            EXPECT_THAT(label(".statusbar.fingerprint"), Not(EndsWith(value)));
        }
        eval(c.commands);
        ASSERT_EQ(state(), "SIM_FINISHCALLED");
        if (!*c.fingerprint) {
            EXPECT_EQ(eval(ismapped), "0");
            // Without an expected value neither the status bar nor the log mentions a fingerprint.
            EXPECT_THAT(logText(), Not(HasSubstr("Fingerprint")));
        }
        else {
            EXPECT_EQ(eval(ismapped), "1");
            EXPECT_EQ(label(".statusbar.fingerprint"), c.text);
            EXPECT_EQ(eval(".statusbar.fingerprint cget -style"), c.style);
            EXPECT_THAT(logText(), HasSubstr(c.text + "\n"));
        }
        // The cases share one test object, so the application has to be taken down before
        // startApp() is called for the next.
        stopApp();
    }
}

TEST_F(RovuvTest, FinishCallsTheModulesAndClosesTheRun)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    EXPECT_EQ(evalError("cvx_onestep"), "no network set up");
    eval("cvx_newrun 1");
    // Stops in the middle of the run after events #0 to #299, so finish() is called by the command
    // here and not by reaching the time limit.
    eval("cvx_run fast 0 300");
    eval("cvx_finish_simulation");
    EXPECT_EQ(state(), "SIM_FINISHCALLED");
    EXPECT_THAT(logText(), HasSubstr("** Event #299.  T=0.3942239720 (394ms).  Module #4 `tavel01.TVRK'\n"));
    EXPECT_THAT(logText(), HasSubstr("** Calling finish() methods of modules\nSent:"));
    // The file is read while the application is still running: the scalars must have been written
    // out by the finish command itself.
    std::string sca = readFileText(dir + "/corvex.sca");
    EXPECT_THAT(sca, StartsWith("run 1 \"tavel01\"\n"));
    EXPECT_THAT(sca, HasSubstr("scalar \"tavel01.TVR\""));
    EXPECT_EQ(evalError("cvx_onestep"), "the simulation has ended: rebuild the network to run it again");
}

TEST_F(RovuvTest, BreakpointsStopTheRunInHandlersAfterTheEventAndInCoroutinesAtOnce)
{
    ASSERT_TRUE(startApp("[General]\nnetwork = guitestnet\nsim-time-limit = 100s\n"));
    eval("cvx_newrun 1");
    ASSERT_EQ(state(), "SIM_NEW");

    // hm ticks at 1, 2, 3, ...; act wakes at 1.5, 3.0, ...
    eval("cvx_run fast");
    // The events on the way are hm's tick at 1, act's round at 1.5 and hm's tick at 2, where the
    // first breakpoint stops the run.
    EXPECT_EQ(numMessageBoxes(), 1);
    EXPECT_EQ(lastMessageBoxText(),
              "Breakpoint \"second tick\" hit in module guitestnet.hm (id=2). Break will occur after completing "
              "current event, ie. after module's handleMessage() returns.");
    EXPECT_EQ(state(), "SIM_READY");
    EXPECT_EQ(simulation.simTime(), 2);
    // the handler finished its event
    EXPECT_THAT(logText(), EndsWith("tick 2\n"));

    // act stops inside activity() at t=3; the rest of its round follows on the next step
    eval("cvx_run fast");
    // The next breakpoint is act's, at 2 * 1.5 = 3. The missing "round 2" in the log shows that
    // the run stopped within the event.
    EXPECT_EQ(simulation.simTime(), 3);
    EXPECT_EQ(lastMessageBoxText(), "Breakpoint \"second round\" hit in module guitestnet.act (id=3).");
    EXPECT_THAT(logText(), Not(HasSubstr("round 2")));
    // The step resumes act behind its breakpoint() call, and the held-back line is written.
    eval("cvx_onestep");
    EXPECT_THAT(logText(), EndsWith("round 2\n"));

    // disabled breakpoints do not stop
    eval("cvx_setsimoption bkpts_enabled 0");
    eval("cvx_run fast 0 40");
    EXPECT_EQ(numMessageBoxes(), 2);
    EXPECT_EQ(simulation.eventNumber(), 40);
}

//---- output

TEST_F(RovuvTest, LongLinesAreCutAndOutsideOutputIsTaggedLog)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("cvx_setsimoption use_mainwindow 0");
    // 6000 characters are cut to 5000 and the marker is added. The newline is kept, so the next
    // text starts on a line of its own.
    ev << std::string(6000, 'x') << "\n";
    ev << "from nowhere\n";
    std::string log = logText();
    EXPECT_EQ(log, std::string(5000, 'x') + "... [line too long, truncated]\nfrom nowhere\n");
    EXPECT_EQ(eval(".main.text tag ranges log"), "1.0 3.0");

    // module output follows use-mainwindow
    eval("cvx_newrun 1");
    // Two things in one check: the new run cleared the earlier lines, and what initialize() writes
    // stays out of the main window while the option is off.
    EXPECT_EQ(logText(), "");
    eval("cvx_setsimoption use_mainwindow 1");
    eval("cvx_onestep");
    EXPECT_THAT(logText(), HasSubstr("Forwarding message"));
}

TEST_F(RovuvTest, TheLogKeepsItsNewestLinesUnderTheCap)
{
    ASSERT_TRUE(startApp(tavel01Ini("[Rovuv]\nlog-max-lines = 400\n")));
    EXPECT_EQ(eval("cvx_getsimoption logmaxlines"), "400");
    eval("cvx_newrun 1");
    eval("cvx_run fast 0 2000");
    int lines = std::stoi(eval(".main.text count -lines 1.0 end"));
    // The bounds leave room for trimming in portions: the log may be up to 110 lines over the cap
    // of 400 and up to 100 under it.
    EXPECT_LE(lines, 400 + 100 + 10);
    EXPECT_GE(lines, 300);
    EXPECT_THAT(logText(), HasSubstr("** Event #1999."));
    EXPECT_THAT(logText(), Not(HasSubstr("** Event #100.")));

    eval("cvx_setsimoption logmaxlines 0");
    // With 0 there is no cap. The further 1000 events write a banner each and come on top of the
    // lines kept before, so the count must pass 1000.
    eval("cvx_run fast 0 3000");
    EXPECT_GT(std::stoi(eval(".main.text count -lines 1.0 end")), 1000);
}

TEST_F(RovuvTest, MessageLogShowsSentAndDeliveredMessages)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("cvx_newrun 1");
    // The window is opened before the step, so that it sees the event's delivery and sending.
    eval("open_message_window");
    eval("cvx_onestep");
    std::string text = eval(".messagewindow.main.text get 1.0 end-1c");
    EXPECT_THAT(text, StartsWith("** Event #0.  T=0.0000000  ( 0.00s).  Module #2 `tavel01.TVR'\n"));
    EXPECT_THAT(text, HasSubstr("DELIVD:\t (Tavel01Msg)1.1.7.1:00-00-00-00\n"));
    EXPECT_THAT(text, HasSubstr("SENT:\t (Tavel01Msg)"));
    // nothing in express mode
    eval(".messagewindow.main.text delete 1.0 end");
    eval("cvx_run express 0 200");
    EXPECT_EQ(eval(".messagewindow.main.text get 1.0 end-1c"), "");
}

//---- dialogs of the kernel

TEST_F(RovuvTest, InputAndQuestionsGoThroughTheDialogProcedures)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("cvx_newrun 1");
    // The buffer is both the default offered and the place for the answer. With a size of 8 the
    // answer is cut to 7 characters and the terminating null: "a much ".
    char buf[8] = "def";
    eval("set ::test_input_answer {a much longer answer}");
    // False means the user answered, true that the dialog was cancelled, as the second call shows.
    EXPECT_FALSE(app->gets("Number of hops:", buf, 8));
    EXPECT_STREQ(buf, "a much ");
    EXPECT_EQ(eval("set ::test_inputs"), "{tavel01 {Number of hops:} def}");
    eval("set ::test_input_ok 0");
    EXPECT_TRUE(app->gets("again", buf, 8));

    eval("set ::test_msgbox_answer yes");
    EXPECT_EQ(app->askYesNo("Go on?"), 1);
    EXPECT_EQ(eval("lindex $::test_msgboxes end"), "Warning {Go on?} question yesno");
    eval("set ::test_msgbox_answer no");
    EXPECT_EQ(app->askYesNo("Go on?"), 0);
}

//---- the main window's views

TEST_F(RovuvTest, TreeAndTimelineFollowTheSimulation)
{
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("cvx_newrun 1; update");
    std::string net = eval("cvx_object_systemmodule");
    const std::string tree = ".treepanel.top.tree";
    // the new network is open and selected, its nodes listed
    EXPECT_EQ(eval(tree + " item " + net + " -open"), "1");
    EXPECT_EQ(eval(tree + " selection"), net);
    // The node ids are the object pointers, so the list is made of the nodes' texts. The gates and
    // parameters come before the submodules.
    EXPECT_EQ(eval("lmap c [" + tree + " children " + net + "] {" + tree + " item $c -text}"),
              "gates parameters TVR TVRA TVRK TVRKL");
    EXPECT_THAT(eval(".treepanel.bottom.text get 1.0 end"), HasSubstr("Full path\ttavel01\n"));
    // the scheduled events, one mark each
    EXPECT_EQ(eval("llength [.timeline find withtag msg]"), "4");

    // messages come and go under the open event set
    std::string fes = eval("cvx_object_messagequeue");
    // Opening a node from a script does not send the event a user's click does, so the node is
    // filled by hand here.
    eval(tree + " item " + fes + " -open 1; treemanager_fill " + tree + " " + fes);
    eval("cvx_run fast 0 25");
    EXPECT_EQ(eval("llength [" + tree + " children " + fes + "]"), eval("llength [cvx_getchildobjects " + fes + "]"));
    // Both sides are sorted, since only the set of messages matters: after 25 events, delivered
    // ones must be gone from the tree and new ones present.
    EXPECT_EQ(eval("lsort [" + tree + " children " + fes + "]"), eval("lsort [cvx_getchildobjects " + fes + "]"));

    // a new run replaces the network in the tree
    eval("cvx_newrun 1; update");
    // The old network's node must be gone, unless the new network happens to lie at the same
    // address. Then its id is the same and the node rightly exists, so the expected value is
    // worked out from the pointers.
    EXPECT_EQ(eval(tree + " exists " + net), eval("expr {[cvx_object_systemmodule] eq {" + net + "}}"));
    EXPECT_EQ(eval(tree + " exists [cvx_object_systemmodule]"), "1");
}

//---- options

TEST_F(RovuvTest, OptionsAreReadFromTheIniFileAndChangeAtRunTime)
{
    ASSERT_TRUE(startApp(tavel01Ini("[Rovuv]\nanimation-speed = 5\nslowexec-delay = 0.5s\nmethodcalls-delay = 1s\n"
                                    "update-freq-fast = 7\nshow-bubbles = false\nextra-stack-kb = 16\n")));
    struct Case {
        const char *name, *value;
    };
    // The first four values come from the ini text: the speed 5 is limited to 3, 0.5s is shown as
    // "500 ms" and 1s as 1000. Bubbles are off by the ini file too; the others are defaults.
    for (const Case &c : {Case{"animation_speed", "3"}, Case{"stepdelay", "500 ms"}, Case{"methodcalls_delay", "1000"},
                          Case{"updatefreq_fast", "7"}, Case{"updatefreq_express", "10000"}, Case{"bubbles", "0"},
                          Case{"bkpts_enabled", "1"}, Case{"animation_enabled", "1"}, Case{"penguin_mode", "0"},
                          Case{"print_banners", "1"}, Case{"use_mainwindow", "1"}, Case{"expressmode_autoupdate", "1"},
                          Case{"nexteventmarkers", "1"}, Case{"senddirect_arrows", "1"}, Case{"anim_methodcalls", "1"},
                          Case{"animation_msgnames", "1"}, Case{"animation_msgclassnames", "1"},
                          Case{"animation_msgcolors", "1"}, Case{"showlayouting", "0"}, Case{"default-run", "0"}})
        EXPECT_EQ(eval(std::string("cvx_getsimoption ") + c.name), c.value) << c.name;
    // The entry is in kilobytes and the call returns bytes: 16 * 1024 = 16384.
    EXPECT_EQ(app->extraStackForEnvir(), 16u * 1024);

    struct SetCase {
        const char *name, *value, *readback;
    };
    // Each case gives the text set and the text read back. The speed is held between 0 and 3, the
    // step delay comes back in milliseconds whatever unit was given, and "0nly", beginning with a
    // zero digit, reads as off.
    for (const SetCase &c : {SetCase{"animation_speed", "7", "3"}, SetCase{"animation_speed", "-1", "0"},
                             SetCase{"animation_speed", "1.25", "1.25"}, SetCase{"stepdelay", "2s", "2000 ms"},
                             SetCase{"stepdelay", "300 ms", "300 ms"}, SetCase{"methodcalls_delay", "150", "150"},
                             SetCase{"updatefreq_express", "250", "250"}, SetCase{"bubbles", "1", "1"},
                             SetCase{"bubbles", "0", "0"}, SetCase{"penguin_mode", "yes", "1"},
                             SetCase{"penguin_mode", "0nly", "0"}}) {
        eval(std::string("cvx_setsimoption ") + c.name + " {" + c.value + "}");
        EXPECT_EQ(eval(std::string("cvx_getsimoption ") + c.name), c.readback) << c.name << "=" << c.value;
    }
    EXPECT_EQ(evalError("cvx_setsimoption default-run 4"), "");
    EXPECT_EQ(evalError("cvx_getsimoption nosuchoption"), "");
    EXPECT_EQ(evalError("cvx_setsimoption nosuchoption 1"), "");
}

//---- the settings file

TEST_F(RovuvTest, SettingsAreKeptInTheConfigDirectoryAndABrokenFileIsIgnored)
{
    // The settings lie below the test's scratch directory, so the user's own file is neither read
    // nor changed.
    std::string conf = dir + "/config/corvex/rovuv.conf";
    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("wm geometry . 900x600+10+20; update");
    // The first command changes the value in the application, the second tells the settings code
    // about it, and prefs_save then writes it out.
    eval("cvx_setsimoption updatefreq_fast 33; prefs_option_changed updatefreq_fast");
    eval("prefs_save");
    std::string saved = readFileText(conf);
    EXPECT_THAT(saved, HasSubstr("geometry = 900x600+10+20\n"));
    EXPECT_THAT(saved, HasSubstr("option.updatefreq_fast = 33\n"));
    stopApp();

    ASSERT_TRUE(startApp(tavel01Ini()));
    eval("update");
    EXPECT_EQ(eval("wm geometry ."), "900x600+10+20");
    // The value comes from the file: the default is 50, as the last part of this test shows.
    EXPECT_EQ(eval("cvx_getsimoption updatefreq_fast"), "33");
    stopApp();

    // a line that is not a setting, and one that would run a command: the whole file is ignored
    const std::vector<std::string> bads = {"geometry = 900x600\nthis is no setting\n",
                                           "option.stepdelay = [exec touch " + dir + "/pwned]\n",
                                           "geometry = 1x1; destroy .\n"};
    // Each file begins with a good line that sets 44. Reading back the default 50 shows that a bad
    // line further down also undoes the good ones before it: nothing is taken over until the whole
    // file has been checked.
    for (const std::string &bad : bads) {
        writeFileText(conf, std::string("option.updatefreq_fast = 44\n") + bad);
        // The warning is written during start-up, so the capture has to begin before startApp().
        testing::internal::CaptureStderr();
        ASSERT_TRUE(startApp(tavel01Ini()));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, HasSubstr("Warning: " + conf + ":")) << bad;
        EXPECT_THAT(err, HasSubstr("; the file is ignored\n")) << bad;
        EXPECT_THAT(logText(), HasSubstr("the file is ignored")) << bad;
        EXPECT_EQ(eval("cvx_getsimoption updatefreq_fast"), "50") << bad;
        stopApp();
    }
    struct stat st;
    // stat() has to fail: the file would exist if the bracketed command in the setting had been
    // executed.
    EXPECT_NE(stat((dir + "/pwned").c_str(), &st), 0);
}

//---- looks

TEST_F(RovuvTest, ScreenshotOfTheMainWindowAfterAFewSteps)
{
    if (system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's import is not installed";
    ASSERT_TRUE(startApp(tavel01Ini()));
    // The size and position are fixed so that the window lies at the screen's corner and the crop
    // further down stays on the screen.
    eval("wm geometry . 1100x720+0+0");
    eval("startup_commands");
    for (int i = 0; i < 12; i++)
        eval("cvx_onestep");
    // the network's window opened over it
    eval("raise .; update; after 300; update");
    // the window with its menu bar, cut from the screen
    int x = std::stoi(eval("winfo rootx ."));
    // The menu bar lies above the area that winfo reports for the main window, so the top is taken
    // from the menu bar and the height runs from there to the window's lower edge.
    int y = std::stoi(eval("winfo rooty .menubar"));
    int width = std::stoi(eval("winfo width ."));
    int height = std::stoi(eval("winfo rooty .")) + std::stoi(eval("winfo height .")) - y;
    std::string shot = std::string(CORVEX_BINARY_DIR) + "/tests/rovuv-main.png";
    char crop[64];
    snprintf(crop, sizeof(crop), "%dx%d+%d+%d", width, height, x, y);
    // The crop is given as width x height + x + y. +repage drops the offset the crop leaves in the
    // image.
    std::string cmd = std::string("import -window root -crop ") + crop + " +repage " + shot + " 2>/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    // the size of the window, and more than a few colours: not blank
    FILE *p = popen(("identify -format '%w %h %k' " + shot).c_str(), "r");
    ASSERT_NE(p, nullptr);
    int w = 0, h = 0, colors = 0;
    // The three fields are the width, the height and the number of different colours. All must be
    // read, or the checks below would work on zeros.
    EXPECT_EQ(fscanf(p, "%d %d %d", &w, &h, &colors), 3);
    pclose(p);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    // Taller than the window's own area, as the menu bar is in the picture.
    EXPECT_GT(h, std::stoi(eval("winfo height .")));
    EXPECT_GE(w, 1000);
    EXPECT_GT(colors, 50);
}
