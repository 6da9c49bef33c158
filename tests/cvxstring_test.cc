// Null-tolerant string helpers, cvx_string, cStringTokenizer and cvx_vsscanf.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "sim/cexception.h"
#include "sim/cvxstring.h"

// Pins down how the string helpers, the string class, the tokenizer and the small scanner treat
// null, empty, overlong and malformed input. Most tests run a table of inputs through one function
// and compare exact results, including which pointer comes back. A recurring rule is that null and
// the empty string count as the same stored value, although comparison still tells them apart. The
// string class and tokenizer tests also check who owns the text, so that copies, self-assignment
// and earlier tokens keep their contents.
TEST(CvxStrdup, NullAndEmptyGiveNullOtherwiseACopy)
{
    EXPECT_EQ(cvx_strdup(nullptr), nullptr);
    EXPECT_EQ(cvx_strdup(""), nullptr);
    const char *src = "abc";
    char *p = cvx_strdup(src);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, src);
    EXPECT_STREQ(p, "abc");
    delete[] p;
}

TEST(CvxStrcpy, NullArguments)
{
    // The old text shows that a null source writes an empty string rather than leaving the buffer
    // as it was.
    char buf[8] = "xyz";
    EXPECT_EQ(cvx_strcpy(buf, "ab"), buf);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(cvx_strcpy(buf, nullptr), buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(cvx_strcpy(nullptr, "ab"), nullptr);
}

TEST(CvxStrcmp, NullSortsFirstAndBytesCompareUnsigned)
{
    struct Case { const char *a, *b; int expected; };
    // The results are compared as exactly -1, 0 or 1, not just by sign. "\x80" would sort before
    // "a" if the bytes were compared as signed chars.
    const std::vector<Case> cases = {
        {nullptr, nullptr, 0},
        {nullptr, "", -1},
        {"", nullptr, 1},
        {"", "", 0},
        {"abc", "abd", -1},
        {"abd", "abc", 1},
        {"ab", "abc", -1},
        {"\x80", "a", 1},  // high bytes sort after ASCII
        {"x", "x", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cvx_strcmp(c.a, c.b), c.expected) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
}

TEST(CvxStrmatch, PrefixOrNull)
{
    struct Case { const char *a, *b; bool expected; };
    // The match works both ways: either string may be the prefix of the other, and null matches
    // too. Only a real difference within the common length, as in "abd" and "abc", fails.
    const std::vector<Case> cases = {
        {nullptr, "abc", true}, {"abc", nullptr, true}, {"ab", "abc", true},
        {"abc", "ab", true},    {"", "abc", true},      {"abd", "abc", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cvx_strmatch(c.a, c.b), c.expected) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
    EXPECT_EQ(cvx_strlen(nullptr), 0u);
    EXPECT_EQ(cvx_strlen("abcd"), 4u);
}

TEST(CvxConcat, SkipsNullsAndStopsAt255Characters)
{
    EXPECT_STREQ(cvx_concat("a", nullptr, "b", "c"), "abc");
    std::string a(100, 'a'), b(100, 'b'), c(50, 'c'), d(50, 'd');
    std::string all = a + b + c + d;  // 300 characters
    // The first three parts fill 100 + 100 + 50 = 250 characters, so only five of the last part
    // fit below the limit of 255.
    EXPECT_EQ(std::string(cvx_concat(a.c_str(), b.c_str(), c.c_str(), d.c_str())), all.substr(0, 255));
}

TEST(CvxStrprettytrunc, CutsWithDotsFromThreeCharactersOn)
{
    struct Case { const char *src; unsigned maxlen; const char *expected; };
    // The dots count towards maxlen: a limit of 10 leaves seven letters and three dots. At 2 there
    // is no room for dots, so the text is simply cut, and a text of exactly maxlen characters
    // stays whole.
    const std::vector<Case> cases = {
        {"abcdefghijkl", 10, "abcdefg..."},
        {"abcdefghijkl", 2, "ab"},
        {"abcdefghijkl", 3, "..."},
        {"abcdefghij", 10, "abcdefghij"},
        {"abc", 10, "abc"},
        {nullptr, 10, ""},
        {"abc", 0, ""},
    };
    for (const Case &c : cases) {
        char buf[32];
        // Filling the buffer with letters makes a missing terminator visible in the comparison.
        memset(buf, 'Z', sizeof(buf));
        EXPECT_EQ(cvx_strprettytrunc(buf, c.src, c.maxlen), buf);
        EXPECT_STREQ(buf, c.expected) << "maxlen " << c.maxlen;
    }
}

TEST(CvxMkindexedname, NameCutTo54AndIndexInBrackets)
{
    char buf[100];
    EXPECT_EQ(cvx_mkindexedname(buf, "out", 3), buf);
    EXPECT_STREQ(buf, "out[3]");
    std::string longname(60, 'n');
    // The widest index takes 13 characters with its brackets, so the longest result has 54 + 13 =
    // 67, plus the terminator.
    std::string expected = std::string(54, 'n') + "[-2147483648]";
    // the static buffer must hold the longest name with the widest index
    EXPECT_EQ(std::string(cvx_mkindexedname(nullptr, longname.c_str(), INT_MIN)), expected);
    EXPECT_STREQ(cvx_mkindexedname(nullptr, nullptr, 0), "[0]");
}

TEST(CvxString, EmptyValueIsNullAndCStrNeverNull)
{
    cvx_string s;
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.buffer(), nullptr);
    EXPECT_STREQ(s.c_str(), "");
    // The assignment expression itself is checked here: storing "" yields null, the same state as
    // a string that was never set.
    EXPECT_EQ(s = "", nullptr);
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_STREQ(s = "abc", "abc");
    EXPECT_FALSE(s.empty());
    EXPECT_EQ(s = nullptr, nullptr);
    EXPECT_TRUE(s.empty());
    cvx_string fromEmpty("");
    EXPECT_EQ(fromEmpty.buffer(), nullptr);
}

TEST(CvxString, CopiesAreDeepAndSelfAssignmentKeepsValue)
{
    cvx_string a("hello");
    cvx_string b(a);
    EXPECT_NE(a.buffer(), b.buffer());
    EXPECT_STREQ(b.c_str(), "hello");
    b = "other";
    EXPECT_STREQ(a.c_str(), "hello");
    cvx_string &alias = a;
    // Source and target share one buffer, so freeing the old text before reading the new one would
    // lose it.
    a = alias;
    EXPECT_STREQ(a.c_str(), "hello");
    // The source points into the buffer being replaced, so the new copy must be made before the
    // old buffer is released.
    a = a.c_str() + 2;  // assigning a part of its own text
    EXPECT_STREQ(a.c_str(), "llo");
    a = a.buffer();
    EXPECT_STREQ(a.c_str(), "llo");
}

TEST(CvxString, ReserveGivesAFreshBufferToFill)
{
    cvx_string s("old");
    char *p = s.reserve(10);
    ASSERT_NE(p, nullptr);
    // Nine digits and the terminator take exactly the ten bytes asked for.
    strcpy(p, "123456789");
    EXPECT_STREQ(s.c_str(), "123456789");
    EXPECT_EQ(s.buffer(), p);
    // Emptiness is judged by the text, not by whether a buffer exists.
    p[0] = '\0';
    EXPECT_TRUE(s.empty());
}

TEST(StringTokenizer, Splits)
{
    struct Case { const char *text, *delims; std::vector<std::string> tokens; };
    // A null or empty delimiter string means blank, each character of a longer one separates on
    // its own, and runs of delimiters give no empty tokens.
    const std::vector<Case> cases = {
        {"a b  c", nullptr, {"a", "b", "c"}},
        {"  lead trail  ", "", {"lead", "trail"}},
        {"x,y;;z", ",;", {"x", "y", "z"}},
        {nullptr, nullptr, {}},
        {"", " ", {}},
        {"   ", nullptr, {}},
        {",,,", ",", {}},
    };
    for (const Case &c : cases) {
        cStringTokenizer t(c.text, c.delims);
        EXPECT_EQ(t.asVector(), c.tokens) << (c.text ? c.text : "null");
        EXPECT_FALSE(t.hasMoreTokens());
        EXPECT_EQ(t.nextToken(), nullptr);
    }
}

TEST(StringTokenizer, TrailingDelimitersLeaveOneEmptyRound)
{
    // Taking "a" uses up one blank and the second remains as unread text. hasMoreTokens() is
    // therefore true although nextToken() finds nothing, so loops must also check for null.
    cStringTokenizer t("a  ");
    EXPECT_STREQ(t.nextToken(), "a");
    EXPECT_TRUE(t.hasMoreTokens());
    EXPECT_EQ(t.nextToken(), nullptr);
    EXPECT_FALSE(t.hasMoreTokens());

    cStringTokenizer u("a ");
    EXPECT_STREQ(u.nextToken(), "a");
    EXPECT_FALSE(u.hasMoreTokens());
}

TEST(StringTokenizer, WorksOnItsOwnCopyAndDelimitersCanChange)
{
    char text[] = "k1=v1 k2=v2";
    cStringTokenizer t(text);
    const char *first = t.nextToken();
    EXPECT_STREQ(first, "k1=v1");
    EXPECT_STREQ(text, "k1=v1 k2=v2");  // the caller's text is untouched
    // The rest is "k2=v2" at this point, and the new delimiter applies only to what has not been
    // read yet.
    t.setDelimiter("=");
    EXPECT_STREQ(t.nextToken(), "k2");
    t.setDelimiter(nullptr);  // back to blank
    EXPECT_STREQ(t.nextToken(), "v2");
    EXPECT_STREQ(first, "k1=v1");  // earlier tokens stay valid
}

TEST(CvxVsscanf, ConvertsSupportedFormats)
{
    int i = 0;
    double g = 0;
    // One blank in the format matches any run of them in the input. Unlike standard scanf, %g
    // stores into a double here.
    EXPECT_EQ(cvx_sscanf("12   3.5", "%d %g", &i, &g), 2);
    EXPECT_EQ(i, 12);
    EXPECT_DOUBLE_EQ(g, 3.5);

    long l = 0;
    unsigned long ul = 0;
    unsigned u = 0;
    double lg = 0;
    // The part of the format from # on is ignored and the input left over does no harm; the result
    // counts the four conversions.
    EXPECT_EQ(cvx_sscanf(" -7\t42 9  1e3 rest", "%ld %lu %u %lg # ignored", &l, &ul, &u, &lg), 4);
    EXPECT_EQ(l, -7);
    EXPECT_EQ(ul, 42u);
    EXPECT_EQ(u, 9u);
    EXPECT_DOUBLE_EQ(lg, 1000.0);

    // a conversion that finds no number ends the scan
    i = -1;
    EXPECT_EQ(cvx_sscanf("abc", "%d", &i), 0);
    EXPECT_EQ(i, -1);
}

TEST(CvxVsscanf, RejectsOtherFormatCharacters)
{
    int i;
    double g;
    try {
        cvx_sscanf("12,3.5", "%d,%g", &i, &g);
        FAIL() << "no error raised";
    }
    catch (cRuntimeError &e) {
        // A comma is not matched literally. The message quotes the format from the refused
        // character to its end.
        EXPECT_STREQ(e.message(), "cvx_vsscanf: unexpected char in format: ',%g'");
    }
    try {
        cvx_sscanf("ff", "%x", &i);
        FAIL() << "no error raised";
    }
    catch (cRuntimeError &e) {
        EXPECT_STREQ(e.message(), "cvx_vsscanf: unsupported format '%x'");
    }
}
