/*
 * Executes a list of runs from the command line: one after the other in this process, in a pool of
 * worker processes, or over an MPI job. readOptions() fills in the options, and run() then picks
 * the way. In a worker, becomeWorker() first switches the object to private result files, and
 * runAsWorker() then wraps runOne() and reports on it. runOne() takes a run from set-up through
 * the event loop to clean-up, and learns from the exception that leaves the loop how the run
 * ended. Signals are polled, and interruptreported tells run() and runAsWorker() that one has
 * ended a run.
 */
#include "vudodu/vudoduapp.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <typeinfo>

#include "envir/appreg.h"
#include "envir/arglist.h"
#include "envir/signalhandlers.h"
#include "parsim/cparsimcomm.h"
#include "sim/carray.h"
#include "sim/cconfiguration.h"
#include "sim/ccomponenttype.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmodule.h"
#include "sim/cregistrylists.h"
#include "sim/csimplemodule.h"
#include "sim/csimulation.h"
#include "vudodu/batchresultmanagers.h"
#include "vudodu/mpirunfarm.h"
#include "vudodu/processrunpool.h"

// Below Rovuv's score: the graphical interface stays the default where it is linked in.
Register_CorvexApp("Vudodu", TVudoduApp, 10, "command-line user interface");

TVudoduApp::TVudoduApp(ArgList *args, cConfiguration *config) : TCorvexApp(args, config)
{
}

bool TVudoduApp::readBoolOption(const char *key, bool defaultval)
{
    cConfiguration *cfg = getConfig();
    const char *text = cfg->getAsString("Vudodu", key, nullptr);
    if (!text)
        return defaultval;
    // the first word decides, as for every bool entry of the ini file
    std::string word;
    for (const char *s = text; *s && *s != ' ' && *s != '\t'; s++)
        word += *s;
    // The comparison is exact, so "True" raises the error below. So does a text that starts with a
    // blank, because its first word comes out empty.
    if (word == "yes" || word == "true" || word == "on" || word == "1")
        return true;
    if (word == "no" || word == "false" || word == "off" || word == "0")
        return false;
    throw cRuntimeError("Configuration error: [Vudodu] %s=%s is not a valid bool value, use true/false, on/off, yes/no or 1/0 (%s)",
                        key, text, cfg->getLocation("Vudodu", key).c_str());
}

void TVudoduApp::readOptions()
{
    TCorvexApp::readOptions();
    cConfiguration *cfg = getConfig();
    opt_expressmode = readBoolOption("express-mode", true);
    opt_status_frequency = cfg->getAsTime("Vudodu", "status-frequency", 2);
    if (opt_status_frequency < 0)
        throw cRuntimeError("Configuration error: [Vudodu] status-frequency=%s is not a valid time (%s)",
                            cfg->getAsString("Vudodu", "status-frequency", ""),
                            cfg->getLocation("Vudodu", "status-frequency").c_str());
    opt_eventbanners = readBoolOption("event-banners", true);
    opt_modulemsgs = readBoolOption("module-messages", true);

    // A -r on the command line replaces runs-to-execute altogether; the two lists are not merged.
    if (argList()->argGiven('r')) {
        const char *r = argList()->argValue('r');
        if (!r)
            throw cRuntimeError("Option -r needs a run list, for example -r 1,3,5..8");
        opt_runstoexec = r;
    }
    else {
        const char *r = cfg->getAsString("Vudodu", "runs-to-execute", "");
        // An empty list is kept as it is here; run() turns it into run 1.
        opt_runstoexec = r ? r : "";
    }
    // a bad run list is reported at set-up, before anything runs
    if (!opt_runstoexec.empty())
        parseRunList(opt_runstoexec.c_str());

    // The command line wins again: jobs= is looked at only without -j. With neither, opt_jobs
    // keeps its initial value of 1.
    if (argList()->argGiven('j')) {
        const char *j = argList()->argValue('j');
        if (!j)
            throw cRuntimeError("Option -j needs a number of processes, for example -j 4");
        if (!parseJobs(j, opt_jobs))
            throw cRuntimeError("Option -j %s: a number of processes from 1 to 1024 expected", j);
    }
    else if (const char *j = cfg->getAsString("Vudodu", "jobs", nullptr)) {
        if (!parseJobs(j, opt_jobs))
            throw cRuntimeError("Configuration error: [Vudodu] jobs=%s is not a number of processes from 1 to 1024 (%s)",
                                j, cfg->getLocation("Vudodu", "jobs").c_str());
    }
}

// Blanks around the number are allowed, so " 4 " gives 4, while "4x", "0" and "1025" are refused.
// On failure jobs keeps its old value.
bool TVudoduApp::parseJobs(const char *text, int &jobs)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    long n = 0;
    int digits = 0;
    // Stopping after six digits keeps n below a million, so it cannot overflow. A seventh digit is
    // left unread and then fails the test for trailing text below.
    for (; *p >= '0' && *p <= '9' && digits < 6; p++, digits++)
        n = n * 10 + (*p - '0');
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p || digits == 0 || n < 1 || n > 1024)
        return false;
    jobs = (int)n;
    return true;
}

void TVudoduApp::printInterfaceHelp()
{
    ev << "Vudodu-specific options:\n";
    ev << "  -r <runs>     Runs to execute, for example 1,3,5..8. Default: the\n";
    ev << "                runs-to-execute= entry of [Vudodu], or run 1.\n";
    ev << "  -j <n>        Run up to n runs of the run list at a time, each in a\n";
    ev << "                worker process of its own. Default: the jobs= entry of\n";
    ev << "                [Vudodu], or 1 (one run after the other in this process).\n";
    ev << "                The result files are the same either way.\n";
    ev << "  [Vudodu] entries of the ini file: runs-to-execute=, jobs=, express-mode=\n";
    ev << "  (default true), status-frequency= (default 2s), event-banners= and\n";
    ev << "  module-messages= (both default true).\n";
    ev << "  Under mpirun, without parallel-simulation=true, the run list is spread\n";
    ev << "  over the processes of the job: process 0 hands the runs out and writes\n";
    ev << "  the results, the others run them.";
    if (!MpiRunFarm::mpiBuiltIn())
        ev << " (Not in this program: it was built\n  without MPI.)";
    ev << "\n";
    ev << "  fingerprint= in [General] or [Run N]: the run's expected fingerprint\n";
    ev << "  (a checksum over its events), checked at its end.\n";
    ev << "\n";
}

// Keeps the order and the repeats of the text: "5..7,2,2" gives 5, 6, 7, 2, 2, and run 2 is then
// run twice.
std::vector<int> TVudoduApp::parseRunList(const char *text)
{
    std::vector<int> runs;
    std::string s = text ? text : "";
    size_t pos = 0;
    auto fail = [&]() -> void {
        throw cRuntimeError("Error parsing run list `%s': expected numbers and ranges like 1,3,5..8", s.c_str());
    };
    auto skipBlanks = [&]() {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
            pos++;
    };
    // Reads a number with the blanks around it and leaves pos on the next character that matters:
    // a comma, the dots of a range or the end.
    auto readNumber = [&](long &v) {
        skipBlanks();
        size_t start = pos;
        while (pos < s.size() && isdigit((unsigned char)s[pos]))
            pos++;
        // At most nine digits are taken, so the largest value is 999999999 and the later cast to
        // int keeps it unchanged.
        if (pos == start || pos - start > 9)
            fail();
        v = strtol(s.c_str() + start, nullptr, 10);
        skipBlanks();
    };
    // A blank text is an error and not an empty list, so a returned list holds at least one run.
    if (s.find_first_not_of(" \t") == std::string::npos)
        fail();
    while (pos < s.size()) {
        long from, to;
        readNumber(from);
        to = from;
        // pos may equal the size here, which compare() allows: the rest is then empty and differs
        // from "..".
        if (s.compare(pos, 2, "..") == 0) {
            pos += 2;
            readNumber(to);
        }
        if (to < from)
            fail();
        // Tested before the range is expanded, so that "1..999999999" is refused without first
        // filling memory with run numbers.
        if (to - from > 1000000 || runs.size() > 1000000)
            throw cRuntimeError("Error parsing run list `%s': more than a million runs", s.c_str());
        for (long r = from; r <= to; r++)
            runs.push_back((int)r);
        if (pos < s.size()) {
            if (s[pos] != ',')
                fail();
            pos++;
            skipBlanks();
            // A comma must be followed by another item. Without this test the loop would simply
            // end and "1,3," would pass as "1,3".
            if (pos == s.size())
                fail();
        }
    }
    return runs;
}

// Returns the exit code of the program: 0 when all runs ended well, 1 after an error, and the
// signal's own code after an interrupt in the sequential loop.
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

    // Ctrl-C, or a batch system's SIGTERM: end the current run as an error
    // ends it (the results so far stay in complete files) and start no more.
    InterruptSignals::install();

    try {
        if (opt_parsim && opt_jobs > 1)
            throw cRuntimeError("jobs=%d (-j) runs whole runs side by side; it cannot be combined with "
                                "parallel-simulation=true, which splits one run over several processes",
                                opt_jobs);
        int exitcode;
        // The MPI job is tried before the process pool, so under mpirun the job's processes take
        // the place of -j. With parallel simulation it is left out, because there the processes
        // share one run.
        if (!opt_parsim && runOnMpiFarm(runs, exitcode))
            return exitcode;
        if (opt_jobs > 1)
            return ProcessRunPool::run(runs, opt_jobs, *this);
    }
    catch (cException &e) {
        displayError(&e);
        return 1;
    }

    // A run that fails does not stop the list; the runs after it are still executed and the
    // failure shows in the exit code.
    bool allok = true;
    for (int runnumber : runs) {
        // The interrupted run has already printed its own line, so the loop ends quietly. The test
        // below covers a signal that no run has reported, such as one that arrives between two
        // runs.
        if (interruptreported)
            break;
        if (InterruptSignals::pending()) {
            ev.flushlastline();
            fflush(stdout);
            fprintf(stderr, "Interrupted by signal %s before run %d\n", signalName(InterruptSignals::pending()), runnumber);
            fflush(stderr);
            break;
        }
        if (!runOne(runnumber))
            allok = false;
    }
    fflush(stdout);
    // An interrupt decides the exit code even when the runs before it all ended well.
    if (InterruptSignals::pending())
        return InterruptSignals::exitCode();
    return allok ? 0 : 1;
}

// A false result means that no farm was used and exitcode was not set; run() then goes on in the
// ordinary way.
bool TVudoduApp::runOnMpiFarm(const std::vector<int> &runs, int &exitcode)
{
    if (!MpiRunFarm::launchedByMpi())
        return false;
    if (!MpiRunFarm::mpiBuiltIn()) {
        // A single process started by mpirun does no harm without MPI, since the list is run once.
        // With more, each would write the same result files, so that is an error.
        int size = MpiRunFarm::jobSizeFromEnvironment();
        if (size > 1)
            throw cRuntimeError("Started by mpirun as one of %d processes, but this program was built without MPI: "
                                "each process would run the whole run list. Run it without mpirun (with -j for "
                                "several runs at a time), or build Corvex with MPI",
                                size);
        return false;
    }
    std::unique_ptr<cParsimCommunications> comm(MpiRunFarm::connect());
    // A job of one process has no workers to hand runs to. The connection is closed again and the
    // list runs as it would without mpirun.
    if (comm->partitionCount() < 2) {
        comm->stopCommunications();
        return false;
    }
    // Printed by process 0 alone, or the same line would appear once for each process of the job.
    if (opt_jobs > 1 && comm->ownPartitionId() == 0) {
        ::printf("Batch: jobs=%d (-j) is not used under mpirun: each process of the job runs one run at a time\n",
                 opt_jobs);
        fflush(stdout);
    }
    exitcode = MpiRunFarm::run(runs, *this, comm.get());
    return true;
}

void TVudoduApp::processFileName(cvx_string &fname)
{
    if (!batchworker) {
        TCorvexApp::processFileName(fname);
        return;
    }
    // named as the coordinator would name them, so that they are the files
    // the same run list run in one process writes
    if (!opt_fname_append_host)
        return;
    // The host is asked for only once a name needs it, so a worker without one can still run when
    // nothing is appended.
    if (!batchidentity.hasHost)
        throw cRuntimeError("Cannot append hostname to file name `%s': no HOST, HOSTNAME "
                            "or COMPUTERNAME (Windows) environment variable",
                            fname.c_str());
    // With host "n1" and process id 123, "out.sca" becomes "out.sca.n1.123". The id is the one in
    // the given identity, not that of the worker.
    std::string name = std::string(fname.c_str()) + "." + batchidentity.host + "." + std::to_string(batchidentity.pid);
    fname = name.c_str();
}

void TVudoduApp::becomeWorker(const FileNameIdentity &identity)
{
    batchidentity = identity;
    batchworker = true;
    // A repeated call takes over the new identity but leaves the managers that were exchanged the
    // first time in place.
    if (batchvectors || batchscalars || batchsnapshots)
        return;
    // Only the file managers are known to write files that can be put
    // together afterwards; managers of other classes write as they would.
    if (outvectmgr && typeid(*outvectmgr) == typeid(cFileOutputVectorManager)) {
        delete outvectmgr;
        // Cleared before the new manager is made: if its constructor raised an error, the pointer
        // would otherwise still lead to the deleted object.
        outvectmgr = nullptr;
        outvectmgr = batchvectors = new cBatchOutputVectorManager();
    }
    // typeid compares the exact class, so a class derived from the file manager is left alone too.
    // The batch pointer refers to the same object as the general one and gives access to
    // redirectTo() and target().
    if (outscalarmgr && typeid(*outscalarmgr) == typeid(cFileOutputScalarManager)) {
        delete outscalarmgr;
        outscalarmgr = nullptr;
        outscalarmgr = batchscalars = new cBatchOutputScalarManager();
    }
    if (snapshotmgr && typeid(*snapshotmgr) == typeid(cFileSnapshotManager)) {
        delete snapshotmgr;
        snapshotmgr = nullptr;
        snapshotmgr = batchsnapshots = new cBatchSnapshotManager();
    }
}

// The redirections come before runOne(), so that the run's results go to the private files from
// its start. Where a manager was not exchanged, its part of the report keeps the defaults: no file
// and no ids.
RunReport TVudoduApp::runAsWorker(int runnumber, const std::string &privateprefix)
{
    if (batchvectors)
        batchvectors->redirectTo(privateprefix + ".vec");
    if (batchscalars)
        batchscalars->redirectTo(privateprefix + ".sca");
    if (batchsnapshots)
        batchsnapshots->redirectTo(privateprefix + ".sna");
    // Taken before the run, because the ids go on from run to run in a worker. If the next id is
    // 40 before and 47 after, the report says base 40 and count 7.
    long firstid = batchvectors ? batchvectors->nextVectorId() : 0;

    bool ok = runOne(runnumber);

    RunReport report;
    // The interrupt is tested first: runOne() returns false for it as for an error, and only the
    // flag tells them apart.
    report.status = interruptreported ? RunReport::INTERRUPTED : ok ? RunReport::ENDED_OK : RunReport::ENDED_WITH_ERROR;
    if (batchvectors) {
        report.vectorIdBase = firstid;
        report.vectorIdCount = batchvectors->nextVectorId() - firstid;
        report.hasVectorFile = batchvectors->hasTarget();
        report.vectorFile = batchvectors->target();
    }
    if (batchscalars) {
        report.hasScalarFile = batchscalars->hasTarget();
        report.scalarFile = batchscalars->target();
    }
    if (batchsnapshots) {
        report.hasSnapshotFile = batchsnapshots->hasTarget();
        report.snapshotFile = batchsnapshots->target();
    }
    return report;
}

// runOne() calls this after readPerRunOptions(), so that the name is the one that holds for this
// run. The result is not null: a missing name and an unknown name each raise their own error.
cNetworkType *TVudoduApp::findRunNetwork(int runnumber)
{
    const char *netname = networkName();
    cNetworkType *network = findNetwork(netname);
    if (network)
        return network;
    const char *section = getRunSectionName(runnumber);
    if (!*netname || !getConfig()->exists2(section, "General", "network"))
        throw cRuntimeError("No network to set up: give its name with network= in [%s] or [General]", section);
    // Collected for the message only, so that a misspelt name can be compared with those that
    // exist, as in "NetA, NetB".
    std::string available;
    for (cArray::Iterator it(*networks); !it.end(); it++)
        available += std::string(available.empty() ? "" : ", ") + it()->name();
    throw cRuntimeError("Network `%s' not found (network= in %s; available networks: %s)", netname,
                        getConfig()->getLocation(section, "General", "network").c_str(),
                        available.empty() ? "none" : available.c_str());
}

// Tracing is off while express mode runs events, and on again for everything else.
namespace {
struct TracingSwitch {
    // Bound to a scope because the event loop is left by an exception: the destructor is what
    // turns tracing on again then. It does so whatever the setting was before.
    explicit TracingSwitch(bool disable) { ev.disable_tracing = disable; }
    ~TracingSwitch() { ev.disable_tracing = false; }
};
}  // namespace

void TVudoduApp::eventLoop()
{
    // two copies of the loop, so that a run without a fingerprint pays nothing for it
    if (fingerprintEnabled())
        runEvents<true>();
    else
        runEvents<false>();
}

// Has no normal return. The loop goes on until something raises: a cTerminationException for a
// regular end, another exception for an error or an interrupt. runOne() sorts them out.
template <bool FINGERPRINT>
void TVudoduApp::runEvents()
{
    const bool express = opt_expressmode;
    const bool banners = !express && opt_eventbanners;
    // Without a CPU time limit, checkTimeLimits() can raise only when the
    // simulation time limit is reached: test that inline, call it then.
    const bool cpulimit = cpuTimeLimit() != 0;
    // Read once for the whole loop; 0 stands for no limit, as the test after each event shows.
    const simtime_t simlimit = simTimeLimit();
    TracingSwitch tracing(express);
    auto lastprogress = std::chrono::steady_clock::now();
    unsigned long counter = 0;
    EventFingerprint &fp = eventFingerprint();
    while (true) {
        // a module resumed at a pause point inside activity() is no new event
        const bool resuming = FINGERPRINT && simulation.resumeModule() != nullptr;
        cSimpleModule *mod = simulation.selectNextModule();
        if (!mod) {
            // the scheduler has nothing to do yet (a real-time scheduler
            // waiting), or it gave up waiting because we asked it to (idle())
            if (InterruptSignals::pending())
                throw cRuntimeError("Interrupted");
            // The limits are tested while waiting too: as long as no module is selected, the test
            // after doOneEvent() is not reached.
            checkTimeLimits();
            continue;
        }
        // Recorded before the event is executed, so an event that itself ends the run by an
        // exception is part of the fingerprint.
        if (FINGERPRINT && !resuming)
            fp.addEvent(simulation.simTime(), mod);
        if (banners)
            printEventBanner(mod);
        speedometer.addEvent(simulation.simTime());
        simulation.doOneEvent(mod);
        if (cpulimit || (simlimit != 0 && simulation.simTime() >= simlimit))
            checkTimeLimits();
        // runOne() tells an interrupt from an error by the flag itself
        if (InterruptSignals::pending())
            throw cRuntimeError("Interrupted");

        // reading the wall clock on every event would cost more than many events do
        if (express && (++counter & 63) == 0) {
            // Reached on every 64th event, so the status frequency is a lower bound: with events
            // of 0.1 s each, the clock is read every 6.4 s and a 2 s setting gives a line only
            // that often.
            auto now = std::chrono::steady_clock::now();
            if (std::chrono::duration<double>(now - lastprogress).count() >= opt_status_frequency) {
                lastprogress = now;
                speedometer.beginNewInterval();
                printProgress();
            }
        }
    }
}

// Exceptions derived from cException or std::exception are dealt with here and become a false
// result, so that the next run can start. The flags note how far the run got, and the clean-up
// below undoes just the steps that were begun.
bool TVudoduApp::runOne(int runnumber)
{
    bool ok = true;
    // Set only by a cTerminationException; finish() and the fingerprint check depend on it.
    bool terminated = false;
    bool networksetup = false;
    bool runstarted = false;
    // Tells the handlers that the clock is running and must be stopped, and that progress figures
    // exist.
    bool looping = false;

    try {
        readPerRunOptions(runnumber);
        cNetworkType *network = findRunNetwork(runnumber);

        ::printf("\nRun %d: setting up network `%s'...\n", runnumber, network->name());
        fflush(stdout);
        // Set before the call, so that a network whose set-up fails half way is deleted as well.
        networksetup = true;
        simulation.setupNetwork(network, runnumber);
        // from here on endRun() closes whatever startRun() opened, even when it fails half way
        runstarted = true;
        startRun();

        ::printf("Run %d: running%s...\n", runnumber, opt_expressmode ? " in express mode" : "");
        fflush(stdout);

        startClock();
        speedometer.start(simulation.simTime());
        looping = true;
        eventLoop();
    }
    catch (cTerminationException &e) {
        // A termination can also be raised before the loop, for example while the run starts;
        // there is then no clock to stop. This handler has to stand before the one for cException,
        // which would otherwise catch it.
        if (looping) {
            if (opt_expressmode) {
                speedometer.beginNewInterval();
                printProgress();
            }
            stopClock();
        }
        terminated = true;
        stoppedWithTerminationException(&e);
        // Ends a line that module output may have left open, so that the message starts on a line
        // of its own.
        ev.flushlastline();
        ::printf("Run %d ended: ", runnumber);
        displayMessage(&e);
    }
    catch (cException &e) {
        // whatever an interrupt cut short (the event loop, a question
        // waiting for an answer) reports as the interrupt
        bool interrupted = InterruptSignals::pending() != 0;
        if (interrupted && looping && opt_expressmode) {
            speedometer.beginNewInterval();
            printProgress();
        }
        if (looping)
            stopClock();
        ok = false;
        stoppedWithException(&e);
        ev.flushlastline();
        if (interrupted) {
            // The latest flag that is set names the phase: looping comes after runstarted, so it
            // is tested first.
            printInterrupted(runnumber, looping ? INTERRUPTED_IN_EVENTS : runstarted ? INTERRUPTED_IN_INITIALIZE : INTERRUPTED_IN_SETUP);
        }
        else {
            ::printf("Run %d ended with an error.\n", runnumber);
            fflush(stdout);
            displayError(&e);
        }
    }
    catch (std::exception &e) {
        if (looping)
            stopClock();
        ok = false;
        // Wrapped so that displayError() can take it. The text goes through "%s", because a
        // percent sign in it would otherwise be read as a format.
        cRuntimeError err("%s", e.what());
        stoppedWithException(&err);
        ev.flushlastline();
        ::printf("Run %d ended with an error.\n", runnumber);
        fflush(stdout);
        displayError(&err);
    }

    // after an error the model's state is not trusted with finish()
    if (terminated) {
        // A failing finish() makes the run a failed one but does not leave the function: the
        // fingerprint check, endRun() and the deletion of the network still follow.
        try {
            if (opt_modulemsgs) {
                ::printf("** Calling finish() methods of modules\n");
                fflush(stdout);
            }
            simulation.callFinish();
            ev.flushlastline();
        }
        catch (cException &e) {
            ok = false;
            displayError(&e);
        }
        catch (std::exception &e) {
            ok = false;
            cRuntimeError err("%s", e.what());
            displayError(&err);
        }
    }
    // Checked only after a regular end, since a run that broke off has a checksum over part of its
    // events. A mismatch counts as a failed run.
    if (terminated && fingerprintEnabled()) {
        std::string message;
        if (verifyFingerprint(message)) {
            ::printf("%s\n", message.c_str());
            fflush(stdout);
        }
        else {
            ok = false;
            putMessage(message.c_str());
        }
    }
    if (runstarted) {
        // Done while the network still exists, and in a try block of its own, so that an error
        // here does not keep the network from being deleted.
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
    ev.flushlastline();
    fflush(stdout);
    return ok;
}

void TVudoduApp::printInterrupted(int runnumber, InterruptedPhase phase)
{
    fflush(stdout);
    // Read by run(), which then starts no more runs, and by runAsWorker(), which reports
    // INTERRUPTED.
    interruptreported = true;
    const char *sig = signalName(InterruptSignals::pending());
    if (phase == INTERRUPTED_IN_EVENTS) {
        // seconds with up to nine decimals, as precise as the time needs
        char t[64];
        snprintf(t, sizeof(t), "%.9f", (double)simulation.simTime());
        // Without this test, a text that has no decimal point, such as "100", would lose zeros
        // that belong to the number.
        if (strchr(t, '.')) {
            char *end = t + strlen(t);
            // Strips the zeros and then a bare point: "1.500000000" becomes "1.5" and
            // "2.000000000" becomes "2". The point itself stops the loop.
            while (end[-1] == '0')
                *--end = '\0';
            if (end[-1] == '.')
                end[-1] = '\0';
        }
        fprintf(stderr, "Run %d interrupted by signal %s at event #%ld, t=%s\n", runnumber, sig,
                simulation.eventNumber(), t);
    }
    else if (phase == INTERRUPTED_IN_INITIALIZE) {
        fprintf(stderr, "Run %d interrupted by signal %s in initialize()\n", runnumber, sig);
    }
    else {
        fprintf(stderr, "Run %d interrupted by signal %s while setting up the network\n", runnumber, sig);
    }
    fflush(stderr);
}

void TVudoduApp::printEventBanner(cSimpleModule *mod)
{
    ev.flushlastline();
    char buf[64];
    ::printf("** Event #%ld  T=%s  Module #%d `%s'\n", simulation.eventNumber(),
             simtimeToStr(simulation.simTime(), buf), mod->id(), mod->fullPath().c_str());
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
    // Standard output is buffered apart from standard error; emptying it first keeps the message
    // after the output that came before it.
    fflush(stdout);
    fprintf(stderr, "<!> %s\n", str ? str : "");
    fflush(stderr);
}

void TVudoduApp::displayMessage(cException *e)
{
    // the normal end of a run is news, not an error
    const char *msg = e->message() ? e->message() : "";
    // An id of -1 means that no module raised the exception, so there is no class or path to
    // print.
    if (e->moduleID() == -1)
        ::printf("%s.\n", msg);
    else
        ::printf("Module (%s) %s: %s.\n", e->moduleClassName(), e->moduleFullPath(), msg);
    fflush(stdout);
}

// Drops module output when module messages are off or the module's own output is disabled. Text
// written outside any module passes through.
void TVudoduApp::sputn(const char *s, int n)
{
    // text written while module code runs is module output
    if (cModule *ctx = simulation.contextModule())
        if (!opt_modulemsgs || !ctx->isEvEnabled())
            return;
    // Writes n bytes by count, so the text need not end in a null character.
    fwrite(s, 1, n, stdout);
}

void TVudoduApp::flush()
{
    fflush(stdout);
}

// On true the waiting scheduler gives up and runEvents() gets no module; it then finds the signal
// pending and raises the interrupt.
bool TVudoduApp::idle()
{
    // asked by waiting loops (the real-time scheduler): give control back on an interrupt
    return InterruptSignals::pending() != 0;
}

// One line from standard input, without its line end; false when none comes.
// Without a terminal, an answer must already be waiting (piped in): a batch
// job must not hang on a question that nobody will answer. The descriptor is
// read directly so that poll() sees exactly what is left to read.
static bool readAnswer(char *buf, int len)
{
    bool terminal = isatty(0);
    int n = 0;
    while (true) {
        // an interrupt cancels the question at once, also at a terminal
        struct pollfd pfd[2] = {{0, POLLIN, 0}, {InterruptSignals::wakeupFd(), POLLIN, 0}};
        // At a terminal the wait has no end; otherwise each character must arrive within a second.
        // The second descriptor is left out when there is no wake-up descriptor.
        int rc = poll(pfd, pfd[1].fd >= 0 ? 2 : 1, terminal ? -1 : 1000);
        // Looked at before the result of poll(), because a signal can make poll() fail with EINTR,
        // and the retry below would then go on waiting despite the interrupt.
        if (InterruptSignals::pending())
            return false;
        if (rc < 0 && errno == EINTR)
            continue;
        // On a timeout the characters read so far are dropped and the question counts as
        // unanswered.
        if (rc <= 0)
            return false;
        // Only the wake-up descriptor was ready and no interrupt is pending, so a read() here
        // could block.
        if (!(pfd[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char c;
        // One byte at a time, so that nothing after the line end is taken: with several answers
        // piped in, the next question finds its own line intact.
        ssize_t got = read(0, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // end of input: a last line without a line end still counts
            buf[n] = '\0';
            return n > 0;
        }
        if (c == '\n')
            break;
        // Keeps one place for the closing null character. The rest of an overlong line is still
        // read and dropped, or it would answer the next question.
        if (n < len - 1)
            buf[n++] = c;
    }
    // Removes the carriage return of a line that ends in "\r\n".
    if (n > 0 && buf[n - 1] == '\r')
        n--;
    buf[n] = '\0';
    return true;
}

// True means cancelled, the opposite sense of readAnswer(). buf must hold a string on entry: it is
// the default that is shown, and it stays as it is on an empty answer or a cancelled question.
bool TVudoduApp::gets(const char *promptstr, char *buf, int len)
{
    ev.flushlastline();
    ::printf("%s", promptstr ? promptstr : "");
    if (buf[0])
        ::printf(" (default: %s)", buf);
    ::printf(": ");
    fflush(stdout);
    char answer[1024];
    if (!readAnswer(answer, sizeof(answer))) {
        ::printf("\n");
        return true;  // cancelled
    }
    if (answer[0] && len > 0) {
        // strncpy() adds no null character when it cuts a text, hence the one set after it: with
        // len 4, "hello" becomes "hel".
        strncpy(buf, answer, len - 1);
        buf[len - 1] = '\0';
    }
    return false;
}

// Returns 1 for yes, 0 for no and -1 when the question is cancelled, so the result cannot be used
// as a plain bool.
int TVudoduApp::askYesNo(const char *question)
{
    ev.flushlastline();
    // Asks again until the first letter is y or n. With piped input each attempt uses up one line,
    // and the loop ends with -1 when no more come.
    while (true) {
        ::printf("%s (y/n) ", question ? question : "");
        fflush(stdout);
        char answer[64];
        if (!readAnswer(answer, sizeof(answer))) {
            ::printf("\n");
            return -1;
        }
        if (answer[0] == 'y' || answer[0] == 'Y')
            return 1;
        if (answer[0] == 'n' || answer[0] == 'N')
            return 0;
    }
}
