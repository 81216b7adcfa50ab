// Start-up of the shell: the merged option and default tables, the toolkit, the version
// line and usage text, the mode resources, the standard descriptors and the map-wait
// predicate.
#include "shell/shell.h"

#include "desktop/desktop.h"
#include "hack/hack.h"
#include "events/events.h"
#include "resources/resources.h"
#include "support/support.h"

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <iterator>

namespace {

const XrmOptionDescRec shell_options[] = {
    {option_text("-root"), option_text(".root"), XrmoptionNoArg, option_text("True")},
    {option_text("-window"), option_text(".root"), XrmoptionNoArg, option_text("False")},
    {option_text("-mono"), option_text(".mono"), XrmoptionNoArg, option_text("True")},
    {option_text("-install"), option_text(".installColormap"), XrmoptionNoArg, option_text("True")},
    {option_text("-noinstall"), option_text(".installColormap"), XrmoptionNoArg,
     option_text("False")},
    {option_text("-visual"), option_text(".visualID"), XrmoptionSepArg, nullptr},
    {option_text("-window-id"), option_text(".windowID"), XrmoptionSepArg, nullptr},
    {nullptr, nullptr, XrmoptionNoArg, nullptr},
};

const char *const shell_defaults[] = {
    ".root:\t\tfalse",       default_geometry_line, "*mono:\t\tfalse", "*installColormap:\tfalse",
    "*visualID:\t\tdefault", "*windowID:\t\t",      nullptr,
};

const char identification[] = "@(#)vesperine 3.08 (15-Mar-99), by the zelvan developers";

const char home_page[] = "http://vesperine.example/zelvan/";

int count_options(const XrmOptionDescRec *options) {
  int count = 0;
  while (options[count].option)
    count++;
  return count;
}

int count_lines(const char *const *lines) {
  int count = 0;
  while (lines[count])
    count++;
  return count;
}

} // namespace

void merge_option_tables() {
  app_class = hack_class;
  const int d = count_options(shell_options);
  const int h = count_options(hack_options);
  merged_option_count = d + h;
  merged_options = static_cast<XrmOptionDescRec *>(
      calloc(static_cast<size_t>(d) + static_cast<size_t>(h) + 1, sizeof(XrmOptionDescRec)));
  if (!merged_options) out_of_memory();
  memcpy(merged_options, shell_options, static_cast<size_t>(d) * sizeof(XrmOptionDescRec));
  memcpy(merged_options + d, hack_options, static_cast<size_t>(h + 1) * sizeof(XrmOptionDescRec));

  const int lines_d = count_lines(shell_defaults);
  const int lines_h = count_lines(hack_defaults);
  merged_defaults = static_cast<char **>(
      calloc(static_cast<size_t>(lines_d) + static_cast<size_t>(lines_h) + 1, sizeof(char *)));
  if (!merged_defaults) out_of_memory();
  for (int i = 0; i < lines_d; i++)
    merged_defaults[i] = const_cast<char *>(shell_defaults[i]);
  for (int i = 0; i <= lines_h; i++)
    merged_defaults[lines_d + i] = const_cast<char *>(hack_defaults[i]);

  // Lines for "this application" get the class in front, so the toolkit applies them only
  // to the program's own resources.
  const size_t class_length = strlen(app_class);
  for (char **line = merged_defaults; *line; line++) {
    if (**line != '.') continue;
    const size_t size = class_length + strlen(*line) + 1;
    char *prefixed = static_cast<char *>(malloc(size));
    if (!prefixed) out_of_memory();
    snprintf(prefixed, size, "%s%s", app_class, *line);
    *line = prefixed;
  }
}

Widget start_toolkit(int *argc, char **argv) {
  // XtAppInitialize's steps, so that a display that does not open leaves the choice of a
  // Wayland client of its own to the caller.
  XtToolkitInitialize();
  XtAppContext app_context = XtCreateApplicationContext();
  XtAppSetFallbackResources(app_context, merged_defaults);
  const int count = *argc;
  // The command line as given, for the shell's WM_COMMAND; kept for the whole run.
  static char **given = nullptr;
  given = static_cast<char **>(calloc(static_cast<size_t>(count) + 1, sizeof(char *)));
  if (!given) out_of_memory();
  for (int i = 0; i < count; i++)
    given[i] = argv[i];
  Display *display = XtOpenDisplay(app_context, nullptr, nullptr, app_class, merged_options,
                                   static_cast<Cardinal>(merged_option_count), argc, argv);
  if (!display) {
    *argc = count;
    for (int i = 0; i < count; i++)
      argv[i] = given[i];
    free(given);
    given = nullptr;
    XtDestroyApplicationContext(app_context);
    return nullptr;
  }
  Arg args[3];
  Cardinal arg_count = 0;
  XtSetArg(args[arg_count], XtNscreen, DefaultScreenOfDisplay(display));
  arg_count++;
  XtSetArg(args[arg_count], XtNargc, count);
  arg_count++;
  XtSetArg(args[arg_count], XtNargv, given);
  arg_count++;
  Widget top_level =
      XtAppCreateShell(nullptr, app_class, applicationShellWidgetClass, display, args, arg_count);
  resource_db = XtDatabase(display);
  char *name = nullptr, *class_name = nullptr;
  XtGetApplicationNameAndClass(display, &name, &class_name);
  app_name = name;
  app_class = class_name;
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_io_error);
  intern_atoms(display);
  drop_ignored_events(display);
  return top_level;
}

void format_version_line(char *line, size_t size) {
  // The identification string is a constant: it has the blanks and parentheses looked for.
  char *copy = strdup(strchr(identification, ' '));
  if (!copy) out_of_memory();
  char *version = copy + 1;
  char *date = strchr(copy, '(') + 1;
  *strchr(version, ' ') = '\0';
  *strchr(date, ')') = '\0';
  snprintf(line, size, "%s: from the Vesperine %s distribution (%s.)", app_class, version, date);
  free(copy);
}

void print_option_list(FILE *stream, const XrmOptionDescRec *options, int count) {
  fprintf(stream, "Options include: ");
  int column = 18;
  for (int i = 0; i < count; i++) {
    const int takes_argument = options[i].argKind == XrmoptionSepArg;
    const int width = static_cast<int>(strlen(options[i].option)) + (takes_argument ? 8 : 2);
    if (column + width >= 78) {
      fprintf(stream, "\n\t\t ");
      column = 18;
    }
    column += width;
    fprintf(stream, "%s", options[i].option);
    if (takes_argument) fprintf(stream, " <arg>");
    if (i != count - 1) fprintf(stream, ", ");
  }
  fprintf(stream, ".\n");
}

void print_usage(const char *version_line, const char *argument) {
  const int help = strcmp(argument, "-help") == 0;
  fprintf(stderr, "%s\n", version_line);
  // Lines the address up under "from" in the version line.
  for (const char *c = app_class; *c; c++)
    fputc(' ', stderr);
  fprintf(stderr, "  %s\n\n", home_page);
  if (!help) {
    char *shown = quoted_text(argument);
    fprintf(stderr, "Unrecognised option: %s\n", shown);
    free(shown);
  }
  print_option_list(stderr, merged_options, merged_option_count);
  exit(help ? 0 : 1);
}

void no_display_opens(int argc, char **argv) {
  // The display the toolkit would have opened: -display's (or a prefix of it), else $DISPLAY.
  const char *name = nullptr;
  for (int i = 1; i + 1 < argc; i++)
    if (strlen(argv[i]) >= 3 && strncmp(argv[i], "-display", strlen(argv[i])) == 0)
      name = argv[i + 1];
  XtAppContext app_context = XtCreateApplicationContext();
  String parameters[] = {const_cast<String>(XDisplayName(name))};
  Cardinal parameter_count = 1;
  XtAppErrorMsg(app_context, "invalidDisplay", "xtInitialize", "XtToolkitError",
                "Can't open display: %s", parameters, &parameter_count);
  exit(1);
}

settings read_settings(bool x_display) {
  settings modes{};
  modes.dont_clear = resource_boolean("dontClearRoot", "Boolean");
  modes.mono = resource_boolean("mono", "Boolean");
  const bool root = resource_boolean("root", "Boolean");
  if (char *id_text = resource_string("windowID", "WindowID")) {
    int id = 0;
    // A window id that cannot be read must not put a window of its own in front of the
    // program that gave it (a locked screen, for one).
    if (*id_text && resource_integer_read("windowID", "WindowID", &id) < 0) exit(1);
    // Window ids are 32-bit values, written in decimal or hexadecimal.
    modes.window_id = static_cast<unsigned int>(id);
    free(id_text);
  }
  modes.mode = modes.window_id ? show_window_id : root ? show_root : show_own_window;
  modes.native_wayland = resource_boolean("nativeWayland", "NativeWayland");
  // Read where it is used, so that a value that is no word is said only there.
  if (modes.mode == show_own_window)
    modes.install_colormap = resource_boolean("installColormap", "InstallColormap");
  modes.visual = resource_string("visualID", "VisualID");
  modes.delay_given = resource_integer_read("delay", "Integer", &modes.delay) > 0;
  modes.low_power = resource_boolean("lowPower", "LowPower");
  modes.layer = resource_string("layer", "Layer");
  // A list of no names is no list.
  char *outputs = resource_string("output", "Output");
  const char *at = outputs ? outputs : "";
  const char *name = nullptr;
  if (outputs && next_output_name(&at, &name) == 0) {
    free(outputs);
    outputs = nullptr;
  }
  modes.outputs = outputs;
  // The size "*geometry" asks for, as the toolkit reads it for a window on X.
  constexpr int default_width = default_line_number(default_geometry_line, 0);
  constexpr int default_height = default_line_number(default_geometry_line, 1);
  int x = 0, y = 0;
  unsigned int width = default_width, height = default_height;
  if (char *geometry = resource_string("geometry", "Geometry")) {
    XParseGeometry(geometry, &x, &y, &width, &height);
    free(geometry);
  }
  constexpr unsigned int largest = 32767;
  modes.width = static_cast<int>(width < 1 ? 1 : width > largest ? largest : width);
  modes.height = static_cast<int>(height < 1 ? 1 : height > largest ? largest : height);
  modes.foreground = resource_string("foreground", "Foreground");
  modes.background = resource_string("background", "Background");
  modes.border = resource_string("borderColor", "Foreground");
  if (!x_display) {
    modes.background_components = colour_components(modes.background, "Background");
    modes.foreground_components = colour_components(modes.foreground, "Foreground");
  }
  return modes;
}

void open_standard_descriptors() {
  // One that the caller closed would be taken by the X connection, and the messages written
  // into the connection.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int opened = open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
}
