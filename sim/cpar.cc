#include "sim/cpar.h"

#include <cstdio>

#include "sim/cexception.h"
#include "sim/cmodule.h"

cPar &cPar::operator=(const cPar &other)
{
    if (this == &other)
        return *this;
    typechar = other.typechar;
    lval = other.lval;
    dval = other.dval;
    sval = other.sval;
    inputflag = other.inputflag;
    return *this;
}

std::string cPar::getAsText() const
{
    char buf[64];
    switch (typechar) {
        case 'B': return lval ? "true" : "false";
        case 'L': snprintf(buf, sizeof(buf), "%ld", lval); return buf;
        case 'D': snprintf(buf, sizeof(buf), "%g", dval); return buf;
        case 'S': return "\"" + sval + "\"";
        default: return "???";
    }
}

std::string cPar::info() const
{
    return getAsText() + " (" + typechar + ")";
}

cPar &cPar::setBoolValue(bool b)
{
    beforeChange();
    typechar = 'B';
    lval = b;
    inputflag = false;
    afterChange();
    return *this;
}

cPar &cPar::setLongValue(long l)
{
    beforeChange();
    typechar = 'L';
    lval = l;
    inputflag = false;
    afterChange();
    return *this;
}

cPar &cPar::setDoubleValue(double d)
{
    beforeChange();
    typechar = 'D';
    dval = d;
    inputflag = false;
    afterChange();
    return *this;
}

cPar &cPar::setStringValue(const char *s)
{
    beforeChange();
    typechar = 'S';
    sval = s ? s : "";
    inputflag = false;
    afterChange();
    return *this;
}

bool cPar::boolValue()
{
    return typechar == 'D' ? dval != 0 : lval != 0;
}

long cPar::longValue()
{
    return typechar == 'D' ? (long)dval : lval;
}

double cPar::doubleValue()
{
    if (typechar == 'S')
        throw cRuntimeError(this, eCANTCAST, "string (S)", "double (D)");
    return typechar == 'D' ? dval : (double)lval;
}

const char *cPar::stringValue()
{
    if (typechar != 'S')
        throw cRuntimeError(this, eCANTCAST, "other", "string (S)");
    return sval.c_str();
}

std::string cModulePar::fullPath() const
{
    if (!omodp)
        return fullName();
    return omodp->fullPath() + "." + fullName();
}

const char *cModulePar::fullPath(char *buffer, int bufsize) const
{
    std::string s = fullPath();
    if (!buffer || bufsize < 4)
        return "(fullPath(): no buffer or buffer too small)";
    snprintf(buffer, bufsize, "%s", s.c_str());
    return buffer;
}
