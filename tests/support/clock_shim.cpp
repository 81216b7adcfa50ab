// Sets zelvan's time of day back or forward, as time synchronisation or a user would, for
// the tests of its waits: loaded with LD_PRELOAD, it moves the clocks of the day by an hour
// back on SIGUSR1 and forward on SIGUSR2. The monotonic clock is left alone.
#include <csignal>
#include <ctime>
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

__attribute__((constructor)) void install_handlers() {
  struct sigaction action = {};
  action.sa_handler = set_back;
  sigaction(SIGUSR1, &action, nullptr);
  action.sa_handler = set_forward;
  sigaction(SIGUSR2, &action, nullptr);
}

int real_clock_gettime(clockid_t clock, timespec *now) {
  return static_cast<int>(syscall(SYS_clock_gettime, clock, now));
}

bool is_time_of_day(clockid_t clock) {
  return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec *now) {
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
