// Speed of one figure (seven fills, through to the server's reply) and of one colour step,
// on a private Xvfb started for the run.
#include <benchmark/benchmark.h>

#include "hack/hack.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t server_pid = -1;
Display *display = nullptr;

// Starts Xvfb on a display number of its own choosing and returns that number, or -1.
int start_server() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  server_pid = fork();
  if (server_pid < 0) return -1;
  if (server_pid == 0) {
    std::string out = std::to_string(dup(fds[1]));
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", out.c_str(), "-nolisten", "tcp", "-noreset", "-screen",
           "0", "640x480x24", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  while (text.find('\n') == std::string::npos) {
    pollfd p = {fds[0], POLLIN, 0};
    int ready = poll(&p, 1, 20000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[32];
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  return text.find('\n') == std::string::npos ? -1 : atoi(text.c_str());
}

void stop_server() {
  if (display) XCloseDisplay(display);
  if (server_pid > 0) {
    kill(server_pid, SIGTERM);
    waitpid(server_pid, nullptr, 0);
  }
}

GC make_gc(Drawable drawable, unsigned long foreground) {
  XGCValues values;
  values.foreground = foreground;
  return XCreateGC(display, drawable, GCForeground, &values);
}

void bm_draw_figure(benchmark::State &state) {
  int size = static_cast<int>(state.range(0));
  Pixmap canvas = XCreatePixmap(display, RootWindow(display, 0), 640, 480, 24);
  GC draw_gc = make_gc(canvas, 0xff0000);
  GC erase_gc = make_gc(canvas, 0x000000);
  for ([[maybe_unused]] auto _ : state) {
    draw_figure(display, canvas, draw_gc, erase_gc, 0, 10, size, size);
    XSync(display, False);
  }
  XFreeGC(display, draw_gc);
  XFreeGC(display, erase_gc);
  XFreePixmap(display, canvas);
}
BENCHMARK(bm_draw_figure)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

void bm_colour_step(benchmark::State &state) {
  Colormap colormap = DefaultColormap(display, 0);
  GC draw_gc = make_gc(RootWindow(display, 0), 0);
  XColor current = {};
  current.red = 65535;
  XAllocColor(display, colormap, &current);
  current.red = 65535;
  current.green = current.blue = 0;
  int owned = 1;
  double step = 0.005;
  for ([[maybe_unused]] auto _ : state)
    colour_step(display, colormap, draw_gc, &current, &step, &owned);
  XSync(display, False);
  XFreeGC(display, draw_gc);
}
BENCHMARK(bm_colour_step)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
  int number = start_server();
  if (number < 0) {
    fprintf(stderr, "bench_figure: Xvfb did not start\n");
    stop_server();
    return 1;
  }
  display = XOpenDisplay((":" + std::to_string(number)).c_str());
  if (!display) {
    fprintf(stderr, "bench_figure: cannot open the display\n");
    stop_server();
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  stop_server();
  return 0;
}
