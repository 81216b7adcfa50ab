// The output window: another program's window given by id, the root window or the virtual
// root over it, or a window of the program's own; and its preparation for the hack.
#include "shell/shell.h"

#include "desktop/desktop.h"
#include "events/events.h"
#include "hack/hack.h"
#include "wayland/wayland.h"

#include "resources/resources.h"
#include "support/support.h"
#include "visuals/visuals.h"

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The window of the program's own that it draws in, None in the other modes.
Window own_window = None;
// The colormap of the window handed over by id, which its owner may free, and whether it did.
Colormap host_colormap = None;
int host_colormap_lost = 0;
// The "dontClearRoot" resource, for a window prepared again.
int dont_clear_window = 0;
// The window's attributes, read once it is chosen: its screen and the colormap to allocate
// its colours in. A window given by id that names none ends the program.
output_window adopted(Display *display, Window window, XWindowAttributes *attributes) {
  output_window output{};
  output.display = display;
  output.window = window;
  trap_x_errors(1ul << BadWindow);
  const int readable = read_attributes(display, window, attributes);
  if (untrap_x_errors() || !readable) {
    report("%s: no window 0x%lx.\n", app_name, window);
    exit(1);
  }
  output.screen = attributes->screen;
  output.colormap = colormap_of(attributes);
  return output;
}

} // namespace

int mono_mode_for(int mono, int cells) {
  return mono || cells <= 2;
}

output_window adopt_foreign_window(Widget top_level, Window window) {
  Display *display = XtDisplay(top_level);
  XtDestroyWidget(top_level);
  XWindowAttributes attributes;
  output_window output = adopted(display, window, &attributes);
  if (attributes.c_class == InputOnly) {
    report("%s: window 0x%lx cannot be drawn in.\n", app_name, window);
    exit(1);
  }
  // Only the window's end and whether it is seen are watched; its owner keeps every other
  // event to itself.
  host_window = window;
  host_colormap = attributes.colormap;
  XSelectInput(display, window, StructureNotifyMask | VisibilityChangeMask);
  return output;
}

output_window adopt_root_window(Widget top_level, const settings &modes, const char *title) {
  Display *display = XtDisplay(top_level);
  const Window window = find_virtual_root(XtScreen(top_level));
  XtDestroyWidget(top_level);
  XWindowAttributes attributes;
  output_window output = adopted(display, window, &attributes);
  watch_root(display, output.screen, window, modes.dont_clear, title);
  hold_stop_signals();
  if (!root_is_seen(display)) {
    // On Xwayland a compositor with layer surfaces shows the figures behind its windows.
    output.on_wayland = is_xwayland(display, RootWindowOfScreen(output.screen)) && wayland_open();
    output.dont_clear = modes.dont_clear;
    if (output.on_wayland) {
      // Nothing is drawn on the X side: its root is never shown.
      root_drawn_elsewhere();
      return output;
    }
    if (!stand_in_can_be_seen(display)) {
      // Each of the two ways out it lacks.
      if (*wayland_failure())
        report("%s: root mode cannot go onto Wayland: %s.\n", app_name, wayland_failure());
      report("%s: on Xwayland root mode needs a window manager that keeps windows "
             "below the others.\n",
             app_name);
      exit(1);
    }
    output.window = open_root_stand_in(display);
    output.own = output.stands_in = 1;
  }
  return output;
}

output_window open_own_window(Widget top_level, const char *title) {
  Display *display = XtDisplay(top_level);
  Screen *screen = XtScreen(top_level);
  output_window output{};
  output.display = display;
  output.screen = screen;
  output.own = 1;
  Visual *visual = visual_from_resource(screen, "visualID", "VisualID", 0);
  // The "*geometry" default still decides at realisation; this covers its absence.
  constexpr int width = default_line_number(default_geometry_line, 0);
  constexpr int height = default_line_number(default_geometry_line, 1);
  if (top_level->core.width == 0) top_level->core.width = width;
  if (top_level->core.height == 0) top_level->core.height = height;

  if (visual == DefaultVisualOfScreen(screen)) {
    // Input True: window managers that give the focus on a click ask the hints first.
    XtVaSetValues(top_level, XtNmappedWhenManaged, static_cast<XtArgVal>(False), XtNinput,
                  static_cast<XtArgVal>(True), nullptr);
    XtRealizeWidget(top_level);
    output.window = XtWindow(top_level);
    if (resource_boolean("installColormap", "InstallColormap")) {
      output.colormap =
          XCreateColormap(display, output.window, DefaultVisualOfScreen(screen), AllocNone);
      XSetWindowColormap(display, output.window, output.colormap);
    } else {
      output.colormap = DefaultColormapOfScreen(screen);
    }
  } else {
    output.colormap = XCreateColormap(display, find_virtual_root(screen), visual, AllocNone);
    const unsigned long background =
        resource_pixel("background", "Background", screen, output.colormap);
    const unsigned long border =
        resource_pixel("borderColor", "Foreground", screen, output.colormap);
    // An application shell: it gives the window the application's class in WM_CLASS, where a
    // plain top-level shell would give its widget class.
    Widget shell = XtVaAppCreateShell(
        app_name, app_class, applicationShellWidgetClass, display, XtNmappedWhenManaged,
        static_cast<XtArgVal>(False), XtNinput, static_cast<XtArgVal>(True), XtNvisual,
        reinterpret_cast<XtArgVal>(visual), XtNdepth,
        static_cast<XtArgVal>(depth_of_visual(screen, visual)), XtNwidth,
        static_cast<XtArgVal>(top_level->core.width), XtNheight,
        static_cast<XtArgVal>(top_level->core.height), XtNcolormap,
        static_cast<XtArgVal>(output.colormap), XtNbackground, static_cast<XtArgVal>(background),
        XtNborderColor, static_cast<XtArgVal>(border), nullptr);
    XtDestroyWidget(top_level);
    top_level = shell;
    XtRealizeWidget(top_level);
    output.window = XtWindow(top_level);
  }

  take_input_from(output.window);
  // All that the window manager reads is in place before the window is mapped.
  const Pixmap icon = set_window_icon(display, output.window, hack_draw_icon);
  XtVaSetValues(top_level, XtNtitle, reinterpret_cast<XtArgVal>(title), XtNiconPixmap,
                static_cast<XtArgVal>(icon), XtNiconMask, static_cast<XtArgVal>(icon), nullptr);
  name_own_window(display, output.window, title, 1);
  // Keep what the toolkit selected; add the keys and buttons that the event handling reads,
  // the exposures after which the figure is painted again, and whether it is seen.
  XWindowAttributes attributes;
  read_attributes(display, output.window, &attributes);
  XSelectInput(display, output.window,
               attributes.your_event_mask | KeyPressMask | ButtonPressMask | ExposureMask |
                   VisibilityChangeMask);
  XtPopup(top_level, XtGrabNone);
  return output;
}

void prepare_window(const output_window &output, const settings &modes) {
  dont_clear_window = modes.dont_clear;
  // Monochrome is forced by the screen of the window drawn in.
  mono_mode = mono_mode_for(modes.mono, CellsOfScreen(output.screen));
  if (output.on_wayland) {
    XSync(output.display, False);
    return;
  }
  // The stand-in for the root has its background already.
  if (!modes.dont_clear && !output.stands_in)
    set_background(output.display, output.window, output.screen, output.colormap, 1);
  // A window that stands in for the root is painted when it is exposed, whenever its window
  // manager maps it.
  if (output.own && !output.stands_in) wait_for_map(output.display, output.window);
  drawing_window = output.window;
  // The root drawn on is given back however root mode ends.
  if (!output.own && output.window != host_window) give_back_root_at_exit();
  XWindowAttributes attributes;
  if (read_attributes(output.display, output.window, &attributes))
    watch_sight(output.display, output.window, &attributes, output.own && !output.stands_in);
  XSync(output.display, False);
}

void take_input_from(Window window) {
  own_window = window;
}

int takes_input(Window window) {
  return window != None && window == own_window;
}

int is_own_drawing_window(Window window) {
  return window == drawing_window && (window == own_window || stands_in_for_root(window));
}

int note_colormap_lost(Colormap colormap) {
  if (host_window == None || colormap != host_colormap || colormap == None) return 0;
  host_colormap_lost = 1;
  return 1;
}

int take_lost_colormap(Display *display, Colormap *colormap) {
  if (!host_colormap_lost) return 0;
  host_colormap_lost = 0;
  XWindowAttributes attributes;
  // A host gone with its colormap ends the program quietly (see on_x_error).
  if (!read_attributes(display, host_window, &attributes)) return 0;
  host_colormap = attributes.colormap;
  *colormap = colormap_of(&attributes);
  if (!dont_clear_window) set_background(display, host_window, attributes.screen, *colormap, 0);
  return 1;
}
