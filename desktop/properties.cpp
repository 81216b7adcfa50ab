// What the program reads and writes of windows: 32-bit properties, its selection of events on
// the roots, and what desktops read of a window of its own.
#include "desktop/desktop.h"

#include "shell/shell.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <array>
#include <cstring>
#include <unistd.h>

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
