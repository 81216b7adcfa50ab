// The resource database without an X display: the files the X Toolkit reads for a display,
// in its order, with the user's ~/.Xresources where the server's RESOURCE_MANAGER would be.
#include "resources/resources.h"

#include <X11/Xresource.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The toolkit's own search path where XFILESEARCHPATH is not set, for the places Debian
// installs application defaults in (there is no language to look under).
constexpr char default_search_path[] =
    "/etc/X11/%T/%N%C%S:/etc/X11/%T/%N%S:/usr/share/X11/%T/%N%C%S:/usr/share/X11/%T/%N%S";

// A file name; plain C text, since the program needs no C++ library at run time.
struct path_text {
  char text[PATH_MAX];
};

bool is_regular_file(const path_text &path) {
  struct stat info;
  return path.text[0] && stat(path.text, &info) == 0 && S_ISREG(info.st_mode);
}

// Adds text to path; false when it does not fit, leaving path empty.
bool append(path_text *path, const char *text, size_t length) {
  const size_t used = strlen(path->text);
  if (used + length >= sizeof path->text) {
    path->text[0] = '\0';
    return false;
  }
  memcpy(path->text + used, text, length);
  path->text[used + length] = '\0';
  return true;
}

// One entry of a search path with its substitutions: %N the class, %T "app-defaults", the
// language's and the customization's empty.
path_text substituted(const char *entry, size_t length, const char *class_name) {
  path_text path{};
  bool fits = true;
  for (size_t i = 0; i < length && fits; i++) {
    if (entry[i] != '%' || i + 1 == length) {
      fits = append(&path, entry + i, 1);
      continue;
    }
    const char code = entry[++i];
    if (code == 'N')
      fits = append(&path, class_name, strlen(class_name));
    else if (code == 'T')
      fits = append(&path, "app-defaults", strlen("app-defaults"));
    else if (code == '%' || code == ':')
      fits = append(&path, &code, 1);
  }
  return path;
}

// The first regular file that the colon-separated path finds; empty for none.
path_text search(const char *search_path, const char *class_name) {
  for (const char *entry = search_path;; entry++) {
    const char *end = strchr(entry, ':');
    const size_t length = end ? static_cast<size_t>(end - entry) : strlen(entry);
    const path_text path = substituted(entry, length, class_name);
    if (is_regular_file(path)) return path;
    if (!end) return path_text{};
    entry = end;
  }
}

path_text joined(const char *folder, const char *first, const char *second = "") {
  path_text path{};
  if (folder && *folder) snprintf(path.text, sizeof path.text, "%s/%s%s", folder, first, second);
  return path;
}

// Lays the file's lines over *database; a missing or unreadable file adds nothing.
void merge_file(XrmDatabase *database, const path_text &path) {
  if (!is_regular_file(path)) return;
  XrmDatabase file = XrmGetFileDatabase(path.text);
  if (file) XrmMergeDatabases(file, database);
}

path_text user_application_defaults(const char *class_name) {
  if (const char *path = getenv("XUSERFILESEARCHPATH"); path && *path)
    return search(path, class_name);
  if (const char *folder = getenv("XAPPLRESDIR"); folder && *folder)
    return joined(folder, class_name);
  return joined(getenv("HOME"), class_name);
}

path_text host_file() {
  if (const char *name = getenv("XENVIRONMENT"); name && *name) {
    path_text path{};
    snprintf(path.text, sizeof path.text, "%s", name);
    return path;
  }
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) != 0) return path_text{};
  return joined(getenv("HOME"), ".Xdefaults-", host);
}

} // namespace

XrmDatabase database_without_display(const char *class_name, char **fallback_lines,
                                     XrmDatabase command_line) {
  XrmDatabase database = nullptr;
  const char *search_path = getenv("XFILESEARCHPATH");
  const path_text defaults =
      search(search_path && *search_path ? search_path : default_search_path, class_name);
  if (defaults.text[0]) {
    merge_file(&database, defaults);
  } else {
    for (char **line = fallback_lines; line && *line; line++)
      XrmPutLineResource(&database, *line);
  }
  merge_file(&database, user_application_defaults(class_name));
  // What xrdb would have loaded into the server, else what the toolkit reads without it.
  const path_text resources = joined(getenv("HOME"), ".Xresources");
  merge_file(&database,
             is_regular_file(resources) ? resources : joined(getenv("HOME"), ".Xdefaults"));
  merge_file(&database, host_file());
  if (command_line) XrmMergeDatabases(command_line, &database);
  // Lookups in an empty database find nothing rather than fail.
  if (!database) XrmPutLineResource(&database, "");
  return database;
}
