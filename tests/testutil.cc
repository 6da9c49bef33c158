/*
 * Paths and whole-file reading and writing for the tests, built on std::filesystem and binary
 * streams.
 */
#include "tests/testutil.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

std::string testDataPath(const std::string &name)
{
    return std::string(CORVEX_TEST_DATA_DIR) + "/" + name;
}

std::string scratchDir(const std::string &name)
{
    namespace fs = std::filesystem;
    // The process id keeps test programs that run at the same time out of each other's
    // directories.
    fs::path p = fs::temp_directory_path() / ("corvex-test-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

std::string readFileText(const std::string &path)
{
    // Binary mode leaves line ends as they are, for byte comparisons.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFileText(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
