/*
 * Builds Tcl words from C++ values, runs finished scripts at global level, and records which
 * kernel objects have had their address given to Tcl. The word() and ref() calls add no blanks, so
 * separators have to come from the fixed text around them. A reference starts in ptrToStr(), which
 * records the address; strToPtr() gives the object back only while that record stands, and
 * forget() ends it. The hash set, the filter counts and numHandedOut must change together.
 */
#include "rovuv/tkutil.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "sim/cobject.h"

//---- scripts

std::string tclQuoted(const char *s)
{
    if (!s)
        s = "";
    int len = (int)strlen(s);
    int flags = 0;
    int size = Tcl_ScanCountedElement(s, len, &flags);
    std::string out;
    // The scan returns an upper bound; the extra byte takes the terminating null, and the later
    // resize cuts the text to its real length.
    out.resize((size_t)size + 1);
    int written = Tcl_ConvertCountedElement(s, len, &out[0], flags);
    out.resize((size_t)written);
    return out;
}

TclScript &TclScript::word(const char *s)
{
    text += tclQuoted(s);
    return *this;
}

TclScript &TclScript::word(long value)
{
    text += std::to_string(value);
    return *this;
}

TclScript &TclScript::word(double value)
{
    char buf[32];
    snprintf(buf, sizeof(buf), "%g", value);
    text += buf;
    return *this;
}

TclScript &TclScript::ref(cObject *obj)
{
    text += ptrToStr(obj);
    return *this;
}

int tclEvalReported(Tcl_Interp *interp, const char *script, const char *file, int line)
{
    int rc = Tcl_EvalEx(interp, script, -1, TCL_EVAL_GLOBAL);
    if (rc == TCL_ERROR) {
        const char *slash = strrchr(file, '/');
        fflush(stdout);
        fprintf(stderr, "%s#%d:%s\n", slash ? slash + 1 : file, line, Tcl_GetStringResult(interp));
        fflush(stderr);
    }
    return rc;
}

//---- object references

namespace TclObjectRefs {

namespace {

std::unordered_set<const cObject *> &handedOut()
{
    static std::unordered_set<const cObject *> set;
    return set;
}

// Every deleted object is checked against the set, in express runs too: a
// counting filter over the addresses answers most of those checks without
// touching the hash set.
const unsigned FILTER_SIZE = 4096;
unsigned filter[FILTER_SIZE];
size_t numHandedOut = 0;

inline unsigned slotOf(const cObject *obj)
{
    uintptr_t p = (uintptr_t)obj;
    // For address 0x12340 this is (0x1234 ^ 0x1) & 0xfff = 0x235.
    return (unsigned)((p >> 4) ^ (p >> 16)) & (FILTER_SIZE - 1);
}

}  // namespace

const char *ptrToStr(cObject *obj, char *buf)
{
    static char staticbuf[32];
    if (!buf)
        buf = staticbuf;
    if (!obj) {
        strcpy(buf, "ptr0");
        return buf;
    }
    // Only the first hand-out counts, so one forget() undoes any number of them.
    if (handedOut().insert(obj).second) {
        filter[slotOf(obj)]++;
        numHandedOut++;
    }
    snprintf(buf, 24, "ptr%p", (void *)obj);
    return buf;
}

cObject *strToPtr(const char *s)
{
    if (!s || strncmp(s, "ptr", 3) != 0)
        return nullptr;
    const char *digits = s + 3;
    // strtoull() would accept leading blanks or a sign; this refuses them.
    if (!isxdigit((unsigned char)digits[0]))
        return nullptr;
    char *end;
    errno = 0;
    unsigned long long value = strtoull(digits, &end, 16);
    if (*end || errno == ERANGE || value == 0 || value > UINTPTR_MAX)
        return nullptr;
    cObject *obj = (cObject *)(uintptr_t)value;
    if (!filter[slotOf(obj)] || !handedOut().count(obj))
        return nullptr;
    return obj;
}

void forget(cObject *obj)
{
    if (numHandedOut == 0)
        return;
    unsigned &slot = filter[slotOf(obj)];
    // The count may belong to another object in the same slot, so erase() decides.
    if (slot && handedOut().erase(obj)) {
        slot--;
        numHandedOut--;
    }
}

void clear()
{
    handedOut().clear();
    memset(filter, 0, sizeof(filter));
    numHandedOut = 0;
}

size_t count()
{
    return numHandedOut;
}

}  // namespace TclObjectRefs
