/*
 * Answers each query by scanning the arguments afresh from index 1, past the program name.
 */
#include "envir/arglist.h"

#include <cctype>

static bool isOption(const char *arg, char c)
{
    return arg && arg[0] == '-' && arg[1] && tolower((unsigned char)arg[1]) == tolower((unsigned char)c);
}

bool ArgList::argGiven(char c) const
{
    for (int i = 1; i < argc; i++)
        if (isOption(argv[i], c))
            return true;
    return false;
}

const char *ArgList::argValue(char c, int k) const
{
    for (int i = 1; i < argc; i++) {
        if (!isOption(argv[i], c))
            continue;
        // k counts down over the matches: for "-f a -f b" and k = 1 the first is skipped and b is
        // returned.
        if (k-- > 0)
            continue;
        if (argv[i][2])
            return argv[i] + 2;
        if (i + 1 < argc && argv[i + 1][0] != '-')
            return argv[i + 1];
        return nullptr;
    }
    return nullptr;
}
