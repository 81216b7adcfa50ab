// The program's entry: toolkit start-up, the mode resources and the choice of output window,
// then the hack takes over.
#include "shell/shell.h"

#include "resources/resources.h"
#include "support/support.h"
#include "visuals/visuals.h"

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <csignal>
#include <cstdlib>

int main(int argc, char **argv) {
  // A reader of standard error that went away must not end the program.
  signal(SIGPIPE, SIG_IGN);
  merge_option_tables();

  XtAppContext app_context;
  Widget top_level = XtAppInitialize(&app_context, app_class, merged_options,
                                     static_cast<Cardinal>(merged_option_count), &argc, argv,
                                     merged_defaults, nullptr, 0);
  Display *display = DisplayOfScreen(XtScreen(top_level));
  resource_db = XtDatabase(display);
  char *name = nullptr, *class_name = nullptr;
  XtGetApplicationNameAndClass(display, &name, &class_name);
  app_name = name;
  app_class = class_name;

  XSetErrorHandler(on_x_error);
  drop_ignored_events(display);
  wm_protocols_atom = XInternAtom(display, "WM_PROTOCOLS", False);
  wm_delete_window_atom = XInternAtom(display, "WM_DELETE_WINDOW", False);

  char version_line[256];
  format_version_line(version_line, sizeof version_line);
  if (argc > 1) print_usage(version_line, argv[1]);

  const int dont_clear = resource_boolean("dontClearRoot", "Boolean");
  const int mono = resource_boolean("mono", "Boolean");
  const int root = resource_boolean("root", "Boolean");
  Window window_id = 0;
  if (char *id_text = resource_string("windowID", "WindowID")) {
    int id = 0;
    // A window id that cannot be read must not put a window of its own in front of the
    // program that gave it (a locked screen, for one).
    if (*id_text && resource_integer_read("windowID", "WindowID", &id) < 0) exit(1);
    // Window ids are 32-bit values, written in decimal or hexadecimal.
    window_id = static_cast<unsigned int>(id);
    free(id_text);
  }

  Screen *screen = XtScreen(top_level);
  Window window = None;
  Colormap colormap = None;
  XWindowAttributes attributes{};
  if (window_id) {
    window = window_id;
    XtDestroyWidget(top_level);
    XGetWindowAttributes(display, window, &attributes);
    if (attributes.c_class == InputOnly) {
      fprintf(stderr, "%s: window 0x%lx cannot be drawn in.\n", app_name, window);
      exit(1);
    }
    screen = attributes.screen;
    colormap = colormap_of(&attributes);
    // Only the window's end is watched; its owner keeps every other event to itself.
    host_window = window;
    XSelectInput(display, window, StructureNotifyMask);
  } else if (root) {
    window = find_virtual_root(screen);
    XtDestroyWidget(top_level);
    XGetWindowAttributes(display, window, &attributes);
    colormap = colormap_of(&attributes);
  } else {
    Visual *visual = visual_from_resource(screen, "visualID", "VisualID", 0);
    // The "*geometry" default still decides at realisation; this covers its absence.
    if (top_level->core.width == 0) top_level->core.width = 600;
    if (top_level->core.height == 0) top_level->core.height = 480;

    if (visual == DefaultVisualOfScreen(screen)) {
      // Input True: window managers that give the focus on a click ask the hints first.
      XtVaSetValues(top_level, XtNmappedWhenManaged, static_cast<XtArgVal>(False), XtNinput,
                    static_cast<XtArgVal>(True), nullptr);
      XtRealizeWidget(top_level);
      window = XtWindow(top_level);
      if (resource_boolean("installColormap", "InstallColormap")) {
        colormap =
            XCreateColormap(display, window, DefaultVisualOfScreen(XtScreen(top_level)), AllocNone);
        XSetWindowColormap(display, window, colormap);
      } else {
        colormap = DefaultColormap(display, DefaultScreen(display));
      }
    } else {
      colormap = XCreateColormap(display, find_virtual_root(screen), visual, AllocNone);
      const unsigned long background = resource_pixel("background", "Background", screen, colormap);
      const unsigned long border = resource_pixel("borderColor", "Foreground", screen, colormap);
      // An application shell: it gives the window the application's class in WM_CLASS,
      // where a plain top-level shell would give its widget class.
      Widget shell = XtVaAppCreateShell(
          app_name, app_class, applicationShellWidgetClass, display, XtNmappedWhenManaged,
          static_cast<XtArgVal>(False), XtNinput, static_cast<XtArgVal>(True), XtNvisual,
          reinterpret_cast<XtArgVal>(visual), XtNdepth,
          static_cast<XtArgVal>(depth_of_visual(screen, visual)), XtNwidth,
          static_cast<XtArgVal>(top_level->core.width), XtNheight,
          static_cast<XtArgVal>(top_level->core.height), XtNcolormap,
          static_cast<XtArgVal>(colormap), XtNbackground, static_cast<XtArgVal>(background),
          XtNborderColor, static_cast<XtArgVal>(border), nullptr);
      XtDestroyWidget(top_level);
      top_level = shell;
      XtRealizeWidget(top_level);
      window = XtWindow(top_level);
    }

    XtPopup(top_level, XtGrabNone);
    XtVaSetValues(top_level, XtNtitle, reinterpret_cast<XtArgVal>(version_line), nullptr);
    // Keep what the toolkit selected; add the keys and buttons that the event handling reads,
    // and the exposures after which the figure is painted again.
    XGetWindowAttributes(display, window, &attributes);
    XSelectInput(display, window,
                 attributes.your_event_mask | KeyPressMask | ButtonPressMask | ExposureMask);
    XChangeProperty(display, window, wm_protocols_atom, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&wm_delete_window_atom), 1);
  }

  // Monochrome is forced by the screen of the window drawn in.
  mono_mode = mono_mode_for(mono, CellsOfScreen(screen));

  if (!dont_clear) {
    XSetWindowBackground(display, window,
                         resource_pixel("background", "Background", screen, colormap));
    XClearWindow(display, window);
  }

  if (!window_id && !root) wait_for_map(display, window);

  XSync(display, False);
  rand_seed(0);
  hack_run(display, window);
  return 0;
}
