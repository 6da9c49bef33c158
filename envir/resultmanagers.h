// The result managers: what the rest of the program may ask of the objects
// that write output vectors, output scalars and snapshots. The application
// creates one of each by class name; cfileresultmanagers.h has the file
// implementations used by default.
#ifndef CORVEX_ENVIR_RESULTMANAGERS_H
#define CORVEX_ENVIR_RESULTMANAGERS_H

#include <iosfwd>

#include "sim/cobject.h"
#include "sim/simtime.h"

class cModule;

class cOutputVectorManager : public cPolymorphic
{
  public:
    virtual ~cOutputVectorManager() noexcept(false) {}
    virtual void startRun() = 0;
    virtual void endRun() = 0;
    // A handle for recording into the vector; the manager owns what it points to.
    virtual void *registerOutputVector(const char *modulename, const char *vectorname, int tuple) = 0;
    virtual void deregisterOutputVector(void *vechandle) = 0;
    // false when the value was not recorded (vector disabled or outside its interval)
    virtual bool recordInOutputVector(void *vechandle, simtime_t t, double value) = 0;
    virtual bool recordInOutputVector(void *vechandle, simtime_t t, double value1, double value2) = 0;
    virtual const char *fileName() const = 0;
    virtual void flush() = 0;
};

class cOutputScalarManager : public cPolymorphic
{
  public:
    virtual ~cOutputScalarManager() noexcept(false) {}
    virtual void startRun() = 0;
    virtual void endRun() = 0;
    virtual void recordScalar(cModule *module, const char *name, double value) = 0;
    virtual const char *fileName() const = 0;
    virtual void flush() = 0;
};

class cSnapshotManager : public cPolymorphic
{
  public:
    virtual ~cSnapshotManager() noexcept(false) {}
    virtual void startRun() = 0;
    virtual void endRun() = 0;
    // A fresh stream for one snapshot; hand it back with releaseStreamForSnapshot().
    virtual std::ostream *getStreamForSnapshot() = 0;
    virtual void releaseStreamForSnapshot(std::ostream *os) = 0;
    virtual const char *fileName() const = 0;
};

#endif
