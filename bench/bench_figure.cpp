// Speed of one figure (seven fills, through to the server's reply; and filled into a buffer
// in memory by the program's own rasteriser) and of one colour step, on a private Xvfb
// started for the run by the tests' launcher.
#include <benchmark/benchmark.h>

#include "canvas/canvas.h"
#include "hack/hack.h"
#include "x_server_launcher.h"

#include <X11/Xlib.h>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

Display *display = nullptr;

GC make_gc(Drawable drawable, unsigned long foreground) {
  XGCValues values;
  values.foreground = foreground;
  return XCreateGC(display, drawable, GCForeground, &values);
}

void bm_draw_figure(benchmark::State &state) {
  int size = static_cast<int>(state.range(0));
  Pixmap canvas = XCreatePixmap(display, RootWindow(display, 0), 640, 480, 24);
  GC draw_gc = make_gc(canvas, 0xff0000);
  GC erase_gc = make_gc(canvas, 0x000000);
  for ([[maybe_unused]] auto _ : state) {
    draw_figure(display, canvas, draw_gc, erase_gc, 0, 10, size, size);
    XSync(display, False);
  }
  XFreeGC(display, draw_gc);
  XFreeGC(display, erase_gc);
  XFreePixmap(display, canvas);
}
BENCHMARK(bm_draw_figure)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

// The same figure into a buffer of the pixmap's size.
void bm_figure_in_buffer(benchmark::State &state) {
  int size = static_cast<int>(state.range(0));
  std::vector<uint32_t> pixels(size_t{640} * 480);
  const canvas buffer = pixel_canvas(pixels.data(), 640, 480, 640, 0xffff0000, 0xff000000);
  for ([[maybe_unused]] auto _ : state) {
    figure_on(buffer, 0, 10, size, size);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(bm_figure_in_buffer)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

void bm_colour_step(benchmark::State &state) {
  Colormap colormap = DefaultColormap(display, 0);
  GC draw_gc = make_gc(RootWindow(display, 0), 0);
  XColor current = {};
  current.red = 65535;
  XAllocColor(display, colormap, &current);
  current.red = 65535;
  current.green = current.blue = 0;
  int owned = 1;
  double step = 0.005;
  for ([[maybe_unused]] auto _ : state)
    colour_step(display, colormap, draw_gc, &current, &step, &owned);
  XSync(display, False);
  XFreeGC(display, draw_gc);
}
BENCHMARK(bm_colour_step)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
  x_server server;
  if (!start_x_server(&server, {"-screen", "0", "640x480x24"})) {
    fprintf(stderr, "bench_figure: no X server\n");
    return 1;
  }
  display = server.display;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  stop_x_server(&server);
  return 0;
}
