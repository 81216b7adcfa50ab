// The buffer canvas against the X server: the same figure drawn by the server into a pixmap
// and by the rasteriser into memory, compared pixel by pixel.
#include "x_server.h"

#include "canvas/canvas.h"
#include "hack/hack.h"

#include <X11/Xutil.h>
#include <cstdint>
#include <vector>

namespace {

// The three colours differ so that a hole painted by mistake, or left unpainted, cannot pass for
// the ground or the ink.
constexpr uint32_t ground = 0x0000ff;
constexpr uint32_t ink = 0xff0000;
constexpr uint32_t hole = 0x00ff00;
// Written beyond each row's end, where the rasteriser must never write.
constexpr uint32_t margin = 0xabcdef;
constexpr int margin_width = 5;

// The box may lie partly or wholly outside the drawable, and the clip rectangle may reach beyond
// it; both are in the drawable's coordinates.
struct figure_case {
  const char *name;
  int width, height;                           // the drawable's
  int x, y, box_width, box_height;             // the figure's box
  int clip_x, clip_y, clip_width, clip_height; // a clip rectangle; none when clip_width is 0
};

// For the wrapped cases, 32500 + 400 = 32900 does not fit a signed 16-bit coordinate and becomes
// 32900 - 65536 = -32636. Each name also becomes part of a test's name, so it must be unique and
// hold only letters, digits and underscores.
constexpr figure_case cases[] = {
    {"large", 640, 480, 100, 40, 400, 400, 0, 0, 0, 0},
    {"odd_sizes", 640, 480, 17, 23, 101, 77, 0, 0, 0, 0},
    {"wide", 640, 480, 50, 60, 400, 200, 0, 0, 0, 0},
    {"single_precision_factors", 640, 480, 0, 0, 217, 217, 0, 0, 0, 0},
    {"odd_square", 640, 480, 1, 1, 333, 333, 0, 0, 0, 0},
    {"small", 640, 480, 300, 200, 37, 37, 0, 0, 0, 0},
    {"tiny", 64, 48, 10, 10, 5, 5, 0, 0, 0, 0},
    {"one_pixel", 64, 48, 3, 3, 1, 1, 0, 0, 0, 0},
    {"icon_sizes", 64, 48, 0, 0, 16, 16, 0, 0, 0, 0},
    {"off_the_top_left", 640, 480, -100, -50, 300, 300, 0, 0, 0, 0},
    {"off_the_bottom_right", 640, 480, 500, 400, 300, 300, 0, 0, 0, 0},
    {"wider_than_the_drawable", 200, 150, -30, 20, 700, 250, 0, 0, 0, 0},
    {"far_beyond", 640, 480, 5000, -7000, 300, 300, 0, 0, 0, 0},
    // Points past 32767 wrap to the far left, so edges cross the whole drawable.
    {"wrapped_16_bits", 640, 480, 32500, 20, 400, 400, 0, 0, 0, 0},
    {"wrapped_16_bits_down", 640, 480, 100, 32600, 300, 300, 0, 0, 0, 0},
    {"clipped", 640, 480, 100, 40, 400, 400, 150, 100, 201, 133},
    {"clip_beyond_the_drawable", 640, 480, 100, 40, 400, 400, -50, 300, 1000, 1000},
};

// Cases print by name.
void PrintTo(const figure_case &c, std::ostream *out) {
  *out << c.name;
}

// The server fixture already brings the test base class, so only the parameter interface is added
// to it.
class canvas_24 : public server_24, public ::testing::WithParamInterface<figure_case> {};

// The server's pixels of the figure in a pixmap of that size filled with the ground.
std::vector<uint32_t> drawn_by_server(Display *display, const figure_case &c) {
  const Window root = DefaultRootWindow(display);
  const Pixmap pixmap = XCreatePixmap(display, root, c.width, c.height, 24);
  XGCValues values;
  values.foreground = ground;
  GC ground_gc = XCreateGC(display, pixmap, GCForeground, &values);
  values.foreground = ink;
  GC ink_gc = XCreateGC(display, pixmap, GCForeground, &values);
  values.foreground = hole;
  GC hole_gc = XCreateGC(display, pixmap, GCForeground, &values);
  // A new pixmap's contents are undefined, so all of it is filled, through a GC that never gets
  // the clip.
  XFillRectangle(display, pixmap, ground_gc, 0, 0, c.width, c.height);
  // Without this check a width of 0 would set an empty clip rectangle, which lets nothing through,
  // instead of no clip at all.
  if (c.clip_width) {
    XRectangle clip = {static_cast<short>(c.clip_x), static_cast<short>(c.clip_y),
                       static_cast<unsigned short>(c.clip_width),
                       static_cast<unsigned short>(c.clip_height)};
    XSetClipRectangles(display, ink_gc, 0, 0, &clip, 1, Unsorted);
    XSetClipRectangles(display, hole_gc, 0, 0, &clip, 1, Unsorted);
  }
  draw_figure(display, pixmap, ink_gc, hole_gc, c.x, c.y, c.box_width, c.box_height);
  // The reply comes only after the server has carried out the drawing requests before it, so no
  // separate sync is needed.
  XImage *image = XGetImage(display, pixmap, 0, 0, c.width, c.height, AllPlanes, ZPixmap);
  std::vector<uint32_t> pixels;
  // Without an image the vector stays empty, which the caller's size check turns into a failure.
  if (image) {
    for (int y = 0; y < c.height; y++)
      for (int x = 0; x < c.width; x++)
        pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)));
    XDestroyImage(image);
  }
  XFreeGC(display, ground_gc);
  XFreeGC(display, ink_gc);
  XFreeGC(display, hole_gc);
  XFreePixmap(display, pixmap);
  return pixels;
}

TEST_P(canvas_24, buffer_holds_the_pixels_the_server_draws) {
  const figure_case &c = GetParam();
  const std::vector<uint32_t> expected = drawn_by_server(display(), c);
  // Must stop the test here: the comparison below indexes expected without checking its bounds.
  ASSERT_EQ(expected.size(), static_cast<size_t>(c.width * c.height));

  const int stride = c.width + margin_width;
  // The whole buffer starts as margin and each row's first c.width pixels then become ground. For
  // a 64 by 48 drawable the stride is 69 and the buffer holds 3312 pixels; row 1 starts at index
  // 69, and columns 64 to 68 of each row stay margin.
  std::vector<uint32_t> buffer(static_cast<size_t>(stride) * static_cast<size_t>(c.height), margin);
  for (int y = 0; y < c.height; y++)
    std::fill_n(&buffer[static_cast<size_t>(y) * static_cast<size_t>(stride)], c.width, ground);
  canvas target = pixel_canvas(buffer.data(), c.width, c.height, stride, ink, hole);
  // The clip goes in as the case gives it, not cut to the drawable, so a rectangle such as -50,
  // 300, 1000 by 1000 also tests that drawing stays inside the buffer.
  if (c.clip_width) {
    target.clip_x = c.clip_x;
    target.clip_y = c.clip_y;
    target.clip_width = c.clip_width;
    target.clip_height = c.clip_height;
  }
  figure_on(target, c.x, c.y, c.box_width, c.box_height);

  // Differences are counted rather than asserted one by one, so a bad case gives one line instead
  // of thousands. The figure's own count only gives that line its scale, and zero is accepted for
  // a box out of sight.
  int figure_pixels = 0, differing = 0, margin_written = 0;
  for (size_t y = 0; y < static_cast<size_t>(c.height); y++) {
    for (size_t x = 0; x < static_cast<size_t>(stride); x++) {
      const uint32_t got = buffer[y * static_cast<size_t>(stride) + x];
      if (x >= static_cast<size_t>(c.width)) {
        margin_written += got != margin;
        continue;
      }
      // The server's pixels are packed without a margin, so the two indices differ: with a width
      // of 64, column 2 of row 1 is 66 here and 71 in the buffer.
      const uint32_t want = expected[y * static_cast<size_t>(c.width) + x];
      figure_pixels += want != ground;
      differing += got != want;
    }
  }
  EXPECT_EQ(margin_written, 0) << "pixels written beyond the rows' ends";
  EXPECT_EQ(differing, 0) << "of " << figure_pixels << " pixels of the figure";
}

// Runs the comparison once per entry of the table, so a new case needs only a new row there.
INSTANTIATE_TEST_SUITE_P(figures, canvas_24, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<figure_case> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
