// The split of a microsecond count into the select timeout.
#include "x_server.h"

#include "support/support.h"

namespace {

TEST(microsecond_delay, splits_count_into_seconds_and_microseconds) {
  struct split_case {
    uint32_t count;
    long seconds;
    long microseconds;
  };
  // Exactly 1000000 must carry into the seconds, as tv_usec has to stay below a million;
  // 4294967295, the largest uint32_t, leaves 967295 after 4294 seconds.
  const split_case cases[] = {
      {0, 0, 0},       {20000, 0, 20000},           {2500000, 2, 500000},
      {1000000, 1, 0}, {4294967295u, 4294, 967295},
  };
  for (const split_case &c : cases) {
    timeval timeout = split_microseconds(c.count);
    EXPECT_EQ(timeout.tv_sec, c.seconds) << c.count;
    EXPECT_EQ(timeout.tv_usec, c.microseconds) << c.count;
  }
}

// Nothing is asserted: the test passes once the call comes back.
TEST(microsecond_delay, zero_returns) {
  sleep_microseconds(0);
}

} // namespace
