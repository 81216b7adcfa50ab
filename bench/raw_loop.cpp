// The floor for zelvan's requests, for bench/measure.sh: a bare Xlib client that makes the
// requests of zelvan's loop (per figure GetWindowAttributes, ClearWindow, the seven
// FillPoly and a Sync, then during the wait one AllocColor, SetForeground and FreeColors
// every 20 ms) with the figures' points and the shades computed before the loop starts.
// Usage: raw_loop [-delay SECONDS]   (on $DISPLAY, in a 600x480 window, until killed)
#include "hack/hack.h"
#include "support/support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

// Linked with --wrap=XFillPolygon: draw_figure's fills come to the wrapper, which records
// them while the figures are computed; the loop calls the real function directly.
extern "C" int __real_XFillPolygon(Display *, Drawable, GC, XPoint *, int, int, int);

namespace {

constexpr int window_width = 600;
constexpr int window_height = 480;
// Enough figures that their mean size is within a fraction of a per cent of that of
// zelvan's random boxes (1024 would leave it off by about 1 %).
constexpr int figure_count = 8192;
constexpr int fills_per_figure = 7;
constexpr uint32_t step_microseconds = 20000;

struct fill_record {
  size_t first;
  int count;
  int gc_index;
  int shape;
  int mode;
};

bool recording = false;
std::vector<XPoint> recorded_points;
std::vector<fill_record> recorded_fills;

// Stand-ins for the two gcs while recording: the index of the gc the fill will use.
GC gc_tag(uintptr_t index) {
  return reinterpret_cast<GC>(index + 1);
}

void record_figures(uint32_t width, uint32_t height) {
  recording = true;
  rand_seed(1);
  for (int i = 0; i < figure_count; i++) {
    // The same draws and placement as zelvan's loop.
    uint32_t draw1 = rand_next();
    uint32_t draw2 = rand_next();
    uint32_t draw3 = rand_next();
    uint32_t draw4 = rand_next();
    uint32_t x, y, size;
    figure_box(width, height, draw1, draw2, draw3, draw4, &x, &y, &size);
    draw_figure(nullptr, 0, gc_tag(0), gc_tag(1), static_cast<int>(x), static_cast<int>(y),
                static_cast<int>(size), static_cast<int>(size));
  }
  recording = false;
  if (recorded_fills.size() != static_cast<size_t>(figure_count) * fills_per_figure) {
    fprintf(stderr, "raw_loop: a figure made %zu fills, not %d\n",
            recorded_fills.size() / figure_count, fills_per_figure);
    exit(1);
  }
}

// One throb period of the red foreground: brightness from 1 down to 0.7 and back.
std::vector<XColor> make_shades() {
  std::vector<XColor> shades;
  for (int k = 0; k <= 120; k++) {
    double value = k <= 60 ? 1.0 - 0.005 * k : 0.7 + 0.005 * (k - 60);
    XColor colour = {};
    rgb_from_hsv(0, 1.0, value, &colour.red, &colour.green, &colour.blue);
    colour.flags = DoRed | DoGreen | DoBlue;
    shades.push_back(colour);
  }
  return shades;
}

// The loop proper, apart so that a profile can be limited to it (callgrind --toggle-collect).
[[noreturn]] __attribute__((noinline)) void run_loop(Display *display, Window window, const GC *gcs,
                                                     Colormap colormap, unsigned long current_pixel,
                                                     const std::vector<XColor> &shades, int delay) {
  XWindowAttributes attributes;
  XEvent event;
  size_t next_shade = 0;
  for (size_t figure = 0;; figure = (figure + 1) % figure_count) {
    XGetWindowAttributes(display, window, &attributes);
    XClearWindow(display, window);
    for (int k = 0; k < fills_per_figure; k++) {
      const fill_record &fill = recorded_fills[figure * fills_per_figure + k];
      __real_XFillPolygon(display, window, gcs[fill.gc_index], &recorded_points[fill.first],
                          fill.count, fill.shape, fill.mode);
    }
    XSync(display, False);
    while (XPending(display))
      XNextEvent(display, &event);

    time_t start = time(nullptr);
    while (start + delay > time(nullptr)) {
      XColor shade = shades[next_shade];
      next_shade = (next_shade + 1) % shades.size();
      if (XAllocColor(display, colormap, &shade)) {
        XSetForeground(display, gcs[0], shade.pixel);
        XFreeColors(display, colormap, &current_pixel, 1, 0);
        current_pixel = shade.pixel;
      }
      sleep_microseconds(step_microseconds);
    }
  }
}

} // namespace

extern "C" int __wrap_XFillPolygon(Display *display, Drawable drawable, GC gc, XPoint *points,
                                   int count, int shape, int mode) {
  if (!recording) return __real_XFillPolygon(display, drawable, gc, points, count, shape, mode);
  fill_record fill = {recorded_points.size(), count,
                      static_cast<int>(reinterpret_cast<uintptr_t>(gc) - 1), shape, mode};
  recorded_points.insert(recorded_points.end(), points, points + count);
  recorded_fills.push_back(fill);
  return 1;
}

int main(int argc, char **argv) {
  int delay = 5;
  if (argc == 3 && strcmp(argv[1], "-delay") == 0) {
    delay = atoi(argv[2]);
  } else if (argc != 1) {
    fprintf(stderr, "usage: raw_loop [-delay SECONDS]\n");
    return 2;
  }
  Display *display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "raw_loop: cannot open the display\n");
    return 1;
  }
  int screen = DefaultScreen(display);
  Colormap colormap = DefaultColormap(display, screen);
  unsigned long black = BlackPixel(display, screen);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, window_width,
                                      window_height, 1, black, black);
  XSelectInput(display, window, StructureNotifyMask | KeyPressMask | ButtonPressMask);
  XMapWindow(display, window);
  XEvent event;
  do
    XNextEvent(display, &event);
  while (event.type != MapNotify);

  XColor current = {};
  current.red = 65535;
  current.flags = DoRed | DoGreen | DoBlue;
  if (!XAllocColor(display, colormap, &current)) current.pixel = WhitePixel(display, screen);
  XGCValues values;
  values.foreground = current.pixel;
  GC gcs[2];
  gcs[0] = XCreateGC(display, window, GCForeground, &values);
  values.foreground = black;
  gcs[1] = XCreateGC(display, window, GCForeground, &values);

  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  record_figures(static_cast<uint32_t>(attributes.width), static_cast<uint32_t>(attributes.height));
  std::vector<XColor> shades = make_shades();
  XSync(display, False);

  run_loop(display, window, gcs, colormap, current.pixel, shades, delay);
}
