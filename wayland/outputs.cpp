// Root mode's connection and what it offers: the registry's globals, and the outputs, each
// with its place, scale and name, followed as they come and go, and chosen by name where the
// "output" list names some of them (their surfaces and pacing are wayland/layer.cpp's).
#include "wayland/module.h"

#include "support/support.h"

#include "fractional-scale-v1.h"
#include "single-pixel-buffer-v1.h"
#include "viewporter.h"
#include "xdg-output-unstable-v1.h"
// The protocol names an argument "namespace", which C++ keeps for itself.
#define namespace surface_namespace
#include "layer_shell.h"
#undef namespace

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <wayland-client.h>

namespace {

layer_state &state = layers;

void on_geometry(void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *,
                 const char *, int32_t) {}
void on_mode(void *, wl_output *, uint32_t, int32_t, int32_t, int32_t) {}
void note_described(output_record *o);
void on_output_done(void *data, wl_output *) {
  note_described(static_cast<output_record *>(data));
}
void on_scale(void *data, wl_output *, int32_t factor) {
  auto *o = static_cast<output_record *>(data);
  if (factor == o->scale) return;
  o->scale = factor;
  if (!o->surface || !o->configured) return;
  // Without viewports the background is made again at the new scale; the figure is drawn
  // again.
  if (!o->viewport) {
    show_output_background(o);
    wl_surface_commit(o->surface);
  }
  if (o == state.figure_on) renew_output(o);
}
void take_label(output_record *o, const char *label);
void on_output_name(void *data, wl_output *, const char *label) {
  take_label(static_cast<output_record *>(data), label);
}
void on_output_description(void *, wl_output *, const char *) {}

const wl_output_listener output_listener = {on_geometry, on_mode,        on_output_done,
                                            on_scale,    on_output_name, on_output_description};

void on_logical_position(void *data, zxdg_output_v1 *, int32_t x, int32_t y) {
  auto *o = static_cast<output_record *>(data);
  o->x = x;
  o->y = y;
  o->placed = true;
}
void on_logical_size(void *, zxdg_output_v1 *, int32_t, int32_t) {}
void on_xdg_done(void *data, zxdg_output_v1 *) {
  note_described(static_cast<output_record *>(data));
}
void on_xdg_name(void *data, zxdg_output_v1 *, const char *label) {
  take_label(static_cast<output_record *>(data), label);
}
void on_xdg_description(void *, zxdg_output_v1 *, const char *) {}

const zxdg_output_v1_listener xdg_output_listener = {on_logical_position, on_logical_size,
                                                     on_xdg_done, on_xdg_name, on_xdg_description};

void take_label(output_record *o, const char *label) {
  if (o->label && strcmp(o->label, label) == 0) return;
  free(o->label);
  o->label = strdup(label);
}

// Whether the output's name is still to come: wl_output tells it from version 4 on, and
// xdg-output from its version 2 on (its object may not be made yet).
bool label_coming(const output_record &o) {
  return wl_output_get_version(o.output) >= WL_OUTPUT_NAME_SINCE_VERSION ||
         (state.xdg_outputs && zxdg_output_manager_v1_get_version(state.xdg_outputs) >=
                                   ZXDG_OUTPUT_V1_NAME_SINCE_VERSION);
}

// A done event closes what the output told of itself; with its name told (or none to come)
// it can be chosen by it.
void note_described(output_record *o) {
  if (o->described || (!o->label && label_coming(*o))) return;
  o->described = true;
  if (state.started) choose_surfaces();
}

} // namespace

// Whether the output gets a surface: every output without a list; with one, those it names,
// or all of them when it names none, chosen once every output has told its name (no surface
// comes and goes while the names come in); a name of the list that none has is said, once.
void choose_surfaces() {
  size_t count = 0;
  bool all_described = true;
  for (const output_record *o = state.outputs; o; o = o->next) {
    count++;
    all_described = all_described && o->described;
  }
  if (state.list && !all_described) return;
  bool *chosen = nullptr;
  if (state.list && count > 0) {
    auto *labels = static_cast<const char **>(calloc(count, sizeof(const char *)));
    chosen = static_cast<bool *>(calloc(count, sizeof(bool)));
    if (!labels || !chosen) {
      free(labels);
      free(chosen);
      return;
    }
    size_t i = 0;
    for (const output_record *o = state.outputs; o; o = o->next)
      labels[i++] = o->label;
    const uint32_t missing =
        program->choose_outputs(state.list, labels, static_cast<int>(count), chosen);
    program->tell_missing_outputs(state.list, missing, &state.said);
    free(labels);
  }
  size_t i = 0;
  for (output_record *o = state.outputs; o; o = o->next, i++) {
    const bool wanted = !chosen || chosen[i];
    if (wanted && !o->surface && o->reopenings <= max_reopenings) {
      open_output_surface(o);
    } else if (!wanted && o->surface) {
      release_output_surface(o);
      state.look |= look_surface_changed;
    }
  }
  free(chosen);
}

void follow_output(output_record *o) {
  if (state.xdg_outputs && !o->xdg) {
    o->xdg = zxdg_output_manager_v1_get_xdg_output(state.xdg_outputs, o->output);
    zxdg_output_v1_add_listener(o->xdg, &xdg_output_listener, o);
  }
  // Before version 2 an output tells no end of what it tells.
  if (wl_output_get_version(o->output) < WL_OUTPUT_DONE_SINCE_VERSION && !label_coming(*o))
    o->described = true;
}

namespace {

// Plain C memory: the module needs nothing of the C++ library, which would cost the program a
// megabyte. Outputs are kept in the registry's order, the order of their parts.
void add_output(wl_registry *registry, uint32_t name, uint32_t version) {
  void *memory = calloc(1, sizeof(output_record));
  if (!memory) return;
  auto *o = new (memory) output_record{};
  o->name = name;
  o->scale = 1;
  o->output = static_cast<wl_output *>(
      wl_registry_bind(registry, name, &wl_output_interface, version < 4 ? version : 4));
  wl_output_add_listener(o->output, &output_listener, o);
  output_record **last = &state.outputs;
  while (*last)
    last = &(*last)->next;
  *last = o;
  follow_output(o);
  if (state.started) choose_surfaces();
}

void on_global(void *, wl_registry *registry, uint32_t name, const char *interface,
               uint32_t version) {
  if (strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4)
    state.compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
  else if (strcmp(interface, wl_shm_interface.name) == 0)
    state.shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
  else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
    state.layer_shell =
        bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 4);
  else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0)
    state.xdg_outputs =
        bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 3);
  else if (strcmp(interface, wl_subcompositor_interface.name) == 0)
    state.subcompositor =
        bind<wl_subcompositor>(registry, name, &wl_subcompositor_interface, version, 1);
  else if (strcmp(interface, wp_single_pixel_buffer_manager_v1_interface.name) == 0)
    state.single_pixels = bind<wp_single_pixel_buffer_manager_v1>(
        registry, name, &wp_single_pixel_buffer_manager_v1_interface, version, 1);
  else if (strcmp(interface, wp_viewporter_interface.name) == 0)
    state.viewporter = bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
  else if (strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0)
    state.fractional_scales = bind<wp_fractional_scale_manager_v1>(
        registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
  else if (strcmp(interface, wl_output_interface.name) == 0)
    add_output(registry, name, version);
}

void on_global_remove(void *, wl_registry *, uint32_t name) {
  for (output_record **link = &state.outputs; *link; link = &(*link)->next) {
    output_record *o = *link;
    if (o->name != name) continue;
    release_output_surface(o);
    if (o->xdg) zxdg_output_v1_destroy(o->xdg);
    if (wl_output_get_version(o->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
      wl_output_release(o->output);
    else
      wl_output_destroy(o->output);
    *link = o->next;
    free(o->label);
    free(o);
    state.look |= look_surface_changed;
    // Without it the list may name none of the outputs left, or the output may have been
    // the one that kept the others out.
    if (state.started) choose_surfaces();
    return;
  }
}

const wl_registry_listener registry_listener = {on_global, on_global_remove};

// Lets go of everything bound, then of the connection.
void forget_connection() {
  while (output_record *o = state.outputs) {
    state.outputs = o->next;
    release_output_surface(o);
    if (o->xdg) zxdg_output_v1_destroy(o->xdg);
    wl_output_destroy(o->output);
    free(o->label);
    free(o);
  }
  free(state.parts);
  free_plain_colour(&state.plain);
  if (state.single_pixels) wp_single_pixel_buffer_manager_v1_destroy(state.single_pixels);
  if (state.subcompositor) wl_subcompositor_destroy(state.subcompositor);
  if (state.compositor) wl_compositor_destroy(state.compositor);
  if (state.shm) wl_shm_destroy(state.shm);
  if (state.layer_shell) zwlr_layer_shell_v1_destroy(state.layer_shell);
  if (state.xdg_outputs) zxdg_output_manager_v1_destroy(state.xdg_outputs);
  if (state.viewporter) wp_viewporter_destroy(state.viewporter);
  if (state.fractional_scales) wp_fractional_scale_manager_v1_destroy(state.fractional_scales);
  if (state.registry) wl_registry_destroy(state.registry);
  wl_display_disconnect(state.display);
  state = layer_state{};
}

} // namespace

int layer_open(char *failure, size_t size) {
  state = layer_state{};
  char path[4096];
  state.display = connect_compositor(path, sizeof path, failure, size);
  if (!state.display) return 0;
  state.registry = wl_display_get_registry(state.display);
  wl_registry_add_listener(state.registry, &registry_listener, nullptr);
  if (wl_display_roundtrip(state.display) < 0)
    snprintf(failure, size, "the Wayland compositor at %s ended the connection: %s", path,
             strerror(wl_display_get_error(state.display)));
  else if (!state.layer_shell)
    snprintf(failure, size, "the Wayland compositor at %s offers no layer surfaces (%s)", path,
             zwlr_layer_shell_v1_interface.name);
  else if (const char *missing = missing_basics(state.compositor, state.shm, state.subcompositor))
    snprintf(failure, size, "the Wayland compositor at %s offers no %s", path, missing);
  else
    return 1;
  forget_connection();
  return 0;
}
