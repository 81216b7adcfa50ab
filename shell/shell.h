// Application shell: start-up, hack contract, window set-up, where the figures go on the
// monitors, root mode on desktops that hide the root, X error handling and event handling.
//
// Operations: start-up in the order main calls them: merge_option_tables, start_toolkit,
// format_version_line (print_option_list), print_usage, read_mode_resources,
// adopt_foreign_window, adopt_root_window (watch_root, hold_stop_signals, root_is_seen,
// stand_in_can_be_seen, open_root_stand_in) or open_own_window (find_virtual_root,
// colormap_of, select_root_events), prepare_window (mono_mode_for, is_map_notify_of,
// wait_for_map); monitors: screen_monitors, visible_parts, choose_part, figure_part,
// note_layout_event; root mode: note_root_event, stands_in_for_root, watches_property,
// signals_let_through, act_on_stop_signals; X errors: on_x_error, trap_x_errors,
// untrap_x_errors; properties: read_items, has_item; events: drop_ignored_events,
// handle_pending_events, handle_events_until, handle_event. main lives in shell/main.cpp. Globals:
// app_name, app_class, resource_db, mono_mode, wm_protocols_atom, wm_delete_window_atom,
// host_window, drawing_window, merged_options, merged_option_count, merged_defaults. Hack contract
// (values supplied by hack/): hack_class, hack_defaults, hack_options, hack_run, hack_draw_icon.
#pragma once

#include "canvas/canvas.h"

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <cstddef>
#include <cstdint>
#include <csignal>
#include <cstdio>

// Set once during start-up and only read afterwards.
extern const char *app_name;
extern const char *app_class;
extern XrmDatabase resource_db;
extern int mono_mode;
extern Atom wm_protocols_atom;
extern Atom wm_delete_window_atom;
// The other atoms the shell uses, interned at start-up with those two in one round trip.
struct shell_atoms {
  Atom net_wm_ping;         // "_NET_WM_PING"
  Atom net_wm_state;        // "_NET_WM_STATE"
  Atom net_wm_state_hidden; // "_NET_WM_STATE_HIDDEN"
  Atom net_wm_name;         // "_NET_WM_NAME"
  Atom utf8_string;         // "UTF8_STRING"
  Atom net_wm_pid;          // "_NET_WM_PID"
  Atom net_wm_icon;         // "_NET_WM_ICON"
};
extern shell_atoms atoms;
// The window another program handed over by id, None in the other modes.
extern Window host_window;
// The window the hack draws in: the output window, or in root mode the window of the
// program's own that stands in for a root nobody sees.
extern Window drawing_window;

extern XrmOptionDescRec *merged_options;
extern int merged_option_count;
extern char **merged_defaults;

// The nth number (from 0) in the value of a default line, after its colon: the code that
// needs a default's value (the window's size, the delay) reads it from the line itself.
constexpr int default_line_number(const char *line, int nth) {
  while (*line && *line != ':')
    line++;
  int value = -1;
  for (; *line; line++) {
    if (*line >= '0' && *line <= '9') {
      value = value < 0 ? *line - '0' : value * 10 + (*line - '0');
    } else if (value >= 0) {
      if (nth-- == 0) return value;
      value = -1;
    }
  }
  return nth == 0 ? value : -1;
}

// The default size of a window of the program's own, which the toolkit reads.
inline constexpr char default_geometry_line[] = "*geometry:\t\t600x480";

// Xlib's option record has non-const text fields, though it never writes through them.
constexpr char *option_text(const char *literal) {
  return const_cast<char *>(literal);
}

// The mode resources that choose and prepare the output window.
struct mode_resources {
  int dont_clear;   // "dontClearRoot"
  int mono;         // "mono", before the screen has a say
  int root;         // "root"
  Window window_id; // "windowID", 0 for none
};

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
};
// What handle_pending_events and handle_events_until return: 0 (at the deadline), or these.
enum look_again {
  look_repaint = 1,         // the figure on show wants painting again, or being seen changed
  look_surface_changed = 2, // another surface (window, outputs): the figure goes to it
};
// The surface drawn on from start-up on, as prepare_window left output; its description.
const drawing_surface &open_surface(const output_window &output);
// The description as it is now: the shell keeps it current as events change the surface.
const drawing_surface &current_surface();
// The part of the surface (in its own coordinates) that the next figure goes in, where a
// monitor or an output shows it; 0 when the surface cannot be read now, in which case the
// caller handles the events and looks again.
int surface_part(XRectangle *part);
// Takes the last figure, in the square box of side size at (x, y), off the surface as its
// clearing says.
void surface_clear(int x, int y, unsigned int size);
// What the figure is drawn onto: an X window with the hack's two graphics contexts (the
// shade installed in ink_gc); buffers with the shade's components as ink, in the part last
// chosen.
canvas surface_canvas(GC ink_gc, GC hole_gc, const XColor &shade);
// Where the figure's box (x, y, size: in the part's coordinates) lies in the canvas's pixels:
// the same but on an output whose scale is above 1.
void surface_box(int *x, int *y, int *size);
// Shows what was drawn: sync 1 waits until it is done (a new figure, whose errors then
// come), 0 only sends it (a repaint).
void surface_show(int sync);

// The hack contract.
extern const char *const hack_class;
extern const char *const hack_defaults[];
extern const XrmOptionDescRec hack_options[];
// Draws on that surface until the program ends.
[[noreturn]] void hack_run(const drawing_surface &surface);
// The hack's picture in the square box of that size at (x, y), for the program's icon: the
// picture with draw_gc, its holes with erase_gc.
void hack_draw_icon(Display *display, Drawable drawable, GC draw_gc, GC erase_gc, int x, int y,
                    int size);

void merge_option_tables();
// Initialises the toolkit (which parses the command line), sets the shell's globals, installs
// the error handler and the event filter, interns the atoms; the initial top-level widget.
Widget start_toolkit(int *argc, char **argv);
// Ends the program with status 1 when a window id is given that cannot be read.
mode_resources read_mode_resources();
// The three kinds of output window; each takes over or replaces the initial widget. A window
// given by id that cannot be drawn in ends the program with status 1.
output_window adopt_foreign_window(Widget top_level, Window window);
// In root mode the root is drawn on where it is seen; where it is not, a window of the
// program's own takes its place (see open_root_stand_in). title names that window.
output_window adopt_root_window(Widget top_level, const mode_resources &modes, const char *title);
output_window open_own_window(Widget top_level, const char *title);
// Sets mono_mode, clears the window unless "dontClearRoot", waits for a window of its own to
// be mapped, and makes sure all requests are processed.
void prepare_window(const output_window &output, const mode_resources &modes);
Window find_virtual_root(Screen *screen);
// The next lookup asks the server again: the virtual root it found is gone.
void forget_virtual_root();
// Up to capacity 32-bit items of a property of the given type (windows, atoms, pixmaps); how
// many were read, 0 also when the window is gone (noted, not reported) or the property is of
// another type.
int read_items(Display *display, Window window, Atom property, Atom type, long *items,
               int capacity);
int has_item(const long *items, int count, long item);
// XGetWindowAttributes, checked: 0 also when the reply names a root of no screen of the
// display, which leaves the record's screen unset.
int read_attributes(Display *display, Window window, XWindowAttributes *attributes);
// Whether window is the one of the program's own that it draws in (errors on it once another
// client destroyed it end the program quietly).
int is_own_drawing_window(Window window);
// BadColor on the colormap of the window handed over by id is its owner's doing: noted,
// never fatal; 1 when it was that colormap.
int note_colormap_lost(Colormap colormap);
// After that: 1 with the colormap to draw with from now on, the window's new one (the
// screen's default when it has none).
int take_lost_colormap(Display *display, Colormap *colormap);
// Selects the events of mask on the root beside those this program selected there before.
void select_root_events(Display *display, Window root, long mask);
// Descriptors 0, 1 and 2 that the caller closed are opened on /dev/null. First thing in main.
void open_standard_descriptors();
int on_x_error(Display *display, XErrorEvent *error);
// The connection is lost: the library's message, written at once or not at all; status 1.
[[noreturn]] int on_io_error(Display *display);
// Errors of the kinds in codes (bit 1 << error code) raised by the calls made until
// untrap_x_errors are noted instead of reported; every other error goes to on_x_error. For
// calls that wait for a reply, which brings their errors with it.
void trap_x_errors(unsigned long codes);
// Ends the trap: 1 when an error was noted.
int untrap_x_errors();
Bool is_map_notify_of(Display *display, XEvent *event, XPointer arg);
// mono_mode from the "mono" resource and the cell count of the drawing screen's default
// visual: 2 cells or fewer leave no colour to throb.
int mono_mode_for(int mono, int cells);
// The colormap to allocate a window's colours in: its own, or its screen's default for a
// window without one.
Colormap colormap_of(const XWindowAttributes *attributes);

// "<app_class>: from the Vesperine <version> distribution (<date>.)", cut to size.
void format_version_line(char *line, size_t size);
// "Options include: " and the options, wrapped before column 78, then ".\n".
void print_option_list(FILE *stream, const XrmOptionDescRec *options, int count);
// The usage text on standard error; exits 0 when argument is exactly "-help", else 1.
[[noreturn]] void print_usage(const char *version_line, const char *argument);

// From then on events of the kinds that handle_event ignores are dropped as they are read,
// so that they never fill the queue.
void drop_ignored_events(Display *display);
// Where an event type comes from: the core protocol, or an extension whose first event the
// server gives when the program first uses it.
enum event_source { core_events, randr_events, xfixes_events, source_count };
// The extension's events start at first: from then on they are acted on and filtered too.
void filter_extension_events(Display *display, int source, int first);
// Sends the requests made so far, as XFlush does, keeping the waits' view of the events
// right: what came while it wrote is in the queue.
void flush_requests(Display *display);
// Each returns look_again bits when an event asked for the figure to be repainted, changed
// the surface's being seen, or changed the surface: the caller looks again.
int handle_pending_events(Display *display);
// Acts on events as they arrive until the monotonic clock (monotonic_nanoseconds) reaches
// deadline; returns look_again bits as soon as the caller has to look again, 0 at the
// deadline.
int handle_events_until(Display *display, int64_t deadline);
int handle_event(Display *display, XEvent *event);
// Waits for the MapNotify of window, acting on every other event meanwhile.
void wait_for_map(Display *display, Window window);

// The window of its own's icon: _NET_WM_ICON drawn by hack_draw_icon at 16, 32, 48 and 64
// pixels, and the 32-pixel bitmap for WM_HINTS as pixmap and mask, which it returns
// (shell/icon.cpp).
Pixmap set_window_icon(Display *display, Window window);
// What desktops read of a window of the program's own: _NET_WM_NAME, _NET_WM_PID and
// WM_PROTOCOLS with WM_DELETE_WINDOW and _NET_WM_PING.
void name_own_window(Display *display, Window window, const char *title);

// Monitors and the parts of a window that they show (shell/layout.cpp).
// The active monitors of the root's screen (RandR 1.5, else Xinerama), mirrored ones once;
// how many were put into monitors.
int screen_monitors(Display *display, Window root, XRectangle *monitors, int capacity);
// The parts of window (in root coordinates) that the monitors show, in the window's own
// coordinates; 0 when the window lies within one monitor or within none.
int visible_parts(const XRectangle *monitors, int monitor_count, const XRectangle &window,
                  XRectangle *parts, int capacity);
// The part the next figure goes in: the whole width x height window when there are no
// parts, else one of those with both sides over 100 pixels (any, if none has), chosen with
// one random draw when there are several.
XRectangle choose_part(const XRectangle *parts, int count, unsigned int width, unsigned int height);
// The part of window (whose attributes were just read) for the next figure. The monitors and
// the window's place are read again only after an event said they changed.
XRectangle figure_part(Display *display, Window window, const XWindowAttributes *attributes);
// Takes note of a change of the monitors or of the window's place; 1 for such an event.
int note_layout_event(const XEvent *event);

// Root mode on desktops that do not show the root (shell/desktop.cpp).
// From now on root mode follows what becomes of the root: a compositing manager that starts,
// desktop windows that a window manager lists. drawn is the root or virtual root drawn on.
void watch_root(Display *display, Screen *screen, Window drawn, int dont_clear, const char *title);
// 0 under a compositing manager, on Xwayland and beneath a desktop window.
int root_is_seen(Display *display);
int is_xwayland(Display *display);
// Whether a window of the program's own can be shown beneath the other windows.
int stand_in_can_be_seen(Display *display);
// Maps the window of the program's own that stands in for the root: the root's size, visual
// and colormap, below every other window and above desktop windows, never focused, in no
// taskbar or pager, undecorated, and letting every click through.
Window open_root_stand_in(Display *display);
int stands_in_for_root(Window window);
// Whether changes of the property are of use to root mode (a window manager's list of its
// windows), so that the event filter keeps them.
int root_mode_watches(Atom property);
// Acts on an event about the root's fate; 1 when the drawing moved into the stand-in, which
// then wants its figure.
int note_root_event(Display *display, const XEvent *event);
// The virtual root drawn on went away (its window manager ended or restarted): 1 when window
// was it; the program then draws wherever the root is (take_lost_window).
int note_window_lost(Window window);
// After that: the virtual root looked up again, or the real root, prepared and drawn on from
// now on; 1 when the drawing window changed.
int take_lost_window(Display *display);
// From now on SIGTERM, SIGINT and SIGHUP (unless ignored) end the program only between
// figures and in waits: the root is given back, then the program ends by the same signal.
void hold_stop_signals();
// The signal mask for waits, which lets those signals through; null when none are held.
const sigset_t *signals_let_through();
// Ends the program if such a signal came: one caught in a wait, or with look_pending one
// that waits to be let through.
void act_on_stop_signals(Display *display, int look_pending);

// Whether the drawing window can be seen (shell/sight.cpp).
// From now on whether window (just read into attributes) can be seen is followed: it is
// hidden while unmapped, fully obscured, or (for a window of the program's own, own 1)
// marked hidden by its window manager. The root is always seen.
void watch_sight(Display *display, Window window, const XWindowAttributes *attributes, int own);
int drawing_hidden();
// Takes note of an event about the drawing window's being seen; 1 when that changed.
int note_sight_event(Display *display, const XEvent *event);
// Sleeps without waking, acting on events, while no part of the drawing surface can be seen
// (current_surface); the nanoseconds slept, 0 when it can be seen.
int64_t wait_while_hidden(Display *display);
// The root of the drawing window's screen.
Window drawing_root();
