// The application shell: start-up, the command line and usage text, the hack contract, the
// output window and its set-up, the X error handler and its traps, the start without an X
// display, and the state that start-up sets for every room.
#pragma once

#include "canvas/canvas.h"
#include "surface/surface.h"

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

// Where the figures go, as the resources choose it.
enum show_mode {
  show_own_window, // a window of the program's own
  show_root,       // "root": the root window, or what stands in for it
  show_window_id,  // "windowID": a window another program handed over
};
// What the resources ask for: read once at start-up (read_settings), with or without an X
// display, and passed on from there; no room looks a resource up after that. The texts are
// kept for the whole run.
struct settings {
  show_mode mode;
  bool dont_clear;  // "dontClearRoot"
  bool mono;        // "mono", before the screen has a say
  Window window_id; // "windowID", 0 for none
  // "nativeWayland": on a Wayland desktop, a Wayland client of its own even where an X display
  // (Xwayland) opens.
  bool native_wayland;
  bool install_colormap; // "installColormap", read for a window of the program's own
  const char *visual;    // "visualID" as written, null when unset: chosen on the screen
  bool delay_given;      // "delay" read as a number, else the hack's default
  int delay;             // seconds between figures
  bool low_power;        // "lowPower"
  // "layer" as written, null when unset: read where the layer surfaces open, which warn of a
  // layer they do not know.
  const char *layer;
  // "output": the monitors that get figures, null when it names none (choose_output_list).
  const char *outputs;
  // The size "geometry" asks for, for a window without an X display (on X the toolkit reads
  // it); within what a compositor and the outputs' layout can hold.
  int width;
  int height;
  // "foreground", "background" and "borderColor" as written, null when unset: allocated in the
  // colormap drawn with (kept_colour_pixel for those kept, once in each colormap).
  const char *foreground;
  const char *background;
  const char *border;
  // Without an X display: "foreground" and "background" as components, parsed once.
  XColor foreground_components;
  XColor background_components;
};

// The hack contract.
extern const char *const hack_class;
extern const char *const hack_defaults[];
extern const XrmOptionDescRec hack_options[];
// Draws on that surface until the program ends.
[[noreturn]] void hack_run(const drawing_surface &surface, const settings &chosen);
// The hack's picture in the square box of that size at (x, y), for the program's icon: the
// picture in ink, its holes in the hole paint.
void hack_draw_icon(const canvas &c, int x, int y, int size);

void merge_option_tables();
// Initialises the toolkit (which parses the command line), sets the shell's globals, installs
// the error handler and the event filter, interns the atoms; the initial top-level widget.
// Null, with argc and argv as they were, when no X display opens.
Widget start_toolkit(int *argc, char **argv);
// The toolkit's message for a display that does not open ("Error: Can't open display: "),
// then status 1.
[[noreturn]] void no_display_opens(int argc, char **argv);
// The settings from the resources, without a request to any server; with x_display false the
// colours as components too. Ends the program with status 1 when a window id is given that
// cannot be read.
settings read_settings(bool x_display);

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
output_window open_own_window(Widget top_level, const settings &chosen, const char *title);
// Clears the window unless "dontClearRoot", waits for a window of its own to be mapped, and
// makes sure all requests are processed.
void prepare_window(const output_window &output, const settings &modes);
Window find_virtual_root(Screen *screen);
// The next lookup asks the server again: the virtual root it found is gone.
void forget_virtual_root();
// Gives window the background pixel (the "background" resource's colour, kept_colour_pixel),
// and clears it with clear.
void set_background(Display *display, Window window, unsigned long background, bool clear);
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
// screen's default when it has none), which the window's background is allocated in.
int take_lost_colormap(Display *display, const settings &chosen, Colormap *colormap);
// Descriptors 0, 1 and 2 that the caller closed are opened on /dev/null. First thing in main.
void open_standard_descriptors();
int on_x_error(Display *display, XErrorEvent *error);
// The connection is lost: the library's message, written at once or not at all; status 1.
[[noreturn]] int on_io_error(Display *display);
// Errors of the kinds in codes (bit 1 << error code) raised by the calls made until
// untrap_x_errors are noted instead of reported; every other error goes to on_x_error. For
// calls that wait for a reply, which brings their errors with it. Traps nest: each untrap
// ends the innermost, and an error is noted by the innermost trap of its kind.
void trap_x_errors(unsigned long codes);
// Ends the trap: 1 when an error was noted.
int untrap_x_errors();
Bool is_map_notify_of(Display *display, XEvent *event, XPointer arg);
// The colormap to allocate a window's colours in: its own, or its screen's default for a
// window without one.
Colormap colormap_of(const XWindowAttributes *attributes);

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
