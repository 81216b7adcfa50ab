// Wayland desktops: in root mode, where the X display is Xwayland (or there is none) and the
// compositor offers layer surfaces, the figures go onto a surface of the program's own on each
// output, behind the windows, instead of onto an X root that nobody sees; without an X display
// the window of its own is a Wayland window. The Wayland code itself (the other files of
// wayland/, which share wayland/module.h) is a module of its own, which wayland_open and
// wayland_open_window load (wayland/loader.cpp) only when it is wanted, so that the X modes
// never load the Wayland library; the two sides call each other through the tables below.
#pragma once

#include "canvas/canvas.h"

#include <X11/Xlib.h>
#include <cstdint>

// Loads the module and connects to the session's compositor ($WAYLAND_DISPLAY, else
// "wayland-0", in $XDG_RUNTIME_DIR): true when it offers layer surfaces, and the connection is
// kept; false with nothing kept when the module cannot be loaded, there is no compositor to
// connect to or it offers none, and the reason in wayland_failure.
bool wayland_open();
// Why the last wayland_open gave false: one line without the program's name or a newline.
const char *wayland_failure();
// A surface on each output, in the background layer with background 1 else in the bottom
// one, filled with the colour (an opaque buffer pixel, argb_pixel), or with dont_clear
// transparent around the figures;
// waits until the compositor has sized them. With outputs (the settings' "output" list)
// only the outputs it names get a surface, unless it names none of them: then every one, as
// without it; outputs that come later are chosen by their names too.
void wayland_start(Display *display, bool background, uint32_t colour, bool dont_clear,
                   const char *outputs);
// The connection's descriptor for the waits; -1 when there is none.
int wayland_fd();
// Sends what was asked, then reads and acts on what the compositor sent without waiting:
// look_again bits (support/support.h) when the figure wants painting again (a surface may be
// drawn on again) or the outputs changed. A lost connection ends the program with status 1.
int wayland_dispatch();
// Whether any output can be drawn on.
bool wayland_has_outputs();
// The part (an output, in logical pixels, placed by the outputs' layout) that the next figure
// goes in, chosen among the outputs as among monitors; false when there is no output.
bool wayland_part(XRectangle *part);
// The figure on show, in the box of side size at (x, y) of the outputs' layout, goes.
void wayland_clear(int x, int y, unsigned int size);
// Where that box lies in the pixels of the canvas of the output chosen last (whose scale may
// be above 1).
void wayland_box(int *x, int *y, int *size);
// The buffer of the output chosen last, with the shade as ink and the background for the
// holes; a canvas that takes nothing while the compositor holds the output's buffers or has
// not yet shown the last one (the figure is then painted when it has).
canvas wayland_canvas(const XColor &shade);
// Shows what was drawn. With sync, once the output's last frame is still on its way, the
// figure is owed: at most one figure a frame, and wayland_takes_figure says when the next can
// come.
void wayland_show(Display *display, bool sync);
// Whether the next figure can come: true unless the one the last wayland_show(display, true) owed
// waits for an output (the window) to take one. Meanwhile the caller acts on events; a frame
// or a release that may end the wait ends the wait for events with look_surface_ready
// (events/events.h), which no other wait sees.
bool wayland_takes_figure();
// Without an X display the calls take a null display, and the window of the program's own is
// a Wayland window (wayland/toplevel.cpp): wayland_open_window connects as wayland_open does,
// true when the compositor offers such windows (xdg-shell), else false with the reason in
// wayland_failure; wayland_start_window opens it with
// the title, of that size in logical pixels unless the compositor says otherwise, filled with
// the colour, and waits until it is sized. From then on the calls above act on that window,
// whose one part is the whole of it. Its keys q, Q, Escape and Control-C and its close
// request end the program with status 0.
bool wayland_open_window();
void wayland_start_window(const char *title, int width, int height, uint32_t colour);

// What the program hands the module, which is linked to none of the program: the state the
// two share (its name, its random numbers) must be the program's own; the waits are the
// program's too, and the module never calls them. An entry changes only with the version
// raised; the module refuses a table of another version.
constexpr int program_calls_version = 3;
struct program_calls {
  int version; // program_calls_version
  const char *app_name;
  XRectangle (*choose_part)(const XRectangle *parts, int count, unsigned int width,
                            unsigned int height);
  __attribute__((format(printf, 1, 2))) void (*report)(const char *format, ...);
  int64_t (*monotonic_nanoseconds)();
  canvas (*pixel_canvas)(uint32_t *pixels, int width, int height, int stride, uint32_t ink,
                         uint32_t hole);
  uint32_t (*argb_pixel)(const XColor &colour);
  // Since 2: the outputs chosen by name, and the names no output has said once
  // (desktop/desktop.h).
  uint32_t (*choose_outputs)(const char *list, const char *const *names, int count, bool *chosen);
  void (*tell_missing_outputs)(const char *list, uint32_t missing, uint32_t *said);
};

// What the module offers, in the order of the calls above (wayland_open first); extended as
// the program's table is, and refused by the program when of another version.
constexpr int wayland_calls_version = 4;
struct wayland_calls {
  int version;                             // wayland_calls_version
  int (*open)(char *failure, size_t size); // the reason, when it gives 0
  void (*start)(Display *display, int background, uint32_t colour, int dont_clear);
  int (*fd)();
  int (*dispatch)();
  int (*has_outputs)();
  int (*part)(XRectangle *part);
  void (*clear)(int x, int y, unsigned int size);
  void (*box)(int *x, int *y, int *size);
  canvas (*canvas_of)(const XColor &shade);
  void (*show)(Display *display, int sync);
  // Since 2.
  int (*open_window)(char *failure, size_t size); // the reason, when it gives 0
  void (*start_window)(const char *title, int width, int height, uint32_t colour);
  // Since 3: the "output" list (null for every output), kept by the module, before start.
  void (*name_outputs)(const char *list);
  // Since 4.
  bool (*takes_figure)();
};
// The module's one entry, looked up by this name: takes the program's calls (kept for as long
// as the module is loaded) and gives the module's, or null for a program table of another
// version.
extern "C" const wayland_calls *zelvan_wayland_module(const program_calls *table);
constexpr char wayland_module_entry[] = "zelvan_wayland_module";
