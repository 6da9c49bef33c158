// The abstract user-interface application: ev forwards every request to it.
// It owns the configuration, the result managers, the generators and the
// scheduler; performs the common set-up; brackets runs with startRun() and
// endRun(); keeps the clocks and time limits; and reports errors.
#ifndef CORVEX_ENVIR_CORVEXAPP_H
#define CORVEX_ENVIR_CORVEXAPP_H

#include <chrono>
#include <iosfwd>
#include <string>

#include "envir/eventfingerprint.h"
#include "sim/cvxstring.h"
#include "sim/simtime.h"

class ArgList;
class cConfiguration;
class cXMLDocCache;
class cXMLElement;
class cOutputVectorManager;
class cOutputScalarManager;
class cSnapshotManager;
class cRNG;
class cScheduler;
class cModule;
class cSimpleModule;
class cGate;
class cMessage;
class cObject;
class cException;
class cTerminationException;
class cParsimCommunications;
class cParsimPartition;

class TCorvexApp
{
  protected:
    ArgList *args;
    cConfiguration *config;
    cXMLDocCache *xmlcache = nullptr;
    cOutputVectorManager *outvectmgr = nullptr;
    cOutputScalarManager *outscalarmgr = nullptr;
    cSnapshotManager *snapshotmgr = nullptr;
    int num_rngs = 0;
    cRNG **rngs = nullptr;
    cScheduler *scheduler = nullptr;
    cParsimCommunications *parsimcomm = nullptr;
    cParsimPartition *parsimpartition = nullptr;

    bool initialized = false;
    unsigned long nextuniquenumber = 0;

    // options from the configuration
    int opt_total_stack_kb = 0;
    bool opt_ini_warnings = false;
    cvx_string opt_scheduler_class;
    bool opt_parsim = false;
    cvx_string opt_parsimcomm_class;
    cvx_string opt_parsimsynch_class;
    cvx_string opt_load_libs;
    cvx_string opt_network_name;
    int opt_num_rngs = 1;
    cvx_string opt_rng_class;
    cvx_string opt_outputvectormanager_class;
    cvx_string opt_outputscalarmanager_class;
    cvx_string opt_snapshotmanager_class;
    bool opt_fname_append_host = false;
    bool opt_pause_in_sendmsg = false;
    bool opt_warnings = true;
    bool opt_print_undisposed = true;
    simtime_t opt_simtimelimit = 0;
    long opt_cputimelimit = 0;
    int opt_netifcheckfreq = 1;
    std::string opt_fingerprint;  // the run's "fingerprint" entry: what to expect; empty: none
    uint64_t expectedfingerprint = 0;

    EventFingerprint fingerprint;

    // clocks
    typedef std::chrono::steady_clock Clock;
    Clock::time_point simbegtime, simendtime, laststarted;
    Clock::duration elapsedtime = Clock::duration::zero();
    simtime_t simulatedtime = 0;

  public:
    // At most this many global generators ("num-rngs"): each keeps its state
    // in memory and all are created anew for every run.
    enum { MAX_NUM_RNGS = 100000 };

    TCorvexApp(ArgList *args, cConfiguration *config);
    TCorvexApp(const TCorvexApp &) = delete;
    TCorvexApp &operator=(const TCorvexApp &) = delete;
    virtual ~TCorvexApp();

    virtual void setup();
    virtual int run() = 0;
    virtual void shutdown();
    virtual void startRun();
    virtual void endRun();

    // run configuration and parameter assignment
    virtual std::string getParameter(int run_no, const char *parname);
    virtual bool getParameterUseDefault(int run_no, const char *parname);
    virtual bool isModuleLocal(cModule *parentmod, const char *modname, int index);
    virtual void getOutVectorConfig(int run_no, const char *modname, const char *vecname,
                                    bool &enabled, double &starttime, double &stoptime);
    virtual cXMLElement *getXMLDocument(const char *filename, const char *path = nullptr);
    virtual void printInterfaceHelp() = 0;
    virtual cConfiguration *getConfig() { return config; }
    virtual void readOptions();
    virtual void readPerRunOptions(int run_nr);
    virtual void processFileName(cvx_string &fname);
    // The XML document cache of this application (null until it can read XML).
    virtual cXMLDocCache *createXMLDocCache();
    virtual void globAndLoadNedFile(const char *fnamepattern);
    virtual void globAndLoadListFile(const char *fnamepattern, bool istemplistfile);
    virtual void processListFile(const char *listfilename, bool istemplistfile);
    virtual int getParsimProcId();
    virtual int getParsimNumPartitions();

    // notifications from the kernel
    virtual void objectDeleted(cObject *object) {}
    virtual void messageSent(cMessage *msg, cGate *directToGate) {}
    virtual void messageDelivered(cMessage *msg) {}
    virtual void breakpointHit(const char *lbl, cSimpleModule *mod) {}
    virtual void moduleMethodCalled(cModule *from, cModule *to, const char *method) {}
    virtual void moduleCreated(cModule *newmodule) {}
    virtual void moduleDeleted(cModule *module) {}
    virtual void moduleReparented(cModule *module, cModule *oldparent) {}
    virtual void connectionCreated(cGate *srcgate) {}
    virtual void connectionRemoved(cGate *srcgate) {}
    virtual void displayStringChanged(cModule *submodule) {}
    virtual void displayStringChanged(cGate *gate) {}
    virtual void backgroundDisplayStringChanged(cModule *parentmodule) {}
    virtual void undisposedObject(cObject *obj);

    // interaction
    virtual bool isGUI() = 0;
    virtual void bubble(cModule *mod, const char *text) {}
    virtual void putMessage(const char *str) = 0;
    virtual void sputn(const char *s, int n) = 0;
    virtual void flush() = 0;
    // buf holds the default on entry and the answer on return; true means cancelled
    virtual bool gets(const char *promptstr, char *buf, int len = 255) = 0;
    // 1 yes, 0 no, negative: cancelled
    virtual int askYesNo(const char *question) = 0;
    virtual unsigned extraStackForEnvir() { return 0; }
    virtual unsigned long getUniqueNumber();
    virtual bool memoryIsLow() { return false; }
    virtual void displayError(cException *e);
    virtual void displayMessage(cException *e);
    virtual bool idle() { return false; }

    // non-virtual services
    ArgList *argList() const { return args; }
    const char *getRunSectionName(int runnumber);
    void printHelp();
    bool isInitialized() const { return initialized; }

    int numRNGs() const { return num_rngs; }
    cRNG *rng(int k);
    void getRNGMappingFor(cModule *mod);

    void *registerOutputVector(const char *modulename, const char *vectorname, int tuple);
    void deregisterOutputVector(void *vechandle);
    bool recordInOutputVector(void *vechandle, simtime_t t, double value);
    bool recordInOutputVector(void *vechandle, simtime_t t, double value1, double value2);
    void recordScalar(cModule *module, const char *name, double value);
    std::ostream *getStreamForSnapshot();
    void releaseStreamForSnapshot(std::ostream *os);
    // Writes out what the vector and scalar managers hold in their buffers;
    // failures are ignored (the process is dying when this is called).
    void flushResultFiles() noexcept;

    void resetClock();
    void startClock();
    void stopClock();
    // wall-clock seconds of running, accumulated over startClock/stopClock brackets
    double totalElapsed();
    void checkTimeLimits();
    void stoppedWithTerminationException(cTerminationException *e);
    void stoppedWithException(cException *e);

    // The run's fingerprint (set up by readPerRunOptions()): computed only
    // when the run's configuration gives an expected value. A user interface
    // adds every event it executes, after selectNextModule() has set the
    // simulation time and not for a resumed activity() (no new event):
    //     if (app->fingerprintEnabled()) app->eventFingerprint().addEvent(simTime(), mod);
    bool fingerprintEnabled() const { return !opt_fingerprint.empty(); }
    EventFingerprint &eventFingerprint() { return fingerprint; }
    // The value computed so far, 16 hex digits ("" when not enabled).
    std::string computedFingerprint() const;
    // At the end of a run that ended normally: true when the computed
    // fingerprint is the expected one; message becomes "Fingerprint
    // successfully verified: <value>" or "Fingerprint mismatch! calculated:
    // <value>, expected: <value>".
    bool verifyFingerprint(std::string &message) const;

    simtime_t simTimeLimit() const { return opt_simtimelimit; }
    long cpuTimeLimit() const { return opt_cputimelimit; }
    const char *networkName() const { return opt_network_name.c_str(); }
};

/**
 * Measures event rates for status displays.
 */
class Speedometer
{
  private:
    typedef std::chrono::steady_clock Clock;
    bool started = false;
    unsigned long events = 0;
    double current_simtime = 0;
    double intvstart_simtime = 0;
    Clock::time_point intvstart_walltime;
    double last_eventspersec = 0;
    double last_eventspersimsec = 0;
    double last_simsecpersec = 0;

  public:
    void start(simtime_t t);
    void addEvent(simtime_t t);
    void beginNewInterval();
    unsigned long millisecsInThisInterval() const;
    double eventsPerSec() const { return started ? last_eventspersec : 0; }
    double eventsPerSimSec() const { return started ? last_eventspersimsec : 0; }
    double simSecPerSec() const { return started ? last_simsecpersec : 0; }
};

#endif
