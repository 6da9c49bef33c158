// Error reporting of the NED library: the exception it throws and the
// "error: ..." lines, with the process-wide flag that loaders test after each
// stage.
#ifndef CORVEX_NED_NEDERROR_H
#define CORVEX_NED_NEDERROR_H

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

#endif
