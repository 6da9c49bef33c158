#include "sim/cregistrylists.h"

#include "sim/carray.h"

template <class T>
T *cSingleton<T>::instance()
{
    if (!inst) {
        inst = new T(listname, 0, 10);
        inst->removeFromOwnershipTree();
        // every lookup is by name, and a NED library may register many thousands of types
        inst->enableNameIndex();
    }
    return inst;
}

template class cSingleton<cArray>;

cSingleton<cArray> networks("networks");
cSingleton<cArray> modinterfaces("module-interfaces");
cSingleton<cArray> modtypes("module-types");
cSingleton<cArray> channeltypes("channel-types");
cSingleton<cArray> functions("functions");
cSingleton<cArray> classes("classes");
cSingleton<cArray> enums("enums");
