// Root mode on today's desktops: the root or virtual root drawn on while it is seen, followed
// through what becomes of it (a compositing manager that starts, desktop windows that appear,
// a virtual root that goes), and the move into the window that stands in for it, giving the
// root back.
#include "desktop/desktop.h"

#include "support/support.h"
#include "xlib/xlib.h"
#include "resources/resources.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

struct root_mode_state {
  Display *display = nullptr;
  Screen *screen = nullptr;
  Window root = None;  // the screen's real root
  Window drawn = None; // the root or virtual root drawn on; None while a window stands in
  const settings *chosen = nullptr; // what the resources chose: "dontClearRoot"
  const char *title = nullptr;
  int fixes_event_base = -1;
  Atom compositor_selection = None;
  root_move move = root_stays;     // what the surface is to do, noted by the events
  Window kept_above = None;        // for the stand-in: the desktop window it goes just above
  bool drawn_gone = false;         // the virtual root drawn on went away meanwhile
  bool desktop_look_due = false;   // events may have shown a desktop window over the root
  bool given_back_at_exit = false; // the root drawn on is given back however the program ends
  // The wallpaper that suits the window drawn on, read when it was taken and again as setters
  // name another: the root is given back without asking the server anything.
  Pixmap wallpaper = None;
};

root_mode_state mode;

// What the root drawn on is given back with, read now, while the server answers, and the
// give-back prepared aside for the ends that cannot use the connection in use.
void read_wallpaper(Display *display) {
  mode.wallpaper = mode.drawn != None && !mode.chosen->dont_clear
                       ? wallpaper_for(display, mode.root, mode.drawn)
                       : None;
  prepare_give_back_aside(display, mode.root, mode.drawn, mode.wallpaper, mode.chosen->dont_clear);
}

// Notes that the drawing is to move into a window of its own, just above kept_above; the
// surface moves it (move_root_into_stand_in).
void want_stand_in(Window kept_above) {
  if (mode.drawn == None || mode.move == root_into_stand_in) return;
  // A virtual root gone meanwhile leaves nothing to give back.
  if (mode.move == root_found_again) mode.drawn_gone = true;
  mode.move = root_into_stand_in;
  mode.kept_above = kept_above;
}

// Notes that the drawing is to move into the stand-in when a desktop window now covers a
// monitor; true when it is.
bool stand_in_above_desktop(Display *display) {
  Window topmost = None;
  if (!desktop_window_covers(display, mode.root, mode.drawn, &topmost)) return false;
  want_stand_in(topmost);
  return true;
}

// The other ends of the program (a fatal X error, no more memory, a connection that another
// client killed) give the root back too, on the connection kept aside for it: the one in use
// may be in the middle of a request, in its error handler, or gone. A server that does not
// answer holds the end up only for a moment.
void give_back_at_exit(int status, void *) {
  if (!mode.given_back_at_exit || mode.drawn == None) return;
  bound_the_end(status);
  if (send_give_back_aside()) {
    wait_give_back_aside(-1);
    return;
  }
  // Without one (the server had no connection to spare), on a new one.
  Display *own = XOpenDisplay(DisplayString(mode.display));
  if (!own) return;
  give_back(own, mode.root, mode.drawn, mode.wallpaper, mode.chosen->dont_clear);
  XCloseDisplay(own);
}

} // namespace

void watch_root(Display *display, Screen *screen, Window drawn, const settings &chosen,
                const char *title) {
  mode.display = display;
  mode.screen = screen;
  mode.root = RootWindowOfScreen(screen);
  mode.drawn = drawn;
  mode.chosen = &chosen;
  mode.title = title;
  char name[32];
  snprintf(name, sizeof name, "_NET_WM_CM_S%d", XScreenNumberOfScreen(screen));
  mode.compositor_selection = XInternAtom(display, name, False);
  // A compositing manager may start at any time: its taking the selection is told.
  int error_base = 0, major = 0, minor = 0;
  if (XFixesQueryExtension(display, &mode.fixes_event_base, &error_base) &&
      XFixesQueryVersion(display, &major, &minor)) {
    filter_extension_events(display, xfixes_events, mode.fixes_event_base);
    XFixesSelectSelectionInput(display, mode.root, mode.compositor_selection,
                               XFixesSetSelectionOwnerNotifyMask);
  } else {
    mode.fixes_event_base = -1;
  }
  // Desktop windows that a window manager lists later, a new wallpaper, and a screen of a new
  // size, which the stand-in follows from the moment it is there.
  select_root_events(display, mode.root, PropertyChangeMask | StructureNotifyMask);
  read_wallpaper(display);
}

bool stand_in_can_be_seen(Display *display) {
  // Xwayland shows a window beneath the others only when its window manager puts it there;
  // on X itself the server's stacking is what is shown.
  return !is_xwayland(display, mode.root) ||
         (ewmh_manager_runs(display, mode.root) && manager_keeps_below(display, mode.root));
}

bool root_is_seen(Display *display) {
  Window topmost = None;
  return !compositor_runs(display, mode.compositor_selection) && !is_xwayland(display, mode.root) &&
         !desktop_window_covers(display, mode.root, mode.drawn, &topmost);
}

Window open_root_stand_in(Display *display, unsigned long background) {
  Window topmost = None;
  desktop_window_covers(display, mode.root, mode.drawn, &topmost);
  mode.drawn = None;
  read_wallpaper(display);
  return open_stand_in(display, mode.screen, mode.title, *mode.chosen, background, topmost);
}

bool note_root_event(Display *display, const XEvent *event) {
  if (mode.display == nullptr) return false;
  if (mode.fixes_event_base >= 0 && event->type == mode.fixes_event_base + XFixesSelectionNotify) {
    const auto *selection = reinterpret_cast<const XFixesSelectionNotifyEvent *>(event);
    // Only the server tells of a new owner; a message from another client is no compositor.
    if (!selection->send_event && selection->selection == mode.compositor_selection &&
        selection->owner != None) {
      want_stand_in(None);
      return true;
    }
    return false;
  }
  if (note_stand_in_event(display, event)) return true;
  if (event->type == PropertyNotify && event->xproperty.window == mode.root &&
      (event->xproperty.atom == x_atom(xrootpmap_id) ||
       event->xproperty.atom == x_atom(esetroot_pmap_id))) {
    read_wallpaper(display);
    return false;
  }
  // What may show a desktop window is looked at once the batch of events is drained: a flood
  // of windows mapped costs one look, and only the windows not known yet are read.
  if (mode.drawn != None && note_desktop_event(mode.root, event)) mode.desktop_look_due = true;
  return false;
}

int settle_root_mode(Display *display) {
  if (!mode.desktop_look_due) return 0;
  mode.desktop_look_due = false;
  return mode.drawn != None && mode.move == root_stays && stand_in_above_desktop(display)
             ? look_surface_changed
             : 0;
}

bool note_window_lost(Window window) {
  if (mode.display == nullptr || window == None || window != mode.drawn || window == mode.root)
    return false;
  // Into the stand-in all the same when the root is no longer seen; there is nothing to give
  // back then.
  if (mode.move == root_into_stand_in)
    mode.drawn_gone = true;
  else
    mode.move = root_found_again;
  return true;
}

root_move root_move_due() {
  return mode.move;
}

Window move_root_into_stand_in(Display *display, unsigned long background) {
  mode.move = root_stays;
  if (mode.drawn == None) return None;
  const Window drawn = mode.drawn;
  const Window window =
      open_stand_in(display, mode.screen, mode.title, *mode.chosen, background, mode.kept_above);
  mode.drawn = None;
  if (!mode.drawn_gone)
    give_back(display, mode.root, drawn, mode.wallpaper, mode.chosen->dont_clear);
  mode.drawn_gone = false;
  read_wallpaper(display);
  return window;
}

Window find_root_again(Display *display) {
  mode.move = root_stays;
  // As at start-up: the virtual root that is there now, else the real root.
  forget_virtual_root();
  mode.drawn = find_virtual_root(mode.screen);
  read_wallpaper(display);
  return mode.drawn;
}

bool root_mode_watches(Atom property) {
  return mode.display != nullptr &&
         (property == x_atom(net_client_list) || property == x_atom(xrootpmap_id) ||
          property == x_atom(esetroot_pmap_id) || property == x_atom(net_wm_window_type));
}

bool stands_in_for_root(Window window) {
  return window != None && window == stand_in_window();
}

void root_drawn_elsewhere() {
  mode.drawn = None;
  read_wallpaper(mode.display);
}

void give_back_root_at_exit() {
  if (mode.given_back_at_exit) return;
  mode.given_back_at_exit = true;
  on_exit(give_back_at_exit, nullptr);
}

void give_back_drawn_root(Display *display) {
  if (mode.drawn != None)
    give_back(display, mode.root, mode.drawn, mode.wallpaper, mode.chosen->dont_clear);
  mode.given_back_at_exit = false;
}
