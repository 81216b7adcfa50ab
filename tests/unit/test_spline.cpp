// Spline curves: exact outlines of small control lists, buffer growth, the other list
// operations, refusal of unusable controls and the fatal allocation failure.
#include "x_server.h"

#include "support/support.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

using point_list = std::vector<std::pair<int, int>>;

Spline *spline_with(const point_list &controls, uint32_t capacity) {
  Spline *spline = spline_new(static_cast<uint32_t>(controls.size()));
  for (size_t k = 0; k < controls.size(); k++) {
    spline->ctrl_x[k] = controls[k].first;
    spline->ctrl_y[k] = controls[k].second;
  }
  spline->out_points =
      static_cast<XPoint *>(realloc(spline->out_points, capacity * sizeof(XPoint)));
  spline->out_capacity = capacity;
  return spline;
}

point_list points_of(const Spline *spline) {
  point_list points;
  for (uint32_t k = 0; k < spline->out_count; k++)
    points.emplace_back(spline->out_points[k].x, spline->out_points[k].y);
  return points;
}

const point_list square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};

TEST(spline_curve, closed_square) {
  Spline *spline = spline_with(square, 4);
  spline_closed(spline);
  const point_list expected = {{16, 16}, {23, 11}, {31, 7},  {40, 4},  {50, 4},  {59, 4},  {68, 7},
                               {76, 11}, {83, 16}, {88, 23}, {92, 31}, {95, 40}, {95, 50}, {95, 59},
                               {92, 68}, {88, 76}, {83, 83}, {76, 88}, {68, 92}, {59, 95}, {50, 95},
                               {40, 95}, {31, 92}, {23, 88}, {16, 83}, {11, 76}, {7, 68},  {4, 59},
                               {4, 50},  {4, 40},  {7, 31},  {11, 23}, {16, 16}};
  EXPECT_EQ(points_of(spline), expected);
  EXPECT_EQ(spline->out_capacity, 64u);
  spline_free(spline);
}

TEST(spline_curve, open_square) {
  Spline *spline = spline_with(square, 4);
  spline_open(spline);
  const point_list expected = {{0, 0},   {2, 0},    {16, 0},  {31, 0},  {50, 2},  {68, 7},
                               {76, 11}, {83, 16},  {88, 23}, {92, 31}, {95, 40}, {95, 50},
                               {95, 59}, {92, 68},  {88, 76}, {83, 83}, {76, 88}, {68, 92},
                               {50, 97}, {16, 100}, {2, 100}, {0, 100}};
  EXPECT_EQ(points_of(spline), expected);
  spline_free(spline);
}

TEST(spline_curve, three_equal_points) {
  Spline *spline = spline_with({{10, 20}, {10, 20}, {10, 20}}, 3);
  spline_closed(spline);
  EXPECT_EQ(points_of(spline), point_list(7, {10, 20}));
  EXPECT_EQ(spline->out_capacity, 12u); // 3, 6, 12
  spline_open(spline);
  EXPECT_EQ(points_of(spline), point_list(9, {10, 20}));
  spline_free(spline);
}

TEST(spline_curve, reuse_replaces_the_list_and_keeps_the_buffer) {
  Spline *spline = spline_with(square, 4);
  spline_closed(spline);
  point_list first = points_of(spline);
  XPoint *buffer = spline->out_points;
  spline_closed(spline);
  EXPECT_EQ(points_of(spline), first);
  EXPECT_EQ(spline->out_points, buffer);
  EXPECT_EQ(spline->out_capacity, 64u);
  spline_free(spline);
}

// However little room the record starts with, the curve is the one a roomy buffer holds,
// in a buffer that holds it: from one point (the first piece alone stores two), from none
// (a record filled in by hand, whose buffer is null), and by plain doubling from one on.
TEST(spline_curve, any_starting_room_holds_the_curve) {
  for (void (*compute)(Spline *) : {spline_closed, spline_open}) {
    Spline *roomy = spline_with(square, 64);
    compute(roomy);
    for (uint32_t capacity : {0u, 1u, 2u, 3u}) {
      double x[4] = {0, 100, 100, 0}, y[4] = {0, 0, 100, 100};
      Spline spline{};
      spline.ctrl_count = 4;
      spline.ctrl_x = x;
      spline.ctrl_y = y;
      spline.out_capacity = capacity;
      if (capacity) spline.out_points = static_cast<XPoint *>(malloc(capacity * sizeof(XPoint)));
      compute(&spline);
      EXPECT_EQ(points_of(&spline), points_of(roomy)) << capacity;
      EXPECT_GE(spline.out_capacity, spline.out_count) << capacity;
      if (capacity) {
        uint32_t doubled = capacity;
        while (doubled < spline.out_count)
          doubled *= 2;
        EXPECT_EQ(spline.out_capacity, doubled) << capacity;
      }
      free(spline.out_points);
    }
    spline_free(roomy);
  }
}

// A record made for no controls has no room at all and still takes every operation.
TEST(spline_curve, record_for_no_controls_grows) {
  Spline *empty = spline_new(0);
  spline_polygon(empty);
  EXPECT_EQ(empty->out_count, 0u);
  Spline *src = spline_with(square, 4);
  spline_polygon(src);
  spline_append(empty, src);
  spline_append(empty, src);
  point_list once = points_of(src), twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(points_of(empty), twice);
  EXPECT_GE(empty->out_capacity, empty->out_count);
  spline_free(src);
  spline_free(empty);
}

// A hand-filled record whose buffer holds marks that an untouched buffer keeps.
struct marked_record {
  double x[4] = {0, 100, 100, 0};
  double y[4] = {0, 0, 100, 100};
  Spline spline{};
  marked_record(uint32_t count) {
    spline.ctrl_count = count;
    spline.ctrl_x = x;
    spline.ctrl_y = y;
    spline.out_capacity = 4;
    spline.out_points = static_cast<XPoint *>(malloc(4 * sizeof(XPoint)));
    for (short k = 0; k < 4; k++)
      spline.out_points[k] = XPoint{static_cast<short>(-k), k};
    spline.out_count = 3;
  }
  ~marked_record() { free(spline.out_points); }
  bool untouched(XPoint *buffer) const {
    if (spline.out_points != buffer || spline.out_capacity != 4) return false;
    for (short k = 0; k < 4; k++)
      if (spline.out_points[k].x != -k || spline.out_points[k].y != k) return false;
    return true;
  }
};

TEST(spline_curve, fewer_than_three_controls_give_no_points) {
  for (uint32_t count = 0; count < 3; count++)
    for (void (*compute)(Spline *) : {spline_closed, spline_open}) {
      marked_record record(count);
      XPoint *buffer = record.spline.out_points;
      compute(&record.spline);
      EXPECT_EQ(record.spline.out_count, 0u) << count;
      EXPECT_TRUE(record.untouched(buffer)) << count;
    }
}

// A non-finite control, or one so large that the flatness test's products overflow, would
// make the halving run until the stack overflows; any beyond 2^24 can give up to millions
// of points, all wrapped to 16 bits.
TEST(spline_curve, unusable_controls_give_no_points) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct bad_controls {
    double scale; // of the whole square
    int index;    // of a control then set to (x, y), or -1
    double x, y;
  };
  const bad_controls cases[] = {
      {1, 0, nan, 0},      {1, 2, 100, nan},  {1, 1, inf, 0},        {1, 3, 0, -inf},
      {1e155, -1, 0, 0},   {1e300, -1, 0, 0}, {-1e300, -1, 0, 0},    {1, 1, 1e300, 0},
      {1, 2, 100, -1e151}, {1e8, -1, 0, 0},   {1, 1, 16777217.0, 0}, {1, 3, 0, -16777217.0},
  };
  for (const bad_controls &c : cases)
    for (void (*compute)(Spline *) : {spline_closed, spline_open}) {
      marked_record record(4);
      for (int k = 0; k < 4; k++)
        record.x[k] *= c.scale, record.y[k] *= c.scale;
      if (c.index >= 0) record.x[c.index] = c.x, record.y[c.index] = c.y;
      XPoint *buffer = record.spline.out_points;
      compute(&record.spline);
      EXPECT_EQ(record.spline.out_count, 0u) << c.scale << " " << c.x << " " << c.y;
      EXPECT_TRUE(record.untouched(buffer));
    }
}

// Up to the limit, |coordinate| <= 2^24, equal controls still count as flat (as small ones
// do), a straight curve ends at once, and a large curve in the corner costs about what it
// costs at the origin.
TEST(spline_curve, controls_at_the_limit_still_give_a_curve) {
  constexpr double limit = 16777216;
  marked_record equal(3);
  for (int k = 0; k < 3; k++)
    equal.x[k] = limit - 1, equal.y[k] = -limit;
  spline_closed(&equal.spline);
  EXPECT_EQ(points_of(&equal.spline), point_list(7, {-1, 0})); // the low 16 bits

  marked_record straight(3);
  for (int k = 0; k < 3; k++)
    straight.x[k] = straight.y[k] = (k - 1) * limit;
  spline_open(&straight.spline);
  EXPECT_GT(straight.spline.out_count, 0u);

  const point_list wide = {{0, 0}, {1e6, 3}, {1e6, 1e6}, {7, 1e6}};
  Spline *at_origin = spline_with(wide, 4);
  spline_closed(at_origin);
  for (double sign : {1.0, -1.0}) {
    Spline *corner = spline_with(wide, 4);
    for (int k = 0; k < 4; k++)
      corner->ctrl_x[k] = sign * (limit - corner->ctrl_x[k]),
      corner->ctrl_y[k] = sign * (limit - corner->ctrl_y[k]);
    spline_closed(corner);
    EXPECT_LE(corner->out_count, 2 * at_origin->out_count) << sign;
    spline_free(corner);
  }
  spline_free(at_origin);
}

TEST(spline_polygon_list, closes_with_the_first_control) {
  Spline *spline = spline_new(3);
  const double x[] = {0.9, 10.5, 5}, y[] = {0.9, 0, -2.7};
  for (int k = 0; k < 3; k++)
    spline->ctrl_x[k] = x[k], spline->ctrl_y[k] = y[k];
  spline_polygon(spline);
  EXPECT_EQ(points_of(spline), (point_list{{0, 0}, {10, 0}, {5, -2}, {0, 0}}));
  EXPECT_EQ(spline->out_capacity, 6u);
  spline_free(spline);
}

// Coordinates keep the low 16 bits of their truncated value, however large.
TEST(spline_polygon_list, keeps_low_16_bits_of_large_coordinates) {
  Spline *spline = spline_new(3);
  const double x[] = {70000.7, -65537.5, 4294967301.5}, y[] = {-1.5, 1e300, -4294967301.5};
  for (int k = 0; k < 3; k++)
    spline->ctrl_x[k] = x[k], spline->ctrl_y[k] = y[k];
  spline_polygon(spline);
  // 1e300 is a multiple of 2^16.
  EXPECT_EQ(points_of(spline), (point_list{{4464, -1}, {-1, 0}, {5, -5}, {4464, -1}}));
  spline_free(spline);
}

TEST(spline_polygon_list, no_controls_give_no_points) {
  marked_record record(0);
  XPoint *buffer = record.spline.out_points;
  spline_polygon(&record.spline);
  EXPECT_EQ(record.spline.out_count, 0u);
  EXPECT_TRUE(record.untouched(buffer));
}

TEST(spline_polygon_list, non_finite_control_gives_no_points) {
  marked_record record(3);
  record.y[1] = std::numeric_limits<double>::quiet_NaN();
  spline_polygon(&record.spline);
  EXPECT_EQ(record.spline.out_count, 0u);
}

Spline *list_of(uint32_t count, uint32_t capacity, short first) {
  Spline *spline = spline_with({{0, 0}}, capacity);
  for (uint32_t k = 0; k < count; k++)
    spline->out_points[k] = XPoint{static_cast<short>(first + k), static_cast<short>(-first - k)};
  spline->out_count = count;
  return spline;
}

TEST(spline_append_list, doubles_once_and_keeps_order) {
  Spline *dst = list_of(30, 32, 0);
  Spline *src = list_of(5, 5, 100);
  spline_append(dst, src);
  EXPECT_EQ(dst->out_count, 35u);
  EXPECT_EQ(dst->out_capacity, 64u);
  Spline *head = list_of(30, 30, 0);
  point_list expected = points_of(head);
  spline_free(head);
  for (const auto &point : points_of(src))
    expected.push_back(point);
  EXPECT_EQ(points_of(dst), expected);
  EXPECT_EQ(src->out_count, 5u);
  spline_free(dst);
  spline_free(src);
}

TEST(spline_append_list, onto_itself_doubles_the_list) {
  Spline *spline = list_of(3, 3, 7);
  point_list once = points_of(spline);
  spline_append(spline, spline);
  point_list twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(points_of(spline), twice);
  EXPECT_EQ(spline->out_capacity, 6u);
  spline_free(spline);
}

TEST(spline_bounds_rect, empty_single_and_outline) {
  const struct {
    const char *name;
    Spline *(*make)();
    XRectangle expected;
  } cases[] = {
      {"empty", [] { return list_of(0, 1, 0); }, {0, 0, 0, 0}},
      {"single",
       [] {
         Spline *spline = list_of(1, 1, 0);
         spline->out_points[0] = XPoint{5, 7};
         return spline;
       },
       {5, 7, 0, 0}},
      // The width and height are the plain difference, not plus one.
      {"outline",
       [] {
         Spline *spline = spline_with(square, 4);
         spline_closed(spline);
         return spline;
       },
       {4, 4, 91, 91}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    XRectangle rect{1, 2, 3, 4};
    Spline *spline = c.make();
    spline_bounds(spline, &rect);
    EXPECT_EQ(rect.x, c.expected.x);
    EXPECT_EQ(rect.y, c.expected.y);
    EXPECT_EQ(rect.width, c.expected.width);
    EXPECT_EQ(rect.height, c.expected.height);
    spline_free(spline);
  }
}

#ifndef UNDER_ADDRESS_SANITIZER
// Runs in the death-test child only.
void new_under_small_address_space() {
  rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
  setrlimit(RLIMIT_AS, &limit);
  spline_new(UINT32_MAX);
}
#endif

TEST(spline_death, failed_allocation_ends_with_no_more_memory) {
#ifdef UNDER_ADDRESS_SANITIZER
  // The sanitizer's allocator ignores address-space limits: cap it through its options in
  // a freshly executed child instead.
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char *old = getenv("ASAN_OPTIONS");
  std::string saved = old ? old : "";
  setenv("ASAN_OPTIONS",
         (saved + ":allocator_may_return_null=1:max_allocation_size_mb=256").c_str(), 1);
  EXPECT_EXIT(spline_new(UINT32_MAX), ::testing::ExitedWithCode(1), "No more memory\n$");
  if (old)
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
  GTEST_FLAG_SET(death_test_style, style);
#else
  EXPECT_EXIT(new_under_small_address_space(), ::testing::ExitedWithCode(1), "^No more memory\n$");
#endif
}

// A buffer that would need more than 2^32 points cannot be had: fatal like a failed
// allocation, without wrapping the capacity or the count.
TEST(spline_death, oversized_growth_ends_with_no_more_memory) {
  for (uint32_t count : {0x80000000u, 0xFFFFFFFFu}) {
    XPoint one{1, 1};
    Spline dst{};
    dst.out_points = &one;
    dst.out_count = count;
    dst.out_capacity = count;
    Spline src{};
    src.out_points = &one;
    src.out_count = 1;
    src.out_capacity = 1;
    EXPECT_EXIT(spline_append(&dst, &src), ::testing::ExitedWithCode(1), "^No more memory\n$")
        << count;
  }
}

} // namespace
