// Fuzz target: the buffer rasteriser. Any polygon (self-crossing, degenerate, with small,
// 16-bit and extreme coordinates) filled into a small buffer with any clip rectangle: no
// pixel is written outside the buffer's rows or the clip, and each pixel is filled exactly
// when a slow test of that pixel alone puts it inside.
#include "fuzz_check.h"

#include "canvas/canvas.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int max_side = 48;
constexpr int max_padding = 4;
constexpr int max_points = 64;
constexpr uint32_t ground = 0x11111111;
constexpr uint32_t ink = 0xeeeeeeee;

short coordinate(FuzzedDataProvider &in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
  case 0:
    return in.ConsumeIntegralInRange<short>(-8, max_side + 8); // around the buffer, often equal
  case 1:
    return in.ConsumeIntegralInRange<short>(-300, 300);
  case 2:
    return in.ConsumeBool() ? -32768 : 32767;
  default:
    return in.ConsumeIntegral<short>();
  }
}

int clip_value(FuzzedDataProvider &in) {
  return in.ConsumeBool() ? in.ConsumeIntegralInRange(-10, max_side + 10)
                          : in.ConsumeIntegral<int>();
}

// The even-odd rule for the point (x, y) on its own: edges crossed by the row at y (each
// taken from its top row up to, not including, its bottom one) at or left of x. A point on
// an edge is inside when the inside lies to its right, which counting edges at x gives.
int inside(const std::vector<XPoint> &points, int64_t x, int64_t y) {
  int crossed = 0;
  const size_t n = points.size();
  for (size_t i = 0; i < n; i++) {
    const XPoint &a = points[i];
    const XPoint &b = points[(i + 1) % n];
    const XPoint &upper = a.y < b.y ? a : b;
    const XPoint &lower = a.y < b.y ? b : a;
    if (a.y == b.y || y < upper.y || y >= lower.y) continue;
    // The edge's x at row y is at or left of x.
    const int64_t dy = lower.y - upper.y;
    if ((x - upper.x) * dy >= (lower.x - upper.x) * (y - upper.y)) crossed ^= 1;
  }
  return crossed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int width = in.ConsumeIntegralInRange(0, max_side);
  const int height = in.ConsumeIntegralInRange(0, max_side);
  const int stride = width + in.ConsumeIntegralInRange(0, max_padding);
  int clip_x = 0, clip_y = 0, clip_width = width, clip_height = height;
  if (in.ConsumeBool()) {
    clip_x = clip_value(in);
    clip_y = clip_value(in);
    clip_width = clip_value(in);
    clip_height = clip_value(in);
  }
  std::vector<XPoint> points(static_cast<size_t>(in.ConsumeIntegralInRange(0, max_points)));
  for (XPoint &p : points) {
    p.x = coordinate(in);
    p.y = in.ConsumeBool() ? p.x : coordinate(in);
  }

  // One row more than the buffer has, beyond its end, which must stay as it is.
  std::vector<uint32_t> pixels(static_cast<size_t>(stride) * static_cast<size_t>(height + 1),
                               ground);
  fill_polygon_pixels(pixels.data(), width, height, stride, clip_x, clip_y, clip_width, clip_height,
                      ink, points.data(), static_cast<int>(points.size()));

  const int64_t clip_right = int64_t{clip_x} + clip_width;
  const int64_t clip_bottom = int64_t{clip_y} + clip_height;
  for (int y = 0; y <= height; y++) {
    for (int x = 0; x < stride; x++) {
      const uint32_t pixel =
          pixels[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)];
      fuzz_check(pixel == ground || pixel == ink, "only the ink is written");
      const int writable = x < width && y < height && x >= clip_x && x < clip_right &&
                           y >= clip_y && y < clip_bottom;
      if (!writable) {
        fuzz_check(pixel == ground, "nothing is written outside the buffer and the clip");
        continue;
      }
      const int want = points.size() >= 3 && inside(points, x, y);
      fuzz_check((pixel == ink) == want, "a pixel is filled exactly when it is inside");
    }
  }
  return 0;
}
