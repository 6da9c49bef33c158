// The environment facade ev: the one object through which the kernel talks
// to whatever user interface runs it (notifications, configuration-backed
// data, trace text). Declared here for the kernel; the forwarding to the
// running application lives in the runtime shell.
#ifndef CORVEX_SIM_CENVIR_H
#define CORVEX_SIM_CENVIR_H

#include <iosfwd>
#include <ostream>
#include <streambuf>
#include <string>

#include "sim/simtime.h"

class TCorvexApp;
class cObject;
class cModule;
class cSimpleModule;
class cGate;
class cMessage;
class cXMLElement;
class cRNG;
class cConfiguration;
class cStatistic;

// Set while the main routine runs; exceptions raised while it is clear come
// from static construction or destruction and end the process.
extern bool programRunning;

/**
 * Stream buffer behind ev: collects trace text and passes it on line by line.
 */
class cEnvirBuffer : public std::streambuf
{
  protected:
    std::string line;
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char *s, std::streamsize n) override;
    int sync() override;

  public:
    void append(const char *s, size_t n);
    void passOn();
    bool holdsUnfinishedLine() const { return !line.empty(); }
};

/**
 * The facade. Every operation forwards to the application (app); with no
 * application, trace text goes to standard output.
 */
class cEnvir : public std::ostream
{
  public:
    TCorvexApp *app = nullptr;
    bool disable_tracing = false;
    bool debug_on_errors = false;

  private:
    bool gui = false;
    cEnvirBuffer buffer;

    // the calls behind the inline tests of the notifications below
    void doMessageSent(cMessage *msg, cGate *directToGate);
    void doMessageDelivered(cMessage *msg);

  public:
    cEnvir();
    ~cEnvir();
    cEnvir(const cEnvir &) = delete;
    cEnvir &operator=(const cEnvir &) = delete;

    // start-up and shut-down
    void setup(int argc, char *argv[]);
    int run();
    void shutdown();

    // notifications
    void objectDeleted(cObject *object);
    // With tracing disabled (express runs) these cost one flag test and no call.
    void messageSent(cMessage *msg, cGate *directToGate = nullptr)
    {
        if (!disable_tracing)
            doMessageSent(msg, directToGate);
    }
    void messageDelivered(cMessage *msg)
    {
        if (!disable_tracing)
            doMessageDelivered(msg);
    }
    void breakpointHit(const char *lbl, cSimpleModule *mod);
    void moduleMethodCalled(cModule *from, cModule *to, const char *method);
    void moduleCreated(cModule *newmodule);
    void moduleDeleted(cModule *module);
    void moduleReparented(cModule *module, cModule *oldparent);
    void connectionCreated(cGate *srcgate);
    void connectionRemoved(cGate *srcgate);
    void displayStringChanged(cGate *gate);
    void displayStringChanged(cModule *submodule);
    void backgroundDisplayStringChanged(cModule *parentmodule);
    void undisposedObject(cObject *obj);
    void bubble(cModule *mod, const char *text);

    // configuration-backed data
    std::string getParameter(int run_no, const char *parname);
    bool getParameterUseDefault(int run_no, const char *parname);
    bool isModuleLocal(cModule *parentmod, const char *modname, int index);
    cXMLElement *getXMLDocument(const char *filename, const char *path = nullptr);
    cConfiguration *config();
    cConfiguration *getConfig() { return config(); }
    int getParsimProcId();
    int getParsimNumPartitions();
    unsigned long getUniqueNumber();
    bool idle();
    unsigned extraStackForEnvir();

    int numRNGs();
    cRNG *rng(int k);
    void getRNGMappingFor(cModule *mod);

    void *registerOutputVector(const char *modulename, const char *vectorname, int tuple);
    void deregisterOutputVector(void *vechandle);
    bool recordInOutputVector(void *vechandle, simtime_t t, double value);
    bool recordInOutputVector(void *vechandle, simtime_t t, double value1, double value2);
    void recordScalar(cModule *module, const char *name, double value);
    std::ostream *getStreamForSnapshot();
    void releaseStreamForSnapshot(std::ostream *os);

    int argCount();
    char **argVector();

    // trace output and interaction
    void printf(const char *fmt, ...);
    void puts(const char *str);
    void sputn(const char *s, int n);
    void flush();
    void flushlastline();
    void printfmsg(const char *fmt, ...);
    bool gets(const char *prompt, char *buf, int len = 255);
    std::string gets(const char *prompt, const char *defaultreply = nullptr);
    bool askYesNo(const char *msgfmt, ...);

    bool isGUI() const { return gui; }
    bool disabled() const { return disable_tracing; }
    void setGUI(bool b) { gui = b; }

    // used by the line buffer
    void passOnLine(const char *s, size_t n);
};

extern cEnvir ev;

bool memoryIsLow();

#endif
