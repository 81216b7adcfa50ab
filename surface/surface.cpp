// The surface the hack draws on: its description, kept current each time the hack asks, the
// moves that root mode notes, and what each kind does to place, clear, draw and show a figure.
#include "surface/surface.h"

#include "desktop/desktop.h"
#include "xlib/xlib.h"
#include "resources/resources.h"
#include "support/support.h"
#include "wayland/wayland.h"

#include <cstdlib>
#include <cstring>

namespace {

drawing_surface surface = {};
// What the resources chose, from the surface's opening on.
const settings *chosen_settings = nullptr;
// The screen of the window drawn in, on X.
Screen *drawing_screen = nullptr;

// Whether the "layer" setting names the background layer; "bottom" (the default) or any other
// value, which is warned of, names the bottom one. Case and blanks around it aside.
bool background_layer_named(const char *text) {
  if (!text) return false;
  char *layer = strdup(text);
  if (!layer) out_of_memory();
  size_t length = strlen(layer);
  while (length > 0 && is_scan_blank(layer[length - 1]))
    length--;
  lower_case_copy(layer, layer, length);
  const char *word = skip_blanks(layer);
  const bool background = strcmp(word, "background") == 0;
  if (!background && strcmp(word, "bottom") != 0) {
    char *shown = quoted_text(word);
    report("%s: layer must be bottom or background, not %s.\n", app_name, shown);
    free(shown);
  }
  free(layer);
  return background;
}

// The layer surfaces on Wayland: in the layer the "layer" setting names, with the colour of
// "background", or transparent around the figures with "dontClearRoot", as the root keeps
// its wallpaper then.
void start_layer_surfaces(const output_window &output, const settings &chosen) {
  const bool background_layer = background_layer_named(chosen.layer);
  XColor colour{};
  colour.pixel = kept_colour_pixel(chosen.background, "Background", output.screen, output.colormap);
  XQueryColor(output.display, output.colormap, &colour);
  wayland_start(output.display, background_layer, argb_pixel(colour), chosen.dont_clear,
                chosen.outputs);
}

// From now on the figures go in window, an X window of the program's own or the root's: the
// monitors and whether it is seen are followed there.
void move_to(Window window, const XWindowAttributes &attributes) {
  surface.window = window;
  watch_sight(surface.display, window, &attributes, sight_drawn);
}

// Makes the move root mode noted, if any; whether the surface moved.
bool follow_root_mode() {
  Display *display = surface.display;
  XWindowAttributes attributes;
  switch (root_move_due()) {
  case root_into_stand_in: {
    // The stand-in has the root's colormap, the screen's default.
    const Window window = move_root_into_stand_in(
        display, kept_colour_pixel(chosen_settings->background, "Background", drawing_screen,
                                   DefaultColormapOfScreen(drawing_screen)));
    if (window == None) return false;
    read_attributes(display, window, &attributes);
    // Drawn in once its window manager has mapped it.
    move_to(window, attributes);
    return true;
  }
  case root_found_again: {
    const Window window = find_root_again(display);
    surface.window = window;
    if (!read_attributes(display, window, &attributes)) return true;
    if (!chosen_settings->dont_clear)
      set_background(display, window,
                     kept_colour_pixel(chosen_settings->background, "Background", attributes.screen,
                                       colormap_of(&attributes)),
                     true);
    move_to(window, attributes);
    return true;
  }
  default:
    return false;
  }
}

} // namespace

bool mono_mode_for(bool mono, int cells) {
  return mono || cells <= 2;
}

void surface_draws_in(Window window) {
  surface.window = window;
}

Window drawing_window() {
  return surface.kind == surface_x_window ? surface.window : None;
}

const drawing_surface &open_surface(const output_window &output, const settings &chosen) {
  surface = drawing_surface{};
  chosen_settings = &chosen;
  surface.kind = output.on_wayland ? surface_buffers : surface_x_window;
  surface.display = output.display;
  surface.window = output.window;
  surface.allocates_colours = !output.on_wayland;
  // Monochrome is forced by the screen of the window drawn in.
  surface.mono = mono_mode_for(chosen.mono, CellsOfScreen(output.screen));
  if (output.on_wayland) start_layer_surfaces(output, chosen);
  drawing_screen = output.screen;
  return current_surface();
}

const drawing_surface &open_surface_without_x(const settings &chosen, const char *title) {
  surface = drawing_surface{};
  chosen_settings = &chosen;
  surface.kind = surface_buffers;
  surface.allocates_colours = false;
  surface.mono = chosen.mono;
  const bool opened = chosen.mode == show_root ? wayland_open() : wayland_open_window();
  if (!opened) {
    report(chosen.mode == show_root ? "%s: root mode cannot go onto Wayland: %s.\n"
                                    : "%s: no window of its own on Wayland: %s.\n",
           app_name, wayland_failure());
    exit(1);
  }
  surface.background = chosen.background_components;
  const uint32_t colour = argb_pixel(surface.background);
  if (chosen.mode == show_root) {
    wayland_start(nullptr, background_layer_named(chosen.layer), colour, chosen.dont_clear,
                  chosen.outputs);
  } else {
    wayland_start_window(title, chosen.width, chosen.height, colour);
  }
  return current_surface();
}

const drawing_surface &current_surface() {
  switch (surface.kind) {
  case surface_x_window:
    // Root mode may have noted that the drawing moves into the stand-in, or that a virtual
    // root gave way to another.
    follow_root_mode();
    // A compositor repaints what is cleared: in the root's stand-in, only the last figure.
    surface.clearing = stands_in_for_root(surface.window) ? clear_last_box : clear_whole;
    surface.hidden = drawing_hidden();
    break;
  case surface_buffers:
    surface.clearing = clear_last_box;
    surface.hidden = !wayland_has_outputs();
    break;
  default:
    break;
  }
  return surface;
}

bool surface_part(XRectangle *part) {
  const drawing_surface &now = current_surface();
  switch (now.kind) {
  case surface_x_window: {
    XWindowAttributes attributes;
    if (!read_attributes(now.display, now.window, &attributes)) return false;
    // Where a monitor shows the window: the whole of it, unless it spans several monitors.
    *part = figure_part(now.display, now.window, &attributes);
    return true;
  }
  case surface_buffers:
    return wayland_part(part);
  default:
    return false;
  }
}

void surface_clear(int x, int y, unsigned int size) {
  const drawing_surface &now = current_surface();
  if (now.kind == surface_buffers) wayland_clear(x, y, size);
  if (now.kind != surface_x_window) return;
  if (now.clearing == clear_last_box)
    XClearArea(now.display, now.window, x, y, size, size, False);
  else
    XClearWindow(now.display, now.window);
}

canvas surface_canvas(GC ink_gc, GC hole_gc, const XColor &shade) {
  const drawing_surface &now = current_surface();
  if (now.kind == surface_buffers) return wayland_canvas(shade);
  if (now.kind != surface_x_window) return canvas{};
  return x_canvas(now.display, now.window, ink_gc, hole_gc);
}

void surface_box(int *x, int *y, int *size) {
  if (current_surface().kind == surface_buffers) wayland_box(x, y, size);
}

bool surface_takes_figure() {
  return current_surface().kind != surface_buffers || wayland_takes_figure();
}

void surface_show(bool sync) {
  const drawing_surface &now = current_surface();
  if (now.kind == surface_buffers) wayland_show(now.display, sync);
  if (now.kind != surface_x_window) return;
  if (sync)
    XSync(now.display, False);
  else
    flush_requests(now.display);
}
