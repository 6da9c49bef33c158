/*
 * Implements ev, the object through which the simulation reaches its user interface. Calls are
 * passed to app; without one they do nothing, return a neutral value, write to stdout or throw
 * through needApp(). setup() reads the configuration, loads libraries and creates app, after which
 * run() and shutdown() follow. Text from printf(), puts() and the stream buffer gathers in a line
 * until a newline sends it through passOnLine(), whereas sputn() goes past that buffer.
 */
#include "sim/cenvir.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include "envir/appreg.h"
#include "envir/arglist.h"
#include "envir/cinifile.h"
#include "envir/corvexapp.h"
#include "envir/envirutils.h"
#include "sim/carray.h"
#include "sim/cclassregister.h"
#include "sim/cconfiguration.h"
#include "sim/cexception.h"
#include "sim/csimulation.h"
#include "sim/onstartup.h"

bool programRunning = false;

// Constructed before every other global so that anything may write to it.
cEnvir ev __attribute__((init_priority(101)));

// Shared by printf, printfmsg, askYesNo and gets; longer texts are cut.
static char fmtbuf[1024];

//---- line buffer

void cEnvirBuffer::append(const char *s, size_t n)
{
    if (n == 0)
        return;
    line.append(s, n);
    // A newline anywhere in the piece sends out everything held, including what follows it: "a\nb"
    // leaves whole, with b not kept back.
    if (memchr(s, '\n', n))
        passOn();
}

void cEnvirBuffer::passOn()
{
    if (!line.empty())
        ev.passOnLine(line.data(), line.size());
    // Cleared even when passOnLine() dropped the text because tracing is off, so that text is lost
    // rather than delayed.
    line.clear();
}

cEnvirBuffer::int_type cEnvirBuffer::overflow(int_type c)
{
    if (c != traits_type::eof()) {
        char ch = (char)c;
        append(&ch, 1);
    }
    // not_eof() keeps the result from looking like eof, which a stream would take as a failed
    // write.
    return traits_type::not_eof(c);
}

std::streamsize cEnvirBuffer::xsputn(const char *s, std::streamsize n)
{
    append(s, (size_t)n);
    return n;
}

int cEnvirBuffer::sync()
{
    // std::flush ends up here and leaves an unfinished line in the buffer; ev.flush() is what
    // pushes it out. std::endl needs nothing more, since its newline has already passed the line
    // on.
    return 0;
}

//---- cEnvir

cEnvir::cEnvir() : std::ostream(&buffer)
{
}

cEnvir::~cEnvir()
{
}

void cEnvir::passOnLine(const char *s, size_t n)
{
    // The stream buffer does not look at disable_tracing itself, so streamed text is stopped here.
    if (disable_tracing)
        return;
    if (app)
        app->sputn(s, (int)n);
    else
        fwrite(s, 1, n, stdout);
}

// Failures derived from cException or std::exception are reported and swallowed here, leaving app
// null. The caller learns of them through run(), which then returns 1.
void cEnvir::setup(int argc, char *argv[])
{
    ArgList *args = nullptr;
    cConfiguration *config = nullptr;
    try {
        simulation.init();
        // Start-up code fills the registries, such as corvexapps, that the lookups below depend
        // on.
        ExecuteOnStartup::executeAll();

        args = new ArgList(argc, argv);

        cIniFile *inifile = new cIniFile();
        // config takes over the object before the first read, so the handlers below delete it if
        // readFile() throws.
        config = inifile;
        const char *fname = args->argValue('f', 0);
        inifile->readFile(fname ? fname : "corvex.ini");
        // The first -f replaces the default file and later ones add to it: "-f a.ini -f b.ini"
        // reads a.ini, then b.ini, and not corvex.ini.
        for (int k = 1; (fname = args->argValue('f', k)) != nullptr; k++)
            inifile->readFile(fname);

        // Libraries come before the choice of configuration class and user interface, because
        // loading one may register either.
        for (int k = 0; (fname = args->argValue('l', k)) != nullptr; k++)
            loadSharedLibrary(fname);

        std::string libs = config->getAsFilenames("General", "load-libs", "");
        {
            WordTokenizer tokenizer(libs.c_str());
            while (const char *lib = tokenizer.nextToken())
                loadSharedLibrary(lib);
        }

        const char *configclass = config->getAsString("General", "configuration-class", nullptr);
        if (configclass && *configclass) {
            std::string classname = configclass;
            cPolymorphic *obj = createOne(classname.c_str());
            cConfiguration *newconfig = dynamic_cast<cConfiguration *>(obj);
            if (!newconfig) {
                // Nothing else refers to the object yet, so it has to be freed before the throw.
                delete obj;
                throw cRuntimeError("Class \"%s\" is not subclassed from cConfiguration", classname.c_str());
            }
            try {
                // The old configuration must stay alive while the new one reads from it. If that
                // fails, the new one is deleted here and the old one by the outer handlers.
                newconfig->initializeFrom(config);
            }
            catch (...) {
                delete newconfig;
                throw;
            }
            delete config;
            config = newconfig;
            // Asked again, since the new configuration may name other libraries than the ini file
            // did.
            libs = config->getAsFilenames("General", "load-libs", "");
            WordTokenizer tokenizer(libs.c_str());
            while (const char *lib = tokenizer.nextToken())
                loadSharedLibrary(lib);
        }

        std::string appname;
        // The command line wins over the configuration. A -u without a value yields null and falls
        // through to the configuration entry; if that is missing or empty too, the score decides.
        if (const char *u = args->argValue('u', 0))
            appname = u;
        else if (const char *u = config->getAsString("General", "user-interface", nullptr))
            appname = u;

        cCorvexAppRegistration *appreg = nullptr;
        if (!appname.empty()) {
            appreg = dynamic_cast<cCorvexAppRegistration *>(corvexapps->get(appname.c_str()));
            if (!appreg) {
                ::printf("\nUser interface '%s' not found (not linked in or loaded dynamically).\n"
                         "Available ones are:\n", appname.c_str());
                for (cArray::Iterator it(*corvexapps); !it.end(); it++) {
                    auto *r = static_cast<cCorvexAppRegistration *>(it());
                    ::printf("  %s : %s\n", r->name(), r->description());
                }
                throw cRuntimeError("Could not start user interface '%s'", appname.c_str());
            }
        }
        else {
            for (cArray::Iterator it(*corvexapps); !it.end(); it++) {
                auto *r = static_cast<cCorvexAppRegistration *>(it());
                // The strict comparison lets the first of equal scores win: with 10, 20, 20 the
                // second entry is taken.
                if (!appreg || r->score() > appreg->score())
                    appreg = r;
            }
            if (!appreg)
                throw cRuntimeError("No user interface (Vudodu, Rovuv, etc.) found");
        }

        ::printf("Setting up %s...\n", appreg->name());
        fflush(stdout);
        app = appreg->createOne(args, config);
        // If app->setup() throws, the handlers delete app as well as args and config; the null
        // pointers keep these two from being deleted twice.
        args = nullptr;    // the application owns them now
        config = nullptr;
        app->setup();
        gui = app->isGUI();
    }
    catch (cException &e) {
        // Reported while app still exists, so that the message can appear in the user interface
        // rather than on stdout.
        printfmsg("Error during startup: %s", e.message());
        if (app) {
            delete app;
            app = nullptr;
        }
        delete args;
        delete config;
    }
    catch (std::exception &e) {
        // a library's start-up code or the platform may throw standard exceptions too
        printfmsg("Error during startup: %s", e.what());
        if (app) {
            delete app;
            app = nullptr;
        }
        delete args;
        delete config;
    }
}

int cEnvir::run()
{
    if (!app)
        return 1;
    return app->run();
}

void cEnvir::shutdown()
{
    if (app) {
        app->shutdown();
        delete app;
        app = nullptr;
    }
    // Runs without an application too, because setup() initialises the simulation before it
    // creates one.
    simulation.shutdown();
}

//---- notifications

void cEnvir::objectDeleted(cObject *object)
{
    // A null app is normal here: objects may be destroyed before setup() has created it or after
    // shutdown() has deleted it.
    if (app)
        app->objectDeleted(object);
}

void cEnvir::doMessageSent(cMessage *msg, cGate *directToGate)
{
    if (app)
        app->messageSent(msg, directToGate);
}

void cEnvir::doMessageDelivered(cMessage *msg)
{
    if (app)
        app->messageDelivered(msg);
}

void cEnvir::moduleMethodCalled(cModule *from, cModule *to, const char *method)
{
    // Unlike the neighbouring notifications, this one is also dropped while tracing is off.
    if (!disable_tracing && app)
        app->moduleMethodCalled(from, to, method);
}

void cEnvir::breakpointHit(const char *lbl, cSimpleModule *mod)
{
    if (app)
        app->breakpointHit(lbl, mod);
}

void cEnvir::moduleCreated(cModule *newmodule)
{
    if (app)
        app->moduleCreated(newmodule);
}

void cEnvir::moduleDeleted(cModule *module)
{
    if (app)
        app->moduleDeleted(module);
}

void cEnvir::moduleReparented(cModule *module, cModule *oldparent)
{
    if (app)
        app->moduleReparented(module, oldparent);
}

void cEnvir::connectionCreated(cGate *srcgate)
{
    if (app)
        app->connectionCreated(srcgate);
}

void cEnvir::connectionRemoved(cGate *srcgate)
{
    if (app)
        app->connectionRemoved(srcgate);
}

void cEnvir::displayStringChanged(cGate *gate)
{
    if (app)
        app->displayStringChanged(gate);
}

void cEnvir::displayStringChanged(cModule *submodule)
{
    if (app)
        app->displayStringChanged(submodule);
}

void cEnvir::backgroundDisplayStringChanged(cModule *parentmodule)
{
    if (app)
        app->backgroundDisplayStringChanged(parentmodule);
}

void cEnvir::undisposedObject(cObject *obj)
{
    if (app)
        app->undisposedObject(obj);
    else
        ::printf("<!> WARNING: global object variable (DISCOURAGED) detected: (%s)`%s' at %p\n",
                 obj->className(), obj->fullPath().c_str(), (void *)obj);
}

void cEnvir::bubble(cModule *mod, const char *text)
{
    // gui takes its value from app->isGUI() at the end of setup(), so text-only interfaces are not
    // asked to draw bubbles.
    if (gui && !disable_tracing && app)
        app->bubble(mod, text);
}

//---- configuration-backed data

// Requests that need an application raise a clear error when none runs.
static TCorvexApp *needApp(TCorvexApp *app, const char *what)
{
    if (!app)
        throw cRuntimeError("%s: no user interface application is running", what);
    // Handed back so that callers can check and call in one expression.
    return app;
}

std::string cEnvir::getParameter(int run_no, const char *parname)
{
    return needApp(app, "getParameter()")->getParameter(run_no, parname);
}

bool cEnvir::getParameterUseDefault(int run_no, const char *parname)
{
    return needApp(app, "getParameterUseDefault()")->getParameterUseDefault(run_no, parname);
}

bool cEnvir::isModuleLocal(cModule *parentmod, const char *modname, int index)
{
    // Without an application there is no partitioning to ask about, so modules count as local.
    return app ? app->isModuleLocal(parentmod, modname, index) : true;
}

cXMLElement *cEnvir::getXMLDocument(const char *filename, const char *path)
{
    return needApp(app, "getXMLDocument()")->getXMLDocument(filename, path);
}

cConfiguration *cEnvir::config()
{
    return app ? app->getConfig() : nullptr;
}

int cEnvir::getParsimProcId()
{
    return app ? app->getParsimProcId() : 0;
}

int cEnvir::getParsimNumPartitions()
{
    return app ? app->getParsimNumPartitions() : 0;
}

unsigned long cEnvir::getUniqueNumber()
{
    return needApp(app, "getUniqueNumber()")->getUniqueNumber();
}

bool cEnvir::idle()
{
    return app ? app->idle() : false;
}

unsigned cEnvir::extraStackForEnvir()
{
    return app ? app->extraStackForEnvir() : 0;
}

int cEnvir::numRNGs()
{
    return app ? app->numRNGs() : 0;
}

cRNG *cEnvir::rng(int k)
{
    return needApp(app, "rng()")->rng(k);
}

void cEnvir::getRNGMappingFor(cModule *mod)
{
    if (app)
        app->getRNGMappingFor(mod);
}

void *cEnvir::registerOutputVector(const char *modulename, const char *vectorname, int tuple)
{
    // A null handle is harmless in that case, as the recording calls below return false without
    // looking at it when app is null.
    return app ? app->registerOutputVector(modulename, vectorname, tuple) : nullptr;
}

void cEnvir::deregisterOutputVector(void *vechandle)
{
    if (app)
        app->deregisterOutputVector(vechandle);
}

bool cEnvir::recordInOutputVector(void *vechandle, simtime_t t, double value)
{
    return app ? app->recordInOutputVector(vechandle, t, value) : false;
}

bool cEnvir::recordInOutputVector(void *vechandle, simtime_t t, double value1, double value2)
{
    return app ? app->recordInOutputVector(vechandle, t, value1, value2) : false;
}

void cEnvir::recordScalar(cModule *module, const char *name, double value)
{
    if (app)
        app->recordScalar(module, name, value);
}

std::ostream *cEnvir::getStreamForSnapshot()
{
    return needApp(app, "getStreamForSnapshot()")->getStreamForSnapshot();
}

void cEnvir::releaseStreamForSnapshot(std::ostream *os)
{
    if (app)
        app->releaseStreamForSnapshot(os);
}

int cEnvir::argCount()
{
    return app ? app->argList()->argCount() : 0;
}

char **cEnvir::argVector()
{
    return app ? app->argList()->argVector() : nullptr;
}

//---- trace output and interaction

void cEnvir::printf(const char *fmt, ...)
{
    // Tested before formatting, so a run with tracing off does not pay for building the text.
    if (disable_tracing)
        return;
    va_list va;
    va_start(va, fmt);
    cvx_vsnprintf(fmtbuf, sizeof(fmtbuf), fmt, va);
    va_end(va);
    buffer.append(fmtbuf, strlen(fmtbuf));
}

void cEnvir::puts(const char *str)
{
    if (disable_tracing || !str)
        return;
    buffer.append(str, strlen(str));
}

void cEnvir::sputn(const char *s, int n)
{
    if (disable_tracing)
        return;
    // Nothing held in the line buffer is sent first: after puts("a"), sputn("b", 1) shows b before
    // a unless flush() comes between.
    if (app)
        app->sputn(s, n);
    else
        fwrite(s, 1, n, stdout);
}

void cEnvir::flush()
{
    if (disable_tracing)
        return;
    // The held text must reach the application or stdout before that is flushed, or it would miss
    // this flush.
    buffer.passOn();
    if (app)
        app->flush();
    else
        fflush(stdout);
}

void cEnvir::flushlastline()
{
    // The added newline makes append() pass the line on. With nothing held, no blank line appears.
    if (buffer.holdsUnfinishedLine())
        buffer.append("\n", 1);
}

void cEnvir::printfmsg(const char *fmt, ...)
{
    // disable_tracing is not consulted, so messages and errors still show in runs with tracing
    // off.
    va_list va;
    va_start(va, fmt);
    cvx_vsnprintf(fmtbuf, sizeof(fmtbuf), fmt, va);
    va_end(va);
    if (app)
        app->putMessage(fmtbuf);
    else {
        ::printf("\n<!> %s\n\n", fmtbuf);
        fflush(stdout);
    }
}

bool cEnvir::gets(const char *prompt, char *buf, int len)
{
    // The application returns true for a cancelled dialog, while this method returns true for
    // success and reports cancelling as an eCANCEL exception.
    bool cancelled = needApp(app, "gets()")->gets(prompt, buf, len);
    if (cancelled)
        throw cRuntimeError(eCANCEL);
    return true;
}

std::string cEnvir::gets(const char *prompt, const char *defaultreply)
{
    fmtbuf[0] = '\0';
    if (defaultreply) {
        strncpy(fmtbuf, defaultreply, 1023);
        // strncpy() writes no terminator when the default has 1023 characters or more.
        fmtbuf[1023] = '\0';
    }
    bool cancelled = needApp(app, "gets()")->gets(prompt, fmtbuf, 1023);
    if (cancelled)
        throw cRuntimeError(eCANCEL);
    // Returned as a copy, since the next formatted call overwrites fmtbuf.
    return std::string(fmtbuf);
}

bool cEnvir::askYesNo(const char *fmt, ...)
{
    va_list va;
    va_start(va, fmt);
    cvx_vsnprintf(fmtbuf, sizeof(fmtbuf), fmt, va);
    va_end(va);
    int answer = needApp(app, "askYesNo()")->askYesNo(fmtbuf);
    // Three outcomes share one integer: negative is cancelled, zero is no, positive is yes.
    if (answer < 0)
        throw cRuntimeError(eCANCEL);
    return answer != 0;
}

bool memoryIsLow()
{
    return ev.app && ev.app->memoryIsLow();
}
