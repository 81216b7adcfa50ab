// How root mode and a window handed over by id end, end to end: only when they are killed.
// Made-up close requests and quit keys, sent where the program would read them (the root, the
// window that stands in for it, a host window), change nothing; a stop signal ends the program
// by that signal, within moments also while its X server does not answer, giving the root back
// whenever the server answers again: the requests that give it back are on their way before
// anything is asked. Its connection killed by another client, it gives the root back over a
// connection of its own.
#include "x_server.h"

#include "picture.h"
#include "program.h"
#include "window_manager.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>
#include <X11/keysym.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Starting zelvan or a compositor and the first figure: well under a second when idle;
// generous for a loaded machine and the sanitizer build.
constexpr int start_bound_ms = 10000;

const std::vector<std::string> picom = {"picom", "--backend", "xrender", "--config", "/dev/null"};

class root_ends : public x_server_suite<config_24> {
protected:
  program_run run;
  window_manager compositor;
  Window host = None;

  static Display *d() { return display(); }
  static Window root() { return DefaultRootWindow(d()); }
  static unsigned long black() { return BlackPixel(d(), DefaultScreen(d())); }

  void TearDown() override {
    if (run.pid > 0) stop_program(&run);
    if (run.stderr_fd >= 0) close(run.stderr_fd);
    run = program_run();
    stop_window_manager(&compositor);
    if (host != None) XDestroyWindow(d(), host);
    host = None;
    XSetWindowBackgroundPixmap(d(), root(), None);
    XClearWindow(d(), root());
    XSync(d(), False);
  }

  // What a hostile client sends where zelvan selects events: the close request and a q key,
  // with event masks that reach it on the root (which it watches for its properties and
  // structure) and on a host (structure), and to the creator of its own windows.
  void send_quit_requests(Window window, long mask) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d(), window, False, mask, &event);
    XEvent key = {};
    key.xkey.type = KeyPress;
    key.xkey.window = window;
    key.xkey.root = root();
    key.xkey.same_screen = True;
    key.xkey.keycode = XKeysymToKeycode(d(), XK_q);
    XSendEvent(d(), window, False, mask, &key);
    XSync(d(), False);
  }

  // The drawing goes on: two figures after the requests, each drawn after zelvan read them.
  void expect_it_goes_on(Window drawn) {
    for (int i = 0; i < 2; i++)
      EXPECT_TRUE(next_figure_shown(d(), drawn, start_bound_ms, false)) << program_stderr(&run);
    EXPECT_FALSE(wait_program(&run, 0)) << "ended with status " << run.exit_status;
  }
};

TEST_F(root_ends, made_up_close_requests_and_keys_change_nothing) {
  // On the root itself.
  ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "0"}));
  ASSERT_GT(wait_for_figure(d(), root(), black(), false, start_bound_ms).count, 0);
  for (long mask : {NoEventMask, PropertyChangeMask, StructureNotifyMask, SubstructureNotifyMask})
    send_quit_requests(root(), mask);
  ASSERT_NO_FATAL_FAILURE(expect_it_goes_on(root()));
  stop_program(&run);
  close(run.stderr_fd);
  run = program_run();

  // In the window that stands in for the root under a compositor.
  ASSERT_TRUE(start_compositor(&compositor, d(), display_name(), picom, start_bound_ms));
  ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "0"}));
  Window stand_in = None;
  ASSERT_TRUE(wait_until([&] { return (stand_in = find_client_below(d(), root(), "Zelvan")); },
                         start_bound_ms));
  ASSERT_GT(wait_for_figure(d(), stand_in, black(), false, start_bound_ms).count, 0);
  send_quit_requests(stand_in, NoEventMask);
  send_quit_requests(stand_in, StructureNotifyMask);
  ASSERT_NO_FATAL_FAILURE(expect_it_goes_on(stand_in));
  stop_program(&run);
  close(run.stderr_fd);
  run = program_run();
  stop_window_manager(&compositor);

  // In a window handed over by id.
  host = XCreateSimpleWindow(d(), root(), 0, 0, 300, 300, 0, 0, 0);
  XMapWindow(d(), host);
  XSync(d(), False);
  ASSERT_TRUE(
      start_program(&run, display_name(), {"-delay", "0", "-window-id", hexadecimal(host)}));
  ASSERT_GT(wait_for_figure(d(), host, black(), false, start_bound_ms).count, 0);
  send_quit_requests(host, StructureNotifyMask);
  ASSERT_NO_FATAL_FAILURE(expect_it_goes_on(host));
}

// The window that stands in for the root offers the window manager no close request.
TEST_F(root_ends, the_stand_in_offers_no_close_request) {
  ASSERT_TRUE(start_compositor(&compositor, d(), display_name(), picom, start_bound_ms));
  ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "1"}));
  Window stand_in = None;
  ASSERT_TRUE(wait_until([&] { return (stand_in = find_client_below(d(), root(), "Zelvan")); },
                         start_bound_ms));
  // Its class is written a moment before its protocols; all is there before it is mapped.
  Atom *protocols = nullptr;
  int count = 0;
  ASSERT_TRUE(wait_until([&] { return XGetWMProtocols(d(), stand_in, &protocols, &count) != 0; },
                         start_bound_ms));
  const std::vector<Atom> offered(protocols, protocols + count);
  XFree(protocols);
  EXPECT_EQ(offered, std::vector<Atom>{XInternAtom(d(), "_NET_WM_PING", False)});
}

// A stop signal while the server does not answer: the program ends by the signal all the same,
// at once rather than when the server comes back. Stopped for a moment only, the server
// answers in time, and the root is given back first.
TEST_F(root_ends, a_stop_signal_ends_it_while_the_server_does_not_answer) {
  // What "within moments" allows: the program gives itself 0.7 s, twice at worst.
  constexpr int ended_bound_ms = 2000;
  const struct {
    const char *name;
    bool compositor;
    int stopped_ms; // how long the server stays stopped after the signal; -1 until it ended
  } cases[] = {
      {"bare root, server stopped", false, -1},
      {"under picom, server stopped", true, -1},
      {"bare root, server stopped a moment", false, 100},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.compositor) {
      ASSERT_TRUE(start_compositor(&compositor, d(), display_name(), picom, start_bound_ms));
    }
    // A wallpaper as setters leave one: a pixmap named on the root.
    const Pixmap wallpaper = XCreatePixmap(d(), root(), 16, 16, DefaultDepth(d(), 0));
    GC gc = XCreateGC(d(), wallpaper, 0, nullptr);
    XSetForeground(d(), gc, 0x336699);
    XFillRectangle(d(), wallpaper, gc, 0, 0, 16, 16);
    XFreeGC(d(), gc);
    XChangeProperty(d(), root(), XInternAtom(d(), "_XROOTPMAP_ID", False), XA_PIXMAP, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(&wallpaper), 1);
    XSetWindowBackgroundPixmap(d(), root(), wallpaper);
    XClearWindow(d(), root());
    XSync(d(), False);
    const picture before = grab(d(), root());
    ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "0"}));
    ASSERT_TRUE(wait_until(
        [&] { return grab(d(), root()).pixels != before.pixels || wait_program(&run, 0); },
        start_bound_ms));
    ASSERT_FALSE(run.exited) << program_stderr(&run);
    kill(server.pid, SIGSTOP);
    const auto signalled = std::chrono::steady_clock::now();
    kill(run.pid, SIGTERM);
    if (c.stopped_ms >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.stopped_ms));
      kill(server.pid, SIGCONT);
    }
    const bool ended = wait_program(&run, ended_bound_ms);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - signalled);
    if (c.stopped_ms < 0) kill(server.pid, SIGCONT);
    ASSERT_TRUE(ended) << "still running after " << took.count() << " ms";
    EXPECT_EQ(run.signal, SIGTERM) << "exit status " << run.exit_status;
    if (c.stopped_ms >= 0 && !c.compositor) {
      EXPECT_TRUE(grab(d(), root()).pixels == before.pixels) << "the root was not given back";
    }
    stop_program(&run);
    close(run.stderr_fd);
    run = program_run();
    stop_window_manager(&compositor);
    XDeleteProperty(d(), root(), XInternAtom(d(), "_XROOTPMAP_ID", False));
    XFreePixmap(d(), wallpaper);
  }
}

} // namespace

namespace {

// The client of the server that the process draws through, as xkill finds it by one of its
// resources: of the process's connections, the one that holds the most resources; 0 when the
// server lists none.
XID client_of_process(Display *display, pid_t pid) {
  XResClientIdSpec every_pid = {None, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue *values = nullptr;
  XID found = 0;
  long most = -1;
  if (XResQueryClientIds(display, 1, &every_pid, &count, &values) != Success) return 0;
  for (long i = 0; i < count; i++) {
    if (XResGetClientPid(&values[i]) != pid) continue;
    int types = 0;
    XResType *held = nullptr;
    // The client the value is about (the record's first field).
    const auto &[id, length, value] = values[i];
    (void)length;
    (void)value;
    if (!XResQueryClientResources(display, id.client, &types, &held)) continue;
    long total = 0;
    for (int t = 0; t < types; t++)
      total += held[t].count;
    XFree(held);
    if (total > most) {
      most = total;
      found = id.client;
    }
  }
  XResClientIdsDestroy(count, values);
  return found;
}

// The connections of processes other than this one that the server lists (the server's own,
// the setter's kept wallpaper): no more once the program and whatever it left to give the root
// back have ended.
int connections_of_others(Display *display) {
  XResClientIdSpec every_pid = {None, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue *values = nullptr;
  if (XResQueryClientIds(display, 1, &every_pid, &count, &values) != Success) return -1;
  int others = 0;
  for (long i = 0; i < count; i++) {
    const pid_t pid = XResGetClientPid(&values[i]);
    if (pid > 0 && pid != getpid()) others++;
  }
  XResClientIdsDestroy(count, values);
  return others;
}

// The processes whose environment holds entry (the program started with it, and what it left
// behind): other tests' programs, which run beside this one, never do.
std::vector<pid_t> processes_with(const std::string &entry) {
  std::vector<pid_t> found;
  for (const auto &process : std::filesystem::directory_iterator("/proc")) {
    const std::string name = process.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ(process.path() / "environ", std::ios::binary);
    std::string variable;
    while (std::getline(environ, variable, '\0'))
      if (variable == entry) {
        found.push_back(static_cast<pid_t>(std::stol(name)));
        break;
      }
  }
  return found;
}

// The root given back whenever the server answers: a stop signal while the server is stopped,
// or while another client holds it grabbed, ends the program within moments, and the root
// shows its wallpaper once the server runs on, after the program has ended; its connection
// killed by another client (as xkill does), the program ends with the lost connection's
// message and gives the root back all the same.
TEST_F(root_ends, the_root_is_given_back_whenever_the_server_answers) {
  // What "within moments" allows: the program gives itself 0.7 s, twice at worst.
  constexpr int ended_bound_ms = 2000;
  // logged_out: the session's end signals what is left of the program too, while the server is
  // stopped; that ends at once (the root then keeps its last figure).
  enum end_kind { answering, stopped, grabbed, killed, logged_out };
  const struct {
    const char *name;
    const char *delay;
    end_kind end;
    bool low_power;
    bool started_blocked; // started with the stop signals blocked, as some launchers leave them
    bool new_wallpaper;   // another wallpaper set while it runs, which is the one given back
    bool vroot_gone;      // first drawn on a virtual root, which goes away while it runs
  } cases[] = {
      // The signal cuts a long wait short: it is let through while the program sleeps.
      {"server answering, lowPower, a long wait", "20", answering, true, false, false, false},
      {"server answering, lowPower, a long wait, started with the signals blocked", "20", answering,
       true, true, false, false},
      {"server answering, a new wallpaper meanwhile", "5", answering, false, false, true, false},
      {"server stopped, throbbing", "5", stopped, false, false, false, false},
      {"server stopped, lowPower", "5", stopped, true, false, false, false},
      {"server stopped, a new wallpaper meanwhile", "5", stopped, false, false, true, false},
      {"server stopped, then the session ends", "5", logged_out, false, false, false, false},
      // The root it draws on after the virtual root has gone is the one given back.
      {"server stopped, a virtual root gone meanwhile", "5", stopped, false, false, false, true},
      {"server grabbed, throbbing", "5", grabbed, false, false, false, false},
      {"server grabbed, lowPower", "5", grabbed, true, false, false, false},
      {"connection killed", "5", killed, false, false, false, false},
  };
  const auto set_wallpaper = [&](const char *from, const char *to) {
    program_run setter;
    ASSERT_TRUE(start_process(&setter, "/usr/bin/hsetroot",
                              {"hsetroot", "-add", from, "-add", to, "-gradient", "30"},
                              {"DISPLAY=" + display_name()}, 2, 0, nullptr));
    ASSERT_TRUE(wait_program(&setter, start_bound_ms));
    ASSERT_EQ(setter.exit_status, 0);
  };
  ASSERT_NO_FATAL_FAILURE(set_wallpaper("#40c040", "#800080"));
  const picture other = grab(d(), root());
  ASSERT_NO_FATAL_FAILURE(set_wallpaper("#ff8000", "#004080"));
  const picture before = grab(d(), root());
  const int others = connections_of_others(d());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-root", "-delay", c.delay};
    if (c.low_power) args.insert(args.end(), {"-xrm", "*lowPower: true"});
    sigset_t stop_signals, unchanged;
    sigemptyset(&stop_signals);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
      sigaddset(&stop_signals, number);
    // The child inherits the mask of the thread that starts it.
    if (c.started_blocked) pthread_sigmask(SIG_BLOCK, &stop_signals, &unchanged);
    Window vroot = None;
    if (c.vroot_gone) {
      vroot = XCreateSimpleWindow(
          d(), root(), 0, 0, static_cast<unsigned>(WidthOfScreen(DefaultScreenOfDisplay(d()))),
          static_cast<unsigned>(HeightOfScreen(DefaultScreenOfDisplay(d()))), 0, 0, 0x336699);
      const long value = static_cast<long>(vroot);
      XChangeProperty(d(), vroot, XInternAtom(d(), "__SWM_VROOT", False), XA_WINDOW, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char *>(&value), 1);
      XMapWindow(d(), vroot);
      XSync(d(), False);
    }
    // What the program leaves behind is told by this mark in its environment.
    const std::string mark = "ZELVAN_TEST_RUN=" + std::to_string(getpid());
    const int started = start_program(&run, display_name(), args, {mark});
    if (c.started_blocked) pthread_sigmask(SIG_SETMASK, &unchanged, nullptr);
    ASSERT_TRUE(started);
    // The first figure, on the background that root mode gives the root.
    ASSERT_GT(wait_for_figure(d(), root(), black(), true, start_bound_ms).count, 0)
        << program_stderr(&run);
    if (c.vroot_gone) {
      XDestroyWindow(d(), vroot);
      XSync(d(), False);
      // Drawn on the real root now, on the background root mode gives it.
      ASSERT_GT(wait_for_figure(d(), root(), black(), true, start_bound_ms).count, 0)
          << program_stderr(&run);
    }
    // The setter has named its wallpaper, and so told the program, before it ends.
    if (c.new_wallpaper) {
      ASSERT_NO_FATAL_FAILURE(set_wallpaper("#40c040", "#800080"));
    }
    Display *grabber = nullptr;
    if (c.end == stopped || c.end == logged_out) kill(server.pid, SIGSTOP);
    if (c.end == grabbed) {
      grabber = XOpenDisplay(display_name().c_str());
      ASSERT_NE(grabber, nullptr);
      XGrabServer(grabber);
      XSync(grabber, False);
    }
    if (c.end == killed) {
      const XID client = client_of_process(d(), run.pid);
      ASSERT_NE(client, 0u);
      XKillClient(d(), client);
      XSync(d(), False);
    } else {
      kill(run.pid, SIGTERM);
    }
    const bool ended = wait_program(&run, ended_bound_ms);
    if (c.end == logged_out) {
      // The process that holds the give-back's connection for the stopped server.
      const std::vector<pid_t> left = processes_with(mark);
      EXPECT_FALSE(left.empty());
      for (pid_t pid : left)
        kill(pid, SIGTERM);
      EXPECT_TRUE(wait_until([&] { return processes_with(mark).empty(); }, ended_bound_ms))
          << left.size() << " processes of the program's outlived the session's end";
    }
    if (c.end == stopped || c.end == logged_out) kill(server.pid, SIGCONT);
    if (grabber) {
      XUngrabServer(grabber);
      XCloseDisplay(grabber);
    }
    ASSERT_TRUE(ended) << "still running";
    if (c.end == killed) {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_NE(program_stderr(&run).find("X connection to " + display_name() + " broken"),
                std::string::npos)
          << program_stderr(&run);
    } else {
      EXPECT_EQ(run.signal, SIGTERM) << "exit status " << run.exit_status;
    }
    // The server applies what the program sent once it runs on again, on its own time.
    const picture &expected = c.new_wallpaper ? other : before;
    if (c.end != logged_out) {
      EXPECT_TRUE(
          wait_until([&] { return grab(d(), root()).pixels == expected.pixels; }, start_bound_ms))
          << "the root was not given back";
    }
    // The process that held the connection of the give-back ends once it is applied.
    EXPECT_TRUE(wait_until([&] { return connections_of_others(d()) == others; }, start_bound_ms))
        << connections_of_others(d()) - others << " connections of the program's left";
    stop_program(&run);
    close(run.stderr_fd);
    run = program_run();
    if (c.new_wallpaper) {
      ASSERT_NO_FATAL_FAILURE(set_wallpaper("#ff8000", "#004080"));
    }
  }
}

} // namespace

namespace {

// A wallpaper that its setter freed while the program ran (the setter's client killed, the
// property left naming it): a stop signal ends the program by that signal, without an X error,
// and the root shows the server's own background.
TEST_F(root_ends, a_wallpaper_freed_meanwhile_gives_way_to_the_server_s_own_background) {
  const picture plain = grab(d(), root());
  Display *setter = XOpenDisplay(display_name().c_str());
  ASSERT_NE(setter, nullptr);
  const Pixmap wallpaper = XCreatePixmap(setter, root(), 16, 16, DefaultDepth(setter, 0));
  GC gc = XCreateGC(setter, wallpaper, 0, nullptr);
  XSetForeground(setter, gc, 0x336699);
  XFillRectangle(setter, wallpaper, gc, 0, 0, 16, 16);
  XFreeGC(setter, gc);
  XChangeProperty(setter, root(), XInternAtom(setter, "_XROOTPMAP_ID", False), XA_PIXMAP, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char *>(&wallpaper), 1);
  XSetWindowBackgroundPixmap(setter, root(), wallpaper);
  XClearWindow(setter, root());
  XSync(setter, False);
  ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "5"}));
  ASSERT_GT(wait_for_figure(d(), root(), black(), true, start_bound_ms).count, 0)
      << program_stderr(&run);
  // Its client gone, the pixmap goes with it; nothing tells the program.
  XCloseDisplay(setter);
  XErrorHandler before = XSetErrorHandler(ignore_x_error);
  ASSERT_TRUE(wait_until(
      [&] {
        Window pixmap_root = None;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        return !XGetGeometry(d(), wallpaper, &pixmap_root, &x, &y, &width, &height, &border,
                             &depth);
      },
      start_bound_ms));
  XSetErrorHandler(before);
  kill(run.pid, SIGTERM);
  ASSERT_TRUE(wait_program(&run, start_bound_ms)) << "still running";
  EXPECT_EQ(run.signal, SIGTERM) << "exit status " << run.exit_status;
  EXPECT_EQ(program_stderr(&run).find("X Error"), std::string::npos) << program_stderr(&run);
  EXPECT_TRUE(wait_until([&] { return grab(d(), root()).pixels == plain.pixels; }, start_bound_ms))
      << "the root does not show the server's own background";
  XDeleteProperty(d(), root(), XInternAtom(d(), "_XROOTPMAP_ID", False));
  XSync(d(), False);
}

} // namespace
