// The few operating-system services the transports need beyond the C++
// library: error texts, sleeping, and waking up when a directory changes.
// POSIX (Linux) implementation.
#ifndef CORVEX_PARSIM_PARSIMPLATFORM_H
#define CORVEX_PARSIM_PARSIMPLATFORM_H

#include <string>

namespace parsimplatform {

// The system's description of an errno value.
std::string errorText(int err);

void sleepMillis(int ms);

// Milliseconds on a monotonic clock.
long long nowMillis();

/**
 * Wakes a waiting reader when a file appears in a directory (inotify), so
 * that a wait of up to ms milliseconds ends early. Where the directory cannot
 * be watched (or changes come from another host, as on a network file
 * system), wait() just sleeps.
 */
class DirectoryWatch
{
  private:
    int fd = -1;

  public:
    DirectoryWatch() = default;
    DirectoryWatch(const DirectoryWatch &) = delete;
    DirectoryWatch &operator=(const DirectoryWatch &) = delete;
    ~DirectoryWatch();
    void watch(const std::string &dir);
    void close();
    void wait(int ms);
};

}  // namespace parsimplatform

#endif
