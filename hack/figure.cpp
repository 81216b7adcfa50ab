// The skull-and-bones figure: the X glyph and the skull with its eye sockets and nose,
// scaled into any box and drawn with filled polygons only.
#include "hack/hack.h"

#include "canvas/canvas.h"
#include "support/support.h"

#include <array>
#include <cstdlib>

namespace {

struct design_point {
  double u, v;
};

constexpr double glyph_width = 440;
constexpr double glyph_height = 216;

constexpr std::array<design_point, 6> glyph_a = {
    {{20, 10}, {120, 10}, {243, 93}, {57, 210}, {20, 210}, {175, 113}}};
constexpr std::array<design_point, 6> glyph_b = {
    {{202, 132}, {384, 10}, {420, 10}, {270, 113}, {420, 210}, {320, 210}}};

constexpr std::array<design_point, 12> outline = {{{0, 10},
                                                   {10, 0},
                                                   {90, 0},
                                                   {100, 10},
                                                   {100, 30},
                                                   {90, 40},
                                                   {70, 40},
                                                   {70, 50},
                                                   {30, 50},
                                                   {30, 40},
                                                   {10, 40},
                                                   {0, 30}}};
// The jaw's corners are outline points 7 to 10 (from 1).
constexpr int jaw_first = 6;
constexpr int jaw_count = 4;

constexpr std::array<design_point, 8> left_eye = {
    {{20, 18}, {25, 15}, {43, 15}, {45, 17}, {45, 25}, {40, 30}, {30, 30}, {20, 23}}};
constexpr std::array<design_point, 8> right_eye = {
    {{80, 18}, {75, 15}, {57, 15}, {55, 17}, {55, 25}, {60, 30}, {70, 30}, {80, 23}}};
constexpr std::array<design_point, 6> nose = {
    {{48, 30}, {52, 30}, {56, 42}, {52, 45}, {48, 45}, {44, 42}}};

constexpr int control_room = 20;
constexpr uint32_t initial_points = 12;

// Truncates toward zero and keeps the low 16 bits. The detour through 64 bits keeps the
// conversion defined for boxes near the ends of the int range.
short to_coord(double value) {
  return static_cast<short>(static_cast<uint16_t>(static_cast<int64_t>(value)));
}

// Truncation toward zero into 64 bits, for the intermediate measures of the box.
int64_t truncated(double value) {
  return static_cast<int64_t>(value);
}

struct skull_mapping {
  int64_t left, top;
  float x_factor, y_factor;
};

// The whole figure hangs from a top raised by a fortieth of the width.
int64_t figure_top(int y, int width) {
  return truncated(y - 0.025 * width);
}

// The skull's place and scale in the figure's box.
skull_mapping skull_in_box(int x, int y, int width, int height) {
  skull_mapping map;
  map.left = truncated(x + 0.27 * width);
  map.top = truncated(static_cast<double>(figure_top(y, width)) + 0.25 * height);
  int64_t skull_width = truncated(0.6 * width);
  int64_t skull_height = truncated(0.6 * height);
  // Single precision on purpose: the figure's proportions come out of these factors.
  map.x_factor = static_cast<float>(static_cast<double>(skull_width) / 100);
  map.y_factor = static_cast<float>(static_cast<double>(skull_height) / 100);
  return map;
}

template <size_t N>
void convert_skull_points(const skull_mapping &map, const std::array<design_point, N> &shape,
                          XPoint *work) {
  for (size_t i = 0; i < N; i++) {
    work[i].x =
        to_coord(static_cast<double>(map.left) + shape[i].u * static_cast<double>(map.x_factor));
    work[i].y =
        to_coord(static_cast<double>(map.top) + shape[i].v * static_cast<double>(map.y_factor));
  }
}

void load_controls(Spline *spline, const XPoint *work, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    spline->ctrl_x[i] = work[i].x;
    spline->ctrl_y[i] = work[i].y;
  }
  spline->ctrl_count = count;
}

// A hole cut out of the skull: converted, smoothed and filled.
template <size_t N>
void fill_hole(const canvas &c, const skull_mapping &map, const std::array<design_point, N> &shape,
               Spline *spline, XPoint *work) {
  convert_skull_points(map, shape, work);
  load_controls(spline, work, N);
  spline_closed(spline);
  canvas_fill(c, paint_hole, spline->out_points, static_cast<int>(spline->out_count));
}

} // namespace

void glyph_on(const canvas &c, canvas_paint paint, int x, int y, int width, int height) {
  double x_factor = width / glyph_width;
  double y_factor = height / glyph_height;
  std::array<XPoint, 6> points;
  for (const auto *polygon : {&glyph_a, &glyph_b}) {
    for (size_t i = 0; i < points.size(); i++) {
      points[i].x = to_coord(x + (*polygon)[i].u * x_factor);
      points[i].y = to_coord(y + (*polygon)[i].v * y_factor);
    }
    canvas_fill(c, paint, points.data(), static_cast<int>(points.size()));
  }
}

void figure_on(const canvas &c, int x, int y, int width, int height) {
  Spline spline = {};
  double control_x[control_room];
  double control_y[control_room];
  XPoint work[control_room];
  spline.ctrl_x = control_x;
  spline.ctrl_y = control_y;

  int64_t top = figure_top(y, width);
  glyph_on(c, paint_ink, x, static_cast<int>(top + height / 2), width, height / 3);

  const skull_mapping map = skull_in_box(x, y, width, height);
  convert_skull_points(map, outline, work);
  load_controls(&spline, work, outline.size());
  spline.out_points = static_cast<XPoint *>(calloc(initial_points, sizeof(XPoint)));
  if (!spline.out_points) out_of_memory();
  spline.out_capacity = initial_points;
  spline_closed(&spline);
  canvas_fill(c, paint_ink, work + jaw_first, jaw_count);
  canvas_fill(c, paint_ink, spline.out_points, static_cast<int>(spline.out_count));

  fill_hole(c, map, left_eye, &spline, work);
  fill_hole(c, map, right_eye, &spline, work);
  fill_hole(c, map, nose, &spline, work);

  free(spline.out_points);
}

void draw_x_glyph(Display *display, Drawable drawable, GC gc, int x, int y, int width, int height) {
  glyph_on(x_canvas(display, drawable, gc, gc), paint_ink, x, y, width, height);
}

void draw_figure(Display *display, Drawable drawable, GC draw_gc, GC erase_gc, int x, int y,
                 int width, int height) {
  figure_on(x_canvas(display, drawable, draw_gc, erase_gc), x, y, width, height);
}

Spline *figure_outline_spline(int x, int y, int width, int height) {
  Spline *spline = spline_new(outline.size());
  std::array<XPoint, outline.size()> work;
  convert_skull_points(skull_in_box(x, y, width, height), outline, work.data());
  load_controls(spline, work.data(), outline.size());
  return spline;
}
