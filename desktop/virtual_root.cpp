// The virtual root a window manager laid over the root, which root mode draws on: named on a
// child of the root (__SWM_VROOT) or listed on the root (_NET_VIRTUAL_ROOTS), looked up once
// and again only after it went away.
#include "desktop/desktop.h"

#include <X11/Xatom.h>

namespace {

// The one-entry cache of find_virtual_root.
Screen *cached_screen = nullptr;
Window cached_window = None;

// More virtual roots than a window manager makes are not looked at.
constexpr int max_listed_roots = 16;
// Any client can write these properties: a window named there is drawn in only when it
// exists, can be drawn in, and belongs to this screen.
bool is_usable_root(Screen *screen, Window window) {
  if (window == None) return false;
  XWindowAttributes attributes;
  trap_x_errors(1ul << BadWindow | 1ul << BadDrawable);
  const bool readable = read_attributes(DisplayOfScreen(screen), window, &attributes);
  const bool gone = untrap_x_errors();
  // An unmapped one would hide the figures from everybody.
  return !gone && readable && attributes.c_class == InputOutput &&
         attributes.map_state == IsViewable && attributes.root == RootWindowOfScreen(screen);
}

} // namespace

void forget_virtual_root() {
  cached_screen = nullptr;
  cached_window = None;
}

Window find_virtual_root(Screen *screen) {
  if (screen == cached_screen) return cached_window;
  Display *display = DisplayOfScreen(screen);
  Window root = RootWindowOfScreen(screen);
  Window result = root;
  const Atom vroot_atom = x_atom(swm_vroot);

  Window root_return = None, parent_return = None;
  Window *children = nullptr;
  unsigned int child_count = 0;
  if (XQueryTree(display, root, &root_return, &parent_return, &children, &child_count)) {
    for (unsigned int i = 0; i < child_count && result == root; i++) {
      // Other clients' windows come and go: one destroyed since the list was made is passed.
      long named = None;
      if (read_items(display, children[i], vroot_atom, XA_WINDOW, &named, 1) &&
          is_usable_root(screen, static_cast<Window>(named)))
        result = static_cast<Window>(named);
    }
  }
  if (children) XFree(children);
  if (result == root) {
    // The standard announcement of virtual roots; a server that never heard of the atom has
    // no such property anywhere.
    const Atom roots_atom = XInternAtom(display, "_NET_VIRTUAL_ROOTS", True);
    long listed[max_listed_roots];
    const int count = roots_atom == None ? 0
                                         : read_items(display, root, roots_atom, XA_WINDOW, listed,
                                                      max_listed_roots);
    for (int i = 0; i < count && result == root; i++)
      if (is_usable_root(screen, static_cast<Window>(listed[i])))
        result = static_cast<Window>(listed[i]);
  }
  cached_screen = screen;
  cached_window = result;
  return result;
}
