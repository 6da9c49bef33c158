// Finding the data directory from the program's own location: an installed
// prefix, a build tree, neither.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "envir/installdirs.h"
#include "tests/testutil.h"

namespace fs = std::filesystem;

TEST(InstallDirs, ProgramFileNameIsThisTestProgram)
{
    std::string exe = programFileName();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(fs::path(exe).is_absolute());
    EXPECT_EQ(fs::path(exe).filename(), "corvex_unit_tests");
}

TEST(InstallDirs, DataDirectoryBesideTheProgram)
{
    std::string root = fs::canonical(scratchDir("installdirs")).string();
    // an installed prefix: P/bin/corvex with P/share/corvex
    fs::create_directories(root + "/prefix/bin");
    fs::create_directories(root + "/prefix/share/corvex/icons");
    // a build tree staging its data beside the program
    fs::create_directories(root + "/build/share/corvex");
    // a program with nothing beside it
    fs::create_directories(root + "/bare/bin");

    EXPECT_EQ(dataDirectoryFor(root + "/prefix/bin/corvex"), root + "/prefix/share/corvex");
    EXPECT_EQ(dataDirectoryFor(root + "/build/corvex"), root + "/build/share/corvex");
    EXPECT_EQ(dataDirectoryFor(root + "/bare/bin/corvex"), "");
    EXPECT_EQ(dataDirectoryFor(""), "");

    // a prefix reached through a symbolic link is named by its real path
    fs::create_directory_symlink(root + "/prefix", root + "/link");
    EXPECT_EQ(dataDirectoryFor(root + "/link/bin/corvex"), root + "/prefix/share/corvex");
}
