// Sub-second sleeps and the wait for input on a descriptor, measured on the monotonic clock.
#include "x_server.h"

#include "support/support.h"

#include <unistd.h>

namespace {

constexpr int64_t millisecond = 1000000;

TEST(microsecond_delay, splits_count_into_seconds_and_microseconds) {
  struct split_case {
    uint32_t count;
    long seconds;
    long microseconds;
  };
  const split_case cases[] = {
      {0, 0, 0},       {20000, 0, 20000},           {2500000, 2, 500000},
      {1000000, 1, 0}, {4294967295u, 4294, 967295},
  };
  for (const split_case &c : cases) {
    long seconds = -1, microseconds = -1;
    split_microseconds(c.count, &seconds, &microseconds);
    EXPECT_EQ(seconds, c.seconds) << c.count;
    EXPECT_EQ(microseconds, c.microseconds) << c.count;
  }
}

// Nothing interrupts these sleeps, so neither may end before its time.
TEST(microsecond_delay, sleeps_at_least_the_count) {
  for (uint32_t count : {0u, 20000u, 50000u}) {
    const int64_t begin = monotonic_nanoseconds();
    sleep_microseconds(count);
    EXPECT_GE(monotonic_nanoseconds() - begin, int64_t{count} * 1000) << count;
  }
}

TEST(input_wait, ends_at_the_deadline_or_on_input) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Nothing to read: the whole wait, and at once for a deadline already gone.
  int64_t begin = monotonic_nanoseconds();
  EXPECT_EQ(wait_for_input(fds[0], begin + 30 * millisecond, nullptr), 0);
  EXPECT_GE(monotonic_nanoseconds() - begin, 30 * millisecond);
  EXPECT_EQ(wait_for_input(fds[0], begin, nullptr), 0);
  // Input, and later the writer gone, end a long wait at once.
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  begin = monotonic_nanoseconds();
  EXPECT_EQ(wait_for_input(fds[0], begin + 10000 * millisecond, nullptr), 1);
  char c;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  close(fds[1]);
  EXPECT_EQ(wait_for_input(fds[0], begin + 10000 * millisecond, nullptr), 1);
  EXPECT_LT(monotonic_nanoseconds() - begin, 5000 * millisecond);
  close(fds[0]);
}

} // namespace
