/*
 * Builds a chain of descriptors, one per class level, and supplies the text conversions for field
 * values. createDescriptorFor creates a descriptor through the class registry, and the constructor
 * calls it again for the base class, so the chain grows until a level names no base or the lookup
 * fails. The object is bound last, when the whole chain exists.
 */
#include "sim/cstructdescriptor.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/cclassregister.h"
#include "sim/cenum.h"
#include "sim/cvxstring.h"

cStructDescriptor::cStructDescriptor(const char *_baseclassname)
{
    if (_baseclassname) {
        baseclassname = _baseclassname;
        // No object is known yet at this point; the outermost createDescriptorFor call binds every
        // level later through setStruct.
        baseclassdesc = createDescriptorFor(_baseclassname, nullptr);
        if (baseclassdesc)
            take(baseclassdesc);
    }
}

cStructDescriptor::~cStructDescriptor() noexcept(false)
{
    if (baseclassdesc)
        dropAndDelete(baseclassdesc);
}

cStructDescriptor *cStructDescriptor::createDescriptorFor(const char *classname, void *obj)
{
    std::string descname = std::string(classname ? classname : "") + "Descriptor";
    cPolymorphic *p = createOneIfClassIsKnown(descname.c_str());
    if (!p)
        return nullptr;
    cStructDescriptor *sd = dynamic_cast<cStructDescriptor *>(p);
    if (!sd) {
        delete p;
        return nullptr;
    }
    sd->setStruct(obj);
    return sd;
}

void cStructDescriptor::setStruct(void *obj)
{
    // Each level gets the same address with no pointer adjustment, so all levels must read it back
    // as a compatible type.
    for (cStructDescriptor *d = this; d; d = d->baseclassdesc)
        d->p = obj;
}

void cStructDescriptor::long2string(long l, char *buf, int bufsize)
{
    snprintf(buf, bufsize, "%ld", l);
}

void cStructDescriptor::ulong2string(unsigned long l, char *buf, int bufsize)
{
    snprintf(buf, bufsize, "%lu", l);
}

long cStructDescriptor::string2long(const char *s)
{
    return atol(s ? s : "");
}

unsigned long cStructDescriptor::string2ulong(const char *s)
{
    return (unsigned long)atol(s ? s : "");
}

void cStructDescriptor::bool2string(bool b, char *buf, int bufsize)
{
    snprintf(buf, bufsize, "%s", b ? "true" : "false");
}

bool cStructDescriptor::string2bool(const char *s)
{
    return s && (s[0] == '1' || s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

void cStructDescriptor::double2string(double d, char *buf, int bufsize)
{
    snprintf(buf, bufsize, "%f", d);
}

double cStructDescriptor::string2double(const char *s)
{
    return atof(s ? s : "");
}

void cStructDescriptor::enum2string(long e, const char *enumname, char *buf, int bufsize)
{
    cEnum *enm = findEnum(enumname);
    if (!enm) {
        snprintf(buf, bufsize, "%ld", e);
        return;
    }
    const char *s = enm->stringFor((int)e);
    // Value 2 named IDLE becomes "2 (IDLE)", which string2enum can read back because atol stops at
    // the blank.
    snprintf(buf, bufsize, "%ld (%s)", e, s ? s : "unknown");
}

long cStructDescriptor::string2enum(const char *s, const char *enumname)
{
    if (!s)
        return 0;
    if (isdigit((unsigned char)*s))
        return atol(s);
    cEnum *enm = findEnum(enumname);
    if (!enm)
        return 0;
    return enm->lookup(s, 0);
}

void cStructDescriptor::cvxstring2string(const cvx_string &str, char *buf, int bufsize)
{
    // A size of 0 would make bufsize - 1 a huge unsigned count for strncpy, which also adds no
    // terminator when it cuts the text.
    if (bufsize <= 0)
        return;
    strncpy(buf, str.c_str(), bufsize - 1);
    buf[bufsize - 1] = '\0';
}

void cStructDescriptor::string2cvxstring(const char *s, cvx_string &str)
{
    str = s;
}
