// File-name helpers of the runtime shell: path splitting and joining, a
// scoped change of the working directory, and wildcard expansion of file
// names. Old ini files may still carry "\" separators; they are folded into "/".
#ifndef CORVEX_ENVIR_FSUTILS_H
#define CORVEX_ENVIR_FSUTILS_H

#include <string>
#include <vector>

// Splits at the last "/" or "\": the directory keeps its trailing separator.
// A path without separator is (".", path); an empty path is (".", "").
void splitPath(const char *pathname, std::string &dir, std::string &fnameonly);

// The directory of splitPath().
std::string directoryPart(const char *pathname);

// Folds every run of "/" and "\" into a single "/".
std::string normalizeSeparators(const char *pathname);

bool isAbsolutePath(const char *pathname);

// Prefixes a relative path with the current directory and "/"; returns the
// path unchanged when it is absolute or the current directory is unknown.
std::string makeAbsolute(const char *pathname);

// An absolute file unchanged, otherwise dir + "/" + file.
std::string joinDirAndFile(const char *dir, const char *fnameonly);

/**
 * Changes the working directory for its own lifetime. Null means no change.
 * Every failure throws cRuntimeError; changing back in the destructor throws
 * only when no other exception is already unwinding the stack.
 */
class DirectoryGuard
{
  private:
    std::string olddir;
    bool active = false;
    int uncaughtAtStart = 0;

  public:
    explicit DirectoryGuard(const char *dir);
    ~DirectoryGuard() noexcept(false);
    DirectoryGuard(const DirectoryGuard &) = delete;
    DirectoryGuard &operator=(const DirectoryGuard &) = delete;

    // Changes back now instead of at the end of the scope.
    void restore();
};

/**
 * Expands "*" and "?" in the file-name part of a pattern; a pattern without
 * them stands for itself, existing or not. Names come in sorted order.
 * Wildcards in the directory part throw std::runtime_error.
 */
class FilePatternExpander
{
  private:
    std::vector<std::string> fnames;
    size_t pos = 0;

  public:
    explicit FilePatternExpander(const char *pattern);
    bool hasMoreFiles() const { return pos < fnames.size(); }
    // The next name, or null when there are no more.
    const char *nextFile();
};

#endif
