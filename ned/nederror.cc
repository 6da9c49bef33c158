/*
 * Formats problems into fixed buffers, prints them to standard error and remembers that one
 * occurred. Both reporting functions pass through emit(), which also feeds the innermost live
 * collector. The flag and the collector pointer are process-wide: the flag stays set until
 * clearNedErrors(), whatever collectors come and go.
 */
#include "ned/nederror.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ned/nedelement.h"

static bool errorsOccurred = false;
static NEDErrorCollector *collector = nullptr;

// The initialiser saves the previous collector before the body replaces it, which is what makes
// nesting work.
NEDErrorCollector::NEDErrorCollector() : outer_(collector)
{
    collector = this;
}

// Collectors must end in the reverse order of their creation, as scoped locals do; otherwise this
// would restore the wrong one.
NEDErrorCollector::~NEDErrorCollector()
{
    collector = outer_;
}

std::string NEDErrorCollector::summary(size_t maxlines) const
{
    std::string s;
    for (size_t i = 0; i < lines_.size() && i < maxlines; i++)
        s += (i ? "; " : "") + lines_[i];
    // With 7 lines and a limit of 5, the text ends in "; and 2 more".
    if (lines_.size() > maxlines)
        s += "; and " + std::to_string(lines_.size() - maxlines) + " more";
    return s;
}

// Prints a finished line and hands it to the collector, if there is one;
// prefix is "error: " or "". The collector gets it without the "error: ".
static void emit(const char *prefix, const char *text, const char *collected)
{
    fprintf(stderr, "%s%s\n", prefix, text);
    fflush(stderr);
    if (collector) {
        std::string line = collected;
        // some messages end in a line break of their own
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        collector->add(line);
    }
}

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

    char text[1400], collected[1400];
    if (!element) {
        // Without an element there is no location to put first, so the same text serves for
        // printing and collecting.
        emit("error: ", msg, msg);
    }
    else if (*element->sourceLocation()) {
        snprintf(text, sizeof(text), "%s: error: %s", element->sourceLocation(), msg);
        snprintf(collected, sizeof(collected), "%s: %s", element->sourceLocation(), msg);
        emit("", text, collected);
    }
    else {
        snprintf(text, sizeof(text), "<%s>: error: %s", element->tagName(), msg);
        snprintf(collected, sizeof(collected), "<%s>: %s", element->tagName(), msg);
        emit("", text, collected);
    }
    errorsOccurred = true;
}

void nedInternalError(const char *sourceunit, int line, const NEDElement *element, const char *format, ...)
{
    char msg[1024];
    va_list va;
    va_start(va, format);
    vsnprintf(msg, sizeof(msg), format, va);
    va_end(va);

    // Keeps only what follows the last slash of __FILE__, so the message does not depend on the
    // build directory.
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
    emit("", text, text);
    errorsOccurred = true;
    // The text goes through "%s" because it may itself contain percent signs.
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
