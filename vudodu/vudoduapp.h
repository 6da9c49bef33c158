// Vudodu, the console user interface: runs a list of runs without
// interaction, for batch work on servers and clusters. In express mode it
// prints a progress line every few seconds; in normal mode event banners and
// module output go to standard output. Errors go to standard error.
#ifndef CORVEX_VUDODU_VUDODUAPP_H
#define CORVEX_VUDODU_VUDODUAPP_H

#include <string>
#include <vector>

#include "envir/corvexapp.h"

class TVudoduApp : public TCorvexApp
{
  protected:
    bool opt_expressmode = true;
    double opt_status_frequency = 2;
    bool opt_eventbanners = true;
    bool opt_modulemsgs = true;
    std::string opt_runstoexec;

    Speedometer speedometer;

    // Runs one run; true when it ended normally.
    virtual bool runOne(int runnumber);
    void printProgress();

  public:
    TVudoduApp(ArgList *args, cConfiguration *config);

    void setup() override;
    int run() override;
    void readOptions() override;
    void printInterfaceHelp() override;

    bool isGUI() override { return false; }
    void putMessage(const char *str) override;
    void sputn(const char *s, int n) override;
    void flush() override;
    bool gets(const char *promptstr, char *buf, int len = 255) override;
    int askYesNo(const char *question) override;
    void displayMessage(cException *e) override;

    // Parses "1,3,5..8" into run numbers; raises an error naming the text on bad syntax.
    static std::vector<int> parseRunList(const char *text);
};

#endif
