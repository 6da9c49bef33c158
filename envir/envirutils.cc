/*
 * Provides a word splitter that moves through its text one token at a time, and a loader that
 * opens a shared library and then runs the pending start-up code.
 */
#include "envir/envirutils.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "sim/cexception.h"
#include "sim/onstartup.h"

static bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool WordTokenizer::hasMoreTokens()
{
    while (pos < text.size() && isBlank(text[pos]))
        pos++;
    return pos < text.size();
}

const char *WordTokenizer::nextToken()
{
    if (!hasMoreTokens())
        return nullptr;
    // Quotes count only at the start of a word: "a b"c gives the words a b and c. Without a
    // closing quote the word takes the rest of the text.
    if (text[pos] == '"') {
        size_t end = text.find('"', pos + 1);
        if (end == std::string::npos) {
            current = text.substr(pos + 1);
            pos = text.size();
        }
        else {
            current = text.substr(pos + 1, end - pos - 1);
            pos = end + 1;
        }
    }
    else {
        size_t start = pos;
        while (pos < text.size() && !isBlank(text[pos]))
            pos++;
        current = text.substr(start, pos - start);
    }
    return current.c_str();
}

void loadSharedLibrary(const char *name)
{
    std::string libname = std::string(name ? name : "") + ".so";
    // dlopen searches only the system paths for a plain name; look in the working directory first
    std::string path = libname;
    if (libname.find('/') == std::string::npos && access(("./" + libname).c_str(), F_OK) == 0)
        path = "./" + libname;
    if (!dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
        // dlerror() clears the error it reports, so it is called once and its text copied.
        const char *err = dlerror();
        std::string text = err ? err : "unknown error";
        throw cRuntimeError("Cannot load library '%s': %s", libname.c_str(), text.c_str());
    }
    ExecuteOnStartup::executeAll();
}
