// The default result managers: output vectors to "corvex.vec", scalars to
// "corvex.sca" (accumulating over runs and invocations) and snapshots to
// "corvex.sna". File names come from the run's configuration.
#ifndef CORVEX_ENVIR_CFILERESULTMANAGERS_H
#define CORVEX_ENVIR_CFILERESULTMANAGERS_H

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "envir/resultmanagers.h"
#include "sim/cvxstring.h"

// Writes x as printf's "%.*g" does with precision prec (the number format of
// the result files), without printf. Returns the end of the text, which is
// not terminated; [buf, end) must hold formatNumberRoom(prec) characters.
char *formatNumber(char *buf, char *end, double x, int prec);
int formatNumberRoom(int prec);

// The result file name of the current run: the key in [Run N], then in
// [General], else the default unchanged; then the application's
// processFileName().
cvx_string resultFileNameOfRun(const char *key, const char *defaultname);

class cFileOutputVectorManager : public cOutputVectorManager
{
  protected:
    // The record behind a vector handle, with the recording window (when
    // one is configured) and the module and vector names after it in the
    // same block: a large network registers a vector or more per module.
    struct sVectorData {
        long id;
        int tuple;
        bool initialised;
        bool enabled;
        bool haswindow;
        alignas(simtime_t) char data[1];  // [start time, stop time,] module name, NUL, vector name, NUL

        static sVectorData *create(const char *modulename, const char *vectorname, simtime_t starttime,
                                   simtime_t stoptime);
        static void destroy(sVectorData *vp);
        const simtime_t *window() const { return reinterpret_cast<const simtime_t *>(data); }
        // whether values at time t are recorded (the stop time 0 means none)
        bool inWindow(simtime_t t) const
        {
            return !haswindow || (t >= window()[0] && (window()[1] == 0 || t <= window()[1]));
        }
        const char *moduleName() const { return data + (haswindow ? 2 * sizeof(simtime_t) : 0); }
        const char *vectorName() const { return moduleName() + strlen(moduleName()) + 1; }
    };

    cvx_string fname;
    long nextid = 0;  // never reset: ids keep increasing across the runs of a process
    FILE *f = nullptr;
    int prec;
    // Data lines are formatted without printf straight into this buffer,
    // which goes to the file in blocks of a megabyte (declaration lines go
    // after what it holds).
    std::vector<char> buf;
    size_t buffill = 0;
    size_t lineroom;  // the longest data line at this precision

    // Writes out what buf holds; false when the file did not take it.
    bool writeBuffer();
    char *lineStart();
    void lineDone(char *end);

    void openFile();
    void closeFile();
    void initVector(sVectorData *vp);

  public:
    cFileOutputVectorManager();
    virtual ~cFileOutputVectorManager() noexcept(false);
    void startRun() override;
    void endRun() override;
    void *registerOutputVector(const char *modulename, const char *vectorname, int tuple) override;
    void deregisterOutputVector(void *vechandle) override;
    bool recordInOutputVector(void *vechandle, simtime_t t, double value) override;
    bool recordInOutputVector(void *vechandle, simtime_t t, double value1, double value2) override;
    const char *fileName() const override { return fname.c_str(); }
    void flush() override;
};

class cFileOutputScalarManager : public cOutputScalarManager
{
  protected:
    cvx_string fname;
    FILE *f = nullptr;
    int prec;
    bool initialized = false;  // run header written

    void openFile();
    void closeFile();

  public:
    cFileOutputScalarManager();
    virtual ~cFileOutputScalarManager() noexcept(false);
    void startRun() override;
    void endRun() override;
    void recordScalar(cModule *module, const char *name, double value) override;
    const char *fileName() const override { return fname.c_str(); }
    void flush() override;
};

class cFileSnapshotManager : public cSnapshotManager
{
  protected:
    cvx_string fname;

  public:
    cFileSnapshotManager() {}
    void startRun() override;
    void endRun() override {}
    std::ostream *getStreamForSnapshot() override;
    void releaseStreamForSnapshot(std::ostream *os) override;
    const char *fileName() const override { return fname.c_str(); }
};

#endif
