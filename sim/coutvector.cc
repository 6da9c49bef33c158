/*
 * Records time series by passing each value to the environment's output vector manager through ev,
 * keeping only counts, the last time and a handle. The record methods end in doRecord(), which
 * checks argument count and time order, runs the callback and stores the value if the vector is
 * enabled. The handle comes from registration, done when the vector gets a name or else at its
 * first enabled record. Callbacks live in a table keyed by the vector, and hascallback tells
 * whether an entry exists.
 */
#include "sim/coutvector.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "sim/cclassregister.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/cmodule.h"
#include "sim/csimulation.h"
#include "sim/sidetable.h"

Register_Class(cOutVector);

namespace {
typedef std::pair<RecordFunc, void *> Callback;

// The inspectors' callbacks of the vectors that have one.
SideTable<cOutVector, Callback> callbacks;
}  // namespace

cOutVector::cOutVector(const char *name, int tuple) : cObject(name)
{
    if (tuple != 1 && tuple != 2)
        throw cRuntimeError(this, "constructor: invalid value (%d) for tuple; supported values are 1 and 2", tuple);
    tupl = tuple;
    if (name && *name)
        registerVector();
}

cOutVector::~cOutVector() noexcept(false)
{
    if (hascallback)
        callbacks.erase(this);
    if (handle)
        ev.deregisterOutputVector(handle);
}

void cOutVector::setCallback(RecordFunc f, void *data)
{
    if (f)
        callbacks[this] = Callback(f, data);
    else if (hascallback)
        callbacks.erase(this);
    hascallback = f != nullptr;
}

void cOutVector::registerVector()
{
    // named after the module whose code creates or first uses the vector
    cModule *mod = simulation.contextModule();
    std::string modpath = mod ? mod->fullPath() : std::string();
    handle = ev.registerOutputVector(modpath.c_str(), name(), tupl);
}

void cOutVector::setName(const char *s)
{
    // A handle fixes the name. A vector named in the constructor already has one, even before its
    // first record.
    if (handle)
        throw cRuntimeError(this, "setName(): changing name of an output vector after record() calls is not allowed");
    cObject::setName(s);
    if (s && *s)
        registerVector();
}

std::string cOutVector::info() const
{
    if (!handle)
        return "(no values recorded yet)";
    return "received " + std::to_string(num_received) + " values, stored " + std::to_string(num_stored);
}

void cOutVector::netPack(cCommBuffer *)
{
    throw cRuntimeError(this, "netPack() not supported");
}

void cOutVector::netUnpack(cCommBuffer *)
{
    throw cRuntimeError(this, "netUnpack(): not supported");
}

bool cOutVector::doRecord(simtime_t t, double value1, double value2, int argcount)
{
    if (tupl != argcount)
        throw cRuntimeError(this, "Bad number of arguments, %d expected", tupl);
    // Equal times are accepted: after a record at 5, another at 5 passes and one at 4 throws
    // before anything is counted.
    if (t < last_t) {
        char buf[64];
        throw cRuntimeError(this, "Cannot record data with an earlier timestamp (t=%s) than the previously recorded value",
                            simtimeToStr(t, buf));
    }

    last_t = t;
    num_received++;
    if (hascallback) {
        const Callback &c = callbacks.at(this);
        c.first(c.second, t, value1, value2);
    }

    // A disabled vector has by now counted the value, moved last_t and run the callback; only the
    // storing is skipped.
    if (!enabled)
        return false;
    if (!handle)
        registerVector();
    bool stored = argcount == 1 ? ev.recordInOutputVector(handle, t, value1)
                                : ev.recordInOutputVector(handle, t, value1, value2);
    // The manager can decline a value, so num_stored may lag behind num_received even while the
    // vector is enabled.
    if (stored)
        num_stored++;
    return stored;
}

bool cOutVector::record(double value)
{
    return doRecord(simTime(), value, 0, 1);
}

bool cOutVector::record(double value1, double value2)
{
    return doRecord(simTime(), value1, value2, 2);
}

bool cOutVector::recordWithTimestamp(simtime_t t, double value)
{
    return doRecord(t, value, 0, 1);
}

bool cOutVector::recordWithTimestamp(simtime_t t, double value1, double value2)
{
    return doRecord(t, value1, value2, 2);
}
