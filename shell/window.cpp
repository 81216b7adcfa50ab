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
  take_host_window(window, attributes.colormap);
  XSelectInput(display, window, StructureNotifyMask | VisibilityChangeMask);
  return output;
}

output_window adopt_root_window(Widget top_level, const settings &modes, const char *title) {
  Display *display = XtDisplay(top_level);
  const Window window = find_virtual_root(XtScreen(top_level));
  XtDestroyWidget(top_level);
  XWindowAttributes attributes;
  output_window output = adopted(display, window, &attributes);
  watch_root(display, output.screen, window, modes, title);
  hold_stop_signals();
  if (!root_is_seen(display)) {
    // On Xwayland a compositor with layer surfaces shows the figures behind its windows.
    output.on_wayland = is_xwayland(display, RootWindowOfScreen(output.screen)) && wayland_open();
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
    // The stand-in has the root's colormap, the screen's default.
    output.window =
        open_root_stand_in(display, kept_colour_pixel(modes.background, "Background", output.screen,
                                                      DefaultColormapOfScreen(output.screen)));
    output.own = output.stands_in = true;
  }
  return output;
}

output_window open_own_window(Widget top_level, const settings &chosen, const char *title) {
  Display *display = XtDisplay(top_level);
  Screen *screen = XtScreen(top_level);
  output_window output{};
  output.display = display;
  output.screen = screen;
  output.own = true;
  Visual *visual = visual_by_name(screen, chosen.visual, false, true);
  if (!visual) visual = DefaultVisualOfScreen(screen);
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
    if (chosen.install_colormap) {
      output.colormap =
          XCreateColormap(display, output.window, DefaultVisualOfScreen(screen), AllocNone);
      XSetWindowColormap(display, output.window, output.colormap);
    } else {
      output.colormap = DefaultColormapOfScreen(screen);
    }
  } else {
    output.colormap = XCreateColormap(display, find_virtual_root(screen), visual, AllocNone);
    const unsigned long background =
        kept_colour_pixel(chosen.background, "Background", screen, output.colormap);
    const unsigned long border =
        kept_colour_pixel(chosen.border, "Foreground", screen, output.colormap);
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
  choose_output_list(modes.outputs);
  if (output.on_wayland) {
    XSync(output.display, False);
    return;
  }
  // The stand-in for the root has its background already.
  if (!modes.dont_clear && !output.stands_in)
    set_background(
        output.display, output.window,
        kept_colour_pixel(modes.background, "Background", output.screen, output.colormap), true);
  // A window that stands in for the root is painted when it is exposed, whenever its window
  // manager maps it.
  if (output.own && !output.stands_in) wait_for_map(output.display, output.window);
  surface_draws_in(output.window);
  // The root drawn on is given back however root mode ends.
  if (!output.own && output.window != host_window) give_back_root_at_exit();
  XWindowAttributes attributes;
  if (read_attributes(output.display, output.window, &attributes))
    watch_sight(output.display, output.window, &attributes,
                output.own && !output.stands_in ? sight_own
                : output.window == host_window  ? sight_host
                                                : sight_drawn);
  XSync(output.display, False);
}
