#include "envir/cfileresultmanagers.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>

#include <sys/stat.h>

#include "envir/corvexapp.h"
#include "sim/cclassregister.h"
#include "sim/cconfiguration.h"
#include "sim/ccomponenttype.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmodule.h"
#include "sim/csimulation.h"

Register_Class(cFileOutputVectorManager);
Register_Class(cFileOutputScalarManager);
Register_Class(cFileSnapshotManager);

cvx_string resultFileNameOfRun(const char *key, const char *defaultname)
{
    cConfiguration *cfg = ev.config();
    std::string name = defaultname;
    if (cfg) {
        char section[32];
        snprintf(section, sizeof(section), "Run %d", simulation.runNumber());
        name = cfg->getAsFilename2(section, "General", key, defaultname);
    }
    cvx_string fname(name.c_str());
    if (ev.app)
        ev.app->processFileName(fname);
    return fname;
}

// Removes the previous run's file. Only files are removed: a result file set to
// a device such as /dev/null is written to as it is (removing it would take the
// device away from the whole system when running as root), and a directory is
// an error rather than something to delete when it happens to be empty.
static void removeFile(const char *fname, const char *what)
{
    struct stat st;
    if (lstat(fname, &st) != 0) {
        if (errno == ENOENT)
            return;
        throw cRuntimeError("Cannot remove %s `%s': %s", what, fname, strerror(errno));
    }
    if (S_ISDIR(st.st_mode))
        throw cRuntimeError("Cannot remove %s `%s': %s", what, fname, strerror(EISDIR));
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return;
    if (remove(fname) != 0 && errno != ENOENT)
        throw cRuntimeError("Cannot remove %s `%s': %s", what, fname, strerror(errno));
}

static int precisionFromConfig(const char *key)
{
    cConfiguration *cfg = ev.config();
    long prec = cfg ? cfg->getAsInt("General", key, 12) : 12;
    // printf takes a negative precision as "none given" and prints 6 digits;
    // a double has no more than 17 significant digits to show
    if (prec < 0 || prec > 17)
        throw cRuntimeError("Configuration error: %s=%ld is not a valid precision (a number of significant digits "
                            "from 0 to 17 expected) (%s)",
                            key, prec, cfg->getLocation("General", key).c_str());
    return (int)prec;
}

// Closes a result file; data that could not be written out is an error, not a silent loss.
static void closeResultFile(FILE *&f, const cvx_string &fname, const char *what)
{
    if (!f)
        return;
    bool failed = ferror(f) != 0;
    if (fclose(f) != 0)
        failed = true;
    f = nullptr;
    if (failed)
        throw cRuntimeError("Cannot write %s `%s'", what, fname.c_str());
}

//---- output vectors

cFileOutputVectorManager::cFileOutputVectorManager()
{
    prec = precisionFromConfig("output-vector-precision");
}

cFileOutputVectorManager::~cFileOutputVectorManager() noexcept(false)
{
    // nobody is left to hear about a failure here
    if (f)
        fclose(f);
    f = nullptr;
}

void cFileOutputVectorManager::openFile()
{
    f = fopen(fname.c_str(), "a");
    if (!f)
        throw cRuntimeError("Cannot open output file `%s'", fname.c_str());
}

void cFileOutputVectorManager::closeFile()
{
    closeResultFile(f, fname, "output vector file");
}

void cFileOutputVectorManager::startRun()
{
    closeFile();
    fname = resultFileNameOfRun("output-vector-file", "corvex.vec");
    removeFile(fname.c_str(), "old output vector file");
}

void cFileOutputVectorManager::endRun()
{
    closeFile();
}

cFileOutputVectorManager::sVectorData *cFileOutputVectorManager::createVectorData()
{
    return new sVectorData;
}

void *cFileOutputVectorManager::registerOutputVector(const char *modulename, const char *vectorname, int tuple)
{
    std::unique_ptr<sVectorData> vp(createVectorData());
    vp->id = nextid++;
    vp->tuple = tuple;
    vp->modulename = modulename;
    vp->vectorname = vectorname;
    vp->initialised = false;
    vp->enabled = true;
    vp->starttime = vp->stoptime = 0;
    if (ev.app)
        ev.app->getOutVectorConfig(simulation.runNumber(), modulename, vectorname,
                                   vp->enabled, vp->starttime, vp->stoptime);
    return vp.release();
}

void cFileOutputVectorManager::deregisterOutputVector(void *vechandle)
{
    delete (sVectorData *)vechandle;
}

void cFileOutputVectorManager::initVector(sVectorData *vp)
{
    if (!f)
        openFile();
    if (fprintf(f, "vector %ld  \"%s\"  \"%s\"  %d\n", vp->id, vp->modulename.c_str(),
                vp->vectorname.c_str(), vp->tuple) < 0)
        throw cRuntimeError("Cannot write output vector file `%s'", fname.c_str());
    vp->initialised = true;
}

bool cFileOutputVectorManager::recordInOutputVector(void *vechandle, simtime_t t, double value)
{
    sVectorData *vp = (sVectorData *)vechandle;
    if (!vp->enabled || t < vp->starttime || (vp->stoptime != 0 && t > vp->stoptime))
        return false;
    if (!vp->initialised)
        initVector(vp);
    if (fprintf(f, "%ld\t%.*g\t%.*g\n", vp->id, prec, t, prec, value) < 0)
        throw cRuntimeError("Cannot write output vector file `%s'", fname.c_str());
    return true;
}

bool cFileOutputVectorManager::recordInOutputVector(void *vechandle, simtime_t t, double value1, double value2)
{
    sVectorData *vp = (sVectorData *)vechandle;
    if (!vp->enabled || t < vp->starttime || (vp->stoptime != 0 && t > vp->stoptime))
        return false;
    if (!vp->initialised)
        initVector(vp);
    if (fprintf(f, "%ld\t%.*g\t%.*g\t%.*g\n", vp->id, prec, t, prec, value1, prec, value2) < 0)
        throw cRuntimeError("Cannot write output vector file `%s'", fname.c_str());
    return true;
}

void cFileOutputVectorManager::flush()
{
    if (f)
        fflush(f);
}

//---- output scalars

cFileOutputScalarManager::cFileOutputScalarManager()
{
    prec = precisionFromConfig("output-scalar-precision");
}

cFileOutputScalarManager::~cFileOutputScalarManager() noexcept(false)
{
    if (f)
        fclose(f);
    f = nullptr;
}

void cFileOutputScalarManager::openFile()
{
    f = fopen(fname.c_str(), "a");
    if (!f)
        throw cRuntimeError("Cannot open output file `%s'", fname.c_str());
}

void cFileOutputScalarManager::closeFile()
{
    closeResultFile(f, fname, "output scalar file");
}

void cFileOutputScalarManager::startRun()
{
    closeFile();
    fname = resultFileNameOfRun("output-scalar-file", "corvex.sca");
    initialized = false;
}

void cFileOutputScalarManager::endRun()
{
    closeFile();
}

void cFileOutputScalarManager::recordScalar(cModule *module, const char *name, double value)
{
    if (!initialized) {
        if (!f)
            openFile();
        cNetworkType *nt = simulation.networkType();
        fprintf(f, "run %d \"%s\"\n", simulation.runNumber(), nt ? nt->name() : "");
        initialized = true;
    }
    if (!f)
        openFile();
    std::string path = module ? module->fullPath() : std::string();
    if (fprintf(f, "scalar \"%s\" \t\"%s\" \t%.*g\n", path.c_str(), name ? name : "(null)", prec, value) < 0)
        throw cRuntimeError("Cannot write output scalar file `%s'", fname.c_str());
}

void cFileOutputScalarManager::flush()
{
    if (f)
        fflush(f);
}

//---- snapshots

void cFileSnapshotManager::startRun()
{
    fname = resultFileNameOfRun("snapshot-file", "corvex.sna");
    removeFile(fname.c_str(), "old snapshot file");
}

std::ostream *cFileSnapshotManager::getStreamForSnapshot()
{
    std::ofstream *os = new std::ofstream(fname.c_str(), std::ios::out | std::ios::app);
    if (!os->is_open()) {
        delete os;
        throw cRuntimeError("Cannot open snapshot file `%s'", fname.c_str());
    }
    return os;
}

void cFileSnapshotManager::releaseStreamForSnapshot(std::ostream *os)
{
    delete os;
}
