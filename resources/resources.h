// Resource access: the program's name, class and resource database, typed lookup of one
// resource by short name and class, time intervals, the resources read without an X display,
// and the settings record filled from them. Names are prefixed with app_name and classes
// with app_class; lookups read resource_db.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <cstddef>
#include <cstdint>

// The program's name and class and its resource database (resources/identity.cpp): set once
// during start-up, by the toolkit or without a display, and only read afterwards.
extern const char *app_name;
extern const char *app_class;
extern XrmDatabase resource_db;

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

// Xlib's option record has non-const text fields, though it never writes through them.
constexpr char *option_text(const char *literal) {
  return const_cast<char *>(literal);
}

// Where the figures go (resources/outputs.cpp): the same choice for X's monitors and
// Wayland's outputs.
// The part the next figure goes in: the whole width x height window when there are no
// parts, else one of those with both sides over 100 pixels (any, if none has), chosen with
// one random draw when there are several.
XRectangle choose_part(const XRectangle *parts, int count, unsigned int width, unsigned int height);
// The next name from *at on: its length (0 at the end), its start in *name; *at moves past it.
size_t next_output_name(const char **at, const char **name);
// Which of count monitors, by their names (null: unnamed), get figures: chosen[i] for
// names[i]; those that list names, or every one when list is null, holds no name or names
// none of them. The same choice serves X's RandR monitors and Wayland's outputs. Returns the
// names of list (bit i for the i-th, of the first 32) that no monitor has, each once.
uint32_t choose_outputs(const char *list, const char *const *names, int count, bool *chosen);
// Says on standard error that no monitor has the name, for each of list's names whose bit is
// in missing and not yet in *said, and adds it there: each name is said once.
void tell_missing_outputs(const char *list, uint32_t missing, uint32_t *said);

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

// A new text the caller releases with free, or null when the resource is missing.
char *resource_string(const char *name, const char *class_name);
bool resource_boolean(const char *name, const char *class_name);
// True when text is one of the six words of a boolean resource (trailing blanks and case aside),
// its value in *value; false, with nothing said, when it is not.
bool boolean_word(const char *text, bool *value);
// For other hacks; this program does not call it.
int resource_integer(const char *name, const char *class_name);
// As resource_integer, but tells the cases apart: 1 when the value was read into *value,
// 0 when the resource is missing, -1 when it is not a number (after the message); *value
// is left alone unless read.
int resource_integer_read(const char *name, const char *class_name, int *value);
// For other hacks, as are the time intervals below.
double resource_float(const char *name, const char *class_name);
// A pixel of colormap, a colormap of screen: the colour allocated there, or the screen's
// black (for a class ending in "Background") or white.
unsigned long resource_pixel(const char *name, const char *class_name, Screen *screen,
                             Colormap colormap);
// As resource_pixel; *allocated becomes 1 when the pixel was allocated in the colormap
// (and may be freed by the caller), 0 when it is the black or white fallback.
unsigned long resource_pixel_allocated(const char *name, const char *class_name, Screen *screen,
                                       Colormap colormap, int *allocated);
// The same for text, a colour resource's value as read (null when it is unset).
unsigned long colour_pixel_allocated(const char *text, const char *class_name, Screen *screen,
                                     Colormap colormap, int *allocated);
// As colour_pixel_allocated, for a text kept for the whole run (the settings'): allocated once
// in each colormap, so that a text that is no colour is said once; the same pixel after that.
unsigned long kept_colour_pixel(const char *text, const char *class_name, Screen *screen,
                                Colormap colormap);
// The colormap is gone: its pixels are allocated again if it is met again.
void forget_colour_pixels(Colormap colormap);

// The resources as the X Toolkit merges them for a display, for a program with no X display:
// the application defaults file of the class (else the fallback lines), the user's own
// application defaults, ~/.Xresources (else ~/.Xdefaults) in place of the server's
// RESOURCE_MANAGER, XENVIRONMENT (else ~/.Xdefaults-HOST), then the command line's database,
// which is taken over.
XrmDatabase database_without_display(const char *class_name, char **fallback_lines,
                                     XrmDatabase command_line);
// Colours without an X server: the colour's components from text as the server would give
// them (a name of the X colour database, "#rgb", "rgb:r/g/b", "rgbi:r/g/b"); false with *colour
// left alone when the text is none of those.
bool parse_colour_text(const char *text, XColor *colour);
// The resource's colour read that way, with the same message as resource_pixel for a value
// that is no colour; black (for a class ending in "Background") or white without one.
XColor resource_colour(const char *name, const char *class_name);
// The same for text, a colour resource's value as read (null when it is unset).
XColor colour_components(const char *text, const char *class_name);

// Seconds, or -1 for a rejected text.
int parse_interval(const char *text, bool bare_is_seconds, bool silent);
// Seconds; 0 when the resource is missing or invalid, never negative.
int resource_interval(const char *name, const char *class_name, bool bare_is_seconds);
int resource_seconds(const char *name, const char *class_name);
int resource_minutes(const char *name, const char *class_name);
