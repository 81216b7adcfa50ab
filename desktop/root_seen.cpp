// Whether what is drawn on the root is seen at all: not under a compositing manager, on
// Xwayland or beneath a desktop window; and what the window manager offers a window that stands
// in for the root.
#include "desktop/desktop.h"

#include "shell/shell.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <cstring>

namespace {

// Property reads of other clients' windows, which may be gone by the time they are read.
constexpr unsigned long gone_errors = 1ul << BadWindow | 1ul << BadDrawable;

// The window's place and size on the screen, if it is a mapped desktop window.
int desktop_window_area(Display *display, Window root, Window window, XRectangle *area) {
  long type = 0;
  if (!read_items(display, window, desktop_atom(net_wm_window_type), XA_ATOM, &type, 1) ||
      static_cast<Atom>(type) != desktop_atom(net_wm_window_type_desktop))
    return 0;
  XWindowAttributes attributes;
  int x = 0, y = 0;
  Window child = None;
  trap_x_errors(gone_errors);
  const int readable = read_attributes(display, window, &attributes) &&
                       XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
  if (untrap_x_errors() || !readable || attributes.map_state != IsViewable) return 0;
  area->x = static_cast<short>(x);
  area->y = static_cast<short>(y);
  area->width = static_cast<unsigned short>(attributes.width);
  area->height = static_cast<unsigned short>(attributes.height);
  return 1;
}

// Whether area covers a whole monitor, or the whole screen when there are none listed.
int covers_a_monitor(Display *display, Window root, const XRectangle &area) {
  constexpr int most = 16;
  XRectangle monitors[most];
  int count = screen_monitors(display, root, monitors, most);
  if (count == 0) {
    XWindowAttributes attributes;
    if (!read_attributes(display, root, &attributes)) return 0;
    monitors[0] = {0, 0, static_cast<unsigned short>(attributes.width),
                   static_cast<unsigned short>(attributes.height)};
    count = 1;
  }
  for (int i = 0; i < count; i++)
    if (area.x <= monitors[i].x && area.y <= monitors[i].y &&
        area.x + area.width >= monitors[i].x + monitors[i].width &&
        area.y + area.height >= monitors[i].y + monitors[i].height)
      return 1;
  return 0;
}

} // namespace

int ewmh_manager_runs(Display *display, Window root) {
  long check = 0, self = 0;
  return read_items(display, root, desktop_atom(net_supporting_wm_check), XA_WINDOW, &check, 1) &&
         read_items(display, static_cast<Window>(check), desktop_atom(net_supporting_wm_check),
                    XA_WINDOW, &self, 1) &&
         self == check;
}

int manager_keeps_below(Display *display, Window root) {
  constexpr int most = 512;
  static long supported[most];
  const int count =
      read_items(display, root, desktop_atom(net_supported), XA_ATOM, supported, most);
  return has_item(supported, count, static_cast<long>(desktop_atom(net_wm_state_below)));
}

int compositor_runs(Display *display, Atom selection) {
  return selection != None && XGetSelectionOwner(display, selection) != None;
}

// Xwayland names its outputs XWAYLAND0, XWAYLAND1 and so on.
int is_xwayland(Display *display, Window root) {
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return 0;
  XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, root);
  if (!resources) return 0;
  int found = 0;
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

int desktop_window_covers(Display *display, Window root, Window *topmost) {
  constexpr int most = 1024;
  static long clients[most];
  const int client_count =
      read_items(display, root, desktop_atom(net_client_list), XA_WINDOW, clients, most);
  int covered = 0;
  *topmost = None;
  XRectangle area;
  for (int i = 0; i < client_count; i++) {
    // A window listed as another type may become a desktop window later. Its property is read
    // at once, so that the error of one that has gone comes in the read's trap.
    XSelectInput(display, static_cast<Window>(clients[i]), PropertyChangeMask);
    if (desktop_window_area(display, root, static_cast<Window>(clients[i]), &area))
      covered = covered || covers_a_monitor(display, root, area);
  }
  Window *children = nullptr, parent = None;
  unsigned int child_count = 0;
  query_children(display, root, &children, &child_count, &parent);
  // Bottom first: the last desktop window found is the topmost.
  for (unsigned int i = 0; i < child_count; i++)
    if (!has_item(clients, client_count, static_cast<long>(children[i])) &&
        desktop_window_area(display, root, children[i], &area)) {
      covered = covered || covers_a_monitor(display, root, area);
      *topmost = children[i];
    }
  if (children) XFree(children);
  return covered;
}
