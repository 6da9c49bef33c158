#include "ned/nederror.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ned/nedelement.h"

static bool errorsOccurred = false;

NEDException::NEDException(const char *format, ...)
{
    va_list va;
    va_start(va, format);
    vsnprintf(msg_, sizeof(msg_), format, va);
    va_end(va);
}

void nedError(const NEDElement *element, const char *format, ...)
{
    char msg[1024];
    va_list va;
    va_start(va, format);
    vsnprintf(msg, sizeof(msg), format, va);
    va_end(va);

    if (!element)
        fprintf(stderr, "error: %s\n", msg);
    else if (*element->sourceLocation())
        fprintf(stderr, "%s: error: %s\n", element->sourceLocation(), msg);
    else
        fprintf(stderr, "<%s>: error: %s\n", element->tagName(), msg);
    fflush(stderr);
    errorsOccurred = true;
}

void nedInternalError(const char *sourceunit, int line, const NEDElement *element, const char *format, ...)
{
    char msg[1024];
    va_list va;
    va_start(va, format);
    vsnprintf(msg, sizeof(msg), format, va);
    va_end(va);

    const char *slash = strrchr(sourceunit, '/');
    if (slash)
        sourceunit = slash + 1;
    char text[1400];
    if (!element)
        snprintf(text, sizeof(text), "INTERNAL ERROR: %s:%d: %s", sourceunit, line, msg);
    else if (*element->sourceLocation())
        snprintf(text, sizeof(text), "INTERNAL ERROR: %s:%d: %s: %s", sourceunit, line, element->sourceLocation(), msg);
    else
        snprintf(text, sizeof(text), "INTERNAL ERROR: %s:%d: <%s>: %s", sourceunit, line, element->tagName(), msg);
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
    errorsOccurred = true;
    throw new NEDException("%s", text);
}

bool nedErrorsOccurred()
{
    return errorsOccurred;
}

void clearNedErrors()
{
    errorsOccurred = false;
}
