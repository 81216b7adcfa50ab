// Start-up time for bench/measure.sh: watches the root of $DISPLAY for new top-level windows,
// runs the command and prints the microseconds from its exec to the MapNotify of its first
// top-level window, then stops it.
// Usage: map_watch COMMAND [ARGUMENTS...]
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int timeout_ms = 30000;

int64_t now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void stop(pid_t child) {
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: map_watch COMMAND [ARGUMENTS...]\n");
    return 2;
  }
  Display *display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "map_watch: cannot open the display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  // The selection must be in force before the command can map anything.
  XSync(display, False);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return 1;
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    // Standard output carries only the measurement: the command's output goes to stderr.
    dup2(2, 1);
    // The clock starts in the child, just before exec, so fork's cost is left out.
    int64_t start = now_us();
    if (write(fds[1], &start, sizeof start) != sizeof start) _exit(126);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  close(fds[1]);
  int64_t start = 0;
  ssize_t got;
  do
    got = read(fds[0], &start, sizeof start);
  while (got < 0 && errno == EINTR);
  close(fds[0]);
  if (got != sizeof start) {
    fprintf(stderr, "map_watch: %s did not start\n", argv[1]);
    stop(child);
    return 1;
  }

  int64_t deadline = now_us() + timeout_ms * int64_t{1000};
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && event.xmap.event == root) {
        int64_t mapped = now_us();
        printf("%lld\n", static_cast<long long>(mapped - start));
        stop(child);
        XCloseDisplay(display);
        return 0;
      }
    }
    int status;
    if (waitpid(child, &status, WNOHANG) == child) {
      fprintf(stderr, "map_watch: %s ended before mapping a window\n", argv[1]);
      return 1;
    }
    int64_t left = deadline - now_us();
    if (left <= 0) {
      fprintf(stderr, "map_watch: no window from %s in %d s\n", argv[1], timeout_ms / 1000);
      stop(child);
      return 1;
    }
    // Short polls so that a command that ends without a window is noticed.
    pollfd p = {ConnectionNumber(display), POLLIN, 0};
    poll(&p, 1, left < 100000 ? static_cast<int>(left / 1000) + 1 : 100);
  }
}
