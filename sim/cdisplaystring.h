// Display strings (being built out): structured text telling the graphical
// environment how to draw a module, its background or a connection.
#ifndef CORVEX_SIM_CDISPLAYSTRING_H
#define CORVEX_SIM_CDISPLAYSTRING_H

#include <string>

class cModule;
class cGate;

class cDisplayString
{
  private:
    std::string text;
    void *object = nullptr;
    int role = 0;
    void notify();

  public:
    cDisplayString() {}
    explicit cDisplayString(const char *s) { text = s ? s : ""; }
    cDisplayString(const cDisplayString &ds) : text(ds.text) {}
    cDisplayString &operator=(const cDisplayString &ds) { parse(ds.getString()); return *this; }
    cDisplayString &operator=(const char *s) { parse(s); return *this; }

    bool parse(const char *s);
    const char *getString() const { return text.c_str(); }
    operator const char *() const { return getString(); }

    void setRoleToConnection(cGate *gate) { object = gate; role = 1; }
    void setRoleToModule(cModule *mod) { object = mod; role = 2; }
    void setRoleToModuleBackground(cModule *mod) { object = mod; role = 3; }
};

#endif
