// The Wayland module's entry: takes the program's table of calls and hands over the module's.
#include "wayland/module.h"

const program_calls *program = nullptr;

namespace {

constexpr wayland_calls calls = {wayland_calls_version,
                                 layer_open,
                                 layer_start,
                                 layer_fd,
                                 layer_dispatch,
                                 layer_has_outputs,
                                 layer_part,
                                 layer_clear,
                                 layer_box,
                                 layer_canvas,
                                 layer_show};

} // namespace

extern "C" __attribute__((visibility("default"))) const wayland_calls *
zelvan_wayland_module(const program_calls *table) {
  if (!table || table->version != program_calls_version) return nullptr;
  program = table;
  return &calls;
}
