// Watches: small named objects that wrap a model variable so that it is
// listed among a module's contents and can be shown, and for plain values
// assigned, as text.
#ifndef CORVEX_SIM_CWATCH_H
#define CORVEX_SIM_CWATCH_H

#include "sim/cobject.h"

class cWatchBase : public cObject
{
  public:
    explicit cWatchBase(const char *name) : cObject(name) {}
    cWatchBase(const cWatchBase &w) : cObject(w) { copyNotSupported(); }
    cWatchBase &operator=(const cWatchBase &) { copyNotSupported(); return *this; }
    cWatchBase *dup() const override { copyNotSupported(); return nullptr; }
    virtual bool supportsAssignment() const = 0;
    virtual void assign(const char *s) {}
};

#endif
