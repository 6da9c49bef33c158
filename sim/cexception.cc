/*
 * Formats failure and termination messages and captures the module that was executing.
 * Constructors given a code or format pass their variable arguments to init(), which fills a fixed
 * buffer, copies the text to msg and calls storeCtx(); exitIfStartupError() may then end the
 * process before anything is thrown. Run-time errors can also stop in the debugger at that point.
 * The cvx_error() and cvx_terminate() helpers format and throw, whereas cvx_warning() only shows
 * its text through ev.
 */
#include "sim/cexception.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/cenvir.h"
#include "sim/cmodule.h"
#include "sim/cobject.h"
#include "sim/csimulation.h"
#include "sim/cvxstring.h"

// Indexed by ErrorCode, so position matters: gaps in the enum, such as 18 and 43 to 46, hold an
// empty string to keep later texts in place. The texts are printf formats whose placeholders fix
// what the caller must pass; eSCHPAST, for instance, takes two strings and a double.
static const char *const errortexts[] = {
    "No error -- everything's fine",
    "Cannot cast from type %s to %s",
    "cPar indirection would create circular reference",
    "Bad number of arguments, %d expected",
    "Cannot find module interface `%s', needed to create module of type `%s' -- compile and link NED file with its definition into the program, or load it dynamically",
    "Error during starting up user interface",
    "Simulation stopped by partition %d: %s",
    "No such module or module finished already",
    "Module has no gate %d",
    "send(): Gate `%s' is an input gate",
    "No module parameter called `%s'",
    "Not enough memory on heap",
    "Incausality during simulation",
    "Message sent to already terminated module `%s'",
    "Transfer to nonexistent, finished or compound module",
    "setValue(): Type %s does not suit arg types",
    "Something unexpected happened (internal error)",
    "Cannot use receive..() or wait() with handleMessage()",
    "",
    "No more events -- simulation ended",
    "Module initialization error",
    "Object #%d not found",
    "Object #%d not found",
    "Cannot write output vector file",
    "Cannot write parameter change file",
    "wait(): negative delay",
    "",
    "Floating point exception",
    "receive()/receiveNew(): negative timeout",
    "Message cannot be delivered",
    "Simulation cancelled",
    "Network definition not found",
    "Badly formed Reverse Polish expression",
    "All finish() functions called, simulation ended",
    "Simulation stopped with endSimulation()",
    "CPU time limit reached -- simulation stopped",
    "Simulation time limit reached -- simulation stopped",
    "This object cannot DUP itself",
    "FSM: infinite loop of transient states (now in state %s)",
    "FSM: state changed during state entry code (now in state %s)",
    "Assignment, copying, dup() not supported by this class",
    "Badly connected gate",
    "Gate not connected to anything",
    "",
    "",
    "",
    "",
    "Simulation kernel was compiled without parallel simulation support (WITH_PARSIM=no)",
    "Bad command line argument",
    "Cannot schedule message (%s)%s to the past, t=%lg",
    "receiveOn(): gate %d is output gate",
    "Channel error out of range [0..1]",
    "Delay time less than zero",
    "Array index out of bounds",
    "%s",
    "Not enough memory on heap for module %s",
    "User error: %s",
    "",
};
static_assert(sizeof(errortexts) / sizeof(errortexts[0]) == 58, "the error table has 58 entries");

const char *cvxErrorText(int code)
{
    if (code < 0 || code >= (int)(sizeof(errortexts) / sizeof(errortexts[0])))
        return "";
    return errortexts[code];
}

// Messages are formatted into a fixed area; longer texts are cut, never overflowed.
static const size_t BUFLEN = 1024;

// Leaves the message empty but still records the context. cEndModuleException and
// cStackCleanupException use it as their implicit base constructor.
cException::cException() : errorcode(eCUSTOM), modid(-1)
{
    storeCtx();
    exitIfStartupError();
}

// The table text serves as the format, so a code without text gives an empty message whatever
// arguments follow.
cException::cException(int code, ...) : errorcode(code), modid(-1)
{
    va_list va;
    va_start(va, code);
    init(nullptr, code, cvxErrorText(code), va);
    va_end(va);
    exitIfStartupError();
}

cException::cException(const char *fmt, ...) : errorcode(eCUSTOM), modid(-1)
{
    va_list va;
    va_start(va, fmt);
    init(nullptr, eCUSTOM, fmt, va);
    va_end(va);
    exitIfStartupError();
}

cException::cException(const cObject *where, int code, ...) : errorcode(code), modid(-1)
{
    va_list va;
    va_start(va, code);
    init(where, code, cvxErrorText(code), va);
    va_end(va);
    exitIfStartupError();
}

cException::cException(const cObject *where, const char *fmt, ...) : errorcode(eCUSTOM), modid(-1)
{
    va_list va;
    va_start(va, fmt);
    init(where, eCUSTOM, fmt, va);
    va_end(va);
    exitIfStartupError();
}

// Keeps the names as strings of its own, so they can be read without going back to the module. An
// id of -1 means there was no context module.
void cException::storeCtx()
{
    cModule *ctx = simulation.contextModule();
    if (!ctx) {
        modid = -1;
        modclassname.clear();
        modfullpath.clear();
    }
    else {
        modid = ctx->id();
        modclassname = ctx->className();
        modfullpath = ctx->fullPath();
    }
}

// Puts an optional object prefix before the formatted text. With context net.a, object net.a.q is
// shown as q, while net.b.q keeps its full path; the context module itself gets no prefix, since
// storeCtx() records its path separately.
void cException::init(const cObject *where, int code, const char *fmt, va_list va)
{
    errorcode = code;
    static char buf[BUFLEN];
    size_t len = 0;
    buf[0] = '\0';

    cModule *ctx = simulation.contextModule();
    if (where && where != (const cObject *)ctx) {
        // objects that live directly under the context module are named briefly
        std::string ctxpath = ctx ? ctx->fullPath() : std::string();
        std::string objpath = where->fullPath();
        const char *displayname;
        // Declared outside the branches because displayname may point into it.
        std::string fullname = where->fullName();
        if (objpath == ctxpath + "." + fullname)
            displayname = fullname.c_str();
        else
            displayname = objpath.c_str();
        snprintf(buf, BUFLEN, "(%s)%s: ", where->className(), displayname);
        // Measures the prefix after any cutting, at most 1023, so at least one byte remains for
        // the terminator.
        len = strlen(buf);
    }
    cvx_vsnprintf(buf + len, BUFLEN - len, fmt, va);
    // The static buffer is reused by the next exception, so msg takes its own copy.
    msg = buf;
    storeCtx();
}

// Constructors that format do so before this call, so that msg is ready to print. While
// programRunning is clear the constructor does not return, and the throw is not reached.
void cException::exitIfStartupError()
{
    if (!programRunning) {
        ev.printfmsg("Error during startup/shutdown: %s. Exiting.", msg.c_str());
        exit(1);
    }
}

//----

#define FORMAT_INTO(where, code, fmt)       \
    do {                                    \
        va_list va;                         \
        va_start(va, fmt);                  \
        init(where, code, fmt, va);         \
        va_end(va);                         \
    } while (0)

// Starts from the NoInit base because the default base constructor would run the startup check,
// and perhaps exit, before the message exists. An ellipsis cannot be forwarded to the base either,
// so each constructor formats for itself.
cRuntimeError::cRuntimeError(int code, ...) : cException(NoInit())
{
    va_list va;
    va_start(va, code);
    init(nullptr, code, cvxErrorText(code), va);
    va_end(va);
    exitIfStartupError();
    breakIntoDebuggerIfRequested();
}

cRuntimeError::cRuntimeError(const char *fmt, ...) : cException(NoInit())
{
    FORMAT_INTO(nullptr, eCUSTOM, fmt);
    exitIfStartupError();
    breakIntoDebuggerIfRequested();
}

cRuntimeError::cRuntimeError(const cObject *where, int code, ...) : cException(NoInit())
{
    va_list va;
    va_start(va, code);
    init(where, code, cvxErrorText(code), va);
    va_end(va);
    exitIfStartupError();
    breakIntoDebuggerIfRequested();
}

cRuntimeError::cRuntimeError(const cObject *where, const char *fmt, ...) : cException(NoInit())
{
    FORMAT_INTO(where, eCUSTOM, fmt);
    exitIfStartupError();
    breakIntoDebuggerIfRequested();
}

// Called from the constructors, so the stack still leads to the place of the error when the signal
// arrives.
void cRuntimeError::breakIntoDebuggerIfRequested()
{
    if (!ev.debug_on_errors)
        return;
    printf("\n"
           "RUNTIME ERROR. A cRuntimeError exception is about to be thrown,\n"
           "and you requested (by setting debug-on-errors=true in the ini file)\n"
           "that errors abort execution and break into the debugger.\n"
           "If you see this message in a debugger, look up the call stack\n"
           "to find out where the error happened.\n\n");
    if (moduleID() == -1)
        printf("<!> Error: %s.\n", message());
    else
        printf("<!> Error in module (%s) %s: %s.\n", moduleClassName(), moduleFullPath(), message());
    // SIGTRAP by default ends the process when no debugger catches it, and buffered output would
    // then be lost.
    fflush(stdout);
    raise(SIGTRAP);
}

cTerminationException::cTerminationException(int code, ...) : cException(NoInit())
{
    va_list va;
    va_start(va, code);
    init(nullptr, code, cvxErrorText(code), va);
    va_end(va);
    exitIfStartupError();
}

cTerminationException::cTerminationException(const char *fmt, ...) : cException(NoInit())
{
    FORMAT_INTO(nullptr, eCUSTOM, fmt);
    exitIfStartupError();
}

cEndModuleException::cEndModuleException(bool moduleToBeDeleted) : todelete(moduleToBeDeleted)
{
}

cStackCleanupException::cStackCleanupException()
{
}

// Derives from cException directly, so neither the debugger stop nor a handler for cRuntimeError
// applies.
cReceivedException::cReceivedException(int sourceProcId, const char *msg)
    : cException("Error occurred in procId=%d: %s", sourceProcId, msg ? msg : "")
{
    // The format constructor of the base has set eCUSTOM, so the code is replaced afterwards.
    errorcode = eSTOPSIMRCVD;
}

// Handlers for cTerminationException catch this one too.
cReceivedTerminationException::cReceivedTerminationException(int sourceProcId, const char *msg)
    : cTerminationException("Terminating simulation on request from procId=%d: %s", sourceProcId, msg ? msg : "")
{
    errorcode = eSTOPSIMRCVD;
}

//----

[[noreturn]] void cvx_error(int code, ...)
{
    va_list va;
    va_start(va, code);
    char buf[512];
    cvx_vsnprintf(buf, sizeof(buf), cvxErrorText(code), va);
    va_end(va);
    // The finished text goes in as an argument, so a percent sign in it is not read as a
    // placeholder again. This constructor sets eCUSTOM, hence the assignment below; a debugger
    // stop would come before that assignment.
    cRuntimeError e("%s", buf);
    e.errorcode = code;
    throw e;
}

// A call with "bad size %d" and 3 yields the message "User error: bad size 3" with code eUSER.
[[noreturn]] void cvx_error(const char *fmt, ...)
{
    va_list va;
    va_start(va, fmt);
    char buf[512];
    cvx_vsnprintf(buf, sizeof(buf), fmt, va);
    va_end(va);
    throw cRuntimeError(eUSER, buf);  // "User error: %s"
}

[[noreturn]] void cvx_terminate(int code, ...)
{
    va_list va;
    va_start(va, code);
    char buf[512];
    cvx_vsnprintf(buf, sizeof(buf), cvxErrorText(code), va);
    va_end(va);
    cTerminationException e("%s", buf);
    // Restoring the code lets a handler tell eSIMTIME from eENDSIM without comparing texts.
    e.errorcode = code;
    throw e;
}

// Unlike the cvx_error() counterpart, this adds no prefix and leaves the code at eCUSTOM.
[[noreturn]] void cvx_terminate(const char *fmt, ...)
{
    va_list va;
    va_start(va, fmt);
    char buf[512];
    cvx_vsnprintf(buf, sizeof(buf), fmt, va);
    va_end(va);
    throw cTerminationException("%s", buf);
}

static void showWarning(const char *text)
{
    cModule *ctx = simulation.contextModule();
    if (ctx)
        ev.printfmsg("Module %s: %s.", ctx->fullPath().c_str(), text);
    else
        ev.printfmsg("%s.", text);
}

// No exception object is built, so a warning during startup does not go through the startup exit,
// and debug_on_errors has no effect on it.
void cvx_warning(int code, ...)
{
    va_list va;
    va_start(va, code);
    char buf[512];
    cvx_vsnprintf(buf, sizeof(buf), cvxErrorText(code), va);
    va_end(va);
    showWarning(buf);
}

void cvx_warning(const char *fmt, ...)
{
    va_list va;
    va_start(va, fmt);
    char buf[512];
    cvx_vsnprintf(buf, sizeof(buf), fmt, va);
    va_end(va);
    showWarning(buf);
}
