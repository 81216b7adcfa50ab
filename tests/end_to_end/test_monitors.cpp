// Figures where a monitor shows them, end to end, on one Xvfb whose framebuffer holds two
// monitors of unequal size and an area that neither shows: root mode, a window across the
// seam, and a layout or a window that changes while zelvan runs.
#include "x_server.h"

#include "picture.h"
#include "program.h"
#include "window_manager.h"

#include "shell/shell.h"
#include "support/support.h"

#include <X11/Xproto.h>
#include <X11/extensions/Xrandr.h>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

XRectangle rect(int x, int y, int width, int height) {
  return {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(width),
          static_cast<unsigned short>(height)};
}

// ---- End to end: two monitors of unequal size on one framebuffer --------------------------

struct config_monitors {
  static std::vector<std::string> args() { return {"-screen", "0", "1280x1024x24"}; }
};

// A laptop beside a smaller screen, as xrandr --setmonitor makes them: the framebuffer also
// holds the area below the right one, which no monitor shows.
const XRectangle left_monitor = rect(0, 0, 800, 600);
const XRectangle right_monitor = rect(800, 0, 480, 400);

bool inside(const figure &f, const XRectangle &r) {
  return f.count > 0 && f.left >= r.x && f.top >= r.y && f.right < r.x + r.width &&
         f.bottom < r.y + r.height;
}

std::string text(const figure &f) {
  return describe(f);
}

class monitors : public zelvan_suite<x_server_suite<config_monitors>> {
protected:
  std::vector<Atom> names;
  window_manager compositor;

  void TearDown() override {
    zelvan_suite::TearDown();
    stop_window_manager(&compositor);
    set_monitors({});
  }

  static Display *d() { return display(); }
  static unsigned long black() { return BlackPixel(d(), DefaultScreen(d())); }

  // Replaces the monitors, as xrandr --setmonitor and --delmonitor do; with take_output the
  // first one takes over the screen's output, so that the server's own monitor for it goes,
  // else (xrandr's "none") that one stays listed around them. None: the server's own monitor
  // again. The i-th is named ZELVAN_TEST_i.
  void set_monitors(const std::vector<XRectangle> &rectangles, bool take_output = true) {
    Window root = DefaultRootWindow(d());
    for (Atom name : names)
      XRRDeleteMonitor(d(), root, name);
    names.clear();
    XRRScreenResources *resources = XRRGetScreenResourcesCurrent(d(), root);
    ASSERT_NE(resources, nullptr);
    for (size_t i = 0; i < rectangles.size(); i++) {
      const bool takes = take_output && i == 0;
      XRRMonitorInfo *monitor = XRRAllocateMonitor(d(), takes ? 1 : 0);
      monitor->name = XInternAtom(d(), ("ZELVAN_TEST_" + std::to_string(i)).c_str(), False);
      monitor->x = rectangles[i].x;
      monitor->y = rectangles[i].y;
      monitor->width = rectangles[i].width;
      monitor->height = rectangles[i].height;
      monitor->mwidth = rectangles[i].width / 4;
      monitor->mheight = rectangles[i].height / 4;
      if (takes) monitor->outputs[0] = resources->outputs[0];
      XRRSetMonitor(d(), root, monitor);
      names.push_back(monitor->name);
      XRRFreeMonitors(monitor);
    }
    XRRFreeScreenResources(resources);
    XSync(d(), False);
  }

  // Starts zelvan drawing on the root.
  void start_on_root(const std::vector<std::string> &args) {
    ASSERT_TRUE(start_program(&run, display_name(), args));
  }

  // The 300x200 window now lies half on either monitor: once the figure on show (which may be
  // one from before) has given way, the figures go whole into either half.
  void expect_figures_on_either_half() {
    const std::vector<XRectangle> halves = {rect(0, 0, 150, 200), rect(150, 0, 150, 200)};
    const figure old = find_figure(grab(d(), window), black());
    ASSERT_TRUE(watch(d(), window, black(), false, 10000,
                      [&](const figure &f, const picture &) { return !(f == old); }));
    const std::vector<int> counts = figures_in(window, halves, 10);
    EXPECT_GE(counts[0], 10);
    EXPECT_GE(counts[1], 10);
  }

  // Reads the drawable until each check has seen figures enough, or for 30 s (a read of the
  // whole root takes some hundred milliseconds in a build with the sanitizers, and each area
  // gets about its share of the figures); each figure read must lie inside one of the areas.
  // How many figures each area got.
  std::vector<int> figures_in(Drawable drawable, const std::vector<XRectangle> &areas, int enough) {
    constexpr int timeout_ms = 30000;
    std::vector<int> counts(areas.size());
    watch(d(), drawable, black(), false, timeout_ms, [&](const figure &f, const picture &) {
      bool placed = false;
      for (size_t i = 0; i < areas.size(); i++)
        if (inside(f, areas[i])) {
          counts[i]++;
          placed = true;
          break;
        }
      EXPECT_TRUE(placed) << "a figure outside the monitors' parts: " << text(f) << "\n"
                          << program_stderr(&run);
      for (int count : counts)
        if (count < enough) return false;
      return true;
    });
    return counts;
  }
};

TEST_F(monitors, root_mode_puts_every_figure_inside_one_monitor) {
  ASSERT_NO_FATAL_FAILURE(set_monitors({left_monitor, right_monitor}));
  ASSERT_NO_FATAL_FAILURE(start_on_root({"-root", "-delay", "0"}));
  const std::vector<int> counts =
      figures_in(DefaultRootWindow(d()), {left_monitor, right_monitor}, 10);
  EXPECT_GE(counts[0], 10) << program_stderr(&run);
  EXPECT_GE(counts[1], 10) << program_stderr(&run);
}

// Monitors made over parts of an output that RandR goes on listing whole: the figures keep to
// the parts, as where the output is taken over.
TEST_F(monitors, monitors_within_another_are_used_instead_of_it) {
  ASSERT_NO_FATAL_FAILURE(set_monitors({left_monitor, right_monitor}, false));
  int listed = 0;
  XRRFreeMonitors(XRRGetMonitors(d(), DefaultRootWindow(d()), True, &listed));
  ASSERT_EQ(listed, 3) << "the output's own monitor is no longer listed";
  ASSERT_NO_FATAL_FAILURE(start_on_root({"-root", "-delay", "0"}));
  const std::vector<int> counts =
      figures_in(DefaultRootWindow(d()), {left_monitor, right_monitor}, 10);
  EXPECT_GE(counts[0], 10) << program_stderr(&run);
  EXPECT_GE(counts[1], 10) << program_stderr(&run);
}

TEST_F(monitors, a_window_across_the_seam_gets_whole_figures_on_either_side) {
  ASSERT_NO_FATAL_FAILURE(set_monitors({left_monitor, right_monitor}));
  // 600x400 at (500, 100): 300x400 of it on the left monitor, 300x300 on the right.
  ASSERT_NO_FATAL_FAILURE(start_zelvan({"-delay", "0", "-geometry", "600x400+500+100"}));
  const std::vector<int> counts =
      figures_in(window, {rect(0, 0, 300, 400), rect(300, 0, 300, 300)}, 10);
  EXPECT_GE(counts[0], 10);
  EXPECT_GE(counts[1], 10);
}

TEST_F(monitors, a_layout_changed_while_it_runs_is_followed) {
  ASSERT_NO_FATAL_FAILURE(set_monitors({left_monitor, right_monitor}));
  ASSERT_NO_FATAL_FAILURE(start_on_root({"-root", "-delay", "0"}));
  figures_in(DefaultRootWindow(d()), {left_monitor, right_monitor}, 3);
  // One small monitor in what neither showed before.
  const XRectangle moved = rect(700, 600, 400, 300);
  ASSERT_NO_FATAL_FAILURE(set_monitors({moved}));
  // A figure drawn before the change may still be read once.
  ASSERT_TRUE(watch(d(), DefaultRootWindow(d()), black(), false, 10000,
                    [&](const figure &f, const picture &) { return inside(f, moved); }))
      << "no figure in the new monitor\n"
      << program_stderr(&run);
  EXPECT_GE(figures_in(DefaultRootWindow(d()), {moved}, 10)[0], 10);
}

// How many times text shows in what zelvan wrote on standard error.
int times_said(const program_run *run, const std::string &text) {
  const std::string said = program_stderr(run);
  int times = 0;
  for (size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1))
    times++;
  return times;
}

// "output" names the monitors that get figures, in every mode that places them by monitor; a
// name that no monitor has is said once, and the figures go where they would without it.
TEST_F(monitors, the_output_resource_names_the_monitors_with_figures) {
  const struct {
    const char *name;
    std::vector<std::string> args;
    bool on_root;          // the figures are read off the root, else off zelvan's window
    bool under_compositor; // root mode then draws in the stand-in
    std::vector<XRectangle> areas;
    const char *missing;
  } cases[] = {
      {"root mode, the right one",
       {"-root", "-xrm", "*output: ZELVAN_TEST_1"},
       true,
       false,
       {right_monitor},
       nullptr},
      {"root mode, an unknown name beside the left one",
       {"-root", "-xrm", "*output: DP-9, ZELVAN_TEST_0"},
       true,
       false,
       {left_monitor},
       "DP-9"},
      {"root mode, only an unknown name",
       {"-root", "-xrm", "*output: DP-9"},
       true,
       false,
       {left_monitor, right_monitor},
       "DP-9"},
      {"the stand-in under a compositor",
       {"-root", "-xrm", "*output: ZELVAN_TEST_1"},
       false,
       true,
       {right_monitor},
       nullptr},
      // 600x400 at (500, 100): 300x300 of it on the right monitor.
      {"its own window across the seam",
       {"-geometry", "600x400+500+100", "-xrm", "*output: ZELVAN_TEST_1"},
       false,
       false,
       {rect(300, 0, 300, 300)},
       nullptr},
  };
  ASSERT_NO_FATAL_FAILURE(set_monitors({left_monitor, right_monitor}));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.under_compositor) {
      ASSERT_TRUE(start_compositor(&compositor, d(), display_name(),
                                   {"picom", "--backend", "xrender", "--config", "/dev/null"},
                                   start_ms));
    }
    std::vector<std::string> args = {"-delay", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.on_root) {
      ASSERT_NO_FATAL_FAILURE(start_on_root(args));
    } else {
      ASSERT_NO_FATAL_FAILURE(start_zelvan(args));
    }
    const std::vector<int> counts =
        figures_in(c.on_root ? DefaultRootWindow(d()) : window, c.areas, 10);
    for (int count : counts)
      EXPECT_GE(count, 10) << program_stderr(&run);
    const std::string said =
        std::string("zelvan: no monitor is named \"") + (c.missing ? c.missing : "") + "\".\n";
    EXPECT_EQ(times_said(&run, c.missing ? said : "no monitor is named"), c.missing ? 1 : 0)
        << program_stderr(&run);
    finish();
    stop_window_manager(&compositor);
    // A run that is killed leaves its last figure on the root.
    XClearWindow(d(), DefaultRootWindow(d()));
    XSync(d(), False);
  }
}

// A screen of one monitor, named: it is there, and nothing is said.
TEST_F(monitors, the_one_monitor_of_a_screen_can_be_named) {
  ASSERT_NO_FATAL_FAILURE(set_monitors({left_monitor}));
  ASSERT_NO_FATAL_FAILURE(
      start_on_root({"-root", "-delay", "0", "-xrm", "*output: ZELVAN_TEST_0"}));
  EXPECT_GE(figures_in(DefaultRootWindow(d()), {left_monitor}, 10)[0], 10) << program_stderr(&run);
  EXPECT_EQ(times_said(&run, "no monitor is named"), 0) << program_stderr(&run);
}

// A named monitor that is added later gets the figures from then on, and once it is gone they
// go on every monitor again; its name is said to be missing only the first time.
TEST_F(monitors, a_named_monitor_that_comes_and_goes_is_followed) {
  ASSERT_NO_FATAL_FAILURE(set_monitors({left_monitor, right_monitor}));
  ASSERT_NO_FATAL_FAILURE(
      start_on_root({"-root", "-delay", "0", "-xrm", "*output: ZELVAN_TEST_2"}));
  const Window root = DefaultRootWindow(d());
  figures_in(root, {left_monitor, right_monitor}, 3);
  // Below the two, where neither shows.
  const XRectangle added = rect(700, 600, 400, 300);
  ASSERT_NO_FATAL_FAILURE(set_monitors({left_monitor, right_monitor, added}));
  // A figure drawn before the change may still be read once.
  ASSERT_TRUE(watch(d(), root, black(), false, 10000,
                    [&](const figure &f, const picture &) { return inside(f, added); }))
      << "no figure on the named monitor once it came\n"
      << program_stderr(&run);
  EXPECT_GE(figures_in(root, {added}, 10)[0], 10);
  ASSERT_NO_FATAL_FAILURE(set_monitors({left_monitor, right_monitor}));
  ASSERT_TRUE(watch(d(), root, black(), false, 10000,
                    [&](const figure &f, const picture &) { return !inside(f, added); }))
      << "the figures stay where the named monitor was\n"
      << program_stderr(&run);
  const std::vector<int> counts = figures_in(root, {left_monitor, right_monitor}, 10);
  EXPECT_GE(counts[0], 10);
  EXPECT_GE(counts[1], 10);
  EXPECT_EQ(times_said(&run, "zelvan: no monitor is named \"ZELVAN_TEST_2\".\n"), 1)
      << program_stderr(&run);
}

TEST_F(monitors, a_window_moved_across_the_seam_is_followed) {
  ASSERT_NO_FATAL_FAILURE(set_monitors({left_monitor, right_monitor}));
  ASSERT_NO_FATAL_FAILURE(start_zelvan({"-delay", "0", "-geometry", "300x200+100+100"}));
  ASSERT_GT(wait_for_figure(d(), window, black(), false, start_ms).count, 0);
  // 150x200 of it on either side.
  XMoveWindow(d(), window, 650, 100);
  // Once the report of a message sent after the move shows, zelvan has taken note of the
  // move: the figure on show may still be an old one, those after it are not.
  send_client_message(d(), window, atom("ZELVAN_TEST_MARK"), 0);
  XSync(d(), False);
  ASSERT_TRUE(stderr_shows("ZELVAN_TEST_MARK")) << program_stderr(&run);
  ASSERT_NO_FATAL_FAILURE(expect_figures_on_either_half());
}

// Under a window manager the window sits in a frame, which the manager moves: the server tells
// the window nothing (its place in the frame is the same), and the manager tells it of the
// move with a made-up ConfigureNotify, as openbox does; taken out of the frame, the window is
// told only that it has a new parent. Here the test is the manager.
TEST_F(monitors, a_window_moved_in_its_frame_by_a_manager_is_followed) {
  ASSERT_NO_FATAL_FAILURE(set_monitors({left_monitor, right_monitor}));
  ASSERT_NO_FATAL_FAILURE(start_zelvan({"-delay", "0", "-geometry", "300x200+100+100"}));
  ASSERT_GT(wait_for_figure(d(), window, black(), false, start_ms).count, 0);
  XSetWindowAttributes settings = {};
  settings.override_redirect = True;
  const Window frame =
      XCreateWindow(d(), DefaultRootWindow(d()), 100, 100, 300, 200, 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect, &settings);
  XMapWindow(d(), frame);
  XReparentWindow(d(), window, frame, 0, 0);
  XMapWindow(d(), window);
  // Once the mark shows, zelvan has read the window's place in the frame.
  send_client_message(d(), window, atom("ZELVAN_TEST_MARK"), 0);
  XSync(d(), False);
  ASSERT_TRUE(stderr_shows("ZELVAN_TEST_MARK")) << program_stderr(&run);
  // 150x200 of it on either side.
  XMoveWindow(d(), frame, 650, 100);
  XEvent event = {};
  event.xconfigure.type = ConfigureNotify;
  event.xconfigure.event = event.xconfigure.window = window;
  event.xconfigure.x = 650;
  event.xconfigure.y = 100;
  event.xconfigure.width = 300;
  event.xconfigure.height = 200;
  XSendEvent(d(), window, False, StructureNotifyMask, &event);
  // A mark of another kind: each kind is reported once.
  send_client_message(d(), window, atom("ZELVAN_TEST_MARK_MOVED"), 0);
  XSync(d(), False);
  ASSERT_TRUE(stderr_shows("ZELVAN_TEST_MARK_MOVED")) << program_stderr(&run);
  ASSERT_NO_FATAL_FAILURE(expect_figures_on_either_half());
  // Taken out of the frame back to where it began, all on the left monitor: only the
  // ReparentNotify tells. Figures cross the middle again (half of them or more do).
  XReparentWindow(d(), window, DefaultRootWindow(d()), 100, 100);
  XSync(d(), False);
  EXPECT_TRUE(watch(d(), window, black(), false, 10000, [&](const figure &f, const picture &) {
    return f.left < 150 && f.right >= 150;
  })) << "no figure across the middle of a window on one monitor";
  stop_program(&run);
  XDestroyWindow(d(), frame);
  XSync(d(), False);
}

// Only what the named monitors show of the root can show a figure: with that covered, root mode
// sleeps, though the other monitor shows the root, and draws again once it is uncovered.
TEST_F(monitors, root_mode_sleeps_while_the_named_monitors_are_covered) {
  ASSERT_NO_FATAL_FAILURE(set_monitors({left_monitor, right_monitor}));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(
      start_on_root({"-root", "-delay", "30", "-xrm", "*output: ZELVAN_TEST_1"}));
  const Window root = DefaultRootWindow(d());
  ASSERT_GT(wait_for_figure(d(), root, black(), true, start_ms).count, 0) << program_stderr(&run);
  XSetWindowAttributes settings = {};
  settings.override_redirect = True;
  Window cover = None;
  expect_sleep_while_hidden(
      d(), run.pid, root, started,
      [&] {
        cover = XCreateWindow(d(), root, right_monitor.x, right_monitor.y, right_monitor.width,
                              right_monitor.height, 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWOverrideRedirect, &settings);
        XMapRaised(d(), cover);
        XFlush(d());
      },
      [&] {
        XDestroyWindow(d(), cover);
        XFlush(d());
      });
}

// The window's place and the monitors are read once, and again only after a layout event:
// on one monitor, and across two, the figures cost the requests they always did.
TEST_F(monitors, the_layout_is_not_read_for_each_figure) {
  const struct {
    const char *name;
    std::vector<XRectangle> monitors;
    std::vector<std::string> args;
  } cases[] = {
      {"the server's one monitor", {}, {}},
      {"two monitors, the window across the seam", {left_monitor, right_monitor}, {}},
      {"two monitors, one of them named",
       {left_monitor, right_monitor},
       {"-xrm", "*output: ZELVAN_TEST_1"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(set_monitors(c.monitors));
    write_counter counter;
    std::vector<std::string> args = {"-delay", "0", "-geometry", "600x400+500+100"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_NO_FATAL_FAILURE(start_zelvan(args, open_write_counter(&counter)));
    ASSERT_GT(wait_for_figure(d(), window, black(), false, start_ms).count, 0);
    const write_counts before = read_write_counts(counter);
    write_counts after = before;
    // Each figure clears the window once.
    EXPECT_TRUE(wait_until(
        [&] {
          after = read_write_counts(counter);
          return after.requests[X_ClearArea] - before.requests[X_ClearArea] >= 200;
        },
        start_ms));
    close_write_counter(&counter);
    EXPECT_EQ(after.requests[X_TranslateCoords], before.requests[X_TranslateCoords]);
    EXPECT_EQ(after.requests[X_GetAtomName], before.requests[X_GetAtomName]);
    uint64_t extension_requests = 0;
    for (int opcode = 128; opcode < 256; opcode++)
      extension_requests += after.requests[opcode] - before.requests[opcode];
    EXPECT_EQ(extension_requests, 0u);
    finish();
  }
}

// Under a compositor root mode draws in a window that stands in for the root, and each figure
// clears only the box of the one before (the compositor repaints what is cleared): what
// another client drew there where no monitor shows, and so no figure goes, stays.
TEST_F(monitors, in_the_stand_in_only_the_last_figure_is_cleared) {
  ASSERT_NO_FATAL_FAILURE(set_monitors({left_monitor, right_monitor}));
  ASSERT_TRUE(start_compositor(&compositor, d(), display_name(),
                               {"picom", "--backend", "xrender", "--config", "/dev/null"},
                               start_ms));
  ASSERT_NO_FATAL_FAILURE(start_zelvan({"-root", "-delay", "0"}));
  ASSERT_GT(wait_for_figure(d(), window, black(), false, start_ms).count, 0)
      << program_stderr(&run);
  // Below the right monitor.
  const XRectangle mark = rect(1000, 700, 20, 20);
  constexpr unsigned long green = 0x00ff00;
  XGCValues values;
  values.foreground = green;
  GC gc = XCreateGC(d(), window, GCForeground, &values);
  // picom redirects the windows a little after it has taken the selection, and the server
  // then clears them once: a mark made before that goes, so it is made again, a few times.
  bool kept = false;
  for (int attempt = 0; attempt < 3 && !kept; attempt++) {
    XFillRectangle(d(), window, gc, mark.x, mark.y, mark.width, mark.height);
    XSync(d(), False);
    for (int i = 0; i < 5; i++)
      ASSERT_TRUE(next_figure_shown(d(), window, start_ms, false)) << program_stderr(&run);
    const picture after = grab(d(), window);
    ASSERT_GT(after.width, mark.x + mark.width);
    ASSERT_GT(after.height, mark.y + mark.height);
    kept = after.pixels[static_cast<size_t>(mark.y + mark.height / 2) *
                            static_cast<size_t>(after.width) +
                        static_cast<size_t>(mark.x + mark.width / 2)] == green;
  }
  XFreeGC(d(), gc);
  EXPECT_TRUE(kept) << "the figures clear the whole window";
}

} // namespace
