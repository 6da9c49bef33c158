#include "sim/cdisplaystring.h"

#include "sim/cenvir.h"

bool cDisplayString::parse(const char *s)
{
    if (text == (s ? s : ""))
        return true;
    text = s ? s : "";
    notify();
    return true;
}

void cDisplayString::notify()
{
    switch (role) {
        case 1: ev.displayStringChanged((cGate *)object); break;
        case 2: ev.displayStringChanged((cModule *)object); break;
        case 3: ev.backgroundDisplayStringChanged((cModule *)object); break;
        default: break;
    }
}
