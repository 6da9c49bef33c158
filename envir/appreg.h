// The registry of user interfaces (corvexapps) and the choice among them.
#ifndef CORVEX_ENVIR_APPREG_H
#define CORVEX_ENVIR_APPREG_H

#include <string>

#include "sim/cobject.h"
#include "sim/cregistrylists.h"
#include "sim/onstartup.h"

class ArgList;
class cConfiguration;
class TCorvexApp;
class cArray;

typedef TCorvexApp *(*TCorvexAppFactory)(ArgList *, cConfiguration *);

/**
 * One registered user interface: a factory, a description and a score (the
 * highest score wins when no interface is named).
 */
class cCorvexAppRegistration : public cObject
{
  private:
    TCorvexAppFactory creatorfunc;
    std::string desc;
    int scr;

  public:
    cCorvexAppRegistration(const char *name, int score, const char *description, TCorvexAppFactory f)
        : cObject(name), creatorfunc(f), desc(description ? description : ""), scr(score) {}
    cCorvexAppRegistration(const cCorvexAppRegistration &r)
        : cObject(r), creatorfunc(r.creatorfunc), desc(r.desc), scr(r.scr) {}
    cCorvexAppRegistration &operator=(const cCorvexAppRegistration &r);
    cCorvexAppRegistration *dup() const override { return new cCorvexAppRegistration(*this); }
    const char *className() const override { return "cCorvexAppRegistration"; }
    std::string info() const override { return desc; }

    TCorvexApp *createOne(ArgList *args, cConfiguration *config) const { return creatorfunc(args, config); }
    const char *description() const { return desc.c_str(); }
    int score() const { return scr; }
};

extern cSingleton<cArray> corvexapps;

void cvxRegisterCorvexApp(const char *name, int score, const char *description, TCorvexAppFactory f);

// Register_CorvexApp(NAME, CLASS, SCORE, DESCRIPTION): registers a user interface at start-up.
#define Register_CorvexApp(NAME, CLASSNAME, SCORE, DESCRIPTION) \
    static TCorvexApp *CVX_CONCAT(__appfactory_, __LINE__)(ArgList *args, cConfiguration *config) \
    { return new CLASSNAME(args, config); } \
    EXECUTE_ON_STARTUP(cvxRegisterCorvexApp(NAME, SCORE, DESCRIPTION, CVX_CONCAT(__appfactory_, __LINE__)))

#endif
