// Whether the window drawn in can be seen (desktop/sight.cpp).
#pragma once

#include <X11/Xlib.h>
#include <cstdint>

// Whether the drawing window can be seen (desktop/sight.cpp).
// From now on whether window (just read into attributes) can be seen is followed: it is
// hidden while unmapped, fully obscured, or (for a window of the program's own, own 1)
// marked hidden by its window manager. The root is always seen.
void watch_sight(Display *display, Window window, const XWindowAttributes *attributes, int own);
int drawing_hidden();
// Whether the windows above it (or its own children) seem to cover all of it that the
// monitors show: the figures still come then, but nothing wakes between them.
int drawing_covered();
// Takes note of an event about the drawing window's being seen; 1 when its being hidden
// changed. What the events meant for its being covered waits for settle_sight.
int note_sight_event(Display *display, const XEvent *event);
// Once a batch of events: reads the windows they showed first and works out whether it is
// covered; look_repaint when that changed.
int settle_sight(Display *display);
// Whether changes of the property are of use to it (the opacity of the windows above).
int sight_watches(Atom property);
// Sleeps without waking, acting on events, while no part of the drawing surface can be seen
// (current_surface); the nanoseconds slept, 0 when it can be seen.
int64_t wait_while_hidden(Display *display);
// The root of the drawing window's screen.
Window drawing_root();
