// zelvan's clocks as the tests of its waits set them, loaded with LD_PRELOAD.
// The time of day moves by an hour back on SIGUSR1 and forward on SIGUSR2, as time
// synchronisation or a user would set it; the monotonic clock is left alone.
// With CLOCK_SHIM_STEP_COST_US set, the monotonic clock is one of the shim's own, which makes
// the waits' arithmetic exact: it starts on a whole second, moves only by a wait for input
// (ppoll) that runs out, by exactly its timeout, or by the real time of one that ends early,
// and by that many microseconds for each colour allocation and query, whatever they really
// take.
#include <X11/Xlib.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t offset_hours = 0;

void set_back(int) {
  offset_hours = offset_hours - 1;
}

void set_forward(int) {
  offset_hours = offset_hours + 1;
}

constexpr int64_t nanoseconds_per_second = 1000000000;

// The shim's own monotonic clock, in nanoseconds, when in use; where it starts.
bool own_monotonic = false;
int64_t monotonic_now = 1000 * nanoseconds_per_second;
int64_t step_cost = 0;

__attribute__((constructor)) void install_handlers() {
  struct sigaction action = {};
  action.sa_handler = set_back;
  sigaction(SIGUSR1, &action, nullptr);
  action.sa_handler = set_forward;
  sigaction(SIGUSR2, &action, nullptr);
  if (const char *cost = getenv("CLOCK_SHIM_STEP_COST_US")) {
    own_monotonic = true;
    step_cost = atoll(cost) * 1000;
  }
}

int real_clock_gettime(clockid_t clock, timespec *now) {
  return static_cast<int>(syscall(SYS_clock_gettime, clock, now));
}

int64_t real_monotonic() {
  timespec now;
  real_clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * nanoseconds_per_second + now.tv_nsec;
}

bool is_time_of_day(clockid_t clock) {
  return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

template <typename Function>
Function real_function(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec *now) {
  if (own_monotonic && clock == CLOCK_MONOTONIC) {
    now->tv_sec = static_cast<time_t>(monotonic_now / nanoseconds_per_second);
    now->tv_nsec = static_cast<long>(monotonic_now % nanoseconds_per_second);
    return 0;
  }
  const int result = real_clock_gettime(clock, now);
  if (result == 0 && is_time_of_day(clock)) now->tv_sec += offset_hours * 3600;
  return result;
}

extern "C" int gettimeofday(timeval *now, void *) {
  timespec exact;
  const int result = clock_gettime(CLOCK_REALTIME, &exact);
  now->tv_sec = exact.tv_sec;
  now->tv_usec = exact.tv_nsec / 1000;
  return result;
}

extern "C" time_t time(time_t *now) {
  timespec exact;
  clock_gettime(CLOCK_REALTIME, &exact);
  if (now) *now = exact.tv_sec;
  return exact.tv_sec;
}

extern "C" int ppoll(pollfd *descriptors, nfds_t count, const timespec *timeout,
                     const sigset_t *mask) {
  using ppoll_function = int (*)(pollfd *, nfds_t, const timespec *, const sigset_t *);
  static const auto real = real_function<ppoll_function>("ppoll");
  const int64_t began = real_monotonic();
  const int result = real(descriptors, count, timeout, mask);
  if (own_monotonic) {
    if (result == 0 && timeout)
      monotonic_now +=
          static_cast<int64_t>(timeout->tv_sec) * nanoseconds_per_second + timeout->tv_nsec;
    else
      monotonic_now += real_monotonic() - began;
  }
  return result;
}

extern "C" Status XAllocColor(Display *display, Colormap colormap, XColor *colour) {
  using alloc_function = Status (*)(Display *, Colormap, XColor *);
  static const auto real = real_function<alloc_function>("XAllocColor");
  const Status result = real(display, colormap, colour);
  monotonic_now += step_cost;
  return result;
}

extern "C" int XQueryColor(Display *display, Colormap colormap, XColor *colour) {
  using query_function = int (*)(Display *, Colormap, XColor *);
  static const auto real = real_function<query_function>("XQueryColor");
  const int result = real(display, colormap, colour);
  monotonic_now += step_cost;
  return result;
}
