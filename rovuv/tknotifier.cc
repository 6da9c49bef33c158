#include "rovuv/tknotifier.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <tcl.h>
#include <unistd.h>

#include <vector>

namespace TkNotifier {

namespace {

struct FileHandler {
    int fd;
    int mask;       // TCL_READABLE | TCL_WRITABLE | TCL_EXCEPTION wanted
    int readymask;  // what poll() saw; non-zero while an event for it is queued
    Tcl_FileProc *proc;
    ClientData clientdata;
};

// The Tcl event queued for a ready file; the handler is looked up again when
// it is served, since it may have been changed or deleted meanwhile.
struct FileEvent {
    Tcl_Event header;
    int fd;
};

struct ThreadNotifier {
    std::vector<FileHandler> handlers;  // a few: the X connection, open pipes and sockets
    std::vector<pollfd> pollfds;
    int wakeup[2] = {-1, -1};  // alerts from other threads and signal handlers
};

thread_local ThreadNotifier *current = nullptr;
bool isInstalled = false;

ThreadNotifier *threadNotifier();

FileHandler *findHandler(ThreadNotifier *tn, int fd)
{
    for (FileHandler &h : tn->handlers)
        if (h.fd == fd)
            return &h;
    return nullptr;
}

ClientData initNotifier()
{
    if (!current) {
        current = new ThreadNotifier;
        if (pipe2(current->wakeup, O_CLOEXEC | O_NONBLOCK) != 0)
            current->wakeup[0] = current->wakeup[1] = -1;
    }
    return current;
}

ThreadNotifier *threadNotifier()
{
    return current ? current : static_cast<ThreadNotifier *>(initNotifier());
}

void finalizeNotifier(ClientData data)
{
    ThreadNotifier *tn = static_cast<ThreadNotifier *>(data);
    if (!tn)
        return;
    for (int fd : tn->wakeup)
        if (fd >= 0)
            close(fd);
    if (tn == current)
        current = nullptr;
    delete tn;
}

// Called from any thread, and from signal handlers: a write to a pipe only.
void alertNotifier(ClientData data)
{
    ThreadNotifier *tn = static_cast<ThreadNotifier *>(data);
    if (tn && tn->wakeup[1] >= 0) {
        const char byte = 0;
        int saved = errno;
        // a full pipe already wakes the thread
        if (write(tn->wakeup[1], &byte, 1) < 0) {
        }
        errno = saved;
    }
}

// Timers matter only to external event loops; waits get their timeout directly.
void setTimer(const Tcl_Time *)
{
}

// The threaded notifier starts its thread here; nothing to do without one.
void serviceModeHook(int)
{
}

void createFileHandler(int fd, int mask, Tcl_FileProc *proc, ClientData clientdata)
{
    ThreadNotifier *tn = threadNotifier();
    if (FileHandler *h = findHandler(tn, fd)) {
        h->mask = mask;
        h->proc = proc;
        h->clientdata = clientdata;
        return;
    }
    tn->handlers.push_back(FileHandler{fd, mask, 0, proc, clientdata});
}

void deleteFileHandler(int fd)
{
    ThreadNotifier *tn = threadNotifier();
    for (size_t i = 0; i < tn->handlers.size(); i++) {
        if (tn->handlers[i].fd == fd) {
            tn->handlers.erase(tn->handlers.begin() + (long)i);
            return;
        }
    }
}

int fileEventProc(Tcl_Event *event, int flags)
{
    if (!(flags & TCL_FILE_EVENTS))
        return 0;
    FileHandler *h = findHandler(threadNotifier(), reinterpret_cast<FileEvent *>(event)->fd);
    if (!h)
        return 1;
    int mask = h->readymask & h->mask;
    h->readymask = 0;
    if (mask) {
        // the handler may create or delete handlers: nothing of h is used after the call
        Tcl_FileProc *proc = h->proc;
        ClientData clientdata = h->clientdata;
        proc(clientdata, mask);
    }
    return 1;
}

int pollTimeout(const Tcl_Time *time)
{
    if (!time)
        return -1;
    if (time->sec < 0 || (time->sec == 0 && time->usec <= 0))
        return 0;
    // rounded up: waking before a timer is due would only make the caller wait again
    long long ms = (long long)time->sec * 1000 + (time->usec + 999) / 1000;
    return ms > 0x7fffffff ? 0x7fffffff : (int)ms;
}

int waitForEvent(const Tcl_Time *time)
{
    ThreadNotifier *tn = threadNotifier();
    // nothing could ever end an endless wait: the event loop has no sources left
    if (!time && tn->handlers.empty())
        return -1;

    std::vector<pollfd> &fds = tn->pollfds;
    fds.clear();
    for (const FileHandler &h : tn->handlers) {
        short events = 0;
        if (h.mask & TCL_READABLE)
            events |= POLLIN;
        if (h.mask & TCL_WRITABLE)
            events |= POLLOUT;
        if (h.mask & TCL_EXCEPTION)
            events |= POLLPRI;
        fds.push_back(pollfd{h.fd, events, 0});
    }
    if (tn->wakeup[0] >= 0)
        fds.push_back(pollfd{tn->wakeup[0], POLLIN, 0});

    int n = poll(fds.data(), fds.size(), pollTimeout(time));
    if (n <= 0)
        return 0;  // timed out, or interrupted by a signal: the caller looks again

    size_t numhandlers = tn->handlers.size();
    if (tn->wakeup[0] >= 0 && (fds[numhandlers].revents & POLLIN)) {
        char buf[64];
        while (read(tn->wakeup[0], buf, sizeof(buf)) > 0) {
        }
    }
    for (size_t i = 0; i < numhandlers; i++) {
        short revents = fds[i].revents;
        if (!revents)
            continue;
        FileHandler &h = tn->handlers[i];
        int mask = 0;
        // as select() does: end of file and errors make a descriptor readable and writable
        const short failed = POLLHUP | POLLERR | POLLNVAL;
        if (revents & (POLLIN | failed))
            mask |= TCL_READABLE;
        if (revents & (POLLOUT | failed))
            mask |= TCL_WRITABLE;
        if (revents & POLLPRI)
            mask |= TCL_EXCEPTION;
        mask &= h.mask;
        if (!mask)
            continue;
        if (!h.readymask) {
            FileEvent *event = reinterpret_cast<FileEvent *>(Tcl_Alloc(sizeof(FileEvent)));
            event->header.proc = fileEventProc;
            event->header.nextPtr = nullptr;
            event->fd = h.fd;
            Tcl_QueueEvent(&event->header, TCL_QUEUE_TAIL);
        }
        h.readymask = mask;
    }
    return 1;
}

struct Installer {
    Installer() { install(); }
} installer;  // before anything in the process can start Tcl

}  // namespace

void install()
{
    if (isInstalled)
        return;
    Tcl_NotifierProcs procs;
    procs.setTimerProc = setTimer;
    procs.waitForEventProc = waitForEvent;
    procs.createFileHandlerProc = createFileHandler;
    procs.deleteFileHandlerProc = deleteFileHandler;
    procs.initNotifierProc = initNotifier;
    procs.finalizeNotifierProc = finalizeNotifier;
    procs.alertNotifierProc = alertNotifier;
    procs.serviceModeHookProc = serviceModeHook;
    Tcl_SetNotifier(&procs);
    isInstalled = true;
}

}  // namespace TkNotifier
