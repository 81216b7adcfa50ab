// Events: one table says which events the program acts on and how, from which the filter that
// drops the others as Xlib reads them is made, and the handler; the waits for input that the
// hack's waits are made of, which act on events as they arrive.
#pragma once

#include <X11/Xlib.h>
#include <cstdint>

// From then on events of the kinds that handle_event ignores are dropped as they are read,
// so that they never fill the queue; so are those of the extensions that the rooms start
// using (filter_extension_events). The atoms are interned first (intern_atoms).
void drop_ignored_events(Display *display);
// The display is null for a Wayland client of its own, whose compositor's events are the
// only ones.
// Each returns look_again bits (support/support.h) when an event asked for the figure to be
// repainted, changed the surface's being seen, or changed the surface: the caller looks again.
int handle_pending_events(Display *display);
// Acts on events as they arrive until the monotonic clock (monotonic_nanoseconds) reaches
// deadline; returns look_again bits as soon as the caller has to look again, 0 at the
// deadline.
int handle_events_until(Display *display, int64_t deadline);
int handle_event(Display *display, XEvent *event);
// Waits for the MapNotify of window, acting on every other event meanwhile.
void wait_for_map(Display *display, Window window);
