// Spline curves: closed and open uniform cubic B-splines flattened into XPoint lists by
// recursive halving of their Bezier segments, plus the straight control polygon, list
// appending and bounds. Any allocation failure ends the program.
#include "support/support.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Points are 16-bit, so coordinates far beyond that range only wrap around; and there the
// flatness test's products (of absolute coordinates) round off more than a small piece's
// area, so pieces never count as flat and the halving runs to millions of points (further
// out the products overflow and it recurses until the stack overflows). Up to 2^24, 256
// times the points' range, the rounding stays far below a unit and a curve costs what it
// costs near the origin. Larger curves are refused like non-finite ones.
constexpr double coordinate_limit = 16777216;

// The remainder of value by 2^16, exactly as fmod gives it, without the maths library, which
// the program would otherwise load for this one call. Each step takes off the largest
// power-of-two multiple of 2^16 that fits, which is exact. Not a number and infinities give 0.
double remainder_of_65536(double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude <= std::numeric_limits<double>::max())) return 0;
  double rest = magnitude, step = 65536.0;
  while (step <= rest / 2)
    step *= 2;
  while (step >= 65536.0) {
    if (rest >= step) rest -= step;
    step /= 2;
  }
  return value < 0 ? -rest : rest;
}

// Truncates toward zero and keeps the low 16 bits of the integer; values outside the int
// range are reduced first so the conversion stays defined.
short point_coordinate(double value) {
  if (!(std::fabs(value) < 2147483648.0)) value = remainder_of_65536(value);
  return static_cast<short>(static_cast<int>(value));
}

XPoint make_point(double x, double y) {
  XPoint point;
  point.x = point_coordinate(x);
  point.y = point_coordinate(y);
  return point;
}

// Doubling 0 would give 0: an empty buffer starts with room for a short curve.
constexpr uint32_t first_capacity = 16;

// An allocation size that would not fit counts as a failed allocation.
void spline_double_capacity(Spline *spline) {
  if (spline->out_capacity > UINT32_MAX / 2) out_of_memory();
  uint32_t capacity = spline->out_capacity ? spline->out_capacity * 2 : first_capacity;
  if (uint64_t{capacity} > SIZE_MAX / sizeof(XPoint)) out_of_memory();
  void *points = realloc(spline->out_points, capacity * sizeof(XPoint));
  if (!points) out_of_memory();
  spline->out_points = static_cast<XPoint *>(points);
  spline->out_capacity = capacity;
}

// Grows by doubling until there is room for count points.
void spline_reserve(Spline *spline, uint64_t count) {
  if (count > UINT32_MAX) out_of_memory();
  while (spline->out_capacity < count)
    spline_double_capacity(spline);
}

// Written so that NaN fails as well as infinity and values beyond the limit.
bool controls_within(const Spline *spline, double limit) {
  for (uint32_t k = 0; k < spline->ctrl_count; k++)
    if (!(std::fabs(spline->ctrl_x[k]) <= limit) || !(std::fabs(spline->ctrl_y[k]) <= limit))
      return false;
  return true;
}

void halfway_point(double x1, double y1, double x2, double y2, double *x, double *y) {
  *x = (x1 + x2) / 2;
  *y = (y1 + y2) / 2;
}

void point_at_third(double x1, double y1, double x2, double y2, double *x, double *y) {
  *x = (x1 + x1 + x2) / 3;
  *y = (y1 + y1 + y2) / 3;
}

// Twice the triangle's area against the chord length, squared on both sides so that no
// root or division is needed: the middle point is within one unit of the chord's line.
bool bezier_is_flat(double x1, double y1, double x2, double y2, double x3, double y3) {
  double area = x1 * y2 - y1 * x2 + x2 * y3 - y2 * x3 + y1 * x3 - x1 * y3;
  double chord = (x3 - x1) * (x3 - x1) + (y3 - y1) * (y3 - y1);
  return chord >= area * area;
}

// Pieces join end to start, so after the first only the end point is new.
void spline_add_points(Spline *spline, double xa, double ya, double xb, double yb) {
  spline_reserve(spline, uint64_t{spline->out_count} + (spline->out_count == 0 ? 2 : 1));
  if (spline->out_count == 0) {
    spline->out_points[0] = make_point(xa, ya);
    spline->out_count = 1;
  }
  spline->out_points[spline->out_count] = make_point(xb, yb);
  spline->out_count++;
}

void bezier_subdivide(Spline *spline, double x0, double y0, double x1, double y1, double x2,
                      double y2, double x3, double y3) {
  double ax, ay, bx, by, gx, gy, dx, dy, ex, ey, mx, my;
  halfway_point(x0, y0, x1, y1, &ax, &ay);
  halfway_point(x1, y1, x2, y2, &bx, &by);
  halfway_point(x2, y2, x3, y3, &gx, &gy);
  halfway_point(ax, ay, bx, by, &dx, &dy);
  halfway_point(bx, by, gx, gy, &ex, &ey);
  halfway_point(dx, dy, ex, ey, &mx, &my);

  // A half that halving no longer changes is a rounding artefact: drop it.
  if (bezier_is_flat(x0, y0, dx, dy, mx, my))
    spline_add_points(spline, x0, y0, mx, my);
  else if (!(ax == x1 && ay == y1 && dx == x2 && dy == y2 && mx == x3 && my == y3))
    bezier_subdivide(spline, x0, y0, ax, ay, dx, dy, mx, my);

  if (bezier_is_flat(mx, my, gx, gy, x3, y3))
    spline_add_points(spline, mx, my, x3, y3);
  else if (!(mx == x0 && my == y0 && ex == x1 && ey == y1 && gx == x2 && gy == y2))
    bezier_subdivide(spline, mx, my, ex, ey, gx, gy, x3, y3);
}

void bspline_to_bezier(Spline *spline, double x0, double y0, double x1, double y1, double x2,
                       double y2, double x3, double y3) {
  double b1x, b1y, b2x, b2y, tx, ty, b0x, b0y, b3x, b3y;
  point_at_third(x1, y1, x2, y2, &b1x, &b1y);
  point_at_third(x2, y2, x1, y1, &b2x, &b2y);
  point_at_third(x1, y1, x0, y0, &tx, &ty);
  halfway_point(tx, ty, b1x, b1y, &b0x, &b0y);
  point_at_third(x2, y2, x3, y3, &tx, &ty);
  halfway_point(tx, ty, b2x, b2y, &b3x, &b3y);
  bezier_subdivide(spline, b0x, b0y, b1x, b1y, b2x, b2y, b3x, b3y);
}

// The B-spline segment over the controls a, b, c and d (indices into the record).
void segment(Spline *spline, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const double *x = spline->ctrl_x;
  const double *y = spline->ctrl_y;
  bspline_to_bezier(spline, x[a], y[a], x[b], y[b], x[c], y[c], x[d], y[d]);
}

} // namespace

void out_of_memory() {
  report("No more memory\n");
  exit(1);
}

Spline *spline_new(uint32_t count) {
  Spline *spline = static_cast<Spline *>(calloc(1, sizeof(Spline)));
  if (!spline) out_of_memory();
  spline->ctrl_count = count;
  // calloc rejects a count whose size in bytes would not fit.
  spline->ctrl_x = static_cast<double *>(calloc(count, sizeof(double)));
  spline->ctrl_y = static_cast<double *>(calloc(count, sizeof(double)));
  spline->out_count = 0;
  spline->out_capacity = count;
  spline->out_points = static_cast<XPoint *>(calloc(count, sizeof(XPoint)));
  if (!spline->ctrl_x || !spline->ctrl_y || !spline->out_points) out_of_memory();
  return spline;
}

void spline_closed(Spline *spline) {
  spline->out_count = 0;
  uint32_t n = spline->ctrl_count;
  if (n <= 2 || !controls_within(spline, coordinate_limit)) return;
  segment(spline, n - 1, 0, 1, 2);
  for (uint32_t i = 1; i + 2 < n; i++)
    segment(spline, i - 1, i, i + 1, i + 2);
  segment(spline, n - 3, n - 2, n - 1, 0);
  segment(spline, n - 2, n - 1, 0, 1);
}

void spline_open(Spline *spline) {
  spline->out_count = 0;
  uint32_t n = spline->ctrl_count;
  if (n <= 2 || !controls_within(spline, coordinate_limit)) return;
  // Tripled end controls pin the curve to the first and last control points.
  segment(spline, 0, 0, 0, 1);
  segment(spline, 0, 0, 1, 2);
  for (uint32_t i = 1; i + 2 < n; i++)
    segment(spline, i - 1, i, i + 1, i + 2);
  segment(spline, n - 3, n - 2, n - 1, n - 1);
  segment(spline, n - 2, n - 1, n - 1, n - 1);
}

void spline_polygon(Spline *spline) {
  uint32_t n = spline->ctrl_count;
  // Without a first control there is nothing to close on.
  if (n == 0) {
    spline->out_count = 0;
    return;
  }
  spline_reserve(spline, static_cast<uint64_t>(n) + 1);
  // A non-finite control has no integer coordinates.
  if (!controls_within(spline, DBL_MAX)) {
    spline->out_count = 0;
    return;
  }
  for (uint32_t k = 0; k < n; k++)
    spline->out_points[k] = make_point(spline->ctrl_x[k], spline->ctrl_y[k]);
  spline->out_points[n] = make_point(spline->ctrl_x[0], spline->ctrl_y[0]);
  spline->out_count = n + 1;
}

void spline_append(Spline *dst, const Spline *src) {
  // Read before growing: src may be dst itself.
  uint32_t count = src->out_count;
  spline_reserve(dst, static_cast<uint64_t>(dst->out_count) + count);
  if (count) memcpy(dst->out_points + dst->out_count, src->out_points, count * sizeof(XPoint));
  dst->out_count += count;
}

void spline_bounds(const Spline *spline, XRectangle *rect) {
  if (spline->out_count == 0) {
    rect->x = rect->y = 0;
    rect->width = rect->height = 0;
    return;
  }
  short min_x = spline->out_points[0].x, max_x = min_x;
  short min_y = spline->out_points[0].y, max_y = min_y;
  for (uint32_t k = 1; k < spline->out_count; k++) {
    const XPoint &point = spline->out_points[k];
    if (point.x < min_x) min_x = point.x;
    if (point.x > max_x) max_x = point.x;
    if (point.y < min_y) min_y = point.y;
    if (point.y > max_y) max_y = point.y;
  }
  rect->x = min_x;
  rect->y = min_y;
  rect->width = static_cast<unsigned short>(max_x - min_x);
  rect->height = static_cast<unsigned short>(max_y - min_y);
}

void spline_free(Spline *spline) {
  free(spline->ctrl_x);
  free(spline->ctrl_y);
  free(spline->out_points);
  free(spline);
}
