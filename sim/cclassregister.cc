/*
 * Turns class names into new objects: each registration wraps a creator function in a
 * cClassRegister stored in the classes list, and the two createOne functions look it up there by
 * name.
 */
#include "sim/cclassregister.h"

#include <string>

#include "sim/carray.h"
#include "sim/cregistrylists.h"
#include "sim/cstructdescriptor.h"

cClassRegister::cClassRegister(const char *name, cPolymorphic *(*f)()) : cObject(name), creatorfunc(f)
{
}

void cvxRegisterClass(const char *classname, cPolymorphic *(*creator)())
{
    classes->add(new cClassRegister(classname, creator));
}

cPolymorphic *createOne(const char *classname)
{
    cPolymorphic *p = createOneIfClassIsKnown(classname);
    if (!p)
        throw cRuntimeError("Class \"%s\" not found -- perhaps its code was not linked in, "
                            "or the class wasn't registered via Register_Class()", classname ? classname : "");
    return p;
}

cPolymorphic *createOneIfClassIsKnown(const char *classname)
{
    // An unknown name and an entry that isn't a cClassRegister both end as null here; createOne()
    // makes an error of it.
    cClassRegister *r = dynamic_cast<cClassRegister *>(classes->get(classname));
    return r ? r->createOne() : nullptr;
}

void cvxCastError(const cPolymorphic *p, const char *targetname)
{
    // p must not be null; check_and_cast() tests that first.
    std::string path = p->fullPath();
    throw cRuntimeError("check_and_cast(): cannot cast (%s *)%s to type '%s'", p->className(), path.c_str(), targetname);
}

cStructDescriptor *cvxCreateDescriptorFor(const char *classname, void *obj)
{
    return cStructDescriptor::createDescriptorFor(classname, obj);
}
