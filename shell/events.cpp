// Event handling during the run: quit keys and the close request end the program, other
// key and button presses ring the bell, unexpected client messages are reported.
#include "shell/shell.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>

namespace {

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

void handle_pending_events(Display *display) {
  XEvent event;
  while (XPending(display)) {
    XNextEvent(display, &event);
    handle_event(display, &event);
  }
}

void handle_event(Display *display, XEvent *event) {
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
  default:
    break;
  }
}
