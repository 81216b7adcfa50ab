// The hack's contract values and its endless loop: place and draw one figure, then wait,
// throbbing the drawing colour on colour displays.
#include "hack/hack.h"

#include "canvas/canvas.h"
#include "desktop/desktop.h"
#include "events/events.h"
#include "resources/resources.h"
#include "surface/surface.h"
#include "support/support.h"

#include <cstdlib>

const char *const hack_class = "Zelvan";

namespace {

constexpr char delay_line[] = "*delay:\t\t5";

} // namespace

const char *const hack_defaults[] = {
    ".background:\t\tblack",
    ".foreground:\t\tred",
    delay_line,
    nullptr,
};

const XrmOptionDescRec hack_options[] = {
    {option_text("-delay"), option_text(".delay"), XrmoptionSepArg, nullptr},
    {nullptr, nullptr, XrmoptionNoArg, nullptr},
};

namespace {

constexpr uint32_t least_size = 100;
constexpr double initial_step = 0.005;
// What a delay that cannot be read counts as: the default line's value.
constexpr int default_delay = default_line_number(delay_line, 0);
constexpr int64_t second = 1000000000;
// The pause after each colour step.
constexpr int64_t step_pause = 20000 * int64_t{1000};

// A side of 100 or less has no room for the random part, so it is taken whole.
uint32_t candidate_side(uint32_t side, uint32_t draw) {
  return side > least_size ? least_size + draw % (side - least_size) : side;
}

uint32_t offset_within(uint32_t side, uint32_t size, uint32_t draw) {
  return side > size ? draw % (side - size) : 0;
}

// What the loop keeps from one figure to the next.
struct animation {
  Display *display;
  Screen *screen;
  Colormap colormap;
  GC draw_gc, erase_gc;
  XColor current; // pixel in draw_gc and the components last asked for
  int current_owned;
  double step;
  const settings *chosen;         // what the resources chose
  const drawing_surface *surface; // where it draws: its mono
  int delay;                      // seconds between figures
  bool low_power;
  int64_t step_cost;   // what a colour allocation takes, on average, in nanoseconds
  uint32_t x, y, size; // the box of the figure on show
};

// Onto the surface as it is now: the shell may have moved the drawing meanwhile (from the
// root into a window that stands in for it).
void draw(const animation &a) {
  int x = static_cast<int>(a.x), y = static_cast<int>(a.y), size = static_cast<int>(a.size);
  surface_box(&x, &y, &size);
  const canvas onto = surface_canvas(a.draw_gc, a.erase_gc, a.current);
  figure_on(onto, x, y, size, size);
}

// The figure on show painted again, sent at once: nothing else may send it before the wait
// ends.
void repaint(const animation &a) {
  draw(a);
  surface_show(false);
}

bool hidden() {
  return current_surface().hidden;
}

// Acts on events until deadline, or until the window can no longer be seen (or, with
// while_covered, until it no longer seems covered). An exposed window shows the figure again,
// in the shade the next figure would get; the exposed area is cleared already, the rest is
// painted over.
void wait_until(const animation &a, int64_t deadline, bool while_covered = false) {
  while (handle_events_until(a.display, deadline) && !hidden() &&
         (!while_covered || drawing_covered()))
    repaint(a);
}

// Acts on events until the surface can take the next figure (at most one a frame on
// Wayland: the figure just shown may wait for the last one's frame); what they asked for
// meanwhile is the caller's to look at.
int wait_until_taken(const animation &a) {
  int look = 0;
  while (!surface_takes_figure())
    look |= handle_events_until(a.display, no_deadline) & ~look_surface_ready;
  return look;
}

// Installs the shade that the steps advanced to, measuring what the allocations cost.
void install(animation *a) {
  if (!current_surface().allocates_colours) return;
  const int64_t begin = monotonic_nanoseconds();
  colour_install(a->display, a->colormap, a->draw_gc, &a->current, &a->current_owned);
  // An average: one reply slow for a moment (a compositor repainting the screen) must not
  // stand for the steps of a whole sleep.
  const int64_t cost = monotonic_nanoseconds() - begin;
  a->step_cost = a->step_cost > 0 ? (7 * a->step_cost + cost) / 8 : cost;
}

// Moves the colour on by as many steps as the throb makes in that time: one per pause and
// allocation, at least one for any time at all.
void advance(animation *a, int64_t elapsed) {
  if (elapsed <= 0) return;
  const int64_t period = step_pause + a->step_cost;
  colour_advance(&a->current, &a->step, static_cast<uint64_t>((elapsed + period - 1) / period));
}

// A host that frees its window's colormap leaves the program to draw on with the window's new
// one, as at start-up: the background and the shade reached are allocated there.
void follow_lost_colormap(animation *a) {
  Colormap colormap = None;
  if (!take_lost_colormap(a->display, *a->chosen, &colormap)) return;
  a->colormap = colormap;
  XSetForeground(a->display, a->erase_gc,
                 kept_colour_pixel(a->chosen->background, "Background", a->screen, colormap));
  // The pixel in use belonged to the colormap that is gone.
  a->current_owned = 0;
  install(a);
}

// The end of a wait that begins now: whole seconds, as the wait has always been measured, but
// on a clock that nobody sets; in mono mode the whole delay.
int64_t wait_end(const animation &a, int64_t now) {
  return a.surface->mono ? now + a.delay * second : (now / second + a.delay) * second;
}

// Sleeps without waking, acting on events, while no part of the drawing surface can be seen;
// the nanoseconds slept, 0 when it can be seen.
int64_t wait_while_hidden(Display *display) {
  if (!current_surface().hidden) return 0;
  const int64_t begin = monotonic_nanoseconds();
  // Nothing is left waiting in the output buffer meanwhile (a bell, a ping's answer).
  flush_requests(display);
  while (current_surface().hidden)
    handle_events_until(display, no_deadline);
  return monotonic_nanoseconds() - begin;
}

// Sleeps, making neither colour steps nor figures, while no part of the window can be seen.
// Then the figure on show is painted again at once, in the shade the throb would have reached
// meanwhile, and the wait ends as it would have, or a whole wait later once that has passed.
int64_t sleep_while_hidden(animation *a, int64_t end) {
  const int64_t slept = wait_while_hidden(a->display);
  if (!a->surface->mono && a->delay > 0) {
    advance(a, slept);
    install(a);
  }
  repaint(*a);
  const int64_t now = monotonic_nanoseconds();
  return now < end ? end : wait_end(*a, now);
}

// The wait after a figure, until end: colour steps 50 times a second, or one sleep in mono
// mode; with lowPower one sleep, after which the colour moves on by the steps it would have
// made, with one allocation for the result, since nothing shows it before the next figure.
void wait_for_next_figure(animation *a, int64_t end) {
  for (;;) {
    follow_lost_colormap(a);
    if (hidden()) end = sleep_while_hidden(a, end);
    const int64_t now = monotonic_nanoseconds();
    if (now >= end) return;
    if (a->surface->mono) {
      wait_until(*a, end);
    } else if (a->low_power || drawing_covered()) {
      // Seemingly covered, it rests as with lowPower; seen again, it shows the shade reached.
      const bool covered = !a->low_power;
      wait_until(*a, end, covered);
      const int64_t later = monotonic_nanoseconds();
      advance(a, (later < end ? later : end) - now);
      install(a);
      if (covered && later < end && !hidden()) repaint(*a);
    } else {
      colour_step(a->display, a->colormap, a->draw_gc, &a->current, &a->step, &a->current_owned);
      wait_until(*a, monotonic_nanoseconds() + step_pause);
    }
  }
}

// The graphics contexts and the colours of the window the shell prepared on X.
void prepare_colours(animation *a, Window window) {
  Display *display = a->display;
  XWindowAttributes attributes;
  // The window the shell prepared; one gone meanwhile has ended the program already.
  if (!read_attributes(display, window, &attributes)) {
    report("%s: window 0x%lx cannot be read.\n", app_name, window);
    exit(1);
  }
  a->colormap = colormap_of(&attributes);
  Screen *screen = attributes.screen;
  a->screen = screen;

  XGCValues values;
  unsigned long background =
      kept_colour_pixel(a->chosen->background, "Background", screen, a->colormap);
  values.foreground = background;
  a->erase_gc = XCreateGC(display, window, GCForeground, &values);
  // Xlib gives no graphics context when it cannot allocate one.
  if (!a->erase_gc) out_of_memory();

  unsigned long foreground = colour_pixel_allocated(a->chosen->foreground, "Foreground", screen,
                                                    a->colormap, &a->current_owned);
  if (foreground == background) {
    foreground = foreground == WhitePixelOfScreen(screen) ? BlackPixelOfScreen(screen)
                                                          : WhitePixelOfScreen(screen);
    a->current_owned = 0;
  }
  values.foreground = foreground;
  a->draw_gc = XCreateGC(display, window, GCForeground, &values);
  if (!a->draw_gc) out_of_memory();

  a->current.pixel = foreground;
  // A round trip like the colour allocations: the first measure of their cost.
  const int64_t query_begin = monotonic_nanoseconds();
  XQueryColor(display, a->colormap, &a->current);
  a->step_cost = monotonic_nanoseconds() - query_begin;
}

// Without X the surface takes the shade's components as they are: the foreground read once,
// and black or white in its place when it is the background's colour.
void prepare_components(animation *a, const XColor &background) {
  a->current = a->chosen->foreground_components;
  if (a->current.red == background.red && a->current.green == background.green &&
      a->current.blue == background.blue) {
    const bool white =
        background.red == 0xffff && background.green == 0xffff && background.blue == 0xffff;
    a->current.red = a->current.green = a->current.blue = white ? 0 : 0xffff;
  }
}

} // namespace

void hack_draw_icon(const canvas &c, int x, int y, int size) {
  figure_on(c, x, y, size, size);
}

void figure_box(uint32_t width, uint32_t height, uint32_t draw1, uint32_t draw2, uint32_t draw3,
                uint32_t draw4, uint32_t *x, uint32_t *y, uint32_t *size) {
  uint32_t candidate_width = candidate_side(width, draw1);
  uint32_t candidate_height = candidate_side(height, draw2);
  *size = candidate_width < candidate_height ? candidate_width : candidate_height;
  *x = offset_within(width, *size, draw3);
  *y = offset_within(height, *size, draw4);
}

void colour_advance(XColor *colour, double *step, uint64_t count) {
  for (uint64_t i = 0; i < count; i++) {
    int hue;
    double saturation, value;
    hsv_from_rgb(colour->red, colour->green, colour->blue, &hue, &saturation, &value);
    value += *step;
    if (value >= 1.0) {
      value = 1.0;
      *step = -*step;
    }
    if (value <= 0.6) {
      value = 0.7;
      *step = -*step;
    }
    rgb_from_hsv(hue, saturation, value, &colour->red, &colour->green, &colour->blue);
  }
}

void colour_install(Display *display, Colormap colormap, GC draw_gc, XColor *current,
                    int *current_owned) {
  XColor request = *current;
  if (!XAllocColor(display, colormap, &request)) return;
  XSetForeground(display, draw_gc, request.pixel);
  // A fallback black or white was never ours: freeing it would be refused by the server.
  if (*current_owned) XFreeColors(display, colormap, &current->pixel, 1, 0);
  current->pixel = request.pixel;
  *current_owned = 1;
}

void colour_step(Display *display, Colormap colormap, GC draw_gc, XColor *current, double *step,
                 int *current_owned) {
  // The requested components carry on even when the allocation fails.
  colour_advance(current, step, 1);
  colour_install(display, colormap, draw_gc, current, current_owned);
}

void hack_run(const drawing_surface &surface, const settings &chosen) {
  Display *display = surface.display;
  const Window window = surface.window;
  animation a{};
  a.display = display;
  a.chosen = &chosen;
  a.surface = &surface;
  a.step = initial_step;
  a.delay = chosen.delay_given ? chosen.delay : default_delay;
  // A surface that takes the shade's components as they are allocates nothing, so nothing
  // needs to wake for the colour between figures.
  a.low_power = chosen.low_power || !surface.allocates_colours;

  if (display)
    prepare_colours(&a, window);
  else
    prepare_components(&a, surface.background);

  for (;;) {
    follow_lost_colormap(&a);
    XRectangle part;
    if (!surface_part(&part)) {
      // A window gone has ended the program or given way to another; anything else is the
      // server's fault, and waits for an event rather than spins.
      if (!(handle_pending_events(display) & look_surface_changed))
        wait_until(a, monotonic_nanoseconds() + second);
      continue;
    }
    const uint32_t previous_x = a.x, previous_y = a.y, previous_size = a.size;
    // Four separate statements: the order of the draws is part of the placement.
    uint32_t draw1 = rand_next();
    uint32_t draw2 = rand_next();
    uint32_t draw3 = rand_next();
    uint32_t draw4 = rand_next();
    figure_box(part.width, part.height, draw1, draw2, draw3, draw4, &a.x, &a.y, &a.size);
    a.x += static_cast<uint32_t>(part.x);
    a.y += static_cast<uint32_t>(part.y);

    surface_clear(static_cast<int>(previous_x), static_cast<int>(previous_y), previous_size);
    draw(a);
    surface_show(true);
    const int look = wait_until_taken(a);
    if ((look | handle_pending_events(display)) && !hidden()) repaint(a);

    if (a.delay > 0)
      wait_for_next_figure(&a, wait_end(a, monotonic_nanoseconds()));
    else if (hidden())
      sleep_while_hidden(&a, 0);
  }
}
