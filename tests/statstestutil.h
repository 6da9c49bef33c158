// Test scaffolding for the statistics classes: an application with seeded
// generators and recording result managers, state files in memory, and an
// in-memory pack/unpack buffer.
#ifndef CORVEX_TESTS_STATSTESTUTIL_H
#define CORVEX_TESTS_STATSTESTUTIL_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "envir/resultmanagers.h"
#include "sim/ccommbuffer.h"
#include "sim/cexception.h"
#include "sim/cmersennetwister.h"
#include "sim/cstatistic.h"
#include "sim/cvxstring.h"
#include "tests/rngtestapp.h"

// Keeps output vectors in memory for tests to inspect. The handle given out at registration is the
// address of the Vec itself, and the record and deregister calls cast it back, so a handle from
// another manager must not be passed in.
class RecordingVectorManager : public cOutputVectorManager
{
  public:
    // values tells which overload stored the record, 1 or 2; with 1, v2 is just a filler 0.
    struct Record {
        double t, v1, v2;
        int values;
    };
    struct Vec {
        std::string module, name;
        int tuple;
        // Deregistering sets this flag and nothing else, so the records stay readable after the
        // vector's owner is gone.
        bool deregistered = false;
        std::vector<Record> records;
    };
    // Held by pointer because the handles are Vec addresses: they must stay valid when this
    // container grows and moves its elements.
    std::vector<std::unique_ptr<Vec>> vectors;
    bool accept = true;  // the answer to every record

    void startRun() override {}
    void endRun() override {}
    void *registerOutputVector(const char *modulename, const char *vectorname, int tuple) override
    {
        Vec *v = new Vec;
        // A std::string must not be built from a null pointer, so a missing name is stored as
        // empty text.
        v->module = modulename ? modulename : "";
        v->name = vectorname ? vectorname : "";
        v->tuple = tuple;
        vectors.push_back(std::unique_ptr<Vec>(v));
        return v;
    }
    void deregisterOutputVector(void *h) override { static_cast<Vec *>(h)->deregistered = true; }
    bool recordInOutputVector(void *h, simtime_t t, double v) override
    {
        // With accept false the value is dropped and the caller is told so by the result.
        if (accept)
            static_cast<Vec *>(h)->records.push_back({t, v, 0, 1});
        return accept;
    }
    bool recordInOutputVector(void *h, simtime_t t, double v1, double v2) override
    {
        if (accept)
            static_cast<Vec *>(h)->records.push_back({t, v1, v2, 2});
        return accept;
    }
    const char *fileName() const override { return "test.vec"; }
    void flush() override {}
};

// Appends scalars in the order of the calls and keeps repeated names as separate entries. The
// module pointer is stored as it is, so entries must be read before the network is deleted.
class RecordingScalarManager : public cOutputScalarManager
{
  public:
    struct Scalar {
        cModule *module;
        std::string name;
        double value;
    };
    std::vector<Scalar> scalars;

    void startRun() override {}
    void endRun() override {}
    void recordScalar(cModule *module, const char *name, double value) override
    {
        scalars.push_back({module, name ? name : "", value});
    }
    const char *fileName() const override { return "test.sca"; }
    void flush() override {}
};

// Installed as ev.app for its lifetime, with Mersenne Twister streams seeded
// seed, seed+1, ... and the recording managers.
class StatsTestApp : public RngTestApp
{
  public:
    RecordingVectorManager vecmgr;
    RecordingScalarManager scamgr;

    // Stream i gets seed + i: the default arguments of the constructor give two streams, seeded
    // 12345 and 12346.
    static std::vector<cRNG *> generators(uint32_t seed, int count)
    {
        std::vector<cRNG *> v;
        for (int i = 0; i < count; i++) {
            cMersenneTwister *mt = new cMersenneTwister;
            mt->seed(seed + i);
            v.push_back(mt);
        }
        return v;
    }

    explicit StatsTestApp(uint32_t seed = 12345, int numrngs = 2) : RngTestApp(generators(seed, numrngs))
    {
        // The managers are members and do not exist until the base constructor has finished, so
        // they are hooked up here and not passed to it.
        outvectmgr = &vecmgr;
        outscalarmgr = &scamgr;
    }
    ~StatsTestApp() noexcept override
    {
        // The members are destroyed before the base class destructor runs, which must not find
        // pointers to them.
        outvectmgr = nullptr;
        outscalarmgr = nullptr;
    }
};

// The state file text that saveToFile() writes.
inline std::string saveText(const cStatistic &s)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    s.saveToFile(f);
    // open_memstream() sets buf and len on a flush or close, so the stream is closed before they
    // are read. The buffer comes from malloc and is released with free().
    fclose(f);
    std::string text(buf, len);
    free(buf);
    return text;
}

// Loads s from a state file holding text.
inline void loadText(cStatistic &s, const std::string &text)
{
    FILE *f = tmpfile();
    fwrite(text.data(), 1, text.size(), f);
    // A stream open for both writing and reading has to be repositioned between the two; this also
    // puts the loader at the first byte.
    rewind(f);
    try {
        s.loadFromFile(f);
    }
    catch (...) {
        // The file is closed on the error path too, and the exception goes on to the caller, so
        // errorOf() can be wrapped around this function.
        fclose(f);
        throw;
    }
    fclose(f);
}

// The message of the cRuntimeError that f raises, or "" when it raises none.
template <class F>
std::string errorOf(F f)
{
    // Exceptions of other types are not caught and reach the test framework.
    try {
        f();
    }
    catch (cRuntimeError &e) {
        return e.message();
    }
    return "";
}

// Packs into and unpacks from a byte vector; objects cannot be packed.
class MemCommBuffer : public cCommBuffer
{
  private:
    // Raw bytes in host layout with no type marks, so values must be unpacked with the same types
    // and in the same order as they were packed. rpos moves forward only.
    std::vector<char> data;
    size_t rpos = 0;

    template <class T>
    void put(const T *d, int n)
    {
        const char *p = reinterpret_cast<const char *>(d);
        data.insert(data.end(), p, p + sizeof(T) * n);
    }
    template <class T>
    void get(T *d, int n)
    {
        size_t len = sizeof(T) * n;
        // Checked before the copy, so a failed read leaves both rpos and the target as they were.
        if (rpos + len > data.size())
            throw cRuntimeError("MemCommBuffer: read past the end");
        memcpy(reinterpret_cast<void *>(d), &data[rpos], len);
        rpos += len;
    }
    // Stores an int length and then the characters without the final zero. Length -1 stands for a
    // null pointer, which keeps null distinct from "", stored as length 0.
    void putString(const char *s)
    {
        int len = s ? (int)strlen(s) : -1;
        put(&len, 1);
        if (s)
            put(s, len);
    }
    // Returns null for length -1, otherwise a new[] array that the caller must delete[].
    char *getString()
    {
        int len;
        get(&len, 1);
        if (len < 0)
            return nullptr;
        char *s = new char[len + 1];
        get(s, len);
        s[len] = 0;
        return s;
    }

  public:
    using cCommBuffer::pack;
    using cCommBuffer::unpack;

    bool fullyRead() override { return rpos == data.size(); }
    void checkFullyRead() override
    {
        if (!fullyRead())
            throw cRuntimeError("MemCommBuffer: data left unread");
    }

// Defines the single-value and array overrides for one type; a single value is handled as an array
// of length 1.
#define MEMBUF_TYPE(T)                                         \
    void pack(T d) override { put(&d, 1); }                    \
    void unpack(T &d) override { get(&d, 1); }                 \
    void pack(const T *d, int n) override { put(d, n); }       \
    void unpack(T *d, int n) override { get(d, n); }
    MEMBUF_TYPE(long double)
    MEMBUF_TYPE(double)
    MEMBUF_TYPE(float)
    MEMBUF_TYPE(unsigned long)
    MEMBUF_TYPE(long)
    MEMBUF_TYPE(unsigned int)
    MEMBUF_TYPE(int)
    MEMBUF_TYPE(unsigned short)
    MEMBUF_TYPE(short)
    MEMBUF_TYPE(bool)
    MEMBUF_TYPE(unsigned char)
    MEMBUF_TYPE(char)
#undef MEMBUF_TYPE

    void pack(const char *d) override { putString(d); }
    // The caller takes over the array from getString(), unlike in the cvx_string overload, which
    // deletes it after the assignment.
    void unpack(const char *&d) override { d = getString(); }
    void pack(const cvx_string &d) override { putString(d.buffer()); }
    void unpack(cvx_string &d) override
    {
        char *s = getString();
        d = s;
        delete[] s;
    }
    void pack(const cvx_string *d, int n) override
    {
        for (int i = 0; i < n; i++)
            pack(d[i]);
    }
    void unpack(cvx_string *d, int n) override
    {
        for (int i = 0; i < n; i++)
            unpack(d[i]);
    }
    void pack(const char **d, int n) override
    {
        for (int i = 0; i < n; i++)
            putString(d[i]);
    }
    void unpack(const char **d, int n) override
    {
        // Each element is a separate allocation for the caller to delete[]; the pointer that was
        // in the slot is overwritten, not freed.
        for (int i = 0; i < n; i++)
            d[i] = getString();
    }
    void packObject(cObject *) override { throw cRuntimeError("MemCommBuffer: cannot pack objects"); }
    cObject *unpackObject() override { throw cRuntimeError("MemCommBuffer: cannot unpack objects"); }
};

#endif
