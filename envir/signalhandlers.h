// Signals that end a run. Interrupts (SIGINT, SIGTERM, SIGHUP) are only
// recorded, so that the user interface can end the run cleanly at the next
// event boundary. Faults in model code (SIGSEGV, SIGBUS, SIGFPE, SIGILL) are
// reported with the module and event they happened in before the process
// dies of them as it would have anyway.
#ifndef CORVEX_ENVIR_SIGNALHANDLERS_H
#define CORVEX_ENVIR_SIGNALHANDLERS_H

#include <csignal>

/**
 * Interrupt signals. install() makes SIGINT, SIGTERM and SIGHUP set a flag
 * and nothing else; a user interface polls pending() at event boundaries and
 * in its waiting loops, ends the run as an error ends it (no finish()),
 * starts no further runs and exits with exitCode(). A second interrupt while
 * one is pending ends the process at once, by the signal's default action.
 *
 * Handlers are installed with SA_RESTART, so reads and writes elsewhere in
 * the program carry on; code that blocks waiting (poll, select, a Tcl event
 * loop) can watch wakeupFd(), which becomes readable when an interrupt
 * arrives, instead of waking up regularly to look at the flag.
 */
class InterruptSignals
{
  private:
    static inline volatile std::sig_atomic_t signo = 0;
    static void handler(int sig);

  public:
    // Installs the three handlers; calling it again does nothing.
    static void install();
    // Puts back the handlers that were there before install(), and clears the flag.
    static void uninstall();
    // The interrupt received (SIGINT, SIGTERM or SIGHUP), or 0. As cheap as reading an int.
    static int pending() { return signo; }
    // Forgets a received interrupt (the next one counts as the first again).
    static void clear();
    // Readable once an interrupt has arrived (until clear()); -1 before install().
    static int wakeupFd();
    // In a child process made by fork(): forgets an interrupt the parent had
    // received and gives the child its own wake-up descriptor (the inherited
    // one is shared with the parent). The handlers stay installed.
    static void afterFork();
    // 128 + the signal number: what a shell reports for a process ended by that signal.
    static int exitCode() { return 128 + signo; }
};

/**
 * Fatal signals of faulty code. install() sets up an alternate signal stack
 * (a stack overflow leaves no room on the faulting one) and handlers for
 * SIGSEGV, SIGBUS, SIGFPE and SIGILL that write one line to standard error:
 * the kind of fault, the module it happened in (class and path, read from
 * the kernel's own fields), the event number and simulation time; a fault in
 * the guard page of a coroutine stack is named a stack overflow of that
 * module's activity(), with the stack size. Then, while a watchdog bounds the
 * time it may take, the flush function given to install() writes out what
 * the result files have buffered; then the signal takes its default action,
 * so that core dumps and debuggers see the original fault.
 *
 * A signal that already has a handler (a sanitizer's, for instance) keeps it.
 * The handler allocates nothing and takes no stdio lock until the flush.
 */
class FatalSignals
{
  public:
    static void install(void (*flushfn)());
    // Puts back the handlers that were there before install().
    static void uninstall();
    // Names the configuration key that adds extra stack to every coroutine
    // (for a user interface that has one), for the stack-overflow report.
    static void setExtraStackKey(const char *key);
};

// "SIGINT", "SIGSEGV" and so on; "signal N" for others (static buffer).
const char *signalName(int signo);

#endif
