// Resource access: typed lookup of one resource by short name and class, and time intervals.
// Names are prefixed with app_name and classes with app_class; lookups read resource_db.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>

// A new text the caller releases with free, or null when the resource is missing.
char *resource_string(const char *name, const char *class_name);
int resource_boolean(const char *name, const char *class_name);
// 1 when text is one of the six words of a boolean resource (trailing blanks and case aside),
// its value in *value; 0, with nothing said, when it is not.
int boolean_word(const char *text, bool *value);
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
// them (a name of the X colour database, "#rgb", "rgb:r/g/b", "rgbi:r/g/b"); 0 with *colour
// left alone when the text is none of those.
int parse_colour_text(const char *text, XColor *colour);
// The resource's colour read that way, with the same message as resource_pixel for a value
// that is no colour; black (for a class ending in "Background") or white without one.
XColor resource_colour(const char *name, const char *class_name);
// The same for text, a colour resource's value as read (null when it is unset).
XColor colour_components(const char *text, const char *class_name);

// Seconds, or -1 for a rejected text.
int parse_interval(const char *text, int bare_is_seconds, int silent);
// Seconds; 0 when the resource is missing or invalid, never negative.
int resource_interval(const char *name, const char *class_name, int bare_is_seconds);
int resource_seconds(const char *name, const char *class_name);
int resource_minutes(const char *name, const char *class_name);
