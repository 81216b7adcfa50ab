// Support library: random numbers, RGB/HSV conversion, spline curves, microsecond delays, the
// monotonic clock and the wait for input, messages and message escaping, and the bits that
// event handlers return. The declarations
// for other hacks, which this program does not call, are marked so.
#pragma once

#include <X11/Xlib.h>
#include <csignal>
#include <cstddef>
#include <cstdint>

// What the event handlers, the desktop's and Wayland's among them, return: 0, or these bits
// for the caller to look again.
enum look_again {
  look_repaint = 1,         // the figure on show wants painting again, or being seen changed
  look_surface_changed = 2, // another surface (window, outputs): the figure goes to it
  look_surface_ready = 4,   // only while the hack waits for it: the surface may take a figure
};

// The process-wide additive generator.
extern uint32_t rand_state[55];
extern int rand_write_index;
extern int rand_lag_index;
// 0 asks for a seed from the time of day and the process id (clock_seed).
void rand_seed(uint32_t seed);
// The seed of a process with that id at that time of day: processes started in the same
// microsecond still differ.
uint32_t clock_seed(long seconds, long microseconds, long process_id);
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

// The closed curve through the record's control points, into its point buffer.
void spline_closed(Spline *spline);
[[noreturn]] void out_of_memory();
// For other hacks: records of their own and open curves.
Spline *spline_new(uint32_t count);
void spline_open(Spline *spline);
void spline_polygon(Spline *spline);
void spline_append(Spline *dst, const Spline *src);
void spline_bounds(const Spline *spline, XRectangle *rect);
void spline_free(Spline *spline);

// For other hacks: a plain sub-second sleep, and the whole seconds and microseconds it waits.
void split_microseconds(uint32_t count, long *seconds, long *microseconds);
void sleep_microseconds(uint32_t count);

// Nanoseconds on the monotonic clock, which setting the time of day leaves alone.
int64_t monotonic_nanoseconds();
// A deadline that never comes: a wait that only input ends.
constexpr int64_t no_deadline = INT64_MAX;
// Waits until the descriptor has input (or has hung up) or the monotonic clock reaches
// deadline: true for input, false at the deadline, at once when it has passed. With mask, the
// signal mask while it waits (ppoll's), a signal it lets through also ends the wait with true.
// Input on other_fd, unless it is -1, ends it too.
bool wait_for_input(int fd, int64_t deadline, const sigset_t *mask, int other_fd = -1);

// Messages on standard error, written at once or not at all (support/report.cpp): a text of
// up to PIPE_BUF bytes, or one formatted as printf does.
void report_text(const char *text, size_t length);
__attribute__((format(printf, 1, 2))) void report(const char *format, ...);

// A new text (the caller frees it) that quotes text safely in a one-line message: control
// bytes, DEL, C1 controls and bytes that are not valid UTF-8 become a backslash and three
// octal digits, anything else stays; a text of more than 256 bytes is cut between
// characters within its first 256 and ends in "...". A null text gives "(null)".
char *quoted_text(const char *text);

// The pieces the value parsers share. Blanks are those that a scanf whitespace directive
// skips in the C locale.
bool is_scan_blank(char c);
const char *skip_blanks(const char *text);
// Nothing but blanks up to the terminator.
bool only_blanks(const char *text);
// The first length bytes of source with A to Z lower-cased, into target and terminated
// there; target may be source.
void lower_case_copy(char *target, const char *source, size_t length);
// Unsigned digits of base 10 or 16 at *text, at most max_digits of them (0: any number),
// whose value does not pass limit: true with *value set and *text moved past them; false when
// there is no digit or the value passes limit.
bool scan_digits(const char **text, int base, int max_digits, uint64_t limit, uint64_t *value);
