// Covered by other windows, zelvan costs nothing, with or without a compositor (which never
// lets the server call a window obscured): its own window, the root, the window that stands in
// for the root, and a host window under its own child. Windows that do not surely hide it
// (translucent, shaped with holes, covering a part only) leave it drawing.
#include "x_server.h"

#include "picture.h"
#include "program.h"
#include "window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Starting a manager, a compositor or zelvan and its first figure: well under a second when
// idle; generous for a loaded machine and the sanitizer build.
constexpr int start_bound_ms = 10000;

std::string config_file(const char *name) {
  return std::string(DESKTOP_CONFIG_DIR) + "/" + name;
}

const std::vector<std::string> openbox = {"openbox", "--sm-disable", "--config-file",
                                          config_file("openbox-rc.xml")};
const std::vector<std::string> picom = {"picom", "--backend", "xrender", "--config", "/dev/null"};

enum drawn_in { own_window, root_window, host_window_drawn };
enum cover_kind {
  full_screen,  // an opaque window over the whole screen
  translucent,  // the same, of a 32-bit visual
  made_faint,   // the same, at half opacity
  with_a_hole,  // the same, shaped with a hole in the middle
  panel,        // an opaque window over a strip of the screen
  host_s_child, // the host's own child over the whole host
};

// How the cover goes away again.
enum uncover { destroyed, lowered, moved_off, unmapped };

struct cover_case {
  const char *name;
  bool managed;    // openbox runs
  bool composited; // picom runs
  drawn_in where;
  cover_kind cover;
  bool hides;
  uncover how = destroyed;
};

void PrintTo(const cover_case &c, std::ostream *out) {
  *out << c.name;
}

class covered : public x_server_suite<config_24>, public ::testing::WithParamInterface<cover_case> {
protected:
  window_manager manager, compositor;
  program_run run;
  Window host = None, cover = None;

  static Display *d() { return display(); }
  static Window root() { return DefaultRootWindow(d()); }

  void TearDown() override {
    if (run.pid > 0) stop_program(&run);
    if (run.stderr_fd >= 0) close(run.stderr_fd);
    for (Window *w : {&cover, &host})
      if (*w != None) XDestroyWindow(d(), *w);
    cover = host = None;
    stop_window_manager(&compositor);
    stop_window_manager(&manager);
    XSync(d(), False);
  }

  // The window of a visual of that depth (the default one unless 32) over area of parent.
  Window make_cover(Window parent, const XRectangle &area, int depth) {
    XVisualInfo info = {};
    XSetWindowAttributes settings = {};
    settings.override_redirect = True;
    settings.background_pixel = 0xffffffff;
    settings.border_pixel = 0;
    unsigned long mask = CWOverrideRedirect | CWBackPixel | CWBorderPixel;
    Visual *visual = CopyFromParent;
    if (depth == 32) {
      EXPECT_TRUE(XMatchVisualInfo(d(), DefaultScreen(d()), 32, TrueColor, &info));
      visual = info.visual;
      settings.colormap = XCreateColormap(d(), root(), visual, AllocNone);
      mask |= CWColormap;
    }
    return XCreateWindow(d(), parent, area.x, area.y, area.width, area.height, 0,
                         depth == 32 ? 32 : CopyFromParent, InputOutput, visual, mask, &settings);
  }

  void hide(const cover_case &c, Window drawn) {
    const XRectangle screen = {0, 0, 640, 480};
    switch (c.cover) {
    case host_s_child:
      cover = make_cover(drawn, {0, 0, 300, 300}, 0);
      break;
    case panel:
      cover = make_cover(root(), {0, 0, 640, 440}, 0);
      break;
    case translucent:
      cover = make_cover(root(), screen, 32);
      break;
    default:
      cover = make_cover(root(), screen, 0);
      break;
    }
    if (c.cover == made_faint) {
      const long half = 0x7fffffff;
      XChangeProperty(d(), cover, XInternAtom(d(), "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL,
                      32, PropModeReplace, reinterpret_cast<const unsigned char *>(&half), 1);
    }
    if (c.cover == with_a_hole) {
      XRectangle parts[] = {{0, 0, 640, 100}, {0, 100, 100, 380}};
      XShapeCombineRectangles(d(), cover, ShapeBounding, 0, 0, parts, 2, ShapeSet, Unsorted);
    }
    XMapRaised(d(), cover);
    XFlush(d());
  }

  void show(uncover how) {
    switch (how) {
    case destroyed:
      XDestroyWindow(d(), cover);
      cover = None;
      break;
    case lowered:
      XLowerWindow(d(), cover);
      break;
    case moved_off:
      XMoveWindow(d(), cover, 0, 470);
      break;
    case unmapped:
      XUnmapWindow(d(), cover);
      break;
    }
    XFlush(d());
  }
};

TEST_P(covered, it_sleeps_only_while_nothing_of_it_can_be_seen) {
  const cover_case &c = GetParam();
  if (c.managed) {
    ASSERT_TRUE(
        start_window_manager(&manager, d(), display_name(), openbox, nullptr, start_bound_ms));
  }
  if (c.composited) {
    ASSERT_TRUE(start_compositor(&compositor, d(), display_name(), picom, start_bound_ms));
  }
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> args = {"-delay", "30"};
  if (c.where == root_window) args.push_back("-root");
  if (c.where == host_window_drawn) {
    host = XCreateSimpleWindow(d(), root(), 20, 20, 300, 300, 0, 0, 0);
    XMapWindow(d(), host);
    XSync(d(), False);
    args.insert(args.end(), {"-window-id", hexadecimal(host)});
  }
  ASSERT_TRUE(start_program(&run, display_name(), args));
  Window drawn = c.where == host_window_drawn ? host : root();
  if (c.where == own_window || (c.where == root_window && c.composited)) {
    ASSERT_TRUE(wait_until([&] { return (drawn = find_client_below(d(), root(), "Zelvan")); },
                           start_bound_ms));
  }
  ASSERT_GT(wait_for_figure(d(), drawn, BlackPixel(d(), 0), true, start_bound_ms).count, 0)
      << program_stderr(&run);
  if (c.hides) {
    expect_sleep_while_hidden(
        d(), run.pid, drawn, started, [&] { hide(c, drawn); }, [&] { show(c.how); });
  } else {
    hide(c, drawn);
    XSync(d(), False);
    // Still throbbing: 50 colour steps a second.
    const long before = process_status(run.pid, "voluntary_ctxt_switches");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_GE(process_status(run.pid, "voluntary_ctxt_switches") - before, 20)
        << "it stopped with a part of it to be seen";
  }
  if (c.cover == host_s_child) {
    EXPECT_NE(program_stderr(&run).find("is covered by its child"), std::string::npos)
        << program_stderr(&run);
  }
}

const cover_case cases[] = {
    {"own window under picom and openbox", true, true, own_window, full_screen, true},
    {"own window under picom, cover lowered", false, true, own_window, full_screen, true, lowered},
    {"own window under picom, cover moved off", false, true, own_window, full_screen, true,
     moved_off},
    {"root", false, false, root_window, full_screen, true},
    {"root under openbox", true, false, root_window, full_screen, true},
    {"stand in under picom and openbox", true, true, root_window, full_screen, true},
    {"stand in under picom", false, true, root_window, full_screen, true},
    {"stand in under picom, cover unmapped", false, true, root_window, full_screen, true, unmapped},
    {"host under a window", false, false, host_window_drawn, full_screen, true},
    {"translucent window", true, true, own_window, translucent, false},
    {"faint window", true, true, own_window, made_faint, false},
    {"shaped window with a hole", false, true, root_window, with_a_hole, false},
    {"panel over a part", false, true, root_window, panel, false},
    {"root beside a panel", false, false, root_window, panel, false},
};

std::string case_name(const ::testing::TestParamInfo<cover_case> &info) {
  std::string name = info.param.name;
  for (char &ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(windows, covered, ::testing::ValuesIn(cases), case_name);

// A host window whose child covers it: nothing drawn in it shows, and it is said at once,
// naming the child, whose id would be drawn in instead. Only the program's own reckoning says
// so: the figures still come, but the throb rests between them.
TEST_F(covered, a_host_under_its_own_child_rests_and_says_so) {
  host = XCreateSimpleWindow(d(), root(), 20, 20, 300, 300, 0, 0, 0);
  const Window child = XCreateSimpleWindow(d(), host, 0, 0, 300, 300, 0, 0, 0x00ff00);
  XMapSubwindows(d(), host);
  XMapWindow(d(), host);
  XSync(d(), False);
  ASSERT_TRUE(
      start_program(&run, display_name(), {"-delay", "1", "-window-id", hexadecimal(host)}));
  const std::string said = "zelvan: window " + hexadecimal(host) + " is covered by its child " +
                           hexadecimal(child) + ": nothing drawn in it can be seen";
  ASSERT_TRUE(wait_until([&] { return program_stderr(&run).find(said) != std::string::npos; },
                         start_bound_ms))
      << program_stderr(&run);
  // Resting from the start: a few wake-ups for each figure a second, not the throb's 50.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long quiet_from = process_status(run.pid, "voluntary_ctxt_switches");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_LE(process_status(run.pid, "voluntary_ctxt_switches") - quiet_from, 10);
  // Uncovered, it draws.
  XUnmapWindow(d(), child);
  XSync(d(), False);
  EXPECT_GT(wait_for_figure(d(), host, BlackPixel(d(), 0), false, start_bound_ms).count, 0);
}

// In mono mode the colour never moves: covered for a while and shown again, the figure comes
// back at once in the colour it was drawn in.
TEST_F(covered, in_mono_mode_the_figure_comes_back_in_its_colour) {
  ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-mono", "-delay", "30"}));
  const figure drawn = wait_for_figure(d(), root(), BlackPixel(d(), 0), true, start_bound_ms);
  ASSERT_GT(drawn.count, 0) << program_stderr(&run);
  ASSERT_EQ(drawn.colours.size(), 1u);
  ASSERT_TRUE(is_full_red(colour_of(d(), *drawn.colours.begin())));
  auto switches = [&] { return process_status(run.pid, "voluntary_ctxt_switches"); };
  const long asleep = switches();
  hide({"root", false, false, root_window, full_screen, true}, root());
  // Told of the cover, it wakes and goes to sleep again until it is seen.
  long last = asleep;
  ASSERT_TRUE(wait_until(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long now = switches();
        const bool settled = now > asleep && now == last;
        last = now;
        return settled;
      },
      start_bound_ms))
      << "it did not take note of the cover";
  show(destroyed);
  figure back;
  EXPECT_TRUE(wait_until(
      [&] {
        back = find_figure(grab(d(), root()), BlackPixel(d(), 0));
        return back.count == drawn.count;
      },
      at_once_ms))
      << "not painted again: " << describe(back);
  EXPECT_EQ(back, drawn) << describe(back) << " instead of " << describe(drawn) << ", red "
                         << (back.colours.empty()
                                 ? 0
                                 : colour_of(d(), *back.colours.begin()).red >> 8u);
}

} // namespace
