// Root mode on today's desktops: whether what is drawn on the root is seen at all (not under
// a compositing manager, on Xwayland or beneath a desktop window), the window of the
// program's own that then stands in for the root, and the root given back as it was found
// when the program ends by a signal or moves into that window.
#include "shell/shell.h"

#include "resources/resources.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

enum atom_index {
  net_supporting_wm_check,
  net_supported,
  net_client_list,
  net_wm_window_type,
  net_wm_window_type_desktop,
  net_wm_window_type_normal,
  net_wm_state,
  net_wm_state_below,
  net_wm_state_sticky,
  net_wm_state_skip_taskbar,
  net_wm_state_skip_pager,
  net_wm_desktop,
  motif_wm_hints,
  xrootpmap_id,
  esetroot_pmap_id,
  atom_count
};

constexpr std::array<const char *, atom_count> atom_names = {
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_SUPPORTED",
    "_NET_CLIENT_LIST",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_STATE",
    "_NET_WM_STATE_BELOW",
    "_NET_WM_STATE_STICKY",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_DESKTOP",
    "_MOTIF_WM_HINTS",
    "_XROOTPMAP_ID",
    "ESETROOT_PMAP_ID",
};

// Property reads of other clients' windows, which may be gone by the time they are read.
constexpr unsigned long gone_errors = 1ul << BadWindow | 1ul << BadDrawable;

struct root_mode_state {
  Display *display = nullptr;
  Screen *screen = nullptr;
  Window root = None;     // the screen's real root
  Window drawn = None;    // the root or virtual root drawn on; None while a window stands in
  Window stand_in = None; // the window of the program's own in its place
  int dont_clear = 0;
  const char *title = nullptr;
  int managed = 0;          // a window manager keeps the stand-in below the others
  Window kept_above = None; // without one: the desktop window it is kept just above
  int fixes_event_base = -1;
  Atom compositor_selection = None;
  int drawn_lost = 0; // the virtual root drawn on went away
  std::array<Atom, atom_count> atoms{};
};

root_mode_state mode;

// A signal that ends the program, caught while signals are let through (during waits).
volatile sig_atomic_t stop_signal = 0;
int signals_held = 0;
sigset_t stop_signals;
sigset_t let_through; // the mask that lets them through
// What each of them did before, done again when the program ends by it.
std::array<struct sigaction, NSIG> before_held{};

void note_stop_signal(int number) {
  stop_signal = number;
}

Atom atom(atom_index index) {
  return mode.atoms[index];
}

// An EWMH window manager names a window of its own on the root, which names itself.
int ewmh_manager_runs(Display *display) {
  long check = 0, self = 0;
  return read_items(display, mode.root, atom(net_supporting_wm_check), XA_WINDOW, &check, 1) &&
         read_items(display, static_cast<Window>(check), atom(net_supporting_wm_check), XA_WINDOW,
                    &self, 1) &&
         self == check;
}

// Whether the manager keeps windows that ask for it below the others.
int manager_keeps_below(Display *display) {
  constexpr int most = 512;
  static long supported[most];
  const int count = read_items(display, mode.root, atom(net_supported), XA_ATOM, supported, most);
  return has_item(supported, count, static_cast<long>(atom(net_wm_state_below)));
}

int compositor_runs(Display *display) {
  return mode.compositor_selection != None &&
         XGetSelectionOwner(display, mode.compositor_selection) != None;
}

} // namespace

// Xwayland names its outputs XWAYLAND0, XWAYLAND1 and so on, and never shows its root.
int is_xwayland(Display *display) {
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return 0;
  XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, mode.root);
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

namespace {

// The window's place and size on the screen, if it is a mapped desktop window.
int desktop_window_area(Display *display, Window window, XRectangle *area) {
  long type = 0;
  if (!read_items(display, window, atom(net_wm_window_type), XA_ATOM, &type, 1) ||
      static_cast<Atom>(type) != atom(net_wm_window_type_desktop))
    return 0;
  XWindowAttributes attributes;
  int x = 0, y = 0;
  Window child = None;
  trap_x_errors(gone_errors);
  const int readable = read_attributes(display, window, &attributes) &&
                       XTranslateCoordinates(display, window, mode.root, 0, 0, &x, &y, &child);
  if (untrap_x_errors() || !readable || attributes.map_state != IsViewable) return 0;
  area->x = static_cast<short>(x);
  area->y = static_cast<short>(y);
  area->width = static_cast<unsigned short>(attributes.width);
  area->height = static_cast<unsigned short>(attributes.height);
  return 1;
}

// Whether area covers a whole monitor, or the whole screen when there are none listed.
int covers_a_monitor(Display *display, const XRectangle &area) {
  constexpr int most = 16;
  XRectangle monitors[most];
  int count = screen_monitors(display, mode.root, monitors, most);
  if (count == 0) {
    monitors[0] = {0, 0, static_cast<unsigned short>(WidthOfScreen(mode.screen)),
                   static_cast<unsigned short>(HeightOfScreen(mode.screen))};
    count = 1;
  }
  for (int i = 0; i < count; i++)
    if (area.x <= monitors[i].x && area.y <= monitors[i].y &&
        area.x + area.width >= monitors[i].x + monitors[i].width &&
        area.y + area.height >= monitors[i].y + monitors[i].height)
      return 1;
  return 0;
}

// Whether a mapped desktop window covers what a monitor shows of the root (a file manager
// maps one over each monitor, or one over all), so that nothing drawn on the root is seen
// there. A window manager lists the windows it manages, desktop windows among them; without
// one, a desktop window is a child of the root, and the topmost such child goes into
// *topmost.
int desktop_window_covers(Display *display, Window *topmost) {
  constexpr int most = 1024;
  static long clients[most];
  const int client_count =
      read_items(display, mode.root, atom(net_client_list), XA_WINDOW, clients, most);
  int covered = 0;
  *topmost = None;
  XRectangle area;
  for (int i = 0; i < client_count; i++)
    if (desktop_window_area(display, static_cast<Window>(clients[i]), &area))
      covered = covered || covers_a_monitor(display, area);
  Window root_return = None, parent = None, *children = nullptr;
  unsigned int child_count = 0;
  if (XQueryTree(display, mode.root, &root_return, &parent, &children, &child_count))
    // Bottom first: the last desktop window found is the topmost.
    for (unsigned int i = 0; i < child_count; i++)
      if (!has_item(clients, client_count, static_cast<long>(children[i])) &&
          desktop_window_area(display, children[i], &area)) {
        covered = covered || covers_a_monitor(display, area);
        *topmost = children[i];
      }
  if (children) XFree(children);
  return covered;
}

void change_atoms(Display *display, Window window, Atom property, const Atom *values, int count) {
  XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(values), count);
}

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

// Without a window manager that does it, the window is kept at the bottom of the stack, or
// just above the desktop windows when there are any.
void keep_at_bottom(Display *display) {
  if (mode.managed || mode.stand_in == None) return;
  XWindowChanges changes = {};
  changes.stack_mode = Above;
  changes.sibling = mode.kept_above;
  trap_x_errors(1ul << BadWindow | 1ul << BadMatch);
  if (mode.kept_above != None)
    XConfigureWindow(display, mode.stand_in, CWSibling | CWStackMode, &changes);
  XSync(display, False);
  if (untrap_x_errors()) mode.kept_above = None;
  if (mode.kept_above == None) XLowerWindow(display, mode.stand_in);
}

// A window of the program's own in the root's place: the root's size, visual and colormap,
// undecorated, on every workspace, below every other window, never focused, in no taskbar or
// pager, and letting every click through to what is beneath.
// Its background shows the root's until it gets one of its own (see prepare_window).
Window open_stand_in(Display *display) {
  XSetWindowAttributes settings = {};
  settings.background_pixmap = ParentRelative;
  settings.border_pixel = 0;
  settings.event_mask = ExposureMask | StructureNotifyMask | VisibilityChangeMask;
  mode.managed = ewmh_manager_runs(display) && manager_keeps_below(display);
  settings.override_redirect = mode.managed ? False : True;
  const unsigned long value_mask = CWBackPixmap | CWBorderPixel | CWEventMask | CWOverrideRedirect;
  const Window window =
      XCreateWindow(display, mode.root, 0, 0, stand_in_side(WidthOfScreen(mode.screen)),
                    stand_in_side(HeightOfScreen(mode.screen)), 0, CopyFromParent, InputOutput,
                    CopyFromParent, value_mask, &settings);

  XTextProperty name = {};
  char *title = const_cast<char *>(mode.title);
  XStringListToTextProperty(&title, 1, &name);
  XSizeHints size = {};
  size.flags = USPosition | USSize | PMinSize | PMaxSize;
  size.width = size.min_width = size.max_width =
      static_cast<int>(stand_in_side(WidthOfScreen(mode.screen)));
  size.height = size.min_height = size.max_height =
      static_cast<int>(stand_in_side(HeightOfScreen(mode.screen)));
  XWMHints hints = {};
  hints.flags = InputHint | StateHint;
  hints.input = False;
  hints.initial_state = NormalState;
  XClassHint class_hint = {const_cast<char *>(app_name), const_cast<char *>(app_class)};
  XSetWMProperties(display, window, &name, &name, nullptr, 0, &size, &hints, &class_hint);
  if (name.value) XFree(name.value);
  name_own_window(display, window, mode.title);

  const Atom type = atom(net_wm_window_type_normal);
  change_atoms(display, window, atom(net_wm_window_type), &type, 1);
  const Atom states[] = {atom(net_wm_state_below), atom(net_wm_state_sticky),
                         atom(net_wm_state_skip_taskbar), atom(net_wm_state_skip_pager)};
  change_atoms(display, window, atom(net_wm_state), states, 4);
  const long every_desktop = 0xFFFFFFFF;
  XChangeProperty(display, window, atom(net_wm_desktop), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(&every_desktop), 1);
  // The Motif hints' flags (2: decorations given) and no decorations.
  const long motif_hints[5] = {2, 0, 0, 0, 0};
  XChangeProperty(display, window, atom(motif_wm_hints), atom(motif_wm_hints), 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(motif_hints), 5);

  let_clicks_through(display, window);

  // At the bottom before it is mapped, so that it never shows above the others.
  mode.stand_in = window;
  keep_at_bottom(display);
  XMapWindow(display, window);
  return window;
}

// The wallpaper that setters name on the root, if it still exists and suits window.
Pixmap wallpaper_for(Display *display, Window window) {
  XWindowAttributes attributes;
  if (!read_attributes(display, window, &attributes)) return None;
  for (atom_index property : {xrootpmap_id, esetroot_pmap_id}) {
    long pixmap = 0;
    if (!read_items(display, mode.root, atom(property), XA_PIXMAP, &pixmap, 1) || !pixmap) continue;
    Window root = None;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    trap_x_errors(1ul << BadDrawable | 1ul << BadPixmap);
    const Status status = XGetGeometry(display, static_cast<Pixmap>(pixmap), &root, &x, &y, &width,
                                       &height, &border, &depth);
    if (!untrap_x_errors() && status && root == mode.root &&
        static_cast<int>(depth) == attributes.depth)
      return static_cast<Pixmap>(pixmap);
  }
  return None;
}

// The root as the program found it: the wallpaper, else the server's own background (for a
// virtual root, the root's), cleared so that it shows. The wallpaper belongs to its setter
// and is never freed here.
void give_back(Display *display, Window window) {
  if (!mode.dont_clear) {
    Pixmap wallpaper = wallpaper_for(display, window);
    if (wallpaper == None) wallpaper = window == mode.root ? None : ParentRelative;
    XSetWindowBackgroundPixmap(display, window, wallpaper);
  }
  XClearWindow(display, window);
  XSync(display, False);
}

// Moves the drawing from the root into a window of its own, giving the root back.
void stand_in_for_root(Display *display) {
  if (mode.drawn == None) return;
  const Window drawn = mode.drawn;
  drawing_window = open_stand_in(display);
  XWindowAttributes attributes;
  read_attributes(display, drawing_window, &attributes);
  if (!mode.dont_clear)
    XSetWindowBackground(
        display, drawing_window,
        resource_pixel("background", "Background", mode.screen, colormap_of(&attributes)));
  // Drawn in once its window manager has mapped it.
  watch_sight(display, drawing_window, &attributes, 0);
  mode.drawn = None;
  give_back(display, drawn);
}

} // namespace

void watch_root(Display *display, Screen *screen, Window drawn, int dont_clear, const char *title) {
  mode.display = display;
  mode.screen = screen;
  mode.root = RootWindowOfScreen(screen);
  mode.drawn = drawn;
  mode.dont_clear = dont_clear;
  mode.title = title;
  XInternAtoms(display, const_cast<char **>(atom_names.data()), atom_count, False,
               mode.atoms.data());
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
  // Desktop windows that a window manager lists later.
  select_root_events(display, mode.root, PropertyChangeMask);
}

int stand_in_can_be_seen(Display *display) {
  // Xwayland shows a window beneath the others only when its window manager puts it there;
  // on X itself the server's stacking is what is shown.
  return !is_xwayland(display) || (ewmh_manager_runs(display) && manager_keeps_below(display));
}

int root_is_seen(Display *display) {
  Window topmost = None;
  return !compositor_runs(display) && !is_xwayland(display) &&
         !desktop_window_covers(display, &topmost);
}

Window open_root_stand_in(Display *display) {
  Window topmost = None;
  desktop_window_covers(display, &topmost);
  mode.kept_above = topmost;
  mode.drawn = None;
  return open_stand_in(display);
}

int note_root_event(Display *display, const XEvent *event) {
  if (mode.display == nullptr) return 0;
  if (mode.fixes_event_base >= 0 && event->type == mode.fixes_event_base + XFixesSelectionNotify) {
    const auto *selection = reinterpret_cast<const XFixesSelectionNotifyEvent *>(event);
    // Only the server tells of a new owner; a message from another client is no compositor.
    if (!selection->send_event && selection->selection == mode.compositor_selection &&
        selection->owner != None) {
      stand_in_for_root(display);
      return 1;
    }
    return 0;
  }
  switch (event->type) {
  case PropertyNotify:
    if (event->xproperty.window == mode.root && event->xproperty.atom == atom(net_client_list) &&
        mode.drawn != None) {
      Window topmost = None;
      if (desktop_window_covers(display, &topmost)) {
        mode.kept_above = topmost;
        stand_in_for_root(display);
        return 1;
      }
    }
    return 0;
  case MapNotify:
    if (event->xmap.window == mode.stand_in) let_clicks_through(display, mode.stand_in);
    return 0;
  case ConfigureNotify:
    if (event->xconfigure.window == mode.root && mode.stand_in != None)
      XResizeWindow(display, mode.stand_in, stand_in_side(event->xconfigure.width),
                    stand_in_side(event->xconfigure.height));
    else if (event->xconfigure.window == mode.stand_in && !event->xany.send_event &&
             event->xconfigure.above != mode.kept_above)
      keep_at_bottom(display);
    return 0;
  default:
    return 0;
  }
}

int note_window_lost(Window window) {
  if (mode.display == nullptr || window == None || window != mode.drawn || window == mode.root)
    return 0;
  mode.drawn_lost = 1;
  return 1;
}

int take_lost_window(Display *display) {
  if (!mode.drawn_lost) return 0;
  mode.drawn_lost = 0;
  // As at start-up: the virtual root that is there now, else the real root.
  forget_virtual_root();
  const Window window = find_virtual_root(mode.screen);
  mode.drawn = drawing_window = window;
  XWindowAttributes attributes;
  if (!read_attributes(display, window, &attributes)) return 1;
  if (!mode.dont_clear) {
    XSetWindowBackground(
        display, window,
        resource_pixel("background", "Background", mode.screen, colormap_of(&attributes)));
    XClearWindow(display, window);
  }
  watch_sight(display, window, &attributes, 0);
  return 1;
}

int root_mode_watches(Atom property) {
  return mode.display != nullptr && property == atom(net_client_list);
}

int stands_in_for_root(Window window) {
  return window != None && window == mode.stand_in;
}

void hold_stop_signals() {
  sigemptyset(&stop_signals);
  struct sigaction action = {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    // One that the caller ignores (nohup's SIGHUP) stays ignored.
    struct sigaction &before = before_held[static_cast<size_t>(number)];
    if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
    sigaddset(&stop_signals, number);
  }
  sigprocmask(SIG_BLOCK, &stop_signals, &let_through);
  for (int number : {SIGTERM, SIGINT, SIGHUP})
    if (sigismember(&stop_signals, number)) sigdelset(&let_through, number);
  signals_held = 1;
}

const sigset_t *signals_let_through() {
  return signals_held ? &let_through : nullptr;
}

void act_on_stop_signals(Display *display, int look_pending) {
  if (!signals_held) return;
  if (!stop_signal && look_pending) {
    sigset_t pending;
    sigpending(&pending);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
      if (!stop_signal && sigismember(&stop_signals, number) && sigismember(&pending, number))
        stop_signal = number;
  }
  if (!stop_signal) return;
  if (mode.drawn != None) give_back(display, mode.drawn);
  // Ends by the same signal as it would have without root mode, so that whoever sent it sees
  // it.
  const int number = stop_signal;
  sigaction(number, &before_held[static_cast<size_t>(number)], nullptr);
  raise(number);
  sigprocmask(SIG_SETMASK, &let_through, nullptr);
  _exit(128 + number);
}
