// The Xvfb launcher on its own: a server does not outlive the process that started it.
#include <gtest/gtest.h>

#include "x_server_launcher.h"

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A connection to a server that went away, given up but kept reachable (see below).
Display *given_up_display = nullptr;

// A child starts a server and dies without stopping it, as a crashing test or fuzz target
// would; the server must close the connection this process holds to it.
TEST(x_server_launcher, server_ends_with_the_process_that_started_it) {
  int report[2], go[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    close(go[1]);
    x_server server;
    if (!start_x_server(&server, {"-screen", "0", "64x64x24"})) _exit(1);
    dprintf(report[1], "%d %s\n", static_cast<int>(server.pid), server.display_name.c_str());
    char byte;
    while (read(go[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(report[1]);
  close(go[0]);
  FILE *reported = fdopen(report[0], "r");
  int server_pid = -1;
  char name[32] = "";
  ASSERT_EQ(fscanf(reported, "%d %31s", &server_pid, name), 2) << "no server started";
  fclose(reported);
  Display *display = XOpenDisplay(name);
  ASSERT_NE(display, nullptr) << name;

  close(go[1]); // the child exits
  waitpid(child, nullptr, 0);
  // Generous: the server only needs to handle one signal and close its clients.
  pollfd p = {ConnectionNumber(display), POLLIN, 0};
  int ready = poll(&p, 1, 20000);
  char byte;
  EXPECT_TRUE(ready == 1 && read(p.fd, &byte, 1) <= 0) << "the server outlived its parent";
  // The display is only given up: closing it would write to the lost connection. Kept
  // reachable, so that the leak check does not count the record as lost.
  close(p.fd);
  given_up_display = display;
  if (ready != 1) kill(server_pid, SIGTERM);
}

} // namespace
