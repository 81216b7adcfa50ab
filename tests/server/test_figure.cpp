// The figure renderer on a real 24-bit server: drawn into a pixmap and read back pixel by
// pixel.
#include "x_server.h"

#include "hack/hack.h"

#include <X11/Xutil.h>
#include <algorithm>

namespace {

constexpr unsigned long ground = 0x0000ff; // what the drawable held before
constexpr unsigned long figure = 0xff0000; // draw_gc
constexpr unsigned long erased = 0x00ff00; // erase_gc, unlike the ground on purpose
constexpr int canvas_width = 640;
constexpr int canvas_height = 480;

struct probe {
  int x, y;
  unsigned long expected;
};

class figure_24 : public server_24 {
protected:
  Pixmap canvas = 0;
  GC draw_gc = nullptr;
  GC erase_gc = nullptr;
  GC ground_gc = nullptr;

  void SetUp() override {
    server_24::SetUp();
    Window root = RootWindow(display(), 0);
    canvas = XCreatePixmap(display(), root, canvas_width, canvas_height, 24);
    XGCValues values;
    values.foreground = figure;
    draw_gc = XCreateGC(display(), canvas, GCForeground, &values);
    values.foreground = erased;
    erase_gc = XCreateGC(display(), canvas, GCForeground, &values);
    values.foreground = ground;
    ground_gc = XCreateGC(display(), canvas, GCForeground, &values);
    XFillRectangle(display(), canvas, ground_gc, 0, 0, canvas_width, canvas_height);
  }
  void TearDown() override {
    XFreeGC(display(), draw_gc);
    XFreeGC(display(), erase_gc);
    XFreeGC(display(), ground_gc);
    XFreePixmap(display(), canvas);
  }

  XImage *read_back() {
    return XGetImage(display(), canvas, 0, 0, canvas_width, canvas_height, AllPlanes, ZPixmap);
  }

  void expect_probes(XImage *image, std::initializer_list<probe> probes) {
    for (const auto &p : probes)
      EXPECT_EQ(XGetPixel(image, p.x, p.y), p.expected) << "at (" << p.x << ", " << p.y << ")";
  }

  // The smallest rectangle around everything that is no longer the ground.
  static void drawn_bounds(XImage *image, int *left, int *top, int *right, int *bottom) {
    *left = canvas_width;
    *top = canvas_height;
    *right = -1;
    *bottom = -1;
    for (int y = 0; y < canvas_height; y++)
      for (int x = 0; x < canvas_width; x++)
        if (XGetPixel(image, x, y) != ground) {
          *left = std::min(*left, x);
          *right = std::max(*right, x);
          *top = std::min(*top, y);
          *bottom = std::max(*bottom, y);
        }
  }
};

// The X alone in the box that the 400-pixel figure at (100, 40) gives it.
TEST_F(figure_24, x_glyph_fills_two_crossing_chevrons) {
  unsigned long before = NextRequest(display());
  draw_x_glyph(display(), canvas, draw_gc, 100, 230, 400, 133);
  EXPECT_EQ(NextRequest(display()) - before, 2u);
  XImage *image = read_back();
  ASSERT_NE(image, nullptr);
  expect_probes(image, {
                           // Just inside the corners (118, 236) to (209, 236) and
                           // (151, 359) to (118, 359) of the right-pointing chevron.
                           {163, 240, figure},
                           {135, 358, figure},
                           // Its notch at (259, 299) is open to the left.
                           {200, 299, ground},
                           {275, 299, figure},
                           // The left-pointing chevron: (449, 236) to (481, 236) on top,
                           // (390, 359) to (481, 359) below, its tip at (283, 311).
                           {465, 240, figure},
                           {430, 358, figure},
                           {320, 299, figure},
                           {290, 311, figure},
                           // Between the arms, above and below the crossing.
                           {300, 250, ground},
                           {300, 350, ground},
                       });
  int left, top, right, bottom;
  drawn_bounds(image, &left, &top, &right, &bottom);
  EXPECT_GE(left, 118);
  EXPECT_LE(right, 480);
  EXPECT_GE(top, 236);
  EXPECT_LE(bottom, 358);
  XDestroyImage(image);
}

TEST_F(figure_24, square_box_draws_skull_over_bones) {
  unsigned long before = NextRequest(display());
  draw_figure(display(), canvas, draw_gc, erase_gc, 100, 40, 400, 400);
  // Seven fills and nothing else: no round trip to the server.
  EXPECT_EQ(NextRequest(display()) - before, 7u);
  XImage *image = read_back();
  ASSERT_NE(image, nullptr);
  expect_probes(image, {
                           // The jaw's square corners (280, 226) to (376, 250): the
                           // outline alone rounds them off.
                           {280, 249, figure},
                           {375, 249, figure},
                           {300, 226, figure},
                           {279, 249, ground},
                           {376, 249, ground},
                           {300, 250, ground},
                           {370, 250, ground},
                           // Cranium, between and above the eye sockets.
                           {328, 149, figure},
                           {328, 182, figure},
                           {215, 170, figure},
                           {440, 170, figure},
                           // Eye sockets and nose hold the erasing colour, over the
                           // outline, not the ground that was there before.
                           {287, 183, erased},
                           {368, 183, erased},
                           {328, 221, erased},
                           // The bones below, as in the glyph alone.
                           {163, 240, figure},
                           {465, 240, figure},
                           {200, 299, ground},
                           {430, 358, figure},
                       });
  int left, top, right, bottom;
  drawn_bounds(image, &left, &top, &right, &bottom);
  EXPECT_GE(left, 118);
  EXPECT_LE(right, 480);
  EXPECT_GE(top, 130); // the skull's origin (208, 130)
  EXPECT_LE(bottom, 358);
  XDestroyImage(image);
}

// Box 217: top -5, skull origin (58, 49), and factors held in single precision, which put
// the jaw at (96, 100) to (148, 113) instead of (97, 101) to (149, 114).
TEST_F(figure_24, truncations_follow_single_precision_factors) {
  draw_figure(display(), canvas, draw_gc, erase_gc, 0, 0, 217, 217);
  XImage *image = read_back();
  ASSERT_NE(image, nullptr);
  expect_probes(image, {
                           {96, 112, figure},
                           {147, 112, figure},
                           {95, 112, ground},
                           {148, 112, ground},
                           {120, 113, ground},
                           {120, 112, figure},
                       });
  XDestroyImage(image);
}

// 400 wide, 200 high: raised by 10 (a fortieth of the width) and squashed vertically; the
// jaw runs from (230, 148) to (326, 160).
TEST_F(figure_24, wide_box_is_raised_by_the_width) {
  draw_figure(display(), canvas, draw_gc, erase_gc, 50, 60, 400, 200);
  XImage *image = read_back();
  ASSERT_NE(image, nullptr);
  expect_probes(image, {
                           {230, 159, figure},
                           {325, 159, figure},
                           {229, 159, ground},
                           {326, 159, ground},
                           {230, 160, ground},
                           {325, 160, ground},
                           {300, 148, figure},
                       });
  int left, top, right, bottom;
  drawn_bounds(image, &left, &top, &right, &bottom);
  EXPECT_GE(left, 50);
  EXPECT_LE(right, 449);
  EXPECT_GE(top, 100);    // skull top: 50 + 0.25 * 200
  EXPECT_LE(bottom, 215); // the X's bottom: 150 + 66 * 210 / 216
  XDestroyImage(image);
}

} // namespace
