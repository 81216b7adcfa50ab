// Messages on standard error: at most what a pipe takes whole, written at once or not at all,
// and never a wait on a pipe that nobody empties.
#include <gtest/gtest.h>

#include "support/support.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Fills the pipe through a description of its own, so that the writer's stays blocking, and
// then makes room for exactly one pipe's worth.
void leave_room_for_one_write(int read_end, int write_end) {
  const int filler =
      open(("/proc/self/fd/" + std::to_string(write_end)).c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  char block[PIPE_BUF] = {};
  while (write(filler, block, sizeof block) > 0 || errno == EINTR) {
  }
  close(filler);
  ASSERT_EQ(read(read_end, block, sizeof block), static_cast<ssize_t>(sizeof block));
}

// A child writes a text twice the pipe's worth, then another, on standard error: the first is
// cut to one pipe's worth, the second finds the pipe full and is dropped, and neither waits.
TEST(report, writes_a_pipe_s_worth_at_most_and_never_waits) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_NO_FATAL_FAILURE(leave_room_for_one_write(fds[0], fds[1]));
  const std::string text(2 * PIPE_BUF, 'x');
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(fds[1], STDERR_FILENO);
    report_text(text.data(), text.size());
    report_text("more", 4);
    _exit(0);
  }
  close(fds[1]);
  // Both writes come at once; a child still writing after five seconds waits on the pipe.
  int status = -1, ended = 0;
  for (int tries = 0; tries < 500 && !ended; tries++) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) poll(nullptr, 0, 10);
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(ended) << "the child waits on a full pipe";
  // What was in the pipe before, then what the child wrote.
  std::string read_back;
  char buffer[PIPE_BUF];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
    read_back.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  const size_t written = read_back.size() - read_back.find('x');
  EXPECT_EQ(read_back.find('x') == std::string::npos ? 0 : written, static_cast<size_t>(PIPE_BUF));
  EXPECT_EQ(read_back.find("more"), std::string::npos);
}

} // namespace
