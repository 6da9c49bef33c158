#include "envir/cfileresultmanagers.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstddef>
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
#include "sim/cobjectpool.h"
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

//---- number format

typedef unsigned __int128 uint128;

struct PowersOfTen {
    uint128 p[39];
    constexpr PowersOfTen() : p()
    {
        p[0] = 1;
        for (int i = 1; i < 39; i++)
            p[i] = p[i - 1] * 10;
    }
};
static constexpr PowersOfTen tenTo;

static const uint128 *powersOfTen()
{
    return tenTo.p;
}

// m * 2^e * 10^k rounded to an integer as printf rounds (to nearest, ties to
// even), computed exactly; false when that does not fit in 128 bits.
static bool scaleAndRound(uint64_t m, int e, int k, uint128 &out)
{
    const uint128 *pow10 = powersOfTen();
    if (k >= 0) {
        if (k > 22)  // m < 2^53 and 10^22 < 2^74
            return false;
        uint128 a = (uint128)m * pow10[k];
        if (e >= 0) {
            if (e > 0 && (e > 126 || (a >> (127 - e)) != 0))
                return false;  // would not fit (or would take the top bit)
            out = a << e;
            return true;
        }
        int sh = -e;
        if (sh > 126)
            return false;
        out = a >> sh;
        uint128 rest = a & (((uint128)1 << sh) - 1);
        uint128 half = (uint128)1 << (sh - 1);
        if (rest > half || (rest == half && (out & 1)))
            out++;
        return true;
    }
    int kk = -k;
    if (kk > 37)
        return false;
    uint128 a, divisor = pow10[kk];
    if (e >= 0) {
        if (e > 74)
            return false;
        a = (uint128)m << e;
    }
    else {
        int sh = -e;
        if (sh > 126 || (divisor >> (126 - sh)) != 0)
            return false;
        a = m;
        divisor <<= sh;
    }
    out = a / divisor;
    uint128 rest = a % divisor;
    if (2 * rest > divisor || (2 * rest == divisor && (out & 1)))
        out++;
    return true;
}

// The first prec (1..17) significant digits of ax > 0, rounded as printf
// rounds, as an integer of exactly prec digits, and the decimal exponent of
// the first digit: what "%.*e" would print. False when the exact
// computation does not fit (very large or very small numbers).
static bool roundToDigits(double ax, int prec, uint64_t &digits, int &exponent)
{
    const uint128 *pow10 = powersOfTen();
    uint64_t bits;
    memcpy(&bits, &ax, sizeof(bits));
    int biased = (int)(bits >> 52) & 0x7ff;
    if (biased == 0 || biased == 0x7ff)
        return false;  // subnormal (or no number)
    uint64_t m = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
    int e = biased - 1075;  // ax = m * 2^e, 2^52 <= m < 2^53
    // 2^(e+52) <= ax < 2^(e+53): floor((e+52) log10 2) is the exponent or one
    // below it (78913 / 2^18 is log10 2 to 6 digits; the loop corrects)
    int x10 = ((e + 52) * 78913) >> 18;
    for (int attempt = 0; attempt < 4; attempt++) {
        uint128 n;
        if (!scaleAndRound(m, e, prec - 1 - x10, n))
            return false;
        if (n < pow10[prec - 1]) {
            x10--;
            continue;
        }
        if (n > pow10[prec]) {
            x10++;
            continue;
        }
        if (n == pow10[prec]) {
            // rounded up to a power of ten (or the exponent was one too low:
            // the same digits either way)
            n = pow10[prec - 1];
            x10++;
        }
        digits = (uint64_t)n;
        exponent = x10;
        return true;
    }
    return false;
}

// "%g" of the number with these significant digits (no trailing zeros) and
// decimal exponent, at precision prec: exponent form below 10^-4 and from
// 10^prec on, else fixed.
static char *layoutG(char *o, bool neg, const char *d, int n, int exponent, int prec)
{
    if (neg)
        *o++ = '-';
    if (exponent < -4 || exponent >= prec) {
        *o++ = d[0];
        if (n > 1) {
            *o++ = '.';
            for (int i = 1; i < n; i++)
                *o++ = d[i];
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        int a = exponent < 0 ? -exponent : exponent;
        if (a < 10)
            *o++ = '0';
        o = std::to_chars(o, o + 4, a).ptr;
    }
    else if (exponent >= 0) {
        for (int i = 0; i <= exponent; i++)
            *o++ = i < n ? d[i] : '0';
        if (n > exponent + 1) {
            *o++ = '.';
            for (int i = exponent + 1; i < n; i++)
                *o++ = d[i];
        }
    }
    else {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -exponent - 1; i++)
            *o++ = '0';
        for (int i = 0; i < n; i++)
            *o++ = d[i];
    }
    return o;
}

int formatNumberRoom(int prec)
{
    // "%g" drops trailing zeros, and a double has at most 767 significant
    // decimal digits: beyond that a higher precision adds nothing
    return (prec < 800 ? prec : 800) + 16;
}

char *formatNumber(char *buf, char *end, double x, int prec)
{
    // std::to_chars with a precision is specified as printf's "%.*g"; the
    // values that are no numbers are spelt here as glibc's printf spells them
    if (!std::isfinite(x)) {
        const char *text = std::isnan(x) ? (std::signbit(x) ? "-nan" : "nan") : (x < 0 ? "-inf" : "inf");
        size_t n = strlen(text);
        memcpy(buf, text, n);
        return buf + n;
    }
    if (prec == 0)
        prec = 1;  // as printf takes it
    if (prec <= 17) {
        const int precision = prec;
        uint64_t digits;
        int exponent;
        if (x == 0)
            return layoutG(buf, std::signbit(x), "0", 1, 0, prec);
        // Whole numbers of at most prec digits (counts, sizes, hop counts:
        // what models record most) are printed as they are.
        static const double tenToD[18] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                          1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
        const double ax = std::fabs(x);
        if (ax < tenToD[prec] && ax == std::floor(ax))
            return std::to_chars(buf, end, (long long)x).ptr;
        if (roundToDigits(std::fabs(x), prec, digits, exponent)) {
            // exactly prec digits; trailing zeros are not written
            while (prec > 4 && digits % 10000 == 0) {
                digits /= 10000;
                prec -= 4;
            }
            while (digits % 10 == 0 && prec > 1) {
                digits /= 10;
                prec--;
            }
            char d[20];
            for (int i = prec - 1; i >= 0; i--) {
                d[i] = (char)('0' + digits % 10);
                digits /= 10;
            }
            return layoutG(buf, x < 0, d, prec, exponent, precision);
        }
    }
    std::to_chars_result r = std::to_chars(buf, end, x, std::chars_format::general, prec);
    if (r.ec == std::errc())
        return r.ptr;
    int n = snprintf(buf, end - buf, "%.*g", prec, x);  // not reached with the promised room
    return buf + (n < 0 ? 0 : n < end - buf ? n : end - buf - 1);
}

//---- output vectors

cFileOutputVectorManager::cFileOutputVectorManager()
{
    prec = precisionFromConfig("output-vector-precision");
    // an id, a tab, three numbers with their tabs and the line end
    lineroom = 24 + 3 * (size_t)formatNumberRoom(prec) + 1;
}

cFileOutputVectorManager::~cFileOutputVectorManager() noexcept(false)
{
    // nobody is left to hear about a failure here
    if (f) {
        writeBuffer();
        fclose(f);
    }
    f = nullptr;
}

bool cFileOutputVectorManager::writeBuffer()
{
    size_t n = buffill;
    buffill = 0;
    return n == 0 || fwrite(buf.data(), 1, n, f) == n;
}

char *cFileOutputVectorManager::lineStart()
{
    if (buf.size() - buffill < lineroom) {
        if (buf.empty())
            buf.resize(std::max((size_t)1 << 20, 4 * lineroom));
        else if (!writeBuffer())
            throw cRuntimeError("Cannot write output vector file `%s'", fname.c_str());
    }
    return buf.data() + buffill;
}

void cFileOutputVectorManager::lineDone(char *end)
{
    buffill = end - buf.data();
}

void cFileOutputVectorManager::openFile()
{
    f = fopen(fname.c_str(), "a");
    if (!f)
        throw cRuntimeError("Cannot open output file `%s'", fname.c_str());
}

void cFileOutputVectorManager::closeFile()
{
    if (f)
        writeBuffer();  // a failure shows in the file's error flag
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

cFileOutputVectorManager::sVectorData *cFileOutputVectorManager::sVectorData::create(const char *modulename,
                                                                                       const char *vectorname,
                                                                                       simtime_t starttime,
                                                                                       simtime_t stoptime)
{
    if (!modulename)
        modulename = "";
    if (!vectorname)
        vectorname = "";
    bool haswindow = starttime != 0 || stoptime != 0;
    size_t w = haswindow ? 2 * sizeof(simtime_t) : 0;
    size_t m = strlen(modulename) + 1, v = strlen(vectorname) + 1;
    void *mem = cObjectPool::allocate(offsetof(sVectorData, data) + w + m + v);
    sVectorData *vp = static_cast<sVectorData *>(mem);
    vp->haswindow = haswindow;
    if (haswindow) {
        simtime_t *window = reinterpret_cast<simtime_t *>(vp->data);
        window[0] = starttime;
        window[1] = stoptime;
    }
    memcpy(vp->data + w, modulename, m);
    memcpy(vp->data + w + m, vectorname, v);
    return vp;
}

void cFileOutputVectorManager::sVectorData::destroy(sVectorData *vp)
{
    const char *v = vp->vectorName();
    cObjectPool::release(vp, (v + strlen(v) + 1) - (const char *)vp);
}

void *cFileOutputVectorManager::registerOutputVector(const char *modulename, const char *vectorname, int tuple)
{
    long id = nextid++;
    bool enabled = true;
    simtime_t starttime = 0, stoptime = 0;
    if (ev.app)
        ev.app->getOutVectorConfig(simulation.runNumber(), modulename, vectorname, enabled, starttime, stoptime);
    sVectorData *vp = sVectorData::create(modulename, vectorname, starttime, stoptime);
    vp->id = id;
    vp->tuple = tuple;
    vp->initialised = false;
    vp->enabled = enabled;
    return vp;
}

void cFileOutputVectorManager::deregisterOutputVector(void *vechandle)
{
    sVectorData::destroy((sVectorData *)vechandle);
}

void cFileOutputVectorManager::initVector(sVectorData *vp)
{
    if (!f)
        openFile();
    if (!writeBuffer())
        throw cRuntimeError("Cannot write output vector file `%s'", fname.c_str());
    if (fprintf(f, "vector %ld  \"%s\"  \"%s\"  %d\n", vp->id, vp->moduleName(), vp->vectorName(), vp->tuple) < 0)
        throw cRuntimeError("Cannot write output vector file `%s'", fname.c_str());
    vp->initialised = true;
}

bool cFileOutputVectorManager::recordInOutputVector(void *vechandle, simtime_t t, double value)
{
    sVectorData *vp = (sVectorData *)vechandle;
    if (!vp->enabled || !vp->inWindow(t))
        return false;
    if (!vp->initialised)
        initVector(vp);
    // "%ld\t%.*g\t%.*g\n"
    char *p = lineStart(), *end = p + lineroom;
    p = std::to_chars(p, end, vp->id).ptr;
    *p++ = '\t';
    p = formatNumber(p, end, t, prec);
    *p++ = '\t';
    p = formatNumber(p, end, value, prec);
    *p++ = '\n';
    lineDone(p);
    return true;
}

bool cFileOutputVectorManager::recordInOutputVector(void *vechandle, simtime_t t, double value1, double value2)
{
    sVectorData *vp = (sVectorData *)vechandle;
    if (!vp->enabled || !vp->inWindow(t))
        return false;
    if (!vp->initialised)
        initVector(vp);
    // "%ld\t%.*g\t%.*g\t%.*g\n"
    char *p = lineStart(), *end = p + lineroom;
    p = std::to_chars(p, end, vp->id).ptr;
    *p++ = '\t';
    p = formatNumber(p, end, t, prec);
    *p++ = '\t';
    p = formatNumber(p, end, value1, prec);
    *p++ = '\t';
    p = formatNumber(p, end, value2, prec);
    *p++ = '\n';
    lineDone(p);
    return true;
}

void cFileOutputVectorManager::flush()
{
    if (f) {
        writeBuffer();
        fflush(f);
    }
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
