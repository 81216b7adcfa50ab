// Support library: random numbers, RGB/HSV conversion, spline curves, microsecond delays and
// message escaping.
//
// Operations: rand_seed, rand_next; rgb_from_hsv, hsv_from_rgb; spline_new, spline_closed,
// spline_open, spline_polygon, spline_append, spline_bounds, spline_free, out_of_memory;
// split_microseconds, sleep_microseconds; quoted_text.
#pragma once

#include <X11/Xlib.h>
#include <cstdint>
#include <sys/time.h>

// The process-wide additive generator.
extern uint32_t rand_state[55];
extern int rand_write_index;
extern int rand_lag_index;
// 0 asks for a seed from the time of day and the process id.
void rand_seed(uint32_t seed);
uint32_t rand_next();

// 16-bit intensities; hue in whole degrees, saturation and value from 0 to 1.
void rgb_from_hsv(int hue, double saturation, double value, unsigned short *red,
                  unsigned short *green, unsigned short *blue);
void hsv_from_rgb(unsigned short red, unsigned short green, unsigned short blue, int *hue,
                  double *saturation, double *value);

// Control points and the outline computed from them.
struct Spline {
  uint32_t ctrl_count;
  double *ctrl_x;
  double *ctrl_y;
  uint32_t out_count;
  XPoint *out_points;
  uint32_t out_capacity;
};

Spline *spline_new(uint32_t count);
void spline_closed(Spline *spline);
void spline_open(Spline *spline);
void spline_polygon(Spline *spline);
void spline_append(Spline *dst, const Spline *src);
void spline_bounds(const Spline *spline, XRectangle *rect);
void spline_free(Spline *spline);
[[noreturn]] void out_of_memory();

// The timeout that sleep_microseconds waits for.
timeval split_microseconds(uint32_t count);
void sleep_microseconds(uint32_t count);

// A new text (the caller frees it) that quotes text safely in a one-line message: control
// bytes, DEL, C1 controls and bytes that are not valid UTF-8 become a backslash and three
// octal digits, anything else stays; a text of more than 256 bytes is cut between
// characters within its first 256 and ends in "...". A null text gives "(null)".
char *quoted_text(const char *text);
