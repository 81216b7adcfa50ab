// The surface: where the hack draws. The window the figures go in (the output window, or in
// root mode the window that stands in for a root nobody sees, or the root found again), or
// the buffers shown on Wayland; the one owner of moving the drawing from one to the other.
#pragma once

#include "canvas/canvas.h"

#include <X11/Xlib.h>

struct settings;

// The window the hack draws in, as start-up chose and prepared it.
struct output_window {
  Display *display;
  Screen *screen;
  Window window;
  Colormap colormap; // for the background pixel
  bool own;          // a window of the program's own
  bool stands_in;    // the one that stands in for the root
  // Root mode on Xwayland with a compositor that offers layer surfaces: the figures go onto
  // those (wayland/wayland.h), with the root's "dontClearRoot".
  bool on_wayland;
};

// The surface keeps one description of where and how the figures go, and the hack reads it
// (current_surface) at each figure, each repaint and each look at whether it is seen, never a
// window or a global of its own. Each kind of surface brings its part for the next figure,
// its canvas, its clearing and its showing through the calls below; the hack's placement
// (figure_box, choose_part), colours and waits are the same for every kind.
enum surface_kind {
  surface_x_window, // window: XFillPolygon into it, as the server fills it
  surface_buffers,  // buffers in memory, one for each part (an output), shown by the surface
};
// How the last figure goes before the next one is drawn.
enum surface_clearing {
  clear_whole,    // the whole surface shows its background again
  clear_last_box, // only the last figure's box: a compositor repaints only what changed
};
struct drawing_surface {
  surface_kind kind;
  Display *display; // the X connection: resources, colours and events, in every kind
  // surface_x_window: the window drawn in; surface_buffers: the root whose screen gives the
  // resources' colours.
  Window window;
  surface_clearing clearing;
  // One colour that does not throb: "mono", or a screen with no colour to throb.
  bool mono;
  bool hidden; // no part of it can be seen (or be drawn in): the hack sleeps
  // Each shade is a colour cell that the server allocates; where not, the shade's components
  // are drawn as they are: nothing then wakes between figures, and each figure gets the shade
  // the throb has reached, as with lowPower.
  bool allocates_colours;
  // Without a display (a Wayland client of its own): the background's components, read once.
  XColor background;
};

// mono from the "mono" setting and the cell count of the drawing screen's default visual: 2
// cells or fewer leave no colour to throb.
bool mono_mode_for(bool mono, int cells);
// From start-up on the figures go in window (None until then).
void surface_draws_in(Window window);
// The window the hack draws in now, None when it draws in none of the X server's.
Window drawing_window();
// The surface drawn on from start-up on, as prepare_window left output; its description.
const drawing_surface &open_surface(const output_window &output, const settings &chosen);
// Without an X display: the layer surfaces in root mode, else a Wayland window of the
// program's own with that title; a compositor that offers neither ends the program with
// status 1.
const drawing_surface &open_surface_without_x(const settings &chosen, const char *title);
// The description as it is now. What root mode noted (the root no longer seen, or the virtual
// root drawn on gone) is acted on first: the drawing moves into the window that stands in for
// the root, or onto the root that is there now.
const drawing_surface &current_surface();
// The part of the surface (in its own coordinates) that the next figure goes in, where a
// monitor or an output shows it; false when the surface cannot be read now, in which case the
// caller handles the events and looks again.
bool surface_part(XRectangle *part);
// Takes the last figure, in the square box of side size at (x, y), off the surface as its
// clearing says.
void surface_clear(int x, int y, unsigned int size);
// Where the figure's box (x, y, size: in the part's coordinates) lies in the pixels of the
// canvas that surface_canvas gives next: the same on an X window; on buffers the box's own
// buffer, at the output's scale. Asked before the canvas, which it sizes.
void surface_box(int *x, int *y, int *size);
// What the figure is drawn onto: an X window with the hack's two graphics contexts (the
// shade installed in ink_gc); buffers with the shade's components as ink, for the box last
// given to surface_box in the part last chosen.
canvas surface_canvas(GC ink_gc, GC hole_gc, const XColor &shade);
// Shows what was drawn: with sync it waits until it is done (a new figure, whose errors then
// come), without it only sends it (a repaint).
void surface_show(bool sync);
// Whether the surface can take the next figure: false while the one surface_show(true) left owed
// (on Wayland, at most one figure a frame) waits for it; events end such a wait with
// look_surface_ready.
bool surface_takes_figure();

// The windows drawn in and taking input (surface/windows.cpp).
// The window another program handed over by id, None in the other modes.
extern Window host_window;
// From now on window is the one handed over by id, colormap its colormap then.
void take_host_window(Window window, Colormap colormap);
// Whether keys, buttons and the close request on window are acted on: only on the window of
// the program's own in its own-window mode. Root mode runs until it is killed, and a window
// handed over by id belongs to the program that handed it over.
bool takes_input(Window window);
// From now on window is the window of the program's own, which takes input.
void take_input_from(Window window);
// Whether window is the one of the program's own that it draws in (errors on it once another
// client destroyed it end the program quietly).
bool is_own_drawing_window(Window window);
// BadColor on the colormap of the window handed over by id is its owner's doing: noted,
// never fatal; true when it was that colormap.
bool note_colormap_lost(Colormap colormap);
// After that: true with the colormap to draw with from now on, the window's new one (the
// screen's default when it has none), which the window's background is allocated in.
bool take_lost_colormap(Display *display, const settings &chosen, Colormap *colormap);
