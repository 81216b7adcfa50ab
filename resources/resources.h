// Resource access: typed lookup of one resource by short name and class, and time intervals.
// Names are prefixed with app_name and classes with app_class; lookups read resource_db.
#pragma once

#include <X11/Xlib.h>

// A new text the caller releases with free, or null when the resource is missing.
char *resource_string(const char *name, const char *class_name);
int resource_boolean(const char *name, const char *class_name);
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

// Seconds, or -1 for a rejected text.
int parse_interval(const char *text, int bare_is_seconds, int silent);
// Seconds; 0 when the resource is missing or invalid, never negative.
int resource_interval(const char *name, const char *class_name, int bare_is_seconds);
int resource_seconds(const char *name, const char *class_name);
int resource_minutes(const char *name, const char *class_name);
