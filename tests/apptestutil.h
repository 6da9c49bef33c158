// Test scaffolding for the application layer: an application over a real ini
// file that records messages and trace text, and helpers to run the corvex
// program on files in a scratch directory.
#ifndef CORVEX_TESTS_APPTESTUTIL_H
#define CORVEX_TESTS_APPTESTUTIL_H

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "envir/arglist.h"
#include "envir/cinifile.h"
#include "envir/corvexapp.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cscheduler.h"
#include "sim/csimulation.h"
#include "tests/testutil.h"

// An argument vector whose strings live as long as the object.
struct ArgWords {
    std::vector<std::string> words;
    std::vector<char *> ptrs;
    explicit ArgWords(std::vector<std::string> w) : words(std::move(w))
    {
        for (std::string &s : words)
            ptrs.push_back(&s[0]);
        ptrs.push_back(nullptr);
    }
};

// Installed as ev.app for its lifetime. Any scheduler already installed in the
// simulation is put aside so that setup() can install the application's own,
// and put back afterwards.
class ConfigTestApp : public TCorvexApp
{
  public:
    std::unique_ptr<ArgWords> argwords;
    std::vector<std::string> messages;
    std::string output;
    cScheduler *savedScheduler;

    ConfigTestApp(cConfiguration *cfg, std::vector<std::string> argv = {"corvex"}) : TCorvexApp(nullptr, cfg)
    {
        argwords.reset(new ArgWords(std::move(argv)));
        args = new ArgList((int)argwords->words.size(), argwords->ptrs.data());
        savedScheduler = simulation.scheduler();
        simulation.setScheduler(nullptr);
        ev.app = this;
    }
    ~ConfigTestApp() override
    {
        ev.flushlastline();
        ev.app = nullptr;
        simulation.deleteNetwork();
        simulation.setScheduler(nullptr);
        delete scheduler;
        scheduler = nullptr;
        simulation.setScheduler(savedScheduler);
    }

    int run() override { return 0; }
    void printInterfaceHelp() override {}
    bool isGUI() override { return false; }
    void putMessage(const char *str) override { messages.push_back(str); }
    void sputn(const char *s, int n) override { output.append(s, n); }
    void flush() override {}
    bool gets(const char *, char *, int) override { return true; }
    int askYesNo(const char *) override { return -1; }

    // reach into the options for checks
    bool pauseInSendmsg() const { return opt_pause_in_sendmsg; }
    const char *rngClass() const { return opt_rng_class.c_str(); }
    cOutputVectorManager *vectorManager() const { return outvectmgr; }
    cOutputScalarManager *scalarManager() const { return outscalarmgr; }
    cSnapshotManager *snapshotManager() const { return snapshotmgr; }
};

// Writes the ini text as dir/name and reads it with a fresh ini file object.
inline cIniFile *iniFrom(const std::string &dir, const std::string &text, const std::string &name = "test.ini")
{
    writeFileText(dir + "/" + name, text);
    cIniFile *ini = new cIniFile();
    ini->readFile((dir + "/" + name).c_str());
    return ini;
}

// The message of the kernel error that f raises, or "" when it raises none.
template <class F>
std::string kernelErrorOf(F f)
{
    try {
        f();
    }
    catch (cException &e) {
        return e.message();
    }
    return "";
}

// What running the corvex program left behind.
struct ProgramRun {
    int exitcode = -1;
    std::string out, err;
};

// Runs the corvex program with the given arguments (a shell command line tail)
// in dir, with no standard input; stdout and stderr are kept apart.
// env is put before the command: VAR=value settings, or a command prefix
// such as "ulimit -v N; timeout S" that bounds the run.
inline ProgramRun runCorvex(const std::string &dir, const std::string &arguments, const std::string &env = "")
{
    std::string cmd = "cd '" + dir + "' && " + env + " '" CORVEX_BINARY_DIR "/corvex' " + arguments +
                      " </dev/null >stdout.txt 2>stderr.txt";
    ProgramRun r;
    int status = system(cmd.c_str());
    r.exitcode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFileText(dir + "/stdout.txt");
    r.err = readFileText(dir + "/stderr.txt");
    return r;
}

#endif
