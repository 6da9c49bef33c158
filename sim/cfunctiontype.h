// Functions callable by name from parameter values and NED expressions. One
// name may be registered once per argument count (0 to 4 doubles).
#ifndef CORVEX_SIM_CFUNCTIONTYPE_H
#define CORVEX_SIM_CFUNCTIONTYPE_H

#include "sim/cobject.h"
#include "sim/onstartup.h"

typedef double (*MathFuncNoArg)();
typedef double (*MathFunc1Arg)(double);
typedef double (*MathFunc2Args)(double, double);
typedef double (*MathFunc3Args)(double, double, double);
typedef double (*MathFunc4Args)(double, double, double, double);
typedef double (*MathFunc)(...);

class cFunctionType : public cObject
{
  private:
    void *f;
    int argc;

  public:
    // argc -1 takes the pointer's own arity; another mismatch is an error.
    cFunctionType(const char *name, MathFuncNoArg f, int argc = -1);
    cFunctionType(const char *name, MathFunc1Arg f, int argc = -1);
    cFunctionType(const char *name, MathFunc2Args f, int argc = -1);
    cFunctionType(const char *name, MathFunc3Args f, int argc = -1);
    cFunctionType(const char *name, MathFunc4Args f, int argc = -1);
    cFunctionType *dup() const override { return new cFunctionType(*this); }
    std::string info() const override;

    int argCount() const { return argc; }
    MathFunc mathFunc() const { return (MathFunc)f; }
    MathFuncNoArg mathFuncNoArg() const;
    MathFunc1Arg mathFunc1Arg() const;
    MathFunc2Args mathFunc2Args() const;
    MathFunc3Args mathFunc3Args() const;
    MathFunc4Args mathFunc4Args() const;
    // The raw function pointer, as stored.
    void *functionPointer() const { return f; }
};

// The registered function with that name and argument count, or null.
cFunctionType *findFunction(const char *name, int argcount);
// The registered function with that pointer (any count), or null.
cFunctionType *findFunctionByPointer(void *f);

// Register_Function(NAME, f): registers f under NAME with the arity of its pointer type.
#define Register_Function(NAME, FUNCTION) \
    EXECUTE_ON_STARTUP(cvxRegisterFunction(new cFunctionType(#NAME, FUNCTION, -1)))
// Register_FunctionN("name", f): the same with the name given as a string.
#define Register_FunctionN(NAMESTR, FUNCTION) \
    EXECUTE_ON_STARTUP(cvxRegisterFunction(new cFunctionType(NAMESTR, FUNCTION, -1)))

void cvxRegisterFunction(cFunctionType *f);

#endif
