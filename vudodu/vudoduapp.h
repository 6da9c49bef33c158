// Vudodu, the console user interface: runs a list of runs without
// interaction, for batch work on servers and clusters. In express mode it
// prints a progress line every few seconds; in normal mode event banners and
// module output go to standard output. Errors go to standard error.
#ifndef CORVEX_VUDODU_VUDODUAPP_H
#define CORVEX_VUDODU_VUDODUAPP_H

#include <string>
#include <vector>

#include "envir/corvexapp.h"
#include "vudodu/runreport.h"

class cNetworkType;
class cBatchOutputVectorManager;
class cBatchOutputScalarManager;
class cBatchSnapshotManager;

class TVudoduApp : public TCorvexApp, public RunWorker
{
  protected:
    bool opt_expressmode = true;
    double opt_status_frequency = 2;
    bool opt_eventbanners = true;
    bool opt_modulemsgs = true;
    std::string opt_runstoexec;
    int opt_jobs = 1;  // runs at a time, in worker processes when more than 1

    Speedometer speedometer;
    bool interruptreported = false;  // a run has said that an interrupt ended it

    // as a worker of a run list run side by side: the managers that write
    // to private files (null where another manager class is configured),
    // and whose process identity result file names carry
    bool batchworker = false;
    FileNameIdentity batchidentity;
    cBatchOutputVectorManager *batchvectors = nullptr;
    cBatchOutputScalarManager *batchscalars = nullptr;
    cBatchSnapshotManager *batchsnapshots = nullptr;

    // Runs one run; true when it ended normally.
    virtual bool runOne(int runnumber);
    // The network type that the run's options name; raises an error naming the key when there is none.
    cNetworkType *findRunNetwork(int runnumber);
    void eventLoop();
    template <bool FINGERPRINT>
    void runEvents();
    // Under mpirun without parallel simulation: runs the list on the job's
    // processes and sets the exit code; false when there is no such job.
    bool runOnMpiFarm(const std::vector<int> &runs, int &exitcode);
    void printProgress();
    // The line that says that an interrupt ended the run.
    enum InterruptedPhase { INTERRUPTED_IN_SETUP, INTERRUPTED_IN_INITIALIZE, INTERRUPTED_IN_EVENTS };
    void printInterrupted(int runnumber, InterruptedPhase phase);
    void printEventBanner(cSimpleModule *mod);
    // A [Vudodu] bool option; a value that is not a bool is an error naming the key.
    bool readBoolOption(const char *key, bool defaultval);

  public:
    TVudoduApp(ArgList *args, cConfiguration *config);

    int run() override;
    void readOptions() override;
    void printInterfaceHelp() override;
    void processFileName(cvx_string &fname) override;

    // RunWorker
    void becomeWorker(const FileNameIdentity &identity) override;
    RunReport runAsWorker(int runnumber, const std::string &privateprefix) override;

    bool isGUI() override { return false; }
    void putMessage(const char *str) override;
    void sputn(const char *s, int n) override;
    void flush() override;
    bool gets(const char *promptstr, char *buf, int len = 255) override;
    int askYesNo(const char *question) override;
    void displayMessage(cException *e) override;
    bool idle() override;

    // Parses "1,3,5..8" into run numbers; raises an error naming the text on bad syntax.
    static std::vector<int> parseRunList(const char *text);
    // Parses a number of processes (1 to 1024); false on anything else.
    static bool parseJobs(const char *text, int &jobs);
};

#endif
