// Fuzzing checks of simulation-time text: parses the input as a whole
// time and term by term, and formats what was read in both text forms.
// Shared by the libFuzzer target and the unit test that replays kept inputs;
// a failed check traps.
#ifndef CORVEX_TESTS_FUZZ_SIMTIMECHECK_H
#define CORVEX_TESTS_FUZZ_SIMTIMECHECK_H
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "sim/simtime.h"

inline void checkSimtimeInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    const char *begin = text.c_str();
    const char *end = begin + strlen(begin);

    simtime_t t = strToSimtime(begin);
    // a result is either the syntax-error mark or a number
    if (t != -1 && std::isnan(t))
        __builtin_trap();

    const char *cursor = begin;
    simtime_t t0 = strToSimtime0(cursor);
    if (cursor < begin || cursor > end)
        __builtin_trap();
    // a whole time is the same number as the term-by-term reading of it
    if (t != -1 && t != t0 && !(std::isnan(t) && std::isnan(t0)))
        __builtin_trap();

    char buf[64];
    for (simtime_t v : {t, t0, -t0}) {
        if (strlen(simtimeToStr(v, buf)) >= 48 || strlen(simtimeToStrShort(v)) >= 52)
            __builtin_trap();
    }
}

#endif
