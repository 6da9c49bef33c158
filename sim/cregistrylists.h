// The kernel's global registration lists: created on first use, outside the
// ownership tree, alive until the program ends.
#ifndef CORVEX_SIM_CREGISTRYLISTS_H
#define CORVEX_SIM_CREGISTRYLISTS_H

#include <string>

class cArray;

/**
 * A lazily created global object of type T with a fixed name.
 */
template <class T>
class cSingleton
{
  private:
    T *inst = nullptr;
    const char *listname;

  public:
    // constexpr: the lists are initialised before any dynamic initialiser can use them
    explicit constexpr cSingleton(const char *name) : listname(name) {}
    cSingleton(const cSingleton &) = delete;
    cSingleton &operator=(const cSingleton &) = delete;
    T *instance();
    T *operator->() { return instance(); }
    T &operator*() { return *instance(); }
    operator T *() { return instance(); }
    const char *name() const { return listname; }
    // The list if it was ever created, else null; for shut-down code.
    T *existingInstance() const { return inst; }
};

extern cSingleton<cArray> networks;
extern cSingleton<cArray> modinterfaces;
extern cSingleton<cArray> modtypes;
extern cSingleton<cArray> channeltypes;
extern cSingleton<cArray> functions;
extern cSingleton<cArray> classes;
extern cSingleton<cArray> enums;

#endif
