// libFuzzer target: compiles a wildcard pattern and matches a text against it.
// Input: one flag byte (dotted path, full string, case-sensitive, prefix
// offset), then the pattern, a newline, and the text.
// Built and run by scripts/fuzz.sh.
#include <cstdint>
#include <string>

#include "envir/cpatternmatcher.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"
#include "sim/csimulation.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // errors must be thrown, not turned into process exits
    programRunning = true;
    simulation.init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t flags = data[0];
    std::string input(reinterpret_cast<const char *>(data) + 1, size - 1);
    size_t nl = input.find('\n');
    std::string pattern = input.substr(0, nl);
    std::string text = nl == std::string::npos ? std::string() : input.substr(nl + 1);

    cPatternMatcher matcher;
    try {
        matcher.setPattern(pattern.c_str(), flags & 1, flags & 2, flags & 4);
    }
    catch (cRuntimeError &) {
        return 0;
    }
    matcher.matches(text.c_str());
    cPatternMatcher copy = matcher;
    copy.matches(pattern.c_str());
    try {
        matcher.patternPrefixMatches(text.c_str(), flags >> 3);
    }
    catch (cRuntimeError &) {
    }
    return 0;
}
