// Event handling during the run: quit keys and the close request end the program, other
// key and button presses ring the bell, the window manager's pings are answered, unexpected
// client messages are reported, the end of the output window ends the program and
// exposures ask for a repaint; the output window's being seen, the monitors and root mode's
// desktop are followed. Events are acted on as they arrive, also while the hack waits and
// while the shell waits for the map.
#include "shell/shell.h"

#include "support/support.h"

#include <array>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Last: it defines min and max as macros.
#include <X11/Xlibint.h>

namespace {

using event_converter = Bool (*)(Display *, XEvent *, xEvent *);

// Xlib's own conversion of each core event type, which the filter below runs first.
std::array<event_converter, LASTEvent> xlib_converters{};

// Any client can send any number of messages: each kind of unknown message is reported
// once, and only so many kinds.
constexpr int reported_kind_limit = 10;
struct message_kind {
  Atom type;
  Atom protocol; // for a window-manager protocol, else None
};
std::array<message_kind, reported_kind_limit> reported_kinds{};
int reported_kind_count = 0;
int reporting_over = 0;

message_kind kind_of(const XClientMessageEvent *message) {
  const Atom protocol =
      message->message_type == wm_protocols_atom ? static_cast<Atom>(message->data.l[0]) : None;
  return {message->message_type, protocol};
}

int is_protocol(const XClientMessageEvent *message, Atom protocol) {
  return message->message_type == wm_protocols_atom &&
         static_cast<Atom>(message->data.l[0]) == protocol;
}

int is_close_request(const XClientMessageEvent *message) {
  return is_protocol(message, wm_delete_window_atom);
}

int was_reported(message_kind kind) {
  for (int i = 0; i < reported_kind_count; i++)
    if (reported_kinds[static_cast<size_t>(i)].type == kind.type &&
        reported_kinds[static_cast<size_t>(i)].protocol == kind.protocol)
      return 1;
  return 0;
}

int is_worth_handling(const XClientMessageEvent *message) {
  return is_close_request(message) || is_protocol(message, atoms.net_wm_ping) ||
         (!reporting_over && !was_reported(kind_of(message)));
}

int is_acted_on(const XEvent *event) {
  switch (event->type) {
  case KeyPress:
  case ButtonPress:
  case Expose:
  case DestroyNotify:
  case MapNotify:
  case UnmapNotify:
  case VisibilityNotify:
  case ConfigureNotify:
  case ReparentNotify:
    return 1;
  case PropertyNotify:
    return event->xproperty.atom == atoms.net_wm_state || root_mode_watches(event->xproperty.atom);
  case ClientMessage:
    return is_worth_handling(&event->xclient);
  default:
    return 0;
  }
}

// Runs as Xlib reads each event off the connection, before it is queued; returning False
// drops it. Xlib reads all that the server has sent before it returns, also inside every
// round trip, so events that are only queued can pile up faster than they are taken.
Bool keep_acted_on(Display *display, XEvent *event, xEvent *wire) {
  const int type = wire->u.u.type & 0x7f;
  if (!xlib_converters[static_cast<size_t>(type)](display, event, wire)) return False;
  return is_acted_on(event) ? True : False;
}

// Writes a message that another client made the program write: at once or not at all, so
// that standard error that nobody reads cannot stop the program. One write of at most what
// a pipe takes whole (PIPE_BUF), when there is room for it.
__attribute__((format(printf, 1, 2))) void report_without_blocking(const char *format, ...) {
  char line[PIPE_BUF];
  va_list arguments;
  va_start(arguments, format);
  const int length = vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length <= 0) return;
  pollfd output = {STDERR_FILENO, POLLOUT, 0};
  if (poll(&output, 1, 0) != 1 || !(output.revents & POLLOUT)) return;
  const size_t size =
      static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1;
  if (write(STDERR_FILENO, line, size) < 0) return;
}

// The atom's name, quoted for a message (see quoted_text); "(null)" when the server knows
// none. Any client may send a message naming an atom the server does not know: the BadAtom
// that XGetAtomName then draws is the sender's fault, not ours, and must not end the
// program. The caller frees the text.
char *quoted_atom_name(Display *display, Atom atom) {
  trap_x_errors(1ul << BadAtom);
  char *name = XGetAtomName(display, atom);
  untrap_x_errors();
  char *quoted = quoted_text(name);
  if (name) XFree(name);
  return quoted;
}

// The window manager asks whether the program still answers: the message goes back to the
// root, as EWMH says, and out at once (see drain_events).
void answer_ping(Display *display, const XClientMessageEvent *message) {
  XEvent answer;
  answer.xclient = *message;
  answer.xclient.window = drawing_root() != None ? drawing_root() : DefaultRootWindow(display);
  XSendEvent(display, answer.xclient.window, False,
             SubstructureNotifyMask | SubstructureRedirectMask, &answer);
}

void handle_client_message(Display *display, const XClientMessageEvent *message) {
  if (is_close_request(message)) exit(0);
  if (is_protocol(message, atoms.net_wm_ping)) {
    answer_ping(display, message);
    return;
  }
  const message_kind kind = kind_of(message);
  if (reporting_over || was_reported(kind)) return;
  if (reported_kind_count == reported_kind_limit) {
    report_without_blocking("%s: further unknown ClientMessages are not reported.\n", app_name);
    reporting_over = 1;
    return;
  }
  reported_kinds[static_cast<size_t>(reported_kind_count++)] = kind;
  char *type_name = quoted_atom_name(display, message->message_type);
  if (message->message_type != wm_protocols_atom) {
    report_without_blocking("%s: unknown ClientMessage %s received!\n", app_name, type_name);
  } else {
    char *protocol_name = quoted_atom_name(display, kind.protocol);
    report_without_blocking("%s: unknown ClientMessage %s[%s] received!\n", app_name, type_name,
                            protocol_name);
    free(protocol_name);
  }
  free(type_name);
}

} // namespace

void drop_ignored_events(Display *display) {
  // Generic events travel another way and are never selected.
  for (int type = KeyPress; type < GenericEvent; type++)
    xlib_converters[static_cast<size_t>(type)] = XESetWireToEvent(display, type, keep_acted_on);
}

namespace {

// Acts on the events that Xlib has read already, which takes no input or output of its own.
// What acting on them asked of the server (a bell, a ping's answer, a repaint) goes out at
// once; the colour steps' requests stay in the buffer until the next step's round trip takes
// them along, one write a step.
int drain_events(Display *display) {
  XEvent event;
  int result = 0, handled = 0;
  while (XQLength(display) > 0) {
    XNextEvent(display, &event);
    result |= handle_event(display, &event);
    handled = 1;
  }
  if (handled) XFlush(display);
  return result;
}

} // namespace

int handle_pending_events(Display *display) {
  // XPending reads what the server has sent without a round trip of its own.
  XPending(display);
  const int result = drain_events(display);
  act_on_stop_signals(display, 1);
  return result;
}

int handle_events_until(Display *display, int64_t deadline) {
  for (;;) {
    if (const int result = drain_events(display)) return result;
    act_on_stop_signals(display, 0);
    // A connection that the server has closed reads as input; Xlib then ends the program.
    if (!wait_for_input(ConnectionNumber(display), deadline, signals_let_through())) return 0;
    // Reads what has come, leaving the output buffer alone.
    XEventsQueued(display, QueuedAfterReading);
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
  case MapNotify:
  case UnmapNotify:
  case VisibilityNotify:
  case PropertyNotify: {
    // A window seen again, or no more, wants to be looked at.
    const int sight_changed = note_sight_event(display, event);
    return note_root_event(display, event) | sight_changed;
  }
  default:
    note_layout_event(event);
    return note_root_event(display, event);
  }
  return 0;
}
