// Path helpers, the scoped directory change and file-name wildcard expansion.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "envir/fsutils.h"
#include "sim/cexception.h"
#include "tests/testutil.h"

// Pins down the strings the path helpers return and the working directory that DirectoryGuard
// leaves behind. currentDir() supplies the expected value for makeAbsolute() and the guard, and
// expand() drains a FilePatternExpander into a vector that can be compared whole. The working
// directory belongs to the whole process, so tests change it only through a guard in an inner
// scope.
static std::string currentDir()
{
    // With a null buffer and size 0, glibc allocates a buffer of the needed length, which must be
    // freed here.
    char *cwd = getcwd(nullptr, 0);
    std::string result = cwd ? cwd : "";
    free(cwd);
    return result;
}

TEST(fsutils, SplitPath)
{
    struct Case {
        const char *path, *dir, *file;
    };
    // The split falls after the last separator of either kind and the directory keeps it, so dir +
    // file gives the path back; without a separator the directory is ".".
    std::vector<Case> cases = {
        {"", ".", ""},
        {"a.ini", ".", "a.ini"},
        {"dir/a.ini", "dir/", "a.ini"},
        {"/abs/dir/a.ini", "/abs/dir/", "a.ini"},
        {"old\\style\\a.ini", "old\\style\\", "a.ini"},
        {"mixed\\x/y.ini", "mixed\\x/", "y.ini"},
        {"dir/", "dir/", ""},
        {"/", "/", ""},
    };
    for (const Case &c : cases) {
        std::string dir, file;
        splitPath(c.path, dir, file);
        EXPECT_EQ(c.dir, dir) << c.path;
        EXPECT_EQ(c.file, file) << c.path;
        EXPECT_EQ(c.dir, directoryPart(c.path)) << c.path;
    }
    std::string dir, file;
    splitPath(nullptr, dir, file);
    EXPECT_EQ(".", dir);
    EXPECT_EQ("", file);
}

TEST(fsutils, NormalizeAndJoin)
{
    // A run of mixed separators becomes one slash, and a leading or trailing one stays.
    EXPECT_EQ("/a/b/c", normalizeSeparators("//a\\\\/b\\c"));
    EXPECT_EQ("a/b/", normalizeSeparators("a/b//"));
    EXPECT_EQ("", normalizeSeparators(nullptr));
    EXPECT_EQ("plain", normalizeSeparators("plain"));

    EXPECT_EQ("/sim/a.vec", joinDirAndFile("/sim", "a.vec"));
    EXPECT_EQ("/sim/a.vec", joinDirAndFile("/sim/", "a.vec"));
    EXPECT_EQ("/abs/a.vec", joinDirAndFile("/sim", "/abs/a.vec"));
    EXPECT_EQ("./a.vec", joinDirAndFile(".", "a.vec"));
    // An empty or null directory adds no prefix, unlike "." above.
    EXPECT_EQ("a.vec", joinDirAndFile("", "a.vec"));
    EXPECT_EQ("a.vec", joinDirAndFile(nullptr, "a.vec"));
    EXPECT_EQ("/sim/sub\\a.vec", joinDirAndFile("/sim", "sub\\a.vec"));
}

TEST(fsutils, MakeAbsolute)
{
    std::string cwd = currentDir();
    EXPECT_EQ("/x/y.ini", makeAbsolute("/x/y.ini"));
    EXPECT_EQ(cwd + "/y.ini", makeAbsolute("y.ini"));
    EXPECT_EQ(cwd + "/sub/y.ini", makeAbsolute("sub/y.ini"));
    EXPECT_EQ(cwd + "/", makeAbsolute(""));
}

TEST(fsutils, DirectoryGuard)
{
    std::string dir = scratchDir("dirguard");
    std::string before = currentDir();
    {
        DirectoryGuard guard(dir.c_str());
        // getcwd() reports a path with symbolic links resolved, so this needs scratchDir() to
        // return an absolute path free of links.
        EXPECT_EQ(dir, currentDir());
    }
    EXPECT_EQ(before, currentDir());

    {
        DirectoryGuard guard(nullptr);  // no change at all
        EXPECT_EQ(before, currentDir());
    }

    try {
        // The constructor throws, so no destructor runs; the constructor itself must leave the
        // directory unchanged.
        DirectoryGuard guard((dir + "/missing").c_str());
        ADD_FAILURE() << "no error";
    }
    catch (cRuntimeError &e) {
        EXPECT_EQ("Cannot temporarily change to directory `" + dir + "/missing' (does it exist?)", e.message());
    }
    EXPECT_EQ(before, currentDir());

    // an exception thrown inside the scope still brings the directory back
    try {
        DirectoryGuard guard(dir.c_str());
        throw cRuntimeError("inside");
    }
    catch (cRuntimeError &) {
    }
    EXPECT_EQ(before, currentDir());

    {
        DirectoryGuard guard(dir.c_str());
        // The destructor still runs after this, and must not move the directory again.
        guard.restore();
        EXPECT_EQ(before, currentDir());
    }
    EXPECT_EQ(before, currentDir());
}

static std::vector<std::string> expand(const std::string &pattern)
{
    std::vector<std::string> result;
    FilePatternExpander expander(pattern.c_str());
    while (expander.hasMoreFiles())
        result.push_back(expander.nextFile());
    // The end is marked by null, also when nothing matched.
    EXPECT_EQ(nullptr, expander.nextFile());
    return result;
}

TEST(fsutils, FilePatternExpander)
{
    std::string dir = scratchDir("globbing");
    // Created out of alphabetical order, while the lists expected below are sorted.
    for (const char *name : {"b.ned", "a.ned", "c.txt", "ab.ned", "x[1].ned"})
        writeFileText(dir + "/" + name, "");

    using V = std::vector<std::string>;
    EXPECT_EQ((V{dir + "/a.ned", dir + "/ab.ned", dir + "/b.ned", dir + "/x[1].ned"}), expand(dir + "/*.ned"));
    // "?" takes exactly one character, so ab.ned is left out.
    EXPECT_EQ((V{dir + "/a.ned", dir + "/b.ned"}), expand(dir + "/?.ned"));
    EXPECT_EQ((V{dir + "/x[1].ned"}), expand(dir + "/x[*"));  // brackets are no wildcards
    EXPECT_EQ(V{}, expand(dir + "/*.none"));
    // A missing directory gives an empty list, not an error.
    EXPECT_EQ(V{}, expand(dir + "/missingdir/*.ned"));
    // without wildcards the name stands for itself, existing or not
    EXPECT_EQ(V{"nosuch.ned"}, expand("nosuch.ned"));
    EXPECT_EQ(V{dir + "/b.ned"}, expand(dir + "/b.ned"));

    {
        DirectoryGuard guard(dir.c_str());
        // "*" also matches nothing, and a pattern without a directory gives bare names.
        EXPECT_EQ((V{"ab.ned"}), expand("a*b.ned"));
    }

    try {
        // Only the last path component may hold wildcards; the constructor already rejects the
        // rest.
        FilePatternExpander expander((dir + "/s*b/x?/*.ned").c_str());
        ADD_FAILURE() << "no error";
    }
    catch (std::runtime_error &e) {
        EXPECT_EQ(dir + "/s*b/x?/: wildcard characters in directory names are not allowed", e.what());
    }
}
