/*
 * Implements C string helpers that accept null, a number formatter and a small scanf, then builds
 * the owned string and the tokenizer on top. cvx_string gets its copies from cvx_strdup, which
 * turns "" into null, so the two empty forms become one when a value is assigned. The tokenizer
 * cuts up its own copy of the text and hands out pointers into it.
 */
#include "sim/cvxstring.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/cexception.h"

char *cvx_strdup(const char *s)
{
    if (!s || !*s)
        return nullptr;
    size_t n = strlen(s) + 1;
    char *p = new char[n];
    memcpy(p, s, n);
    return p;
}

char *cvx_strcpy(char *dst, const char *src)
{
    if (!dst)
        return nullptr;
    if (!src) {
        *dst = '\0';
        return dst;
    }
    return strcpy(dst, src);
}

int cvx_strcmp(const char *a, const char *b)
{
    if (!a && !b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    int r = strcmp(a, b);  // strcmp compares as unsigned char
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Only the shorter length is compared: "ab" matches "abcde" on two bytes, and "" matches every
// string.
bool cvx_strmatch(const char *a, const char *b)
{
    if (!a || !b)
        return true;
    size_t n = std::min(strlen(a), strlen(b));
    return strncmp(a, b, n) == 0;
}

size_t cvx_strlen(const char *s)
{
    return s ? strlen(s) : 0;
}

char *cvx_concat(const char *s1, const char *s2, const char *s3, const char *s4)
{
    // The result lives here until the next call overwrites it, so a caller that keeps it must copy
    // it. Text beyond 255 characters is dropped.
    static char buf[256];
    const char *parts[] = {s1, s2, s3, s4};
    size_t len = 0;
    for (const char *s : parts) {
        if (!s)
            continue;
        while (*s && len < sizeof(buf) - 1)
            buf[len++] = *s++;
    }
    buf[len] = '\0';
    return buf;
}

char *cvx_strprettytrunc(char *dst, const char *src, unsigned maxlen)
{
    if (!src) {
        *dst = '\0';
        return dst;
    }
    size_t len = strlen(src);
    if (len <= maxlen) {
        memcpy(dst, src, len + 1);
        return dst;
    }
    // With maxlen 8, "abcdefghij" is first cut to "abcdefgh", then its last three characters are
    // replaced, giving "abcde...". Below 3 there is no room for the dots and the text is just cut.
    memcpy(dst, src, maxlen);
    dst[maxlen] = '\0';
    if (maxlen >= 3)
        memcpy(dst + maxlen - 3, "...", 3);
    return dst;
}

char *cvx_mkindexedname(char *dst, const char *name, int index)
{
    // 54 characters of name, "[", the widest int (11 characters), "]" and the NUL
    static char buf[54 + 1 + 11 + 1 + 1];
    if (!dst)
        dst = buf;
    // The precision limits the name, so a caller's own dst needs at most the same 68 bytes as the
    // static buffer.
    sprintf(dst, "%.54s[%d]", name ? name : "", index);
    return dst;
}

std::string cvx_dtostr(double d)
{
    char buf[64];
    snprintf(buf, sizeof(buf), "%g", d);
    // 0.5 passes as "0.5", but 0.1234567 prints as "0.123457", reads back differently and goes on
    // to to_chars. NaN never equals itself, hence the separate test for non-finite values.
    if (!std::isfinite(d) || strtod(buf, nullptr) == d)
        return buf;
    std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), d, std::chars_format::general);
    // to_chars writes no terminator, so the end pointer sets the length.
    return std::string(buf, r.ptr);
}

void cvx_vsnprintf(char *buf, size_t n, const char *fmt, va_list args)
{
    if (n == 0)
        return;
    if (!fmt) {
        *buf = '\0';
        return;
    }
    int r = vsnprintf(buf, n, fmt, args);
    // After an encoding error the buffer content is not dependable, so it is emptied; plain
    // truncation returns a positive count and keeps the cut text.
    if (r < 0)
        *buf = '\0';
}

// Returns the number of values stored. Parsing "12 abc" with "%d %d" stores 12, finds no digits
// for the second field and returns 1, leaving the second target untouched.
int cvx_vsscanf(const char *s, const char *fmt, va_list va)
{
    int count = 0;
    if (!s || !fmt)
        return 0;
    while (true) {
        while (*fmt && isspace((unsigned char)*fmt)) {
            fmt++;
            while (isspace((unsigned char)*s))
                s++;
        }
        if (!*fmt || *fmt == '#')
            return count;
        if (*fmt != '%')
            throw cRuntimeError("cvx_vsscanf: unexpected char in format: '%s'", fmt);
        char *end = nullptr;
        errno = 0;
        if (fmt[1] == 'd') {
            long v = strtol(s, &end, 10);
            if (end == s)
                return count;
            *va_arg(va, int *) = (int)v;
            fmt += 2;
        }
        else if (fmt[1] == 'u') {
            unsigned long v = strtoul(s, &end, 10);
            if (end == s)
                return count;
            *va_arg(va, unsigned *) = (unsigned)v;
            fmt += 2;
        }
        else if (fmt[1] == 'l' && fmt[2] == 'd') {
            long v = strtol(s, &end, 10);
            if (end == s)
                return count;
            *va_arg(va, long *) = v;
            fmt += 3;
        }
        else if (fmt[1] == 'l' && fmt[2] == 'u') {
            unsigned long v = strtoul(s, &end, 10);
            if (end == s)
                return count;
            *va_arg(va, unsigned long *) = v;
            fmt += 3;
        }
        else if ((fmt[1] == 'l' && fmt[2] == 'g') || fmt[1] == 'g') {
            // Both %g and %lg store through a double pointer, unlike standard scanf, where %g
            // expects a float.
            double v = strtod(s, &end);
            if (end == s)
                return count;
            *va_arg(va, double *) = v;
            fmt += fmt[1] == 'g' ? 2 : 3;
        }
        else
            throw cRuntimeError("cvx_vsscanf: unsupported format '%s'", fmt);
        s = end;
        count++;
    }
}

int cvx_sscanf(const char *s, const char *fmt, ...)
{
    va_list va;
    va_start(va, fmt);
    int n;
    try {
        n = cvx_vsscanf(s, fmt, va);
    }
    catch (...) {
        // cvx_vsscanf throws on a bad format, and va_end must run on that path too.
        va_end(va);
        throw;
    }
    va_end(va);
    return n;
}

//----

const char *cvx_string::operator=(const char *s)
{
    if (s == str)
        return str;
    // The copy is made before the old array is freed, so s may point into the current value.
    char *copy = cvx_strdup(s);
    delete[] str;
    str = copy;
    return str;
}

cvx_string &cvx_string::operator=(const cvx_string &other)
{
    if (this != &other)
        operator=(other.str);
    return *this;
}

cvx_string &cvx_string::operator=(cvx_string &&other) noexcept
{
    if (this != &other) {
        delete[] str;
        str = other.str;
        other.str = nullptr;
    }
    return *this;
}

char *cvx_string::reserve(unsigned n)
{
    // Pointers obtained earlier from c_str() or buffer() become invalid here. The caller must
    // include room for the terminator in n and write it.
    delete[] str;
    str = new char[n];
    return str;
}

//----

cStringTokenizer::cStringTokenizer(const char *s, const char *delims)
{
    if (!s)
        s = "";
    size_t n = strlen(s);
    text = new char[n + 1];
    memcpy(text, s, n + 1);
    rest = text;
    end = text + n;
    setDelimiter(delims);
}

cStringTokenizer::~cStringTokenizer()
{
    delete[] text;
}

void cStringTokenizer::setDelimiter(const char *delims)
{
    delimiters = (delims && *delims) ? delims : " ";
}

// For "a,,b" with "," the first call returns "a" and leaves rest at ",b"; the second skips that
// comma and returns "b". Empty tokens therefore never appear. The returned pointers stay valid as
// long as the tokenizer lives.
const char *cStringTokenizer::nextToken()
{
    if (!rest)
        return nullptr;
    // the strtok step, without strtok's hidden static state
    char *p = rest + strspn(rest, delimiters.c_str());
    if (!*p) {
        rest = nullptr;
        return nullptr;
    }
    char *tokEnd = p + strcspn(p, delimiters.c_str());
    if (*tokEnd) {
        *tokEnd = '\0';
        rest = tokEnd + 1;
        // A delimiter at the very end of the text leaves nothing to read, so hasMoreTokens() turns
        // false at once.
        if (rest >= end)
            rest = nullptr;
    }
    else
        rest = nullptr;
    return p;
}

// Collects only the tokens not yet taken by nextToken() and uses up the tokenizer.
std::vector<std::string> cStringTokenizer::asVector()
{
    std::vector<std::string> v;
    while (const char *t = nextToken())
        v.push_back(t);
    return v;
}
