// Text forms of simulation time: the long and short formats and parsing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/simtime.h"

namespace {
// One row of a format table: a time and the exact text for it. The comparison is by string
// equality, so the padding blanks inside the text count too.
struct FormatCase {
    simtime_t t;
    const char *expected;
};
}  // namespace

TEST(SimtimeToStr, EveryRowOfTheLongForm)
{
    // Where two units appear they split the seconds: 7500 = 2 * 3600 + 5 * 60 gives 2h 5m, and
    // 183600 = 2 * 86400 + 3 * 3600 gives 2d 3h.
    const std::vector<FormatCase> cases = {
        {0, "0.0000000  ( 0.00s)"},
        {-1, "-1.00000000e+00 ( <1ns)"},
        {2.5e-7, "2.50000000e-07 (250ns)"},
        {2.5e-5, "2.50000000e-05 ( 25us)"},
        {0.25, "0.2500000000 (250ms)"},
        {3.17, "    3.17  ( 3.17s)"},
        {90, "      90 ( 1m 30s)"},
        {7500, "    7500 ( 2h  5m)"},
        {183600, "  183600 ( 2d  3h)"},
        {8640000, "8.64000000e+06 (100d)"},  // 100 days: exponent and whole days
    };
    for (const FormatCase &c : cases) {
        EXPECT_STREQ(simtimeToStr(c.t), c.expected) << c.t;
        char buf[64];
        // Compares addresses, not text: the form with a buffer must return the very pointer it was
        // given.
        EXPECT_EQ(simtimeToStr(c.t, buf), buf);
        EXPECT_STREQ(buf, c.expected);
    }
}

TEST(SimtimeToStrShort, EveryRowOfTheShortForm)
{
    // 90 stays in seconds here, while the long form splits it into 1m 30s.
    const std::vector<FormatCase> cases = {
        {0, "0s"},
        {-1, "-1s"},
        {2.5e-7, "250ns"},
        {2.5e-5, "25us"},
        {0.0025, "2.5ms"},
        {90, "90s"},
        {7500, "2h 5m"},
        {183600, "2d 3h"},
        {864000000, "8.64e+08s"},  // 10000 days: plain seconds again
    };
    for (const FormatCase &c : cases) {
        EXPECT_STREQ(simtimeToStrShort(c.t), c.expected) << c.t;
        char buf[64];
        EXPECT_EQ(simtimeToStrShort(c.t, buf), buf);
        EXPECT_STREQ(buf, c.expected);
    }
}

TEST(StrToSimtime, WholeTextOrMinusOne)
{
    struct Case { const char *text; simtime_t expected; };
    // Text that does not parse to its end gives -1, whatever valid part came first. Units add up:
    // 1d 2h 3m 4.5s is 86400 + 7200 + 180 + 4.5 = 93784.5.
    const std::vector<Case> cases = {
        {nullptr, -1},
        {"", -1},
        {"  \t ", -1},
        {"1s x", -1},
        {"5 xyz", -1},
        {"3 weeks", -1},
        {"10 days", -1},
        {" 1ms 1us", 0.001001},
        {"2 m", 120},
        {"90", 90},
        {"1m 30s", 90},
        {"1h 30m", 5400},
        {"2.5ms", 0.0025},
        {"7ns", 7e-9},
        {"1d 2h 3m 4.5s", 93784.5},
        {"1s ", 1},
        {"10 ", 10},
        {"1s 2", 3},  // a last bare number counts as seconds
        // "nan" is no number of seconds, and infinities of both signs add up to none
        {"nan", -1},
        {"1s nan", -1},
        {"inf -inf", -1},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(strToSimtime(c.text), c.expected) << (c.text ? c.text : "null");
}

TEST(StrToSimtime0, LeavesTheCursorWhereParsingStopped)
{
    struct Case { const char *text; simtime_t expected; const char *rest; };
    // Unlike strToSimtime(), a stop in mid-text is no error: the sum so far is returned, 0 if
    // there is none. In "1h 2m rest" that is 3600 + 120, with the blank before "rest" already
    // skipped.
    const std::vector<Case> cases = {
        {"", 0, ""},
        {"5 xyz", 5, "xyz"},
        {"1h 2m rest", 3720, "rest"},
        {"abc", 0, "abc"},
        {"3s,4s", 3, ",4s"},
        {"2 7", 2, "7"},  // a bare number ends the time
        {"1s nans", 1, "nans"},
    };
    for (const Case &c : cases) {
        // The call moves the pointer it is given, so it gets a copy and c.text still shows the
        // whole input in a failure message.
        const char *cursor = c.text;
        EXPECT_DOUBLE_EQ(strToSimtime0(cursor), c.expected) << c.text;
        EXPECT_STREQ(cursor, c.rest) << c.text;
    }
}
