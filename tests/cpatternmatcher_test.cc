// Wildcard patterns as used in ini keys: module-path wildcards, number
// ranges, character sets, escapes, substring mode and prefix matching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "envir/cpatternmatcher.h"
#include "sim/cexception.h"

namespace {

// Table-driven checks of a wildcard matcher: setPattern compiles a pattern and three flags into a
// list of elements, and matches, patternPrefixMatches, literalText and dump are then checked
// against that compiled form. The two tables build a new matcher per row, so no row depends on an
// earlier one. Other tests reuse one matcher on purpose, to show that a second setPattern replaces
// the first pattern completely.
struct MatchCase {
    const char *pattern;
    const char *text;
    bool expected;
    // The three flags follow the argument order of setPattern. Rows are positional, so changing a
    // later flag means spelling out the earlier ones: a case-insensitive row ends in "true, true,
    // false" after its expected value.
    bool dottedpath = true;
    bool fullstring = true;
    bool casesensitive = true;
};

}  // namespace

TEST(cPatternMatcher, MatchTable)
{
    // Rows come in pairs that pin both sides of a rule, so keep the partner when editing one. For
    // example, "x{3..5}" accepts "x04" because digits are compared by value, but rejects "x45"
    // because the whole digit run is read as 45. The long "**a**a..." row has no final "b" to
    // find, so a matcher that retries every split would take extremely long there.
    std::vector<MatchCase> cases = {
        // "*" stays within one path component, "**" crosses dots
        {"*.x", "net.x", true},
        {"*.x", "net.node.x", false},
        {"**.x", "net.x", true},
        {"**.x", "net.node.x", true},
        {"*.x", "net.node.x", true, false},  // without dotted paths "*" crosses too
        {"*", "", true},
        {"*", "a.b", false},
        {"**", "a.b", true},
        {"a*", "a.", false},
        {"*.", "ab.", true},
        {"?", "a", true},
        {"?", ".", false},
        {"?", ".", true, false},
        {"?", "", false},
        {"a?c", "abc", true},
        {"a?c", "abbc", false},
        // number ranges in brackets and braces
        {"node[3..5]", "node[4]", true},
        {"node[3..5]", "node[3]", true},
        {"node[3..5]", "node[5]", true},
        {"node[3..5]", "node[6]", false},
        {"node[3..5]", "node[2]", false},
        {"node[3..5]", "node4", false},
        {"node[..]", "node[12345]", true},
        {"node[..]", "node[]", false},
        {"node[2..]", "node[99]", true},
        {"node[2..]", "node[1]", false},
        {"node[..2]", "node[0]", true},
        {"node[..2]", "node[3]", false},
        {"x{3..5}", "x4", true},
        {"x{3..5}", "x04", true},
        {"x{3..5}", "x45", false},
        {"x{3..5}", "x", false},
        {"*.node[0..3].rng-1", "net.node[2].rng-1", true},
        {"*.node[0..3].rng-1", "net.node[7].rng-1", false},
        {"[1..2]", "[1]", true},  // a leading bracket range
        {"*[1..2]", "a[2]", true},
        {"a[b]", "a[b]", true},  // brackets without a range are plain text
        {"a]", "a]", true},
        {"a\\[1..2]", "a[1..2]", true},  // an escaped bracket opens no range
        {"a\\[1..2]", "a[1]", false},
        {"node[99999999999999999999..]", "node[5]", false},  // saturates, no overflow
        {"x{..}", "x99999999999999999999999", true},
        // character sets
        {"{a-c}x", "bx", true},
        {"{a-c}x", "dx", false},
        {"{^a-c}x", "bx", false},
        {"{^a-c}x", "dx", true},
        {"{a-c}x", "Bx", false},
        {"{a-c}x", "Bx", true, true, true, false},
        {"{xyz}", "y", true},
        {"{}a}", "}", true},  // "}" right after "{" is a member
        {"{^}}", "}", false},
        {"{^}}", "a", true},
        {"{a-}", "-", true},  // "-" before "}" is a member
        {"{a-}", "b", false},
        {"{^a}", "", false},
        // escapes and literals
        {"a\\*b", "a*b", true},
        {"a\\*b", "axb", false},
        {"a\\?", "a?", true},
        {"a\\{b", "a{b", true},
        {"ab\\", "ab\\", true},  // a trailing backslash is itself
        {"abc", "ABC", false},
        {"abc", "ABC", true, true, true, false},
        {"abc", "abcd", false},
        {"abc", "ab", false},
        {"xy", "y", false},
        // substring mode
        {"ode", "node", true, true, false},
        {"ode", "nod", false, true, false},
        {"*ode*", "node", true, true, false},
        {"", "anything", true, true, false},
        // the empty pattern
        {"", "", true},
        {"", "a", false},
        // backtracking
        {"**.a**.b", "x.a.y.a.z.b", true},
        {"*.*.*.x", "a.b.c.x", true},
        {"*.*.*.x", "a.b.x", false},
        {"**a**a**a**a**a**b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false},
        {"**a**a**a**a**a**b", "aaaaaaaaaaaaaaaab", true},
    };
    for (const MatchCase &c : cases) {
        cPatternMatcher m;
        m.setPattern(c.pattern, c.dottedpath, c.fullstring, c.casesensitive);
        // The flags are printed too, since the same pattern and text appear in several rows with
        // different flags.
        EXPECT_EQ(c.expected, m.matches(c.text))
            << "pattern '" << c.pattern << "' text '" << c.text << "' dotted=" << c.dottedpath
            << " full=" << c.fullstring << " cs=" << c.casesensitive;
    }
}

TEST(cPatternMatcher, CompiledElements)
{
    cPatternMatcher m;
    m.setPattern("a[1..3]b", true, true, true);
    // Use el only until the next setPattern, which rebuilds the element list.
    const auto &el = m.elements();
    // The brackets stay in the neighbouring literals and only the numbers form the range, giving
    // "a[", 1..3, "]b" and the closing End element.
    ASSERT_EQ(4u, el.size());
    EXPECT_EQ(cPatternMatcher::Literal, el[0].type);
    EXPECT_EQ("a[", el[0].literal);
    EXPECT_EQ(cPatternMatcher::NumberRange, el[1].type);
    EXPECT_EQ(1, el[1].fromNum);
    EXPECT_EQ(3, el[1].toNum);
    EXPECT_EQ("]b", el[2].literal);
    EXPECT_EQ(cPatternMatcher::End, el[3].type);

    m.setPattern("{a-cx}", true, true, false);
    // A set is stored as pairs of low and high characters, so a-c gives "AC" and the single x
    // gives "XX". With case sensitivity off the pairs are held in upper case.
    EXPECT_EQ("ACXX", m.elements()[0].setOfChars);

    // substring mode wraps the pattern in "**" once on each side
    m.setPattern("**x", true, false, true);
    // The elements are "**", "x", "**" and End. Adding a second "**" in front of the existing one
    // would make five.
    ASSERT_EQ(4u, m.elements().size());
    EXPECT_EQ(cPatternMatcher::AnySequence, m.elements()[0].type);
    EXPECT_EQ(cPatternMatcher::AnySequence, m.elements()[2].type);
}

TEST(cPatternMatcher, Dump)
{
    cPatternMatcher m;
    // The expected dump shows the stored form: {^q} appears as the pair "qq", and the missing
    // upper limit of {2..} as -1.
    m.setPattern("a*?{x-z}{^q}{2..}**", true, true, true);
    // Each dump needs its own capture, because GetCapturedStdout ends the current one.
    testing::internal::CaptureStdout();
    m.dump();
    EXPECT_EQ("\"a\" * ? SET(xz) NEGSET(qq) 2..-1 **  ", testing::internal::GetCapturedStdout());
    // Without dotted paths "?" also matches a dot, and the dump marks that variant with "!".
    m.setPattern("?", false, true, true);
    testing::internal::CaptureStdout();
    m.dump();
    EXPECT_EQ("?!  ", testing::internal::GetCapturedStdout());
}

TEST(cPatternMatcher, UnclosedSet)
{
    // The patterns end at different points inside a set. "{}" belongs here because a "}" right
    // after "{" is a member, which leaves the set open.
    for (const char *p : {"{", "a{bc", "{^", "{}", "x{a-"}) {
        cPatternMatcher m;
        try {
            m.setPattern(p, true, true, true);
            // Reached only if setPattern did not throw; the failure is non-fatal, so the remaining
            // patterns still run.
            ADD_FAILURE() << "no error for " << p;
        }
        catch (cRuntimeError &e) {
            EXPECT_STREQ("unmatched '}' in expression", e.message()) << p;
        }
    }
}

TEST(cPatternMatcher, PrefixMatches)
{
    struct Case {
        const char *pattern;
        const char *text;
        // Index in text where the suffix starts that must occur in the pattern's last literal.
        // With "net.rng-" and 3 the suffix is ".rng-"; found in ".rng-1", it leaves "1" as the
        // result. An offset past the end of the text, such as 99, gives null.
        int offset;
        const char *expected;  // null: no match
    };
    std::vector<Case> cases = {
        {"*.rng-1", "net.rng-", 3, "1"},
        {"net.rng-12", "net.rng-", 3, "12"},
        {"**.rng-0", "a.b.rng-", 3, "0"},
        {"*.rng-1", "a.b.rng-", 3, nullptr},  // "*" does not cross the dot
        {"other.rng-1", "net.rng-", 3, nullptr},
        {"*.rng-1", "net.vec-", 3, nullptr},  // suffix not in the last literal
        {"*.rng-*", "net.rng-", 3, nullptr},  // pattern does not end in a literal
        {"node[1..3].rng-5", "node[2].rng-", 7, "5"},
        {"net.rng-1", "net.rng-", 99, nullptr},
    };
    for (const Case &c : cases) {
        cPatternMatcher m;
        m.setPattern(c.pattern, true, true, true);
        const char *rest = m.patternPrefixMatches(c.text, c.offset);
        // The message that streams rest is evaluated only when the null check fails, so a null
        // pointer is never printed.
        if (c.expected)
            EXPECT_STREQ(c.expected, rest) << c.pattern;
        else
            EXPECT_EQ(nullptr, rest) << c.pattern << " gave " << rest;
        // the rest is cut off only while prefix matching
        if (c.expected) {
            // "net.rng-" lacks the final "1" of "*.rng-1", so a full match must still fail after
            // the prefix call. It would succeed if the shortened literal stayed in place.
            EXPECT_FALSE(m.matches(c.text)) << c.pattern;
        }
    }

    cPatternMatcher blind;
    blind.setPattern("*.rng-1", true, true, false);
    // Prefix matching is refused with an exception for a case-insensitive pattern, even where the
    // text would fit.
    EXPECT_THROW(blind.patternPrefixMatches("net.rng-", 3), cRuntimeError);
}

TEST(cPatternMatcher, CopyAndLiteralText)
{
    cPatternMatcher a;
    a.setPattern("net.*.x", true, true, true);
    // The copy must keep its own pattern when the source is given a new one afterwards.
    cPatternMatcher b = a;
    a.setPattern("other", true, true, true);
    EXPECT_TRUE(b.matches("net.n.x"));
    EXPECT_FALSE(a.matches("net.n.x"));
    // Null means the pattern contains wildcards. A plain pattern returns its text with escapes
    // removed, and the empty pattern returns "" rather than null, so callers can tell the two
    // apart.
    EXPECT_EQ(nullptr, b.literalText());
    EXPECT_STREQ("other", a.literalText());
    a.setPattern("a\\*b", true, true, true);
    EXPECT_STREQ("a*b", a.literalText());
    a.setPattern("", true, true, true);
    EXPECT_STREQ("", a.literalText());
    cPatternMatcher unset;
    // A matcher that never had setPattern called behaves like one with the empty pattern.
    EXPECT_TRUE(unset.matches(""));
    EXPECT_FALSE(unset.matches("x"));
    EXPECT_TRUE(a.matches(nullptr));  // null text is the empty text
}
