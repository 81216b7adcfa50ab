// The animation loop's colour step, on real 24-bit TrueColor and 8-bit PseudoColor servers.
#include "x_server.h"

#include "hack/hack.h"
#include "shell/shell.h"

#include <X11/Xutil.h>
#include <cstring>
#include <vector>

namespace {

// X errors seen while a test runs, instead of the default handler's exit.
std::vector<int> x_errors;

int record_x_error(Display *, XErrorEvent *error) {
  x_errors.push_back(error->error_code);
  return 0;
}

class error_recorder {
public:
  explicit error_recorder(Display *display) : display_(display) {
    XSync(display_, False);
    x_errors.clear();
    previous_ = XSetErrorHandler(record_x_error);
  }
  ~error_recorder() { XSetErrorHandler(previous_); }
  std::vector<int> errors() {
    XSync(display_, False);
    return x_errors;
  }

private:
  Display *display_;
  XErrorHandler previous_;
};

unsigned long gc_foreground(Display *display, GC gc) {
  XGCValues values;
  XGetGCValues(display, gc, GCForeground, &values);
  return values.foreground;
}

// Counts the cells that can still be allocated, leaving the colormap as it was.
size_t free_cells(Display *display, Colormap colormap) {
  std::vector<unsigned long> pixels;
  unsigned long pixel;
  while (XAllocColorCells(display, colormap, False, nullptr, 0, &pixel, 1))
    pixels.push_back(pixel);
  if (!pixels.empty())
    XFreeColors(display, colormap, pixels.data(), static_cast<int>(pixels.size()), 0);
  return pixels.size();
}

struct colour_context {
  Display *display;
  Colormap colormap;
  GC gc;
};

colour_context make_context(Display *display) {
  XGCValues values;
  values.foreground = BlackPixel(display, 0);
  GC gc = XCreateGC(display, RootWindow(display, 0), GCForeground, &values);
  return {display, DefaultColormap(display, 0), gc};
}

class colour_step_24 : public server_24 {};

TEST_F(colour_step_24, red_throbs_with_a_period_of_141_steps) {
  colour_context c = make_context(display());
  error_recorder recorder(display());
  XColor current = {};
  current.red = 65535;
  ASSERT_TRUE(XAllocColor(display(), c.colormap, &current));
  current.red = 65535;
  current.green = current.blue = 0;
  int owned = 1;
  double step = 0.005;

  std::vector<unsigned short> red = {current.red}; // red[k] after the k-th step
  std::vector<double> steps = {step};
  for (int k = 1; k <= 600; k++) {
    colour_step(c.display, c.colormap, c.gc, &current, &step, &owned);
    red.push_back(current.red);
    steps.push_back(step);
    ASSERT_EQ(current.green, 0);
    ASSERT_EQ(current.blue, 0);
    ASSERT_EQ(gc_foreground(c.display, c.gc), current.pixel) << "step " << k;
  }
  EXPECT_EQ(owned, 1);
  // Clamped at full brightness, then down.
  EXPECT_EQ(red[1], 65535);
  EXPECT_EQ(steps[1], -0.005);
  EXPECT_EQ(red[2], 65207);
  EXPECT_EQ(red[3], 64879);
  // Just below 0.6: back up from 0.7.
  EXPECT_EQ(steps[80], -0.005);
  EXPECT_LT(red[80], 65535 * 0.61);
  EXPECT_EQ(red[81], 45874);
  EXPECT_EQ(steps[81], 0.005);
  // Full brightness again, then the cycle repeats.
  EXPECT_EQ(steps[141], 0.005);
  EXPECT_EQ(red[142], 65535);
  EXPECT_EQ(steps[142], -0.005);
  for (int k = 142; k + 141 <= 600; k++) {
    ASSERT_EQ(red[k + 141], red[k]) << "step " << k;
    ASSERT_EQ(steps[k + 141], steps[k]) << "step " << k;
  }
  EXPECT_TRUE(recorder.errors().empty());
  XFreeColors(c.display, c.colormap, &current.pixel, 1, 0);
  XFreeGC(c.display, c.gc);
}

// The low-power wait works out many steps at once, which must land where the steps one by
// one would have: the same components and the same direction, through the turns at both
// ends of the range.
TEST_F(colour_step_24, advancing_by_n_equals_n_single_steps) {
  colour_context c = make_context(display());
  for (const XColor start : {XColor{0, 65535, 0, 0, 0, 0}, XColor{0, 12000, 40000, 65535, 0, 0}}) {
    XColor single = start;
    ASSERT_TRUE(XAllocColor(display(), c.colormap, &single));
    single.red = start.red, single.green = start.green, single.blue = start.blue;
    int owned = 1;
    double single_step = 0.005;
    int done = 0;
    for (uint64_t n : {0u, 1u, 2u, 80u, 81u, 141u, 142u, 500u}) {
      for (; done < static_cast<int>(n); done++)
        colour_step(c.display, c.colormap, c.gc, &single, &single_step, &owned);
      XColor advanced = start;
      double advanced_step = 0.005;
      colour_advance(&advanced, &advanced_step, n);
      EXPECT_EQ(advanced.red, single.red) << n;
      EXPECT_EQ(advanced.green, single.green) << n;
      EXPECT_EQ(advanced.blue, single.blue) << n;
      EXPECT_EQ(advanced_step, single_step) << n;
      EXPECT_EQ(advanced.pixel, start.pixel) << "advancing allocates nothing";
    }
    XFreeColors(c.display, c.colormap, &single.pixel, 1, 0);
  }
  XFreeGC(c.display, c.gc);
}

class colour_step_8 : public server_8 {};

// The start-up falls back to the screen's black or white when the foreground cannot be
// had or equals the background; those pixels are not ours to free.
TEST_F(colour_step_8, fallback_pixel_is_never_freed_and_replaced_pixels_are) {
  colour_context c = make_context(display());
  for (unsigned long fallback : {WhitePixel(display(), 0), BlackPixel(display(), 0)}) {
    size_t before = free_cells(c.display, c.colormap);
    ASSERT_GT(before, 100u);
    error_recorder recorder(display());
    XColor current = {};
    current.pixel = fallback;
    XQueryColor(c.display, c.colormap, &current);
    int owned = 0;
    double step = 0.005;
    for (int k = 0; k < 400; k++)
      colour_step(c.display, c.colormap, c.gc, &current, &step, &owned);
    EXPECT_TRUE(recorder.errors().empty()) << "fallback " << fallback;
    EXPECT_EQ(owned, 1);
    EXPECT_EQ(gc_foreground(c.display, c.gc), current.pixel);
    // Only the current shade is still held.
    EXPECT_GE(free_cells(c.display, c.colormap) + 1, before) << "fallback " << fallback;
    // And it is ours: freeing it is accepted.
    XFreeColors(c.display, c.colormap, &current.pixel, 1, 0);
    EXPECT_TRUE(recorder.errors().empty());
    EXPECT_EQ(free_cells(c.display, c.colormap), before);
  }
  XFreeGC(c.display, c.gc);
}

TEST_F(colour_step_8, failed_allocation_keeps_the_pixel_and_advances_the_components) {
  colour_context c = make_context(display());
  error_recorder recorder(display());
  // The current pixel holds blue while the components ask for a dark red: no read-only
  // cell can match the next request.
  XColor held = {};
  held.blue = 65535;
  ASSERT_TRUE(XAllocColor(c.display, c.colormap, &held));
  XSetForeground(c.display, c.gc, held.pixel);
  std::vector<unsigned long> fillers;
  unsigned long pixel;
  while (XAllocColorCells(c.display, c.colormap, False, nullptr, 0, &pixel, 1))
    fillers.push_back(pixel);
  ASSERT_FALSE(fillers.empty());

  XColor current = {};
  current.pixel = held.pixel;
  current.red = 40000;
  int owned = 1;
  double step = 0.005;
  colour_step(c.display, c.colormap, c.gc, &current, &step, &owned);

  EXPECT_EQ(current.pixel, held.pixel);
  EXPECT_EQ(current.red, 40327); // (40000 / 65535 + 0.005) * 65535, truncated
  EXPECT_EQ(current.green, 0);
  EXPECT_EQ(current.blue, 0);
  EXPECT_EQ(step, 0.005);
  EXPECT_EQ(owned, 1);
  EXPECT_EQ(gc_foreground(c.display, c.gc), held.pixel);
  EXPECT_EQ(free_cells(c.display, c.colormap), 0u) << "the held pixel was freed";

  // The next step starts from the advanced components.
  colour_step(c.display, c.colormap, c.gc, &current, &step, &owned);
  EXPECT_EQ(current.pixel, held.pixel);
  EXPECT_GT(current.red, 40327);
  EXPECT_TRUE(recorder.errors().empty());

  XFreeColors(c.display, c.colormap, fillers.data(), static_cast<int>(fillers.size()), 0);
  XFreeColors(c.display, c.colormap, &held.pixel, 1, 0);
  XFreeGC(c.display, c.gc);
}

} // namespace
