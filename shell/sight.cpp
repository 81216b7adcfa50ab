// Whether any part of the window the program draws in can be seen: not while it is unmapped
// (iconified, by most window managers), marked hidden by its window manager (mutter keeps
// iconified windows mapped), or fully obscured (where the server can tell: a compositor's
// redirected windows are never reported obscured); and the sleep while nothing can be.
#include "shell/shell.h"

#include "support/support.h"

#include <X11/Xatom.h>
#include <cstdint>

namespace {

struct sight_state {
  Window window = None; // the drawing window, None for the root, which is always seen
  Window root = None;
  int own = 0;       // a window of the program's own, whose window manager may mark it hidden
  int unmapped = 0;  // by the server's word
  int minimised = 0; // _NET_WM_STATE holds _NET_WM_STATE_HIDDEN
  int obscured = 0;  // VisibilityNotify said fully obscured
};

sight_state sight;

// Whether the window manager's _NET_WM_STATE of the window holds the hidden state.
int marked_hidden(Display *display, Window window) {
  // More states than any manager sets at once are not looked at.
  constexpr int most = 32;
  long states[most];
  const int count = read_items(display, window, atoms.net_wm_state, XA_ATOM, states, most);
  return has_item(states, count, static_cast<long>(atoms.net_wm_state_hidden));
}

} // namespace

void watch_sight(Display *display, Window window, const XWindowAttributes *attributes, int own) {
  sight = sight_state();
  sight.root = attributes->root;
  if (window == attributes->root) return;
  sight.window = window;
  sight.own = own;
  sight.unmapped = attributes->map_state != IsViewable;
  // Only the changes are told; a window shown when it is first watched is taken as seen.
  if (!(attributes->your_event_mask & VisibilityChangeMask))
    XSelectInput(display, window, attributes->your_event_mask | VisibilityChangeMask);
}

int drawing_hidden() {
  return sight.unmapped || sight.minimised || sight.obscured;
}

int note_sight_event(Display *display, const XEvent *event) {
  // Made-up maps and visibility never get here (see the events table); a made-up word of the
  // state only has the property read again.
  if (sight.window == None || event->xany.window != sight.window) return 0;
  const int hidden = drawing_hidden();
  switch (event->type) {
  case MapNotify:
    sight.unmapped = 0;
    break;
  case UnmapNotify:
    sight.unmapped = 1;
    break;
  case VisibilityNotify:
    sight.obscured = event->xvisibility.state == VisibilityFullyObscured;
    break;
  case PropertyNotify:
    if (sight.own && event->xproperty.atom == atoms.net_wm_state)
      sight.minimised = marked_hidden(display, sight.window);
    break;
  default:
    return 0;
  }
  return drawing_hidden() != hidden;
}

int64_t wait_while_hidden(Display *display) {
  if (!current_surface().hidden) return 0;
  const int64_t begin = monotonic_nanoseconds();
  // Nothing is left waiting in the output buffer meanwhile (a bell, a ping's answer).
  flush_requests(display);
  while (current_surface().hidden)
    handle_events_until(display, no_deadline);
  return monotonic_nanoseconds() - begin;
}

Window drawing_root() {
  return sight.root;
}
