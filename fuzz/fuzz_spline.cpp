// Fuzz target: spline records. Runs of closed and open curves, polygons, appends and bounds
// on two records with any controls (small, large, at and past the limit, any bits) and any
// starting buffer, checking each result against what it must be.
#include "fuzz_check.h"

#include "support/support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t max_controls = 40;
constexpr uint32_t max_start_capacity = 1024;
constexpr int max_operations = 12;
constexpr uint32_t max_appended_points = 1 << 20;
constexpr double limit = 16777216; // the curves' coordinate limit, 2^24

struct record {
  std::vector<double> x, y;
  uint32_t start_capacity;
  Spline spline;
};

double control_value(FuzzedDataProvider &in) {
  switch (in.ConsumeIntegralInRange(0, 4)) {
  case 0:
    return in.ConsumeIntegralInRange(-200, 200); // small, often equal
  case 1:
    return in.ConsumeIntegral<int16_t>();
  case 2:
    return in.ConsumeFloatingPointInRange(-limit, limit);
  case 3: {
    uint64_t bits = in.ConsumeIntegral<uint64_t>();
    double value;
    memcpy(&value, &bits, sizeof value);
    return value; // NaN, infinities and anything between
  }
  default:
    // At the limit and just past it.
    return (in.ConsumeBool() ? 1 : -1) * (limit + in.ConsumeIntegralInRange(-2, 2));
  }
}

void fill_record(FuzzedDataProvider &in, record *r) {
  uint32_t n = in.ConsumeIntegralInRange<uint32_t>(0, max_controls);
  r->x.resize(n + 1); // never empty, so data() is a real array; ctrl_count says how many
  r->y.resize(n + 1);
  for (uint32_t k = 0; k < n; k++) {
    r->x[k] = control_value(in);
    r->y[k] = in.ConsumeBool() ? r->x[k] : control_value(in);
  }
  r->start_capacity = in.ConsumeIntegralInRange<uint32_t>(0, max_start_capacity);
  r->spline = Spline{};
  r->spline.ctrl_count = n;
  r->spline.ctrl_x = r->x.data();
  r->spline.ctrl_y = r->y.data();
  r->spline.out_capacity = r->start_capacity;
  if (r->start_capacity) {
    r->spline.out_points = static_cast<XPoint *>(malloc(r->start_capacity * sizeof(XPoint)));
    if (!r->spline.out_points) abort();
  }
}

std::vector<XPoint> points_of(const Spline &s) {
  return std::vector<XPoint>(s.out_points, s.out_points + s.out_count);
}

int same_points(const XPoint *a, const XPoint *b, size_t count) {
  for (size_t k = 0; k < count; k++)
    if (a[k].x != b[k].x || a[k].y != b[k].y) return 0;
  return 1;
}

// The low 16 bits of the value truncated toward zero; known is 0 where int64 cannot hold it.
short low_bits(double value, int *known) {
  *known = std::fabs(value) < 4e18;
  if (!*known) return 0;
  return static_cast<short>(static_cast<uint16_t>(static_cast<int64_t>(value) & 0xffff));
}

// Within one unit in 16-bit arithmetic: rounding may move a pinned end across an integer.
int near(short a, short b) {
  short difference = static_cast<short>(static_cast<uint16_t>(a - b));
  return difference >= -1 && difference <= 1;
}

int controls_finite_within(const record &r, double bound) {
  for (uint32_t k = 0; k < r.spline.ctrl_count; k++)
    if (!(std::fabs(r.x[k]) <= bound) || !(std::fabs(r.y[k]) <= bound)) return 0;
  return 1;
}

// Growth is plain doubling from the starting capacity, or from 16 for an empty buffer.
void check_buffer(const record &r) {
  const Spline &s = r.spline;
  fuzz_check(s.out_capacity >= s.out_count, "the buffer holds the list");
  fuzz_check(s.out_count == 0 || s.out_points != nullptr, "a list has a buffer");
  if (s.out_capacity == r.start_capacity) return;
  uint32_t base = r.start_capacity ? r.start_capacity : 16;
  uint32_t capacity = base;
  while (capacity < s.out_capacity)
    capacity *= 2;
  fuzz_check(capacity == s.out_capacity, "the buffer grows by doubling");
}

void check_curve(const record &r, int closed) {
  const Spline &s = r.spline;
  uint32_t n = s.ctrl_count;
  if (n < 3 || !controls_finite_within(r, limit)) {
    fuzz_check(s.out_count == 0, "unusable controls give no curve");
    return;
  }
  fuzz_check(s.out_count >= 2, "usable controls give a curve");
  double min_x = r.x[0], max_x = r.x[0], min_y = r.y[0], max_y = r.y[0];
  for (uint32_t k = 1; k < n; k++) {
    min_x = std::fmin(min_x, r.x[k]), max_x = std::fmax(max_x, r.x[k]);
    min_y = std::fmin(min_y, r.y[k]), max_y = std::fmax(max_y, r.y[k]);
  }
  // Flattening to within a unit takes about the root of a piece's size in points; the
  // factor leaves room for halving's overshoot and for ties.
  double extent = std::fmax(max_x - min_x, max_y - min_y);
  double segments = closed ? n : n + 1;
  fuzz_check(s.out_count <= 2 + segments * (4 * std::sqrt(extent) + 64),
             "the point count stays in proportion to the curve's size");

  // The curve passes through its knots, (a + 4b + c) / 6 for each three controls in a row
  // (the first and last tripled on an open curve), in order.
  std::vector<uint32_t> order;
  if (closed) {
    order.push_back(n - 1);
    for (uint32_t k = 0; k < n; k++)
      order.push_back(k);
    order.push_back(0);
  } else {
    order = {0, 0};
    for (uint32_t k = 0; k < n; k++)
      order.push_back(k);
    order.push_back(n - 1);
    order.push_back(n - 1);
  }
  uint32_t next = 0;
  for (size_t k = 0; k + 2 < order.size(); k++) {
    uint32_t a = order[k], b = order[k + 1], c = order[k + 2];
    int known_x, known_y;
    short x = low_bits((r.x[a] + 4 * r.x[b] + r.x[c]) / 6, &known_x);
    short y = low_bits((r.y[a] + 4 * r.y[b] + r.y[c]) / 6, &known_y);
    while (next < s.out_count && !(near(s.out_points[next].x, x) && near(s.out_points[next].y, y)))
      next++;
    fuzz_check(next < s.out_count, "the curve passes through its knots in order");
  }

  const XPoint &first = s.out_points[0], &last = s.out_points[s.out_count - 1];
  if (closed) {
    fuzz_check(near(first.x, last.x) && near(first.y, last.y), "a closed curve closes");
  } else {
    int known_x, known_y;
    short x0 = low_bits(r.x[0], &known_x), y0 = low_bits(r.y[0], &known_y);
    fuzz_check(near(first.x, x0) && near(first.y, y0), "an open curve starts on its first control");
    short xn = low_bits(r.x[n - 1], &known_x), yn = low_bits(r.y[n - 1], &known_y);
    fuzz_check(near(last.x, xn) && near(last.y, yn), "an open curve ends on its last control");
  }
  // A curve lies within its controls' hull; points only wrap beyond 16 bits.
  if (min_x >= -32000 && max_x <= 32000 && min_y >= -32000 && max_y <= 32000)
    for (uint32_t k = 0; k < s.out_count; k++) {
      const XPoint &p = s.out_points[k];
      fuzz_check(p.x >= std::floor(min_x) - 1 && p.x <= std::ceil(max_x) + 1 &&
                     p.y >= std::floor(min_y) - 1 && p.y <= std::ceil(max_y) + 1,
                 "every point lies within the controls' box");
    }
}

void check_polygon(const record &r) {
  const Spline &s = r.spline;
  uint32_t n = s.ctrl_count;
  if (n == 0 || !controls_finite_within(r, DBL_MAX)) {
    fuzz_check(s.out_count == 0, "no controls or a non-finite one give no polygon");
    return;
  }
  fuzz_check(s.out_count == n + 1, "a polygon has its controls and the first again");
  for (uint32_t k = 0; k < n; k++) {
    int known_x, known_y;
    short x = low_bits(r.x[k], &known_x), y = low_bits(r.y[k], &known_y);
    if (known_x) fuzz_check(s.out_points[k].x == x, "polygon x keeps the low 16 bits");
    if (known_y) fuzz_check(s.out_points[k].y == y, "polygon y keeps the low 16 bits");
  }
  fuzz_check(same_points(s.out_points + n, s.out_points, 1), "the polygon closes on the first");
}

void check_append(record *dst, const record *src) {
  std::vector<XPoint> before = points_of(dst->spline), added = points_of(src->spline);
  spline_append(&dst->spline, &src->spline);
  const Spline &s = dst->spline;
  fuzz_check(s.out_count == before.size() + added.size(), "append adds the source's count");
  fuzz_check(same_points(s.out_points, before.data(), before.size()), "append keeps the list");
  fuzz_check(same_points(s.out_points + before.size(), added.data(), added.size()),
             "append adds the source's points in order");
  if (src != dst)
    fuzz_check(src->spline.out_count == added.size() &&
                   same_points(src->spline.out_points, added.data(), added.size()),
               "append leaves the source alone");
}

void check_bounds(const record &r) {
  XRectangle rect{1, 2, 3, 4};
  spline_bounds(&r.spline, &rect);
  const Spline &s = r.spline;
  if (s.out_count == 0) {
    fuzz_check(rect.x == 0 && rect.y == 0 && rect.width == 0 && rect.height == 0,
               "an empty list has empty bounds");
    return;
  }
  int reached[4] = {0, 0, 0, 0};
  for (uint32_t k = 0; k < s.out_count; k++) {
    const XPoint &p = s.out_points[k];
    fuzz_check(p.x >= rect.x && p.x <= rect.x + rect.width && p.y >= rect.y &&
                   p.y <= rect.y + rect.height,
               "the bounds contain every point");
    reached[0] |= p.x == rect.x, reached[1] |= p.x == rect.x + rect.width;
    reached[2] |= p.y == rect.y, reached[3] |= p.y == rect.y + rect.height;
  }
  fuzz_check(reached[0] && reached[1] && reached[2] && reached[3], "the bounds are tight");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  record records[2];
  fill_record(in, &records[0]);
  fill_record(in, &records[1]);
  for (int op = 0; op < max_operations && in.remaining_bytes() > 0; op++) {
    record *r = &records[in.ConsumeIntegralInRange(0, 1)];
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
      spline_closed(&r->spline);
      check_curve(*r, 1);
      break;
    case 1:
      spline_open(&r->spline);
      check_curve(*r, 0);
      break;
    case 2:
      spline_polygon(&r->spline);
      check_polygon(*r);
      break;
    case 3: {
      const record *src = &records[in.ConsumeIntegralInRange(0, 1)];
      // Appends that double a list again and again would only measure memory.
      if (r->spline.out_count + src->spline.out_count <= max_appended_points) check_append(r, src);
      break;
    }
    default:
      check_bounds(*r);
      break;
    }
    check_buffer(*r);
  }
  for (record &r : records)
    free(r.spline.out_points);
  return 0;
}
