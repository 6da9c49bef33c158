#ifndef CORVEX_ROVUV_TKNOTIFIER_H
#define CORVEX_ROVUV_TKNOTIFIER_H

/**
 * Tcl's event notifier for Rovuv: file handlers and timeouts served by
 * poll() in the thread that waits, instead of the threaded Tcl's notifier
 * thread. A process with a second thread leaves glibc's single-thread fast
 * paths for good (malloc and free take locks and atomic operations), and
 * the simulation allocates and frees packets on every few events; besides,
 * each look for Tk events became a round trip to that thread.
 *
 * It is installed when the program starts, before anything can initialise
 * Tcl (replacing a notifier that runs is unsafe). Each Tcl thread gets its
 * own state; a wake-up from another thread or a signal handler
 * (Tcl_ThreadAlert, Tcl_AsyncMark) goes through a pipe, so the Thread
 * package still works.
 */
namespace TkNotifier {
// Installs the notifier; done at the program's start, again has no effect.
void install();
}  // namespace TkNotifier

#endif
