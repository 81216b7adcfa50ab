// The Wayland module's entry: takes the program's table of calls and hands over the module's.
#include "wayland/module.h"

// Routes the program's calls to one of two sets of functions, the layer surfaces' or the window's.
// The entry checks the program's table, keeps it here for the module's other files and returns the
// module's own table. From then on the result of window_open sets the one flag that the forwarding
// functions read, so a window must be opened before they are used on it.
const program_calls *program = nullptr;

namespace {

// Whether the program opened its own window rather than the layer surfaces: the calls then
// act on that.
bool window_opened = false;

// The flag takes the result itself, so a failed attempt leaves the calls going to the layer
// surfaces.
int window_open(char *failure, size_t size) {
  window_opened = toplevel_open(failure, size);
  return window_opened;
}
int fd() {
  return window_opened ? toplevel_fd() : layer_fd();
}
int dispatch() {
  return window_opened ? toplevel_dispatch() : layer_dispatch();
}
int has_outputs() {
  return window_opened ? toplevel_has_outputs() : layer_has_outputs();
}
int part(XRectangle *part) {
  return window_opened ? toplevel_part(part) : layer_part(part);
}
void clear(int x, int y, unsigned int size) {
  window_opened ? toplevel_clear(x, y, size) : layer_clear(x, y, size);
}
void box(int *x, int *y, int *size) {
  window_opened ? toplevel_box(x, y, size) : layer_box(x, y, size);
}
canvas canvas_of(const XColor &shade) {
  return window_opened ? toplevel_canvas(shade) : layer_canvas(shade);
}
void show(Display *display, int sync) {
  window_opened ? toplevel_show(display, sync) : layer_show(display, sync);
}
bool takes_figure() {
  return window_opened ? toplevel_takes_figure() : layer_takes_figure();
}

// Filled by position, so the order must match the fields of wayland_calls. Functions named here
// directly serve one kind of surface and need no choice by the flag.
constexpr wayland_calls calls = {wayland_calls_version,
                                 layer_open,
                                 layer_start,
                                 fd,
                                 dispatch,
                                 has_outputs,
                                 part,
                                 clear,
                                 box,
                                 canvas_of,
                                 show,
                                 window_open,
                                 toplevel_start,
                                 layer_name_outputs,
                                 takes_figure};

} // namespace

extern "C" __attribute__((visibility("default"))) const wayland_calls *
zelvan_wayland_module(const program_calls *table) {
  // Tested before the table is kept; on null the loader reports another version and unloads the
  // module.
  if (!table || table->version != program_calls_version) return nullptr;
  program = table;
  return &calls;
}
