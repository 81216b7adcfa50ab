// The application shell: start-up, the command line and usage text, the output window and
// its set-up, the X error handler's policy, the start without an X display, and the state
// that start-up sets for every room.
#pragma once

#include "canvas/canvas.h"
#include "resources/resources.h"
#include "surface/surface.h"
#include "xlib/xlib.h"

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <cstddef>
#include <cstdint>
#include <csignal>
#include <cstdio>

// Set once during start-up and only read afterwards.

extern XrmOptionDescRec *merged_options;
extern int merged_option_count;
extern char **merged_defaults;

// The default size of a window of the program's own, which the toolkit reads.
inline constexpr char default_geometry_line[] = "*geometry:\t\t600x480";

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
// Descriptors 0, 1 and 2 that the caller closed are opened on /dev/null. First thing in main.
void open_standard_descriptors();
int on_x_error(Display *display, XErrorEvent *error);
// The connection is lost: the library's message, written at once or not at all; status 1.
[[noreturn]] int on_io_error(Display *display);

// "<app_class>: from the Vesperine <version> distribution (<date>.)", cut to size.
void format_version_line(char *line, size_t size);
// "Options include: " and the options, wrapped before column 78, then ".\n".
void print_option_list(FILE *stream, const XrmOptionDescRec *options, int count);
// The usage text on standard error; exits 0 when argument is exactly "-help", else 1.
[[noreturn]] void print_usage(const char *version_line, const char *argument);
