// Test scaffolding for Rovuv: the real Tk application on the X display of
// the test run (tests are skipped without one), set up on an ini file in a
// scratch directory and driven through its Tcl commands, with the dialogs
// that would wait for a user replaced by recorders.
#ifndef CORVEX_TESTS_GUI_GUITESTUTIL_H
#define CORVEX_TESTS_GUI_GUITESTUTIL_H

#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "envir/arglist.h"
#include "envir/cinifile.h"
#include "rovuv/tkapp.h"
#include "sim/cenvir.h"
#include "sim/csimulation.h"
#include "tests/apptestutil.h"
#include "tests/testutil.h"

// The example's ini file with result files next to it.
inline std::string tavel01Ini(const std::string &extra = "")
{
    return "[General]\n"
           "network = tavel01\n"
           "sim-time-limit = 100s\n"
           "num-rngs = 1\n"
           "rng-class = cMersenneTwister\n"
           "output-vector-file = corvex.vec\n"
           "output-scalar-file = corvex.sca\n"
           "snapshot-file = corvex.sna\n" +
           extra;
}

class RovuvTest : public ::testing::Test
{
  protected:
    std::string dir;
    std::unique_ptr<ArgWords> argwords;
    TCorvexTkApp *app = nullptr;
    Tcl_Interp *interp = nullptr;

    void SetUp() override
    {
        if (!getenv("DISPLAY") || !*getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (scripts/test.sh starts Xvfb)";
        dir = scratchDir(std::string("rovuv-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        // the user's own settings must not leak in
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    }

    void TearDown() override { stopApp(); }

    // Creates and sets up the application on the ini text; false when set-up failed.
    bool startApp(const std::string &ini, std::vector<std::string> args = {})
    {
        writeFileText(dir + "/corvex.ini", ini);
        std::vector<std::string> words = {"corvex", "-u", "Rovuv", "-f", dir + "/corvex.ini"};
        words.insert(words.end(), args.begin(), args.end());
        argwords.reset(new ArgWords(words));
        cIniFile *inifile = new cIniFile();
        inifile->readFile((dir + "/corvex.ini").c_str());
        app = new TCorvexTkApp(new ArgList((int)argwords->words.size(), argwords->ptrs.data()), inifile);
        ev.app = app;
        app->setup();
        ev.setGUI(true);
        interp = app->getInterp();
        if (!app->isInitialized() || !interp)
            return false;
        // dialogs answer at once and are recorded
        eval("set ::test_msgboxes {}; set ::test_msgbox_answer ok; set ::test_inputs {}; "
             "set ::test_input_ok 1; set ::test_input_answer {}\n"
             "proc messagebox {title text icon buttons} {\n"
             "    lappend ::test_msgboxes [list $title $text $icon $buttons]; return $::test_msgbox_answer}\n"
             "proc inputbox {title prompt var} {\n"
             "    upvar #0 $var v; lappend ::test_inputs [list $title $prompt $v]\n"
             "    if {$::test_input_ok} {set v $::test_input_answer}; return $::test_input_ok}");
        return true;
    }

    void stopApp()
    {
        if (!app)
            return;
        ev.flushlastline();
        app->shutdown();
        delete app;
        app = nullptr;
        interp = nullptr;
        ev.app = nullptr;
        ev.setGUI(false);
        ev.disable_tracing = false;
        simulation.setScheduler(nullptr);
    }

    // Evaluates a script that must succeed; its result.
    std::string eval(const std::string &script)
    {
        int rc = Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
        std::string result = Tcl_GetStringResult(interp);
        EXPECT_EQ(rc, TCL_OK) << script << "\n -> " << result;
        return result;
    }

    // Evaluates a script that must fail; its error text.
    std::string evalError(const std::string &script)
    {
        int rc = Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
        std::string result = Tcl_GetStringResult(interp);
        EXPECT_EQ(rc, TCL_ERROR) << script << "\n -> " << result;
        return result;
    }

    // The text of the main window's log.
    std::string logText() { return eval(".main.text get 1.0 end-1c"); }

    std::string label(const std::string &path) { return eval(path + " cget -text"); }

    // The recorded message boxes, as a Tcl list of {title text icon buttons}.
    std::string messageBoxes() { return eval("set ::test_msgboxes"); }
    int numMessageBoxes() { return std::stoi(eval("llength $::test_msgboxes")); }
    std::string lastMessageBoxText() { return eval("lindex $::test_msgboxes end 1"); }

    std::string state() { return eval("cvx_getsimulationstate"); }
};

#endif
