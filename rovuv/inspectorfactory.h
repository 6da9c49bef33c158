// Inspector factories: which inspector class serves which object. Each
// factory is created once at start-up and registered in the list
// `inspectorfactories`; opening an inspector asks every factory and takes
// the one with the highest quality for the object.
//
// A new kind of inspector is one TInspector subclass, one factory and one
// Register_InspectorFactory line; nothing else changes.
#ifndef CORVEX_ROVUV_INSPECTORFACTORY_H
#define CORVEX_ROVUV_INSPECTORFACTORY_H

#include "sim/cobject.h"
#include "sim/cregistrylists.h"
#include "sim/onstartup.h"

class TInspector;
class cArray;

class cInspectorFactory : public cObject
{
  public:
    explicit cInspectorFactory(const char *name) : cObject(name) {}
    cInspectorFactory(const cInspectorFactory &other) : cObject(other) { copyNotSupported(); }
    cInspectorFactory &operator=(const cInspectorFactory &) { copyNotSupported(); return *this; }
    cInspectorFactory *dup() const override { copyNotSupported(); return nullptr; }

    // Whether this factory's inspectors can show obj.
    virtual bool canInspect(cObject *obj) = 0;
    // The inspector type (INSP_OBJECT, INSP_GRAPHICAL, INSP_MODULEOUTPUT) it makes.
    virtual int inspectorTypeServed() = 0;
    // How well it suits obj; the highest wins the default choice.
    virtual double defaultQuality(cObject *obj) = 0;
    // A new inspector (window not yet opened), or null.
    virtual TInspector *createInspector(cObject *obj, int type, const char *geometry, void *data) = 0;
};

extern cSingleton<cArray> inspectorfactories;

// The factory for obj: among those that can inspect it and, unless type is
// INSP_DEFAULT, serve that type, the one of highest quality (above 0; the
// first of equals wins). Null when none fits.
cInspectorFactory *findInspectorFactoryFor(cObject *obj, int type);

void cvxRegisterInspectorFactory(cInspectorFactory *factory);

// Register_InspectorFactory(CLASSNAME): creates one factory named after its class at start-up.
#define Register_InspectorFactory(CLASSNAME) \
    EXECUTE_ON_STARTUP(cvxRegisterInspectorFactory(new CLASSNAME(#CLASSNAME)))

#endif
