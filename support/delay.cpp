// Sub-second sleeps for the colour steps of the animation loop.
#include "support/support.h"

#include <sys/select.h>

timeval split_microseconds(uint32_t count) {
  timeval timeout;
  timeout.tv_sec = static_cast<time_t>(count / 1000000u);
  timeout.tv_usec = static_cast<suseconds_t>(count % 1000000u);
  return timeout;
}

void sleep_microseconds(uint32_t count) {
  timeval timeout = split_microseconds(count);
  // A wait cut short by a signal is acceptable: the delay is best effort.
  select(0, nullptr, nullptr, nullptr, &timeout);
}
