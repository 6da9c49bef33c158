/*
 * Matches strings against glob-style patterns by first compiling the pattern into a list of
 * elements closed by an End element. setPattern() does the compiling with the help of the parse
 * functions, and matches() then walks list and text together in doMatch(), which calls itself at
 * each sequence wildcard to try different lengths. patternPrefixMatches() reuses that walk for
 * text lacking the tail of the pattern's last literal. Matching uses scratch fields of the object
 * (failed, textLen, suffixLen) even in const methods, so one object can serve only one match at a
 * time.
 */
#include "envir/cpatternmatcher.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "sim/cexception.h"

static bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

static char toUpper(char c)
{
    // The cast matters: toupper() is undefined for negative values other than EOF, which a signed
    // char above 127 would give.
    return (char)toupper((unsigned char)c);
}

// Reads a run of digits, saturating instead of overflowing.
static long readNumber(const char *&s)
{
    long num = 0;
    for (; isDigit(*s); s++) {
        int digit = *s - '0';
        // The test comes before the multiplication so that it can't overflow. Once LONG_MAX is
        // reached, further digits leave it there, but they are still consumed.
        num = num > (LONG_MAX - digit) / 10 ? LONG_MAX : num * 10 + digit;
    }
    return num;
}

cPatternMatcher::cPatternMatcher(const char *pattern, bool dottedpath, bool fullstring, bool casesensitive)
{
    setPattern(pattern, dottedpath, fullstring, casesensitive);
}

bool cPatternMatcher::parseNumRange(const char *&str, char closingchar, long &lo, long &hi)
{
    // str points at the opening "{" or "["; on success it ends after a closing
    // "}" but on a closing "]", which the caller keeps as literal text
    const char *s = str + 1;
    // -1 marks an open bound, which doMatch() doesn't check: "{5..}" gives 5 and -1, and "{..}"
    // accepts any number. On failure str stays put, so the caller can parse the same text another
    // way.
    lo = isDigit(*s) ? readNumber(s) : -1;
    if (s[0] != '.' || s[1] != '.')
        return false;
    s += 2;
    hi = isDigit(*s) ? readNumber(s) : -1;
    if (*s != closingchar)
        return false;
    str = closingchar == '}' ? s + 1 : s;
    return true;
}

// Collects plain text up to the next wildcard or number range. Text such as "[3]" that holds no
// range stays in the literal.
void cPatternMatcher::parseLiteral(const char *&s, Elem &e)
{
    e.type = Literal;
    while (*s && *s != '*' && *s != '?' && *s != '{') {
        if (*s == '\\') {
            // an escaped "[" never opens a number range; a lone trailing
            // backslash stands for itself
            e.literal += s[1] ? s[1] : '\\';
            s += s[1] ? 2 : 1;
            continue;
        }
        if (*s == '[') {
            const char *p = s;
            long lo, hi;
            if (parseNumRange(p, ']', lo, hi)) {
                // the bracket is matched literally; the range itself is parsed
                // from here by the next element
                e.literal += '[';
                // s is left on the "[", not past it. For "sw[2..4]" this yields the literal "sw[",
                // then the range 2..4, then the literal "]".
                return;
            }
        }
        e.literal += *s++;
    }
}

void cPatternMatcher::parseSet(const char *&s, Elem &e)
{
    s++;  // "{"
    e.type = CharSet;
    if (*s == '^') {
        e.type = NegatedCharSet;
        s++;
    }
    bool first = true;  // a "}" right after the opening is a member
    while (*s && (*s != '}' || first)) {
        first = false;
        char lo = *s, hi = *s;
        // A "-" makes a range only between two members; in "{a-}" it is an ordinary character.
        if (s[1] == '-' && s[2] && s[2] != '}') {
            hi = s[2];
            s += 3;
        }
        else
            s++;
        if (!iscasesensitive) {
            lo = toUpper(lo);
            hi = toUpper(hi);
        }
        // Members are stored as low/high pairs, a single character as a pair of itself: "{a-cx}"
        // becomes "acxx". isInSet() relies on this layout.
        e.setOfChars += lo;
        e.setOfChars += hi;
    }
    if (!*s)
        throw cRuntimeError("unmatched '}' in expression");
    s++;
}

void cPatternMatcher::setPattern(const char *patt, bool dottedpath, bool fullstring, bool casesensitive)
{
    pattern.clear();
    iscasesensitive = casesensitive;
    numSequences = 0;

    const char *s = patt ? patt : "";
    while (*s) {
        Elem e;
        long lo, hi;
        // Must be tested before the single "*", which would otherwise take "**" as two elements.
        if (s[0] == '*' && s[1] == '*') {
            e.type = AnySequence;
            s += 2;
        }
        else if (*s == '*') {
            e.type = dottedpath ? SequenceWithoutDot : AnySequence;
            s++;
        }
        else if (*s == '?') {
            e.type = dottedpath ? CharButDot : AnyChar;
            s++;
        }
        else if (*s == '{' && parseNumRange(s, '}', lo, hi)) {
            e.type = NumberRange;
            e.fromNum = lo;
            e.toNum = hi;
        }
        else if (*s == '{')
            parseSet(s, e);
        else if (*s == '[' && !pattern.empty() && pattern.back().type == Literal && parseNumRange(s, ']', lo, hi)) {
            // The preceding literal has already absorbed the "[", so only the numbers are taken
            // here. This branch also ensures progress after parseLiteral() returned without moving
            // past a "[".
            e.type = NumberRange;
            e.fromNum = lo;
            e.toNum = hi;
        }
        else
            parseLiteral(s, e);
        pattern.push_back(e);
    }

    // Substring matching is done by putting an any-sequence at both ends, so an empty pattern then
    // matches any text.
    if (!fullstring) {
        Elem any;
        any.type = AnySequence;
        if (pattern.empty() || pattern.back().type != AnySequence)
            pattern.push_back(any);
        if (pattern.front().type != AnySequence)
            pattern.insert(pattern.begin(), any);
    }
    // doMatch() looks one element ahead and stops at End, so it must stay last.
    pattern.push_back(Elem());  // End

    for (const Elem &e : pattern)
        if (e.type == AnySequence || e.type == SequenceWithoutDot)
            numSequences++;
}

bool cPatternMatcher::isInSet(char c, const char *set) const
{
    if (!iscasesensitive)
        c = toUpper(c);
    // Compared as unsigned so that characters above 127 sort after ASCII even where char is
    // signed.
    unsigned char uc = (unsigned char)c;
    for (; set[0] && set[1]; set += 2)
        if (uc >= (unsigned char)set[0] && uc <= (unsigned char)set[1])
            return true;
    return false;
}

bool cPatternMatcher::doMatch(const char *s, int i, const char *start) const
{
    for (;; i++) {
        const Elem &e = pattern[i];
        switch (e.type) {
            case Literal: {
                size_t len = e.literal.size();
                // The element before End is the last literal; patternPrefixMatches() has its final
                // suffixLen characters left out of the comparison.
                if (suffixLen > 0 && i == (int)pattern.size() - 2)
                    len = len > (size_t)suffixLen ? len - suffixLen : 0;
                int cmp = iscasesensitive ? strncmp(s, e.literal.c_str(), len) : strncasecmp(s, e.literal.c_str(), len);
                if (cmp != 0)
                    return false;
                s += len;
                break;
            }
            case AnyChar:
                if (!*s)
                    return false;
                s++;
                break;
            case CharButDot:
                if (!*s || *s == '.')
                    return false;
                s++;
                break;
            case CharSet:
                if (!*s || !isInSet(*s, e.setOfChars.c_str()))
                    return false;
                s++;
                break;
            case NegatedCharSet:
                if (!*s || isInSet(*s, e.setOfChars.c_str()))
                    return false;
                s++;
                break;
            case NumberRange: {
                if (!isDigit(*s))
                    return false;
                // Takes the whole run of digits, so the range 1..3 rejects "12" rather than
                // matching its "1". Leading zeros are accepted.
                long num = readNumber(s);
                if ((e.fromNum >= 0 && num < e.fromNum) || (e.toNum >= 0 && num > e.toNum))
                    return false;
                break;
            }
            case AnySequence:
            case SequenceWithoutDot: {
                bool stopAtDot = e.type == SequenceWithoutDot;
                // A final sequence needs no search: it takes the rest of the text, provided that a
                // "*" meets no dot there.
                if (pattern[i + 1].type == End)
                    return !stopAtDot || !strchr(s, '.');
                size_t memoIndex = 0;
                if (!failed.empty()) {
                    // One row per element, one column per text position including the terminating
                    // null: element 2 at position 3 of a 5-character text is 2*6+3 = 15.
                    memoIndex = (size_t)i * (textLen + 1) + (size_t)(s - start);
                    if (failed[memoIndex])
                        return false;
                }
                // Tries the shortest length first. The dot or the end of text is itself tried as a
                // start for the next element before the loop stops, so "*.x" can match "a.x".
                for (const char *p = s;; p++) {
                    if (doMatch(p, i + 1, start))
                        return true;
                    if (!*p || (stopAtDot && *p == '.'))
                        break;
                }
                if (!failed.empty())
                    failed[memoIndex] = 1;
                return false;
            }
            case End:
            default:
                return !*s;
        }
    }
}

bool cPatternMatcher::matches(const char *text) const
{
    if (!text)
        text = "";
    if (pattern.empty())
        return !*text;
    size_t len = strlen(text);

    // most keys end in a literal parameter name: reject on the last two characters first
    if (iscasesensitive && suffixLen == 0 && pattern.size() >= 2 && len >= 2) {
        // Skipped while suffixLen is set, because the text then lacks the literal's ending.
        const Elem &last = pattern[pattern.size() - 2];
        size_t n = last.literal.size();
        if (last.type == Literal && n >= 2 && (text[len - 1] != last.literal[n - 1] || text[len - 2] != last.literal[n - 2]))
            return false;
    }

    // with several sequences, plain backtracking can take exponential time;
    // remembering failed (element, position) pairs bounds it
    if (numSequences >= 3) {
        textLen = len;
        failed.assign(pattern.size() * (len + 1), 0);
    }
    else
        failed.clear();
    bool result = doMatch(text, 0, text);
    failed.clear();
    return result;
}

// Returns what the pattern's last literal has beyond the given text, or null when there is no
// match. With pattern "**.rng-0", text "net.host.rng-" and offset 8, the suffix is ".rng-", the
// tail "0" is left out of matching, and "0" is returned.
const char *cPatternMatcher::patternPrefixMatches(const char *text, int suffixoffset)
{
    if (!iscasesensitive)
        throw cRuntimeError("cPatternMatcher: patternPrefixMatches() doesn't support case-insensitive match");
    if (pattern.size() < 2)
        return nullptr;
    const Elem &last = pattern[pattern.size() - 2];
    if (last.type != Literal)
        return nullptr;
    if (!text)
        text = "";
    if (suffixoffset < 0 || (size_t)suffixoffset > strlen(text))
        return nullptr;
    const char *suffix = text + suffixoffset;
    size_t pos = last.literal.find(suffix);
    if (pos == std::string::npos)
        return nullptr;
    std::string tail = last.literal.substr(pos + strlen(suffix));

    suffixLen = (int)tail.size();
    bool ok = matches(text);
    // Must be reset at once, or later matches() calls would accept text with the tail missing.
    suffixLen = 0;
    if (!ok)
        return nullptr;
    // The returned pointer refers to this member, so the next successful call invalidates it.
    rest = tail;
    return rest.c_str();
}

// Gives the pattern's text, escapes resolved, when it has no wildcards, so that plain string
// comparison can replace matching. Null means that it can't, as with case-insensitive patterns.
const char *cPatternMatcher::literalText() const
{
    if (!iscasesensitive)
        return nullptr;
    if (pattern.size() == 1)
        return "";
    if (pattern.size() == 2 && pattern[0].type == Literal)
        return pattern[0].literal.c_str();
    return nullptr;
}

void cPatternMatcher::dump() const
{
    for (const Elem &e : pattern) {
        switch (e.type) {
            case Literal: printf("\"%s\"", e.literal.c_str()); break;
            case AnyChar: printf("?!"); break;
            case CharButDot: printf("?"); break;
            // Sets print in their stored pair form, so "{a-cx}" shows as SET(acxx).
            case CharSet: printf("SET(%s)", e.setOfChars.c_str()); break;
            case NegatedCharSet: printf("NEGSET(%s)", e.setOfChars.c_str()); break;
            case NumberRange: printf("%ld..%ld", e.fromNum, e.toNum); break;
            case AnySequence: printf("**"); break;
            case SequenceWithoutDot: printf("*"); break;
            case End: break;
        }
        printf(" ");
    }
}
