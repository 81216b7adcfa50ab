// The monotonic clock that the animation loop's waits are measured on and the wait for input on
// a descriptor that those waits are made of; and a plain sub-second sleep for other hacks.
#include "support/support.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/select.h>
#include <sys/time.h>

namespace {

constexpr int64_t nanoseconds_per_second = 1000000000;

} // namespace

void split_microseconds(uint32_t count, long *seconds, long *microseconds) {
  *seconds = static_cast<long>(count / 1000000u);
  *microseconds = static_cast<long>(count % 1000000u);
}

void sleep_microseconds(uint32_t count) {
  long seconds = 0, microseconds = 0;
  split_microseconds(count, &seconds, &microseconds);
  timeval timeout;
  timeout.tv_sec = static_cast<time_t>(seconds);
  timeout.tv_usec = static_cast<suseconds_t>(microseconds);
  // A wait cut short by a signal is acceptable: the delay is best effort.
  select(0, nullptr, nullptr, nullptr, &timeout);
}

int64_t monotonic_nanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * nanoseconds_per_second + now.tv_nsec;
}

bool wait_for_input(int fd, int64_t deadline, const sigset_t *mask, int other_fd) {
  for (;;) {
    const int64_t left = deadline - monotonic_nanoseconds();
    if (left <= 0) return false;
    timespec timeout;
    timeout.tv_sec = static_cast<time_t>(left / nanoseconds_per_second);
    timeout.tv_nsec = static_cast<long>(left % nanoseconds_per_second);
    pollfd descriptors[] = {{fd, POLLIN, 0}, {other_fd, POLLIN, 0}};
    const int ready = ppoll(descriptors, other_fd < 0 ? 1 : 2,
                            deadline == no_deadline ? nullptr : &timeout, mask);
    // A hang-up or an error counts as input: reading it is how the caller learns of it. So
    // does a signal let through by mask, whose handler has left word for the caller.
    if (ready > 0) return true;
    if (ready < 0 && (errno != EINTR || mask)) return true;
  }
}
