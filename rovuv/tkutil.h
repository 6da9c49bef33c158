// What the Tk application and its commands share: building scripts in which
// variable text can only ever be one quoted word, evaluating them with the
// failure reported, and the object references ("ptr" + address) by which
// kernel objects cross into Tcl and are checked on their way back.
#ifndef CORVEX_ROVUV_TKUTIL_H
#define CORVEX_ROVUV_TKUTIL_H

#include <tcl.h>

#include <cstddef>
#include <string>

class cObject;

/**
 * A Tcl script under construction. Fixed text (command names, widget
 * options) can be appended only as string literals; everything else goes in
 * through word(), which quotes it as one list element, so that no character
 * of a module name, message text or error text can end the word, start a
 * command or be substituted.
 */
class TclScript
{
  private:
    std::string text;

  public:
    TclScript() {}
    template <size_t N>
    explicit TclScript(const char (&fixed)[N]) : text(fixed, N - 1) {}

    // Fixed text, taken as it is.
    template <size_t N>
    TclScript &operator<<(const char (&fixed)[N])
    {
        text.append(fixed, N - 1);
        return *this;
    }
    // Variable text as one word (quoted when it needs to be).
    TclScript &word(const char *s);
    TclScript &word(const std::string &s) { return word(s.c_str()); }
    TclScript &word(long value);
    TclScript &word(double value);
    // Another script, built the same way.
    TclScript &append(const TclScript &other)
    {
        text += other.text;
        return *this;
    }
    // The reference of an object ("ptr0" for none), as a word.
    TclScript &ref(cObject *obj);

    const char *c_str() const { return text.c_str(); }
    const std::string &str() const { return text; }
};

// s quoted as one Tcl list element.
std::string tclQuoted(const char *s);

// Evaluates a script; on failure prints "<file>#<line>:<result>" to standard
// error and returns the error code, and the caller carries on.
int tclEvalReported(Tcl_Interp *interp, const char *script, const char *file, int line);
#define TCL_EVAL(interp, script) tclEvalReported((interp), (script), __FILE__, __LINE__)

// The interpreter's result as text.
inline const char *tclResult(Tcl_Interp *interp)
{
    return Tcl_GetStringResult(interp);
}

//---- object references

/**
 * The objects that have been handed to Tcl. A reference read back from a
 * script is honoured only while it names one of them that is still alive:
 * a reference kept by a window after its object was deleted, or one typed
 * by hand, reads as null instead of as freed or arbitrary memory. Objects
 * leave the set when they are deleted (the application's objectDeleted hook).
 */
namespace TclObjectRefs {
// "ptr" + address ("ptr0" for null); the object becomes readable from Tcl.
// Written into buf (at least 24 bytes) or a static buffer.
const char *ptrToStr(cObject *obj, char *buf = nullptr);
// The object a reference names; null for "ptr0", malformed text, and any
// address that is not a live object handed out before.
cObject *strToPtr(const char *s);
// The object went away: its references now read as null.
void forget(cObject *obj);
// Forgets every reference (at shut-down).
void clear();
size_t count();
}  // namespace TclObjectRefs

using TclObjectRefs::ptrToStr;
using TclObjectRefs::strToPtr;

#endif
