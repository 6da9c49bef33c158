// Error reporting of the NED library: the exception it throws and the
// "error: ..." lines, with the process-wide flag that loaders test after each
// stage.
#ifndef CORVEX_NED_NEDERROR_H
#define CORVEX_NED_NEDERROR_H

#include <string>
#include <vector>

class NEDElement;

/**
 * Failure of a conversion, a factory request or tree building. Thrown as a
 * pointer to a heap object; the catcher owns and deletes it.
 */
class NEDException
{
  private:
    char msg_[1024];

  public:
    explicit NEDException(const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    const char *errorMessage() const { return msg_; }
};

// Prints "<location>: error: <message>" (or "<tag>: error: ..." / "error: ...")
// to standard error and sets the error flag; processing goes on.
void nedError(const NEDElement *element, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// A condition that correct callers never create. Prints "INTERNAL ERROR: ..."
// to standard error, sets the error flag and throws a NEDException with the
// same text: a library never ends the process.
[[noreturn]] void nedInternalError(const char *sourceunit, int line, const NEDElement *element, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

#define NED_INTERNAL_ERROR(element, ...) nedInternalError(__FILE__, __LINE__, element, __VA_ARGS__)

bool nedErrorsOccurred();
void clearNedErrors();

/**
 * While one exists, nedError() and nedInternalError() also keep their lines
 * here (without the "error: " part), so that a caller can name the problems
 * of one file in an error of its own. The lines are printed and the error
 * flag is set as usual. Collectors nest; the innermost one gets the lines.
 */
class NEDErrorCollector
{
  private:
    NEDErrorCollector *outer_;
    std::vector<std::string> lines_;

  public:
    NEDErrorCollector();
    ~NEDErrorCollector();
    NEDErrorCollector(const NEDErrorCollector &) = delete;
    NEDErrorCollector &operator=(const NEDErrorCollector &) = delete;

    void add(const std::string &line) { lines_.push_back(line); }
    const std::vector<std::string> &lines() const { return lines_; }
    // The first few lines joined with "; ", and how many more there were.
    std::string summary(size_t maxlines = 5) const;
};

#endif
