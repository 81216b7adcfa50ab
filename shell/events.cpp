// Event handling during the run: quit keys and the close request end the program, other
// key and button presses ring the bell, unexpected client messages are reported, the end
// of the output window ends the program and exposures ask for a repaint. Events are acted
// on as they arrive, also while the hack waits and while the shell waits for the map.
#include "shell/shell.h"

#include "support/support.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Last: it defines min and max as macros.
#include <X11/Xlibint.h>

namespace {

using event_converter = Bool (*)(Display *, XEvent *, xEvent *);

// Xlib's own conversion of each core event type, which the filter below runs first.
std::array<event_converter, LASTEvent> xlib_converters{};

int is_acted_on(int type) {
  return type == KeyPress || type == ButtonPress || type == ClientMessage || type == Expose ||
         type == DestroyNotify || type == MapNotify;
}

// Runs as Xlib reads each event off the connection, before it is queued; returning False
// drops it. Xlib reads all that the server has sent before it returns, also inside every
// round trip, so events that are only queued can pile up faster than they are taken.
Bool keep_acted_on(Display *display, XEvent *event, xEvent *wire) {
  const int type = wire->u.u.type & 0x7f;
  if (!xlib_converters[static_cast<size_t>(type)](display, event, wire)) return False;
  return is_acted_on(type) ? True : False;
}

// Any client may send a message naming an atom the server does not know. The BadAtom that
// XGetAtomName then draws is the sender's fault, not ours, and must not end the program;
// every other error still goes to the program's handler.
int ignore_unknown_atom(Display *display, XErrorEvent *error) {
  if (error->error_code == BadAtom && error->request_code == X_GetAtomName) return 0;
  return on_x_error(display, error);
}

// The atom's name, or null when the server knows none; the caller releases it with XFree.
char *atom_name(Display *display, Atom atom) {
  XErrorHandler previous = XSetErrorHandler(ignore_unknown_atom);
  char *name = XGetAtomName(display, atom);
  XSetErrorHandler(previous);
  return name;
}

const char *name_or_null_text(const char *name) {
  return name ? name : "(null)";
}

void handle_client_message(Display *display, const XClientMessageEvent *message) {
  if (message->message_type != wm_protocols_atom) {
    char *type_name = atom_name(display, message->message_type);
    fprintf(stderr, "%s: unknown ClientMessage %s received!\n", app_name,
            name_or_null_text(type_name));
    if (type_name) XFree(type_name);
    return;
  }
  const Atom protocol = static_cast<Atom>(message->data.l[0]);
  if (protocol == wm_delete_window_atom) exit(0);
  char *type_name = atom_name(display, message->message_type);
  char *protocol_name = atom_name(display, protocol);
  fprintf(stderr, "%s: unknown ClientMessage %s[%s] received!\n", app_name,
          name_or_null_text(type_name), name_or_null_text(protocol_name));
  if (type_name) XFree(type_name);
  if (protocol_name) XFree(protocol_name);
}

} // namespace

void drop_ignored_events(Display *display) {
  // Generic events travel another way and are never selected.
  for (int type = KeyPress; type < GenericEvent; type++)
    xlib_converters[static_cast<size_t>(type)] = XESetWireToEvent(display, type, keep_acted_on);
}

int handle_pending_events(Display *display) {
  XEvent event;
  int repaint = 0;
  // XPending reads what the server has sent without a round trip of its own.
  while (XPending(display)) {
    XNextEvent(display, &event);
    repaint |= handle_event(display, &event);
  }
  return repaint;
}

int handle_events_until(Display *display, int64_t deadline) {
  for (;;) {
    if (handle_pending_events(display)) return 1;
    // A connection that the server has closed reads as input; Xlib then ends the program.
    if (!wait_for_input(ConnectionNumber(display), deadline)) return 0;
  }
}

void wait_for_map(Display *display, Window window) {
  XEvent event;
  for (;;) {
    XNextEvent(display, &event);
    if (is_map_notify_of(display, &event, reinterpret_cast<XPointer>(window))) return;
    // Nothing is drawn yet, so an exposure has nothing to repaint.
    handle_event(display, &event);
  }
}

int handle_event(Display *display, XEvent *event) {
  // Events that another client made up with XSendEvent neither end the program nor make
  // it draw, except for the keys and client messages that are meant to.
  const int synthetic = event->xany.send_event;
  switch (event->type) {
  case KeyPress: {
    char c = 0;
    XLookupString(&event->xkey, &c, 1, nullptr, nullptr);
    if (c == 'q' || c == 'Q' || c == 3 || c == 27) exit(0);
    XBell(display, 0);
    break;
  }
  case ButtonPress:
    XBell(display, 0);
    break;
  case ClientMessage:
    handle_client_message(display, &event->xclient);
    break;
  case Expose:
    // The last of a series: the whole exposed area has been cleared by now.
    return !synthetic && event->xexpose.count == 0;
  case DestroyNotify:
    // The window the program draws in is gone: for a borrowed window that is its normal end.
    if (!synthetic && event->xdestroywindow.window == event->xdestroywindow.event) exit(0);
    break;
  default:
    break;
  }
  return 0;
}
