// Whether the window drawn in can be seen (desktop/sight.cpp).
#pragma once

#include <X11/Xlib.h>
#include <cstdint>

// Whether the drawing window can be seen (desktop/sight.cpp).
// What the window watched is to the program.
enum sight_window {
  sight_drawn, // the root or a virtual root drawn on, or root mode's stand-in
  sight_own,   // a window of its own, which its window manager may mark hidden
  sight_host,  // a window another program handed over by id, whose children may cover it
};
// From now on whether window (just read into attributes) can be seen is followed: it is
// hidden while unmapped, fully obscured, or (for a window of the program's own) marked hidden
// by its window manager. The root is always seen.
void watch_sight(Display *display, Window window, const XWindowAttributes *attributes,
                 sight_window kind);
bool drawing_hidden();
// Whether the windows above it (or its own children) seem to cover all of it that the
// monitors show: the figures still come then, but nothing wakes between them.
bool drawing_covered();
// Takes note of an event about the drawing window's being seen; true when its being hidden
// changed. What the events meant for its being covered waits for settle_sight.
bool note_sight_event(Display *display, const XEvent *event);
// Once a batch of events: reads the windows they showed first and works out whether it is
// covered; true when that changed.
bool settle_sight(Display *display);
// Whether changes of the property are of use to it (the opacity of the windows above).
bool sight_watches(Atom property);
// The root of the drawing window's screen.
Window drawing_root();
