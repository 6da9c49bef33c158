#include "envir/corvexapp.h"

#include <cstdio>
#include <cstring>

#include "envir/arglist.h"
#include "envir/resultmanagers.h"
#include "sim/carray.h"
#include "sim/cconfiguration.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cobject.h"
#include "sim/cregistrylists.h"

TCorvexApp::TCorvexApp(ArgList *arglist, cConfiguration *conf) : args(arglist), config(conf)
{
    resetClock();
}

TCorvexApp::~TCorvexApp()
{
    delete args;
    delete config;
}

void TCorvexApp::setup()
{
    if (args->argGiven('h')) {
        printHelp();
        return;
    }
    try {
        readOptions();
        initialized = true;
    }
    catch (cException &e) {
        displayError(&e);
    }
}

void TCorvexApp::shutdown()
{
}

void TCorvexApp::startRun()
{
    resetClock();
    ev.flushlastline();
}

void TCorvexApp::endRun()
{
}

std::string TCorvexApp::getParameter(int run_no, const char *parname)
{
    return std::string();
}

bool TCorvexApp::getParameterUseDefault(int run_no, const char *parname)
{
    return false;
}

bool TCorvexApp::isModuleLocal(cModule *parentmod, const char *modname, int index)
{
    return true;
}

void TCorvexApp::getOutVectorConfig(int run_no, const char *modname, const char *vecname,
                                    bool &enabled, double &starttime, double &stoptime)
{
    enabled = true;
    starttime = stoptime = 0;
}

cXMLElement *TCorvexApp::getXMLDocument(const char *filename, const char *path)
{
    throw cRuntimeError("Cannot load XML document `%s': no XML document cache", filename ? filename : "");
}

void TCorvexApp::readOptions()
{
}

void TCorvexApp::readPerRunOptions(int run_nr)
{
    nextuniquenumber = 0;
}

void TCorvexApp::processFileName(cvx_string &fname)
{
}

void TCorvexApp::globAndLoadNedFile(const char *fnamepattern)
{
    throw cRuntimeError("Cannot load NED file `%s': this program has no NED loader", fnamepattern ? fnamepattern : "");
}

void TCorvexApp::globAndLoadListFile(const char *fnamepattern, bool istemplistfile)
{
    throw cRuntimeError("Cannot load list file `%s': this program has no NED loader", fnamepattern ? fnamepattern : "");
}

void TCorvexApp::processListFile(const char *listfilename, bool istemplistfile)
{
    globAndLoadListFile(listfilename, istemplistfile);
}

int TCorvexApp::getParsimProcId()
{
    return 0;
}

int TCorvexApp::getParsimNumPartitions()
{
    return 0;
}

void TCorvexApp::undisposedObject(cObject *obj)
{
    if (opt_print_undisposed)
        ::printf("undisposed: (%s) %s\n", obj->className(), obj->fullPath().c_str());
}

unsigned long TCorvexApp::getUniqueNumber()
{
    return nextuniquenumber++;
}

void TCorvexApp::displayError(cException *e)
{
    if (e->moduleID() == -1)
        ev.printfmsg("Error: %s.", e->message());
    else
        ev.printfmsg("Error in module (%s) %s: %s.", e->moduleClassName(), e->moduleFullPath(), e->message());
}

void TCorvexApp::displayMessage(cException *e)
{
    if (e->moduleID() == -1)
        ev.printfmsg("%s.", e->message());
    else
        ev.printfmsg("Module (%s) %s: %s.", e->moduleClassName(), e->moduleFullPath(), e->message());
}

const char *TCorvexApp::getRunSectionName(int runnumber)
{
    static char section[32] = "";
    static int lastrun = -1;
    if (runnumber != lastrun || !section[0]) {
        snprintf(section, sizeof(section), "Run %d", runnumber);
        lastrun = runnumber;
    }
    return section;
}

static void printComponentList(cArray *list, const char *heading)
{
    if (list->items() == 0)
        return;
    ev << heading;
    for (cArray::Iterator it(*list); !it.end(); it++)
        ev << "    " << it()->name() << "\n";
    ev << "\n";
}

void TCorvexApp::printHelp()
{
    ev << "\n";
    ev << "Command line options:\n";
    ev << "  -h            Print this help and exit.\n";
    ev << "  -f <inifile>  Use the given ini file instead of corvex.ini. Multiple\n";
    ev << "                -f options are accepted to load several ini files.\n";
    ev << "  -u <ui>       Selects the user interface. Standard choices are Vudodu\n";
    ev << "                and Rovuv. To make a user interface available, you need\n";
    ev << "                to link the simulation executable with the vudodu/rovuv\n";
    ev << "                library, or load it as shared library via the -l option.\n";
    ev << "  -l <library>  Load the specified shared library (.so or .dll) on startup.\n";
    ev << "                The file name should be given without the .so or .dll suffix\n";
    ev << "                (it will be appended automatically.) The loaded module may\n";
    ev << "                contain simple modules, plugins, etc. Multiple -l options\n";
    ev << "                can be present.\n";
    ev << "\n";
    printInterfaceHelp();
    ev << "The following components are available:\n";
    printComponentList(networks, "  networks:\n");
    printComponentList(modtypes, "  module types:\n");
    printComponentList(channeltypes, "  channel types:\n");
    ev.flush();
}

cRNG *TCorvexApp::rng(int k)
{
    if (k < 0 || k >= num_rngs)
        throw cRuntimeError("RNG index %d is out of range (num-rngs=%d, check the configuration)", k, num_rngs);
    return rngs[k];
}

void TCorvexApp::getRNGMappingFor(cModule *mod)
{
}

void *TCorvexApp::registerOutputVector(const char *modulename, const char *vectorname, int tuple)
{
    return outvectmgr ? outvectmgr->registerOutputVector(modulename, vectorname, tuple) : nullptr;
}

void TCorvexApp::deregisterOutputVector(void *vechandle)
{
    if (outvectmgr && vechandle)
        outvectmgr->deregisterOutputVector(vechandle);
}

bool TCorvexApp::recordInOutputVector(void *vechandle, simtime_t t, double value)
{
    return outvectmgr && vechandle ? outvectmgr->recordInOutputVector(vechandle, t, value) : false;
}

bool TCorvexApp::recordInOutputVector(void *vechandle, simtime_t t, double value1, double value2)
{
    return outvectmgr && vechandle ? outvectmgr->recordInOutputVector(vechandle, t, value1, value2) : false;
}

void TCorvexApp::recordScalar(cModule *module, const char *name, double value)
{
    if (outscalarmgr)
        outscalarmgr->recordScalar(module, name, value);
}

std::ostream *TCorvexApp::getStreamForSnapshot()
{
    if (!snapshotmgr)
        throw cRuntimeError("Cannot write snapshot: no snapshot manager");
    return snapshotmgr->getStreamForSnapshot();
}

void TCorvexApp::releaseStreamForSnapshot(std::ostream *os)
{
    if (snapshotmgr)
        snapshotmgr->releaseStreamForSnapshot(os);
}

void TCorvexApp::resetClock()
{
    simbegtime = simendtime = laststarted = Clock::now();
    elapsedtime = Clock::duration::zero();
}

void TCorvexApp::startClock()
{
    laststarted = Clock::now();
}

void TCorvexApp::stopClock()
{
    simendtime = Clock::now();
    elapsedtime += simendtime - laststarted;
}

double TCorvexApp::totalElapsed()
{
    auto total = Clock::now() - laststarted + elapsedtime;
    return std::chrono::duration<double>(total).count();
}

void TCorvexApp::checkTimeLimits()
{
}

void TCorvexApp::stoppedWithTerminationException(cTerminationException *e)
{
}

void TCorvexApp::stoppedWithException(cException *e)
{
}

//----

void Speedometer::start(simtime_t t)
{
    events = 0;
    last_eventspersec = last_eventspersimsec = last_simsecpersec = 0;
    intvstart_walltime = Clock::now();
    intvstart_simtime = current_simtime = t;
    started = true;
}

void Speedometer::addEvent(simtime_t t)
{
    events++;
    current_simtime = t;
}

unsigned long Speedometer::millisecsInThisInterval() const
{
    return (unsigned long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - intvstart_walltime).count();
}

void Speedometer::beginNewInterval()
{
    unsigned long ms = millisecsInThisInterval();
    if (ms < 10 || events == 0) {
        // too short to measure: keep collecting into the same interval
        last_eventspersec = last_eventspersimsec = last_simsecpersec = 0;
        return;
    }
    double secs = ms / 1000.0;
    double simdiff = current_simtime - intvstart_simtime;
    last_eventspersec = events / secs;
    last_simsecpersec = simdiff / secs;
    last_eventspersimsec = simdiff == 0 ? 0 : events / simdiff;
    intvstart_walltime = Clock::now();
    intvstart_simtime = current_simtime;
    events = 0;
}
