/*
 * Wraps strerror_r, the steady clock and inotify. A DirectoryWatch owns at most one descriptor; if
 * setting up the watch fails, it goes back to -1, and wait() then sleeps.
 */
#include "parsim/parsimplatform.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace parsimplatform {

std::string errorText(int err)
{
    char buf[256];
    // GNU strerror_r may return a static string instead of filling buf
    const char *s = strerror_r(err, buf, sizeof(buf));
    return s ? s : "unknown error";
}

void sleepMillis(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

long long nowMillis()
{
    using namespace std::chrono;
    // The steady clock's epoch is arbitrary, so only differences between two results mean
    // anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

DirectoryWatch::~DirectoryWatch()
{
    close();
}

void DirectoryWatch::watch(const std::string &dir)
{
    close();
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    if (inotify_add_watch(fd, dir.empty() ? "." : dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE) < 0)
        close();
}

void DirectoryWatch::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void DirectoryWatch::wait(int ms)
{
    if (fd < 0) {
        sleepMillis(ms);
        return;
    }
    struct pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, ms) > 0) {
        char events[4096];
        // Unread events would make the next poll() return at once; the non-blocking descriptor
        // ends this loop when the queue is empty.
        while (::read(fd, events, sizeof(events)) > 0)
            ;
    }
}

}  // namespace parsimplatform
