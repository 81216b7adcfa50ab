// End-to-end tests of zelvan's animation: the figure, its colour and place, the pace of
// the figures, and surviving awkward colours and window sizes, read back from the window.
#include "x_server.h"

#include "hack/hack.h"
#include "picture.h"
#include "program.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Nothing on the outermost rows and columns: a whole figure never reaches them, so a
// figure that does was cut off by the window's edge.
bool clear_of_edges(const figure &f, const picture &image) {
  return f.count == 0 ||
         (f.left > 0 && f.top > 0 && f.right < image.width - 1 && f.bottom < image.height - 1);
}

// The bones span 10/11 of the box's side, skull top to bones' foot about 0.57 of it:
// a figure of these proportions was drawn in a square box.
bool drawn_in_square(const figure &f) {
  double width = f.right - f.left + 1, height = f.bottom - f.top + 1;
  return width >= 85 && height / width > 0.57 && height / width < 0.69;
}

bool is_grey(const XColor &c) {
  return c.red == c.green && c.green == c.blue;
}

template <typename Server>
class drawing : public Server {
protected:
  program_run run;
  Window window = None;
  Window foreign = None;

  static Display *d() { return Server::display(); }
  static unsigned long black() { return BlackPixel(d(), DefaultScreen(d())); }
  static unsigned long white() { return WhitePixel(d(), DefaultScreen(d())); }

  void TearDown() override { finish(); }

  // Starts zelvan in a window of its own.
  void launch(std::vector<std::string> args) {
    ASSERT_TRUE(start_program(&run, Server::display_name(), args));
    window = wait_for_mapped_client(d(), "Zelvan", 5000);
    ASSERT_NE(window, None) << program_stderr(&run);
  }

  // Starts zelvan drawing into a window of this test's.
  void launch_in_foreign(int width, int height, std::vector<std::string> args) {
    foreign =
        XCreateSimpleWindow(d(), DefaultRootWindow(d()), 0, 0, width, height, 0, black(), black());
    XMapWindow(d(), foreign);
    XSync(d(), False);
    char id[32];
    snprintf(id, sizeof id, "0x%lx", foreign);
    args.insert(args.end(), {"-window-id", id});
    ASSERT_TRUE(start_program(&run, Server::display_name(), args));
    window = foreign;
  }

  void finish() {
    if (run.pid > 0) stop_program(&run);
    if (run.stderr_fd >= 0) close(run.stderr_fd);
    run = program_run();
    if (foreign != None) {
      XDestroyWindow(d(), foreign);
      XSync(d(), False);
    } else {
      EXPECT_TRUE(wait_for_window_gone(d(), window, 5000));
    }
    window = foreign = None;
  }

  bool running() { return !wait_program(&run, 0); }
  bool x_error_reported() { return program_stderr(&run).find("X error") != std::string::npos; }

  // A foreground that is unusable or the same as the background falls back to the screen's
  // white or black pixel; the colour steps that follow must not free that pixel.
  void check_colour_fallbacks() {
    struct {
      const char *name;
      std::vector<std::string> resources;
      const char *message;
      unsigned long background, figure;
    } cases[] = {
        {"unparsable",
         {"Zelvan.foreground: nosuchcolour"},
         "zelvan: can't parse color nosuchcolour\n",
         black(),
         white()},
        // Said once, though the window, the erasing and the figure's colour all want it.
        {"unparsable background",
         {"Zelvan.background: nosuchcolour", "Zelvan.foreground: white"},
         "zelvan: can't parse color nosuchcolour\n",
         black(),
         white()},
        {"same as black background", {"Zelvan.foreground: black"}, "", black(), white()},
        {"same as white background",
         {"Zelvan.background: white", "Zelvan.foreground: white"},
         "",
         white(),
         black()},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<std::string> args = {"-delay", "2"};
      for (const std::string &line : c.resources)
        args.insert(args.end(), {"-xrm", line});
      ASSERT_NO_FATAL_FAILURE(launch(args));
      figure first;
      ASSERT_TRUE(watch(d(), window, c.background, true, 5000, [&](const figure &f, auto &) {
        first = f;
        return true;
      })) << program_stderr(&run);
      EXPECT_EQ(first.colours, std::set<unsigned long>{c.figure}) << describe(first);
      // The next figure comes after a second or more of colour steps.
      figure second;
      EXPECT_TRUE(watch(d(), window, c.background, true, 5000, [&](const figure &f, auto &) {
        second = f;
        return !(f == first);
      })) << program_stderr(&run);
      for (unsigned long pixel : second.colours)
        EXPECT_TRUE(is_grey(colour_of(d(), pixel)));
      EXPECT_TRUE(running());
      EXPECT_FALSE(x_error_reported()) << program_stderr(&run);
      // Said once (the toolkit may say something of its own beside it).
      const std::string said = program_stderr(&run);
      const size_t at = said.find(c.message);
      EXPECT_NE(at, std::string::npos) << said;
      if (*c.message && at != std::string::npos) {
        EXPECT_EQ(said.find(c.message, at + 1), std::string::npos) << said;
      }
      finish();
    }
  }
};

class run_24 : public drawing<server_24> {};
class run_8 : public drawing<server_8> {};

TEST_F(run_24, default_run_draws_a_red_figure_on_black) {
  ASSERT_NO_FATAL_FAILURE(launch({}));
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(d(), window, &attributes));
  EXPECT_EQ(attributes.width, 600);
  EXPECT_EQ(attributes.height, 480);
  ASSERT_TRUE(watch(d(), window, black(), true, 5000, [&](const figure &f, const picture &image) {
    EXPECT_EQ(f.colours.size(), 1u) << describe(f);
    for (unsigned long pixel : f.colours)
      EXPECT_TRUE(is_full_red(colour_of(d(), pixel)));
    EXPECT_TRUE(clear_of_edges(f, image)) << describe(f);
    EXPECT_TRUE(drawn_in_square(f)) << describe(f);
    return true;
  }));
}

// With a delay of 1 the figures come at most a second or so apart and the colour steps
// in between darken the red.
TEST_F(run_24, figures_move_and_their_red_throbs) {
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "1"}));
  int figures = 0, shaded = 0;
  EXPECT_TRUE(watch(d(), window, black(), true, 8000,
                    [&](const figure &f, const picture &image) {
                      figures++;
                      for (unsigned long pixel : f.colours) {
                        XColor colour = colour_of(d(), pixel);
                        EXPECT_TRUE(is_red_shade(colour))
                            << colour.red << " " << colour.green << " " << colour.blue;
                        if (!is_full_red(colour)) shaded++;
                      }
                      EXPECT_TRUE(clear_of_edges(f, image)) << describe(f);
                      EXPECT_TRUE(drawn_in_square(f)) << describe(f);
                      return figures >= 3 && shaded > 0;
                    }))
      << figures << " figures, " << shaded << " shaded";
}

TEST_F(run_24, colour_stays_when_mono_or_without_delay) {
  struct {
    std::vector<std::string> args;
    int figures;
    bool settle;
  } cases[] = {
      {{"-mono", "-delay", "1"}, 3, true},
      // No delay: the figures follow one another as fast as they are drawn.
      {{"-delay", "0"}, 8, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    ASSERT_NO_FATAL_FAILURE(launch(c.args));
    int figures = 0;
    EXPECT_TRUE(watch(d(), window, black(), c.settle, 5000,
                      [&](const figure &f, auto &) {
                        figures++;
                        for (unsigned long pixel : f.colours)
                          EXPECT_TRUE(is_full_red(colour_of(d(), pixel)));
                        return figures >= c.figures;
                      }))
        << figures << " figures";
    finish();
  }
}

TEST_F(run_24, colour_fallbacks_survive_the_colour_steps) {
  check_colour_fallbacks();
}
TEST_F(run_8, colour_fallbacks_survive_the_colour_steps) {
  check_colour_fallbacks();
}

// Windows with a side of 100 pixels or less: the program goes on drawing, and nothing it
// draws is cut off by the window's edges.
TEST_F(run_24, small_windows_keep_everything_inside) {
  struct {
    const char *geometry; // own window of this size, or none for a foreign 80x80 window
  } cases[] = {{"100x100"}, {"50x300"}, {"1x1"}, {nullptr}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.geometry ? c.geometry : "foreign 80x80");
    if (c.geometry)
      ASSERT_NO_FATAL_FAILURE(launch({"-delay", "0", "-geometry", c.geometry}));
    else
      ASSERT_NO_FATAL_FAILURE(launch_in_foreign(80, 80, {"-delay", "0"}));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      picture image = grab(d(), window);
      figure f = find_figure(image, black());
      if (!clear_of_edges(f, image)) {
        ADD_FAILURE() << "cut off: " << describe(f);
        break;
      }
      if (wait_program(&run, 10)) break;
    }
    EXPECT_TRUE(running()) << "exit status " << run.exit_status << ", signal " << run.signal;
    EXPECT_FALSE(x_error_reported()) << program_stderr(&run);
    finish();
  }
}

// 101 by 101 leaves exactly one place for the smallest figure.
TEST_F(run_24, window_of_101_always_shows_the_figure_of_100_at_the_corner) {
  Window root = DefaultRootWindow(d());
  int depth = DefaultDepth(d(), DefaultScreen(d()));
  Pixmap expected_pixmap = XCreatePixmap(d(), root, 101, 101, depth);
  XColor red = {};
  red.red = 0xffff;
  ASSERT_TRUE(XAllocColor(d(), DefaultColormap(d(), DefaultScreen(d())), &red));
  XGCValues values;
  values.foreground = red.pixel;
  GC draw_gc = XCreateGC(d(), expected_pixmap, GCForeground, &values);
  values.foreground = black();
  GC erase_gc = XCreateGC(d(), expected_pixmap, GCForeground, &values);
  XFillRectangle(d(), expected_pixmap, erase_gc, 0, 0, 101, 101);
  draw_figure(d(), expected_pixmap, draw_gc, erase_gc, 0, 0, 100, 100);
  picture expected = grab(d(), expected_pixmap);
  figure expected_figure = find_figure(expected, black());
  XFreeGC(d(), draw_gc);
  XFreeGC(d(), erase_gc);
  XFreePixmap(d(), expected_pixmap);

  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "0", "-geometry", "101x101"}));
  // Every figure looks the same, so each read counts. One caught while being drawn is
  // part of the whole figure.
  int frames = 0, matches = 0;
  EXPECT_TRUE(wait_until(
      [&] {
        picture image = grab(d(), window);
        figure f = find_figure(image, black());
        if (f.count == 0) return false;
        frames++;
        EXPECT_TRUE(f.left >= expected_figure.left && f.top >= expected_figure.top &&
                    f.right <= expected_figure.right && f.bottom <= expected_figure.bottom)
            << describe(f) << " outside " << describe(expected_figure);
        if (image.pixels == expected.pixels) matches++;
        return frames >= 20 && matches > 0;
      },
      5000))
      << frames << " frames, " << matches << " like the figure of 100 at (0, 0)";
}

// Grown between figures, the window gets figures in its new area; the old size would
// keep them in the first 200 by 150 pixels.
TEST_F(run_24, resized_window_is_followed) {
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "0", "-geometry", "200x150"}));
  ASSERT_TRUE(watch(d(), window, black(), false, 5000, [](auto &, auto &) { return true; }));
  XResizeWindow(d(), window, 600, 480);
  XSync(d(), False);
  EXPECT_TRUE(watch(d(), window, black(), false, 5000, [&](const figure &f, const picture &image) {
    EXPECT_EQ(image.width, 600);
    EXPECT_TRUE(clear_of_edges(f, image)) << describe(f);
    return f.right >= 200 || f.bottom >= 150;
  }));
}

TEST_F(run_8, foreign_window_gets_a_red_figure) {
  ASSERT_NO_FATAL_FAILURE(launch_in_foreign(300, 300, {"-delay", "0"}));
  ASSERT_TRUE(watch(d(), window, black(), false, 5000, [&](const figure &f, auto &) {
    for (unsigned long pixel : f.colours)
      EXPECT_TRUE(is_full_red(colour_of(d(), pixel)));
    return true;
  })) << program_stderr(&run);
}

} // namespace
