// The windows the program draws in and takes input from: the window of its own (or none),
// and the window another program handed over by id, with the colormap its owner may free.
#include "surface/surface.h"

#include "desktop/desktop.h"
#include "resources/resources.h"
#include "xlib/xlib.h"

namespace {

// The window of the program's own that it draws in, None in the other modes.
Window own_window = None;
// The colormap of the window handed over by id, which its owner may free, and whether it did.
Colormap host_colormap = None;
bool host_colormap_lost = false;

} // namespace

Window host_window = None;

void take_host_window(Window window, Colormap colormap) {
  host_window = window;
  host_colormap = colormap;
}

void take_input_from(Window window) {
  own_window = window;
}

bool takes_input(Window window) {
  return window != None && window == own_window;
}

bool is_own_drawing_window(Window window) {
  return window == drawing_window() && (window == own_window || stands_in_for_root(window));
}

bool note_colormap_lost(Colormap colormap) {
  if (host_window == None || colormap != host_colormap || colormap == None) return false;
  host_colormap_lost = true;
  return true;
}

bool take_lost_colormap(Display *display, const settings &chosen, Colormap *colormap) {
  if (!host_colormap_lost) return false;
  host_colormap_lost = false;
  XWindowAttributes attributes;
  // A host gone with its colormap ends the program quietly (see on_x_error).
  if (!read_attributes(display, host_window, &attributes)) return false;
  forget_colour_pixels(host_colormap);
  host_colormap = attributes.colormap;
  *colormap = colormap_of(&attributes);
  if (!chosen.dont_clear)
    set_background(display, host_window,
                   kept_colour_pixel(chosen.background, "Background", attributes.screen, *colormap),
                   false);
  return true;
}
