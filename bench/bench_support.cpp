// Cost of the support routines on the animation's hot paths: the skull outline's closed
// spline at a typical size, one random draw, and one colour round trip.
#include <benchmark/benchmark.h>

#include "support/support.h"

namespace {

// The skull outline's controls in design units (0..100).
constexpr double outline_u[12] = {0, 10, 90, 100, 100, 90, 70, 70, 30, 30, 10, 0};
constexpr double outline_v[12] = {10, 0, 0, 10, 30, 40, 40, 50, 50, 40, 40, 30};

void closed_outline(benchmark::State &state) {
  // Placed as in a 400-pixel box at (100, 40): skull at (208, 130), 2.4 pixels a unit.
  Spline *spline = spline_new(12);
  for (int k = 0; k < 12; k++) {
    spline->ctrl_x[k] = static_cast<short>(208 + outline_u[k] * 2.4f);
    spline->ctrl_y[k] = static_cast<short>(130 + outline_v[k] * 2.4f);
  }
  spline_closed(spline); // grow the buffer once, as a reused record does
  for ([[maybe_unused]] auto _ : state) {
    spline_closed(spline);
    benchmark::DoNotOptimize(spline->out_points);
    benchmark::ClobberMemory();
  }
  state.counters["points"] = spline->out_count;
  spline_free(spline);
}
BENCHMARK(closed_outline);

void random_draw(benchmark::State &state) {
  rand_seed(1);
  for ([[maybe_unused]] auto _ : state)
    benchmark::DoNotOptimize(rand_next());
}
BENCHMARK(random_draw);

void colour_round_trip(benchmark::State &state) {
  unsigned short red = 65535, green = 0, blue = 0;
  for ([[maybe_unused]] auto _ : state) {
    int hue;
    double saturation, value;
    benchmark::DoNotOptimize(red);
    hsv_from_rgb(red, green, blue, &hue, &saturation, &value);
    rgb_from_hsv(hue, saturation, value * 0.98, &red, &green, &blue);
    if (red < 1000) red = 65535; // keep the throb going instead of settling at black
    benchmark::DoNotOptimize(green);
  }
}
BENCHMARK(colour_round_trip);

} // namespace

BENCHMARK_MAIN();
