// Channels sit on connections. cChannel passes messages on unchanged;
// cBasicChannel models propagation delay, transmission at a data rate (with
// messages queueing behind an ongoing transmission), bit errors and being
// switched off.
#ifndef CORVEX_SIM_CCHANNEL_H
#define CORVEX_SIM_CCHANNEL_H

#include <cstdint>

#include "sim/cobject.h"
#include "sim/cobjectpool.h"
#include "sim/simtime.h"

class cArray;
class cPar;
class cGate;
class cMessage;
class cChannelType;

class cChannel : public cObject
{
    friend class cGate;

  protected:
    cArray *parlistp = nullptr;
    cGate *fromgatep = nullptr;
    cChannelType *channeltypep = nullptr;

  public:
    CORVEX_POOLED_ALLOCATION(8)

    explicit cChannel(const char *name = nullptr, cChannelType *type = nullptr);
    cChannel(const cChannel &ch);
    virtual ~cChannel() noexcept(false);
    cChannel &operator=(const cChannel &ch);
    cChannel *dup() const override { return new cChannel(*this); }

    std::string info() const override;
    void writeContents(std::ostream &os) override;
    void forEachChild(cVisitor *v) override;
    void netPack(cCommBuffer *buffer) override;
    void netUnpack(cCommBuffer *buffer) override;

    cGate *fromGate() const { return fromgatep; }
    cChannelType *channelType() const { return channeltypep; }
    void setChannelType(cChannelType *t) { channeltypep = t; }

    virtual cPar &addPar(const char *s);
    virtual cPar &addPar(cPar *p);
    virtual cPar &par(int n);
    virtual cPar &par(const char *s);
    virtual int findPar(const char *s) const;
    bool hasPar(const char *s) const { return findPar(s) >= 0; }
    virtual cArray &parList();

    // Passes msg on at time t; false means the message was dropped.
    virtual bool deliver(cMessage *msg, simtime_t t);
};

class cBasicChannel : public cChannel
{
  private:
    // What fewer channels have than a delay: being switched off, bit errors,
    // a data rate and with it the end of the ongoing transmission. Held apart
    // (null: none of them) to keep the many plain channels small.
    struct Extras {
        cPar *disabledp = nullptr;
        cPar *errorp = nullptr;
        cPar *dataratep = nullptr;
        simtime_t transm_finishes = 0;
    };
    // The delay parameter, or a constant delay (>= 0) set while the channel
    // had no parameters, kept without the list and the "delay" parameter:
    // both are made, with the same content, when anything asks for the
    // parameters (most channels of a large network are never looked at).
    union {
        cPar *delayp = nullptr;
        double delayconst;
    };
    // The Extras record (or null), with the low bit set while the delay is a kept constant.
    uintptr_t extrasbits = 0;

    bool holdsDelayConst() const { return (extrasbits & 1) != 0; }
    Extras *ex() const { return reinterpret_cast<Extras *>(extrasbits & ~(uintptr_t)1); }
    Extras &x()
    {
        if (!ex())
            extrasbits |= reinterpret_cast<uintptr_t>(new Extras);
        return *ex();
    }
    void keepDelayConst(double d)
    {
        delayconst = d;
        extrasbits |= 1;
    }
    // Makes the list and the parameter for a kept constant delay.
    void expandDelayConst() const;
    void rehookCachedParams();
    void cacheParam(cPar *p);
    void setParamPtr(const char *name, cPar *p, cPar *&cache);

  public:
    explicit cBasicChannel(const char *name = nullptr);
    cBasicChannel(const cBasicChannel &ch);
    virtual ~cBasicChannel() noexcept(false);
    cBasicChannel &operator=(const cBasicChannel &ch);
    cBasicChannel *dup() const override { return new cBasicChannel(*this); }

    std::string info() const override;
    void writeContents(std::ostream &os) override;
    void forEachChild(cVisitor *v) override;

    cPar &addPar(const char *s) override;
    cPar &addPar(cPar *p) override;
    cPar &par(int n) override;
    cPar &par(const char *s) override;
    int findPar(const char *s) const override;
    cArray &parList() override;

    virtual void setDelay(cPar *p);
    virtual void setError(cPar *p);
    virtual void setDatarate(cPar *p);
    virtual void setDelay(double d);
    virtual void setError(double d);
    virtual void setDatarate(double d);
    virtual void setDisabled(bool d);

    virtual double delay() const;
    virtual double error() const;
    virtual double datarate() const;
    virtual bool disabled() const;
    virtual bool isBusy() const;
    virtual simtime_t transmissionFinishes() const { return ex() ? ex()->transm_finishes : 0; }

    // the cached parameters, or null
    cPar *delayPar() const
    {
        if (holdsDelayConst())
            expandDelayConst();
        return delayp;
    }
    cPar *errorPar() const { return ex() ? ex()->errorp : nullptr; }
    cPar *dataratePar() const { return ex() ? ex()->dataratep : nullptr; }

    bool deliver(cMessage *msg, simtime_t t) override;
};

#endif
