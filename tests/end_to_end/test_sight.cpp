// Seen means drawn, on the desktops people run: wherever any part of the figure can be seen,
// new figures come every delay, and the throb goes on where the server says so; where only
// the program's reckoning of the windows above says covered, the figures still come but the
// throb rests. Each case is a desktop of real window managers and compositors on a private
// Xvfb, the program's wake-ups counted in /proc and its figures read back.
#include "x_server.h"

#include "picture.h"
#include "program.h"
#include "window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Built with the sanitizers (and without optimisation) the program reads events several times
// slower than a flat-out flood makes them, and falls behind: there the end by the signal and
// the root given back are checked, not the time they take.
constexpr bool timed_under_floods = !sanitized_build;

namespace {

// Starting a manager, a compositor or zelvan and its first figure: well under a second when
// idle; generous for a loaded machine and the sanitizer build.
constexpr int start_bound_ms = 10000;
// A change of the desktop taken note of: at once when idle; generous for a loaded machine.
constexpr int settle_bound_ms = 8000;

std::string config_file(const char *name) {
  return std::string(DESKTOP_CONFIG_DIR) + "/" + name;
}

// The screen that tests/desktop/ctwmrc divides into two virtual screens.
struct config_800 {
  static std::vector<std::string> args() { return {"-screen", "0", "800x600x24"}; }
};

enum manager_kind { no_manager, openbox, twm, ctwm };
enum compositor_kind { no_compositor, picom, picom_inactive, xcompmgr };

std::vector<std::string> manager_command(manager_kind kind) {
  switch (kind) {
  case openbox:
    return {"openbox", "--sm-disable", "--config-file", config_file("openbox-rc.xml")};
  case twm:
    return {"twm", "-f", config_file("twmrc")};
  case ctwm:
    return {"ctwm", "-n", "-f", config_file("ctwmrc")};
  default:
    return {};
  }
}

std::vector<std::string> compositor_command(compositor_kind kind) {
  switch (kind) {
  case picom:
    return {"picom", "--backend", "xrender", "--config", "/dev/null"};
  case picom_inactive:
    // As in picom's sample configuration: windows without the focus are shown translucent.
    return {"picom", "--backend", "xrender", "--config", "/dev/null", "--inactive-opacity", "0.8"};
  case xcompmgr:
    return {"xcompmgr"};
  default:
    return {};
  }
}

// What the program must do once the desktop is set up.
enum expected { throbbing, resting, drawing };

class sight;
struct sight_case {
  const char *name;
  manager_kind manager;
  compositor_kind compositor;
  // Sets up the desktop around the running program, which does then what before says; then
  // change (if any) is made, and the program does what after says.
  void (*set_up)(sight &);
  expected before;
  expected after = throbbing;
  void (*change)(sight &) = nullptr;
};

void PrintTo(const sight_case &c, std::ostream *out) {
  *out << c.name;
}

class sight : public x_server_suite<config_800>, public ::testing::WithParamInterface<sight_case> {
public:
  window_manager manager, compositor;
  program_run run;
  Window drawn = None; // the window the program draws in
  std::vector<Window> made;

  static Display *d() { return display(); }
  static const std::string &server() { return display_name(); }
  static Window root() { return DefaultRootWindow(d()); }

  void TearDown() override {
    if (run.pid > 0) stop_program(&run);
    if (run.stderr_fd >= 0) close(run.stderr_fd);
    XSetErrorHandler(ignore_x_error);
    for (auto w = made.rbegin(); w != made.rend(); ++w)
      XDestroyWindow(d(), *w);
    made.clear();
    XSync(d(), False);
    XSetErrorHandler(nullptr);
    stop_window_manager(&compositor);
    stop_window_manager(&manager);
    XSync(d(), False);
  }

  void start_desktop(manager_kind m, compositor_kind c) {
    if (m != no_manager) {
      ASSERT_TRUE(start_window_manager(&manager, d(), display_name(), manager_command(m), nullptr,
                                       start_bound_ms));
    }
    if (c != no_compositor) {
      ASSERT_TRUE(start_compositor(&compositor, d(), display_name(), compositor_command(c),
                                   start_bound_ms));
    }
  }

  // zelvan with a delay of a second, in its own window unless told otherwise; waits for its
  // first figure.
  void start_zelvan(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"-delay", "1"});
    ASSERT_TRUE(start_program(&run, display_name(), args));
    if (drawn == None) {
      ASSERT_TRUE(wait_until([&] { return (drawn = find_client_below(d(), root(), "Zelvan")); },
                             start_bound_ms));
    }
    ASSERT_GT(wait_for_figure(d(), drawn, BlackPixel(d(), 0), true, start_bound_ms).count, 0)
        << program_stderr(&run);
  }

  // A plain window over area of parent, kept till the end of the test.
  Window make_window(Window parent, const XRectangle &area, bool override_redirect = false,
                     unsigned int border = 0) {
    XSetWindowAttributes settings = {};
    settings.override_redirect = override_redirect;
    settings.background_pixel = 0xffffff;
    settings.border_pixel = 0x808080;
    const Window w = XCreateWindow(d(), parent, area.x, area.y, area.width, area.height, border,
                                   CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect | CWBackPixel | CWBorderPixel, &settings);
    made.push_back(w);
    return w;
  }

  // An opaque override-redirect window over area of the root, mapped on top.
  Window make_cover(const XRectangle &area, unsigned int border = 0) {
    const Window w = make_window(root(), area, true, border);
    XMapRaised(d(), w);
    XSync(d(), False);
    return w;
  }

  // Where the window's inside lies on the root.
  static XRectangle on_root(Window window) {
    Window child = None, r = None;
    int x = 0, y = 0, gx = 0, gy = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(d(), window, &r, &gx, &gy, &width, &height, &border, &depth);
    XTranslateCoordinates(d(), window, root(), 0, 0, &x, &y, &child);
    return {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(width),
            static_cast<unsigned short>(height)};
  }

  long wakes() const { return process_status(run.pid, "voluntary_ctxt_switches"); }
  long last_count = 0; // wake-ups counted last

  // The throb's 50 wake-ups a second (and more around each figure), counted over a second
  // until seen: at least 30.
  bool throbs() {
    return wait_until(
        [&] {
          const long before = wakes();
          std::this_thread::sleep_for(std::chrono::seconds(1));
          last_count = wakes() - before;
          return last_count >= 30;
        },
        settle_bound_ms);
  }

  // Resting between the figures: two seconds with the few wake-ups of each figure's round
  // trips (more where the server is busy), not the throb's hundred.
  bool rests() {
    return wait_until(
        [&] {
          const long before = wakes();
          std::this_thread::sleep_for(std::chrono::seconds(2));
          last_count = wakes() - before;
          return last_count <= 24;
        },
        settle_bound_ms);
  }

  // New figures keep coming: two in a row, each within a delay or so, read from its window
  // (under a compositor, its contents whatever covers it).
  bool figures_come() const {
    return next_figure_shown(d(), drawn, 3000) && next_figure_shown(d(), drawn, 3000);
  }

  void check(expected what) {
    switch (what) {
    case throbbing:
      EXPECT_TRUE(throbs()) << "it rests or sleeps with a part of it to be seen: " << last_count;
      break;
    case resting:
      EXPECT_TRUE(rests()) << "it throbs with all of it covered: " << last_count;
      break;
    case drawing:
      EXPECT_TRUE(figures_come()) << "no new figures with a part of it to be seen";
      break;
    }
  }
};

TEST_P(sight, is_followed_on_each_desktop) {
  const sight_case &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_desktop(c.manager, c.compositor));
  c.set_up(*this);
  if (HasFatalFailure()) return;
  check(c.before);
  if (c.change) {
    c.change(*this);
    XSync(d(), False);
    check(c.after);
  }
  EXPECT_FALSE(wait_program(&run, 0)) << program_stderr(&run);
}

// ---- The set-ups -------------------------------------------------------------------------

// The program's own window, managed or not, wherever its window manager put it.
void own_window(sight &s) {
  s.start_zelvan();
}

// A host inside a parent window moved within it, then a window over where it was.
void host_moved(sight &s) {
  const Window parent = s.make_window(sight::root(), {0, 0, 500, 500});
  s.drawn = s.make_window(parent, {0, 0, 250, 250});
  XMapWindow(sight::d(), s.drawn);
  XMapWindow(sight::d(), parent);
  XSync(sight::d(), False);
  s.start_zelvan({"-window-id", hexadecimal(s.drawn)});
  XMoveWindow(sight::d(), s.drawn, 250, 250);
  s.make_cover({0, 0, 250, 250});
}

// A host that another client frames once the program watches it, as a window manager frames
// a window it finds, and keeps low; then the host's shape is set to the whole of it, which the
// program reads again. The host is a child of the root no more: as one it would seem to lie
// over its frame, in the frame's place.
void host_framed_after_it_starts(sight &s) {
  s.drawn = s.make_window(sight::root(), {0, 0, 300, 300});
  XMapWindow(sight::d(), s.drawn);
  XSync(sight::d(), False);
  s.start_zelvan({"-window-id", hexadecimal(s.drawn)});
  const Window frame = s.make_window(sight::root(), {0, 0, 300, 300});
  XMapWindow(sight::d(), frame);
  XReparentWindow(sight::d(), s.drawn, frame, 0, 0);
  XLowerWindow(sight::d(), frame);
  XRectangle whole = {0, 0, 300, 300};
  XShapeCombineRectangles(sight::d(), s.drawn, ShapeBounding, 0, 0, &whole, 1, ShapeSet, Unsorted);
  XSync(sight::d(), False);
}

// A host covered whole before the program starts, which the server then tells nothing of
// until that changes.
void host_covered_before_it_starts(sight &s) {
  s.drawn = s.make_window(sight::root(), {100, 100, 300, 300});
  XMapWindow(sight::d(), s.drawn);
  s.make_cover({0, 0, 800, 600});
  // Nothing of it can be read for a first figure.
  ASSERT_TRUE(
      start_program(&s.run, sight::server(), {"-delay", "1", "-window-id", hexadecimal(s.drawn)}));
}

// The last window made, gone.
void unmapped(sight &s) {
  XUnmapWindow(sight::d(), s.made.back());
}

// Its own window made fullscreen by its window manager, as a client asks one to; then a
// window over all of it but the top 20 rows.
void fullscreen_under_a_cover(sight &s) {
  own_window(s);
  if (sight::HasFatalFailure()) return;
  XEvent message = {};
  message.xclient.type = ClientMessage;
  message.xclient.window = s.drawn;
  message.xclient.message_type = XInternAtom(sight::d(), "_NET_WM_STATE", False);
  message.xclient.format = 32;
  message.xclient.data.l[0] = 1; // add
  message.xclient.data.l[1] =
      static_cast<long>(XInternAtom(sight::d(), "_NET_WM_STATE_FULLSCREEN", False));
  message.xclient.data.l[3] = 1;
  XSendEvent(sight::d(), sight::root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &message);
  XSync(sight::d(), False);
  ASSERT_TRUE(wait_until([&] { return sight::on_root(s.drawn).height == 600; }, start_bound_ms));
  s.make_cover({0, 20, 800, 580});
}

// Its own window moved up or down by 100 rows by a client (as xdotool windowmove does), then
// a window over where it was within the one of ctwm's two virtual screens that shows it.
void moved_then_its_old_place_covered(sight &s) {
  own_window(s);
  if (sight::HasFatalFailure()) return;
  const XRectangle was = sight::on_root(s.drawn);
  const int by = was.y + was.height + 100 <= 600 ? 100 : -100;
  XMoveWindow(sight::d(), s.drawn, was.x, was.y + by);
  XSync(sight::d(), False);
  // Placed by its window manager, the frame and its gravity taken into account.
  ASSERT_TRUE(wait_until([&] { return sight::on_root(s.drawn).y != was.y; }, start_bound_ms));
  const int screen_end = was.x < 400 ? 400 : 800;
  const int right = was.x + was.width < screen_end ? was.x + was.width : screen_end;
  s.make_cover({was.x, was.y, static_cast<unsigned short>(right - was.x), was.height});
}

// A full-screen window of another client, managed, the focus given back to zelvan's: the
// compositor shows the other one translucent, the figures through it.
void under_an_unfocused_window(sight &s) {
  own_window(s);
  if (sight::HasFatalFailure()) return;
  const Window other = s.make_window(sight::root(), {0, 0, 800, 600});
  XMapWindow(sight::d(), other);
  XSync(sight::d(), False);
  ASSERT_TRUE(wait_until(
      [&] {
        XWindowAttributes a;
        return XGetWindowAttributes(sight::d(), other, &a) && a.map_state == IsViewable;
      },
      start_bound_ms));
  XSetInputFocus(sight::d(), s.drawn, RevertToPointerRoot, CurrentTime);
  XSync(sight::d(), False);
}

// A cover with a 20-pixel border whose bounding shape is exactly its inside, which lies
// exactly over the drawing window.
void under_a_bordered_shaped_cover(sight &s) {
  own_window(s);
  if (sight::HasFatalFailure()) return;
  const XRectangle at = sight::on_root(s.drawn);
  const Window w = s.make_window(
      sight::root(),
      {static_cast<short>(at.x - 20), static_cast<short>(at.y - 20), at.width, at.height}, true,
      20);
  XRectangle inside = {0, 0, at.width, at.height};
  XShapeCombineRectangles(sight::d(), w, ShapeBounding, 0, 0, &inside, 1, ShapeSet, Unsorted);
  XMapRaised(sight::d(), w);
  XSync(sight::d(), False);
}

// A window over the whole screen.
void under_a_full_cover(sight &s) {
  own_window(s);
  if (sight::HasFatalFailure()) return;
  s.make_cover({0, 0, 800, 600});
}

// The last window made, with a hole in its middle.
void shaped_with_a_hole(sight &s) {
  XRectangle parts[] = {{0, 0, 800, 100}, {0, 100, 100, 500}};
  XShapeCombineRectangles(sight::d(), s.made.back(), ShapeBounding, 0, 0, parts, 2, ShapeSet,
                          Unsorted);
}

// The last window made, at half opacity.
void made_faint(sight &s) {
  const long half = 0x7fffffff;
  XChangeProperty(sight::d(), s.made.back(),
                  XInternAtom(sight::d(), "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char *>(&half), 1);
}

// twm's f.circledown (Alt+F5 in tests/desktop/twmrc): the top window that hides another goes
// to the bottom.
void circled_down(sight &) {
  type_key(sight::d(), XK_Alt_L, XK_F5);
}

// Its own window (unmanaged) made 400x100 at the top left, under a window over the top 300
// rows.
void short_under_a_strip(sight &s) {
  own_window(s);
  if (sight::HasFatalFailure()) return;
  XMoveResizeWindow(sight::d(), s.drawn, 0, 0, 400, 100);
  XSync(sight::d(), False);
  s.make_cover({0, 0, 800, 300});
}

// Then moved down and made taller at once: its lower 50 rows come out below the cover.
void moved_down_and_taller(sight &s) {
  XMoveResizeWindow(sight::d(), s.drawn, 0, 200, 400, 150);
}

// A window exactly over where the drawing window's inside is, inside its frame's border.
void exactly_covered(sight &s) {
  own_window(s);
  if (sight::HasFatalFailure()) return;
  s.make_cover(sight::on_root(s.drawn));
}

// Then a compositor that starts after it, whose overlay window over every window hides none.
void compositor_started_after(sight &s) {
  own_window(s);
  if (sight::HasFatalFailure()) return;
  s.start_desktop(no_manager, picom);
}

// On the root, then a compositor that starts after it: the drawing moves into the window that
// stands in for the root, which is then what is followed.
void root_then_compositor_started(sight &s) {
  s.drawn = sight::root();
  s.start_zelvan({"-root"});
  if (sight::HasFatalFailure()) return;
  s.start_desktop(no_manager, xcompmgr);
  if (sight::HasFatalFailure()) return;
  ASSERT_TRUE(wait_until(
      [&] { return (s.drawn = find_client_below(sight::d(), sight::root(), "Zelvan")) != None; },
      start_bound_ms))
      << "no stand-in under the compositor";
}

// A window whose 10-pixel border covers the right and lower edges of the drawing window, its
// inside the rest.
void under_a_bordered_cover(sight &s) {
  own_window(s);
  if (sight::HasFatalFailure()) return;
  const XRectangle at = sight::on_root(s.drawn);
  s.make_cover({static_cast<short>(at.x - 10), static_cast<short>(at.y - 10),
                static_cast<unsigned short>(at.width - 10),
                static_cast<unsigned short>(at.height - 10)},
               10);
}

// A small window, a window over the whole screen and another small one on top.
void under_a_full_cover_between_small_ones(sight &s) {
  own_window(s);
  if (sight::HasFatalFailure()) return;
  s.make_cover({600, 400, 50, 50});
  s.make_cover({0, 0, 800, 600});
  s.make_cover({700, 500, 50, 50});
}

// The last window made, lowered to the bottom of the stack.
void lowered(sight &s) {
  XLowerWindow(sight::d(), s.made.back());
}

// The last window made unmapped and made faint, seen throbbing so, then mapped again.
void made_faint_while_unmapped(sight &s) {
  XUnmapWindow(sight::d(), s.made.back());
  made_faint(s);
  XSync(sight::d(), False);
  EXPECT_TRUE(s.throbs()) << "it rests with its cover unmapped: " << s.last_count;
  XMapRaised(sight::d(), s.made.back());
}

// The last window made lowered below it, seen throbbing so, then raised again as the lowest
// window that another hides (XCirculateSubwindowsUp, as twm's f.circleup).
void lowered_then_circled_up(sight &s) {
  lowered(s);
  XSync(sight::d(), False);
  EXPECT_TRUE(s.throbs()) << "it rests with its cover below it: " << s.last_count;
  XCirculateSubwindowsUp(sight::d(), sight::root());
}

// The first window made, lowered to the bottom of the stack.
void first_lowered(sight &s) {
  XLowerWindow(sight::d(), s.made.front());
}

const sight_case cases[] = {
    // Seen, it throbs, where the server can say so, and always draws.
    {"host moved in its parent", no_manager, no_compositor, host_moved, throbbing},
    {"host moved in its parent under xcompmgr", no_manager, xcompmgr, host_moved, throbbing},
    {"host framed after it starts under xcompmgr", no_manager, xcompmgr,
     host_framed_after_it_starts, throbbing},
    {"host covered before it starts", no_manager, no_compositor, host_covered_before_it_starts,
     resting, throbbing, unmapped},
    {"fullscreen under openbox", openbox, no_compositor, fullscreen_under_a_cover, throbbing},
    {"fullscreen under openbox and picom", openbox, picom, fullscreen_under_a_cover, throbbing},
    {"moved under ctwm and xcompmgr", ctwm, xcompmgr, moved_then_its_old_place_covered, throbbing},
    {"behind a translucent unfocused window", openbox, picom_inactive, under_an_unfocused_window,
     drawing},
    // Covered as the program reckons it, it rests; uncovered, it throbs again.
    {"bordered shaped cover", no_manager, picom, under_a_bordered_shaped_cover, resting},
    {"cover circled down by twm", twm, xcompmgr, under_a_full_cover, resting, throbbing,
     circled_down},
    {"cover shaped after it was mapped", no_manager, picom, under_a_full_cover, resting, throbbing,
     shaped_with_a_hole},
    {"cover made faint after it was mapped", no_manager, picom, under_a_full_cover, resting,
     throbbing, made_faint},
    {"moved and resized from under a strip", no_manager, picom, short_under_a_strip, resting,
     throbbing, moved_down_and_taller},
    {"covered within its frame's border", twm, picom, exactly_covered, resting},
    {"compositor started after it", no_manager, no_compositor, compositor_started_after, throbbing},
    {"root mode, compositor started after it", no_manager, no_compositor,
     root_then_compositor_started, throbbing},
    {"bordered cover", no_manager, xcompmgr, under_a_bordered_cover, resting},
    {"cover lowered below it", no_manager, xcompmgr, under_a_full_cover, resting, throbbing,
     lowered},
    {"cover made faint while unmapped", no_manager, xcompmgr, under_a_full_cover, resting,
     throbbing, made_faint_while_unmapped},
    {"cover lowered, then circled up", no_manager, xcompmgr, under_a_full_cover, resting, resting,
     lowered_then_circled_up},
    {"another window lowered", no_manager, xcompmgr, under_a_full_cover_between_small_ones, resting,
     resting, first_lowered},
};

// What taskbars, pagers and scripts send to the root about a window, asking the window
// manager, in EWMH's, KDE's and ICCCM's names, also those of kinds not listed; none of it is the
// program's business, in a window of its own or in the one that stands in for the root under a
// compositor. A message of no known kind sent to its own window is reported once.
TEST_F(sight, the_desktop_s_requests_about_its_window_are_not_reported) {
  const char *const requests[] = {"_NET_ACTIVE_WINDOW",         "_NET_WM_STATE",
                                  "_NET_CLOSE_WINDOW",          "_NET_WM_DESKTOP",
                                  "_NET_MOVERESIZE_WINDOW",     "_NET_RESTACK_WINDOW",
                                  "_NET_REQUEST_FRAME_EXTENTS", "WM_CHANGE_STATE",
                                  "_KDE_WM_CHANGE_STATE",       "_NET_WM_MOVERESIZE",
                                  "_NET_SHOWING_DESKTOP",       "_NET_CURRENT_DESKTOP"};
  for (const bool stand_in : {false, true}) {
    SCOPED_TRACE(stand_in ? "stand-in under picom" : "own window");
    if (stand_in) {
      ASSERT_NO_FATAL_FAILURE(start_desktop(no_manager, picom));
    }
    drawn = None;
    ASSERT_NO_FATAL_FAILURE(
        start_zelvan(stand_in ? std::vector<std::string>{"-root"} : std::vector<std::string>{}));
    auto send = [&](Window to, const char *type) {
      XEvent message = {};
      message.xclient.type = ClientMessage;
      message.xclient.window = drawn;
      message.xclient.message_type = XInternAtom(d(), type, False);
      message.xclient.format = 32;
      message.xclient.data.l[0] = 1;
      XSendEvent(d(), to, False,
                 to == root() ? SubstructureRedirectMask | SubstructureNotifyMask : NoEventMask,
                 &message);
    };
    for (const char *request : requests)
      send(root(), request);
    send(root(), "_NET_A_PAGER_S_NEWER_REQUEST");
    // Then one of no known kind to its own window, twice, and another: each said once, after
    // all that came before.
    send(drawn, "_NO_SUCH_MESSAGE");
    send(drawn, "_NO_SUCH_MESSAGE");
    send(drawn, "_NO_SUCH_MESSAGE_EITHER");
    XSync(d(), False);
    const std::string last = "unknown ClientMessage _NO_SUCH_MESSAGE_EITHER received!";
    ASSERT_TRUE(wait_until([&] { return program_stderr(&run).find(last) != std::string::npos; },
                           start_bound_ms))
        << program_stderr(&run);
    const std::string said = program_stderr(&run);
    const std::string first = "unknown ClientMessage _NO_SUCH_MESSAGE received!\n";
    EXPECT_EQ(said.find(first), said.rfind(first)) << said;
    EXPECT_EQ(said.find("unknown ClientMessage"), said.find(first)) << said;
    stop_program(&run);
    close(run.stderr_fd);
    run = program_run();
  }
}

// Thousands of windows are more than the program mirrors: it then rests between figures as
// if covered, and draws. Once they are gone it knows again exactly what covers it, also with
// two thousand mapped ones beside it.
TEST_F(sight, no_limit_of_the_window_lists_sticks) {
  ASSERT_NO_FATAL_FAILURE(start_desktop(no_manager, picom));
  ASSERT_NO_FATAL_FAILURE(start_zelvan());
  ASSERT_TRUE(throbs());
  auto make_many = [&](int count, bool mapped) {
    std::vector<Window> windows;
    for (int i = 0; i < count; i++) {
      windows.push_back(make_window(root(), {799, 599, 1, 1}, true));
      if (mapped) XMapWindow(d(), windows.back());
    }
    XSync(d(), False);
    return windows;
  };
  auto destroy = [&](const std::vector<Window> &windows) {
    for (Window w : windows)
      XDestroyWindow(d(), w);
    made.resize(made.size() - windows.size());
    XSync(d(), False);
  };
  const std::vector<Window> burst = make_many(5000, false);
  EXPECT_TRUE(rests()) << "with more windows than it mirrors";
  EXPECT_TRUE(figures_come());
  // Fewer than half as many as it mirrors at most left: it mirrors them again.
  const std::vector<Window> rest(burst.begin(), burst.begin() + 1500);
  for (size_t i = rest.size(); i < burst.size(); i++)
    XDestroyWindow(d(), burst[i]);
  made.resize(made.size() - (burst.size() - rest.size()));
  XSync(d(), False);
  EXPECT_TRUE(throbs()) << "with 1,500 windows left after a burst";
  destroy(rest);
  EXPECT_TRUE(throbs()) << "after a burst of windows";
  const Window cover = make_cover({0, 0, 800, 600});
  EXPECT_TRUE(rests()) << "covered after a burst of windows";
  XUnmapWindow(d(), cover);
  const std::vector<Window> mapped = make_many(2000, true);
  EXPECT_TRUE(throbs()) << "beside two thousand mapped windows";
  XMapRaised(d(), cover);
  XSync(d(), False);
  EXPECT_TRUE(rests()) << "covered beside two thousand mapped windows: " << last_count;
  destroy(mapped);
}

// A stop signal in the middle of a flood of restacks is acted on between batches of events:
// the root is given back, as it is at any other time, and the program ends by the signal, not
// by the moment's bound after which it ends without giving anything back.
TEST_F(sight, a_stop_signal_during_a_restack_storm_gives_the_root_back) {
  program_run setter;
  ASSERT_TRUE(start_process(&setter, "/usr/bin/hsetroot", {"hsetroot", "-solid", "#336699"},
                            {"DISPLAY=" + display_name()}, 2, 0, nullptr));
  ASSERT_TRUE(wait_program(&setter, start_bound_ms));
  const picture wallpaper = settled(d(), root(), start_bound_ms);
  drawn = root();
  ASSERT_NO_FATAL_FAILURE(start_zelvan({"-root"}));
  program_run storm;
  // Its 200 windows mapped, then raised flat out at once.
  ASSERT_TRUE(start_process(&storm, built_file("tests/churn"),
                            {"churn", "restack", "30", "0", "200"}, {"DISPLAY=" + display_name()},
                            2, 0, nullptr));
  auto children = [&] {
    Window r = None, p = None, *listed = nullptr;
    unsigned int count = 0;
    XQueryTree(d(), root(), &r, &p, &listed, &count);
    std::vector<Window> stack(listed, listed + count);
    if (listed) XFree(listed);
    return stack;
  };
  std::vector<Window> mapped;
  ASSERT_TRUE(wait_until([&] { return (mapped = children()).size() >= 200; }, start_bound_ms));
  // The storm under way: the windows are stacked otherwise.
  ASSERT_TRUE(wait_until([&] { return children() != mapped; }, start_bound_ms));
  const auto sent = std::chrono::steady_clock::now();
  kill(run.pid, SIGTERM);
  ASSERT_TRUE(wait_program(&run, start_bound_ms));
  EXPECT_EQ(run.signal, SIGTERM) << "exit status " << run.exit_status;
  // The stop signal's deadline, after which the root is given back aside.
  if (timed_under_floods) {
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(700))
        << "ended by the deadline, not in its turn";
  }
  stop_program(&storm);
  picture after;
  EXPECT_TRUE(wait_until(
      [&] {
        after = grab(d(), root());
        return after.pixels == wallpaper.pixels;
      },
      start_bound_ms))
      << "the root not given back: " << describe(find_figure(after, wallpaper.pixels.at(0)))
      << " on it";
  XSetWindowBackgroundPixmap(d(), root(), None);
  XClearWindow(d(), root());
}

std::string case_name(const ::testing::TestParamInfo<sight_case> &info) {
  std::string name = info.param.name;
  for (char &ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(desktops, sight, ::testing::ValuesIn(cases), case_name);

} // namespace
