// Parameters (being built out): a named value holder. Module parameters are
// cModulePar objects, which report value changes to their module.
#ifndef CORVEX_SIM_CPAR_H
#define CORVEX_SIM_CPAR_H

#include <string>

#include "sim/cobject.h"

class cModule;

class cPar : public cObject
{
  protected:
    char typechar = 'L';
    bool inputflag = false;
    bool changedflag = false;
    long lval = 0;
    double dval = 0;
    std::string sval;

  public:
    explicit cPar(const char *name = nullptr) : cObject(name) {}
    cPar(const cPar &other) : cObject(other) { operator=(other); }
    cPar &operator=(const cPar &other);
    cPar *dup() const override { return new cPar(*this); }
    std::string info() const override;

    virtual void beforeChange() {}
    virtual void afterChange() { changedflag = true; }
    virtual std::string getAsText() const;

    char type() const { return typechar; }
    bool isInput() const { return inputflag; }
    void setInput(bool b) { inputflag = b; }
    bool isNumeric() const { return typechar == 'B' || typechar == 'L' || typechar == 'D'; }

    cPar &setBoolValue(bool b);
    cPar &setLongValue(long l);
    cPar &setDoubleValue(double d);
    cPar &setStringValue(const char *s);
    bool boolValue();
    long longValue();
    double doubleValue();
    const char *stringValue();
    void convertToConst() {}
    void read() { inputflag = false; }
};

class cModulePar : public cPar
{
  protected:
    cModule *omodp = nullptr;

  public:
    explicit cModulePar(const char *name = nullptr) : cPar(name) {}
    cModulePar(const cModulePar &other) : cPar(other) {}
    cModulePar *dup() const override { return new cModulePar(*this); }
    std::string fullPath() const override;
    const char *fullPath(char *buffer, int bufsize) const override;
    void setOwnerModule(cModule *om) { omodp = om; }
    cModule *ownerModule() const { return omodp; }
};

#endif
