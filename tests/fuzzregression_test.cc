// Inputs kept from fuzzing, replayed through the same checks as the libFuzzer
// targets of tests/fuzz (a failed check traps). The NED parser's inputs are
// replayed by nedparser_test.cc.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/displaystringcheck.h"
#include "tests/fuzz/simtimecheck.h"
#include "tests/testutil.h"

namespace {

std::vector<std::string> keptInputs(const std::string &target)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(testDataPath("fuzz/" + target)))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

template <class Check>
void replay(const std::string &target, Check check)
{
    std::vector<std::string> files = keptInputs(target);
    ASSERT_FALSE(files.empty()) << target;
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        std::string data = readFileText(path);
        check(reinterpret_cast<const uint8_t *>(data.data()), data.size());
    }
}

}  // namespace

TEST(FuzzRegression, DisplayStrings)
{
    replay("displaystring", checkDisplayStringInput);
}

TEST(FuzzRegression, SimulationTimeText)
{
    replay("simtime", checkSimtimeInput);
}
