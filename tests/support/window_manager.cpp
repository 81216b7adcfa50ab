// Starting, waiting for and stopping a window manager on a test's X server.
#include "window_manager.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <functional>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
  return remove(path);
}

bool manages_screen(Display *display, const char *ready_property) {
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  // Only one client at a time can select SubstructureRedirect on the root: the manager.
  if (!XGetWindowAttributes(display, root, &attributes) ||
      !(attributes.all_event_masks & SubstructureRedirectMask))
    return false;
  if (!ready_property) return true;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  XGetWindowProperty(display, root, XInternAtom(display, ready_property, False), 0, 0, False,
                     AnyPropertyType, &type, &format, &count, &after, &data);
  if (data) XFree(data);
  return type != None;
}

// Maps a window of its own and waits until the manager has put it into a frame. openbox
// drops the map requests that come while it starts, after it has taken the root's
// redirect, so the map is asked for again every retry_ms until one is served; a repeated
// request for a window being managed does no harm.
bool manages_new_window(Display *display, program_run *run, int timeout_ms) {
  constexpr int retry_ms = 200;
  Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  // A user-given place: twm and ctwm would otherwise ask the user where to put it.
  XSizeHints hints = {};
  hints.flags = USPosition | USSize;
  XSetWMNormalHints(display, probe, &hints);
  XClassHint class_hint = {const_cast<char *>("probe"), const_cast<char *>("ZelvanTestProbe")};
  XSetClassHint(display, probe, &class_hint);
  XSelectInput(display, probe, StructureNotifyMask);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool framed = false;
  while (!framed && !wait_program(run, 0) && std::chrono::steady_clock::now() < deadline) {
    XMapWindow(display, probe);
    XFlush(display);
    auto retry = std::chrono::steady_clock::now() + std::chrono::milliseconds(retry_ms);
    XEvent event;
    while (!(framed = XCheckTypedWindowEvent(display, probe, ReparentNotify, &event))) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      retry - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) break;
      pollfd p = {ConnectionNumber(display), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left));
    }
  }
  XSelectInput(display, probe, NoEventMask);
  XDestroyWindow(display, probe);
  XSync(display, False);
  // What the probe announced before its selection was dropped.
  XEvent event;
  while (XCheckWindowEvent(display, probe, StructureNotifyMask, &event)) {
  }
  return framed;
}

} // namespace

namespace {

// Starts the command with a clean environment and a private home of its own.
int launch_in_private_home(window_manager *manager, const std::string &display_name,
                           const std::vector<std::string> &command) {
  *manager = window_manager();
  const char *tmp = getenv("TMPDIR");
  std::string home = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvan-wm-XXXXXX";
  if (!mkdtemp(home.data())) {
    perror("window_manager: mkdtemp");
    return 0;
  }
  manager->home = home;
  program_run *run = &manager->run;
  run->stderr_fd = memfd_create("window-manager-stderr", MFD_CLOEXEC);
  if (run->stderr_fd < 0) {
    stop_window_manager(manager);
    return 0;
  }
  // Debian's window managers and desktop programs all live in /usr/bin.
  std::string path =
      command[0].find('/') == std::string::npos ? "/usr/bin/" + command[0] : command[0];
  // openbox writes its --debug output to standard output.
  if (!start_process(run, path, command,
                     {"DISPLAY=" + display_name, "HOME=" + home, "PATH=/usr/bin:/bin",
                      "XDG_CONFIG_HOME=" + home + "/.config", "XDG_RUNTIME_DIR=" + home},
                     run->stderr_fd, 1, home.c_str())) {
    stop_window_manager(manager);
    return 0;
  }
  return 1;
}

} // namespace

int start_desktop_program(window_manager *manager, const std::string &display_name,
                          const std::vector<std::string> &command,
                          const std::function<bool()> &ready, int timeout_ms) {
  if (!launch_in_private_home(manager, display_name, command)) return 0;
  program_run *run = &manager->run;
  if (wait_until([&] { return wait_program(run, 0) || ready(); }, timeout_ms) && !run->exited)
    return 1;
  fprintf(stderr, "window_manager: %s %s\n%s", command[0].c_str(),
          run->exited ? "ended before it was ready" : "was not ready in time",
          program_stderr(run).c_str());
  stop_window_manager(manager);
  return 0;
}

int start_window_manager(window_manager *manager, Display *display, const std::string &display_name,
                         const std::vector<std::string> &command, const char *ready_property,
                         int timeout_ms) {
  auto start = std::chrono::steady_clock::now();
  // A manager stopped just before is let go of by the server on its own time; until then a new
  // one would find the screen taken and end at once.
  if (!wait_until([&] { return !manages_screen(display, nullptr); }, timeout_ms)) {
    fprintf(stderr, "window_manager: another manager still holds the screen\n");
    return 0;
  }
  if (!start_desktop_program(
          manager, display_name, command, [&] { return manages_screen(display, ready_property); },
          timeout_ms))
    return 0;
  auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (manages_new_window(display, &manager->run, timeout_ms - static_cast<int>(spent.count())))
    return 1;
  fprintf(stderr, "window_manager: %s %s\n%s", command[0].c_str(),
          manager->run.exited ? "ended before it managed the screen"
                              : "did not manage the screen in time",
          program_stderr(&manager->run).c_str());
  stop_window_manager(manager);
  return 0;
}

int start_compositor(window_manager *manager, Display *display, const std::string &display_name,
                     const std::vector<std::string> &command, int timeout_ms) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  return start_desktop_program(
      manager, display_name, command,
      [&] { return XGetSelectionOwner(display, selection) != None; }, timeout_ms);
}

void stop_window_manager(window_manager *manager) {
  program_run *run = &manager->run;
  if (run->pid > 0 && !run->exited) {
    kill(run->pid, SIGTERM);
    // openbox, twm and ctwm end on SIGTERM at once; the bound keeps a stuck one from
    // holding up the suite.
    wait_program(run, 5000);
  }
  stop_program(run);
  if (run->stderr_fd >= 0) close(run->stderr_fd);
  run->stderr_fd = -1;
  if (!manager->home.empty()) nftw(manager->home.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
  manager->home.clear();
}
