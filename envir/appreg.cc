/*
 * Holds the registry of user interfaces: start-up code adds the entries, and cEnvir::setup() later
 * picks one by name or by highest score.
 */
#include "envir/appreg.h"

#include "sim/carray.h"

cSingleton<cArray> corvexapps("corvexapps");

cCorvexAppRegistration &cCorvexAppRegistration::operator=(const cCorvexAppRegistration &r)
{
    if (this != &r) {
        cObject::operator=(r);
        creatorfunc = r.creatorfunc;
        desc = r.desc;
        scr = r.scr;
    }
    return *this;
}

void cvxRegisterCorvexApp(const char *name, int score, const char *description, TCorvexAppFactory f)
{
    corvexapps->add(new cCorvexAppRegistration(name, score, description, f));
}
