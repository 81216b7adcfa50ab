// The program's side of root mode on Wayland: loads the module with the Wayland code when it
// is first wanted and passes the calls on; without it, there is no Wayland to draw on.
#include "wayland/wayland.h"

#include "desktop/desktop.h"
#include "events/events.h"
#include "shell/shell.h"
#include "support/support.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// The module's file name, next to the program in the build tree, and in lib/zelvan/modules beside
// the program's bin once installed.
constexpr char module_name[] = "zelvan-wayland.so";

const wayland_calls *calls = nullptr;

// What the module may call of the program; its name is filled in when the module is loaded,
// once start-up has set it.
program_calls program_table = {program_calls_version, nullptr,   choose_part,
                               handle_events_until,   report,    monotonic_nanoseconds,
                               pixel_canvas,          argb_pixel};

// Tries the module at the folder's path (no C++ library: the program needs none at run time).
const wayland_calls *load_from(const char *folder, size_t length, const char *place) {
  char path[PATH_MAX];
  const int written =
      snprintf(path, sizeof path, "%.*s%s%s", static_cast<int>(length), folder, place, module_name);
  if (written <= 0 || static_cast<size_t>(written) >= sizeof path || access(path, R_OK) != 0)
    return nullptr;
  void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  using entry = const wayland_calls *(*)(const program_calls *);
  if (auto find = reinterpret_cast<entry>(dlsym(module, wayland_module_entry))) {
    const wayland_calls *found = find(&program_table);
    if (found && found->version == wayland_calls_version) return found;
  }
  dlclose(module);
  return nullptr;
}

const wayland_calls *load_module() {
  program_table.app_name = app_name;
  char program[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) return nullptr;
  program[length] = '\0';
  const char *slash = strrchr(program, '/');
  const size_t folder = slash ? static_cast<size_t>(slash - program) : 0;
  if (const wayland_calls *found = load_from(program, folder, "/")) return found;
  return load_from(program, folder, "/../lib/zelvan/modules/");
}

} // namespace

int wayland_open() {
  if (!calls) calls = load_module();
  if (calls && calls->open()) return 1;
  calls = nullptr;
  return 0;
}

int wayland_open_window() {
  if (!calls) calls = load_module();
  if (calls && calls->open_window()) return 1;
  calls = nullptr;
  return 0;
}

void wayland_start_window(const char *title, int width, int height, uint32_t colour) {
  calls->start_window(title, width, height, colour);
}

void wayland_start(Display *display, int background, uint32_t colour, int dont_clear) {
  calls->start(display, background, colour, dont_clear);
}

int wayland_fd() {
  return calls ? calls->fd() : -1;
}

int wayland_dispatch() {
  return calls ? calls->dispatch() : 0;
}

int wayland_has_outputs() {
  return calls ? calls->has_outputs() : 0;
}

int wayland_part(XRectangle *part) {
  return calls ? calls->part(part) : 0;
}

void wayland_clear(int x, int y, unsigned int size) {
  if (calls) calls->clear(x, y, size);
}

void wayland_box(int *x, int *y, int *size) {
  if (calls) calls->box(x, y, size);
}

canvas wayland_canvas(const XColor &shade) {
  return calls ? calls->canvas_of(shade) : canvas{};
}

void wayland_show(Display *display, int sync) {
  if (calls) calls->show(display, sync);
}
