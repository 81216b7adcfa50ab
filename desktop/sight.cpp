// Whether any part of the window the program draws in can be seen: not while it is unmapped
// (iconified, by most window managers), marked hidden by its window manager (mutter keeps
// iconified windows mapped), fully obscured as the server says (it cannot under a compositor,
// whose redirected windows are never obscured), or covered, as the stacking order of the
// windows above it says, wherever the monitors show it; and the sleep while nothing can be.
// The stack is read once and then followed through the events the server sends as it changes.
#include "desktop/desktop.h"

#include "events/events.h"
#include "shell/shell.h"

#include "support/support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A window that may cover the drawing window: a child of the root above the drawing window's
// top-level window, or a child of the drawing window itself.
struct cover {
  Window window = None;
  Window parent = None;
  int x = 0, y = 0;                   // outer corner, in the parent's coordinates
  unsigned int width = 0, height = 0; // border included
  int border = 0;
  int mapped = 0;
  int listed = 0; // the server lists it among its parent's children (see is_listed)
  int known = 0;  // what follows was read
  int opaque = 0; // InputOutput, not of 32-bit depth, not made translucent
  // A bounding shape's rectangles from the inside corner (malloc'd); none without a shape.
  XRectangle *shape = nullptr;
  int shape_count = 0;
};

// More windows than a desktop has: beyond them nothing is taken to cover.
constexpr int most_children = 1024;

// Bottom first, as the server stacks them.
struct cover_list {
  int count = 0;
  int overflow = 0; // some children are not listed: nothing counts as covered
  std::array<cover, most_children> items;
};

void forget_shape(cover *c) {
  free(c->shape);
  c->shape = nullptr;
  c->shape_count = 0;
}

void remove_at(cover_list *list, int index) {
  forget_shape(&list->items[static_cast<size_t>(index)]);
  for (int i = index; i + 1 < list->count; i++)
    list->items[static_cast<size_t>(i)] = list->items[static_cast<size_t>(i) + 1];
  list->items[static_cast<size_t>(--list->count)] = cover();
}

// Puts c in at index (its shape goes with it).
void insert_at(cover_list *list, int index, const cover &c) {
  if (list->count == most_children) {
    list->overflow = 1;
    free(c.shape);
    return;
  }
  for (int i = list->count; i > index; i--)
    list->items[static_cast<size_t>(i)] = list->items[static_cast<size_t>(i) - 1];
  list->items[static_cast<size_t>(index)] = c;
  list->count++;
}

void clear_list(cover_list *list) {
  for (int i = 0; i < list->count; i++)
    forget_shape(&list->items[static_cast<size_t>(i)]);
  list->count = 0;
  list->overflow = 0;
}

int index_of(const cover_list *list, Window window) {
  for (int i = 0; i < list->count; i++)
    if (list->items[static_cast<size_t>(i)].window == window) return i;
  return -1;
}

cover *find_cover(cover_list *list, Window window) {
  const int i = index_of(list, window);
  return i < 0 ? nullptr : &list->items[static_cast<size_t>(i)];
}

struct sight_state {
  Display *display = nullptr;
  Window window = None; // the drawing window, None for none watched
  Window root = None;
  Window top = None; // the root's child that holds it; None when it is the root
  int own = 0;       // a window of the program's own, whose window manager may mark it hidden
  int unmapped = 0;  // by the server's word
  int minimised = 0; // _NET_WM_STATE holds _NET_WM_STATE_HIDDEN
  int obscured = 0;  // VisibilityNotify said fully obscured
  int covered = 0;   // the windows above it cover what the monitors show of it
  int offset_x = 0, offset_y = 0;     // the window's inside corner within the top-level's
  unsigned int width = 0, height = 0; // the drawing window's size
  int shape_event_base = -1;
  Atom opacity = None;
};

sight_state sight;
// The root's children, and the drawing window's; apart from the rest, which is set anew for
// each window watched, so that only the pages of the windows listed are ever touched.
struct {
  cover_list root_children;
  cover_list own_children;
} lists;

// Whether the window manager's _NET_WM_STATE of the window holds the hidden state.
int marked_hidden(Display *display, Window window) {
  // More states than any manager sets at once are not looked at.
  constexpr int most = 32;
  long states[most];
  const int count = read_items(display, window, atoms.net_wm_state, XA_ATOM, states, most);
  return has_item(states, count, static_cast<long>(atoms.net_wm_state_hidden));
}

cover_list *children_of(Window parent) {
  if (parent == sight.root) return &lists.root_children;
  if (parent == sight.window) return &lists.own_children;
  return nullptr;
}

// Whether the server lists window among parent's children. The compositor's overlay window, in
// which it shows every window, is told as it is made and mapped on the root but never listed:
// it hides nothing.
int is_listed(Display *display, Window parent, Window window) {
  Window *children = nullptr, grandparent = None;
  unsigned int count = 0;
  query_children(display, parent, &children, &count, &grandparent);
  int listed = 0;
  for (unsigned int i = 0; i < count && !listed; i++)
    listed = children[i] == window;
  if (children) XFree(children);
  return listed;
}

// What decides whether a window covers: read once, when it is first seen mapped, and again when
// its shape or opacity changes. Windows of other clients may be gone by then.
void read_cover(Display *display, cover *c) {
  c->known = 1;
  c->opaque = 0;
  forget_shape(c);
  if (!c->listed) c->listed = is_listed(display, c->parent, c->window);
  if (!c->listed) return;
  // Its opacity and shape may change; the drawing window's own top-level is none of this. The
  // errors of the selections on a window gone already come in the trap of the read after them.
  XWindowAttributes attributes;
  trap_x_errors(1ul << BadWindow | 1ul << BadDrawable);
  if (c->window != sight.top) XSelectInput(display, c->window, PropertyChangeMask);
  if (sight.shape_event_base >= 0) XShapeSelectInput(display, c->window, ShapeNotifyMask);
  const int readable = read_attributes(display, c->window, &attributes);
  if (untrap_x_errors() || !readable) return;
  c->x = attributes.x;
  c->y = attributes.y;
  c->border = attributes.border_width;
  c->width = static_cast<unsigned int>(attributes.width + 2 * attributes.border_width);
  c->height = static_cast<unsigned int>(attributes.height + 2 * attributes.border_width);
  c->mapped = attributes.map_state != IsUnmapped;
  if (attributes.c_class != InputOutput || attributes.depth == 32) return;
  // _NET_WM_WINDOW_OPACITY: full is 0xffffffff; compositors show anything less translucent.
  long opacity = 0;
  if (sight.opacity != None &&
      read_items(display, c->window, sight.opacity, XA_CARDINAL, &opacity, 1) &&
      (static_cast<unsigned long>(opacity) & 0xfffffffful) != 0xfffffffful)
    return;
  c->opaque = 1;
  if (sight.shape_event_base < 0) return;
  Bool bounding = False, clip = False;
  int bx = 0, by = 0, cx = 0, cy = 0;
  unsigned int bw = 0, bh = 0, cw = 0, ch = 0;
  trap_x_errors(1ul << BadWindow);
  const Status status = XShapeQueryExtents(display, c->window, &bounding, &bx, &by, &bw, &bh, &clip,
                                           &cx, &cy, &cw, &ch);
  int count = 0, ordering = 0;
  XRectangle *rectangles =
      status && bounding ? XShapeGetRectangles(display, c->window, ShapeBounding, &count, &ordering)
                         : nullptr;
  if (untrap_x_errors() || !status) {
    c->opaque = 0;
  } else if (bounding) {
    // A shape of no rectangle covers nothing, as any shape covers only where it is.
    if (count > 0) c->shape = static_cast<XRectangle *>(malloc(sizeof(XRectangle) * count));
    if (c->shape) {
      memcpy(c->shape, rectangles, sizeof(XRectangle) * static_cast<size_t>(count));
      c->shape_count = count;
    } else {
      c->opaque = 0;
    }
  }
  if (rectangles) XFree(rectangles);
}

// The window's share of the cover, in the drawing window's coordinates.
void add_cover(Region region, const cover &c, int dx, int dy) {
  if (!c.mapped || !c.opaque) return;
  if (!c.shape) {
    XRectangle r = {static_cast<short>(c.x + dx), static_cast<short>(c.y + dy),
                    static_cast<unsigned short>(c.width), static_cast<unsigned short>(c.height)};
    XUnionRectWithRegion(&r, region, region);
    return;
  }
  for (int i = 0; i < c.shape_count; i++) {
    XRectangle r = c.shape[i];
    r.x = static_cast<short>(r.x + c.x + c.border + dx);
    r.y = static_cast<short>(r.y + c.y + c.border + dy);
    XUnionRectWithRegion(&r, region, region);
  }
}

// Where the drawing window is on the root: its top-level's place and its own within that.
void window_corner(int *x, int *y) {
  *x = *y = 0;
  if (sight.top == None) return;
  const cover *top = find_cover(&lists.root_children, sight.top);
  if (!top) return;
  *x = top->x + top->border + sight.offset_x;
  *y = top->y + top->border + sight.offset_y;
}

// Whether the windows above the drawing window, and its own children, cover all that the
// monitors show of it. No request is made.
int work_out_covered() {
  if (sight.window == None || lists.root_children.overflow || lists.own_children.overflow) return 0;
  int wx = 0, wy = 0;
  window_corner(&wx, &wy);
  // What can be seen of it at all: its area on the monitors (or the screen).
  Region shown = XCreateRegion();
  const XRectangle whole = {0, 0, static_cast<unsigned short>(sight.width),
                            static_cast<unsigned short>(sight.height)};
  int count = 0;
  const XRectangle *monitors = known_monitors(sight.display, sight.root, &count);
  Region window_area = XCreateRegion();
  XUnionRectWithRegion(const_cast<XRectangle *>(&whole), window_area, window_area);
  if (count == 0) {
    XUnionRegion(window_area, shown, shown);
  } else {
    Region on_monitors = XCreateRegion();
    for (int i = 0; i < count; i++) {
      XRectangle r = monitors[i];
      r.x = static_cast<short>(r.x - wx);
      r.y = static_cast<short>(r.y - wy);
      XUnionRectWithRegion(&r, on_monitors, on_monitors);
    }
    XIntersectRegion(window_area, on_monitors, shown);
    XDestroyRegion(on_monitors);
  }
  XDestroyRegion(window_area);

  Region covering = XCreateRegion();
  // Children of the root above its top-level window; every one of them for the root itself.
  const cover_list &above = lists.root_children;
  int first = 0;
  if (sight.top != None) {
    // Its top-level window not found: nothing known to be above it.
    const int top = index_of(&above, sight.top);
    first = top < 0 ? above.count : top + 1;
  }
  for (int i = first; i < above.count; i++)
    add_cover(covering, above.items[static_cast<size_t>(i)], -wx, -wy);
  for (int i = 0; i < lists.own_children.count; i++)
    add_cover(covering, lists.own_children.items[static_cast<size_t>(i)], 0, 0);
  XSubtractRegion(shown, covering, shown);
  const int covered = XEmptyRegion(shown);
  XDestroyRegion(covering);
  XDestroyRegion(shown);
  return covered;
}

// The children of parent as the server stacks them, each read.
void read_children(Display *display, Window parent, cover_list *list) {
  clear_list(list);
  Window *children = nullptr, grandparent = None;
  unsigned int count = 0;
  query_children(display, parent, &children, &count, &grandparent);
  for (unsigned int i = 0; i < count; i++) {
    cover c;
    c.window = children[i];
    c.parent = parent;
    c.listed = 1;
    read_cover(display, &c);
    insert_at(list, list->count, c);
  }
  if (children) XFree(children);
}

// The child of root that holds window, and window's inside corner within that child's.
Window top_level_of(Display *display, Window root, Window window, int *x, int *y) {
  *x = *y = 0;
  Window current = window;
  for (;;) {
    Window *children = nullptr, parent = None;
    unsigned int count = 0;
    const int listed = query_children(display, current, &children, &count, &parent);
    if (children) XFree(children);
    if (!listed) return None;
    if (parent == root || parent == None) break;
    current = parent;
  }
  if (current != window) {
    Window child = None;
    trap_x_errors(1ul << BadWindow);
    XTranslateCoordinates(display, window, current, 0, 0, x, y, &child);
    untrap_x_errors();
  }
  return current;
}

// The stack as it is now, read once; then followed through the events.
void read_stack(Display *display) {
  sight.top = sight.window == sight.root ? None
                                         : top_level_of(display, sight.root, sight.window,
                                                        &sight.offset_x, &sight.offset_y);
  read_children(display, sight.root, &lists.root_children);
  if (sight.window != sight.root && !sight.own)
    read_children(display, sight.window, &lists.own_children);
  else
    clear_list(&lists.own_children);
}

// A host window whose children cover it shows nothing that is drawn in it: said once, naming
// the child that could be drawn in instead.
void warn_of_covering_child(Display *, Window window) {
  Window named = None;
  for (int i = 0; i < lists.own_children.count; i++) {
    const cover &c = lists.own_children.items[static_cast<size_t>(i)];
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

// Moves window just above sibling; to the bottom for None.
void place_above(cover_list *list, Window window, Window sibling) {
  const int from = index_of(list, window);
  if (from < 0) return;
  const cover moved = list->items[static_cast<size_t>(from)];
  for (int i = from; i + 1 < list->count; i++)
    list->items[static_cast<size_t>(i)] = list->items[static_cast<size_t>(i) + 1];
  list->count--;
  insert_at(list, sibling == None ? 0 : index_of(list, sibling) + 1, moved);
}

// Takes window out of the list; 1 when it was there.
int drop_child(cover_list *list, Window window) {
  const int i = index_of(list, window);
  if (i < 0) return 0;
  remove_at(list, i);
  return 1;
}

// Follows the stack through one event of the server's; 1 when it changed.
int follow_stack(Display *display, const XEvent *event) {
  if (event->xany.send_event) return 0;
  switch (event->type) {
  case CreateNotify: {
    cover_list *list = children_of(event->xcreatewindow.parent);
    if (!list || find_cover(list, event->xcreatewindow.window)) return 0;
    // New windows go on top of their siblings, unmapped.
    cover c;
    c.window = event->xcreatewindow.window;
    c.parent = event->xcreatewindow.parent;
    c.x = event->xcreatewindow.x;
    c.y = event->xcreatewindow.y;
    c.border = event->xcreatewindow.border_width;
    c.width = static_cast<unsigned int>(event->xcreatewindow.width + 2 * c.border);
    c.height = static_cast<unsigned int>(event->xcreatewindow.height + 2 * c.border);
    insert_at(list, list->count, c);
    return 0;
  }
  case DestroyNotify: {
    cover_list *list = children_of(event->xdestroywindow.event);
    if (!list || event->xdestroywindow.event == event->xdestroywindow.window) return 0;
    return drop_child(list, event->xdestroywindow.window);
  }
  case ReparentNotify: {
    const XReparentEvent &e = event->xreparent;
    if (e.window == sight.window || e.window == sight.top) {
      // The drawing window has a new frame, or none: read again.
      read_stack(display);
      return 1;
    }
    cover_list *list = children_of(e.event);
    if (!list) return 0;
    if (e.parent == e.event) {
      if (find_cover(list, e.window)) return 0;
      cover c;
      c.window = e.window;
      c.parent = e.parent;
      c.x = e.x;
      c.y = e.y;
      // Its size and the rest are read when it is mapped here.
      insert_at(list, list->count, c);
      return 0;
    }
    return drop_child(list, e.window);
  }
  case MapNotify:
  case UnmapNotify: {
    const Window window = event->type == MapNotify ? event->xmap.window : event->xunmap.window;
    const Window parent = event->type == MapNotify ? event->xmap.event : event->xunmap.event;
    cover_list *list = children_of(parent);
    cover *c = list && parent != window ? find_cover(list, window) : nullptr;
    if (!c) return 0;
    c->mapped = event->type == MapNotify;
    if (c->mapped && !c->known) read_cover(display, c);
    return 1;
  }
  case ConfigureNotify: {
    const XConfigureEvent &e = event->xconfigure;
    if (e.window == sight.window && e.event == sight.window) {
      sight.width = static_cast<unsigned int>(e.width);
      sight.height = static_cast<unsigned int>(e.height);
      return 1;
    }
    cover_list *list = children_of(e.event);
    cover *c = list && e.event != e.window ? find_cover(list, e.window) : nullptr;
    if (!c) return e.window == sight.root;
    c->x = e.x;
    c->y = e.y;
    c->border = e.border_width;
    c->width = static_cast<unsigned int>(e.width + 2 * e.border_width);
    c->height = static_cast<unsigned int>(e.height + 2 * e.border_width);
    place_above(list, e.window, e.above);
    return 1;
  }
  case GravityNotify: {
    cover_list *list = children_of(event->xgravity.event);
    cover *c = list ? find_cover(list, event->xgravity.window) : nullptr;
    if (!c) return 0;
    c->x = event->xgravity.x;
    c->y = event->xgravity.y;
    return 1;
  }
  case CirculateNotify: {
    cover_list *list = children_of(event->xcirculate.event);
    const int from = list ? index_of(list, event->xcirculate.window) : -1;
    if (from < 0) return 0;
    const Window window = event->xcirculate.window;
    const Window top = list->items[static_cast<size_t>(list->count - 1)].window;
    if (event->xcirculate.place == PlaceOnTop) {
      if (top != window) place_above(list, window, top);
    } else {
      place_above(list, window, None);
    }
    return 1;
  }
  case PropertyNotify: {
    if (event->xproperty.atom != sight.opacity || sight.opacity == None) return 0;
    for (cover_list *list : {&lists.root_children, &lists.own_children})
      if (cover *c = find_cover(list, event->xproperty.window)) {
        read_cover(display, c);
        return 1;
      }
    return 0;
  }
  default:
    if (sight.shape_event_base >= 0 && event->type == sight.shape_event_base + ShapeNotify) {
      const auto *shape = reinterpret_cast<const XShapeEvent *>(event);
      for (cover_list *list : {&lists.root_children, &lists.own_children})
        if (cover *c = find_cover(list, shape->window)) {
          read_cover(display, c);
          return 1;
        }
    }
    return 0;
  }
}

} // namespace

void watch_sight(Display *display, Window window, const XWindowAttributes *attributes, int own) {
  const int shape_event_base = sight.shape_event_base;
  clear_list(&lists.root_children);
  clear_list(&lists.own_children);
  sight = sight_state();
  sight.display = display;
  sight.root = attributes->root;
  sight.window = window;
  sight.own = own;
  sight.width = static_cast<unsigned int>(attributes->width);
  sight.height = static_cast<unsigned int>(attributes->height);
  sight.unmapped = window != attributes->root && attributes->map_state != IsViewable;
  sight.opacity = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
  sight.shape_event_base = shape_event_base;
  if (sight.shape_event_base < 0) {
    int error_base = 0;
    if (XShapeQueryExtension(display, &sight.shape_event_base, &error_base))
      filter_extension_events(display, shape_events, sight.shape_event_base);
    else
      sight.shape_event_base = -1;
  }
  // The windows above it come and go, move and restack on the root; its own children (a host's,
  // a virtual root's) on itself.
  select_root_events(display, sight.root, SubstructureNotifyMask);
  long mask = attributes->your_event_mask;
  // Only the changes are told; a window shown when it is first watched is taken as seen.
  if (window != sight.root) mask |= VisibilityChangeMask;
  if (window != sight.root && !own) mask |= SubstructureNotifyMask;
  if (window != sight.root && mask != attributes->your_event_mask)
    XSelectInput(display, window, mask);
  read_stack(display);
  sight.covered = work_out_covered();
  if (window == host_window) warn_of_covering_child(display, window);
}

int sight_watches(Atom property) {
  return sight.window != None && property == sight.opacity;
}

int drawing_hidden() {
  return sight.unmapped || sight.minimised || sight.obscured || sight.covered;
}

int note_sight_event(Display *display, const XEvent *event) {
  if (sight.window == None) return 0;
  const int hidden = drawing_hidden();
  if (follow_stack(display, event)) sight.covered = work_out_covered();
  // Made-up maps and visibility never get here (see the events table); a made-up word of the
  // state only has the property read again.
  if (sight.window != sight.root) switch (event->type) {
    case MapNotify:
      if (event->xmap.window == sight.window) sight.unmapped = 0;
      break;
    case UnmapNotify:
      if (event->xunmap.window == sight.window) sight.unmapped = 1;
      break;
    case VisibilityNotify:
      if (event->xvisibility.window == sight.window)
        sight.obscured = event->xvisibility.state == VisibilityFullyObscured;
      break;
    case PropertyNotify:
      if (sight.own && event->xproperty.window == sight.window &&
          event->xproperty.atom == atoms.net_wm_state)
        sight.minimised = marked_hidden(display, sight.window);
      break;
    default:
      break;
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
