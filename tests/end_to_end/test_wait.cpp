// zelvan between figures, end to end: the end of its server or of its host window is noticed
// at once, the wait runs on a clock that setting the time leaves alone, an exposed window
// is painted again, an unreadable delay keeps the default, and the low-power wait sleeps
// through and still throbs.
#include "x_server.h"

#include "hack/hack.h"
#include "picture.h"
#include "program.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::vector<std::string> low_power = {"-xrm", "*lowPower: true"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string joined(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &word : words)
    text += (text.empty() ? "" : " ") + word;
  return text;
}

// One run of zelvan on a server of the fixture's, in a window of its own.
class waiting : public zelvan_suite<server_24> {
protected:
  static unsigned long black() { return BlackPixel(display(), DefaultScreen(display())); }

  // Starts zelvan and waits until its first figure is on show, so that it is waiting.
  void launch(const std::vector<std::string> &args,
              const std::vector<std::string> &environment = {}) {
    ASSERT_NO_FATAL_FAILURE(start_zelvan(args, environment));
    ASSERT_GT(wait_for_figure(display(), window, black(), false, start_ms).count, 0)
        << program_stderr(&run);
  }

  // The next figure unlike the one on show, or an empty one after timeout_ms.
  figure next_figure(int timeout_ms) {
    const figure shown = find_figure(grab(display(), window), black());
    figure next;
    watch(display(), window, black(), true, timeout_ms, [&](const figure &f, const picture &) {
      next = f;
      return !(f == shown);
    });
    return next == shown ? figure() : next;
  }
};

// ---- The end of the server ---------------------------------------------------------------

// Each case on a server of its own, which the test then stops.
TEST(lost_server, ends_the_program_at_once_in_every_mode) {
  const std::vector<std::string> modes[] = {
      {"-mono", "-delay", "60"},
      {"-delay", "60"},
      std::vector<std::string>{"-delay", "60"} + low_power,
  };
  for (const auto &args : modes) {
    SCOPED_TRACE(joined(args));
    x_server server;
    ASSERT_TRUE(start_x_server(&server, config_24::args()));
    program_run run;
    ASSERT_TRUE(start_program(&run, server.display_name, args));
    Window window = wait_for_mapped_client(server.display, "Zelvan", start_ms);
    ASSERT_NE(window, None) << program_stderr(&run);
    ASSERT_GT(wait_for_figure(server.display, window, BlackPixel(server.display, 0), true, start_ms)
                  .count,
              0);
    const std::string name = server.display_name;
    stop_x_server(&server);
    EXPECT_TRUE(wait_program(&run, at_once_ms));
    stop_program(&run);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(program_stderr(&run),
              "X connection to " + name + " broken (explicit kill or server shutdown).\r\n");
    close(run.stderr_fd);
  }
}

// ---- The end of the host window ----------------------------------------------------------

TEST_F(waiting, host_window_destroyed_ends_the_program_quietly) {
  // With no delay the window mostly goes while requests for it are on their way.
  const std::vector<std::string> modes[] = {
      {"-delay", "30"}, {"-mono", "-delay", "30"}, {"-delay", "0"}};
  for (const auto &args : modes) {
    SCOPED_TRACE(joined(args));
    Window host = XCreateSimpleWindow(display(), DefaultRootWindow(display()), 0, 0, 300, 200, 0,
                                      black(), black());
    XMapWindow(display(), host);
    XSync(display(), False);
    ASSERT_TRUE(start_program(&run, display_name(),
                              args + std::vector<std::string>{"-window-id", std::to_string(host)}));
    ASSERT_GT(wait_for_figure(display(), host, black(), false, start_ms).count, 0)
        << program_stderr(&run);
    XDestroyWindow(display(), host);
    XSync(display(), False);
    EXPECT_TRUE(wait_program(&run, at_once_ms));
    stop_program(&run);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(program_stderr(&run), "");
    close(run.stderr_fd);
    run = program_run();
  }
}

// ---- The clock ---------------------------------------------------------------------------

// The tests' shim moves zelvan's time of day an hour back on SIGUSR1, forward on SIGUSR2.
std::vector<std::string> clock_shim_environment() {
  return {"LD_PRELOAD=" + built_file("tests/libclock_shim.so")};
}

TEST_F(waiting, setting_the_clock_back_does_not_stop_the_figures) {
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "1"}, clock_shim_environment()));
  kill(run.pid, SIGUSR1);
  // Two more figures: the second comes after a whole wait begun with the clock set back.
  for (int i = 0; i < 2; i++)
    EXPECT_GT(next_figure(5000).count, 0) << "figure " << i;
  EXPECT_EQ(program_stderr(&run), "");
}

TEST_F(waiting, setting_the_clock_forward_does_not_cut_the_wait_short) {
  // A wait of 3 lasts at least 2 seconds; the clock moved forward used to end it at once.
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "3"}, clock_shim_environment()));
  const auto moved = std::chrono::steady_clock::now();
  kill(run.pid, SIGUSR2);
  EXPECT_GT(next_figure(5000).count, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - moved, std::chrono::seconds(1));
}

// ---- Exposure ----------------------------------------------------------------------------

// Covers the whole window with another for a moment, as a menu or a dialog would.
void cover_and_uncover(Display *display, Window window) {
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  int x, y;
  Window child;
  XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
  XSetWindowAttributes settings = {};
  settings.override_redirect = True;
  settings.background_pixel = WhitePixel(display, DefaultScreen(display));
  Window cover = XCreateWindow(display, attributes.root, x, y, attributes.width, attributes.height,
                               0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel, &settings);
  XSelectInput(display, cover, StructureNotifyMask);
  XMapRaised(display, cover);
  ASSERT_TRUE(wait_for_map(display, cover, at_once_ms));
  XDestroyWindow(display, cover);
  XSync(display, True);
}

// Another client clears the window and asks for its exposure, as a toolkit's redraw would:
// nothing covers it, so nothing else tells the program of it.
void clear_with_exposure(Display *display, Window window) {
  XClearArea(display, window, 0, 0, 0, 0, True);
  XSync(display, False);
}

TEST_F(waiting, an_exposed_window_shows_its_figure_again_in_the_current_shade) {
  struct {
    std::vector<std::string> args;
    bool same_shade; // mono keeps the colour; the throb has moved it on meanwhile
    void (*expose)(Display *, Window);
  } cases[] = {{{"-mono", "-delay", "30"}, true, cover_and_uncover},
               {{"-delay", "30"}, false, cover_and_uncover},
               {{"-mono", "-delay", "30"}, true, clear_with_exposure}};
  for (const auto &c : cases) {
    SCOPED_TRACE(joined(c.args) + (c.expose == cover_and_uncover ? ", covered" : ", cleared"));
    ASSERT_NO_FATAL_FAILURE(launch(c.args));
    ASSERT_GT(wait_for_figure(display(), window, black(), true, start_ms).count, 0);
    const picture before = grab(display(), window);
    const figure shown = find_figure(before, black());
    ASSERT_NO_FATAL_FAILURE(c.expose(display(), window));
    picture after;
    EXPECT_TRUE(wait_until(
        [&] {
          after = grab(display(), window);
          return shape_of(after, black()) == shape_of(before, black());
        },
        at_once_ms))
        << describe(find_figure(after, black())) << " instead of " << describe(shown);
    if (c.same_shade) {
      EXPECT_EQ(after.pixels, before.pixels);
    } else {
      for (unsigned long pixel : find_figure(after, black()).colours)
        EXPECT_TRUE(is_red_shade(colour_of(display(), pixel)));
    }
    finish();
  }
}

// ---- A window that cannot be seen --------------------------------------------------------

// A window manager that keeps iconified windows mapped marks them hidden (mutter does); this
// test stands in for it. A window covered by another is fully obscured, which the server says
// where no compositor redirects the windows.
class hidden : public waiting {
protected:
  void check(bool covered) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(launch({"-delay", "30"}));
    const Atom state = atom("_NET_WM_STATE");
    Window cover = None;
    expect_sleep_while_hidden(
        display(), run.pid, window, started,
        [&] {
          if (!covered) {
            const Atom hidden_state = atom("_NET_WM_STATE_HIDDEN");
            XChangeProperty(display(), window, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&hidden_state), 1);
            XFlush(display());
            return;
          }
          XSetWindowAttributes settings = {};
          settings.override_redirect = True;
          settings.background_pixel = WhitePixel(display(), DefaultScreen(display()));
          cover = XCreateWindow(display(), DefaultRootWindow(display()), 0, 0, 700, 600, 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &settings);
          XMapRaised(display(), cover);
          XFlush(display());
        },
        [&] {
          if (covered)
            XDestroyWindow(display(), cover);
          else
            XDeleteProperty(display(), window, state);
          XFlush(display());
        });
  }
};

TEST_F(hidden, marked_hidden_it_sleeps_and_seen_again_shows_its_figure_at_once) {
  check(false);
}

TEST_F(hidden, covered_it_sleeps_and_uncovered_shows_its_figure_at_once) {
  check(true);
}

// In mono mode the colour never moves, however long the program slept: seen again, the
// figure (wiped meanwhile, so painted again) comes back in the colour it was drawn in.
TEST_F(hidden, in_mono_mode_seen_again_it_shows_its_colour) {
  ASSERT_NO_FATAL_FAILURE(launch({"-mono", "-delay", "30"}));
  const figure drawn = wait_for_figure(display(), window, black(), true, start_ms);
  ASSERT_GT(drawn.count, 0) << program_stderr(&run);
  ASSERT_TRUE(drawn.colours.size() == 1 &&
              is_full_red(colour_of(display(), *drawn.colours.begin())));
  const Atom state = atom("_NET_WM_STATE"), hidden_state = atom("_NET_WM_STATE_HIDDEN");
  XChangeProperty(display(), window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(&hidden_state), 1);
  XFlush(display());
  // Hidden long enough for a throb to have moved the colour a third of its way.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  XClearArea(display(), window, 0, 0, 0, 0, False);
  XDeleteProperty(display(), window, state);
  XSync(display(), False);
  figure back;
  EXPECT_TRUE(wait_until(
      [&] {
        back = find_figure(grab(display(), window), black());
        return back.count == drawn.count;
      },
      at_once_ms))
      << describe(back) << " instead of " << describe(drawn);
  EXPECT_TRUE(back.colours.size() == 1 && is_full_red(colour_of(display(), *back.colours.begin())))
      << describe(back);
  finish();
}

// Hidden for part of a wait, the program keeps to that wait: the next figure comes when it
// would have, not a whole delay after it is seen again.
TEST_F(hidden, seen_again_within_the_wait_it_keeps_the_figure_s_time) {
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "8"}));
  ASSERT_GT(wait_for_figure(display(), window, black(), true, start_ms).count, 0);
  const Atom state = atom("_NET_WM_STATE"), hidden_state = atom("_NET_WM_STATE_HIDDEN");
  XChangeProperty(display(), window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(&hidden_state), 1);
  XFlush(display());
  // Hidden for five of the eight seconds; then the next figure is at most three away, where
  // a new wait would put it seven or more away.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  XDeleteProperty(display(), window, state);
  XFlush(display());
  const auto shown = shape_of(grab(display(), window), black());
  EXPECT_TRUE(watch(display(), window, black(), true, 5000, [&](const figure &, const picture &p) {
    return shape_of(p, black()) != shown;
  }));
  finish();
}

// Marked hidden (as in check) or seen again; marked hidden, it has taken note once it stops
// waking.
void mark_hidden(Display *display, pid_t pid, Window window, bool hidden) {
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  if (!hidden) {
    XDeleteProperty(display, window, state);
    XFlush(display);
    return;
  }
  const Atom hidden_state = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
  XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(&hidden_state), 1);
  XFlush(display);
  long last = process_status(pid, "voluntary_ctxt_switches");
  ASSERT_TRUE(wait_until(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long now = process_status(pid, "voluntary_ctxt_switches");
        const bool quiet = now == last;
        last = now;
        return quiet;
      },
      5000))
      << "zelvan still wakes with its window hidden";
}

// Hidden past the end of the wait, the program shows the figure it had on show again at once,
// and then keeps it for a whole wait, as if it had just been drawn.
TEST_F(hidden, seen_again_after_the_wait_it_keeps_the_figure_a_whole_wait) {
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "3"}));
  ASSERT_GT(wait_for_figure(display(), window, black(), true, start_ms).count, 0);
  const auto shown = shape_of(grab(display(), window), black());
  ASSERT_NO_FATAL_FAILURE(mark_hidden(display(), run.pid, window, true));
  // Past the three seconds of the wait that was running.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  XClearArea(display(), window, 0, 0, 0, 0, False);
  XSync(display(), False);
  mark_hidden(display(), run.pid, window, false);
  EXPECT_TRUE(wait_until([&] { return shape_of(grab(display(), window), black()) == shown; }, 2000))
      << "the figure on show is not painted again";
  // Two of the three seconds leave room for a loaded machine.
  EXPECT_FALSE(watch(display(), window, black(), true, 2000, [&](const figure &, const picture &p) {
    return shape_of(p, black()) != shown;
  })) << "a new figure within the wait that began when it was seen again";
  finish();
}

// Without a delay the colour never moves on: hidden for a while and seen again, the figures
// keep the foreground's shade.
TEST_F(hidden, without_a_delay_seen_again_its_figures_keep_their_shade) {
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "0"}));
  ASSERT_NO_FATAL_FAILURE(mark_hidden(display(), run.pid, window, true));
  // A second hidden is worth fifty colour steps to a throb.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  mark_hidden(display(), run.pid, window, false);
  int figures = 0;
  unsigned int red = 0xff; // the least red seen
  watch(display(), window, black(), false, 2000, [&](const figure &f, const picture &) {
    for (unsigned long pixel : f.colours)
      if (!is_full_red(colour_of(display(), pixel)))
        red = std::min(red, static_cast<unsigned int>(colour_of(display(), pixel).red >> 8u));
    return ++figures >= 5;
  });
  EXPECT_GE(figures, 5) << "no figures once seen again";
  EXPECT_EQ(red, 0xffu) << "figures in another shade after being hidden";
  finish();
}

// ---- The delay ---------------------------------------------------------------------------

TEST_F(waiting, unreadable_delay_keeps_the_default_and_no_delay_means_none) {
  struct {
    const char *delay;
    bool warned; // then the default 5 seconds: no second figure for 4
  } cases[] = {{"2.5", true}, {"5s", true}, {"99999999999", true}, {"0", false}, {"-3", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.delay);
    ASSERT_NO_FATAL_FAILURE(launch({"-delay", c.delay}));
    // Two seconds: well inside the shortest wait of the default delay, and time for many
    // figures without one.
    int figures = 0;
    watch(display(), window, black(), false, 2000,
          [&](const figure &, const picture &) { return ++figures > 5; });
    if (c.warned) {
      EXPECT_LE(figures, 1);
      EXPECT_EQ(program_stderr(&run),
                "zelvan: delay must be an integer, not " + std::string(c.delay) + ".\n");
    } else {
      EXPECT_GT(figures, 5);
      EXPECT_EQ(program_stderr(&run), "");
    }
    finish();
  }
}

// The fraction of a second that the monotonic clock shows now.
double second_fraction() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_nsec) / 1e9;
}

// The colour loop's wait ends when the monotonic clock's whole seconds reach the figure's
// plus the delay, as the wait has always been measured in whole seconds: each figure after the
// first comes just after a whole second of that clock, which this process shares. Started in
// the middle of a second, a wait measured from the first figure would end in the middle too.
TEST_F(waiting, the_throb_s_wait_ends_on_whole_seconds) {
  std::vector<double> fractions;
  // A start that a busy machine delays into the next second is tried again.
  for (int attempt = 0; attempt < 3 && (fractions.empty() || fractions[0] < 0.3); attempt++) {
    if (attempt > 0) finish();
    while (second_fraction() < 0.35 || second_fraction() > 0.45)
      usleep(5000);
    ASSERT_NO_FATAL_FAILURE(launch({"-delay", "1"}));
    fractions.clear();
    watch(display(), window, black(), false, 8000, [&](const figure &, const picture &) {
      fractions.push_back(second_fraction());
      return fractions.size() >= 5;
    });
  }
  ASSERT_GE(fractions.size(), 5u);
  ASSERT_GE(fractions[0], 0.3) << "the first figure came too late in its second";
  // Reading the window takes some milliseconds.
  for (size_t i = 1; i < fractions.size(); i++)
    EXPECT_LT(fractions[i], 0.25) << "figure " << i;
}

// In mono mode the wait is the whole delay from each figure: started in the middle of a
// second, the figures keep to the middle of their seconds.
TEST_F(waiting, the_mono_wait_is_the_whole_delay_from_each_figure) {
  std::vector<double> fractions;
  // A start that a busy machine delays into the next second is tried again.
  for (int attempt = 0; attempt < 3 && (fractions.empty() || fractions[0] < 0.3); attempt++) {
    if (attempt > 0) finish();
    while (second_fraction() < 0.35 || second_fraction() > 0.45)
      usleep(5000);
    ASSERT_NO_FATAL_FAILURE(launch({"-mono", "-delay", "1"}));
    fractions.clear();
    watch(display(), window, black(), false, 8000, [&](const figure &, const picture &) {
      fractions.push_back(second_fraction());
      return fractions.size() >= 4;
    });
  }
  ASSERT_GE(fractions.size(), 4u);
  ASSERT_GE(fractions[0], 0.3) << "the first figure came too late in its second";
  // Each wait adds the milliseconds of a figure, far from a whole second.
  for (size_t i = 1; i < fractions.size(); i++)
    EXPECT_GT(fractions[i], 0.25) << "figure " << i;
}

// ---- What a colour step costs --------------------------------------------------------------

// A colour step is one write of its requests and one reply: the SetForeground and FreeColors
// of a step go out with the next step's AllocColor. Looking for events must not write them
// out on their own.
TEST_F(waiting, a_colour_step_writes_once) {
  write_counter counter;
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "30"}, open_write_counter(&counter)));
  const write_counts before = read_write_counts(counter);
  // Two seconds of the wait: a hundred steps.
  sleep(2);
  const write_counts after = read_write_counts(counter);
  close_write_counter(&counter);
  const uint64_t steps = after.requests[X_AllocColor] - before.requests[X_AllocColor];
  EXPECT_GE(steps, 50u);
  // A step's write, and room for a write or two of anything else.
  EXPECT_LE(after.writes - before.writes, steps + 2) << steps << " colour steps";
}

// ---- Low power ---------------------------------------------------------------------------

TEST_F(waiting, low_power_figures_take_the_shades_of_the_throb) {
  // A wait of 2 lasts 1 to 2 seconds: the throb makes 50 to 100 steps in it.
  ASSERT_NO_FATAL_FAILURE(launch(std::vector<std::string>{"-delay", "2"} + low_power));
  int low = 0, high = 0;
  for (int wait = 1; wait <= 2; wait++) {
    low += 40;
    high += 110;
    figure f = next_figure(5000);
    ASSERT_EQ(f.colours.size(), 1u) << describe(f);
    EXPECT_TRUE(shade_after_steps(display(), f, low, high))
        << "red " << (colour_of(display(), *f.colours.begin()).red >> 8u) << " after wait " << wait;
  }
}

// Exactly the steps the throb would have made: with the clock shim's own monotonic clock each
// wait of 1 second after a figure drawn just past a whole second lasts a second less the
// allocations made since, and each colour allocation costs 1 ms. The throb makes one step per
// pause of 20 ms and allocation, counting a step begun: 48 in a wait, not 47 (the last one
// left out) or 50 (the allocations' cost left out).
TEST_F(waiting, low_power_figures_take_exactly_the_steps_of_the_wait) {
  ASSERT_NO_FATAL_FAILURE(launch(
      std::vector<std::string>{"-delay", "1"} + low_power,
      {"LD_PRELOAD=" + built_file("tests/libclock_shim.so"), "CLOCK_SHIM_STEP_COST_US=1000"}));
  for (int steps : {48, 96}) {
    figure f = next_figure(5000);
    ASSERT_EQ(f.colours.size(), 1u) << describe(f);
    EXPECT_TRUE(shade_after_steps(display(), f, steps, steps))
        << "red " << (colour_of(display(), *f.colours.begin()).red >> 8u) << " where " << steps
        << " steps make " << throb_reds(steps)[static_cast<size_t>(steps)];
  }
}

TEST_F(waiting, low_power_sleeps_through_the_wait) {
  struct {
    std::vector<std::string> args;
    long fewest, most; // voluntary context switches in 3 seconds of waiting
  } cases[] = {
      // Fifty colour steps a second, each a sleep and a reply.
      {{"-delay", "6"}, 150, 100000},
      {std::vector<std::string>{"-delay", "6"} + low_power, 0, 10},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(joined(c.args));
    ASSERT_NO_FATAL_FAILURE(launch(c.args));
    // A wait of 6 lasts at least 5 seconds, so these 3 lie inside it.
    const long before = process_status(run.pid, "voluntary_ctxt_switches");
    sleep(3);
    const long after = process_status(run.pid, "voluntary_ctxt_switches");
    ASSERT_GE(before, 0);
    EXPECT_GE(after - before, c.fewest);
    EXPECT_LE(after - before, c.most);
    finish();
  }
}

} // namespace
