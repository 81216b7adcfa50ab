// Cost of the support routines on the animation's hot paths: the skull outline's closed
// spline at a typical size, one random draw, and one colour round trip.
#include <benchmark/benchmark.h>

#include "hack/hack.h"
#include "support/support.h"

namespace {

void closed_outline(benchmark::State &state) {
  // Placed as in a 400-pixel box at (100, 40): skull at (208, 130), 2.4 pixels a unit.
  Spline *spline = figure_outline_spline(100, 40, 400, 400);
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
