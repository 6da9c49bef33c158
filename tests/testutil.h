// Helpers shared by the unit tests.
#ifndef CORVEX_TESTS_TESTUTIL_H
#define CORVEX_TESTS_TESTUTIL_H

#include <string>

// Absolute path of a file under tests/data.
std::string testDataPath(const std::string &name);

// A fresh, empty scratch directory for one test; removed by the next call for the same name.
std::string scratchDir(const std::string &name);

// Whole content of a file, or "" when it cannot be read.
std::string readFileText(const std::string &path);

// Writes text to a file, replacing it.
void writeFileText(const std::string &path, const std::string &text);

#endif
