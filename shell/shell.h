// The application shell: start-up, the command line and usage text, the
// surface the hack draws on, the output window and its set-up, the X error handler,
// the start without an X display, and the state that start-up sets for every room.
#pragma once

#include "canvas/canvas.h"
#include "resources/resources.h"
#include "xlib/xlib.h"

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <cstddef>
#include <cstdint>
#include <csignal>
#include <cstdio>

// Set once during start-up and only read afterwards.
extern int mono_mode;
// The window another program handed over by id, None in the other modes.
extern Window host_window;
// The window the hack draws in: the output window, or in root mode the window of the
// program's own that stands in for a root nobody sees.
extern Window drawing_window;

extern XrmOptionDescRec *merged_options;
extern int merged_option_count;
extern char **merged_defaults;

// The default size of a window of the program's own, which the toolkit reads.
inline constexpr char default_geometry_line[] = "*geometry:\t\t600x480";

// The window the hack draws in.
struct output_window {
  Display *display;
  Screen *screen;
  Window window;
  Colormap colormap; // for the background pixel
  int own;           // 1 for a window of the program's own
  int stands_in;     // 1 for the one that stands in for the root
  // Root mode on Xwayland with a compositor that offers layer surfaces: the figures go onto
  // those (wayland/wayland.h), with the root's "dontClearRoot".
  int on_wayland;
  int dont_clear;
};

// Where the hack draws (shell/surface.cpp). The shell keeps one description of where and
// how the figures go, and the hack reads it (current_surface) at each figure, each repaint
// and each look at whether it is seen, never a window or a global of its own. Each kind of
// surface brings its part for the next figure, its canvas, its clearing and its showing
// through the calls below; the hack's placement (figure_box, choose_part), colours and waits
// are the same for every kind.
enum surface_kind {
  surface_x_window, // window: XFillPolygon into it, as the server fills it
  surface_buffers,  // buffers in memory, one for each part (an output), shown by the shell
};
// How the last figure goes before the next one is drawn.
enum surface_clearing {
  clear_whole,    // the whole surface shows its background again
  clear_last_box, // only the last figure's box: a compositor repaints only what changed
};
struct drawing_surface {
  int kind;         // surface_kind
  Display *display; // the X connection: resources, colours and events, in every kind
  // surface_x_window: the window drawn in; surface_buffers: the root whose screen gives the
  // resources' colours.
  Window window;
  int clearing; // surface_clearing
  int hidden;   // 1 while no part of it can be seen (or be drawn in): the hack sleeps
  // 1 where each shade is a colour cell that the server allocates; 0 where the shade's
  // components are drawn as they are: nothing then wakes between figures, and each figure
  // gets the shade the throb has reached, as with lowPower.
  int allocates_colours;
  unsigned long generation; // changes each time the surface does
  // Without a display (a Wayland client of its own): the background's components, read once.
  XColor background;
};
// The surface drawn on from start-up on, as prepare_window left output; its description.
const drawing_surface &open_surface(const output_window &output);
// Without an X display: the layer surfaces in root mode, else a Wayland window of the
// program's own with that title; a compositor that offers neither ends the program with
// status 1.
const drawing_surface &open_surface_without_x(const settings &chosen, const char *title);
// The description as it is now: the shell keeps it current as events change the surface.
const drawing_surface &current_surface();
// The part of the surface (in its own coordinates) that the next figure goes in, where a
// monitor or an output shows it; 0 when the surface cannot be read now, in which case the
// caller handles the events and looks again.
int surface_part(XRectangle *part);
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
// Shows what was drawn: sync 1 waits until it is done (a new figure, whose errors then
// come), 0 only sends it (a repaint).
void surface_show(int sync);

void merge_option_tables();
// Initialises the toolkit (which parses the command line), sets the shell's globals, installs
// the error handler and the event filter, interns the atoms; the initial top-level widget.
// Null, with argc and argv as they were, when no X display opens.
Widget start_toolkit(int *argc, char **argv);
// The toolkit's message for a display that does not open ("Error: Can't open display: "),
// then status 1.
[[noreturn]] void no_display_opens(int argc, char **argv);
// The settings from the resources, without a request to any server. Ends the program with
// status 1 when a window id is given that cannot be read.
settings read_settings();

// Without X (shell/without_x.cpp): whether a Wayland compositor can be reached
// ($WAYLAND_DISPLAY, else "wayland-0", in $XDG_RUNTIME_DIR); nothing is loaded to find out.
bool compositor_reachable();
// Whether the resources, read as they are without an X display, choose the native Wayland
// client ("nativeWayland") where a compositor can be reached. Leaves the command line alone.
bool native_client_chosen(int argc, char **argv);
// Parses the command line as the toolkit would and reads the resources without a display,
// setting app_name, app_class and resource_db.
void start_without_x(int *argc, char **argv);
// The modes that need an X display ("-display", a window given by id) are refused with one
// line each, status 1.
void refuse_x_only_settings(const settings &chosen);
// The three kinds of output window; each takes over or replaces the initial widget. A window
// given by id that cannot be drawn in ends the program with status 1.
output_window adopt_foreign_window(Widget top_level, Window window);
// In root mode the root is drawn on where it is seen; where it is not, a window of the
// program's own takes its place (see open_root_stand_in). title names that window.
output_window adopt_root_window(Widget top_level, const settings &modes, const char *title);
output_window open_own_window(Widget top_level, const char *title);
// Sets mono_mode, clears the window unless "dontClearRoot", waits for a window of its own to
// be mapped, and makes sure all requests are processed.
void prepare_window(const output_window &output, const settings &modes);
// Whether window is the one of the program's own that it draws in (errors on it once another
// client destroyed it end the program quietly).
int is_own_drawing_window(Window window);
// BadColor on the colormap of the window handed over by id is its owner's doing: noted,
// never fatal; 1 when it was that colormap.
int note_colormap_lost(Colormap colormap);
// After that: 1 with the colormap to draw with from now on, the window's new one (the
// screen's default when it has none).
int take_lost_colormap(Display *display, Colormap *colormap);
// Descriptors 0, 1 and 2 that the caller closed are opened on /dev/null. First thing in main.
void open_standard_descriptors();
int on_x_error(Display *display, XErrorEvent *error);
// The connection is lost: the library's message, written at once or not at all; status 1.
[[noreturn]] int on_io_error(Display *display);
// mono_mode from the "mono" resource and the cell count of the drawing screen's default
// visual: 2 cells or fewer leave no colour to throb.
int mono_mode_for(int mono, int cells);

// "<app_class>: from the Vesperine <version> distribution (<date>.)", cut to size.
void format_version_line(char *line, size_t size);
// "Options include: " and the options, wrapped before column 78, then ".\n".
void print_option_list(FILE *stream, const XrmOptionDescRec *options, int count);
// The usage text on standard error; exits 0 when argument is exactly "-help", else 1.
[[noreturn]] void print_usage(const char *version_line, const char *argument);

// Whether keys, buttons and the close request on window are acted on: only on the window of
// the program's own in its own-window mode. Root mode runs until it is killed, and a window
// handed over by id belongs to the program that handed it over.
int takes_input(Window window);
// From now on window is the window of the program's own, which takes input.
void take_input_from(Window window);
