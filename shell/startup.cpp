// Start-up pieces of the shell: the merged option and default tables, the version line and
// usage text, the virtual-root lookup, the X error handler and the map-wait predicate.
#include "shell/shell.h"

#include "support/support.h"

#include <X11/Xatom.h>
#include <X11/Xmu/Error.h>
#include <cstdlib>
#include <cstring>

namespace {

// Xlib's option record has non-const text fields, though it never writes through them.
char *text(const char *literal) {
  return const_cast<char *>(literal);
}

const XrmOptionDescRec shell_options[] = {
    {text("-root"), text(".root"), XrmoptionNoArg, text("True")},
    {text("-window"), text(".root"), XrmoptionNoArg, text("False")},
    {text("-mono"), text(".mono"), XrmoptionNoArg, text("True")},
    {text("-install"), text(".installColormap"), XrmoptionNoArg, text("True")},
    {text("-noinstall"), text(".installColormap"), XrmoptionNoArg, text("False")},
    {text("-visual"), text(".visualID"), XrmoptionSepArg, nullptr},
    {text("-window-id"), text(".windowID"), XrmoptionSepArg, nullptr},
    {nullptr, nullptr, XrmoptionNoArg, nullptr},
};

const char *const shell_defaults[] = {
    ".root:\t\tfalse",       "*geometry:\t\t600x480", "*mono:\t\tfalse", "*installColormap:\tfalse",
    "*visualID:\t\tdefault", "*windowID:\t\t",        nullptr,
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

// The one-entry cache of find_virtual_root.
Screen *cached_screen = nullptr;
Window cached_window = None;
// More virtual roots than a window manager makes are not looked at.
constexpr int max_listed_roots = 16;

// The error trap: the kinds of error noted instead of reported, and whether one was.
unsigned long trapped_codes = 0;
int trapped = 0;
XErrorHandler handler_before_trap = nullptr;

int note_trapped_error(Display *display, XErrorEvent *error) {
  if (error->error_code < 64 && (trapped_codes >> error->error_code & 1)) {
    trapped = 1;
    return 0;
  }
  return on_x_error(display, error);
}

// Reads up to room windows from a WINDOW property of window; how many were read, 0 when the
// window is gone or holds no such property. A property of another type comes back without
// items but with a data buffer: it names no window.
int read_window_property(Display *display, Window window, Atom property, Window *windows,
                         int room) {
  Atom type = None;
  int format = 0;
  unsigned long item_count = 0, bytes_after = 0;
  unsigned char *data = nullptr;
  trap_x_errors(1ul << BadWindow);
  const int status = XGetWindowProperty(display, window, property, 0, room, False, XA_WINDOW, &type,
                                        &format, &item_count, &bytes_after, &data);
  const int gone = untrap_x_errors();
  int count = 0;
  if (!gone && status == Success && data && type == XA_WINDOW && format == 32) {
    // Format 32 data is an array of long, whatever the width of long.
    const Window *items = reinterpret_cast<Window *>(data);
    for (unsigned long i = 0; i < item_count && count < room; i++)
      windows[count++] = items[i];
  }
  if (data) XFree(data);
  return count;
}

// Any client can write these properties: a window named there is drawn in only when it
// exists, can be drawn in, and belongs to this screen.
int is_usable_root(Screen *screen, Window window) {
  if (window == None) return 0;
  XWindowAttributes attributes;
  trap_x_errors(1ul << BadWindow | 1ul << BadDrawable);
  const Status status = XGetWindowAttributes(DisplayOfScreen(screen), window, &attributes);
  const int gone = untrap_x_errors();
  return !gone && status && attributes.c_class == InputOutput &&
         attributes.root == RootWindowOfScreen(screen);
}

} // namespace

void merge_option_tables() {
  const int d = count_options(shell_options);
  const int h = count_options(hack_options);
  merged_option_count = d + h;
  merged_options = static_cast<XrmOptionDescRec *>(
      calloc(static_cast<size_t>(d + h + 1), sizeof(XrmOptionDescRec)));
  if (!merged_options) out_of_memory();
  memcpy(merged_options, shell_options, static_cast<size_t>(d) * sizeof(XrmOptionDescRec));
  memcpy(merged_options + d, hack_options, static_cast<size_t>(h + 1) * sizeof(XrmOptionDescRec));

  const int lines_d = count_lines(shell_defaults);
  const int lines_h = count_lines(hack_defaults);
  merged_defaults =
      static_cast<char **>(calloc(static_cast<size_t>(lines_d + lines_h + 1), sizeof(char *)));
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
    const size_t length = strlen(*line);
    char *prefixed = static_cast<char *>(malloc(class_length + length + 1));
    if (!prefixed) out_of_memory();
    memcpy(prefixed, app_class, class_length);
    memcpy(prefixed + class_length, *line, length + 1);
    *line = prefixed;
  }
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

Window find_virtual_root(Screen *screen) {
  if (screen == cached_screen) return cached_window;
  Display *display = DisplayOfScreen(screen);
  Window root = RootWindowOfScreen(screen);
  Window result = root;
  const Atom vroot_atom = XInternAtom(display, "__SWM_VROOT", False);

  Window root_return = None, parent_return = None;
  Window *children = nullptr;
  unsigned int child_count = 0;
  if (XQueryTree(display, root, &root_return, &parent_return, &children, &child_count)) {
    for (unsigned int i = 0; i < child_count && result == root; i++) {
      // Other clients' windows come and go: one destroyed since the list was made is passed.
      Window named = None;
      if (read_window_property(display, children[i], vroot_atom, &named, 1) &&
          is_usable_root(screen, named))
        result = named;
    }
  }
  if (children) XFree(children);
  if (result == root) {
    // The standard announcement of virtual roots; a server that never heard of the atom has
    // no such property anywhere.
    const Atom roots_atom = XInternAtom(display, "_NET_VIRTUAL_ROOTS", True);
    Window listed[max_listed_roots];
    const int count = roots_atom == None ? 0
                                         : read_window_property(display, root, roots_atom, listed,
                                                                max_listed_roots);
    for (int i = 0; i < count && result == root; i++)
      if (is_usable_root(screen, listed[i])) result = listed[i];
  }
  cached_screen = screen;
  cached_window = result;
  return result;
}

void trap_x_errors(unsigned long codes) {
  trapped_codes = codes;
  trapped = 0;
  handler_before_trap = XSetErrorHandler(note_trapped_error);
}

int untrap_x_errors() {
  XSetErrorHandler(handler_before_trap);
  trapped_codes = 0;
  return trapped;
}

int on_x_error(Display *display, XErrorEvent *error) {
  // Requests already on their way when the host destroyed its window fail on it; that is the
  // window's normal end, which its DestroyNotify would have announced a moment later.
  if (host_window != None && error->resourceid == host_window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable))
    exit(0);
  fprintf(stderr, "\nX error in %s:\n", app_name);
  if (XmuPrintDefaultErrorMessage(display, error, stderr)) exit(-1);
  fprintf(stderr, " (nonfatal.)\n");
  return 0;
}

int mono_mode_for(int mono, int cells) {
  return mono || cells <= 2;
}

Colormap colormap_of(const XWindowAttributes *attributes) {
  // A window whose colormap was freed has none; colours for it come from its screen's.
  return attributes->colormap != None ? attributes->colormap
                                      : DefaultColormapOfScreen(attributes->screen);
}

Bool is_map_notify_of(Display *, XEvent *event, XPointer arg) {
  return event->type == MapNotify && event->xany.window == reinterpret_cast<Window>(arg);
}
