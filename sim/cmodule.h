// Base of all modules (being built out).
#ifndef CORVEX_SIM_CMODULE_H
#define CORVEX_SIM_CMODULE_H

#include "sim/cdefaultlist.h"

class cModule : public cDefaultList
{
  protected:
    int mod_id = -1;

  public:
    explicit cModule(const char *name = nullptr) : cDefaultList(name) {}
    int id() const { return mod_id; }
};

#endif
