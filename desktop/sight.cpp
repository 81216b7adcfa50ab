// Whether any part of the window the program draws in can be seen. Surely not while it is
// unmapped (iconified, by most window managers), marked hidden by its window manager (mutter
// keeps iconified windows mapped) or fully obscured as the server says (it cannot under a
// compositor, whose redirected windows are never obscured): then the program sleeps. Likely
// not while the windows above it, as the program mirrors their stack, cover what the monitors
// show of it: then the figures still come, but the throb between them rests.
// The stack is read once and then followed through the events the server sends as it changes
// (its mirror: desktop/window_stack.cpp); the events are only noted as they come, and what they
// changed is worked out once a batch (desktop/covered_area.cpp).
#include "desktop/desktop.h"

#include "desktop/covered_area.h"
#include "desktop/window_stack.h"
#include "resources/resources.h"

#include "support/support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/shape.h>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

// Deeper nesting than any window manager's frames: the drawing window is then taken to lie
// at its top-level's corner.
constexpr int most_links = 16;

// The longest a window seen mapped waits to be read while events keep coming.
constexpr int64_t most_unread = 100 * int64_t{1000000};

// A window between the drawing window and its top-level (the drawing window first): where it
// lies in its parent, which adds up to where the drawing window lies in the top-level.
struct link {
  Window window = None;
  int x = 0, y = 0, border = 0;
};

// Whether the server says the window is obscured.
enum visibility_word : int {
  not_told = -1,
  unobscured = VisibilityUnobscured,
  partly_obscured = VisibilityPartiallyObscured,
  fully_obscured = VisibilityFullyObscured,
};

struct sight_state {
  Display *display = nullptr;
  Window window = None; // the drawing window, None for none watched
  Window root = None;
  Window top = None;       // the root's child that holds it; None when it is the root
  bool own = false;        // a window of the program's own, whose window manager may mark it hidden
  bool unmapped = false;   // by the server's word
  bool minimised = false;  // _NET_WM_STATE holds _NET_WM_STATE_HIDDEN
  bool composited = false; // a compositing manager owns its selection
  bool covered = false;    // the windows above it seem to cover what the monitors show of it
  bool changed = false;    // since covered was worked out
  // The server's last word of it (VisibilityNotify).
  visibility_word visibility = not_told;
  // From the drawing window up to the top-level, that one left out.
  std::array<link, most_links> chain;
  int links = 0;
  unsigned int width = 0, height = 0; // the drawing window's size
  int shape_event_base = -1;
  int fixes_event_base = -1;
  Atom opacity = None;
  Atom compositor_selection = None;
};

sight_state sight;
// Kept apart from the rest, which is set anew for each window watched.
window_stack_room room;
window_stack stack = [] {
  window_stack mirrored;
  mirrored.room = &room;
  return mirrored;
}();

stack_list *children_of(Window parent) {
  if (parent == sight.root) return &stack.root_children;
  if (parent == sight.window && sight.window != sight.root && !sight.own)
    return &stack.own_children;
  return nullptr;
}

// Whether the window manager's _NET_WM_STATE of the window holds the hidden state.
bool marked_hidden(Display *display, Window window) {
  // More states than any manager sets at once are not looked at.
  constexpr int most = 32;
  long states[most];
  const int count = read_items(display, window, x_atom(net_wm_state), XA_ATOM, states, most);
  return has_item(states, count, static_cast<long>(x_atom(net_wm_state_hidden)));
}

// What decides whether the windows cover: read once, when each is first seen mapped, and
// again when its shape or opacity changes; for all of them at once, the requests sent
// together and their replies taken after, so that the batch costs one or two round trips
// however many there are. Windows of other clients may be gone by then: their errors come
// with the replies, and they cover nothing.
void read_covers(Display *display, cover *const *covers, int count) {
  constexpr int most = 256;
  xcb_connection_t *connection = XGetXCBConnection(display);
  const bool shapes = sight.shape_event_base >= 0;
  for (int first = 0; first < count; first += most) {
    const int n = count - first < most ? count - first : most;
    xcb_void_cookie_t selected[most], shape_selected[most];
    xcb_get_window_attributes_cookie_t attributes[most];
    xcb_get_geometry_cookie_t geometry[most];
    xcb_get_property_cookie_t opacity[most];
    xcb_shape_query_extents_cookie_t extents[most];
    xcb_shape_get_rectangles_cookie_t rectangles[most];
    bool shaped[most] = {}, selects[most] = {};
    for (int i = 0; i < n; i++) {
      const cover &c = *covers[first + i];
      const xcb_window_t window = static_cast<xcb_window_t>(c.window);
      // Its opacity and shape may change; the drawing window's own top-level is none of this.
      const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
      selects[i] = !c.known;
      if (selects[i]) {
        selected[i] = c.window == sight.top ? xcb_no_operation_checked(connection)
                                            : xcb_change_window_attributes_checked(
                                                  connection, window, XCB_CW_EVENT_MASK, &mask);
        shape_selected[i] = shapes ? xcb_shape_select_input_checked(connection, window, 1)
                                   : xcb_no_operation_checked(connection);
      }
      attributes[i] = xcb_get_window_attributes(connection, window);
      geometry[i] = xcb_get_geometry(connection, window);
      opacity[i] = xcb_get_property(connection, 0, window, static_cast<xcb_atom_t>(sight.opacity),
                                    XCB_ATOM_CARDINAL, 0, 1);
      if (shapes) extents[i] = xcb_shape_query_extents(connection, window);
    }
    for (int i = 0; i < n; i++) {
      cover &c = *covers[first + i];
      c.known = true;
      c.opaque = false;
      forget_shape(&c);
      // Errors passed back are only freed: without a place for them they would be events.
      xcb_generic_error_t *errors[4] = {};
      xcb_get_window_attributes_reply_t *a =
          xcb_get_window_attributes_reply(connection, attributes[i], &errors[0]);
      xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(connection, geometry[i], &errors[1]);
      xcb_get_property_reply_t *o = xcb_get_property_reply(connection, opacity[i], &errors[2]);
      xcb_shape_query_extents_reply_t *e =
          shapes ? xcb_shape_query_extents_reply(connection, extents[i], &errors[3]) : nullptr;
      for (xcb_generic_error_t *error : errors)
        free(error);
      // Checked after the replies of the requests that follow them, which tell that they are
      // done without a round trip of their own.
      if (selects[i]) {
        free(xcb_request_check(connection, selected[i]));
        free(xcb_request_check(connection, shape_selected[i]));
      }
      if (a && g && (!shapes || e)) {
        c.x = g->x;
        c.y = g->y;
        c.border = g->border_width;
        c.width = static_cast<unsigned int>(g->width + 2 * g->border_width);
        c.height = static_cast<unsigned int>(g->height + 2 * g->border_width);
        c.mapped = a->map_state != XCB_MAP_STATE_UNMAPPED;
        // _NET_WM_WINDOW_OPACITY: full is 0xffffffff; compositors show anything less
        // translucent.
        const bool faint = o && o->type == XCB_ATOM_CARDINAL && o->format == 32 &&
                           xcb_get_property_value_length(o) >= 4 &&
                           *static_cast<const uint32_t *>(xcb_get_property_value(o)) != 0xffffffffu;
        c.opaque = a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && g->depth != 32 && !faint;
        shaped[i] = c.opaque && e && e->bounding_shaped;
      }
      free(a);
      free(g);
      free(o);
      free(e);
      if (shaped[i])
        rectangles[i] = xcb_shape_get_rectangles(connection, static_cast<xcb_window_t>(c.window),
                                                 XCB_SHAPE_SK_BOUNDING);
    }
    for (int i = 0; i < n; i++) {
      if (!shaped[i]) continue;
      cover &c = *covers[first + i];
      xcb_generic_error_t *error = nullptr;
      xcb_shape_get_rectangles_reply_t *r =
          xcb_shape_get_rectangles_reply(connection, rectangles[i], &error);
      free(error);
      if (!r) {
        c.opaque = false;
        continue;
      }
      // A shape of no rectangle covers nothing, as any shape covers only where it is.
      c.shape = XCreateRegion();
      const xcb_rectangle_t *parts = xcb_shape_get_rectangles_rectangles(r);
      for (int j = 0; j < xcb_shape_get_rectangles_rectangles_length(r); j++) {
        XRectangle part = {parts[j].x, parts[j].y, parts[j].width, parts[j].height};
        XUnionRectWithRegion(&part, c.shape, c.shape);
      }
      free(r);
    }
  }
}

// Reads the windows that the batch's events left to be read: those first seen mapped are
// looked for among their parent's children, once a batch for them all, and only those listed
// are read. The compositor's overlay window, in which it shows every window, is told as it is
// made and mapped on the root (by a compositor that starts later) but never listed: it hides
// nothing.
void read_pending(Display *display) {
  if (stack.pending_count == 0) return;
  for (Window parent : {sight.root, sight.window}) {
    if (!pending_unlisted(stack, parent)) continue;
    Window *children = nullptr, grandparent = None;
    unsigned int count = 0;
    query_children(display, parent, &children, &count, &grandparent);
    note_listed(stack, parent, children, count);
    if (children) XFree(children);
  }
  // Reading may bring more events, but none are acted on meanwhile: the list stays as it is.
  const int count = take_pending(stack, room.reading);
  read_covers(display, room.reading, count);
  // Xlib counts only its own requests: a round trip of its own catches up with those sent
  // through XCB, and takes the events that came meanwhile into Xlib's queue, where the waits
  // look before they sleep.
  if (count > 0) XSync(display, False);
}

// The children of the list's parent as the server stacks them; the mapped ones read.
void read_children(Display *display, stack_list *list) {
  Window *children = nullptr, grandparent = None;
  unsigned int count = 0;
  query_children(display, list->parent, &children, &count, &grandparent);
  take_children(stack, list, children, count);
  if (children) XFree(children);
  read_pending(display);
}

// The windows from the drawing window up to the child of the root that holds it, and where
// each lies in its parent; each is watched as it moves.
void read_chain(Display *display) {
  sight.links = 0;
  sight.top = None;
  if (sight.window == sight.root) return;
  Window current = sight.window;
  for (;;) {
    Window *children = nullptr, parent = None;
    unsigned int count = 0;
    const bool listed = query_children(display, current, &children, &count, &parent);
    if (children) XFree(children);
    if (!listed) return;
    if (parent == sight.root || parent == None) break;
    XWindowAttributes attributes;
    if (!read_attributes(display, current, &attributes)) return;
    if (sight.links == most_links) {
      sight.links = 0;
    } else {
      sight.chain[static_cast<size_t>(sight.links++)] = {current, attributes.x, attributes.y,
                                                         attributes.border_width};
    }
    if (current != sight.window) {
      trap_x_errors(1ul << BadWindow);
      XSelectInput(display, current, StructureNotifyMask);
      untrap_x_errors();
    }
    current = parent;
  }
  sight.top = current;
}

link *chain_link(Window window) {
  for (int i = 0; i < sight.links; i++)
    if (sight.chain[static_cast<size_t>(i)].window == window)
      return &sight.chain[static_cast<size_t>(i)];
  return nullptr;
}

// Where the drawing window's inside corner is on the root: its top-level's place and the
// places of the windows between.
void window_corner(int *x, int *y) {
  *x = *y = 0;
  if (sight.top == None) return;
  const cover *top = find(stack, sight.top);
  if (!top) return;
  *x = top->x + top->border;
  *y = top->y + top->border;
  for (int i = 0; i < sight.links; i++) {
    *x += sight.chain[static_cast<size_t>(i)].x + sight.chain[static_cast<size_t>(i)].border;
    *y += sight.chain[static_cast<size_t>(i)].y + sight.chain[static_cast<size_t>(i)].border;
  }
}

// Whether the windows above the drawing window, and its own children, seem to cover all that
// the monitors show of it. No request is made but the monitors' read after they changed.
bool work_out_covered() {
  if (sight.window == None) return false;
  covered_window drawing;
  window_corner(&drawing.x, &drawing.y);
  drawing.width = sight.width;
  drawing.height = sight.height;
  drawing.top = sight.top;
  // Without a compositor the server's word on the windows above outweighs the mirror's.
  drawing.server_knows =
      sight.window != sight.root && !sight.composited && sight.visibility != not_told;
  int count = 0;
  // Too many windows to mirror: as good as covered, whatever the monitors.
  const bool overflow = stack.root_children.overflow || stack.own_children.overflow;
  const XRectangle *monitors =
      overflow ? nullptr : known_monitors(sight.display, sight.root, &count);
  return work_out_covered(stack, drawing, monitors, count);
}

// A host window whose children cover it shows nothing that is drawn in it: said once, naming
// the child that could be drawn in instead.
void warn_of_covering_child(Window window) {
  Window named = None;
  for (int s = stack.own_children.bottom; s >= 0; s = at(stack, s).above) {
    const cover &c = at(stack, s);
    if (c.mapped && c.opaque && !c.shape && c.x <= 0 && c.y <= 0 &&
        c.x + static_cast<int>(c.width) >= static_cast<int>(sight.width) &&
        c.y + static_cast<int>(c.height) >= static_cast<int>(sight.height))
      named = c.window;
  }
  if (named != None)
    report("%s: window 0x%lx is covered by its child 0x%lx: nothing drawn in it can be seen, "
           "give that one's id instead.\n",
           app_name, window, named);
}

// A window of the chain moved within its parent, or changed size; true for one of the chain.
bool follow_chain(Window window, int x, int y, int border) {
  link *l = chain_link(window);
  if (!l) return false;
  l->x = x;
  l->y = y;
  l->border = border;
  return true;
}

// Follows the stack through one event of the server's; true when what covers may have changed.
bool follow_stack(Display *display, const XEvent *event) {
  if (event->xany.send_event) return false;
  switch (event->type) {
  case CreateNotify: {
    const XCreateWindowEvent &e = event->xcreatewindow;
    stack_list *list = children_of(e.parent);
    return list && add_child(stack, list, e.window, e.x, e.y, e.width, e.height, e.border_width);
  }
  case DestroyNotify: {
    const XDestroyWindowEvent &e = event->xdestroywindow;
    stack_list *list = children_of(e.event);
    return list && e.event != e.window && drop_child(stack, list, e.window);
  }
  case ReparentNotify: {
    const XReparentEvent &e = event->xreparent;
    // The drawing window has a new frame, or none: where it lies is read again. As a child of
    // the root it still leaves or joins the root's children, as any window does: left in their
    // list, a top-level that its manager framed would seem to cover its own frame.
    const bool chain = e.window == sight.top || chain_link(e.window);
    if (chain) read_chain(display);
    stack_list *list = children_of(e.event);
    if (!list) return chain;
    if (e.parent != e.event) return drop_child(stack, list, e.window) || chain;
    // Its size and the rest are read at the end of the batch: it may come mapped.
    add_child(stack, list, e.window, e.x, e.y, 0, 0, 0);
    if (cover *c = find(stack, e.window)) {
      c->mapped = true; // until the read says otherwise
      mark_pending(stack, c);
    }
    return true;
  }
  case MapNotify:
  case UnmapNotify: {
    const bool mapped = event->type == MapNotify;
    const Window window = mapped ? event->xmap.window : event->xunmap.window;
    const Window parent = mapped ? event->xmap.event : event->xunmap.event;
    cover *c = parent != window && children_of(parent) ? find(stack, window) : nullptr;
    if (!c) return false;
    c->mapped = mapped;
    if (mapped && !c->known) mark_pending(stack, c);
    return true;
  }
  case ConfigureNotify: {
    const XConfigureEvent &e = event->xconfigure;
    if (e.event == e.window) {
      if (e.window == sight.window) {
        sight.width = static_cast<unsigned int>(e.width);
        sight.height = static_cast<unsigned int>(e.height);
      }
      return follow_chain(e.window, e.x, e.y, e.border_width) || e.window == sight.window ||
             e.window == sight.root;
    }
    stack_list *list = children_of(e.event);
    cover *c = list ? find(stack, e.window) : nullptr;
    if (!c) return false;
    c->x = e.x;
    c->y = e.y;
    c->border = e.border_width;
    c->width = static_cast<unsigned int>(e.width + 2 * e.border_width);
    c->height = static_cast<unsigned int>(e.height + 2 * e.border_width);
    place_above(stack, list, e.window, e.above);
    return true;
  }
  case GravityNotify: {
    const XGravityEvent &e = event->xgravity;
    if (e.event == e.window) {
      link *l = chain_link(e.window);
      if (!l) return false;
      return follow_chain(e.window, e.x, e.y, l->border);
    }
    cover *c = children_of(e.event) ? find(stack, e.window) : nullptr;
    if (!c) return false;
    c->x = e.x;
    c->y = e.y;
    return true;
  }
  case CirculateNotify: {
    const XCirculateEvent &e = event->xcirculate;
    stack_list *list = e.event != e.window ? children_of(e.event) : nullptr;
    if (!list || !find(stack, e.window)) return false;
    if (e.place == PlaceOnBottom)
      place_above(stack, list, e.window, None);
    else if (at(stack, list->top).window != e.window)
      place_above(stack, list, e.window, at(stack, list->top).window);
    return true;
  }
  case PropertyNotify: {
    if (event->xproperty.atom != sight.opacity || sight.opacity == None) return false;
    cover *c = find(stack, event->xproperty.window);
    if (!c || !c->known) return false;
    mark_pending(stack, c);
    return true;
  }
  default:
    break;
  }
  if (sight.shape_event_base >= 0 && event->type == sight.shape_event_base + ShapeNotify) {
    const auto *shape = reinterpret_cast<const XShapeEvent *>(event);
    cover *c = shape->kind == ShapeBounding ? find(stack, shape->window) : nullptr;
    if (!c || !c->known) return false;
    mark_pending(stack, c);
    return true;
  }
  if (sight.fixes_event_base >= 0 &&
      event->type == sight.fixes_event_base + XFixesSelectionNotify) {
    const auto *selection = reinterpret_cast<const XFixesSelectionNotifyEvent *>(event);
    if (selection->selection != sight.compositor_selection) return false;
    sight.composited = selection->owner != None;
    return true;
  }
  return false;
}

// Watches the compositing manager's selection: under one, the server never says a window is
// obscured, and only the mirror can tell.
void watch_compositor(Display *display) {
  char name[32];
  snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(display));
  sight.compositor_selection = XInternAtom(display, name, False);
  int error_base = 0, major = 0, minor = 0;
  if (sight.fixes_event_base < 0 &&
      XFixesQueryExtension(display, &sight.fixes_event_base, &error_base) &&
      XFixesQueryVersion(display, &major, &minor))
    filter_extension_events(display, xfixes_events, sight.fixes_event_base);
  if (sight.fixes_event_base >= 0)
    XFixesSelectSelectionInput(display, sight.root, sight.compositor_selection,
                               XFixesSetSelectionOwnerNotifyMask);
  sight.composited = compositor_runs(display, sight.compositor_selection);
}

} // namespace

void watch_sight(Display *display, Window window, const XWindowAttributes *attributes,
                 sight_window kind) {
  const int shape_event_base = sight.shape_event_base;
  const int fixes_event_base = sight.fixes_event_base;
  clear_list(stack, &stack.root_children);
  clear_list(stack, &stack.own_children);
  stack.pending_count = 0;
  stack.pending_since = 0;
  sight = sight_state();
  sight.display = display;
  sight.root = attributes->root;
  sight.window = window;
  sight.own = kind == sight_own;
  sight.width = static_cast<unsigned int>(attributes->width);
  sight.height = static_cast<unsigned int>(attributes->height);
  sight.unmapped = window != attributes->root && attributes->map_state != IsViewable;
  sight.opacity = x_atom(net_wm_window_opacity);
  sight.shape_event_base = shape_event_base;
  sight.fixes_event_base = fixes_event_base;
  stack.root_children.parent = sight.root;
  stack.own_children.parent = window;
  if (sight.shape_event_base < 0) {
    int error_base = 0;
    if (XShapeQueryExtension(display, &sight.shape_event_base, &error_base))
      filter_extension_events(display, shape_events, sight.shape_event_base);
    else
      sight.shape_event_base = -1;
  }
  watch_compositor(display);
  // The windows above it come and go, move and restack on the root; its own children (a host's,
  // a virtual root's) on itself.
  select_root_events(display, sight.root, SubstructureNotifyMask);
  long mask = attributes->your_event_mask;
  // Only the changes are told; a window shown when it is first watched is taken as seen. Its
  // moves within its parent are told on it.
  if (window != sight.root) mask |= VisibilityChangeMask | StructureNotifyMask;
  if (window != sight.root && !sight.own) mask |= SubstructureNotifyMask;
  if (window != sight.root && mask != attributes->your_event_mask)
    XSelectInput(display, window, mask);
  read_chain(display);
  read_children(display, &stack.root_children);
  if (children_of(window)) read_children(display, &stack.own_children);
  sight.covered = work_out_covered();
  if (kind == sight_host) warn_of_covering_child(window);
}

bool sight_watches(Atom property) {
  return sight.window != None && property == sight.opacity;
}

bool drawing_hidden() {
  return sight.unmapped || sight.minimised ||
         (sight.visibility == fully_obscured && sight.window != sight.root);
}

bool drawing_covered() {
  return sight.covered;
}

bool note_sight_event(Display *display, const XEvent *event) {
  if (sight.window == None) return false;
  const bool hidden = drawing_hidden();
  if (follow_stack(display, event)) sight.changed = true;
  // Made-up maps and visibility never get here (see the events table); a made-up word of the
  // state only has the property read again.
  if (sight.window != sight.root) switch (event->type) {
    case MapNotify:
      if (event->xmap.window == sight.window) sight.unmapped = false;
      break;
    case UnmapNotify:
      if (event->xunmap.window == sight.window) sight.unmapped = true;
      break;
    case VisibilityNotify:
      if (event->xvisibility.window == sight.window) {
        sight.visibility = static_cast<visibility_word>(event->xvisibility.state);
        sight.changed = true;
      }
      break;
    case PropertyNotify:
      if (sight.own && event->xproperty.window == sight.window &&
          event->xproperty.atom == x_atom(net_wm_state))
        sight.minimised = marked_hidden(display, sight.window);
      break;
    default:
      break;
    }
  return drawing_hidden() != hidden;
}

bool settle_sight(Display *display) {
  if (sight.window == None) return false;
  // Enough windows gone again for the stack to be mirrored once more.
  for (stack_list *list : {&stack.root_children, &stack.own_children})
    if (mirrors_again(*list)) {
      read_children(display, list);
      sight.changed = true;
    }
  // Under a flood, most windows come and go before they are read; those left are read once
  // the queue is empty, or a moment later at most, a round trip for them all.
  if (stack.pending_count > 0 && stack.pending_since == 0)
    stack.pending_since = monotonic_nanoseconds();
  if (stack.pending_count > 0 &&
      (XQLength(display) == 0 || monotonic_nanoseconds() - stack.pending_since > most_unread)) {
    read_pending(display);
    stack.pending_since = 0;
    sight.changed = true;
  }
  if (!sight.changed) return false;
  sight.changed = false;
  const bool covered = work_out_covered();
  if (covered == sight.covered) return false;
  sight.covered = covered;
  return true;
}

Window drawing_root() {
  return sight.root;
}
