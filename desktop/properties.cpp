// What the program reads and writes of windows: 32-bit properties, its selection of events on
// the roots, and what desktops read of a window of its own.
#include "desktop/desktop.h"

#include "shell/shell.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <array>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// What the program selected on each root it watches; a display has no more roots than that.
struct root_selection {
  Display *display = nullptr;
  Window root = None;
  long mask = NoEventMask;
};
std::array<root_selection, 8> root_selections{};

} // namespace

int read_items(Display *display, Window window, Atom property, Atom type, long *items,
               int capacity) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  trap_x_errors(1ul << BadWindow);
  const int status = XGetWindowProperty(display, window, property, 0, capacity, False, type,
                                        &actual, &format, &count, &after, &data);
  const int gone = untrap_x_errors();
  int read = 0;
  // A property of another type comes back without items but with a data buffer.
  if (!gone && status == Success && data && actual == type && format == 32) {
    // Format 32 data is an array of long, whatever the width of long.
    const long *values = reinterpret_cast<const long *>(data);
    for (unsigned long i = 0; i < count && read < capacity; i++)
      items[read++] = values[i];
  }
  if (data) XFree(data);
  return read;
}

void read_first_items(Display *display, const Window *windows, int count, Atom property, Atom type,
                      long *items, bool watch) {
  constexpr int most = 256;
  xcb_connection_t *connection = XGetXCBConnection(display);
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  for (int first = 0; first < count; first += most) {
    const int n = count - first < most ? count - first : most;
    xcb_void_cookie_t selected[most];
    xcb_get_property_cookie_t read[most];
    for (int i = 0; i < n; i++) {
      const xcb_window_t window = static_cast<xcb_window_t>(windows[first + i]);
      // Selected before the read: a change after it is told.
      if (watch)
        selected[i] =
            xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask);
      read[i] = xcb_get_property(connection, 0, window, static_cast<xcb_atom_t>(property),
                                 static_cast<xcb_atom_t>(type), 0, 1);
    }
    for (int i = 0; i < n; i++) {
      // Errors passed back are only freed: without a place for them they would be events.
      xcb_generic_error_t *error = nullptr;
      xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, read[i], &error);
      free(error);
      // The selection's error, if any, came before the reply that follows it.
      if (watch) free(xcb_request_check(connection, selected[i]));
      items[first + i] =
          reply && reply->type == type && reply->format == 32 &&
                  xcb_get_property_value_length(reply) >= 4
              ? static_cast<long>(*static_cast<const uint32_t *>(xcb_get_property_value(reply)))
              : 0;
      free(reply);
    }
  }
  // Xlib counts only its own requests: a round trip of its own catches up with those sent
  // through XCB, and takes the events that came meanwhile into Xlib's queue.
  if (count > 0) XSync(display, False);
}

void write_items(Display *display, Window window, Atom property, Atom type, const long *items,
                 int count, int mode) {
  // Format 32 data is an array of long, whatever the width of long.
  XChangeProperty(display, window, property, type, 32, mode,
                  reinterpret_cast<const unsigned char *>(items), count);
}

int query_children(Display *display, Window window, Window **children, unsigned int *count,
                   Window *parent) {
  Window root = None;
  *children = nullptr;
  *count = 0;
  *parent = None;
  trap_x_errors(1ul << BadWindow);
  const Status status = XQueryTree(display, window, &root, parent, children, count);
  const int gone = untrap_x_errors();
  return status && !gone;
}

int has_item(const long *items, int count, long item) {
  for (int i = 0; i < count; i++)
    if (items[i] == item) return 1;
  return 0;
}

void name_own_window(Display *display, Window window, const char *title, int closes) {
  XChangeProperty(display, window, atoms.net_wm_name, atoms.utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(title), static_cast<int>(strlen(title)));
  const long pid = getpid();
  write_items(display, window, atoms.net_wm_pid, XA_CARDINAL, &pid, 1);
  // The close request only where it is acted on: root mode runs until it is killed.
  Atom protocols[] = {wm_delete_window_atom, atoms.net_wm_ping};
  XSetWMProtocols(display, window, closes ? protocols : protocols + 1, closes ? 2 : 1);
}

void select_root_events(Display *display, Window root, long mask) {
  // Each client has a selection of its own on a window: this program's on a root is the sum of
  // what its parts asked for there.
  root_selection *kept = nullptr;
  for (root_selection &r : root_selections)
    if (r.display == display && r.root == root) kept = &r;
  for (root_selection &r : root_selections)
    if (!kept && r.display == nullptr) {
      kept = &r;
      kept->display = display;
      kept->root = root;
    }
  if (!kept) return;
  if ((kept->mask | mask) == kept->mask) return;
  kept->mask |= mask;
  XSelectInput(display, root, kept->mask);
}
