/*
 * Splits, joins and normalizes path names, changes the working directory for a scope, and expands
 * file-name wildcards. The path functions work on the text alone, except makeAbsolute(), which
 * asks for the current directory. DirectoryGuard saves the old directory before it changes to the
 * new one, and active tells whether there is still a change to undo. FilePatternExpander reads the
 * directory once, in its constructor, and nextFile() then walks the stored names.
 */
#include "envir/fsutils.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "sim/cexception.h"

static bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// "conf/run.ini" gives "conf/" and "run.ini"; "conf/" gives "conf/" and an empty name.
void splitPath(const char *pathname, std::string &dir, std::string &fnameonly)
{
    std::string path = pathname ? pathname : "";
    size_t pos = path.find_last_of("/\\");
    if (pos == std::string::npos) {
        dir = ".";
        fnameonly = path;
    }
    else {
        dir = path.substr(0, pos + 1);
        fnameonly = path.substr(pos + 1);
    }
}

std::string directoryPart(const char *pathname)
{
    std::string dir, fnameonly;
    splitPath(pathname, dir, fnameonly);
    return dir;
}

std::string normalizeSeparators(const char *pathname)
{
    std::string result;
    if (!pathname)
        return result;
    for (const char *s = pathname; *s; s++) {
        if (isSeparator(*s)) {
            // Checking the last character written, not the last one read, folds mixed runs too:
            // "a/\b//c" becomes "a/b/c".
            if (result.empty() || result.back() != '/')
                result += '/';
        }
        else
            result += *s;
    }
    return result;
}

bool isAbsolutePath(const char *pathname)
{
    return pathname && pathname[0] == '/';
}

std::string makeAbsolute(const char *pathname)
{
    std::string path = pathname ? pathname : "";
    if (isAbsolutePath(path.c_str()))
        return path;
    // With a null buffer getcwd() allocates one of the needed size, which has to be freed here.
    char *cwd = getcwd(nullptr, 0);
    if (!cwd)
        return path;
    std::string result = cwd;
    free(cwd);
    if (result.empty() || result.back() != '/')
        result += '/';
    return result + path;
}

std::string joinDirAndFile(const char *dir, const char *fnameonly)
{
    std::string file = fnameonly ? fnameonly : "";
    if (isAbsolutePath(file.c_str()) || !dir || !*dir)
        return file;
    std::string result = dir;
    if (!isSeparator(result.back()))
        result += '/';
    return result + file;
}

//----

DirectoryGuard::DirectoryGuard(const char *dir)
{
    if (!dir)
        return;
    // no fixed-size buffer: a deep working directory must not make includes fail
    char *cwd = getcwd(nullptr, 0);
    if (!cwd)
        throw cRuntimeError("Cannot get the name of current directory");
    olddir = cwd;
    free(cwd);
    if (chdir(dir) != 0)
        throw cRuntimeError("Cannot temporarily change to directory `%s' (does it exist?)", dir);
    active = true;
    // Serves as a baseline: a guard created while an exception is already unwinding the stack must
    // still be able to tell a new exception from that one.
    uncaughtAtStart = std::uncaught_exceptions();
}

void DirectoryGuard::restore()
{
    if (!active)
        return;
    // Cleared before chdir(), so that when the change back fails the destructor does not try it,
    // and throw, a second time.
    active = false;
    if (chdir(olddir.c_str()) != 0)
        throw cRuntimeError("Cannot change back to directory `%s'", olddir.c_str());
}

DirectoryGuard::~DirectoryGuard() noexcept(false)
{
    if (!active)
        return;
    if (std::uncaught_exceptions() > uncaughtAtStart) {
        // a second exception would terminate the process; the first one matters more
        active = false;
        int rc = chdir(olddir.c_str());
        (void)rc;  // nothing more can be done while unwinding
        return;
    }
    restore();
}

//----

static bool hasWildcard(const std::string &s)
{
    return s.find_first_of("*?") != std::string::npos;
}

// "*" and "?" only: brackets and backslashes are ordinary file-name characters.
static bool wildcardMatch(const char *pattern, const char *name)
{
    const char *starPattern = nullptr;
    const char *starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        }
        else if (*pattern == '?' || *pattern == *name) {
            pattern++;
            name++;
        }
        else if (starPattern) {
            // After a mismatch the last star takes one more character and the rest is tried again.
            // With "*.ini" and "a.b.ini" the star first grows to "a"; "." then matches but "i"
            // meets "b", so it grows on to "a.b" and ".ini" fits. Earlier stars need no retry,
            // since the last one can absorb whatever they would.
            pattern = starPattern;
            name = ++starName;
        }
        else
            return false;
    }
    // The name is used up, and stars left in the pattern can match the empty rest.
    while (*pattern == '*')
        pattern++;
    return !*pattern;
}

FilePatternExpander::FilePatternExpander(const char *pattern)
{
    std::string pat = pattern ? pattern : "";
    if (!hasWildcard(pat)) {
        fnames.push_back(pat);
        return;
    }
    size_t sep = pat.find_last_of("/\\");
    std::string dirpart = sep == std::string::npos ? "" : pat.substr(0, sep + 1);
    std::string filepart = sep == std::string::npos ? pat : pat.substr(sep + 1);
    if (hasWildcard(dirpart))
        throw std::runtime_error(dirpart + ": wildcard characters in directory names are not allowed");

    DIR *d = opendir(dirpart.empty() ? "." : normalizeSeparators(dirpart.c_str()).c_str());
    // A directory that cannot be opened gives an empty list, just as if nothing had matched.
    if (!d)
        return;
    while (struct dirent *de = readdir(d)) {
        if (!strcmp(de->d_name, ".") || !strcmp(de->d_name, ".."))
            continue;
        if (wildcardMatch(filepart.c_str(), de->d_name))
            fnames.push_back(dirpart + de->d_name);
    }
    closedir(d);
    // directory order is arbitrary on Linux; sorting makes load order reproducible
    std::sort(fnames.begin(), fnames.end());
}

const char *FilePatternExpander::nextFile()
{
    if (pos >= fnames.size())
        return nullptr;
    return fnames[pos++].c_str();
}
