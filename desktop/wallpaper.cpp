// The wallpaper that setters name on the root, and the root given back with it as it was
// found. The wallpaper belongs to its setter and is never freed here.
#include "desktop/desktop.h"

#include "shell/shell.h"

#include <X11/Xatom.h>
#include <initializer_list>

Pixmap wallpaper_for(Display *display, Window root, Window window) {
  XWindowAttributes attributes;
  if (!read_attributes(display, window, &attributes)) return None;
  for (desktop_atom_index property : {xrootpmap_id, esetroot_pmap_id}) {
    long pixmap = 0;
    if (!read_items(display, root, desktop_atom(property), XA_PIXMAP, &pixmap, 1) || !pixmap)
      continue;
    Window pixmap_root = None;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    trap_x_errors(1ul << BadDrawable | 1ul << BadPixmap);
    const Status status = XGetGeometry(display, static_cast<Pixmap>(pixmap), &pixmap_root, &x, &y,
                                       &width, &height, &border, &depth);
    if (!untrap_x_errors() && status && pixmap_root == root &&
        static_cast<int>(depth) == attributes.depth)
      return static_cast<Pixmap>(pixmap);
  }
  return None;
}

void give_back(Display *display, Window root, Window window, int dont_clear) {
  if (!dont_clear) {
    Pixmap wallpaper = wallpaper_for(display, root, window);
    if (wallpaper == None) wallpaper = window == root ? None : ParentRelative;
    XSetWindowBackgroundPixmap(display, window, wallpaper);
  }
  XClearWindow(display, window);
  XSync(display, False);
}
