// Small helpers of the runtime shell: word splitting of file-name lists and
// loading of shared libraries at start-up.
#ifndef CORVEX_ENVIR_ENVIRUTILS_H
#define CORVEX_ENVIR_ENVIRUTILS_H

#include <string>

/**
 * Splits a text into words at blanks and tabs; a word that begins with a
 * double quote runs to the next double quote and loses its quotes.
 */
class WordTokenizer
{
  private:
    std::string text;
    size_t pos = 0;
    std::string current;

  public:
    explicit WordTokenizer(const char *s) : text(s ? s : "") {}
    bool hasMoreTokens();
    // The next word, or null; valid until the next call.
    const char *nextToken();
};

// Loads name + ".so" and runs the library's start-up registrations.
void loadSharedLibrary(const char *name);

#endif
