// The layer surfaces of root mode on Wayland: the connection and its globals, one surface per
// output that shows the background (one pixel the compositor scales) with the figure on a
// subsurface of its box's size (wayland/buffers.cpp), each output paced by its own frame
// callbacks, and the outputs' coming and going, followed by name where the "output" list
// chooses some of them. Built into the module that the program loads.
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

#include <array>
#include <new>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

// Scales come in 120ths, as the fractional-scale protocol gives them.
constexpr int32_t whole_scale = 120;
// While show waits for an output to take a figure, a frame that lets one do so ends the
// program's wait with this bit, which no other code sees: show takes it back.
constexpr int look_output_ready = 1 << 30;
// A surface the compositor keeps closing is given up after that many.
constexpr int max_reopenings = 3;

// One per output the registry offers, as many as there are, in a list.
struct output_record {
  output_record *next;
  uint32_t name;  // the registry's
  char *label;    // the compositor's name for it ("HEADLESS-1", "DP-1"), once told
  bool described; // all it tells of itself (its name among it) has come
  wl_output *output;
  zxdg_output_v1 *xdg;
  wl_surface *surface;
  zwlr_layer_surface_v1 *layer;
  wp_viewport *viewport;
  wp_fractional_scale_v1 *fractional;
  int32_t scale;          // wl_output's whole scale
  int32_t scale_120;      // the preferred fractional scale, 0 until one is given
  int32_t x, y;           // logical place in the outputs' layout
  int placed;             // 1 once xdg-output gave the place
  uint32_t width, height; // logical size, as configured
  int configured;
  int reopenings;
  wl_callback *frame;  // the last figure's commit, until the compositor has shown it
  shm_buffer whole;    // the background at the output's size, where pixels cannot be scaled
  boxed_part figure;   // the figure, on a subsurface of its box's size
  shm_buffer *drawing; // the figure's buffer being drawn into, if any
  int box[3];          // where it goes: x, y of the output's logical pixels, and size
  int box_pixels;      // the size in the buffer's pixels
  int owed;            // the figure waits for a frame or a buffer
};

struct wayland_state {
  wl_display *display;
  wl_registry *registry;
  wl_compositor *compositor;
  wl_shm *shm;
  zwlr_layer_shell_v1 *layer_shell;
  zxdg_output_manager_v1 *xdg_outputs;
  wl_subcompositor *subcompositor;
  wp_viewporter *viewporter;
  wp_fractional_scale_manager_v1 *fractional_scales;
  wp_single_pixel_buffer_manager_v1 *single_pixels;
  plain_colour plain; // the background of every output, with viewports
  int started;
  uint32_t layer;
  uint32_t background; // pixel of the background, alpha 0 with "dontClearRoot"
  uint32_t hole;       // the holes' pixel: the background colour, opaque
  uint32_t format;
  output_record *outputs;
  output_record *chosen;    // output of the next figure (or the last), if any
  output_record *figure_on; // output that shows the figure, if any
  XRectangle *parts;        // room for a part per output, for the choice among them
  size_t part_room;
  const char *list; // the "output" list, the program's: null for every output
  uint32_t said;    // the list's names already said to be missing
  int look;         // look_again bits for the next dispatch
  int waiting;      // 1 while show waits for an output that can take a figure
};

wayland_state state = {};

[[noreturn]] void connection_lost() {
  program->report("%s: lost the connection to the Wayland compositor.\n", program->app_name);
  exit(1);
}

void check_connection() {
  if (wl_display_get_error(state.display)) connection_lost();
}

int32_t scale_of(const output_record &o) {
  if (o.scale_120 > 0 && state.viewporter) return o.scale_120;
  return (o.scale > 0 ? o.scale : 1) * whole_scale;
}

int32_t scaled(int32_t value, int32_t scale) {
  return static_cast<int32_t>((static_cast<int64_t>(value) * scale + whole_scale / 2) /
                              whole_scale);
}

// Whole scales go to the compositor as the buffer's scale; fractional ones through the
// viewport: 0 then.
int32_t buffer_scale_of(const output_record &o) {
  return scale_of(o) == o.scale_120 ? 0 : scale_of(o) / whole_scale;
}

void on_frame_done(void *data, wl_callback *callback, uint32_t);
const wl_callback_listener frame_listener = {on_frame_done};

// The output's background, at its size: one pixel scaled by the compositor, or else a buffer
// of the output's pixels.
void show_background(output_record *o) {
  if (o->viewport && state.plain.buffer) {
    show_plain_colour(state.plain, o->surface, o->viewport, static_cast<int>(o->width),
                      static_cast<int>(o->height));
  } else {
    const int32_t scale = scale_of(*o) / whole_scale;
    const int width = static_cast<int>(o->width) * scale;
    const int height = static_cast<int>(o->height) * scale;
    if (o->whole.width != width || o->whole.height != height) {
      free_shm_buffer(&o->whole);
      if (!make_filled_buffer(state.shm, state.format, width, height, state.background, &o->whole))
        return;
    }
    wl_surface_attach(o->surface, o->whole.buffer, 0, 0);
    wl_surface_set_buffer_scale(o->surface, scale);
    wl_surface_damage_buffer(o->surface, 0, 0, width, height);
  }
}

// The output shows its background only, or (the output of the figure) wants the figure
// painted again by the hack: now, or when its last frame is shown and a buffer is free.
void renew(output_record *o) {
  if (!o->configured) return;
  if (o == state.figure_on) {
    o->owed = 1;
    if (!o->frame) state.look |= look_repaint;
    return;
  }
  // A figure stays until it has been shown: it goes at the output's next frame.
  if (o->frame) {
    o->owed = 1;
    return;
  }
  o->owed = 0;
  hide_boxed_part(&o->figure);
  wl_surface_commit(o->surface);
}

void on_frame_done(void *data, wl_callback *callback, uint32_t) {
  auto *o = static_cast<output_record *>(data);
  wl_callback_destroy(callback);
  o->frame = nullptr;
  if (o->owed) renew(o);
  if (state.waiting) state.look |= look_output_ready;
}

void on_figure_released(void *) {
  if (state.waiting) state.look |= look_output_ready;
}

void release_surface(output_record *o) {
  if (o->frame) wl_callback_destroy(o->frame);
  o->frame = nullptr;
  close_boxed_part(&o->figure);
  free_shm_buffer(&o->whole);
  if (o->fractional) wp_fractional_scale_v1_destroy(o->fractional);
  if (o->viewport) wp_viewport_destroy(o->viewport);
  if (o->layer) zwlr_layer_surface_v1_destroy(o->layer);
  if (o->surface) wl_surface_destroy(o->surface);
  o->fractional = nullptr;
  o->viewport = nullptr;
  o->layer = nullptr;
  o->surface = nullptr;
  o->configured = 0;
  o->drawing = nullptr;
  o->owed = 0;
  if (o == state.figure_on) state.figure_on = nullptr;
  if (o == state.chosen) state.chosen = nullptr;
}

void on_configure(void *data, zwlr_layer_surface_v1 *layer, uint32_t serial, uint32_t width,
                  uint32_t height) {
  auto *o = static_cast<output_record *>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  const int changed = !o->configured || width != o->width || height != o->height;
  o->width = width;
  o->height = height;
  o->configured = 1;
  if (changed) {
    show_background(o);
    state.look |= look_surface_changed;
  }
  wl_surface_commit(o->surface);
}

void open_surface_on(output_record *o);

void on_closed(void *data, zwlr_layer_surface_v1 *) {
  auto *o = static_cast<output_record *>(data);
  release_surface(o);
  state.look |= look_surface_changed;
  if (++o->reopenings <= max_reopenings) open_surface_on(o);
}

const zwlr_layer_surface_v1_listener layer_listener = {on_configure, on_closed};

void on_preferred_scale(void *data, wp_fractional_scale_v1 *, uint32_t scale) {
  auto *o = static_cast<output_record *>(data);
  if (static_cast<int32_t>(scale) == o->scale_120) return;
  o->scale_120 = static_cast<int32_t>(scale);
  // The figure is drawn again at the new scale.
  if (o == state.figure_on) renew(o);
}

const wp_fractional_scale_v1_listener fractional_listener = {on_preferred_scale};

void open_surface_on(output_record *o) {
  o->surface = wl_compositor_create_surface(state.compositor);
  // Every click reaches what is beneath.
  wl_region *nothing = wl_compositor_create_region(state.compositor);
  wl_surface_set_input_region(o->surface, nothing);
  wl_region_destroy(nothing);
  if (state.viewporter) o->viewport = wp_viewporter_get_viewport(state.viewporter, o->surface);
  if (state.viewporter && state.fractional_scales) {
    o->fractional =
        wp_fractional_scale_manager_v1_get_fractional_scale(state.fractional_scales, o->surface);
    wp_fractional_scale_v1_add_listener(o->fractional, &fractional_listener, o);
  }
  o->layer = zwlr_layer_shell_v1_get_layer_surface(state.layer_shell, o->surface, o->output,
                                                   state.layer, program->app_name);
  zwlr_layer_surface_v1_add_listener(o->layer, &layer_listener, o);
  open_boxed_part(state.compositor, state.subcompositor, state.viewporter, &state.plain, o->surface,
                  &o->figure);
  o->figure.released = on_figure_released;
  o->figure.owner = o;
  zwlr_layer_surface_v1_set_anchor(
      o->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_size(o->layer, 0, 0);
  zwlr_layer_surface_v1_set_exclusive_zone(o->layer, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      o->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  o->drawing = nullptr;
  // The first commit carries no buffer: the compositor answers with the size.
  wl_surface_commit(o->surface);
}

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
    show_background(o);
    wl_surface_commit(o->surface);
  }
  if (o == state.figure_on) renew(o);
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
  o->placed = 1;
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

void choose_surfaces();

// A done event closes what the output told of itself; with its name told (or none to come)
// it can be chosen by it.
void note_described(output_record *o) {
  if (o->described || (!o->label && label_coming(*o))) return;
  o->described = true;
  if (state.started) choose_surfaces();
}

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
      open_surface_on(o);
    } else if (!wanted && o->surface) {
      release_surface(o);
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
    release_surface(o);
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

void roundtrip() {
  if (wl_display_roundtrip(state.display) < 0) connection_lost();
}

// Whether the output can take a figure now: its last picture shown, and a buffer to draw in.
int can_take_figure(const output_record &o) {
  if (!o.configured || o.frame) return 0;
  return !o.figure.buffers[0].busy || !o.figure.buffers[1].busy;
}

int any_can_take_figure() {
  for (const output_record *o = state.outputs; o; o = o->next)
    if (can_take_figure(*o)) return 1;
  return 0;
}

output_record *chosen_output() {
  return state.chosen;
}

} // namespace

// Lets go of everything bound, then of the connection.
void forget_connection() {
  while (output_record *o = state.outputs) {
    state.outputs = o->next;
    release_surface(o);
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
  state = wayland_state{};
}

int layer_open(char *failure, size_t size) {
  state = wayland_state{};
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

void layer_start(Display *, int background, uint32_t colour, int dont_clear) {
  state.layer =
      background ? ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND : ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM;
  state.hole = colour;
  state.background = dont_clear ? 0 : state.hole;
  state.format = dont_clear ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888;
  // Without it each output gets a buffer of its own size.
  if (state.viewporter && !make_plain_colour(state.shm, state.single_pixels, state.background,
                                             dont_clear, &state.plain))
    state.plain = plain_colour{};
  state.started = 1;
  // The places and names of the outputs, then a surface on each chosen and their sizes.
  roundtrip();
  for (output_record *o = state.outputs; o; o = o->next)
    follow_output(o);
  choose_surfaces();
  roundtrip();
  if (state.list) {
    // An output that has told no name by now tells none: it is chosen without one.
    for (output_record *o = state.outputs; o; o = o->next)
      o->described = true;
    choose_surfaces();
    roundtrip();
  }
  state.look = 0;
}

void layer_name_outputs(const char *list) {
  state.list = list;
}

int layer_fd() {
  return state.display ? wl_display_get_fd(state.display) : -1;
}

int layer_dispatch() {
  if (!state.display) return 0;
  if (wl_display_dispatch_pending(state.display) < 0) connection_lost();
  if (wl_display_prepare_read(state.display) == 0) {
    pollfd descriptor = {wl_display_get_fd(state.display), POLLIN, 0};
    if (poll(&descriptor, 1, 0) > 0) {
      if (wl_display_read_events(state.display) < 0) connection_lost();
    } else {
      wl_display_cancel_read(state.display);
    }
  }
  if (wl_display_dispatch_pending(state.display) < 0) connection_lost();
  // A full socket is sent later; anything else is a lost connection.
  if (wl_display_flush(state.display) < 0 && errno != EAGAIN) connection_lost();
  check_connection();
  const int look = state.look;
  state.look = 0;
  return look;
}

int layer_has_outputs() {
  for (const output_record *o = state.outputs; o; o = o->next)
    if (o->configured) return 1;
  return 0;
}

// Room for a part per output; 0 when there is none to be had.
int make_room_for_parts() {
  size_t count = 0;
  for (const output_record *o = state.outputs; o; o = o->next)
    count++;
  if (count <= state.part_room) return 1;
  free(state.parts);
  state.parts = static_cast<XRectangle *>(calloc(count, sizeof *state.parts));
  state.part_room = state.parts ? count : 0;
  return state.part_room > 0;
}

int layer_part(XRectangle *part) {
  if (!make_room_for_parts()) return 0;
  int count = 0;
  int32_t next_x = 0;
  for (output_record *o = state.outputs; o; o = o->next) {
    if (!o->configured) continue;
    // Without xdg-output the outputs lie side by side.
    const int32_t x = o->placed ? o->x : next_x, y = o->placed ? o->y : 0;
    next_x = x + static_cast<int32_t>(o->width);
    state.parts[count] =
        XRectangle{static_cast<short>(x), static_cast<short>(y),
                   static_cast<unsigned short>(o->width), static_cast<unsigned short>(o->height)};
    count++;
  }
  if (count == 0) return 0;
  // Each output is one part, chosen as among several monitors; told apart by the whole
  // rectangle (outputs one above the other share their left edge).
  *part = program->choose_part(state.parts, count, 0, 0);
  int i = 0;
  for (state.chosen = state.outputs; state.chosen; state.chosen = state.chosen->next) {
    if (!state.chosen->configured) continue;
    const XRectangle &r = state.parts[i++];
    if (r.x == part->x && r.y == part->y && r.width == part->width && r.height == part->height)
      break;
  }
  return 1;
}

void layer_clear(int, int, unsigned int) {
  // The output that showed the figure shows its background again, unless the next figure
  // goes there too, whose buffer is cleared anyway.
  output_record *previous = state.figure_on;
  state.figure_on = nullptr;
  if (previous && previous != state.chosen) renew(previous);
}

void layer_box(int *x, int *y, int *size) {
  output_record *o = chosen_output();
  if (!o) return;
  // The box on the output, in its logical pixels; its size in the buffer's pixels is that of
  // its edges on the output's pixels (a fractional scale rounds them).
  const int32_t scale = scale_of(*o);
  const int32_t left = *x - (o->placed ? o->x : 0), top = *y - (o->placed ? o->y : 0);
  o->box[0] = left;
  o->box[1] = top;
  o->box[2] = *size;
  o->box_pixels = scaled(left + *size, scale) - scaled(left, scale);
  // The figure fills the box's own buffer.
  *x = 0;
  *y = 0;
  *size = o->box_pixels;
}

canvas layer_canvas(const XColor &shade) {
  output_record *o = chosen_output();
  if (!o || !o->configured) return canvas{};
  state.figure_on = state.chosen;
  o->drawing = nullptr;
  if (!o->frame)
    o->drawing = boxed_part_buffer(&o->figure, state.shm, state.format, o->box_pixels,
                                   o->box_pixels, state.background);
  if (!o->drawing) {
    o->owed = 1;
    return canvas{};
  }
  o->owed = 0;
  shm_buffer *b = o->drawing;
  return program->pixel_canvas(b->pixels, b->width, b->height, b->width, program->argb_pixel(shade),
                               state.hole);
}

void layer_show(Display *display, int sync) {
  output_record *o = chosen_output();
  if (o && o->drawing) {
    show_boxed_part(&o->figure, o->drawing, o->box[0], o->box[1], o->box[2], buffer_scale_of(*o));
    o->drawing = nullptr;
    // The figure's frame: the output's pace.
    o->frame = wl_surface_frame(o->surface);
    wl_callback_add_listener(o->frame, &frame_listener, o);
    wl_surface_commit(o->surface);
  } else if (o && sync && o->owed) {
    // At most one figure a frame, each output paced by its own: the next figure comes once
    // any output can take it. The figure owed here is painted when this output's frame comes,
    // unless another has taken its place by then; an output that gets no frames (under a
    // fullscreen window, turned off) holds up none of the others. With none to draw on,
    // nothing wakes until one can be drawn on.
    // What the events ask for meanwhile (this output's figure painted, among others) is kept
    // for the hack's next look.
    const output_record *chosen = state.chosen;
    int look = 0;
    state.waiting = 1;
    while (!any_can_take_figure() && state.chosen == chosen)
      look |= program->handle_events_until(display, no_deadline);
    state.waiting = 0;
    state.look |= look & ~look_output_ready;
  }
  if (wl_display_flush(state.display) < 0 && errno != EAGAIN) connection_lost();
}
