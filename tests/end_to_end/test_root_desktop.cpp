// Root mode on today's desktops, end to end: under compositing managers (picom, xcompmgr),
// over desktop windows (one of the test's own, and pcmanfm's), with openbox and with no
// window manager. What the user sees is read off the screen: under a compositor the root
// with its children is the composited picture. In each case the figures show, a normal
// window stays above them, a click on a figure goes to what is beneath, the focus stays
// where it was, and after the end the screen is as it was before, pixel for pixel.
#include "x_server.h"

#include "picture.h"
#include "program.h"
#include "window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <chrono>
#include <cctype>
#include <csignal>
#include <map>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

// Built with the sanitizers (and without optimisation) the program reads events several times
// slower than a flat-out flood makes them, and falls behind: there the end by the signal and
// the root given back are checked, not the time they take.
constexpr bool timed_under_floods = !sanitized_build;

namespace {

// Starting a manager, a compositor or zelvan and its first figure: well under a second when
// idle; generous for a loaded machine and the sanitizer build.
constexpr int start_bound_ms = 10000;
// The screen as it was once zelvan has ended: the compositor paints it again on its own
// time, within a frame or two.
constexpr int restore_bound_ms = 5000;

// Whether the root shows again what it showed before, within that bound; what it showed last
// goes into after.
bool root_back_as_before(Display *display, Window root, const picture &before, picture *after) {
  return wait_until(
      [&] {
        *after = grab(display, root);
        return after->pixels == before.pixels;
      },
      restore_bound_ms);
}

// The wallpaper, as hsetroot -solid sets it: a pixmap named in _XROOTPMAP_ID.
const char wallpaper[] = "#336699";

std::string config_file(const char *name) {
  return std::string(DESKTOP_CONFIG_DIR) + "/" + name;
}

struct config_root_desktop {
  static std::vector<std::string> args() { return {"-screen", "0", "1024x768x24"}; }
};

// Asks the server once for each pixel value.
bool is_clear_red(Display *display, unsigned long pixel) {
  static std::map<unsigned long, bool> known;
  auto found = known.find(pixel);
  if (found != known.end()) return found->second;
  const XColor colour = colour_of(display, pixel);
  return known[pixel] = colour.red >= 0x8000 && colour.green < 0x2000 && colour.blue < 0x2000;
}

struct point {
  int x = -1, y = -1;
};

// A pixel of a figure on the screen, or (-1, -1).
point figure_pixel(Display *display, const picture &screen) {
  for (int y = 0; y < screen.height; y += 2)
    for (int x = 0; x < screen.width; x += 2)
      if (is_clear_red(
              display,
              screen.pixels[static_cast<size_t>(y) * screen.width + static_cast<size_t>(x)]))
        return {x, y};
  return {};
}

Window zelvan_below(Display *display, Window window) {
  return find_client_below(display, window, "Zelvan");
}

Bool is_button_press(Display *, XEvent *event, XPointer) {
  return event->type == ButtonPress;
}

enum desktop_kind { no_desktop, own_desktop, pcmanfm_desktop };

struct root_case {
  const char *name;
  std::vector<std::string> compositor; // empty: none
  desktop_kind desktop;
  bool compositor_later; // started once zelvan draws on the root
};

void PrintTo(const root_case &c, std::ostream *out) {
  *out << c.name;
}

const std::vector<std::string> picom = {"picom", "--backend", "xrender", "--config", "/dev/null"};
const std::vector<std::string> xcompmgr = {"xcompmgr"};

// A server for the suite, with Manager's window manager on it (or none), and per case a
// compositor, a desktop and a normal window of the test's own.
template <typename Manager>
class root_desktop : public x_server_suite<config_root_desktop> {
protected:
  using server = x_server_suite<config_root_desktop>;
  static inline window_manager manager;
  window_manager compositor, file_manager;
  program_run run;
  Window normal = None, desktop = None;
  XRectangle normal_area = {};

  static Display *d() { return display(); }
  static Window root() { return DefaultRootWindow(d()); }

  static void SetUpTestSuite() {
    server::SetUpTestSuite();
    if (display() && managed())
      start_window_manager(&manager, display(), display_name(), Manager::command(), nullptr,
                           start_bound_ms);
  }
  static void TearDownTestSuite() {
    stop_window_manager(&manager);
    server::TearDownTestSuite();
  }
  void SetUp() override {
    server::SetUp();
    if (managed()) {
      ASSERT_GT(manager.run.pid, 0) << "no window manager";
    }
  }

  void TearDown() override {
    if (run.pid > 0) stop_program(&run);
    if (run.stderr_fd >= 0) close(run.stderr_fd);
    run = program_run();
    for (Window *w : {&normal, &desktop})
      if (*w != None) XDestroyWindow(d(), *w);
    normal = desktop = None;
    stop_window_manager(&compositor);
    stop_window_manager(&file_manager);
    XSetWindowBackgroundPixmap(d(), root(), None);
    XClearWindow(d(), root());
    XSync(d(), True);
  }

  void set_wallpaper(const char *colour = wallpaper) {
    program_run setter;
    ASSERT_TRUE(start_process(&setter, "/usr/bin/hsetroot", {"hsetroot", "-solid", colour},
                              {"DISPLAY=" + display_name()}, 2, 0, nullptr));
    ASSERT_TRUE(wait_program(&setter, start_bound_ms));
    ASSERT_EQ(setter.exit_status, 0);
  }

  void start_compositor_of(const root_case &c) {
    if (c.compositor.empty()) return;
    ASSERT_TRUE(start_compositor(&compositor, d(), display_name(), c.compositor, start_bound_ms));
  }

  // A window of the desktop type over the whole screen, as file managers map one, in a
  // colour of its own; it takes the clicks that reach it.
  void map_own_desktop() { ASSERT_NO_FATAL_FAILURE(make_desktop({0, 0, 1024, 768}, true)); }

  void make_desktop(const XRectangle &area, bool mapped) {
    desktop = make_window(area, 0x102040, ButtonPressMask, "_NET_WM_WINDOW_TYPE_DESKTOP", false);
    if (!mapped) return;
    XMapWindow(d(), desktop);
    ASSERT_TRUE(wait_for_map(d(), desktop, start_bound_ms));
  }

  // A window of the test's own in a colour, of the given type (none: normal), placed where it
  // asks to be if user_placed.
  Window make_window(const XRectangle &area, unsigned long colour, long event_mask,
                     const char *type_name, bool user_placed) {
    XSetWindowAttributes settings = {};
    settings.background_pixel = colour;
    settings.event_mask = event_mask | StructureNotifyMask;
    const Window window =
        XCreateWindow(d(), root(), area.x, area.y, area.width, area.height, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &settings);
    if (type_name) {
      const Atom type = XInternAtom(d(), type_name, False);
      XChangeProperty(d(), window, XInternAtom(d(), "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char *>(&type), 1);
    }
    if (user_placed) {
      XSizeHints hints = {};
      hints.flags = USPosition | USSize;
      XSetWMNormalHints(d(), window, &hints);
    }
    return window;
  }

  void start_pcmanfm() {
    const Atom type = XInternAtom(d(), "_NET_WM_WINDOW_TYPE", False);
    const Atom desktop_type = XInternAtom(d(), "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    auto maps_a_desktop = [&] {
      Window found = None;
      XErrorHandler previous = XSetErrorHandler(ignore_x_error);
      Window root_return, parent, *children = nullptr;
      unsigned int count = 0;
      std::vector<Window> windows;
      if (XQueryTree(d(), root(), &root_return, &parent, &children, &count))
        windows.assign(children, children + count);
      if (children) XFree(children);
      for (Window w : windows) {
        // Under a manager the desktop window is a frame's child.
        std::vector<Window> candidates = {w};
        if (XQueryTree(d(), w, &root_return, &parent, &children, &count))
          candidates.insert(candidates.end(), children, children + count);
        if (children) XFree(children);
        for (Window c : candidates) {
          Atom actual = None;
          int format = 0;
          unsigned long items = 0, after = 0;
          unsigned char *data = nullptr;
          XWindowAttributes attributes;
          if (XGetWindowProperty(d(), c, type, 0, 1, False, XA_ATOM, &actual, &format, &items,
                                 &after, &data) == Success &&
              data && items == 1 && *reinterpret_cast<Atom *>(data) == desktop_type &&
              XGetWindowAttributes(d(), c, &attributes) && attributes.map_state == IsViewable)
            found = c;
          if (data) XFree(data);
        }
      }
      XSync(d(), False);
      XSetErrorHandler(previous);
      return found != None;
    };
    ASSERT_TRUE(start_desktop_program(&file_manager, display_name(), {"pcmanfm", "--desktop"},
                                      maps_a_desktop, start_bound_ms));
  }

  // A normal window of the test's own over the left part of the screen, in green.
  void map_normal_window() { ASSERT_NO_FATAL_FAILURE(map_green({40, 40, 420, 600}, nullptr)); }

  // A panel of the test's own along the bottom of the screen, in the normal window's green
  // and in its place among the test's windows; window managers never focus one.
  void map_panel() {
    ASSERT_NO_FATAL_FAILURE(map_green({0, 728, 1024, 40}, "_NET_WM_WINDOW_TYPE_DOCK"));
  }

  void map_green(const XRectangle &area, const char *type_name) {
    normal = make_window(area, 0x00ff00, 0, type_name, true);
    XMapWindow(d(), normal);
    ASSERT_TRUE(wait_for_map(d(), normal, start_bound_ms));
    // Where the window manager's frame put it.
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d(), normal, root(), 0, 0, &x, &y, &child);
    normal_area = {static_cast<short>(x), static_cast<short>(y), area.width, area.height};
    // A compositor shows it on its own time.
    ASSERT_TRUE(
        wait_until([&] { return bool(normal_window_shows(grab(d(), root()))); }, start_bound_ms))
        << normal_window_shows(grab(d(), root())).message();
  }

  picture settled_screen() { return settled(d(), root(), restore_bound_ms); }

  // Whether the normal window's area on the screen is all green; what is not, if not.
  testing::AssertionResult normal_window_shows(const picture &screen) {
    for (int y = normal_area.y; y < normal_area.y + normal_area.height; y += 3)
      for (int x = normal_area.x; x < normal_area.x + normal_area.width; x += 3) {
        const unsigned long pixel =
            screen.pixels[static_cast<size_t>(y) * screen.width + static_cast<size_t>(x)];
        if (pixel != 0x00ff00)
          return testing::AssertionFailure()
                 << "pixel 0x" << std::hex << pixel << std::dec << " at (" << x << ", " << y
                 << ") in the normal window";
      }
    return testing::AssertionSuccess();
  }

  // Whether the screen shows the figures' background where root mode draws: no pixel of the
  // wallpaper or of a desktop window is left to be seen.
  testing::AssertionResult desktop_hidden(const picture &screen) {
    for (size_t i = 0; i < screen.pixels.size(); i += 7) {
      const unsigned long pixel = screen.pixels[i] & 0xffffff;
      if (pixel == 0x336699 || pixel == 0x102040)
        return testing::AssertionFailure() << "pixel 0x" << std::hex << pixel << std::dec << " at ("
                                           << i % static_cast<size_t>(screen.width) << ", "
                                           << i / static_cast<size_t>(screen.width) << ")";
    }
    return testing::AssertionSuccess();
  }

  // Waits for figures on the screen: that many new ones, with the normal window above them
  // all along. The last screen read with a figure goes into *shown.
  void expect_figures_under_the_normal_window(int figures, picture *shown) {
    int seen = 0;
    point last;
    const bool enough = wait_until(
        [&] {
          const picture screen = grab(d(), root());
          const testing::AssertionResult shows = normal_window_shows(screen);
          if (!shows) {
            ADD_FAILURE() << shows.message();
            return true;
          }
          const point p = figure_pixel(d(), screen);
          if (p.x < 0 || (p.x == last.x && p.y == last.y)) return false;
          last = p;
          *shown = screen;
          return ++seen >= figures;
        },
        start_bound_ms);
    EXPECT_TRUE(enough) << seen << " figures seen\n" << program_stderr(&run);
  }

  // Asks the window manager for something about window, as pagers and taskbars do.
  void ask_manager_about(Window window, const char *type, long first) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d(), type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d(), root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(d(), False);
  }

  // The figures go on on the second workspace, where the normal window is not.
  void expect_figures_on_another_workspace() {
    ask_manager_about(root(), "_NET_CURRENT_DESKTOP", 1);
    const XRectangle kept = normal_area;
    normal_area = {0, 0, 0, 0};
    picture shown;
    expect_figures_under_the_normal_window(2, &shown);
    normal_area = kept;
    ask_manager_about(root(), "_NET_CURRENT_DESKTOP", 0);
    ASSERT_TRUE(
        wait_until([&] { return bool(normal_window_shows(grab(d(), root()))); }, start_bound_ms));
    ASSERT_NO_FATAL_FAILURE(activate(normal));
  }

  // The window that openbox names as having the focus; -1 for none.
  long named_active() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    XGetWindowProperty(d(), root(), XInternAtom(d(), "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                       XA_WINDOW, &type, &format, &count, &after, &data);
    const long named = data && count == 1 ? *reinterpret_cast<long *>(data) : -1;
    if (data) XFree(data);
    return named;
  }

  // Asks the manager to give window the focus, as a taskbar does, and waits until it has.
  void activate(Window window) {
    ask_manager_about(window, "_NET_ACTIVE_WINDOW", 2);
    ASSERT_TRUE(
        wait_until([&] { return named_active() == static_cast<long>(window); }, start_bound_ms));
  }

  // A click on a figure goes to what is beneath it: the desktop window, or the root.
  void expect_clicks_go_beneath(const root_case &c, const picture &shown) {
    const point p = figure_pixel(d(), shown);
    ASSERT_GE(p.x, 0);
    XTestFakeMotionEvent(d(), DefaultScreen(d()), p.x, p.y, CurrentTime);
    XSync(d(), False);
    Window root_return, child = None;
    int root_x, root_y, x, y;
    unsigned int buttons;
    XQueryPointer(d(), root(), &root_return, &child, &root_x, &root_y, &x, &y, &buttons);
    EXPECT_EQ(child == None ? None : zelvan_below(d(), child), None)
        << "zelvan's window takes the pointer at (" << p.x << ", " << p.y << ")";
    if (c.desktop != own_desktop) return;
    XTestFakeButtonEvent(d(), 1, True, CurrentTime);
    XTestFakeButtonEvent(d(), 1, False, CurrentTime);
    XSync(d(), False);
    XEvent event;
    EXPECT_TRUE(wait_until([&] { return XCheckIfEvent(d(), &event, is_button_press, nullptr); },
                           start_bound_ms))
        << "the click did not reach the desktop window";
  }

  // Without a window manager zelvan keeps its window at the bottom itself: raised by another
  // client, it goes back.
  void expect_kept_at_the_bottom() {
    const Window stand_in = zelvan_below(d(), root());
    ASSERT_NE(stand_in, None);
    XRaiseWindow(d(), stand_in);
    XSync(d(), False);
    EXPECT_TRUE(
        wait_until([&] { return bool(normal_window_shows(grab(d(), root()))); }, start_bound_ms))
        << normal_window_shows(grab(d(), root())).message();
  }

  // The wallpaper, the compositor, the desktop and a normal window with the focus.
  void prepare_desktop(const root_case &c) {
    ASSERT_NO_FATAL_FAILURE(set_wallpaper());
    if (!c.compositor_later) {
      ASSERT_NO_FATAL_FAILURE(start_compositor_of(c));
    }
    if (c.desktop == own_desktop) {
      ASSERT_NO_FATAL_FAILURE(map_own_desktop());
    }
    if (c.desktop == pcmanfm_desktop) {
      ASSERT_NO_FATAL_FAILURE(start_pcmanfm());
    }
    ASSERT_NO_FATAL_FAILURE(map_normal_window());
    if (managed()) {
      ASSERT_NO_FATAL_FAILURE(activate(normal));
    }
  }

  // With "dontClearRoot" the stand-in shows the wallpaper around the figure, and each figure
  // erases the last, as on a bare root: on screen there is never more than one figure. The
  // outline of one figure is about 0.58 times as high as it is wide; several apart are not.
  void expect_one_figure_on_the_wallpaper() {
    ASSERT_NO_FATAL_FAILURE(set_wallpaper());
    ASSERT_NO_FATAL_FAILURE(start_compositor_of({"picom", picom, no_desktop, false}));
    ASSERT_TRUE(start_program(&run, display_name(),
                              {"-root", "-delay", "1", "-xrm", "*dontClearRoot: true"}));
    int figures = 0;
    figure last, candidate;
    const bool enough = wait_until(
        [&] {
          // A figure counts once two reads agree on it: one caught while drawn is passed over.
          const figure f = find_figure(grab(d(), root()), 0x336699);
          const bool settled = f == candidate;
          candidate = f;
          if (f.count == 0 || !settled || f == last) return false;
          last = f;
          const double shape = static_cast<double>(f.bottom - f.top + 1) / (f.right - f.left + 1);
          EXPECT_TRUE(shape > 0.45 && shape < 0.7) << "more than one figure: " << describe(f);
          return ++figures >= 5;
        },
        8 * start_bound_ms);
    EXPECT_TRUE(enough) << figures << " figures seen\n" << program_stderr(&run);
    // A new wallpaper shows whole at once, around the next figure: nothing of the old one is
    // left between the boxes that figures have been drawn in.
    // At once, and the next figure a second later: a few seconds on a loaded machine, well
    // before figures drawn since could have covered all of the old one.
    constexpr int new_wallpaper_bound_ms = 4000;
    ASSERT_NO_FATAL_FAILURE(set_wallpaper("#996633"));
    picture screen;
    EXPECT_TRUE(wait_until(
        [&] {
          screen = grab(d(), root());
          const bool old_shows =
              std::any_of(screen.pixels.begin(), screen.pixels.end(),
                          [](unsigned long p) { return (p & 0xffffff) == 0x336699; });
          return !old_shows && find_figure(screen, 0x996633).count > 0;
        },
        new_wallpaper_bound_ms))
        << "the old wallpaper shows: " << describe(find_figure(screen, 0x996633));
  }

  // A window over the whole screen that becomes a desktop window once it is listed (or
  // mapped, without a manager), as file managers may set the type late: root mode then moves
  // into its stand-in, as for one that was a desktop window from the start. Without a manager
  // the stand-in is kept just above it; openbox keeps the window in the layer it first gave it.
  void expect_a_late_desktop_window_noticed() {
    ASSERT_NO_FATAL_FAILURE(set_wallpaper());
    desktop = make_window({0, 0, 1024, 768}, 0x102040, 0, "_NET_WM_WINDOW_TYPE_NORMAL", true);
    // Undecorated, so that it covers the screen under a manager too.
    const long no_decorations[5] = {2, 0, 0, 0, 0};
    const Atom motif = XInternAtom(d(), "_MOTIF_WM_HINTS", False);
    XChangeProperty(d(), desktop, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(no_decorations), 5);
    XMapWindow(d(), desktop);
    ASSERT_TRUE(wait_for_map(d(), desktop, start_bound_ms));
    ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "1"}));
    // Once it has drawn on the root, under the window, it changes its type.
    ASSERT_TRUE(wait_until([&] { return bool(zelvan_running_on_root()); }, start_bound_ms));
    const Atom type = XInternAtom(d(), "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    XChangeProperty(d(), desktop, XInternAtom(d(), "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(&type), 1);
    XSync(d(), False);
    EXPECT_TRUE(wait_until([&] { return zelvan_below(d(), root()) != None; }, start_bound_ms))
        << "no window stands in for the root";
    if (managed()) return;
    // Figures over the middle of the screen, where the window is.
    EXPECT_TRUE(wait_until(
        [&] {
          const point p = figure_pixel(d(), grab(d(), root()));
          return p.x > 40 && p.y > 40;
        },
        start_bound_ms))
        << program_stderr(&run);
  }

  // zelvan has selected its events on the root: it runs and draws there.
  bool zelvan_running_on_root() {
    XWindowAttributes attributes;
    return !wait_program(&run, 0) && XGetWindowAttributes(d(), root(), &attributes) &&
           (attributes.all_event_masks & SubstructureNotifyMask) &&
           (attributes.all_event_masks & PropertyChangeMask);
  }

  void expect_a_desktop_window_mapped_later_drawn_over() {
    ASSERT_NO_FATAL_FAILURE(set_wallpaper());
    ASSERT_NO_FATAL_FAILURE(map_normal_window());
    if (managed()) {
      ASSERT_NO_FATAL_FAILURE(activate(normal));
    }
    ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "1"}));
    picture shown;
    expect_figures_under_the_normal_window(1, &shown);
    EXPECT_EQ(zelvan_below(d(), root()), None) << "a window stands in for a root that is seen";
    // Without a manager, below the normal window as a file manager puts it.
    ASSERT_NO_FATAL_FAILURE(make_desktop({0, 0, 1024, 768}, false));
    XLowerWindow(d(), desktop);
    XMapWindow(d(), desktop);
    ASSERT_TRUE(wait_for_map(d(), desktop, start_bound_ms));
    expect_figures_under_the_normal_window(2, &shown);
    EXPECT_TRUE(desktop_hidden(shown));
  }

  static bool managed() { return !Manager::command().empty(); }

  void run_case(const root_case &c) {
    ASSERT_NO_FATAL_FAILURE(prepare_desktop(c));
    const picture before = settled_screen();
    Window focus_before = None, focus_after = None;
    int revert = 0;
    XGetInputFocus(d(), &focus_before, &revert);

    ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "1"}));
    picture shown;
    expect_figures_under_the_normal_window(2, &shown);
    if (c.compositor_later) {
      ASSERT_NO_FATAL_FAILURE(start_compositor_of(c));
      expect_figures_under_the_normal_window(2, &shown);
    }
    EXPECT_TRUE(desktop_hidden(shown));
    XGetInputFocus(d(), &focus_after, &revert);
    EXPECT_EQ(focus_after, focus_before);
    if (managed()) {
      ASSERT_NO_FATAL_FAILURE(expect_figures_on_another_workspace());
    }
    ASSERT_NO_FATAL_FAILURE(expect_clicks_go_beneath(c, shown));
    if (managed()) {
      // The click gave the desktop window the focus.
      ASSERT_NO_FATAL_FAILURE(activate(normal));
    } else {
      ASSERT_NO_FATAL_FAILURE(expect_kept_at_the_bottom());
    }

    kill(run.pid, SIGTERM);
    ASSERT_TRUE(wait_program(&run, start_bound_ms));
    EXPECT_EQ(run.signal, SIGTERM) << "exit status " << run.exit_status;
    if (c.compositor_later) stop_window_manager(&compositor);
    picture after;
    EXPECT_TRUE(root_back_as_before(d(), root(), before, &after))
        << "the screen is not as it was: " << describe(find_figure(after, 0x336699));
  }
};

struct openbox {
  static std::vector<std::string> command() {
    return {"openbox", "--sm-disable", "--config-file", config_file("openbox-rc.xml")};
  }
};
struct no_manager {
  static std::vector<std::string> command() { return {}; }
};
using root_under_openbox = root_desktop<openbox>;
using root_without_manager = root_desktop<no_manager>;

const root_case cases[] = {
    {"picom", picom, no_desktop, false},
    {"xcompmgr", xcompmgr, no_desktop, false},
    {"picom started later", picom, no_desktop, true},
    {"a desktop window", {}, own_desktop, false},
    {"a desktop window and picom", picom, own_desktop, false},
};

// Each desktop a case of its own, named after it.
std::string case_name(const ::testing::TestParamInfo<root_case> &info) {
  std::string name = info.param.name;
  for (char &c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class desktops_under_openbox : public root_under_openbox,
                               public ::testing::WithParamInterface<root_case> {};
class desktops_without_manager : public root_without_manager,
                                 public ::testing::WithParamInterface<root_case> {};

TEST_P(desktops_under_openbox, figures_show_where_the_user_looks) {
  run_case(GetParam());
}
TEST_P(desktops_without_manager, figures_show_where_the_user_looks) {
  run_case(GetParam());
}
INSTANTIATE_TEST_SUITE_P(root, desktops_under_openbox, ::testing::ValuesIn(cases), case_name);
INSTANTIATE_TEST_SUITE_P(root, desktops_without_manager, ::testing::ValuesIn(cases), case_name);

TEST_F(root_under_openbox, figures_show_over_pcmanfm_s_desktop) {
  run_case({"pcmanfm", {}, pcmanfm_desktop, false});
}

// While no window has the focus, window managers raise an undecorated window exactly of
// the screen's size above all others, panels included, taking it for a full-screen one.
TEST_F(root_under_openbox, a_panel_stays_above_the_figures_while_nothing_has_the_focus) {
  ASSERT_NO_FATAL_FAILURE(set_wallpaper());
  ASSERT_NO_FATAL_FAILURE(start_compositor_of({"picom", picom, no_desktop, false}));
  ASSERT_NO_FATAL_FAILURE(map_panel());
  ASSERT_LE(named_active(), 0) << "a window has the focus";
  ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "1"}));
  picture shown;
  expect_figures_under_the_normal_window(3, &shown);
}

// The 32-bit items of a property of window, as pagers and taskbars read them; empty when it
// is not there.
std::vector<long> items_of(Display *display, Window window, const char *property, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  std::vector<long> items;
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1024, False,
                         type, &actual, &format, &count, &after, &data) == Success &&
      data && actual == type && format == 32) {
    const long *values = reinterpret_cast<const long *>(data);
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  XSync(display, False);
  XSetErrorHandler(previous);
  return items;
}

bool has_item(const std::vector<long> &items, long item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// The windows of zelvan's among the root's children (with no window manager, its own).
int zelvan_windows(Display *display) {
  Window root_return, parent, *children = nullptr;
  unsigned int count = 0;
  int found = 0;
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
    for (unsigned int i = 0; i < count; i++)
      found += has_class(display, children[i], nullptr, "Zelvan");
  if (children) XFree(children);
  XSync(display, False);
  XSetErrorHandler(previous);
  return found;
}

// The state of the stand-in once listed (under a manager, in _NET_CLIENT_LIST): it has each
// of states in _NET_WM_STATE, and _NET_WM_DESKTOP puts it on every workspace.
void expect_stand_in_state(Display *d, const std::vector<const char *> &states) {
  const Window root = DefaultRootWindow(d);
  Window stand_in = None;
  ASSERT_TRUE(wait_until(
      [&] {
        stand_in = zelvan_below(d, root);
        return stand_in != None &&
               (items_of(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty() ||
                has_item(items_of(d, root, "_NET_CLIENT_LIST", XA_WINDOW),
                         static_cast<long>(stand_in)));
      },
      start_bound_ms))
      << "no window of zelvan's, or not listed by the manager";
  // A manager writes the state it keeps once it manages the window.
  auto has_state = [&](const char *name) {
    return has_item(items_of(d, stand_in, "_NET_WM_STATE", XA_ATOM),
                    static_cast<long>(XInternAtom(d, name, False)));
  };
  wait_until([&] { return std::all_of(states.begin(), states.end(), has_state); }, start_bound_ms);
  for (const char *name : states)
    EXPECT_TRUE(has_state(name)) << name << " not in its _NET_WM_STATE";
  const std::vector<long> desktop_number = items_of(d, stand_in, "_NET_WM_DESKTOP", XA_CARDINAL);
  ASSERT_EQ(desktop_number.size(), 1u);
  EXPECT_EQ(static_cast<unsigned long>(desktop_number[0]) & 0xFFFFFFFFul, 0xFFFFFFFFul);
  // A normal window (one of the desktop type would fight the file manager's), which managers
  // never give the focus.
  EXPECT_EQ(
      items_of(d, stand_in, "_NET_WM_WINDOW_TYPE", XA_ATOM),
      std::vector<long>{static_cast<long>(XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False))});
  XWMHints *hints = XGetWMHints(d, stand_in);
  ASSERT_NE(hints, nullptr);
  EXPECT_TRUE((hints->flags & InputHint) && !hints->input) << "the stand-in takes the focus";
  XFree(hints);
}

// Pagers and taskbars leave the stand-in out and show it on every workspace, below the others:
// as openbox reports it once it manages it (openbox keeps no sticky state; _NET_WM_DESKTOP
// says it), and as the program asks for it before it maps it, which a manager started later
// reads.
TEST_F(root_under_openbox, the_stand_in_is_in_no_pager_or_taskbar_and_on_every_workspace) {
  ASSERT_NO_FATAL_FAILURE(start_compositor_of({"picom", picom, no_desktop, false}));
  ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "1"}));
  expect_stand_in_state(
      d(), {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
  // Undecorated: openbox frames it with nothing around it.
  EXPECT_EQ(items_of(d(), zelvan_below(d(), root()), "_NET_FRAME_EXTENTS", XA_CARDINAL),
            std::vector<long>(4, 0));
}
TEST_F(root_without_manager, the_stand_in_is_in_no_pager_or_taskbar_and_on_every_workspace) {
  ASSERT_NO_FATAL_FAILURE(start_compositor_of({"picom", picom, no_desktop, false}));
  ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "1"}));
  expect_stand_in_state(d(), {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY",
                              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
}

// A file manager that maps its desktop window while the program draws on the root: openbox
// lists the window (at times before it shows it), or without a manager it is only mapped; the
// drawing moves into a window of its own above it.
TEST_F(root_under_openbox, a_desktop_window_mapped_later_is_drawn_over) {
  expect_a_desktop_window_mapped_later_drawn_over();
}
TEST_F(root_without_manager, a_desktop_window_mapped_later_is_drawn_over) {
  expect_a_desktop_window_mapped_later_drawn_over();
}

// A compositor that starts, stops and starts again: the drawing moved into one window of the
// program's own when it first started, and stays there, with no second one.
TEST_F(root_without_manager, a_compositor_started_again_leaves_one_stand_in) {
  ASSERT_NO_FATAL_FAILURE(set_wallpaper());
  ASSERT_NO_FATAL_FAILURE(map_normal_window());
  ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "1"}));
  picture shown;
  expect_figures_under_the_normal_window(1, &shown);
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(start_compositor_of({"xcompmgr", xcompmgr, no_desktop, false}));
    // The compositor paints the screen on its own time; figures that follow its start come
    // after the program was told of it.
    ASSERT_TRUE(
        wait_until([&] { return bool(normal_window_shows(grab(d(), root()))); }, start_bound_ms));
    ASSERT_TRUE(wait_until([&] { return zelvan_windows(d()) > 0; }, start_bound_ms))
        << "no window of zelvan's under the compositor";
    expect_figures_under_the_normal_window(2, &shown);
    EXPECT_EQ(zelvan_windows(d()), 1);
    stop_window_manager(&compositor);
  }
}

// The desktop window that the stand-in is kept just above goes away: raised by another client,
// the stand-in still goes back to the bottom.
TEST_F(root_without_manager, the_stand_in_goes_to_the_bottom_once_its_desktop_window_is_gone) {
  ASSERT_NO_FATAL_FAILURE(set_wallpaper());
  ASSERT_NO_FATAL_FAILURE(map_own_desktop());
  ASSERT_NO_FATAL_FAILURE(map_normal_window());
  ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "1"}));
  picture shown;
  expect_figures_under_the_normal_window(2, &shown);
  XDestroyWindow(d(), desktop);
  desktop = None;
  XSync(d(), False);
  expect_figures_under_the_normal_window(1, &shown);
  ASSERT_NO_FATAL_FAILURE(expect_kept_at_the_bottom());
}

// A screen resized while the stand-in is up (Xvfb's screen keeps its size; Xephyr's follows
// its window's): the stand-in takes the new size, one pixel over as ever.
TEST_F(root_without_manager, the_stand_in_follows_a_resized_screen) {
  x_server nested;
  ASSERT_TRUE(
      start_nested_x_server(&nested, display_name(), {"-resizeable", "-screen", "640x480"}));
  Display *n = nested.display;
  const Window nested_root = DefaultRootWindow(n);
  window_manager nested_compositor;
  ASSERT_TRUE(
      start_compositor(&nested_compositor, n, nested.display_name, xcompmgr, start_bound_ms));
  ASSERT_TRUE(start_program(&run, nested.display_name, {"-root", "-delay", "1"}));
  auto size_of = [&](Window window, unsigned int *width, unsigned int *height) {
    Window root_return;
    int x, y;
    unsigned int border, depth;
    XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    const Status got =
        XGetGeometry(n, window, &root_return, &x, &y, width, height, &border, &depth);
    XSync(n, False);
    XSetErrorHandler(previous);
    return got != 0;
  };
  Window stand_in = None;
  unsigned int width = 0, height = 0;
  ASSERT_TRUE(
      wait_until([&] { return (stand_in = zelvan_below(n, nested_root)) != None; }, start_bound_ms))
      << program_stderr(&run);
  ASSERT_TRUE(size_of(stand_in, &width, &height));
  EXPECT_EQ(width, 641u);
  EXPECT_EQ(height, 481u);
  // Xephyr's window on the suite's server.
  const Window host = find_client_below(d(), root(), "Xephyr");
  ASSERT_NE(host, None);
  XResizeWindow(d(), host, 900, 700);
  XSync(d(), False);
  EXPECT_TRUE(wait_until(
      [&] { return size_of(stand_in, &width, &height) && width == 901 && height == 701; },
      start_bound_ms))
      << "the stand-in is " << width << "x" << height << " on a screen of 900x700";
  stop_program(&run);
  stop_window_manager(&nested_compositor);
  stop_x_server(&nested);
}

// A desktop window that is not mapped, or covers no whole monitor, leaves the root to be seen:
// the figures go on the root itself, with no window of the program's own.
TEST_F(root_without_manager, desktop_windows_that_leave_the_root_seen_are_drawn_beside) {
  const struct {
    const char *name;
    XRectangle area;
    bool mapped;
  } cases[] = {
      {"not mapped", {0, 0, 1024, 768}, false},
      {"as wide as the screen, not as high", {0, 0, 1024, 384}, true},
      {"as high as the screen, not as wide", {0, 0, 512, 768}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(make_desktop(c.area, c.mapped));
    // Without a delay figures soon show beside the desktop window too.
    ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "0"}));
    ASSERT_TRUE(
        wait_until([&] { return figure_pixel(d(), grab(d(), root())).x >= 0; }, start_bound_ms))
        << program_stderr(&run);
    EXPECT_EQ(zelvan_below(d(), root()), None) << "a window stands in for the root";
    stop_program(&run);
    close(run.stderr_fd);
    run = program_run();
    XDestroyWindow(d(), desktop);
    desktop = None;
  }
}

// A hangup that whoever started the program ignores (as nohup does) stays ignored: the
// figures go on, and a SIGTERM still gives the root back.
TEST_F(root_without_manager, an_ignored_hangup_stays_ignored) {
  ASSERT_NO_FATAL_FAILURE(set_wallpaper());
  const picture before = settled_screen();
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &previous);
  const int started = start_program(&run, display_name(), {"-root", "-delay", "1"});
  sigaction(SIGHUP, &previous, nullptr);
  ASSERT_TRUE(started);
  point first;
  ASSERT_TRUE(wait_until([&] { return (first = figure_pixel(d(), grab(d(), root()))).x >= 0; },
                         start_bound_ms));
  kill(run.pid, SIGHUP);
  EXPECT_TRUE(wait_until(
      [&] {
        const point now = figure_pixel(d(), grab(d(), root()));
        return wait_program(&run, 0) || (now.x >= 0 && (now.x != first.x || now.y != first.y));
      },
      start_bound_ms))
      << "no new figure";
  ASSERT_FALSE(run.exited) << "ended by signal " << run.signal;
  kill(run.pid, SIGTERM);
  ASSERT_TRUE(wait_program(&run, start_bound_ms));
  EXPECT_EQ(run.signal, SIGTERM);
  EXPECT_TRUE(grab(d(), root()).pixels == before.pixels);
}

// Without a compositor the root itself is drawn on. Each of the three signals gives it back
// as it was, then ends the program by that signal: with its wallpaper, named in either
// property or both; with dontClearRoot,
// with the background it had, which the program never changed; and with the server's own
// background when the wallpaper that the root's properties name is gone, or is of another
// depth than the root's (which the root cannot take).
TEST_F(root_without_manager, the_root_is_given_back_on_each_signal) {
  enum wallpaper_kind { set_by_hsetroot, named_once, plain, gone, other_depth };
  const struct {
    const char *name;
    int signal;
    wallpaper_kind wallpaper;
    std::vector<std::string> args;
    const char *unnamed = nullptr; // the property taken away from hsetroot's
  } cases[] = {
      {"SIGTERM", SIGTERM, set_by_hsetroot, {}},
      {"SIGINT", SIGINT, set_by_hsetroot, {}},
      {"SIGHUP", SIGHUP, set_by_hsetroot, {}},
      // Setters name the wallpaper in both properties; some name it in one.
      {"_XROOTPMAP_ID only", SIGTERM, named_once, {}, "ESETROOT_PMAP_ID"},
      {"ESETROOT_PMAP_ID only", SIGTERM, named_once, {}, "_XROOTPMAP_ID"},
      {"dontClearRoot", SIGTERM, plain, {"-xrm", "*dontClearRoot: true"}},
      {"wallpaper gone", SIGTERM, gone, {}},
      {"wallpaper of another depth", SIGTERM, other_depth, {}},
  };
  Pixmap bitmap = None;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.wallpaper == set_by_hsetroot || c.wallpaper == named_once) {
      ASSERT_NO_FATAL_FAILURE(set_wallpaper());
      if (c.unnamed) XDeleteProperty(d(), root(), XInternAtom(d(), c.unnamed, False));
    } else if (c.wallpaper == plain) {
      // A colour of the root's own, as xsetroot -solid sets one: nothing names it, and with
      // dontClearRoot it stays.
      for (const char *name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
        XDeleteProperty(d(), root(), XInternAtom(d(), name, False));
      XSetWindowBackground(d(), root(), 0x804000);
      XClearWindow(d(), root());
    } else {
      // The property names a pixmap that no longer exists, or a bitmap; the root has the
      // server's own background, which is what it gets back.
      Pixmap named = XCreatePixmap(d(), root(), 1, 1, DefaultDepth(d(), 0));
      XFreePixmap(d(), named);
      if (c.wallpaper == other_depth) named = bitmap = XCreatePixmap(d(), root(), 8, 8, 1);
      for (const char *name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
        XChangeProperty(d(), root(), XInternAtom(d(), name, False), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&named), 1);
      XSetWindowBackgroundPixmap(d(), root(), None);
      XClearWindow(d(), root());
    }
    const picture before = settled_screen();
    std::vector<std::string> args = {"-root", "-delay", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_TRUE(start_program(&run, display_name(), args));
    ASSERT_TRUE(
        wait_until([&] { return figure_pixel(d(), grab(d(), root())).x >= 0; }, start_bound_ms))
        << program_stderr(&run);
    kill(run.pid, c.signal);
    ASSERT_TRUE(wait_program(&run, start_bound_ms));
    EXPECT_EQ(run.signal, c.signal) << "exit status " << run.exit_status;
    EXPECT_TRUE(grab(d(), root()).pixels == before.pixels);
    stop_program(&run);
    close(run.stderr_fd);
    run = program_run();
  }
  XFreePixmap(d(), bitmap);
}

// A session that maps hundreds of windows at once and then changes them flat out (tests/churn,
// on the bare root): what root mode looks at of each window mapped is read once, so the figures
// keep their time all along, and a SIGTERM in the middle of it is acted on between batches of
// events: the wallpaper is given back, and the program ends by the signal before the moment
// after which it would end without waiting for its turn.
TEST_F(root_without_manager, windows_mapped_at_once_then_flooded_keep_the_figures_and_the_end) {
  const struct {
    const char *name;
    const char *kind;
    const char *windows;
  } cases[] = {
      {"200 mapped at once, then restacked", "restack", "200"},
      {"1,000 mapped at once, then restacked", "restack", "1000"},
      {"200 mapped at once, then made, mapped and destroyed", "create", "200"},
  };
  // A new figure each delay of a second; three at most on a loaded machine. Before, none came
  // for the whole flood.
  constexpr int figure_bound_ms = 3000;
  // After it, the stop signal's deadline gives the root back aside and ends the program.
  constexpr int deadline_ms = 700;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(set_wallpaper());
    const picture before = settled_screen();
    ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-delay", "1"}));
    point last;
    ASSERT_TRUE(wait_until([&] { return (last = figure_pixel(d(), grab(d(), root()))).x >= 0; },
                           start_bound_ms))
        << program_stderr(&run);
    program_run churn;
    ASSERT_TRUE(start_process(&churn, built_file("tests/churn"),
                              {"churn", c.kind, "60", "0", c.windows},
                              {"DISPLAY=" + display_name()}, 2, 0, nullptr));
    const unsigned int windows = static_cast<unsigned int>(atoi(c.windows));
    ASSERT_TRUE(wait_until(
        [&] {
          Window r = None, p = None, *children = nullptr;
          unsigned int count = 0;
          XQueryTree(d(), root(), &r, &p, &children, &count);
          if (children) XFree(children);
          return count >= windows;
        },
        start_bound_ms));
    for (int i = 0; i < 3 && timed_under_floods; i++)
      EXPECT_TRUE(wait_until(
          [&] {
            const point now = figure_pixel(d(), grab(d(), root()));
            const bool moved = now.x >= 0 && (now.x != last.x || now.y != last.y);
            if (moved) last = now;
            return moved;
          },
          figure_bound_ms))
          << "figure " << i << " late during the flood";
    const auto sent = std::chrono::steady_clock::now();
    kill(run.pid, SIGTERM);
    ASSERT_TRUE(wait_program(&run, start_bound_ms));
    const auto ended_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - sent)
                              .count();
    EXPECT_EQ(run.signal, SIGTERM) << "exit status " << run.exit_status;
    if (timed_under_floods) {
      EXPECT_LT(ended_ms, deadline_ms) << "ended by the deadline, not in its turn";
    }
    RecordProperty(std::string("term_ms_") + c.kind + "_" + c.windows, std::to_string(ended_ms));
    stop_program(&churn);
    picture after;
    EXPECT_TRUE(root_back_as_before(d(), root(), before, &after))
        << "the root not given back: " << describe(find_figure(after, 0x336699));
    close(run.stderr_fd);
    run = program_run();
  }
}

TEST_F(root_under_openbox, dont_clear_root_shows_one_figure_on_the_wallpaper) {
  expect_one_figure_on_the_wallpaper();
}
TEST_F(root_without_manager, dont_clear_root_shows_one_figure_on_the_wallpaper) {
  expect_one_figure_on_the_wallpaper();
}

// With "dontClearRoot" and a root of a plain colour that no property names (as xsetroot
// -solid leaves it), the stand-in that a desktop window calls for shows that colour around
// the figure, as the root itself would: without a manager it takes the root's background.
TEST_F(root_without_manager, dont_clear_root_over_a_desktop_window_shows_the_root_s_colour) {
  constexpr unsigned long plain = 0x336699;
  XSetWindowBackground(d(), root(), plain);
  XClearWindow(d(), root());
  ASSERT_NO_FATAL_FAILURE(map_own_desktop());
  ASSERT_TRUE(start_program(&run, display_name(),
                            {"-root", "-delay", "1", "-xrm", "*dontClearRoot: true"}));
  picture screen;
  EXPECT_TRUE(wait_until(
      [&] {
        screen = grab(d(), root());
        const auto shown = std::count_if(screen.pixels.begin(), screen.pixels.end(),
                                         [](unsigned long p) { return (p & 0xffffff) == plain; });
        // The colour all around, and a figure on it.
        return shown > static_cast<long>(screen.pixels.size() / 2) &&
               find_figure(screen, plain).count > 0;
      },
      4 * start_bound_ms))
      << describe(find_figure(screen, plain)) << "\n"
      << program_stderr(&run);
}

TEST_F(root_under_openbox, a_window_that_becomes_a_desktop_window_is_noticed) {
  expect_a_late_desktop_window_noticed();
}
TEST_F(root_without_manager, a_window_that_becomes_a_desktop_window_is_noticed) {
  expect_a_late_desktop_window_noticed();
}

} // namespace
