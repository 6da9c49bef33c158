// A time series recorded from a module. The object keeps no values: it
// registers with the environment's output vector manager under the module's
// path and its own name, and hands each accepted value to it.
#ifndef CORVEX_SIM_COUTVECTOR_H
#define CORVEX_SIM_COUTVECTOR_H

#include "sim/cobject.h"
#include "sim/simtime.h"

// Called with (data, time, value1, value2) for every record, enabled or not.
typedef void (*RecordFunc)(void *, simtime_t, double, double);

class cOutVector : public cObject
{
  protected:
    bool enabled = true;
    // An inspector's callback is set (few vectors have one: it is kept in a
    // table beside the vectors, see setCallback()).
    bool hascallback = false;
    int tupl;
    void *handle = nullptr;  // from the output vector manager; null until registered
    long num_received = 0;
    long num_stored = 0;
    simtime_t last_t = 0;

    void registerVector();
    bool doRecord(simtime_t t, double value1, double value2, int argcount);

  public:
    explicit cOutVector(const char *name = nullptr, int tuple = 1);
    cOutVector(const cOutVector &r) : cObject(r.name()) { copyNotSupported(); }
    virtual ~cOutVector() noexcept(false);
    cOutVector &operator=(const cOutVector &) { copyNotSupported(); return *this; }
    cOutVector *dup() const override { copyNotSupported(); return nullptr; }

    void setName(const char *name) override;
    std::string info() const override;
    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    virtual bool record(double value1, double value2);
    virtual bool record(double value);
    virtual bool recordWithTimestamp(simtime_t t, double value1, double value2);
    virtual bool recordWithTimestamp(simtime_t t, double value);
    virtual void enable() { enabled = true; }
    virtual void disable() { enabled = false; }
    virtual bool isEnabled() const { return enabled; }

    long valuesReceived() const { return num_received; }
    long valuesStored() const { return num_stored; }
    int tuple() const { return tupl; }
    bool isRegistered() const { return handle != nullptr; }

    // f (null: none) is called with data for every record, enabled or not.
    void setCallback(RecordFunc f, void *data);
};

#endif
