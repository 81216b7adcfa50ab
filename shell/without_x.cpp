// Start-up without an X display, on a Wayland desktop: the command line parsed as the toolkit
// parses it, with its standard options, and the resources read from the same files, so that
// the program takes the same options and settings with or without X.
#include "shell/shell.h"

#include "resources/resources.h"
#include "support/support.h"

#include <X11/Xresource.h>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The toolkit's standard options, which it parses before the program's own.
const XrmOptionDescRec toolkit_options[] = {
    {option_text("+rv"), option_text("*reverseVideo"), XrmoptionNoArg, option_text("off")},
    {option_text("+synchronous"), option_text("*synchronous"), XrmoptionNoArg, option_text("off")},
    {option_text("-background"), option_text("*background"), XrmoptionSepArg, nullptr},
    {option_text("-bd"), option_text("*borderColor"), XrmoptionSepArg, nullptr},
    {option_text("-bg"), option_text("*background"), XrmoptionSepArg, nullptr},
    {option_text("-bordercolor"), option_text("*borderColor"), XrmoptionSepArg, nullptr},
    {option_text("-borderwidth"), option_text(".borderWidth"), XrmoptionSepArg, nullptr},
    {option_text("-bw"), option_text(".borderWidth"), XrmoptionSepArg, nullptr},
    {option_text("-display"), option_text(".display"), XrmoptionSepArg, nullptr},
    {option_text("-fg"), option_text("*foreground"), XrmoptionSepArg, nullptr},
    {option_text("-fn"), option_text("*font"), XrmoptionSepArg, nullptr},
    {option_text("-font"), option_text("*font"), XrmoptionSepArg, nullptr},
    {option_text("-foreground"), option_text("*foreground"), XrmoptionSepArg, nullptr},
    {option_text("-geometry"), option_text(".geometry"), XrmoptionSepArg, nullptr},
    {option_text("-iconic"), option_text(".iconic"), XrmoptionNoArg, option_text("on")},
    {option_text("-name"), option_text(".name"), XrmoptionSepArg, nullptr},
    {option_text("-reverse"), option_text("*reverseVideo"), XrmoptionNoArg, option_text("on")},
    {option_text("-rv"), option_text("*reverseVideo"), XrmoptionNoArg, option_text("on")},
    {option_text("-selectionTimeout"), option_text(".selectionTimeout"), XrmoptionSepArg, nullptr},
    {option_text("-synchronous"), option_text("*synchronous"), XrmoptionNoArg, option_text("on")},
    {option_text("-title"), option_text(".title"), XrmoptionSepArg, nullptr},
    {option_text("-xnllanguage"), option_text(".xnlLanguage"), XrmoptionSepArg, nullptr},
    {option_text("-xrm"), nullptr, XrmoptionResArg, nullptr},
    {option_text("-xtsessionID"), option_text(".sessionID"), XrmoptionSepArg, nullptr},
};

// Whether -display was on the command line: there is no X display to give it to.
bool display_given = false;

// The application name as the toolkit chooses it: -name's, else $RESOURCE_NAME, else the
// program's file name.
const char *application_name(int argc, char **argv) {
  const char *name = nullptr;
  for (int i = 1; i + 1 < argc; i++)
    if (strcmp(argv[i], "-name") == 0) name = argv[i + 1];
  if (!name) name = getenv("RESOURCE_NAME");
  if (!name && argc > 0 && argv[0]) {
    const char *slash = strrchr(argv[0], '/');
    name = slash ? slash + 1 : argv[0];
  }
  return name && *name ? name : "main";
}

// The command line's database, by the toolkit's options and the program's, the program's
// taking the place of a standard one of the same name.
XrmDatabase parse_command_line(const char *name, int *argc, char **argv) {
  const int toolkit_count = static_cast<int>(sizeof toolkit_options / sizeof toolkit_options[0]);
  const size_t total =
      static_cast<size_t>(toolkit_count) + static_cast<size_t>(merged_option_count);
  auto *table = static_cast<XrmOptionDescRec *>(calloc(total, sizeof(XrmOptionDescRec)));
  if (!table) out_of_memory();
  int count = 0;
  for (int i = 0; i < toolkit_count; i++) {
    bool replaced = false;
    for (int j = 0; j < merged_option_count; j++)
      replaced = replaced || strcmp(merged_options[j].option, toolkit_options[i].option) == 0;
    if (!replaced) table[count++] = toolkit_options[i];
  }
  for (int j = 0; j < merged_option_count; j++)
    table[count++] = merged_options[j];
  XrmDatabase database = nullptr;
  XrmParseCommand(&database, table, count, name, argc, argv);
  free(table);
  return database;
}

bool has_resource(XrmDatabase database, const char *name, const char *entry) {
  if (!database) return false;
  char full_name[512], full_class[512];
  snprintf(full_name, sizeof full_name, "%s.%s", name, entry);
  snprintf(full_class, sizeof full_class, "%s.%s", app_class, entry);
  char *type = nullptr;
  XrmValue value;
  return XrmGetResource(database, full_name, full_class, &type, &value);
}

// Reads the command line and the files into resource_db, under that name.
void read_resources(const char *name, int *argc, char **argv) {
  XrmInitialize();
  XrmDatabase command_line = parse_command_line(name, argc, argv);
  display_given = has_resource(command_line, name, "display");
  resource_db = database_without_display(app_class, merged_defaults, command_line);
}

} // namespace

bool compositor_reachable() {
  const char *name = getenv("WAYLAND_DISPLAY");
  if (name && *name == '/') return access(name, F_OK) == 0;
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", runtime, name && *name ? name : "wayland-0");
  struct stat info;
  return stat(path, &info) == 0 && S_ISSOCK(info.st_mode);
}

bool native_client_chosen(int argc, char **argv) {
  if (!compositor_reachable()) return false;
  // A copy: the toolkit parses the command line itself when X is used after all.
  char **copy = static_cast<char **>(calloc(static_cast<size_t>(argc) + 1, sizeof(char *)));
  if (!copy) out_of_memory();
  for (int i = 0; i < argc; i++)
    copy[i] = argv[i];
  int count = argc;
  const char *saved_name = app_name;
  XrmDatabase saved_database = resource_db;
  app_name = application_name(argc, argv);
  read_resources(app_name, &count, copy);
  free(copy);
  // -display asks for X.
  const bool wants_x = display_given;
  // Read quietly, straight from the database: the settings read it again, with their message
  // for a value that is no word.
  bool chosen = false;
  char full_name[512], full_class[512];
  snprintf(full_name, sizeof full_name, "%s.nativeWayland", app_name);
  snprintf(full_class, sizeof full_class, "%s.NativeWayland", app_class);
  char *type = nullptr;
  XrmValue value;
  bool word = false;
  if (XrmGetResource(resource_db, full_name, full_class, &type, &value) && value.addr &&
      boolean_word(value.addr, &word))
    chosen = word;
  XrmDestroyDatabase(resource_db);
  resource_db = saved_database;
  app_name = saved_name;
  return chosen && !wants_x;
}

void start_without_x(int *argc, char **argv) {
  app_name = application_name(*argc, argv);
  read_resources(app_name, argc, argv);
}

void refuse_x_only_settings(const settings &chosen) {
  if (display_given) {
    report("%s: -display names an X display, and none opens: on Wayland it has no use.\n",
           app_name);
    exit(1);
  }
  if (chosen.window_id) {
    report("%s: -window-id names an X window, and there is no X display to draw in it.\n",
           app_name);
    exit(1);
  }
}
