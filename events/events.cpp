// Event handling during the run: in a window of its own, quit keys and the close request end
// the program and other key and button presses ring the bell; the window manager's pings are
// answered, unexpected client messages for the program's windows are reported, the end of the
// output window ends the program and exposures ask for a repaint; whether the window drawn in
// is seen, the monitors and root mode's desktop are followed. Events are acted on as they
// arrive, also while the hack waits and while the shell waits for the map. One table says which
// events the program acts on and how: the filter that drops the others as Xlib reads them is
// made from it, and so is the handler, so that the two cannot disagree.
#include "events/events.h"

#include "desktop/desktop.h"
#include "resources/resources.h"
#include "surface/surface.h"
#include "support/support.h"
#include "wayland/wayland.h"
#include "xlib/xlib.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
// Last: it defines min and max as macros.
#include <X11/Xlibint.h>

namespace {

// ---- Client messages ---------------------------------------------------------------------

// Any client can send any number of messages: each kind of unknown message is reported
// once, and only so many kinds.
constexpr int reported_kind_limit = 10;
struct message_kind {
  Atom type;
  Atom protocol; // for a window-manager protocol, else None
};
std::array<message_kind, reported_kind_limit> reported_kinds{};
int reported_kind_count = 0;
bool reporting_over = false;

// What clients ask of the window manager with messages sent to the root (EWMH, ICCCM and
// the like), which reach the program too as it watches the root's children: never its
// business, whichever window they name.
bool is_desktop_request(const XClientMessageEvent *message) {
  return std::any_of(std::begin(desktop_requests), std::end(desktop_requests),
                     [&](atom_name request) {
                       return x_atom(request) != None && message->message_type == x_atom(request);
                     });
}

message_kind kind_of(const XClientMessageEvent *message) {
  const Atom protocol =
      message->message_type == x_atom(wm_protocols) ? static_cast<Atom>(message->data.l[0]) : None;
  return {message->message_type, protocol};
}

bool is_protocol(const XClientMessageEvent *message, Atom protocol) {
  return message->message_type == x_atom(wm_protocols) &&
         static_cast<Atom>(message->data.l[0]) == protocol;
}

bool was_reported(message_kind kind) {
  for (int i = 0; i < reported_kind_count; i++)
    if (reported_kinds[static_cast<size_t>(i)].type == kind.type &&
        reported_kinds[static_cast<size_t>(i)].protocol == kind.protocol)
      return true;
  return false;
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

// Kinds of the desktop's own protocols beyond those listed, found as they come and kept
// quiet from then on (so many of them at most).
std::array<Atom, 32> quiet_kinds{};
size_t quiet_kind_count = 0;

bool is_quiet_kind(Atom type) {
  for (size_t i = 0; i < quiet_kind_count; i++)
    if (quiet_kinds[i] == type) return true;
  return false;
}

// Whether the message is of the desktop's protocols (EWMH's, KDE's, ICCCM's), by its name:
// what is sent to the root about a window of the program's cannot be told from what is sent
// to that window, but the program's own messages are the window manager's protocols.
bool of_desktop_protocols(Display *display, const XClientMessageEvent *message) {
  if (message->message_type == x_atom(wm_protocols)) return false;
  trap_x_errors(1ul << BadAtom);
  char *name = XGetAtomName(display, message->message_type);
  untrap_x_errors();
  const bool desktop = name && (strncmp(name, "_NET_", 5) == 0 || strncmp(name, "_KDE_", 5) == 0 ||
                                strncmp(name, "WM_", 3) == 0);
  if (name) XFree(name);
  return desktop;
}

// Kinds reported before, and all after the last line, never get here (message_worth_handling).
void report_unknown_message(Display *display, const XClientMessageEvent *message) {
  const message_kind kind = kind_of(message);
  if (of_desktop_protocols(display, message)) {
    if (quiet_kind_count < quiet_kinds.size()) quiet_kinds[quiet_kind_count++] = kind.type;
    return;
  }
  if (reported_kind_count == reported_kind_limit) {
    report("%s: further unknown ClientMessages are not reported.\n", app_name);
    reporting_over = true;
    return;
  }
  reported_kinds[static_cast<size_t>(reported_kind_count++)] = kind;
  char *type_name = quoted_atom_name(display, message->message_type);
  if (message->message_type != x_atom(wm_protocols)) {
    report("%s: unknown ClientMessage %s received!\n", app_name, type_name);
  } else {
    char *protocol_name = quoted_atom_name(display, kind.protocol);
    report("%s: unknown ClientMessage %s[%s] received!\n", app_name, type_name, protocol_name);
    free(protocol_name);
  }
  free(type_name);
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

// ---- What each event does ----------------------------------------------------------------

// Another client can make up events with XSendEvent and send as many as it likes. Made-up
// events of the kinds that the program acts on (keys, buttons, client messages, a window
// manager's word of a move or a state) are kept only while few of the same type wait in
// the queue, and the bells of made-up presses ring once a batch: a flood neither fills the
// memory nor holds up the figures. Real input and the close request are always kept.
constexpr int made_up_limit = 4;
std::array<int, LASTEvent> made_up_waiting{};
bool made_up_bell = false;

void ring_bell(Display *display, const XEvent *event) {
  if (event->xany.send_event)
    made_up_bell = true;
  else
    XBell(display, 0);
}

int on_key_press(Display *display, XEvent *event) {
  char c = 0;
  XLookupString(&event->xkey, &c, 1, nullptr, nullptr);
  if (c == 'q' || c == 'Q' || c == 3 || c == 27) exit(0);
  ring_bell(display, event);
  return 0;
}

int on_button_press(Display *display, XEvent *event) {
  ring_bell(display, event);
  return 0;
}

int on_client_message(Display *display, XEvent *event) {
  const XClientMessageEvent *message = &event->xclient;
  if (is_protocol(message, x_atom(wm_delete_window))) exit(0);
  if (is_protocol(message, x_atom(net_wm_ping)))
    answer_ping(display, message);
  else
    report_unknown_message(display, message);
  return 0;
}

// The last of a series: the whole exposed area has been cleared by now.
int on_expose(Display *, XEvent *event) {
  return event->xexpose.count == 0 ? look_repaint : 0;
}

// The window the program draws in is gone: for a window of its own or a borrowed one that is
// its end; a virtual root gives way to the root that is there now.
int on_destroy(Display *display, XEvent *event) {
  const Window window = event->xdestroywindow.window;
  if (window != event->xdestroywindow.event)
    return (note_sight_event(display, event) ? look_repaint : 0) |
           (note_root_event(display, event) ? look_surface_changed : 0);
  if (note_window_lost(window)) return look_surface_changed;
  if (window == drawing_window() || window == host_window) exit(0);
  return 0;
}

// A window seen again, or no more, wants to be looked at; so does root mode's stand-in.
int on_seen_or_root(Display *display, XEvent *event) {
  const int sight_changed = note_sight_event(display, event) ? look_repaint : 0;
  return (note_root_event(display, event) ? look_surface_changed : 0) | sight_changed;
}

int on_layout_or_root(Display *display, XEvent *event) {
  note_layout_event(event);
  const int root_changed = note_root_event(display, event) ? look_surface_changed : 0;
  return (note_sight_event(display, event) ? look_repaint : 0) | root_changed;
}

// Xlib's keyboard extension follows a new keymap itself; without it (XKB_DISABLE) the
// program asks for the new one.
int on_mapping(Display *, XEvent *event) {
  XRefreshKeyboardMapping(&event->xmapping);
  return 0;
}

// ---- Which events are kept ---------------------------------------------------------------

bool from_server(const XEvent *event) {
  return !event->xany.send_event;
}

// Made-up events beyond the few of their type already waiting are dropped.
bool few_made_up(const XEvent *event) {
  return !event->xany.send_event ||
         made_up_waiting[static_cast<size_t>(event->type) % LASTEvent] < made_up_limit;
}

bool watched_property(const XEvent *event) {
  return few_made_up(event) &&
         (event->xproperty.atom == x_atom(net_wm_state) ||
          root_mode_watches(event->xproperty.atom) || sight_watches(event->xproperty.atom));
}

// Keys and buttons count only on the window of the program's own in its own-window mode;
// made-up ones sent to the root or to a window handed over by id are dropped.
bool own_input(const XEvent *event) {
  return takes_input(event->xany.window) && few_made_up(event);
}

// Messages count only for the program's own windows: the close request for the window of its
// own, pings and the report of the unknown also for the root's stand-in. What is sent to the
// root (pagers' requests to the window manager) or to a host window is none of its business.
bool message_worth_handling(const XEvent *event) {
  const XClientMessageEvent *message = &event->xclient;
  if (!takes_input(message->window) && !stands_in_for_root(message->window)) return false;
  if (is_protocol(message, x_atom(wm_delete_window))) return takes_input(message->window);
  if (!few_made_up(event) || is_desktop_request(message) || is_quiet_kind(message->message_type))
    return false;
  return is_protocol(message, x_atom(net_wm_ping)) ||
         (!reporting_over && !was_reported(kind_of(message)));
}

struct event_rule {
  event_source source;
  int code;                             // the type, or the extension's event number
  bool (*kept)(const XEvent *);         // whether the filter keeps one
  int (*act)(Display *, XEvent *event); // 1 when the caller is to look again
};

constexpr event_rule rules[] = {
    {core_events, KeyPress, own_input, on_key_press},
    {core_events, ButtonPress, own_input, on_button_press},
    {core_events, ClientMessage, message_worth_handling, on_client_message},
    {core_events, Expose, from_server, on_expose},
    {core_events, DestroyNotify, from_server, on_destroy},
    {core_events, MapNotify, from_server, on_seen_or_root},
    {core_events, UnmapNotify, from_server, on_seen_or_root},
    {core_events, VisibilityNotify, from_server, on_seen_or_root},
    {core_events, PropertyNotify, watched_property, on_seen_or_root},
    // A window manager tells a move of a managed window with a made-up one.
    {core_events, ConfigureNotify, few_made_up, on_layout_or_root},
    {core_events, ReparentNotify, from_server, on_layout_or_root},
    // The stack of the windows that may cover the drawing window.
    {core_events, CreateNotify, from_server, on_seen_or_root},
    {core_events, GravityNotify, from_server, on_seen_or_root},
    {core_events, CirculateNotify, from_server, on_seen_or_root},
    {shape_events, ShapeNotify, from_server, on_seen_or_root},
    {core_events, MappingNotify, from_server, on_mapping},
    {randr_events, RRScreenChangeNotify, from_server, on_layout_or_root},
    {xfixes_events, XFixesSelectionNotify, from_server, on_layout_or_root},
};

// The first event of each source, kept by xlib/ as the rooms start using the extensions.
const int *const first_event = first_events();

const event_rule *rule_for(int type) {
  for (const event_rule &rule : rules)
    if (first_event[rule.source] >= 0 && type == first_event[rule.source] + rule.code) return &rule;
  return nullptr;
}

using event_converter = Bool (*)(Display *, XEvent *, xEvent *);

// Xlib's own conversion of each event type, which the filter runs first.
std::array<event_converter, 128> xlib_converters{};

// Runs as Xlib reads each event off the connection, before it is queued; returning False
// drops it. Xlib reads all that the server has sent before it returns, also inside every
// round trip, so events that are only queued can pile up faster than they are taken.
Bool keep_acted_on(Display *display, XEvent *event, xEvent *wire) {
  const int type = wire->u.u.type & 0x7f;
  if (!xlib_converters[static_cast<size_t>(type)](display, event, wire)) return False;
  const event_rule *rule = rule_for(event->type);
  if (!rule || !rule->kept(event)) return False;
  if (event->xany.send_event) made_up_waiting[static_cast<size_t>(event->type) % LASTEvent]++;
  return True;
}

void filter_type(Display *display, int type) {
  if (type <= 0 || type >= static_cast<int>(xlib_converters.size())) return;
  xlib_converters[static_cast<size_t>(type)] = XESetWireToEvent(display, type, keep_acted_on);
}

// An extension's events, once a room has started using it: filtered too.
void filter_source(Display *display, event_source source, int first) {
  for (const event_rule &rule : rules)
    if (rule.source == source) filter_type(display, first + rule.code);
}

// The most events acted on before the drawing and the stop signals have their turn.
constexpr int drain_batch = 512;

// Acts on the events that Xlib has read already, which takes no input or output of its own.
// What acting on them asked of the server (a bell, a ping's answer, a repaint) goes out at
// once, and what came meanwhile is acted on too; the colour steps' requests stay in the
// buffer until the next step's round trip takes them along, one write a step.
// A flood that refills the queue as fast as it is read ends a drain after a batch: the
// figures keep their time and a stop signal is acted on, whatever another client does.
int drain_events(Display *display) {
  XEvent event;
  int result = 0;
  int left = drain_batch;
  while (XQLength(display) > 0 && left > 0) {
    while (XQLength(display) > 0 && left > 0) {
      XNextEvent(display, &event);
      result |= handle_event(display, &event);
      left--;
    }
    if (made_up_bell) XBell(display, 0);
    made_up_bell = false;
    flush_requests(display);
  }
  result |= settle_sight(display) ? look_repaint : 0;
  result |= settle_root_mode(display);
  // A move that root mode noted is made by the surface, which the caller looks at again.
  return result | (root_move_due() != root_stays ? look_surface_changed : 0);
}

} // namespace

void drop_ignored_events(Display *display) {
  // Generic events travel another way and are never selected.
  for (int type = KeyPress; type < GenericEvent; type++)
    filter_type(display, type);
  install_extension_filter(display, filter_source);
}

int handle_pending_events(Display *display) {
  // XPending reads what the server has sent without a round trip of its own.
  if (display) XPending(display);
  const int result = (display ? drain_events(display) : 0) | wayland_dispatch();
  act_on_stop_signals(display);
  return result;
}

int handle_events_until(Display *display, int64_t deadline) {
  for (;;) {
    // Acted on also when the events want a look again, as they may after every batch.
    const int result = (display ? drain_events(display) : 0) | wayland_dispatch();
    act_on_stop_signals(display);
    if (result) return result;
    // A batch left more waiting: no sleep on the connection, whose data Xlib has read.
    if (display && XQLength(display) > 0) {
      if (monotonic_nanoseconds() >= deadline) return 0;
      continue;
    }
    // A connection that the server has closed reads as input; Xlib then ends the program.
    // The compositor's connection on Wayland is watched beside it (alone without X).
    note_waiting(true);
    const bool input = wait_for_input(display ? ConnectionNumber(display) : -1, deadline,
                                      signals_let_through(), wayland_fd());
    note_waiting(false);
    if (!input) return 0;
    // Reads what has come, leaving the output buffer alone.
    if (display) XEventsQueued(display, QueuedAfterReading);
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
  int &waiting = made_up_waiting[static_cast<size_t>(event->type) % LASTEvent];
  if (event->xany.send_event && waiting > 0) waiting--;
  const event_rule *rule = rule_for(event->type);
  return rule && rule->kept(event) ? rule->act(display, event) : 0;
}
