// Whether what is drawn on the root is seen at all: not under a compositing manager, on
// Xwayland or beneath a desktop window; and what the window manager offers a window that stands
// in for the root.
#include "desktop/desktop.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <algorithm>
#include <cstring>

namespace {

// Property reads of other clients' windows, which may be gone by the time they are read.
constexpr unsigned long gone_errors = 1ul << BadWindow | 1ul << BadDrawable;

// What is known of a window that may be a desktop window: a child of the root, or one that the
// window manager lists. Its type is read once, and again only when it changes.
struct known_window {
  Window window; // None: a free place
  bool child;    // a child of the root
  bool listed;   // in the window manager's list
  bool read;     // its type was read
  bool unread;   // queued to be read
  bool desktop;  // of the desktop type
};

// More windows than any desktop has: beyond them what is known is dropped and all read again.
constexpr int most_known = 4096;
// By window: open addressing, linear probing.
constexpr size_t table_size = 2 * static_cast<size_t>(most_known);
// Read in one batch; more than that many new windows in a batch of events have the root's
// children all read again.
constexpr int most_queued = 1024;
constexpr int most_listed = 1024;
constexpr int most_desktops = 64;

struct desktop_seen {
  known_window table[table_size];
  int known = 0;
  Window queued[most_queued]; // whose type is to be read, at the next look
  long items[most_queued];
  int queued_count = 0;
  long listed[most_listed]; // the window manager's list as last read, in order of value
  long new_listed[most_listed];
  int listed_count = 0;
  Window desktops[most_desktops]; // known windows of the desktop type
  int desktop_count = 0;
  bool scanned = false; // the root's children were read
  bool list_due = true; // the window manager's list is to be read
  Window own = None;    // the window drawn on, whose selection is the program's own
};
desktop_seen seen;

size_t home_of(Window window) {
  return static_cast<size_t>(window * 2654435761u) % table_size;
}

// The window's place: where it is, or the free place where it would go.
size_t place_of(Window window) {
  size_t i = home_of(window);
  while (seen.table[i].window != None && seen.table[i].window != window)
    i = (i + 1) % table_size;
  return i;
}

known_window *find(Window window) {
  known_window &w = seen.table[place_of(window)];
  return w.window == None ? nullptr : &w;
}

// Everything known dropped: the root's children and the manager's list are read again at the
// next look.
void forget_all() {
  for (known_window &w : seen.table)
    w = known_window{};
  seen.known = seen.queued_count = seen.listed_count = seen.desktop_count = 0;
  seen.scanned = false;
  seen.list_due = true;
}

// The window's entry, made if it is new; null when there is no room.
known_window *entry(Window window) {
  known_window &w = seen.table[place_of(window)];
  if (w.window != None) return &w;
  if (seen.known == most_known) {
    forget_all();
    return nullptr;
  }
  w = known_window{};
  w.window = window;
  seen.known++;
  return &w;
}

void set_desktop(known_window *w, bool desktop) {
  if (w->desktop == desktop) return;
  w->desktop = desktop;
  if (desktop) {
    if (seen.desktop_count < most_desktops) seen.desktops[seen.desktop_count++] = w->window;
    return;
  }
  for (int i = 0; i < seen.desktop_count; i++)
    if (seen.desktops[i] == w->window) seen.desktops[i] = seen.desktops[--seen.desktop_count];
}

// Takes the window's place out of the table, moving up those after it that would no longer
// be found.
void forget(known_window *w) {
  set_desktop(w, false);
  size_t hole = static_cast<size_t>(w - seen.table);
  seen.table[hole] = known_window{};
  seen.known--;
  for (size_t i = (hole + 1) % table_size; seen.table[i].window != None; i = (i + 1) % table_size) {
    const size_t home = home_of(seen.table[i].window);
    // Whether home lies cyclically in (hole, i]: then it is found where it is.
    const bool stays = hole < i ? home > hole && home <= i : home > hole || home <= i;
    if (stays) continue;
    seen.table[hole] = seen.table[i];
    seen.table[i] = known_window{};
    hole = i;
  }
}

void queue_read(known_window *w) {
  if (w->unread) return;
  if (seen.queued_count == most_queued) {
    // Too many at once: all read again at the next look.
    seen.scanned = false;
    return;
  }
  w->unread = true;
  seen.queued[seen.queued_count++] = w->window;
}

// A child of the root gone, or gone elsewhere.
void forget_child(Window window) {
  known_window *w = find(window);
  if (!w) return;
  w->child = false;
  if (!w->listed && !w->unread) forget(w);
}

// The types of the windows queued, in one batch; the changes of each are selected, but on the
// window drawn on, whose events the program selected otherwise.
void read_queued(Display *display) {
  // Gone again meanwhile, as most are in a flood: not read at all.
  int kept = 0;
  for (int i = 0; i < seen.queued_count; i++) {
    known_window *w = find(seen.queued[i]);
    if (!w) continue;
    w->unread = false;
    if (w->child || w->listed)
      seen.queued[kept++] = w->window;
    else
      forget(w);
  }
  seen.queued_count = 0;
  if (kept == 0) return;
  int own = -1;
  for (int i = 0; i < kept; i++)
    if (seen.queued[i] == seen.own) own = i;
  if (own >= 0) {
    seen.queued[own] = seen.queued[kept - 1];
    seen.queued[kept - 1] = seen.own;
  }
  const int watched = own >= 0 ? kept - 1 : kept;
  read_first_items(display, seen.queued, watched, x_atom(net_wm_window_type), XA_ATOM, seen.items,
                   true);
  if (own >= 0)
    read_first_items(display, &seen.queued[kept - 1], 1, x_atom(net_wm_window_type), XA_ATOM,
                     &seen.items[kept - 1], false);
  for (int i = 0; i < kept; i++) {
    known_window *w = find(seen.queued[i]);
    if (!w) continue;
    set_desktop(w, static_cast<Atom>(seen.items[i]) == x_atom(net_wm_window_type_desktop));
    w->read = true;
    // Gone meanwhile: forgotten once the read is done.
    if (!w->child && !w->listed && !w->unread) forget(w);
  }
}

// Every child of the root read, a batch at a time.
void scan_children(Display *display, Window root) {
  seen.scanned = true;
  Window *children = nullptr, parent = None;
  unsigned int count = 0;
  query_children(display, root, &children, &count, &parent);
  for (unsigned int i = 0; i < count && seen.scanned; i++) {
    known_window *w = entry(children[i]);
    if (!w) break;
    w->child = true;
    if (seen.queued_count == most_queued) read_queued(display);
    queue_read(w);
  }
  if (children) XFree(children);
  read_queued(display);
}

// The window manager's list: windows new to it are to be read, those it no longer lists
// forgotten. Both lists in order of value, so that a change costs what it changed.
void read_client_list(Display *display, Window root) {
  seen.list_due = false;
  const int count =
      read_items(display, root, x_atom(net_client_list), XA_WINDOW, seen.new_listed, most_listed);
  std::sort(seen.new_listed, seen.new_listed + count);
  const long *old = seen.listed;
  const int old_count = seen.listed_count;
  int i = 0, j = 0;
  while (i < old_count || j < count) {
    if (j == count || (i < old_count && old[i] < seen.new_listed[j])) {
      // No longer listed.
      if (known_window *w = find(static_cast<Window>(old[i]))) {
        w->listed = false;
        if (!w->child && !w->unread) forget(w);
      }
      i++;
    } else if (i == old_count || seen.new_listed[j] < old[i]) {
      // Listed now. A window listed as another type may become a desktop window later: its
      // changes are selected as its type is read.
      if (known_window *w = entry(static_cast<Window>(seen.new_listed[j]))) {
        w->listed = true;
        if (seen.queued_count == most_queued) read_queued(display);
        queue_read(w);
      }
      j++;
    } else {
      i++;
      j++;
    }
  }
  std::copy(seen.new_listed, seen.new_listed + count, seen.listed);
  seen.listed_count = count;
}

// The window's place and size on the screen, if it is mapped.
bool desktop_window_area(Display *display, Window root, Window window, XRectangle *area) {
  XWindowAttributes attributes;
  int x = 0, y = 0;
  Window child = None;
  trap_x_errors(gone_errors);
  const bool readable = read_attributes(display, window, &attributes) &&
                        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
  if (untrap_x_errors() || !readable || attributes.map_state != IsViewable) return false;
  area->x = static_cast<short>(x);
  area->y = static_cast<short>(y);
  area->width = static_cast<unsigned short>(attributes.width);
  area->height = static_cast<unsigned short>(attributes.height);
  return true;
}

// Whether area covers a whole monitor, or the whole screen when there are none listed.
bool covers_a_monitor(Display *display, Window root, const XRectangle &area) {
  constexpr int most = 16;
  XRectangle monitors[most];
  int count = screen_monitors(display, root, monitors, most);
  if (count == 0) {
    XWindowAttributes attributes;
    if (!read_attributes(display, root, &attributes)) return false;
    monitors[0] = {0, 0, static_cast<unsigned short>(attributes.width),
                   static_cast<unsigned short>(attributes.height)};
    count = 1;
  }
  for (int i = 0; i < count; i++)
    if (area.x <= monitors[i].x && area.y <= monitors[i].y &&
        area.x + area.width >= monitors[i].x + monitors[i].width &&
        area.y + area.height >= monitors[i].y + monitors[i].height)
      return true;
  return false;
}

} // namespace

bool ewmh_manager_runs(Display *display, Window root) {
  long check = 0, self = 0;
  return read_items(display, root, x_atom(net_supporting_wm_check), XA_WINDOW, &check, 1) &&
         read_items(display, static_cast<Window>(check), x_atom(net_supporting_wm_check), XA_WINDOW,
                    &self, 1) &&
         self == check;
}

bool manager_keeps_below(Display *display, Window root) {
  constexpr int most = 512;
  static long supported[most];
  const int count = read_items(display, root, x_atom(net_supported), XA_ATOM, supported, most);
  return has_item(supported, count, static_cast<long>(x_atom(net_wm_state_below)));
}

bool compositor_runs(Display *display, Atom selection) {
  return selection != None && XGetSelectionOwner(display, selection) != None;
}

// Xwayland names its outputs XWAYLAND0, XWAYLAND1 and so on.
bool is_xwayland(Display *display, Window root) {
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return false;
  XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, root);
  if (!resources) return false;
  bool found = false;
  if (resources->noutput > 0) {
    XRROutputInfo *output = XRRGetOutputInfo(display, resources, resources->outputs[0]);
    if (output) {
      found = output->name && strncmp(output->name, "XWAYLAND", 8) == 0;
      XRRFreeOutputInfo(output);
    }
  }
  XRRFreeScreenResources(resources);
  return found;
}

bool note_desktop_event(Window root, const XEvent *event) {
  switch (event->type) {
  case MapNotify: {
    if (event->xmap.event != root || event->xmap.window == root) return false;
    known_window *w = entry(event->xmap.window);
    if (!w) return true;
    w->child = true;
    if (!w->read) queue_read(w);
    // A window of a known type: a look only where desktop windows are, which it may show.
    return !w->read || seen.desktop_count > 0;
  }
  case DestroyNotify:
    if (event->xdestroywindow.event == root) forget_child(event->xdestroywindow.window);
    return false;
  case ReparentNotify:
    if (event->xreparent.event == root && event->xreparent.parent != root)
      forget_child(event->xreparent.window);
    return false;
  case PropertyNotify:
    if (event->xproperty.window == root && event->xproperty.atom == x_atom(net_client_list)) {
      seen.list_due = true;
      return true;
    }
    if (event->xproperty.atom == x_atom(net_wm_window_type)) {
      known_window *w = find(event->xproperty.window);
      if (!w) return false;
      queue_read(w);
      return true;
    }
    return false;
  default:
    return false;
  }
}

bool desktop_window_covers(Display *display, Window root, Window own, Window *topmost) {
  *topmost = None;
  seen.own = own;
  if (seen.list_due) read_client_list(display, root);
  read_queued(display);
  if (!seen.scanned) scan_children(display, root);
  if (seen.desktop_count == 0) return false;
  bool covered = false;
  XRectangle area;
  for (int i = 0; i < seen.desktop_count; i++)
    if (desktop_window_area(display, root, seen.desktops[i], &area))
      covered = covered || covers_a_monitor(display, root, area);
  if (!covered) return false;
  // Bottom first: the last desktop window among the root's children (not the manager's) is the
  // topmost.
  Window *children = nullptr, parent = None;
  unsigned int child_count = 0;
  query_children(display, root, &children, &child_count, &parent);
  for (unsigned int i = 0; i < child_count; i++) {
    const known_window *w = find(children[i]);
    if (w && w->desktop && !w->listed && desktop_window_area(display, root, children[i], &area))
      *topmost = children[i];
  }
  if (children) XFree(children);
  return true;
}
