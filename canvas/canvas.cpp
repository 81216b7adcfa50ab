// The canvas's fills: X requests, or the scanline rasteriser for buffers in memory, in exact
// integer arithmetic so that a pixel on an edge falls on the side the X server puts it.
#include "canvas/canvas.h"

#include "support/support.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

struct edge {
  int64_t top, bottom; // rows top to bottom - 1 cross it
  int64_t x, dx, dy;   // from (x, top), dx across for dy down
};

// The smallest integer at or right of num / den, den > 0.
int64_t ceiling(int64_t num, int64_t den) {
  const int64_t quotient = num / den;
  return quotient + (num % den > 0 ? 1 : 0);
}

} // namespace

canvas x_canvas(Display *display, Drawable drawable, GC ink_gc, GC hole_gc) {
  canvas c{};
  c.kind = canvas_x_drawable;
  c.display = display;
  c.drawable = drawable;
  c.ink_gc = ink_gc;
  c.hole_gc = hole_gc;
  return c;
}

canvas pixel_canvas(uint32_t *pixels, int width, int height, int stride, uint32_t ink,
                    uint32_t hole) {
  canvas c{};
  c.kind = canvas_pixels;
  c.pixels = pixels;
  c.width = width;
  c.height = height;
  c.stride = stride;
  c.ink = ink;
  c.hole = hole;
  c.clip_width = width;
  c.clip_height = height;
  return c;
}

uint32_t argb_pixel(const XColor &colour) {
  return 0xff000000u | static_cast<uint32_t>(colour.red >> 8) << 16 |
         static_cast<uint32_t>(colour.green >> 8) << 8 | static_cast<uint32_t>(colour.blue >> 8);
}

void canvas_fill(const canvas &c, int paint, XPoint *points, int count) {
  switch (c.kind) {
  case canvas_x_drawable:
    XFillPolygon(c.display, c.drawable, paint == paint_ink ? c.ink_gc : c.hole_gc, points, count,
                 Complex, CoordModeOrigin);
    break;
  case canvas_pixels:
    fill_polygon_pixels(c.pixels, c.width, c.height, c.stride, c.clip_x, c.clip_y, c.clip_width,
                        c.clip_height, paint == paint_ink ? c.ink : c.hole, points, count);
    break;
  default:
    break;
  }
}

void fill_polygon_pixels(uint32_t *pixels, int width, int height, int stride, int clip_x,
                         int clip_y, int clip_width, int clip_height, uint32_t pixel,
                         const XPoint *points, int count) {
  if (!pixels || count < 3 || clip_width <= 0 || clip_height <= 0) return;
  const int64_t left = std::max<int64_t>(0, clip_x);
  const int64_t right = std::min<int64_t>(width, int64_t{clip_x} + clip_width);
  const int64_t first_row = std::max<int64_t>(0, clip_y);
  const int64_t end_row = std::min<int64_t>(height, int64_t{clip_y} + clip_height);
  if (left >= right || first_row >= end_row) return;

  // Horizontal edges cross no row: the half-open rows of the others settle what lies on them.
  // Plain allocations, not the C++ library's: the program does without it at run time.
  auto *edges = static_cast<edge *>(malloc(static_cast<size_t>(count) * sizeof(edge)));
  auto *crossings = static_cast<int64_t *>(malloc(static_cast<size_t>(count) * sizeof(int64_t)));
  if (!edges || !crossings) out_of_memory();
  size_t edge_count = 0;
  int64_t top = end_row, bottom = first_row;
  for (int i = 0; i < count; i++) {
    const XPoint &a = points[i];
    const XPoint &b = points[(i + 1) % count];
    if (a.y == b.y) continue;
    const XPoint &upper = a.y < b.y ? a : b;
    const XPoint &lower = a.y < b.y ? b : a;
    if (lower.y <= first_row || upper.y >= end_row) continue;
    edges[edge_count++] = {upper.y, lower.y, upper.x, lower.x - upper.x, lower.y - upper.y};
    top = std::min<int64_t>(top, upper.y);
    bottom = std::max<int64_t>(bottom, lower.y);
  }
  top = std::max(top, first_row);
  bottom = std::min(bottom, end_row);

  for (int64_t y = top; y < bottom; y++) {
    size_t crossing_count = 0;
    for (size_t i = 0; i < edge_count; i++) {
      const edge &e = edges[i];
      if (y >= e.top && y < e.bottom)
        crossings[crossing_count++] = ceiling(e.x * e.dy + e.dx * (y - e.top), e.dy);
    }
    // A row crosses few edges: sorted by insertion, in little code.
    for (size_t k = 1; k < crossing_count; k++)
      for (size_t j = k; j > 0 && crossings[j - 1] > crossings[j]; j--)
        std::swap(crossings[j - 1], crossings[j]);
    uint32_t *row = pixels + y * stride;
    // Even-odd: inside from each odd crossing up to the next; the pixel on a crossing
    // belongs to the span it starts.
    for (size_t k = 0; k + 1 < crossing_count; k += 2) {
      const int64_t from = std::clamp(crossings[k], left, right);
      const int64_t to = std::clamp(crossings[k + 1], left, right);
      std::fill(row + from, row + to, pixel);
    }
  }
  free(edges);
  free(crossings);
}
