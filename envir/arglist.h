// The command line as given to main(), queried by option letter.
#ifndef CORVEX_ENVIR_ARGLIST_H
#define CORVEX_ENVIR_ARGLIST_H

/**
 * Options are single letters after "-", matched without regard to case. An
 * option's value is the rest of the same argument (-fmy.ini), else the next
 * argument unless that begins with "-".
 */
class ArgList
{
  private:
    int argc;
    char **argv;

  public:
    ArgList(int argc, char **argv) : argc(argc), argv(argv) {}
    bool argGiven(char c) const;
    // Value of the k-th occurrence (from 0) of option c, or null.
    const char *argValue(char c, int k = 0) const;
    int argCount() const { return argc; }
    char **argVector() const { return argv; }
};

#endif
