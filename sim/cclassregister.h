// Creation of objects by class name, and the checked down-cast.
#ifndef CORVEX_SIM_CCLASSREGISTER_H
#define CORVEX_SIM_CCLASSREGISTER_H

#include <type_traits>
#include <typeinfo>

#include "sim/cexception.h"
#include "sim/cobject.h"
#include "sim/onstartup.h"

class cStructDescriptor;

/**
 * Registration record of a class creatable by name.
 */
class cClassRegister : public cObject
{
  private:
    cPolymorphic *(*creatorfunc)();

  public:
    cClassRegister(const char *name, cPolymorphic *(*f)());
    cClassRegister(const cClassRegister &r) : cObject(r), creatorfunc(nullptr) { copyNotSupported(); }
    cClassRegister &operator=(const cClassRegister &) { copyNotSupported(); return *this; }
    cClassRegister *dup() const override { copyNotSupported(); return nullptr; }
    cPolymorphic *createOne() const { return creatorfunc(); }
};

// A new instance of a registered class; raises an error for an unknown name.
cPolymorphic *createOne(const char *classname);
// The same, but null for an unknown name.
cPolymorphic *createOneIfClassIsKnown(const char *classname);

// The demangled, unqualified name of a run-time type.
const char *cvxTypeName(const std::type_info &ti);

// The reflection descriptor registered for a class ("<class>Descriptor"), bound to obj.
cStructDescriptor *cvxCreateDescriptorFor(const char *classname, void *obj);

// Registers CLASSNAME for createOne(): one start-up action.
#define Register_Class(CLASSNAME) \
    static cPolymorphic *CVX_CONCAT(__factoryfunc_, __LINE__)() { return new CLASSNAME(); } \
    EXECUTE_ON_STARTUP(cvxRegisterClass(#CLASSNAME, CVX_CONCAT(__factoryfunc_, __LINE__)))

void cvxRegisterClass(const char *classname, cPolymorphic *(*creator)());

[[noreturn]] void cvxCastError(const cPolymorphic *p, const char *targetname);

/**
 * Casts p to T*, raising an error for a null pointer or a wrong dynamic type.
 */
template <class T, class P>
T check_and_cast(P *p)
{
    typedef typename std::remove_pointer<T>::type Target;
    if (!p)
        throw cRuntimeError("check_and_cast(): cannot cast NULL pointer to type '%s'", cvxTypeName(typeid(Target)));
    T ret = dynamic_cast<T>(p);
    if (!ret)
        cvxCastError(p, cvxTypeName(typeid(Target)));
    return ret;
}

#endif
