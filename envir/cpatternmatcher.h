// Glob-like patterns for ini keys and module paths, compiled once and matched
// many times. "*" and "?" stop at "." in dotted-path mode while "**" crosses
// it; {N..M} and [N..M] match module vector indices.
#ifndef CORVEX_ENVIR_CPATTERNMATCHER_H
#define CORVEX_ENVIR_CPATTERNMATCHER_H

#include <string>
#include <vector>

/**
 * A compiled wildcard pattern. setPattern() throws cRuntimeError on a set
 * without its closing "}"; matching never throws and never allocates except
 * for heavily starred patterns, which keep a table of failed positions so
 * that backtracking stays polynomial.
 */
class cPatternMatcher
{
  public:
    enum {
        Literal = 0,
        AnyChar = 1,
        CharButDot = 2,
        CharSet = 3,
        NegatedCharSet = 4,
        NumberRange = 5,
        AnySequence = 6,
        SequenceWithoutDot = 7,
        End = 8
    };

    struct Elem {
        int type = End;
        std::string literal;  // Literal
        std::string setOfChars;  // CharSet, NegatedCharSet: low/high pairs
        long fromNum = -1;  // NumberRange; -1 = open
        long toNum = -1;
    };

  private:
    std::vector<Elem> pattern;
    bool iscasesensitive = true;
    std::string rest;

    // Number of AnySequence/SequenceWithoutDot elements; decides whether
    // matching keeps a table of failed (element, position) states.
    int numSequences = 0;
    // Prefix matching compares the last literal without this many trailing characters.
    mutable int suffixLen = 0;
    mutable std::vector<unsigned char> failed;
    mutable size_t textLen = 0;

    void parseSet(const char *&s, Elem &e);
    void parseLiteral(const char *&s, Elem &e);
    static bool parseNumRange(const char *&s, char closingchar, long &lo, long &hi);
    bool isInSet(char c, const char *set) const;
    bool doMatch(const char *text, int i, const char *start) const;

  public:
    cPatternMatcher() {}
    cPatternMatcher(const char *pattern, bool dottedpath, bool fullstring, bool casesensitive);

    /**
     * Compiles the pattern. fullstring=false makes it match anywhere inside
     * the text; dottedpath makes "*" and "?" stop at ".".
     */
    void setPattern(const char *pattern, bool dottedpath, bool fullstring, bool casesensitive);

    bool matches(const char *text) const;

    /**
     * For keys of the form prefix + suffix + rest: text is prefix + suffix,
     * the suffix starting at suffixoffset. Returns the rest of the pattern's
     * last literal after the suffix when the pattern matches the text with
     * that rest cut off, else null. Valid until the next call.
     */
    const char *patternPrefixMatches(const char *text, int suffixoffset);

    // The literal text when the pattern is one plain literal (the empty
    // pattern counts as ""), else null; lets callers compare directly.
    const char *literalText() const;

    const std::vector<Elem> &elements() const { return pattern; }

    // Prints the compiled elements to standard output.
    void dump() const;
};

#endif
