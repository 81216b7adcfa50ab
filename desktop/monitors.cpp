// Where the figures go: the monitors of the screen (RandR 1.5, else Xinerama), or those of
// them that the "output" resource names, and the parts of the output window that they show,
// read again only after the monitors or the window moved.
#include "desktop/desktop.h"

#include "xlib/xlib.h"
#include "resources/resources.h"

#include "support/support.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// More monitors than any desktop has are left out.
constexpr int max_monitors = 16;

struct layout_state {
  Window window = None; // the window the parts are of
  Window root = None;
  int randr = -1;             // RandR's version is 1.5 or later: 1; earlier: 0; not asked: -1
  int randr_event_base = -1;  // -1 without RandR
  bool monitors_stale = true; // the monitors changed, or were never read
  bool position_stale = true; // the window moved, or its place was never read
  bool parts_stale = true;    // the monitors were read again since the parts were worked out
  int monitor_count = 0;
  std::array<XRectangle, max_monitors> monitors{};
  int x = 0, y = 0;                   // the window's place in root coordinates
  unsigned int width = 0, height = 0; // the size the parts were worked out for
  int part_count = 0;                 // 0: the whole window
  std::array<XRectangle, max_monitors> parts{};
  // The "output" list of the monitors that get figures (the settings'); null: every one.
  const char *outputs = nullptr;
  uint32_t said = 0; // the names in it, by place, already said to be missing
};

layout_state layout;

XRectangle rectangle(long x, long y, long width, long height) {
  // The protocol's coordinates are 16-bit; monitors and windows stay within them.
  XRectangle r;
  r.x = static_cast<short>(x);
  r.y = static_cast<short>(y);
  r.width = static_cast<unsigned short>(std::max(0l, width));
  r.height = static_cast<unsigned short>(std::max(0l, height));
  return r;
}

// Adds r unless it is empty or already there: a mirrored monitor shows what another does.
void add_rectangle(XRectangle *list, int *count, int capacity, const XRectangle &r) {
  if (r.width == 0 || r.height == 0 || *count == capacity) return;
  for (int i = 0; i < *count; i++)
    if (list[i].x == r.x && list[i].y == r.y && list[i].width == r.width &&
        list[i].height == r.height)
      return;
  list[(*count)++] = r;
}

// Asks once whether RandR lists monitors (version 1.5).
bool randr_lists_monitors(Display *display) {
  if (layout.randr >= 0) return layout.randr == 1;
  layout.randr = 0;
  int error_base = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &layout.randr_event_base, &error_base)) {
    layout.randr_event_base = -1;
    return false;
  }
  filter_extension_events(display, randr_events, layout.randr_event_base);
  if (XRRQueryVersion(display, &major, &minor))
    layout.randr = major > 1 || (major == 1 && minor >= 5);
  return layout.randr == 1;
}

bool contains(const XRectangle &outer, const XRectangle &inner) {
  return outer.x <= inner.x && outer.y <= inner.y &&
         outer.x + outer.width >= inner.x + inner.width &&
         outer.y + outer.height >= inner.y + inner.height;
}

// A monitor made within another (xrandr --setmonitor over part of an output) shows that part
// on its own: the one around it, which RandR goes on listing, is left out. The list holds no
// two equal ones.
int without_enclosing(XRectangle *monitors, int count) {
  int kept = 0;
  for (int i = 0; i < count; i++) {
    bool encloses = false;
    for (int j = 0; j < count && !encloses; j++)
      encloses = j != i && contains(monitors[i], monitors[j]);
    if (!encloses) monitors[kept++] = monitors[i];
  }
  return kept;
}

// The active monitors as listed, empty ones and mirrors included, with their names (None
// under Xinerama, which names none); how many were put into monitors and names.
int list_monitors(Display *display, Window root, XRectangle *monitors, Atom *names, int capacity) {
  int listed = 0, count = 0;
  if (randr_lists_monitors(display)) {
    XRRMonitorInfo *active = XRRGetMonitors(display, root, True, &listed);
    for (int i = 0; i < listed && count < capacity; i++, count++) {
      monitors[count] = rectangle(active[i].x, active[i].y, active[i].width, active[i].height);
      names[count] = active[i].name;
    }
    if (active) XRRFreeMonitors(active);
    return count;
  }
  int event_base = 0, error_base = 0;
  if (!XineramaQueryExtension(display, &event_base, &error_base) || !XineramaIsActive(display))
    return 0;
  XineramaScreenInfo *screens = XineramaQueryScreens(display, &listed);
  for (int i = 0; i < listed && count < capacity; i++, count++) {
    monitors[count] =
        rectangle(screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height);
    names[count] = None;
  }
  if (screens) XFree(screens);
  return count;
}

// The listed monitors that show something, each once, without those that hold others.
int distinct_monitors(const XRectangle *listed, int listed_count, XRectangle *monitors,
                      int capacity) {
  int count = 0;
  for (int i = 0; i < listed_count; i++)
    add_rectangle(monitors, &count, capacity, listed[i]);
  return without_enclosing(monitors, count);
}

// Keeps of the listed monitors those that the "output" resource names, or all when it names
// none of them; a name that none has is said once. The names are asked for only here, and
// only when the resource is set.
int named_monitors(Display *display, XRectangle *listed, const Atom *atoms, int count) {
  if (!layout.outputs) return count;
  std::array<char *, max_monitors> names{};
  std::array<Atom, max_monitors> asked{};
  std::copy(atoms, atoms + count, asked.begin());
  // Xinerama names none: no name is asked for, and every name is missing.
  int named = 0;
  for (int i = 0; i < count; i++)
    named += atoms[i] != None;
  if (count > 0 && named == count) {
    // Monitors' names are atoms that the server keeps; a name gone is only left unnamed.
    trap_x_errors(1ul << BadAtom);
    if (!XGetAtomNames(display, asked.data(), count, names.data())) names.fill(nullptr);
    untrap_x_errors();
  }
  std::array<bool, max_monitors> chosen{};
  const uint32_t missing = choose_outputs(
      layout.outputs, const_cast<const char *const *>(names.data()), count, chosen.data());
  tell_missing_outputs(layout.outputs, missing, &layout.said);
  for (char *name : names)
    if (name) XFree(name);
  int kept = 0;
  for (int i = 0; i < count; i++)
    if (chosen[static_cast<size_t>(i)]) listed[kept++] = listed[i];
  return kept;
}

} // namespace

int screen_monitors(Display *display, Window root, XRectangle *monitors, int capacity) {
  std::array<XRectangle, max_monitors> listed{};
  std::array<Atom, max_monitors> names{};
  const int count = list_monitors(display, root, listed.data(), names.data(), max_monitors);
  return distinct_monitors(listed.data(), count, monitors, capacity);
}

namespace {

// From now on the layout events of the window and its screen's monitors are selected.
void watch_layout(Display *display, Window window, const XWindowAttributes *attributes) {
  layout.window = window;
  layout.root = attributes->root;
  layout.monitors_stale = true;
  layout.position_stale = true;
  // A new monitor (xrandr --setmonitor) and a screen of a new size are told with a
  // ConfigureNotify on the root, other changes of RandR's with a screen change.
  select_root_events(display, layout.root, StructureNotifyMask);
  if (randr_lists_monitors(display) || layout.randr_event_base >= 0)
    XRRSelectInput(display, layout.root, RRScreenChangeNotifyMask);
  // A window that moves tells it with a ConfigureNotify, or its window manager with a made-up
  // one; the root never moves.
  if (window != layout.root && !(attributes->your_event_mask & StructureNotifyMask))
    XSelectInput(display, window, attributes->your_event_mask | StructureNotifyMask);
}

} // namespace

int visible_parts(const XRectangle *monitors, int monitor_count, const XRectangle &window,
                  XRectangle *parts, int capacity) {
  int count = 0;
  const long window_right = window.x + window.width, window_bottom = window.y + window.height;
  for (int i = 0; i < monitor_count; i++) {
    const long left = std::max<long>(monitors[i].x, window.x);
    const long top = std::max<long>(monitors[i].y, window.y);
    const long right = std::min<long>(monitors[i].x + monitors[i].width, window_right);
    const long bottom = std::min<long>(monitors[i].y + monitors[i].height, window_bottom);
    if (right <= left || bottom <= top) continue;
    // Within one monitor the window is all one part.
    if (left == window.x && top == window.y && right == window_right && bottom == window_bottom)
      return 0;
    add_rectangle(parts, &count, capacity,
                  rectangle(left - window.x, top - window.y, right - left, bottom - top));
  }
  return count;
}

bool note_layout_event(const XEvent *event) {
  if (layout.randr_event_base >= 0 &&
      event->type == layout.randr_event_base + RRScreenChangeNotify) {
    XRRUpdateConfiguration(const_cast<XEvent *>(event));
    layout.monitors_stale = true;
    return true;
  }
  if (event->type != ConfigureNotify && event->type != ReparentNotify) return false;
  if (event->xany.window == layout.window) layout.position_stale = true;
  if (event->type == ConfigureNotify && event->xconfigure.window == layout.root)
    layout.monitors_stale = true;
  return true;
}

void choose_output_list(const char *list) {
  layout.outputs = list;
}

const XRectangle *known_monitors(Display *display, Window root, int *count) {
  if (layout.monitors_stale || root != layout.root) {
    layout.root = root;
    std::array<XRectangle, max_monitors> listed{};
    std::array<Atom, max_monitors> names{};
    int listed_count = list_monitors(display, root, listed.data(), names.data(), max_monitors);
    listed_count = named_monitors(display, listed.data(), names.data(), listed_count);
    layout.monitor_count =
        distinct_monitors(listed.data(), listed_count, layout.monitors.data(), max_monitors);
    layout.monitors_stale = false;
    layout.parts_stale = true;
  }
  *count = layout.monitor_count;
  return layout.monitors.data();
}

XRectangle figure_part(Display *display, Window window, const XWindowAttributes *attributes) {
  if (window != layout.window) watch_layout(display, window, attributes);
  const auto width = static_cast<unsigned int>(attributes->width);
  const auto height = static_cast<unsigned int>(attributes->height);
  int count = 0;
  known_monitors(display, layout.root, &count);
  bool changed = width != layout.width || height != layout.height || layout.parts_stale;
  layout.parts_stale = false;
  if (layout.position_stale) {
    int x = 0, y = 0;
    Window child = None;
    if (window == layout.root ||
        !XTranslateCoordinates(display, window, layout.root, 0, 0, &x, &y, &child))
      x = y = 0;
    layout.x = x;
    layout.y = y;
    layout.position_stale = false;
    changed = true;
  }
  if (changed) {
    layout.width = width;
    layout.height = height;
    layout.part_count = visible_parts(layout.monitors.data(), layout.monitor_count,
                                      rectangle(layout.x, layout.y, width, height),
                                      layout.parts.data(), max_monitors);
  }
  return choose_part(layout.parts.data(), layout.part_count, width, height);
}
