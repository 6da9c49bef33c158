#include "vudodu/vudoduapp.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "envir/appreg.h"
#include "envir/arglist.h"
#include "sim/cconfiguration.h"
#include "sim/ccomponenttype.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmodule.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"

Register_CorvexApp("Vudodu", TVudoduApp, 10, "command-line user interface");

TVudoduApp::TVudoduApp(ArgList *args, cConfiguration *config) : TCorvexApp(args, config)
{
}

void TVudoduApp::readOptions()
{
    TCorvexApp::readOptions();
    cConfiguration *cfg = getConfig();
    opt_expressmode = cfg->getAsBool("Vudodu", "express-mode", true);
    opt_status_frequency = cfg->getAsTime("Vudodu", "status-frequency", 2);
    if (opt_status_frequency < 0)
        throw cRuntimeError("Configuration error: [Vudodu] status-frequency must not be negative");
    opt_eventbanners = cfg->getAsBool("Vudodu", "event-banners", true);
    opt_modulemsgs = cfg->getAsBool("Vudodu", "module-messages", true);
    const char *r = argList()->argValue('r');
    opt_runstoexec = r ? r : cfg->getAsString("Vudodu", "runs-to-execute", "");
    if (argList()->argGiven('r') && !r)
        throw cRuntimeError("Option -r needs a run list, for example -r 1,3,5..8");
}

void TVudoduApp::setup()
{
    TCorvexApp::setup();
    if (isInitialized())
        ev.disable_tracing = opt_expressmode;
}

void TVudoduApp::printInterfaceHelp()
{
    ev << "Vudodu-specific options:\n";
    ev << "  -r <runs>     Runs to execute, for example 1,3,5..8 (default: the\n";
    ev << "                [Vudodu] runs-to-execute= entry, or run 1).\n";
    ev << "\n";
}

std::vector<int> TVudoduApp::parseRunList(const char *text)
{
    std::vector<int> runs;
    std::string s = text ? text : "";
    size_t pos = 0;
    auto fail = [&]() -> void {
        throw cRuntimeError("Error parsing run list `%s': expected numbers and ranges like 1,3,5..8", s.c_str());
    };
    auto readNumber = [&](long &v) {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
            pos++;
        size_t start = pos;
        while (pos < s.size() && isdigit((unsigned char)s[pos]))
            pos++;
        if (pos == start || pos - start > 9)
            fail();
        v = strtol(s.c_str() + start, nullptr, 10);
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
            pos++;
    };
    if (s.find_first_not_of(" \t") == std::string::npos)
        fail();
    while (pos < s.size()) {
        long from, to;
        readNumber(from);
        to = from;
        if (s.compare(pos, 2, "..") == 0) {
            pos += 2;
            readNumber(to);
        }
        if (to < from)
            fail();
        if (to - from > 1000000)
            throw cRuntimeError("Error parsing run list `%s': range too large", s.c_str());
        for (long r = from; r <= to; r++)
            runs.push_back((int)r);
        if (pos < s.size()) {
            if (s[pos] != ',')
                fail();
            pos++;
            if (pos == s.size())
                fail();
        }
    }
    return runs;
}

int TVudoduApp::run()
{
    if (!isInitialized())
        return 1;

    std::vector<int> runs;
    try {
        runs = opt_runstoexec.empty() ? std::vector<int>{1} : parseRunList(opt_runstoexec.c_str());
    }
    catch (cException &e) {
        displayError(&e);
        return 1;
    }

    bool allok = true;
    for (int runnumber : runs)
        if (!runOne(runnumber))
            allok = false;
    fflush(stdout);
    return allok ? 0 : 1;
}

bool TVudoduApp::runOne(int runnumber)
{
    bool ok = true;
    bool terminated = false;
    bool networksetup = false;
    bool runstarted = false;

    try {
        readPerRunOptions(runnumber);
        const char *netname = networkName();
        cNetworkType *network = findNetwork(netname);
        if (!network)
            throw cRuntimeError("Network `%s' not found, check the network= entry of the ini file and the loaded NED files", netname);

        ::printf("\nRun %d: setting up network `%s'...\n", runnumber, netname);
        fflush(stdout);
        networksetup = true;
        simulation.setupNetwork(network, runnumber);
        startRun();
        runstarted = true;

        ::printf("Run %d: running%s...\n", runnumber, opt_expressmode ? " in express mode" : "");
        fflush(stdout);

        startClock();
        speedometer.start(simulation.simTime());
        auto lastprogress = std::chrono::steady_clock::now();
        const bool express = opt_expressmode;
        while (true) {
            cSimpleModule *mod = simulation.selectNextModule();
            if (!mod) {
                // the real-time scheduler gave control back: nothing to do yet
                continue;
            }
            if (!express && opt_eventbanners) {
                char buf[64];
                ::printf("** Event #%ld  T=%s  Module #%d `%s'\n", simulation.eventNumber(),
                         simtimeToStr(simulation.simTime(), buf), mod->id(), mod->fullPath().c_str());
            }
            speedometer.addEvent(simulation.simTime());
            simulation.doOneEvent(mod);
            checkTimeLimits();

            // reading the wall clock on every event would cost more than the event
            if (express && (simulation.eventNumber() & 1023) == 0) {
                auto now = std::chrono::steady_clock::now();
                if (std::chrono::duration<double>(now - lastprogress).count() >= opt_status_frequency) {
                    lastprogress = now;
                    speedometer.beginNewInterval();
                    printProgress();
                }
            }
        }
    }
    catch (cTerminationException &e) {
        if (opt_expressmode && runstarted) {
            speedometer.beginNewInterval();
            printProgress();
        }
        stopClock();
        terminated = true;
        stoppedWithTerminationException(&e);
        ::printf("Run %d ended: ", runnumber);
        displayMessage(&e);
    }
    catch (cException &e) {
        stopClock();
        ok = false;
        stoppedWithException(&e);
        ::printf("Run %d ended with an error.\n", runnumber);
        fflush(stdout);
        displayError(&e);
    }

    // record what the run produced, even after an error
    if (terminated) {
        try {
            simulation.callFinish();
            ev.flushlastline();
        }
        catch (cException &e) {
            ok = false;
            displayError(&e);
        }
    }
    if (runstarted) {
        try {
            endRun();
        }
        catch (cException &e) {
            ok = false;
            displayError(&e);
        }
    }
    if (networksetup) {
        try {
            simulation.deleteNetwork();
        }
        catch (cException &e) {
            ok = false;
            displayError(&e);
        }
    }
    fflush(stdout);
    return ok;
}

void TVudoduApp::printProgress()
{
    char tbuf[64];
    ::printf("** Event #%ld   T=%s   Elapsed: %.3fs   ev/sec=%.6g   simsec/sec=%.6g   messages scheduled: %d\n",
             simulation.eventNumber(), simtimeToStr(simulation.simTime(), tbuf), totalElapsed(),
             speedometer.eventsPerSec(), speedometer.simSecPerSec(), simulation.msgQueue.length());
    fflush(stdout);
}

void TVudoduApp::putMessage(const char *str)
{
    ev.flushlastline();
    fflush(stdout);
    fprintf(stderr, "<!> %s\n", str ? str : "");
    fflush(stderr);
}

void TVudoduApp::displayMessage(cException *e)
{
    // the normal end of a run is news, not an error
    if (e->moduleID() == -1)
        ::printf("%s.\n", e->message());
    else
        ::printf("Module (%s) %s: %s.\n", e->moduleClassName(), e->moduleFullPath(), e->message());
    fflush(stdout);
}

void TVudoduApp::sputn(const char *s, int n)
{
    if (!opt_modulemsgs) {
        cModule *ctx = simulation.contextModule();
        if (ctx)
            return;
    }
    else if (cModule *ctx = simulation.contextModule())
        if (!ctx->isEvEnabled())
            return;
    fwrite(s, 1, n, stdout);
}

void TVudoduApp::flush()
{
    fflush(stdout);
}

// A line from standard input; false when none comes (no terminal and nothing piped in).
static bool readAnswer(char *buf, int len)
{
    if (!isatty(0)) {
        struct pollfd pfd = {0, POLLIN, 0};
        if (poll(&pfd, 1, 1000) <= 0)
            return false;
    }
    if (!fgets(buf, len, stdin))
        return false;
    size_t n = strlen(buf);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r'))
        buf[--n] = '\0';
    return true;
}

bool TVudoduApp::gets(const char *promptstr, char *buf, int len)
{
    ev.flushlastline();
    ::printf("%s", promptstr ? promptstr : "");
    if (buf[0])
        ::printf(" (default: %s) ", buf);
    fflush(stdout);
    char answer[1024];
    if (!readAnswer(answer, sizeof(answer)))
        return true;  // cancelled
    if (answer[0]) {
        strncpy(buf, answer, len - 1);
        buf[len - 1] = '\0';
    }
    return false;
}

int TVudoduApp::askYesNo(const char *question)
{
    ev.flushlastline();
    while (true) {
        ::printf("%s (y/n) ", question ? question : "");
        fflush(stdout);
        char answer[64];
        if (!readAnswer(answer, sizeof(answer)))
            return -1;
        if (answer[0] == 'y' || answer[0] == 'Y')
            return 1;
        if (answer[0] == 'n' || answer[0] == 'N')
            return 0;
    }
}
