/*
 * Implements message passing over a connection and the parameters that shape it. Parameters live
 * in a list built on first use, and cBasicChannel also keeps direct pointers to the four that
 * deliver() reads, which saves a search by name per message. While a constant delay is the sole
 * setting, not even the list exists; methods that expose parameters first turn the constant into a
 * real one. Whatever replaces or removes one of the four has to refresh its pointer.
 */
#include "sim/cchannel.h"

#include <cstring>
#include <ostream>
#include <sstream>

#include "sim/carray.h"
#include "sim/cclassregister.h"
#include "sim/cexception.h"
#include "sim/cgate.h"
#include "sim/cmessage.h"
#include "sim/cpar.h"
#include "sim/crng.h"
#include "sim/csimulation.h"
#include "sim/cvisitor.h"

// The macro expands to "new cChannel()", so the class needs a constructor callable without
// arguments. The function name is built from __LINE__, so two registrations can't share a line.
Register_Class(cChannel);
Register_Class(cBasicChannel);

cChannel::cChannel(const char *name, cChannelType *type) : cObject(name), channeltypep(type)
{
}

cChannel::cChannel(const cChannel &ch) : cObject(ch)
{
    operator=(ch);
}

cChannel::~cChannel() noexcept(false)
{
    if (parlistp)
        dropAndDelete(parlistp);
}

// fromgatep isn't copied: the target stays on its own connection, and a fresh copy has none until
// it is attached to one.
cChannel &cChannel::operator=(const cChannel &ch)
{
    if (this == &ch)
        return *this;
    cObject::operator=(ch);
    setName(ch.name());
    channeltypep = ch.channeltypep;
    if (parlistp)
        dropAndDelete(parlistp);
    // Cleared before dup(): if the copy throws, the destructor must not find the list just
    // deleted.
    parlistp = nullptr;
    if (ch.parlistp) {
        parlistp = ch.parlistp->dup();
        take(parlistp);
    }
    return *this;
}

std::string cChannel::info() const
{
    if (!parlistp)
        return "";
    std::string s;
    for (int i = 0; i < parlistp->items(); i++) {
        cObject *p = parlistp->get(i);
        if (p)
            s += std::string(p->name()) + "=" + p->info() + " ";
    }
    return s;
}

void cChannel::writeContents(std::ostream &os)
{
    if (parlistp) {
        os << "  parameter list:\n";
        parlistp->writeContents(os);
    }
    else
        os << "  no parameter list\n";
}

void cChannel::forEachChild(cVisitor *v)
{
    if (parlistp)
        v->visit(parlistp);
}

void cChannel::netPack(cCommBuffer *)
{
    throw cRuntimeError(this, "netPack() not implemented");
}

void cChannel::netUnpack(cCommBuffer *)
{
    throw cRuntimeError(this, "netUnpack() not implemented");
}

// Creates the list on demand, so calling this just to look leaves an empty list behind; par() and
// findPar() test parlistp instead.
cArray &cChannel::parList()
{
    if (!parlistp) {
        parlistp = new cArray("parameters", 5, 5);
        take(parlistp);
    }
    return *parlistp;
}

cPar &cChannel::addPar(const char *s)
{
    cPar *p = new cPar(s);
    parList().add(p);
    return *p;
}

cPar &cChannel::addPar(cPar *p)
{
    parList().add(p);
    return *p;
}

cPar &cChannel::par(int n)
{
    cPar *p = parlistp ? dynamic_cast<cPar *>(parlistp->get(n)) : nullptr;
    if (!p)
        throw cRuntimeError(this, "has no parameter #%d", n);
    return *p;
}

cPar &cChannel::par(const char *s)
{
    cPar *p = parlistp ? dynamic_cast<cPar *>(parlistp->get(s)) : nullptr;
    if (!p)
        throw cRuntimeError(this, "has no parameter called `%s'", s ? s : "");
    return *p;
}

int cChannel::findPar(const char *s) const
{
    return parlistp ? parlistp->find(s) : -1;
}

bool cChannel::deliver(cMessage *msg, simtime_t t)
{
    return fromgatep->toGate()->deliver(msg, t);
}

//---- cBasicChannel

cBasicChannel::cBasicChannel(const char *name) : cChannel(name)
{
}

cBasicChannel::cBasicChannel(const cBasicChannel &ch) : cChannel(ch)
{
    if (ch.transmissionFinishes() != 0)
        x().transm_finishes = ch.transmissionFinishes();
    if (ch.holdsDelayConst())
        keepDelayConst(ch.delayconst);
    // The parameters were duplicated with the list, so the pointers have to be looked up in this
    // channel's own list rather than copied from ch.
    rehookCachedParams();
}

cBasicChannel::~cBasicChannel() noexcept(false)
{
    delete ex();
}

cBasicChannel &cBasicChannel::operator=(const cBasicChannel &ch)
{
    if (this == &ch)
        return *this;
    cChannel::operator=(ch);
    // An existing record must take over even a zero end time, or the old transmission would keep
    // this channel busy; without a record, zero needs none.
    if (ex() || ch.transmissionFinishes() != 0)
        x().transm_finishes = ch.transmissionFinishes();
    extrasbits &= ~(uintptr_t)1;
    delayp = nullptr;
    if (ch.holdsDelayConst())
        keepDelayConst(ch.delayconst);
    rehookCachedParams();
    return *this;
}

void cBasicChannel::expandDelayConst() const
{
    cBasicChannel *self = const_cast<cBasicChannel *>(this);
    // Read first, because delayp shares its storage with delayconst and the next steps overwrite
    // it.
    double d = delayconst;
    // The flag has to be off before addPar(), which calls parList(): with it still set, parList()
    // would come back here without end.
    self->extrasbits &= ~(uintptr_t)1;
    self->delayp = nullptr;
    // what setDelay(d) on a channel without parameters made
    self->addPar("delay").setDoubleValue(d);
}

// Needed after the list has been replaced as a whole, since the old pointers then refer to deleted
// parameters. A kept constant must survive, so delayp isn't touched in that case.
void cBasicChannel::rehookCachedParams()
{
    if (Extras *e = ex())
        e->disabledp = e->errorp = e->dataratep = nullptr;
    if (holdsDelayConst())
        return;  // no parameters, only the kept delay
    delayp = nullptr;
    if (!parlistp)
        return;
    delayp = dynamic_cast<cPar *>(parlistp->get("delay"));
    cPar *disabledp = dynamic_cast<cPar *>(parlistp->get("disabled"));
    cPar *errorp = dynamic_cast<cPar *>(parlistp->get("error"));
    cPar *dataratep = dynamic_cast<cPar *>(parlistp->get("datarate"));
    if (disabledp || errorp || dataratep) {
        x().disabledp = disabledp;
        x().errorp = errorp;
        x().dataratep = dataratep;
    }
}

void cBasicChannel::cacheParam(cPar *p)
{
    if (p->isName("disabled"))
        x().disabledp = p;
    else if (p->isName("delay"))
        delayp = p;
    else if (p->isName("error"))
        x().errorp = p;
    else if (p->isName("datarate"))
        x().dataratep = p;
}

cArray &cBasicChannel::parList()
{
    if (holdsDelayConst())
        expandDelayConst();
    return cChannel::parList();
}

cPar &cBasicChannel::par(int n)
{
    if (holdsDelayConst())
        expandDelayConst();
    return cChannel::par(n);
}

cPar &cBasicChannel::par(const char *s)
{
    if (holdsDelayConst())
        expandDelayConst();
    return cChannel::par(s);
}

int cBasicChannel::findPar(const char *s) const
{
    // Answers as the expanded list would, with "delay" as the lone entry at index 0, but without
    // building it.
    if (holdsDelayConst())
        return s && strcmp(s, "delay") == 0 ? 0 : -1;
    return cChannel::findPar(s);
}

void cBasicChannel::forEachChild(cVisitor *v)
{
    if (holdsDelayConst())
        expandDelayConst();
    cChannel::forEachChild(v);
}

cPar &cBasicChannel::addPar(const char *s)
{
    cPar *p = new cPar(s);
    parList().set(p);
    cacheParam(p);
    return *p;
}

cPar &cBasicChannel::addPar(cPar *p)
{
    parList().set(p);
    cacheParam(p);
    return *p;
}

void cBasicChannel::setParamPtr(const char *name, cPar *p, cPar *&cache)
{
    if (holdsDelayConst())
        expandDelayConst();
    if (p) {
        p->setName(name);
        parList().set(p);
        cache = p;
    }
    else {
        if (parlistp) {
            cObject *old = parlistp->remove(name);
            delete old;
        }
        cache = nullptr;
    }
}

void cBasicChannel::setDelay(cPar *p)
{
    setParamPtr("delay", p, delayp);
}

void cBasicChannel::setError(cPar *p)
{
    setParamPtr("error", p, x().errorp);
}

void cBasicChannel::setDatarate(cPar *p)
{
    setParamPtr("datarate", p, x().dataratep);
}

void cBasicChannel::setDelay(double d)
{
    // The flag is tested first, as delayp holds a number, not a pointer, while it is set. A
    // negative delay isn't kept as a constant: it goes into a parameter, where deliver() finds and
    // rejects it.
    if (holdsDelayConst() || !delayp) {
        if (!parlistp && d >= 0) {
            keepDelayConst(d);
            return;
        }
        addPar("delay");
    }
    delayp->setDoubleValue(d);
}

void cBasicChannel::setError(double d)
{
    if (!errorPar())
        addPar("error");
    errorPar()->setDoubleValue(d);
}

void cBasicChannel::setDatarate(double d)
{
    if (!dataratePar())
        addPar("datarate");
    dataratePar()->setDoubleValue(d);
}

void cBasicChannel::setDisabled(bool d)
{
    if (!ex() || !ex()->disabledp)
        addPar("disabled");
    ex()->disabledp->setBoolValue(d);
}

double cBasicChannel::delay() const
{
    if (holdsDelayConst())
        return delayconst;
    return delayp ? delayp->doubleValue() : 0.0;
}

double cBasicChannel::error() const
{
    return errorPar() ? errorPar()->doubleValue() : 0.0;
}

double cBasicChannel::datarate() const
{
    return dataratePar() ? dataratePar()->doubleValue() : 0.0;
}

bool cBasicChannel::disabled() const
{
    return ex() && ex()->disabledp ? ex()->disabledp->boolValue() : false;
}

bool cBasicChannel::isBusy() const
{
    return transmissionFinishes() > simulation.simTime();
}

std::string cBasicChannel::info() const
{
    if (holdsDelayConst())
        expandDelayConst();
    return cChannel::info();
}

void cBasicChannel::writeContents(std::ostream &os)
{
    if (holdsDelayConst())
        expandDelayConst();
    cChannel::writeContents(os);
    if (dataratePar()) {
        bool busy = isBusy();
        os << "  transmission state: " << (busy ? "busy" : "free") << "\n";
        if (busy) {
            char buf[64];
            os << "  transmission finishes: " << simtimeToStr(transmissionFinishes(), buf) << "\n";
        }
    }
}

// (1-e)^n by repeated squaring over the integer n
static double powInt(double x, long n)
{
    // For x = 0.5 and n = 5 (binary 101), result takes the factors 0.5 and 0.0625, giving 0.03125
    // after three rounds. n = 0 returns 1.
    double result = 1.0;
    while (n > 0) {
        if (n & 1)
            result *= x;
        x *= x;
        n >>= 1;
    }
    return result;
}

bool cBasicChannel::deliver(cMessage *msg, simtime_t t)
{
    if (Extras *ep = ex()) {
        Extras &e = *ep;
        // A switched-off channel drops the message before the transmission state changes, so later
        // messages don't wait for it.
        if (e.disabledp && e.disabledp->longValue() != 0)
            return false;
        if (e.dataratep) {
            double rate = e.dataratep->doubleValue();
            if (rate != 0) {
                // Messages queue by time alone: if t is 10, the channel is taken until 12, and the
                // length is 1000 at rate 500, this message ends at 14 and the next can't start
                // sooner. A rate of 0 takes no transmission time.
                simtime_t start = t > e.transm_finishes ? t : e.transm_finishes;
                e.transm_finishes = start + msg->length() / rate;
                t = e.transm_finishes;
            }
        }
    }

    // The delay moves only the arrival time: transm_finishes stays without it, so the channel is
    // free again while the message still travels.
    if (holdsDelayConst()) {
        t += delayconst;
    }
    else if (delayp) {
        double d = delayp->doubleValue();
        if (d < 0)
            throw cRuntimeError(this, "negative delay %g", d);
        t += d;
    }

    if (cPar *errorp = errorPar()) {
        double e = errorp->doubleValue();
        // The message is flagged when u falls below 1-(1-e)^length, which is 0.75 for e = 0.5 and
        // length 2. With e = 0 no random number is drawn, so stream 0 isn't advanced. A bit error
        // set earlier is left standing.
        if (e != 0) {
            double u = cvxRNGForStream(0)->doubleRand();
            if (1.0 - powInt(1.0 - e, msg->length()) > u)
                msg->setBitError(true);
        }
    }

    return fromgatep->toGate()->deliver(msg, t);
}
