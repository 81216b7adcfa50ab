// The monitors the figures go on, chosen by the "output" list, and the part of the window
// drawn in for the next figure (desktop/monitors.cpp).
#pragma once

#include <X11/Xlib.h>
#include <cstddef>
#include <cstdint>

// Monitors and the parts of a window that they show (desktop/monitors.cpp).
// The active monitors of the root's screen (RandR 1.5, else Xinerama), mirrored ones once;
// how many were put into monitors.
int screen_monitors(Display *display, Window root, XRectangle *monitors, int capacity);
// The parts of window (in root coordinates) that the monitors show, in the window's own
// coordinates; 0 when the window lies within one monitor or within none.
int visible_parts(const XRectangle *monitors, int monitor_count, const XRectangle &window,
                  XRectangle *parts, int capacity);
// The part of window (whose attributes were just read) for the next figure. The monitors and
// the window's place are read again only after an event said they changed.
XRectangle figure_part(Display *display, Window window, const XWindowAttributes *attributes);
// Takes note of a change of the monitors or of the window's place; true for such an event.
bool note_layout_event(const XEvent *event);
// The monitors of the root's screen that get figures, as last read, read again only after
// they changed: those that the "output" resource names, or all when it names none of them
// (or is unset or empty).
const XRectangle *known_monitors(Display *display, Window root, int *count);
// The "output" list of the monitors that get figures: names separated by commas or blanks.
// From start-up on the monitors are chosen by list (the settings', kept for the whole run);
// null: every monitor gets figures.
void choose_output_list(const char *list);
