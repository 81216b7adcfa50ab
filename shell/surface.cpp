// The surface the hack draws on: its description, read afresh from the shell's state each
// time the hack asks, and what each kind does to place, clear, draw and show a figure.
#include "shell/shell.h"

#include "desktop/desktop.h"
#include "events/events.h"

namespace {

drawing_surface surface = {};

} // namespace

const drawing_surface &open_surface(const output_window &output) {
  surface = drawing_surface{};
  surface.kind = surface_x_window;
  surface.display = output.display;
  surface.allocates_colours = 1;
  return current_surface();
}

const drawing_surface &current_surface() {
  switch (surface.kind) {
  case surface_x_window:
    // Root mode may move the drawing into the stand-in, or a virtual root give way to another.
    if (surface.window != drawing_window) {
      surface.window = drawing_window;
      surface.generation++;
    }
    // A compositor repaints what is cleared: in the root's stand-in, only the last figure.
    surface.clearing = stands_in_for_root(surface.window) ? clear_last_box : clear_whole;
    surface.hidden = drawing_hidden();
    break;
  default:
    break;
  }
  return surface;
}

int surface_part(XRectangle *part) {
  const drawing_surface &now = current_surface();
  switch (now.kind) {
  case surface_x_window: {
    XWindowAttributes attributes;
    if (!read_attributes(now.display, now.window, &attributes)) return 0;
    // Where a monitor shows the window: the whole of it, unless it spans several monitors.
    *part = figure_part(now.display, now.window, &attributes);
    return 1;
  }
  default:
    return 0;
  }
}

void surface_clear(int x, int y, unsigned int size) {
  const drawing_surface &now = current_surface();
  if (now.kind != surface_x_window) return;
  if (now.clearing == clear_last_box)
    XClearArea(now.display, now.window, x, y, size, size, False);
  else
    XClearWindow(now.display, now.window);
}

canvas surface_canvas(GC ink_gc, GC hole_gc, const XColor &) {
  const drawing_surface &now = current_surface();
  if (now.kind != surface_x_window) return canvas{};
  return x_canvas(now.display, now.window, ink_gc, hole_gc);
}

void surface_show(int sync) {
  const drawing_surface &now = current_surface();
  if (now.kind != surface_x_window) return;
  if (sync)
    XSync(now.display, False);
  else
    flush_requests(now.display);
}
