// The window of the program's own that stands in for the root where nothing drawn on the
// root is seen: the root's size, visual and colormap, below every other window and above
// desktop windows, never focused, in no taskbar or pager, undecorated, letting every click
// through, and kept so.
#include "desktop/desktop.h"

#include "resources/resources.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

namespace {

struct stand_in_state {
  Window window = None;
  Window root = None;
  Screen *screen = nullptr;
  const settings *chosen = nullptr; // what the resources chose: "dontClearRoot"
  unsigned long background = 0;     // root mode's background pixel
  bool managed = false;             // a window manager keeps it below the others
  Window kept_above = None;         // without one: the desktop window it is kept just above
};

stand_in_state stand_in;

// An empty input shape: clicks go to the window or the root beneath. A window manager that
// frames the window (openbox) copies the shape to its frame only when it is told of a change,
// so it is set again once the window is mapped.
void let_clicks_through(Display *display, Window window) {
  XserverRegion nothing = XFixesCreateRegion(display, nullptr, 0);
  XFixesSetWindowShapeRegion(display, window, ShapeInput, 0, 0, nothing);
  XFixesDestroyRegion(display, nothing);
}

// A side of the stand-in for a side of the screen. One pixel over: window managers take an
// undecorated window exactly of a monitor's size for a full-screen one of old (openbox, mutter)
// and raise it above all others while nothing else has the focus. The figures keep to what the
// monitors show all the same.
unsigned int stand_in_side(int screen_side) {
  return static_cast<unsigned int>(screen_side) + 1;
}

// The stand-in's background: root mode's, or with "dontClearRoot" what the root shows, so
// that the wallpaper shows around the figure and each figure erases the last. A framed
// stand-in cannot take the root's through its frame: without a wallpaper to name it takes root
// mode's background after all.
void set_stand_in_background(Display *display) {
  XWindowAttributes attributes;
  if (!read_attributes(display, stand_in.window, &attributes)) return;
  Pixmap wallpaper =
      stand_in.chosen->dont_clear ? wallpaper_for(display, stand_in.root, stand_in.window) : None;
  if (wallpaper == None && stand_in.chosen->dont_clear && !stand_in.managed)
    wallpaper = ParentRelative;
  if (wallpaper != None)
    XSetWindowBackgroundPixmap(display, stand_in.window, wallpaper);
  else
    set_background(display, stand_in.window, stand_in.background, false);
}

// Without a window manager that does it, the window is kept at the bottom of the stack, or
// just above the desktop windows when there are any.
void keep_at_bottom(Display *display) {
  if (stand_in.managed || stand_in.window == None) return;
  XWindowChanges changes = {};
  changes.stack_mode = Above;
  changes.sibling = stand_in.kept_above;
  trap_x_errors(1ul << BadWindow | 1ul << BadMatch);
  if (stand_in.kept_above != None)
    XConfigureWindow(display, stand_in.window, CWSibling | CWStackMode, &changes);
  XSync(display, False);
  if (untrap_x_errors()) stand_in.kept_above = None;
  if (stand_in.kept_above == None) XLowerWindow(display, stand_in.window);
}

} // namespace

Window open_stand_in(Display *display, Screen *screen, const char *title, const settings &chosen,
                     unsigned long background, Window kept_above) {
  stand_in = stand_in_state();
  stand_in.root = RootWindowOfScreen(screen);
  stand_in.screen = screen;
  stand_in.chosen = &chosen;
  stand_in.background = background;
  stand_in.kept_above = kept_above;
  XSetWindowAttributes settings = {};
  settings.background_pixmap = ParentRelative;
  settings.border_pixel = 0;
  settings.event_mask = ExposureMask | StructureNotifyMask | VisibilityChangeMask;
  stand_in.managed =
      ewmh_manager_runs(display, stand_in.root) && manager_keeps_below(display, stand_in.root);
  settings.override_redirect = stand_in.managed ? False : True;
  const unsigned long value_mask = CWBackPixmap | CWBorderPixel | CWEventMask | CWOverrideRedirect;
  const unsigned int width = stand_in_side(WidthOfScreen(screen));
  const unsigned int height = stand_in_side(HeightOfScreen(screen));
  const Window window =
      XCreateWindow(display, stand_in.root, 0, 0, width, height, 0, CopyFromParent, InputOutput,
                    CopyFromParent, value_mask, &settings);

  XTextProperty name = {};
  char *text = const_cast<char *>(title);
  XStringListToTextProperty(&text, 1, &name);
  XSizeHints size = {};
  size.flags = USPosition | USSize | PMinSize | PMaxSize;
  size.width = size.min_width = size.max_width = static_cast<int>(width);
  size.height = size.min_height = size.max_height = static_cast<int>(height);
  XWMHints hints = {};
  hints.flags = InputHint | StateHint;
  hints.input = False;
  hints.initial_state = NormalState;
  XClassHint class_hint = {const_cast<char *>(app_name), const_cast<char *>(app_class)};
  XSetWMProperties(display, window, &name, &name, nullptr, 0, &size, &hints, &class_hint);
  if (name.value) XFree(name.value);
  name_own_window(display, window, title, 0);

  const long type = static_cast<long>(x_atom(net_wm_window_type_normal));
  write_items(display, window, x_atom(net_wm_window_type), XA_ATOM, &type, 1);
  const long states[] = {static_cast<long>(x_atom(net_wm_state_below)),
                         static_cast<long>(x_atom(net_wm_state_sticky)),
                         static_cast<long>(x_atom(net_wm_state_skip_taskbar)),
                         static_cast<long>(x_atom(net_wm_state_skip_pager))};
  write_items(display, window, x_atom(net_wm_state), XA_ATOM, states, 4);
  const long every_desktop = 0xFFFFFFFF;
  write_items(display, window, x_atom(net_wm_desktop), XA_CARDINAL, &every_desktop, 1);
  // The Motif hints' flags (2: decorations given) and no decorations.
  const long motif_hints[5] = {2, 0, 0, 0, 0};
  const Atom motif = x_atom(motif_wm_hints);
  write_items(display, window, motif, motif, motif_hints, 5);

  let_clicks_through(display, window);

  stand_in.window = window;
  set_stand_in_background(display);
  // At the bottom before it is mapped, so that it never shows above the others.
  keep_at_bottom(display);
  XMapWindow(display, window);
  return window;
}

Window stand_in_window() {
  return stand_in.window;
}

bool note_stand_in_event(Display *display, const XEvent *event) {
  if (stand_in.window == None) return false;
  switch (event->type) {
  case MapNotify:
    if (event->xmap.window == stand_in.window) let_clicks_through(display, stand_in.window);
    return false;
  case ConfigureNotify:
    if (event->xconfigure.window == stand_in.root)
      XResizeWindow(display, stand_in.window, stand_in_side(event->xconfigure.width),
                    stand_in_side(event->xconfigure.height));
    else if (event->xconfigure.window == stand_in.window && !event->xany.send_event &&
             event->xconfigure.above != stand_in.kept_above)
      keep_at_bottom(display);
    return false;
  case PropertyNotify:
    // A new wallpaper: the stand-in that shows it around the figures follows.
    if (event->xproperty.window == stand_in.root && event->xproperty.atom == x_atom(xrootpmap_id) &&
        stand_in.chosen->dont_clear) {
      set_stand_in_background(display);
      XClearWindow(display, stand_in.window);
      return true;
    }
    return false;
  default:
    return false;
  }
}
