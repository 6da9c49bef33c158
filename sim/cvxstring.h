// Null-tolerant string helpers, the owned nullable string cvx_string and a
// simple tokenizer. Object names, parameters, statistics files and the ini
// reader all sit on these, so null handling and truncation are part of the
// observable behaviour.
#ifndef CORVEX_SIM_CVXSTRING_H
#define CORVEX_SIM_CVXSTRING_H

#include <cstdarg>
#include <string>
#include <vector>

// Returns null for null or "", else a copy allocated with new[].
char *cvx_strdup(const char *s);
// Copies src into dst; null src empties dst; null dst writes nothing.
char *cvx_strcpy(char *dst, const char *src);
// Null sorts before every string, "" included; bytes compare unsigned.
int cvx_strcmp(const char *a, const char *b);
// True when either is null, or one is a prefix of the other.
bool cvx_strmatch(const char *a, const char *b);
size_t cvx_strlen(const char *s);
// Concatenates the non-null arguments into a static 256-byte buffer.
char *cvx_concat(const char *s1, const char *s2, const char *s3 = nullptr, const char *s4 = nullptr);
// Copies at most maxlen characters, ending a cut text in "..." when maxlen >= 3.
// dst must hold maxlen+1 bytes.
char *cvx_strprettytrunc(char *dst, const char *src, unsigned maxlen);
// "name[index]" with the name cut to 54 characters; dst null means a static buffer.
char *cvx_mkindexedname(char *dst, const char *name, int index);
// Restricted vsscanf for statistics files: %d %u %ld %lu %lg %g, white space and '#'.
int cvx_vsscanf(const char *text, const char *format, va_list args);
int cvx_sscanf(const char *text, const char *format, ...);

// Formats like vsnprintf into buf of size n, always terminated, never overflowing.
void cvx_vsnprintf(char *buf, size_t n, const char *fmt, va_list args);

// A number as text that reads back (strtod) as exactly the same double: the
// "%g" form when its six digits suffice, else the shortest form that does.
// For numbers that are stored as text and parsed again later.
std::string cvx_dtostr(double d);

/**
 * An owned, nullable C string. Null stands for the empty value; "" is never stored.
 */
class cvx_string
{
  private:
    char *str = nullptr;

  public:
    cvx_string() = default;
    cvx_string(const char *s) : str(cvx_strdup(s)) {}
    cvx_string(const cvx_string &other) : str(cvx_strdup(other.str)) {}
    cvx_string(cvx_string &&other) noexcept : str(other.str) { other.str = nullptr; }
    ~cvx_string() { delete[] str; }

    const char *operator=(const char *s);
    cvx_string &operator=(const cvx_string &other);
    cvx_string &operator=(cvx_string &&other) noexcept;

    const char *c_str() const { return str ? str : ""; }
    char *buffer() const { return str; }
    // Replaces the value by an uninitialised array of n bytes that the caller fills.
    char *reserve(unsigned n);
    bool empty() const { return !str || !*str; }
    operator const char *() const { return c_str(); }
};

/**
 * Splits a text at delimiter characters, like strtok on a private copy.
 */
class cStringTokenizer
{
  private:
    char *text;
    char *rest;
    char *end;
    std::string delimiters;

  public:
    cStringTokenizer(const char *s, const char *delims = " ");
    ~cStringTokenizer();
    cStringTokenizer(const cStringTokenizer &) = delete;
    cStringTokenizer &operator=(const cStringTokenizer &) = delete;

    void setDelimiter(const char *delims);
    bool hasMoreTokens() const { return rest != nullptr; }
    const char *nextToken();
    std::vector<std::string> asVector();
};

#endif
