// What the program reads of windows (attributes, children) and its selection of events on
// the roots, which its parts share.
#include "xlib/xlib.h"

#include <array>

namespace {

// What the program selected on each root it watches; a display has no more roots than that.
struct root_selection {
  Display *display = nullptr;
  Window root = None;
  long mask = NoEventMask;
};
std::array<root_selection, 8> root_selections{};

} // namespace

bool read_attributes(Display *display, Window window, XWindowAttributes *attributes) {
  *attributes = XWindowAttributes();
  // A reply naming a root of no screen of the display leaves the screen unset.
  return XGetWindowAttributes(display, window, attributes) && attributes->screen != nullptr;
}

Colormap colormap_of(const XWindowAttributes *attributes) {
  // A window whose colormap was freed has none; colours for it come from its screen's.
  return attributes->colormap != None ? attributes->colormap
                                      : DefaultColormapOfScreen(attributes->screen);
}

bool query_children(Display *display, Window window, Window **children, unsigned int *count,
                    Window *parent) {
  Window root = None;
  *children = nullptr;
  *count = 0;
  *parent = None;
  trap_x_errors(1ul << BadWindow);
  const Status status = XQueryTree(display, window, &root, parent, children, count);
  const bool gone = untrap_x_errors();
  return status && !gone;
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

// NOLINTNEXTLINE(readability-non-const-parameter): the type of XIfEvent's predicates
Bool is_map_notify_of(Display *, XEvent *event, XPointer arg) {
  return event->type == MapNotify && event->xany.window == reinterpret_cast<Window>(arg);
}
