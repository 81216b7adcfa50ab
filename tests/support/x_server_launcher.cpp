// Starting and stopping private X servers: Xvfb, and Xephyr in a window of another server.
#include "x_server_launcher.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads the display number that Xvfb writes once it is ready, or -1.
int read_display_number(int fd, int timeout_ms) {
  std::string text;
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return -1;
    char buffer[32];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    text.append(buffer, static_cast<size_t>(n));
    if (text.find('\n') != std::string::npos) return atoi(text.c_str());
  }
}

// Starts program (Xvfb, Xephyr) with the arguments; host, unless null, is the display that
// it opens its window on.
int start_server(x_server *server, const char *program, const char *host,
                 const std::vector<std::string> &screen_args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return 0;
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    // The server ends with its parent, also when that dies without stopping it (a test
    // that crashes, a fuzz target's finding).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    // The write end must survive exec: move it to a descriptor without close-on-exec.
    int out = dup(fds[1]);
    std::vector<std::string> words = {program,     "-displayfd", std::to_string(out),
                                      "-nolisten", "tcp",        "-noreset"};
    if (host) setenv("DISPLAY", host, 1);
    words.insert(words.end(), screen_args.begin(), screen_args.end());
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (auto &w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    execvp(program, argv.data());
    _exit(127);
  }
  close(fds[1]);
  int number = read_display_number(fds[0], 20000);
  close(fds[0]);
  if (number < 0) {
    fprintf(stderr, "x_server: %s did not start\n", program);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 0;
  }
  server->pid = pid;
  server->display_name = ":" + std::to_string(number);
  server->display = XOpenDisplay(server->display_name.c_str());
  if (!server->display) {
    fprintf(stderr, "x_server: cannot open %s\n", server->display_name.c_str());
    stop_x_server(server);
    return 0;
  }
  return 1;
}

} // namespace

int start_x_server(x_server *server, const std::vector<std::string> &screen_args) {
  return start_server(server, "Xvfb", nullptr, screen_args);
}

int start_nested_x_server(x_server *server, const std::string &host,
                          const std::vector<std::string> &args) {
  return start_server(server, "Xephyr", host.c_str(), args);
}

void stop_x_server(x_server *server) {
  if (server->display) XCloseDisplay(server->display);
  server->display = nullptr;
  if (server->pid > 0) {
    kill(server->pid, SIGTERM);
    // A server that hangs on its way out must not hang the test: five seconds, then SIGKILL.
    int ended = 0;
    for (int tries = 0; tries < 500 && !ended; tries++) {
      ended = waitpid(server->pid, nullptr, WNOHANG) == server->pid;
      if (!ended) poll(nullptr, 0, 10);
    }
    if (!ended) {
      fprintf(stderr, "x_server: %s did not end on SIGTERM\n", server->display_name.c_str());
      kill(server->pid, SIGKILL);
      waitpid(server->pid, nullptr, 0);
    }
  }
  server->pid = -1;
  server->display_name.clear();
}
