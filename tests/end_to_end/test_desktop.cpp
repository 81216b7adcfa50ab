// End-to-end tests of zelvan on real desktops: under openbox (click to focus), under twm
// (focus follows the pointer, iconic start), under a managing client that never maps the
// window, and in root mode under ctwm's virtual screens. Input comes through XTest.
#include "x_server.h"

#include "picture.h"
#include "program.h"
#include "window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A window manager's reaction to a click (giving the focus); milliseconds when idle.
constexpr int reat_once_ms = 5000;
// Starting a window manager, or zelvan's window being managed with its first figure drawn.
constexpr int start_bound_ms = 10000;

std::string config_file(const char *name) {
  return std::string(DESKTOP_CONFIG_DIR) + "/" + name;
}

// Room for zelvan's 600x480 window and its frame, so that all of it is on the screen.
struct config_desktop {
  static std::vector<std::string> args() { return {"-screen", "0", "1024x768x24"}; }
};
// The screen that tests/desktop/ctwmrc divides into two virtual screens.
struct config_virtual_screens {
  static std::vector<std::string> args() { return {"-screen", "0", "800x600x24"}; }
};

Window find_client(Display *display) {
  return find_client_below(display, DefaultRootWindow(display), "Zelvan");
}

bool is_viewable(Display *display, Window window) {
  XWindowAttributes attributes;
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  bool viewable =
      XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
  XSetErrorHandler(previous);
  return viewable;
}

// The state and icon window of the client's WM_STATE; WithdrawnState when it has none.
long wm_state(Display *display, Window window, Window *icon) {
  Atom atom = XInternAtom(display, "WM_STATE", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  long state = WithdrawnState;
  *icon = None;
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  if (XGetWindowProperty(display, window, atom, 0, 2, False, atom, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32 && count == 2) {
    const long *values = reinterpret_cast<const long *>(data);
    state = values[0];
    *icon = static_cast<Window>(values[1]);
  }
  if (data) XFree(data);
  XSetErrorHandler(previous);
  return state;
}

// Whether the client offers the close request, so that a manager asks rather than kills.
bool takes_close_request(Display *display, Window window) {
  Atom *protocols = nullptr;
  int count = 0;
  bool found = false;
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  if (XGetWMProtocols(display, window, &protocols, &count)) {
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    for (int i = 0; i < count; i++)
      found = found || protocols[i] == delete_window;
    XFree(protocols);
  }
  XSetErrorHandler(previous);
  return found;
}

std::string text_property(Display *display, Window window, Atom property) {
  XTextProperty text = {};
  std::string result;
  if (XGetTextProperty(display, window, &text, property) && text.value)
    result.assign(reinterpret_cast<char *>(text.value), text.nitems);
  if (text.value) XFree(text.value);
  return result;
}

Bool is_focus_in_of(Display *, XEvent *event, XPointer arg) {
  return event->type == FocusIn && event->xfocus.window == *reinterpret_cast<Window *>(arg);
}

Bool is_map_request(Display *, XEvent *event, XPointer) {
  return event->type == MapRequest;
}

// Waits until the window has the keyboard focus.
bool wait_for_focus(Display *display, Window window, int timeout_ms) {
  XSelectInput(display, window, FocusChangeMask);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  XEvent event;
  return focus == window || wait_for_event(display, &event, is_focus_in_of,
                                           reinterpret_cast<XPointer>(&window), timeout_ms);
}

// Moves the pointer to the middle of the window, as a user does.
void move_pointer_into(Display *display, Window window) {
  XWindowAttributes a;
  int x = 0, y = 0;
  Window child;
  XGetWindowAttributes(display, window, &a);
  XTranslateCoordinates(display, window, a.root, a.width / 2, a.height / 2, &x, &y, &child);
  XTestFakeMotionEvent(display, XScreenNumberOfScreen(a.screen), x, y, CurrentTime);
  XFlush(display);
}

void click(Display *display) {
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// Stops zelvan if it still runs and waits until its window is gone, so that the next
// case does not find it.
void finish(Display *display, program_run *run, Window *window) {
  if (run->pid > 0) stop_program(run);
  if (run->stderr_fd >= 0) close(run->stderr_fd);
  *run = program_run();
  EXPECT_TRUE(wait_for_window_gone(display, *window, start_bound_ms));
  *window = None;
  // Events about the windows of this case (focus changes) are of no use to the next.
  XSync(display, True);
}

// What a user does: press q, or ask the window manager to close the window.
struct desktop_case {
  const char *name;
  std::vector<std::string> args;
  KeySym modifier;
  KeySym key;
};
// Both managers bind Alt+F4 to their close request (tests/desktop/).
const desktop_case desktop_cases[] = {
    {"q", {"-delay", "30"}, NoSymbol, XK_q},
    {"close request, colour", {"-delay", "30"}, XK_Alt_L, XK_F4},
    {"close request, -mono", {"-delay", "30", "-mono"}, XK_Alt_L, XK_F4},
};

// A server of Config's with a window manager of Manager's on it, for the whole suite, and
// one zelvan run at a time.
template <typename Config, typename Manager>
class desktop_suite : public x_server_suite<Config> {
protected:
  using server = x_server_suite<Config>;
  static inline window_manager manager;
  program_run run;
  Window client = None;

  static void SetUpTestSuite() {
    server::SetUpTestSuite();
    if (server::display())
      start_window_manager(&manager, server::display(), server::display_name(), Manager::command(),
                           Manager::ready_property, start_bound_ms);
  }
  static void TearDownTestSuite() {
    stop_window_manager(&manager);
    server::TearDownTestSuite();
  }
  void SetUp() override {
    server::SetUp();
    ASSERT_GT(manager.run.pid, 0) << "no window manager";
  }
  void TearDown() override { finish(server::display(), &run, &client); }
};

// A desktop of Manager's where zelvan opens a window of its own.
template <typename Manager>
class managed_desktop : public desktop_suite<config_desktop, Manager> {
protected:
  using suite = desktop_suite<config_desktop, Manager>;
  using suite::client;
  using suite::display;
  using suite::display_name;
  using suite::manager;
  using suite::run;

  // Starts zelvan and waits until the manager shows its window with the first figure
  // drawn: zelvan is then in its wait between figures.
  void launch(const std::vector<std::string> &args) {
    ASSERT_TRUE(start_program(&run, display_name(), args));
    bool shown = wait_until(
        [&] {
          client = find_client(display());
          return wait_program(&run, 0) || (client && shows_figure(display(), client));
        },
        start_bound_ms);
    ASSERT_TRUE(shown && !run.exited) << "no figure in a managed window\n"
                                      << program_stderr(&run) << "window manager:\n"
                                      << program_stderr(&manager.run);
  }

  // Iconified, zelvan sleeps; restored, its figure is back at once.
  void check_iconified_sleeps() {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(launch({"-delay", "30"}));
    Window root = DefaultRootWindow(display());
    Window icon = None;
    expect_sleep_while_hidden(
        display(), run.pid, client, started,
        [&] {
          // As the window's own iconify button would: the ICCCM request to the manager.
          XEvent event = {};
          event.xclient.type = ClientMessage;
          event.xclient.window = client;
          event.xclient.message_type = XInternAtom(display(), "WM_CHANGE_STATE", False);
          event.xclient.format = 32;
          event.xclient.data.l[0] = IconicState;
          XSendEvent(display(), root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                     &event);
          XFlush(display());
          EXPECT_TRUE(wait_until(
              [&] {
                return wm_state(display(), client, &icon) == IconicState &&
                       !is_viewable(display(), client);
              },
              reat_once_ms));
        },
        [&] {
          // A map request restores an icon.
          XMapWindow(display(), client);
          XFlush(display());
        });
  }

  // Waits for zelvan's exit after the user's input; status 0.
  void expect_exit_at_once() {
    bool exited = wait_program(&run, at_once_ms);
    EXPECT_TRUE(exited) << "zelvan still runs " << at_once_ms << " ms after the input\n"
                        << program_stderr(&run);
    if (!exited) return;
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0) << program_stderr(&run);
  }
};

struct openbox {
  static std::vector<std::string> command() {
    return {"openbox", "--sm-disable", "--config-file", config_file("openbox-rc.xml")};
  }
  static constexpr const char *ready_property = nullptr;
};
struct twm {
  static std::vector<std::string> command() { return {"twm", "-f", config_file("twmrc")}; }
  static constexpr const char *ready_property = nullptr;
};
using openbox_desktop = managed_desktop<openbox>;
using twm_desktop = managed_desktop<twm>;

TEST_F(openbox_desktop, managed_window_keeps_its_title_and_class) {
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "30"}));
  EXPECT_EQ(text_property(display(), client, XA_WM_NAME), version_line);
  EXPECT_TRUE(has_class(display(), client, "zelvan", "Zelvan"));
}

// Click to focus: openbox gives the focus on a click only to a client whose WM_HINTS say
// it takes input; the key or Alt+F4 then goes to zelvan.
TEST_F(openbox_desktop, click_then_key_ends_with_status_0) {
  for (const desktop_case &c : desktop_cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(launch(c.args));
    move_pointer_into(display(), client);
    click(display());
    EXPECT_TRUE(wait_for_focus(display(), client, reat_once_ms))
        << "the click did not give zelvan the focus";
    type_key(display(), c.modifier, c.key);
    expect_exit_at_once();
    finish(display(), &run, &client);
  }
}

// Focus follows the pointer: keys go to the window under it.
TEST_F(twm_desktop, pointer_in_window_then_key_ends_with_status_0) {
  for (const desktop_case &c : desktop_cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(launch(c.args));
    move_pointer_into(display(), client);
    type_key(display(), c.modifier, c.key);
    expect_exit_at_once();
    finish(display(), &run, &client);
  }
}

TEST_F(openbox_desktop, iconified_it_sleeps_and_restored_shows_its_figure_at_once) {
  check_iconified_sleeps();
}

TEST_F(twm_desktop, iconified_it_sleeps_and_restored_shows_its_figure_at_once) {
  check_iconified_sleeps();
}

// twm never maps a window that starts iconic, so zelvan waits for a map that does not
// come; Alt+F4 on the icon makes twm send the close request all the same.
TEST_F(twm_desktop, close_request_through_the_icon_ends_an_iconic_start) {
  ASSERT_TRUE(start_program(&run, display_name(), {"-iconic", "-delay", "30"}));
  Window icon = None;
  bool iconic = wait_until(
      [&] {
        client = find_client(display());
        return wait_program(&run, 0) ||
               (client && wm_state(display(), client, &icon) == IconicState && icon &&
                is_viewable(display(), icon) && takes_close_request(display(), client));
      },
      start_bound_ms);
  ASSERT_TRUE(iconic && !run.exited) << "no icon for zelvan\n" << program_stderr(&run);
  EXPECT_FALSE(is_viewable(display(), client));
  move_pointer_into(display(), icon);
  type_key(display(), XK_Alt_L, XK_F4);
  expect_exit_at_once();
}

// No window manager, but a client that has taken over the root's SubstructureRedirect and
// never maps what it is asked to: zelvan waits for its map.
class unmapped_desktop : public x_server_suite<config_desktop> {
protected:
  using server = x_server_suite<config_desktop>;
  static inline Display *manager = nullptr;
  program_run run;
  Window client = None;

  static void SetUpTestSuite() {
    server::SetUpTestSuite();
    if (!display()) return;
    manager = XOpenDisplay(display_name().c_str());
    if (!manager) return;
    XSelectInput(manager, DefaultRootWindow(manager), SubstructureRedirectMask);
    XSync(manager, False);
  }
  static void TearDownTestSuite() {
    if (manager) XCloseDisplay(manager);
    manager = nullptr;
    server::TearDownTestSuite();
  }
  void SetUp() override {
    server::SetUp();
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override { finish(display(), &run, &client); }
};

bool is_key_press_selected(Display *display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) &&
         (attributes.all_event_masks & KeyPressMask);
}

TEST_F(unmapped_desktop, close_request_or_q_ends_the_map_wait) {
  const struct {
    const char *name;
    bool key;
  } cases[] = {{"close request", false}, {"q", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(start_program(&run, display_name(), {"-delay", "30"}));
    XEvent request;
    ASSERT_TRUE(wait_for_event(manager, &request, is_map_request, nullptr, start_bound_ms))
        << program_stderr(&run);
    client = request.xmaprequest.window;
    ASSERT_TRUE(has_class(manager, client, "zelvan", "Zelvan"));

    XEvent event = {};
    if (c.key) {
      // XTest cannot reach a window that is not mapped; a manager would forward the key
      // like this. It reaches those who selected keys on the window, once zelvan has.
      ASSERT_TRUE(
          wait_until([&] { return is_key_press_selected(manager, client); }, start_bound_ms));
      event.xkey.type = KeyPress;
      event.xkey.window = client;
      event.xkey.root = DefaultRootWindow(manager);
      event.xkey.time = CurrentTime;
      event.xkey.same_screen = True;
      event.xkey.keycode = XKeysymToKeycode(manager, XK_q);
      XSendEvent(manager, client, False, KeyPressMask, &event);
    } else {
      event.xclient.type = ClientMessage;
      event.xclient.window = client;
      event.xclient.message_type = XInternAtom(manager, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(XInternAtom(manager, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(manager, client, False, NoEventMask, &event);
    }
    XFlush(manager);
    bool exited = wait_program(&run, at_once_ms);
    EXPECT_TRUE(exited) << "zelvan still waits for its map " << at_once_ms
                        << " ms after the input\n"
                        << program_stderr(&run);
    if (exited) {
      EXPECT_EQ(run.exit_status, 0) << "signal " << run.signal << "\n" << program_stderr(&run);
    }
    finish(display(), &run, &client);
    XSync(manager, True);
  }
}

// A manager pings a window before it maps it, too.
TEST_F(unmapped_desktop, a_ping_is_answered_before_the_map) {
  ASSERT_TRUE(start_program(&run, display_name(), {"-delay", "30"}));
  XEvent request;
  ASSERT_TRUE(wait_for_event(manager, &request, is_map_request, nullptr, start_bound_ms))
      << program_stderr(&run);
  client = request.xmaprequest.window;
  EXPECT_TRUE(ping_answered(manager, client, at_once_ms));
  EXPECT_EQ(program_stderr(&run), "");
}

// ctwm with two virtual screens covers the root with a virtual root for each and lists
// them in the root's _NET_VIRTUAL_ROOTS; it sets no __SWM_VROOT.
struct ctwm {
  static std::vector<std::string> command() { return {"ctwm", "-n", "-f", config_file("ctwmrc")}; }
  static constexpr const char *ready_property = "_NET_VIRTUAL_ROOTS";
};
using ctwm_desktop = desktop_suite<config_virtual_screens, ctwm>;

// The windows listed in the root's _NET_VIRTUAL_ROOTS.
std::vector<Window> virtual_roots(Display *display) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  std::vector<Window> roots;
  if (XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_VIRTUAL_ROOTS", False), 0, 64, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data && type == XA_WINDOW && format == 32) {
    const long *values = reinterpret_cast<const long *>(data);
    for (unsigned long i = 0; i < count; i++)
      roots.push_back(static_cast<Window>(values[i]));
  }
  if (data) XFree(data);
  return roots;
}

// The virtual root gets the root's background back (it had none of its own) when the program
// ends by a signal: it shows as before. Only that virtual root is compared: ctwm paints in a
// corner of its second virtual screen on its own time, for a moment.
TEST_F(ctwm_desktop, root_mode_draws_in_the_first_virtual_root_and_gives_it_back) {
  Window shown = None;
  for (Window w : virtual_roots(display()))
    if (shown == None && is_viewable(display(), w)) shown = w;
  ASSERT_NE(shown, None) << "ctwm lists no virtual root that is shown";
  const picture before = settled(display(), shown, start_bound_ms);

  // Also when the signal comes while the server is stopped: the virtual root is given back
  // once it runs again.
  for (bool server_stopped : {false, true}) {
    SCOPED_TRACE(server_stopped ? "server stopped" : "server answering");
    ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "1"}));
    // The first figure comes at once, the next ones every second.
    bool drawn = wait_until([&] { return wait_program(&run, 0) || shows_figure(display(), shown); },
                            start_bound_ms);
    ASSERT_FALSE(run.exited) << program_stderr(&run);
    EXPECT_TRUE(drawn) << "no figure in the virtual root the user sees (drawn on the real root "
                          "beneath it?)";
    if (server_stopped) kill(server::server.pid, SIGSTOP);
    kill(run.pid, SIGTERM);
    const bool ended = wait_program(&run, start_bound_ms);
    if (server_stopped) kill(server::server.pid, SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.signal, SIGTERM) << "exit status " << run.exit_status;
    EXPECT_TRUE(settled(display(), shown, start_bound_ms).pixels == before.pixels)
        << "the virtual root is not as it was";
    stop_program(&run);
    run = program_run();
  }
}

} // namespace
