// zelvan against the faults of its surroundings, end to end: standard error closed or a full
// pipe nobody reads, a host that frees its window's colormap or goes with it, windows that another
// client destroys, a virtual root that goes, graphics contexts that cannot be had, and a keymap
// changed without the keyboard extension.
#include "x_server.h"

#include "picture.h"
#include "program.h"

#include "shell/shell.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using faults_24 = zelvan_suite<server_24>;

// ---- Standard error ----------------------------------------------------------------------

// Closed, descriptor 2 would be taken by the connection, and a message written into it.
TEST_F(faults_24, standard_error_closed_neither_stops_nor_breaks_it) {
  // A start-up warning, then an unknown message: both written nowhere.
  ASSERT_NO_FATAL_FAILURE(start_zelvan({"-delay", "1", "-xrm", "*mono: maybe"}, {}, closed_stderr));
  take_focus(display(), window);
  EXPECT_TRUE(next_figure_shown(display(), window, start_ms));
  send_client_message(display(), window, atom("ZELVAN_TEST_UNKNOWN"), 0);
  XFlush(display());
  EXPECT_TRUE(next_figure_shown(display(), window, start_ms));
  type_key(display(), NoSymbol, XK_q);
  ASSERT_TRUE(wait_program(&run, at_once_ms));
  EXPECT_EQ(run.exit_status, 0);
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
  ASSERT_TRUE(next_figure_shown(display(), window, start_ms)) << program_stderr(&run);
  XFreeColormap(display(), host.colormap);
  XSync(display(), False);
  // The colour steps go on in the screen's default colormap, and so do the figures.
  EXPECT_TRUE(next_figure_shown(display(), window, start_ms));
  EXPECT_TRUE(next_figure_shown(display(), window, start_ms));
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
    ASSERT_TRUE(next_figure_shown(display(), window, start_ms, false));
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
  // A virtual root over the whole screen, in a colour of its own that the program's black
  // background covers, and a child of the root that names it.
  auto make_virtual_root = [&](Window *marker) {
    const Window vroot = XCreateSimpleWindow(d, root, 0, 0, 640, 480, 0, 0, 0x336699);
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
    ASSERT_TRUE(next_figure_shown(display(), window, start_ms, false)) << program_stderr(&run);
    const Window next = next_one ? make_virtual_root(&next_marker) : root;
    XDestroyWindow(d, marker);
    XDestroyWindow(d, vroot);
    XSync(d, False);
    window = next;
    EXPECT_TRUE(next_figure_shown(display(), window, start_ms, false))
        << "no figure in the window that took its place";
    EXPECT_TRUE(wait_until(
        [&] {
          const figure f = find_figure(grab(d, window), BlackPixel(d, DefaultScreen(d)));
          return f.count > 0 &&
                 std::all_of(f.colours.begin(), f.colours.end(),
                             [&](unsigned long p) { return is_red_shade(colour_of(d, p)); });
        },
        start_ms))
        << "the figure is not on the program's background there";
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

// Root mode gives the root back on this end too: its wallpaper shows again. A server that
// stops answering just then holds the end up only for a moment, and shows the wallpaper once
// it runs on.
TEST_F(faults_24, no_graphics_context_is_no_more_memory) {
  const std::string shim = built_file("tests/libgc_shim.so");
  Display *d = display();
  const Window root = DefaultRootWindow(d);
  const Pixmap wallpaper = XCreatePixmap(d, root, 8, 8, DefaultDepth(d, 0));
  GC gc = XCreateGC(d, wallpaper, 0, nullptr);
  XSetForeground(d, gc, 0x336699);
  XFillRectangle(d, wallpaper, gc, 0, 0, 8, 8);
  XFreeGC(d, gc);
  const Atom named = XInternAtom(d, "_XROOTPMAP_ID", False);
  XChangeProperty(d, root, named, XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(&wallpaper), 1);
  XSetWindowBackgroundPixmap(d, root, wallpaper);
  XClearWindow(d, root);
  XSync(d, False);
  const picture before = grab(d, root);
  // The program gives itself 0.7 s for an end held up by its server.
  constexpr int held_up_bound_ms = 2000;
  const struct {
    const char *name;
    std::vector<std::string> args; // a window of its own draws its icon first; the root does not
    bool server_stops;
  } cases[] = {
      {"own window", {}, false},
      {"root", {"-root"}, false},
      {"root, the server stopped", {"-root"}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> environment = {"LD_PRELOAD=" + shim};
    if (c.server_stops) environment.push_back("GC_SHIM_STOP_PID=" + std::to_string(server.pid));
    program_run run_here;
    ASSERT_TRUE(start_program(&run_here, display_name(), c.args, environment));
    const bool ended = wait_program(&run_here, c.server_stops ? held_up_bound_ms : start_ms);
    if (c.server_stops) kill(server.pid, SIGCONT);
    ASSERT_TRUE(ended) << "still running";
    EXPECT_EQ(run_here.signal, 0);
    EXPECT_EQ(run_here.exit_status, 1);
    EXPECT_EQ(program_stderr(&run_here), "No more memory\n");
    // Applied by the server once it runs on, on its own time.
    EXPECT_TRUE(wait_until([&] { return grab(d, root).pixels == before.pixels; }, start_ms))
        << "the root was not given back";
    close(run_here.stderr_fd);
  }
  XDeleteProperty(d, root, named);
  XSetWindowBackgroundPixmap(d, root, None);
  XClearWindow(d, root);
  XFreePixmap(d, wallpaper);
}

// ---- The keyboard ------------------------------------------------------------------------

// Without the keyboard extension Xlib keeps the keymap it read, until told to read it again.
TEST_F(faults_24, a_keymap_changed_without_the_keyboard_extension_is_followed) {
  ASSERT_NO_FATAL_FAILURE(start_zelvan({"-delay", "30"}, {"XKB_DISABLE=1"}));
  take_focus(display(), window);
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
