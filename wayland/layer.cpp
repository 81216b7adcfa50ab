// The layer surfaces of root mode on Wayland: one surface per output chosen
// (wayland/outputs.cpp) that shows the background (one pixel the compositor scales) with the
// figure on a subsurface of its box's size (wayland/buffers.cpp), each output paced by its own
// frame callbacks. Built into the module that the program loads.
#include "wayland/module.h"

#include "support/support.h"

#include "fractional-scale-v1.h"
#include "single-pixel-buffer-v1.h"
#include "viewporter.h"
// The protocol names an argument "namespace", which C++ keeps for itself.
#define namespace surface_namespace
#include "layer_shell.h"
#undef namespace

#include <array>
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

layer_state &state = layers;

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

void on_frame_done(void *data, wl_callback *callback, uint32_t) {
  auto *o = static_cast<output_record *>(data);
  wl_callback_destroy(callback);
  o->frame = nullptr;
  if (o->owed) renew_output(o);
  if (state.waiting) state.look |= look_surface_ready;
}

void on_figure_released(void *) {
  if (state.waiting) state.look |= look_surface_ready;
}

void on_configure(void *data, zwlr_layer_surface_v1 *layer, uint32_t serial, uint32_t width,
                  uint32_t height) {
  auto *o = static_cast<output_record *>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  const bool changed = !o->configured || width != o->width || height != o->height;
  o->width = width;
  o->height = height;
  o->configured = true;
  if (changed) {
    show_output_background(o);
    state.look |= look_surface_changed;
  }
  wl_surface_commit(o->surface);
}

void on_closed(void *data, zwlr_layer_surface_v1 *) {
  auto *o = static_cast<output_record *>(data);
  release_output_surface(o);
  state.look |= look_surface_changed;
  if (++o->reopenings <= max_reopenings) open_output_surface(o);
}

const zwlr_layer_surface_v1_listener layer_listener = {on_configure, on_closed};

void on_preferred_scale(void *data, wp_fractional_scale_v1 *, uint32_t scale) {
  auto *o = static_cast<output_record *>(data);
  if (static_cast<int32_t>(scale) == o->scale_120) return;
  o->scale_120 = static_cast<int32_t>(scale);
  // The figure is drawn again at the new scale.
  if (o == state.figure_on) renew_output(o);
}

const wp_fractional_scale_v1_listener fractional_listener = {on_preferred_scale};

void roundtrip() {
  if (wl_display_roundtrip(state.display) < 0) connection_lost();
}

// Whether the output can take a figure now: its last picture shown, and a buffer to draw in.
bool can_take_figure(const output_record &o) {
  if (!o.configured || o.frame) return false;
  return !o.figure.buffers[0].busy || !o.figure.buffers[1].busy;
}

bool any_can_take_figure() {
  for (const output_record *o = state.outputs; o; o = o->next)
    if (can_take_figure(*o)) return true;
  return false;
}

output_record *chosen_output() {
  return state.chosen;
}

} // namespace

layer_state layers = {};

// The output's background, at its size: one pixel scaled by the compositor, or else a buffer
// of the output's pixels.
void show_output_background(output_record *o) {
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
void renew_output(output_record *o) {
  if (!o->configured) return;
  if (o == state.figure_on) {
    o->owed = true;
    if (!o->frame) state.look |= look_repaint;
    return;
  }
  // A figure stays until it has been shown: it goes at the output's next frame.
  if (o->frame) {
    o->owed = true;
    return;
  }
  o->owed = false;
  hide_boxed_part(&o->figure);
  wl_surface_commit(o->surface);
}

void release_output_surface(output_record *o) {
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
  o->configured = false;
  o->drawing = nullptr;
  o->owed = false;
  if (o == state.figure_on) state.figure_on = nullptr;
  if (o == state.chosen) state.chosen = nullptr;
}

void open_output_surface(output_record *o) {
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
  state.started = true;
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

// Room for a part per output; false when there is none to be had.
bool make_room_for_parts() {
  size_t count = 0;
  for (const output_record *o = state.outputs; o; o = o->next)
    count++;
  if (count <= state.part_room) return true;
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
  if (previous && previous != state.chosen) renew_output(previous);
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
    o->owed = true;
    return canvas{};
  }
  o->owed = false;
  shm_buffer *b = o->drawing;
  return program->pixel_canvas(b->pixels, b->width, b->height, b->width, program->argb_pixel(shade),
                               state.hole);
}

void layer_show(Display *, int sync) {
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
    // any output can take it (layer_takes_figure). The figure owed here is painted when this
    // output's frame comes, unless another has taken its place by then; an output that gets
    // no frames (under a fullscreen window, turned off) holds up none of the others. With none
    // to draw on, nothing wakes until one can be drawn on.
    state.waiting = true;
    state.waited = state.chosen;
  }
  if (wl_display_flush(state.display) < 0 && errno != EAGAIN) connection_lost();
}

bool layer_takes_figure() {
  if (!state.waiting) return true;
  if (!any_can_take_figure() && state.chosen == state.waited) return false;
  state.waiting = false;
  state.waited = nullptr;
  return true;
}
