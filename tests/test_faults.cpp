// zelvan against the faults of its surroundings, end to end: standard error closed or a full
// pipe nobody reads, floods of made-up events from several clients, a host that frees its
// window's colormap or goes with it, windows that another client destroys, a virtual root
// that goes, graphics contexts that cannot be had, and a keymap changed without the
// keyboard extension.
#include "x_server.h"

#include "picture.h"
#include "program.h"

#include "shell/shell.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// "At once": within a tenth of a second; the bound leaves room for a loaded machine.
constexpr int at_once_ms = 2000;

std::string hexadecimal(unsigned long value) {
  char text[32];
  snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

const char *environment_path(const char *name) {
  const char *path = getenv(name);
  return path && *path ? path : nullptr;
}

class faults_24 : public zelvan_suite<server_24> {
protected:
  static unsigned long black() { return BlackPixel(display(), DefaultScreen(display())); }

  void type_q() {
    XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), XK_q), True, CurrentTime);
    XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), XK_q), False, CurrentTime);
    XFlush(display());
  }

  // The window has the focus and the pointer, so that XTest's keys reach it.
  void focus() {
    ASSERT_TRUE(wait_until(
        [&] {
          XWindowAttributes attributes;
          return XGetWindowAttributes(display(), window, &attributes) &&
                 (attributes.all_event_masks & KeyPressMask);
        },
        start_ms));
    XSetInputFocus(display(), window, RevertToPointerRoot, CurrentTime);
    XWarpPointer(display(), None, window, 0, 0, 0, 0, 20, 20);
    XSync(display(), False);
  }

  // The figures go on: a new one within the bound. Without a delay they follow one another
  // too fast for two reads to agree.
  bool figures_go_on(int timeout_ms, bool settle = true) {
    const figure shown = find_figure(grab(display(), window), black());
    return watch(display(), window, black(), settle, timeout_ms,
                 [&](const figure &f, const picture &) { return !(f == shown); });
  }
};

// ---- Standard error ----------------------------------------------------------------------

// Closed, descriptor 2 would be taken by the connection, and a message written into it.
TEST_F(faults_24, standard_error_closed_neither_stops_nor_breaks_it) {
  // A start-up warning, then an unknown message: both written nowhere.
  ASSERT_NO_FATAL_FAILURE(start_zelvan({"-delay", "1", "-xrm", "*mono: maybe"}, {}, closed_stderr));
  ASSERT_NO_FATAL_FAILURE(focus());
  EXPECT_TRUE(figures_go_on(start_ms));
  send_client_message(display(), window, atom("ZELVAN_TEST_UNKNOWN"), 0);
  XFlush(display());
  EXPECT_TRUE(figures_go_on(start_ms));
  type_q();
  ASSERT_TRUE(wait_program(&run, at_once_ms));
  EXPECT_EQ(run.exit_status, 0);
}

// A pipe that nobody reads, already full.
int full_pipe(int *read_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const char block[4096] = {};
  while (write(fds[1], block, sizeof block) > 0) {
  }
  fcntl(fds[1], F_SETFL, 0);
  *read_end = fds[0];
  return fds[1];
}

TEST(fatal_messages, into_a_full_pipe_do_not_hold_up_the_end) {
  x_server server;
  ASSERT_TRUE(start_x_server(&server, config_24::args()));
  int read_end = -1;
  const int write_end = full_pipe(&read_end);
  ASSERT_GE(write_end, 0);
  program_run run;
  ASSERT_TRUE(start_program(&run, server.display_name, {"-delay", "30"}, {}, write_end));
  ASSERT_NE(wait_for_mapped_client(server.display, "Zelvan", start_ms), None);
  // The lost connection's message cannot be written: the program ends all the same.
  stop_x_server(&server);
  EXPECT_TRUE(wait_program(&run, at_once_ms));
  stop_program(&run);
  EXPECT_EQ(run.exit_status, 1);
  close(write_end);
  close(read_end);
}

// The report of a fatal X error, in process, into a full pipe: written or not, the end comes.
TEST_F(server_24, a_fatal_error_report_into_a_full_pipe_does_not_hold_up_the_end) {
  if (!app_name) app_name = "zelvan";
  int read_end = -1;
  const int write_end = full_pipe(&read_end);
  ASSERT_GE(write_end, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(write_end, 2);
    XErrorEvent error{};
    error.display = display();
    error.error_code = BadMatch;
    error.request_code = 70; // PolyFillRectangle
    on_x_error(display(), &error);
    _exit(0);
  }
  program_run run;
  run.pid = child;
  EXPECT_TRUE(wait_program(&run, at_once_ms)) << "the report waits for room in the pipe";
  stop_program(&run);
  EXPECT_EQ(run.exit_status, 255);
  close(write_end);
  close(read_end);
}

// ---- Floods ------------------------------------------------------------------------------

// Four clients send made-up events of one kind as fast as the server takes them.
class flooded : public faults_24, public ::testing::WithParamInterface<const char *> {};

TEST_P(flooded, memory_stays_flat_figures_keep_their_time_and_q_quits_at_once) {
  const char *flood = environment_path("ZELVAN_FLOOD");
  ASSERT_NE(flood, nullptr);
  // Long enough to show a growth of gigabytes, where the events used to pile up.
  const char *seconds_text = getenv("ZELVAN_FLOOD_SECONDS");
  const double seconds = seconds_text ? atof(seconds_text) : 3;
  const char *asan = getenv("ASAN_OPTIONS");
  // The sanitizers' quarantine keeps freed memory on purpose, and would count here.
  ASSERT_NO_FATAL_FAILURE(
      start_zelvan({"-delay", "1"},
                   {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":quarantine_size_mb=0"}));
  ASSERT_NO_FATAL_FAILURE(focus());
  ASSERT_TRUE(figures_go_on(start_ms));
  const long peak_before = process_status(run.pid, "VmHWM");
  std::vector<program_run> flooders(4);
  for (program_run &flooder : flooders)
    // At a lower priority: on a machine that has more work than cores the program must still
    // get its share to keep up; what it does then is what is tested.
    ASSERT_TRUE(start_process(
        &flooder, "/usr/bin/nice",
        {"nice", "-n", "10", flood, hexadecimal(window), GetParam(), std::to_string(seconds)},
        {"DISPLAY=" + display_name()}, 2, 0, nullptr));
  // Figures every second or so all along.
  const auto flood_end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<long>(seconds * 1000) - 300);
  int figures = 0;
  while (std::chrono::steady_clock::now() < flood_end)
    figures += figures_go_on(2000);
  EXPECT_GE(figures, static_cast<int>(seconds) - 1);
  const long peak_after = process_status(run.pid, "VmHWM");
  // q in the middle of the flood.
  const auto typed = std::chrono::steady_clock::now();
  type_q();
  EXPECT_TRUE(wait_program(&run, at_once_ms));
  const auto quit_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - typed)
                           .count();
  EXPECT_EQ(run.exit_status, 0);
  for (program_run &flooder : flooders) {
    wait_program(&flooder, static_cast<int>(seconds * 1000) + start_ms);
    stop_program(&flooder);
  }
  // Queued, the events took gigabytes within seconds. What stays is what XCB reads past at a
  // round trip, which grows with the time the machine's load keeps the program waiting: a
  // megabyte or so on a busy machine, none on an idle one.
  EXPECT_LE(peak_after - peak_before, 8 * 1024) << peak_before << " kB before";
  RecordProperty("peak_growth_kB", std::to_string(peak_after - peak_before));
  RecordProperty("quit_ms", std::to_string(quit_ms));
  RecordProperty("figures", std::to_string(figures));
}

INSTANTIATE_TEST_SUITE_P(kinds, flooded,
                         ::testing::Values("expose", "map", "destroy", "key", "button",
                                           "configure"));

// ---- A host's colormap -------------------------------------------------------------------

// A host window with a colormap of its own, on the default visual.
struct host_window_of_its_own {
  Display *display;
  Window window;
  Colormap colormap;
};

host_window_of_its_own map_host(Display *display) {
  host_window_of_its_own host{display, None, None};
  const int screen = DefaultScreen(display);
  host.colormap = XCreateColormap(display, RootWindow(display, screen),
                                  DefaultVisual(display, screen), AllocNone);
  XSetWindowAttributes settings = {};
  settings.colormap = host.colormap;
  settings.background_pixel = BlackPixel(display, screen);
  host.window =
      XCreateWindow(display, RootWindow(display, screen), 0, 0, 300, 300, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWColormap | CWBackPixel, &settings);
  XMapWindow(display, host.window);
  XSync(display, False);
  return host;
}

TEST_F(faults_24, a_host_that_frees_its_colormap_is_drawn_on_with_the_next_one) {
  const host_window_of_its_own host = map_host(display());
  window = host.window;
  ASSERT_TRUE(
      start_program(&run, display_name(), {"-delay", "1", "-window-id", hexadecimal(window)}));
  ASSERT_TRUE(figures_go_on(start_ms)) << program_stderr(&run);
  XFreeColormap(display(), host.colormap);
  XSync(display(), False);
  // The colour steps go on in the screen's default colormap, and so do the figures.
  EXPECT_TRUE(figures_go_on(start_ms));
  EXPECT_TRUE(figures_go_on(start_ms));
  EXPECT_TRUE(still_running()) << "exit status " << run.exit_status;
  EXPECT_EQ(program_stderr(&run), "");
  stop_program(&run);
  XDestroyWindow(display(), host.window);
  window = None;
}

// A host that ends takes its window and its colormap with it, in whatever order the server
// frees them: the program ends quietly every time.
void check_hosts_that_go_with_their_colormap(Display *d, const std::string &display_name,
                                             int runs) {
  for (int i = 0; i < runs; i++) {
    SCOPED_TRACE("run " + std::to_string(i));
    Display *host_display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(host_display, nullptr);
    const host_window_of_its_own host = map_host(host_display);
    program_run run;
    ASSERT_TRUE(start_program(&run, display_name, {"-window-id", hexadecimal(host.window)}));
    // Into the colour steps, at a moment of its own each time.
    ASSERT_TRUE(wait_until(
        [&] { return find_figure(grab(d, host.window), 0).count > 0 || wait_program(&run, 0); },
        start_ms));
    usleep(static_cast<useconds_t>(i % 20) * 1000);
    XCloseDisplay(host_display);
    EXPECT_TRUE(wait_program(&run, at_once_ms));
    stop_program(&run);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(program_stderr(&run), "");
    close(run.stderr_fd);
  }
}

TEST_F(server_24, hosts_that_go_with_their_colormap_end_it_quietly) {
  check_hosts_that_go_with_their_colormap(display(), display_name(), 100);
}

class hosts_8 : public server_8 {};
TEST_F(hosts_8, hosts_that_go_with_their_colormap_end_it_quietly) {
  check_hosts_that_go_with_their_colormap(display(), display_name(), 100);
}

// ---- Windows that go away ----------------------------------------------------------------

// Its own window destroyed by another client: the requests on their way fail on it before
// its DestroyNotify is read, most of all without a delay.
TEST_F(faults_24, its_own_window_destroyed_ends_it_quietly_at_any_delay) {
  for (const char *delay : {"0", "1"}) {
    SCOPED_TRACE(delay);
    ASSERT_NO_FATAL_FAILURE(start_zelvan({"-delay", delay}));
    ASSERT_TRUE(figures_go_on(start_ms, false));
    XDestroyWindow(display(), window);
    XSync(display(), False);
    EXPECT_TRUE(wait_program(&run, at_once_ms));
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(program_stderr(&run), "");
    window = None;
    finish();
  }
}

// A window manager that ends or restarts takes its virtual root with it: the program draws
// on in the virtual root that is there then, or on the real root.
TEST_F(faults_24, a_virtual_root_that_goes_gives_way_to_the_next_or_the_root) {
  Display *d = display();
  const Window root = DefaultRootWindow(d);
  const Atom vroot_atom = XInternAtom(d, "__SWM_VROOT", False);
  // A virtual root over the whole screen, and a child of the root that names it.
  auto make_virtual_root = [&](Window *marker) {
    const Window vroot = XCreateSimpleWindow(d, root, 0, 0, 640, 480, 0, 0, 0);
    XMapWindow(d, vroot);
    *marker = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    const long value = static_cast<long>(vroot);
    XChangeProperty(d, *marker, vroot_atom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&value), 1);
    XSync(d, False);
    return vroot;
  };
  for (bool next_one : {true, false}) {
    SCOPED_TRACE(next_one ? "a new virtual root" : "none");
    Window marker = None, next_marker = None;
    const Window vroot = make_virtual_root(&marker);
    ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "0"}));
    window = vroot;
    ASSERT_TRUE(figures_go_on(start_ms, false)) << program_stderr(&run);
    const Window next = next_one ? make_virtual_root(&next_marker) : root;
    XDestroyWindow(d, marker);
    XDestroyWindow(d, vroot);
    XSync(d, False);
    window = next;
    EXPECT_TRUE(figures_go_on(start_ms, false)) << "no figure in the window that took its place";
    EXPECT_TRUE(still_running()) << "exit status " << run.exit_status << "\n"
                                 << program_stderr(&run);
    EXPECT_EQ(program_stderr(&run), "");
    stop_program(&run);
    close(run.stderr_fd);
    run = program_run();
    window = None;
    if (next_one) {
      XDestroyWindow(d, next_marker);
      XDestroyWindow(d, next);
    }
    XSetWindowBackgroundPixmap(d, root, None);
    XClearWindow(d, root);
    XSync(d, False);
  }
}

// ---- Allocations that fail ---------------------------------------------------------------

TEST_F(faults_24, no_graphics_context_is_no_more_memory) {
  const char *shim = environment_path("ZELVAN_GC_SHIM");
  ASSERT_NE(shim, nullptr);
  // A window of its own draws its icon first; the root goes straight to the figure.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, std::vector<std::string>{"-root"}}) {
    SCOPED_TRACE(args.empty() ? "own window" : "root");
    program_run run_here;
    ASSERT_TRUE(
        start_program(&run_here, display_name(), args, {std::string("LD_PRELOAD=") + shim}));
    ASSERT_TRUE(wait_program(&run_here, start_ms));
    EXPECT_EQ(run_here.signal, 0);
    EXPECT_EQ(run_here.exit_status, 1);
    EXPECT_EQ(program_stderr(&run_here), "No more memory\n");
    close(run_here.stderr_fd);
  }
  XSetWindowBackgroundPixmap(display(), DefaultRootWindow(display()), None);
  XClearWindow(display(), DefaultRootWindow(display()));
}

// ---- The keyboard ------------------------------------------------------------------------

// Without the keyboard extension Xlib keeps the keymap it read, until told to read it again.
TEST_F(faults_24, a_keymap_changed_without_the_keyboard_extension_is_followed) {
  ASSERT_NO_FATAL_FAILURE(start_zelvan({"-delay", "30"}, {"XKB_DISABLE=1"}));
  ASSERT_NO_FATAL_FAILURE(focus());
  // A key pressed first makes Xlib read the keymap, which it then keeps.
  const KeyCode key = XKeysymToKeycode(display(), XK_a);
  XTestFakeKeyEvent(display(), key, True, CurrentTime);
  XTestFakeKeyEvent(display(), key, False, CurrentTime);
  send_client_message(display(), window, atom("ZELVAN_TEST_FIRST"), 0);
  XSync(display(), False);
  ASSERT_TRUE(stderr_shows("ZELVAN_TEST_FIRST"));
  ASSERT_TRUE(still_running());
  // The key that gave a now gives q, as xmodmap -e 'keycode N = q' makes it.
  int per_code = 0;
  KeySym *before = XGetKeyboardMapping(display(), key, 1, &per_code);
  std::vector<KeySym> kept(before, before + per_code);
  XFree(before);
  std::vector<KeySym> q(static_cast<size_t>(per_code), NoSymbol);
  q[0] = XK_q;
  XChangeKeyboardMapping(display(), key, per_code, q.data(), 1);
  // Once the mark's report shows, the mapping's notice has been read.
  send_client_message(display(), window, atom("ZELVAN_TEST_MARK"), 0);
  XSync(display(), False);
  EXPECT_TRUE(stderr_shows("ZELVAN_TEST_MARK"));
  XTestFakeKeyEvent(display(), key, True, CurrentTime);
  XTestFakeKeyEvent(display(), key, False, CurrentTime);
  XFlush(display());
  EXPECT_TRUE(wait_program(&run, at_once_ms)) << "the key still rings the bell";
  EXPECT_EQ(run.exit_status, 0);
  XChangeKeyboardMapping(display(), key, per_code, kept.data(), 1);
  XSync(display(), False);
}

} // namespace
