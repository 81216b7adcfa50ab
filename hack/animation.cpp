// The hack's contract values and its endless loop: place and draw one figure, then wait,
// throbbing the drawing colour on colour displays.
#include "hack/hack.h"

#include "resources/resources.h"
#include "shell/shell.h"
#include "support/support.h"

#include <ctime>
#include <unistd.h>

const char *const hack_class = "Zelvan";

const char *const hack_defaults[] = {
    ".background:\t\tblack",
    ".foreground:\t\tred",
    "*delay:\t\t5",
    nullptr,
};

const XrmOptionDescRec hack_options[] = {
    {const_cast<char *>("-delay"), const_cast<char *>(".delay"), XrmoptionSepArg, nullptr},
    {nullptr, nullptr, XrmoptionNoArg, nullptr},
};

namespace {

constexpr uint32_t least_size = 100;
constexpr double initial_step = 0.005;
constexpr uint32_t step_microseconds = 20000;

// A side of 100 or less has no room for the random part, so it is taken whole.
uint32_t candidate_side(uint32_t side, uint32_t draw) {
  return side > least_size ? least_size + draw % (side - least_size) : side;
}

uint32_t offset_within(uint32_t side, uint32_t size, uint32_t draw) {
  return side > size ? draw % (side - size) : 0;
}

} // namespace

void figure_box(uint32_t width, uint32_t height, uint32_t draw1, uint32_t draw2, uint32_t draw3,
                uint32_t draw4, uint32_t *x, uint32_t *y, uint32_t *size) {
  uint32_t candidate_width = candidate_side(width, draw1);
  uint32_t candidate_height = candidate_side(height, draw2);
  *size = candidate_width < candidate_height ? candidate_width : candidate_height;
  *x = offset_within(width, *size, draw3);
  *y = offset_within(height, *size, draw4);
}

void colour_step(Display *display, Colormap colormap, GC draw_gc, XColor *current, double *step,
                 int *current_owned) {
  XColor working = *current;
  int hue;
  double saturation, value;
  hsv_from_rgb(working.red, working.green, working.blue, &hue, &saturation, &value);
  value += *step;
  if (value >= 1.0) {
    value = 1.0;
    *step = -*step;
  }
  if (value <= 0.6) {
    value = 0.7;
    *step = -*step;
  }
  rgb_from_hsv(hue, saturation, value, &working.red, &working.green, &working.blue);

  XColor request = working;
  if (XAllocColor(display, colormap, &request)) {
    XSetForeground(display, draw_gc, request.pixel);
    working.pixel = request.pixel;
    // A fallback black or white was never ours: freeing it would be refused by the server.
    if (*current_owned) XFreeColors(display, colormap, &current->pixel, 1, 0);
    *current_owned = 1;
  }
  // The requested components carry on even when the allocation failed.
  *current = working;
}

void hack_run(Display *display, Window window) {
  double step = initial_step;
  int delay = resource_integer("delay", "Integer");

  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  Colormap colormap = attributes.colormap;

  XGCValues values;
  unsigned long background = resource_pixel("background", "Background", display, colormap);
  values.foreground = background;
  GC erase_gc = XCreateGC(display, window, GCForeground, &values);

  int foreground_owned = 0;
  unsigned long foreground =
      resource_pixel_allocated("foreground", "Foreground", display, colormap, &foreground_owned);
  if (foreground == background) {
    Screen *screen = DefaultScreenOfDisplay(display);
    foreground = foreground == WhitePixelOfScreen(screen) ? BlackPixelOfScreen(screen)
                                                          : WhitePixelOfScreen(screen);
    foreground_owned = 0;
  }
  values.foreground = foreground;
  GC draw_gc = XCreateGC(display, window, GCForeground, &values);

  XColor current;
  current.pixel = foreground;
  XQueryColor(display, colormap, &current);

  for (;;) {
    XGetWindowAttributes(display, window, &attributes);
    // Four separate statements: the order of the draws is part of the placement.
    uint32_t draw1 = rand_next();
    uint32_t draw2 = rand_next();
    uint32_t draw3 = rand_next();
    uint32_t draw4 = rand_next();
    uint32_t x, y, size;
    figure_box(static_cast<uint32_t>(attributes.width), static_cast<uint32_t>(attributes.height),
               draw1, draw2, draw3, draw4, &x, &y, &size);

    XClearWindow(display, window);
    draw_figure(display, window, draw_gc, erase_gc, static_cast<int>(x), static_cast<int>(y),
                static_cast<int>(size), static_cast<int>(size));
    XSync(display, False);
    handle_pending_events(display);

    time_t start = time(nullptr);
    if (mono_mode) {
      if (delay > 0) sleep(static_cast<unsigned>(delay));
    } else {
      while (start + delay > time(nullptr)) {
        colour_step(display, colormap, draw_gc, &current, &step, &foreground_owned);
        sleep_microseconds(step_microseconds);
      }
    }
  }
}
