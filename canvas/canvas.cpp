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

void record_fill(canvas_record *record, canvas_paint paint, const XPoint *points, int count) {
  if (count <= 0) return;
  if (record->fill_count == canvas_record::most_fills) return;
  if (record->point_count + count > record->point_capacity) {
    const int capacity = std::max(2 * record->point_capacity, record->point_count + count);
    auto *grown = static_cast<XPoint *>(
        realloc(record->points, static_cast<size_t>(capacity) * sizeof(XPoint)));
    if (!grown) out_of_memory();
    record->points = grown;
    record->point_capacity = capacity;
  }
  std::copy(points, points + count, record->points + record->point_count);
  const int f = record->fill_count++;
  record->fill_start[f] = record->point_count;
  record->fill_length[f] = count;
  record->fill_paint[f] = paint;
  record->point_count += count;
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

void canvas_fill(const canvas &c, canvas_paint paint, XPoint *points, int count) {
  switch (c.kind) {
  case canvas_x_drawable:
    XFillPolygon(c.display, c.drawable, paint == paint_ink ? c.ink_gc : c.hole_gc, points, count,
                 Complex, CoordModeOrigin);
    break;
  case canvas_pixels:
    fill_polygon_pixels(c.pixels, c.width, c.height, c.stride, c.clip_x, c.clip_y, c.clip_width,
                        c.clip_height, paint == paint_ink ? c.ink : c.hole, points, count);
    break;
  case canvas_recording:
    record_fill(c.record, paint, points, count);
    break;
  default:
    break;
  }
}

canvas recording_canvas(canvas_record *record) {
  canvas c{};
  c.kind = canvas_recording;
  c.record = record;
  return c;
}

void record_free(canvas_record *record) {
  free(record->points);
  *record = canvas_record{};
}

void coverage_pixels(const canvas_record &record, int scale, uint32_t colour, uint32_t *pixels,
                     int size, int stride) {
  if (scale < 1 || size < 1) return;
  const int side = size * scale;
  const auto samples = static_cast<uint32_t>(scale) * static_cast<uint32_t>(scale);
  // One row of pixels at a time: scale rows of samples, each 1 where ink is left, and the
  // fills' points moved up to them, so that the samples' buffer is only a band.
  const size_t band_size = static_cast<size_t>(side) * static_cast<size_t>(scale);
  auto *band = static_cast<uint32_t *>(malloc(band_size * sizeof(uint32_t)));
  auto *moved = static_cast<XPoint *>(
      malloc(static_cast<size_t>(std::max(record.point_count, 1)) * sizeof(XPoint)));
  if (!band || !moved) out_of_memory();
  // The rows each fill spans, so that a band is given only the fills that reach it.
  int fill_top[canvas_record::most_fills], fill_bottom[canvas_record::most_fills];
  for (int f = 0; f < record.fill_count; f++) {
    const XPoint *points = record.points + record.fill_start[f];
    fill_top[f] = fill_bottom[f] = points[0].y;
    for (int i = 1; i < record.fill_length[f]; i++) {
      fill_top[f] = std::min<int>(fill_top[f], points[i].y);
      fill_bottom[f] = std::max<int>(fill_bottom[f], points[i].y);
    }
  }
  for (int row = 0; row < size; row++) {
    std::fill(band, band + band_size, 0u);
    const int top = row * scale;
    for (int f = 0; f < record.fill_count; f++) {
      if (fill_bottom[f] <= top || fill_top[f] >= top + scale) continue;
      const XPoint *points = record.points + record.fill_start[f];
      const int count = record.fill_length[f];
      for (int i = 0; i < count; i++)
        moved[i] = {points[i].x, static_cast<short>(points[i].y - top)};
      fill_polygon_pixels(band, side, scale, side, 0, 0, side, scale,
                          record.fill_paint[f] == paint_ink ? 1u : 0u, moved, count);
    }
    uint32_t *out = pixels + static_cast<ptrdiff_t>(row) * stride;
    for (int x = 0; x < size; x++) {
      uint32_t covered = 0;
      for (int sy = 0; sy < scale; sy++)
        for (int sx = 0; sx < scale; sx++)
          covered += band[static_cast<size_t>(sy) * static_cast<size_t>(side) +
                          static_cast<size_t>(x * scale + sx)];
      const uint32_t alpha = (covered * 255 + samples / 2) / samples;
      out[x] = alpha ? alpha << 24 | (colour & 0xffffffu) : 0u;
    }
  }
  free(band);
  free(moved);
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
