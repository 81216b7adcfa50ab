// The program's own window on a Wayland desktop without X: an xdg_toplevel with the title and
// the launcher entry's app_id, decorations from the compositor (xdg-decoration) or drawn for
// it (libdecor), its quit keys (wayland/keys.cpp), its background one
// pixel that the compositor scales, the figure on a part of its box's size in the output's
// pixels (whole or fractional scale), and at most one figure a frame. Built into the module
// that the program loads for it.
#include "wayland/module.h"

#include "support/support.h"

#include "fractional-scale-v1.h"
#include "single-pixel-buffer-v1.h"
#include "viewporter.h"
#include "xdg-decoration-unstable-v1.h"
#include "xdg-shell.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libdecor.h>
#include <poll.h>
#include <wayland-client.h>

namespace {

// The launcher entry's file name (data/org.example.zelvan.desktop), so that docks show its
// icon for the window.
constexpr char app_id[] = "org.example.zelvan";
constexpr int32_t whole_scale = 120;
constexpr size_t max_outputs = 16;
struct known_output {
  wl_output *output;
  uint32_t name;
  int32_t scale;
  bool entered; // the window is on it
};

struct window_state {
  wl_display *display;
  wl_registry *registry;
  wl_compositor *compositor;
  wl_shm *shm;
  wl_subcompositor *subcompositor;
  wp_single_pixel_buffer_manager_v1 *single_pixels;
  xdg_wm_base *wm_base;
  zxdg_decoration_manager_v1 *decorations;
  wp_viewporter *viewporter;
  wp_fractional_scale_manager_v1 *fractional_scales;
  std::array<known_output, max_outputs> outputs;

  wl_surface *surface;
  xdg_surface *xdg;
  xdg_toplevel *toplevel;
  zxdg_toplevel_decoration_v1 *decoration;
  libdecor *decor;
  libdecor_frame *frame_decor;
  wp_viewport *viewport;
  wp_fractional_scale_v1 *fractional;
  int32_t scale_120; // the preferred fractional scale, 0 until one is given

  int width, height;                 // logical size, as configured
  int pending_width, pending_height; // the toplevel's last configure, 0 for the client's choice
  bool configured;
  uint32_t background;
  plain_colour plain;     // the background, with viewports
  shm_buffer whole;       // else the background at the window's size in pixels
  boxed_part figure;      // the figure, on a subsurface of its box's size
  shm_buffer *drawing;    // the part's buffer being drawn into
  std::array<int, 3> box; // the next figure's box in logical pixels: x, y and size
  int box_pixels;         // its size in the buffer's pixels
  bool owed;              // a figure waits for a frame or a free buffer
  bool has_figure;        // a figure is on show (the hack paints it again when asked)
  bool waiting;           // the figure toplevel_show owed waits to be drawable
  wl_callback *frame;     // the last figure's commit, until the compositor has shown it
  int look;               // look_again bits for the next dispatch
};

window_state state = {};

[[noreturn]] void connection_lost() {
  program->report("%s: lost the connection to the Wayland compositor.\n", program->app_name);
  exit(1);
}

int32_t scale_120() {
  if (state.scale_120 > 0 && state.viewporter) return state.scale_120;
  int32_t whole = 1;
  for (const known_output &o : state.outputs)
    if (o.output && o.entered && o.scale > whole) whole = o.scale;
  return whole * whole_scale;
}

int scaled(int value) {
  return static_cast<int>((static_cast<int64_t>(value) * scale_120() + whole_scale / 2) /
                          whole_scale);
}

// ---- The picture ---------------------------------------------------------------------------

void on_frame_done(void *, wl_callback *callback, uint32_t);
const wl_callback_listener frame_listener = {on_frame_done};

// Whole scales go to the compositor as the buffer's scale; fractional ones through the
// viewport: 0 then.
int buffer_scale() {
  return state.scale_120 > 0 && state.viewporter ? 0 : scale_120() / whole_scale;
}

// The window's background at its size: one pixel scaled by the compositor, or else a buffer of
// the window's pixels. The parent's next commit shows it.
void show_background() {
  if (state.viewport && state.plain.buffer) {
    show_plain_colour(state.plain, state.surface, state.viewport, state.width, state.height);
    return;
  }
  const int scale = scale_120() / whole_scale;
  const int width = state.width * scale, height = state.height * scale;
  if (state.whole.width != width || state.whole.height != height) {
    free_shm_buffer(&state.whole);
    if (!make_filled_buffer(state.shm, WL_SHM_FORMAT_XRGB8888, width, height, state.background,
                            &state.whole))
      return;
  }
  wl_surface_attach(state.surface, state.whole.buffer, 0, 0);
  wl_surface_set_buffer_scale(state.surface, scale);
  wl_surface_damage_buffer(state.surface, 0, 0, width, height);
}

// Whether a figure can be drawn now: the last one shown, and a buffer of the part free.
bool can_draw() {
  if (state.frame) return false;
  if (!state.figure.surface) return true;
  return std::any_of(std::begin(state.figure.buffers), std::end(state.figure.buffers),
                     [](const shm_buffer &b) { return !b.busy; });
}

// The window has a new size or scale: its background now, and the figure painted again by the
// hack once it can be. A figure that may no longer fit goes with its part.
void renew(bool resized) {
  if (!state.configured) return;
  if (resized && state.figure.surface) close_boxed_part(&state.figure);
  show_background();
  wl_surface_commit(state.surface);
  if (!state.has_figure) return;
  state.owed = true;
  if (can_draw()) state.look |= look_repaint;
}

void on_frame_done(void *, wl_callback *callback, uint32_t) {
  wl_callback_destroy(callback);
  state.frame = nullptr;
  if (state.owed && state.has_figure) state.look |= look_repaint;
  if (state.waiting) state.look |= look_surface_ready;
}

void on_figure_released(void *) {
  if (state.waiting) state.look |= look_surface_ready;
}

// ---- The window --------------------------------------------------------------------------

// A new size (logical; 0 for the program's own choice) takes effect: false when it is the same.
bool resize(int width, int height) {
  if (width <= 0) width = state.width;
  if (height <= 0) height = state.height;
  const bool changed = !state.configured || width != state.width || height != state.height;
  state.width = width;
  state.height = height;
  state.configured = true;
  if (changed) {
    state.look |= look_surface_changed;
    renew(true);
  }
  return changed;
}

void on_ping(void *, xdg_wm_base *base, uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener wm_base_listener = {on_ping};

void on_surface_configure(void *, xdg_surface *surface, uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  // The compositor wants a commit after each configure, also one that changed nothing.
  if (!resize(state.pending_width, state.pending_height)) wl_surface_commit(state.surface);
}

const xdg_surface_listener surface_listener = {on_surface_configure};

void on_toplevel_configure(void *, xdg_toplevel *, int32_t width, int32_t height, wl_array *) {
  state.pending_width = width;
  state.pending_height = height;
}

[[noreturn]] void on_close(void *, xdg_toplevel *) {
  exit(0);
}

// Since versions this program does not ask for.
void on_bounds(void *, xdg_toplevel *, int32_t, int32_t) {}
void on_capabilities(void *, xdg_toplevel *, wl_array *) {}

const xdg_toplevel_listener toplevel_listener = {on_toplevel_configure, on_close, on_bounds,
                                                 on_capabilities};

void on_decoration_configure(void *, zxdg_toplevel_decoration_v1 *, uint32_t) {}

const zxdg_toplevel_decoration_v1_listener decoration_listener = {on_decoration_configure};

void on_preferred_scale(void *, wp_fractional_scale_v1 *, uint32_t scale) {
  if (static_cast<int32_t>(scale) == state.scale_120) return;
  state.scale_120 = static_cast<int32_t>(scale);
  renew(false);
}

const wp_fractional_scale_v1_listener fractional_listener = {on_preferred_scale};

known_output *output_of(wl_output *output) {
  for (known_output &o : state.outputs)
    if (o.output == output) return &o;
  return nullptr;
}

// Entering or leaving an output may change the scale of the buffers.
void on_enter(void *, wl_surface *, wl_output *output) {
  const int32_t before = scale_120();
  if (known_output *o = output_of(output)) o->entered = true;
  if (scale_120() != before) renew(false);
}

void on_leave(void *, wl_surface *, wl_output *output) {
  const int32_t before = scale_120();
  if (known_output *o = output_of(output)) o->entered = false;
  if (scale_120() != before) renew(false);
}

const wl_surface_listener wl_surface_events = {on_enter, on_leave};

// ---- libdecor, where the compositor draws no decorations ---------------------------------

void on_decor_error(libdecor *, libdecor_error, const char *message) {
  program->report("%s: the window's decorations: %s\n", program->app_name, message);
}

libdecor_interface decor_calls() {
  libdecor_interface calls{};
  calls.error = on_decor_error;
  return calls;
}

libdecor_interface decor_interface = decor_calls();

void on_frame_configure(libdecor_frame *frame, libdecor_configuration *configuration, void *) {
  int width = 0, height = 0;
  if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height))
    width = height = 0;
  const int next_width = width > 0 ? width : state.width;
  const int next_height = height > 0 ? height : state.height;
  libdecor_state *content = libdecor_state_new(next_width, next_height);
  libdecor_frame_commit(frame, content, configuration);
  libdecor_state_free(content);
  resize(width, height);
}

[[noreturn]] void on_frame_close(libdecor_frame *, void *) {
  exit(0);
}

void on_frame_commit(libdecor_frame *, void *) {
  if (!state.frame) wl_surface_commit(state.surface);
}

void on_frame_dismiss_popup(libdecor_frame *, const char *, void *) {}

libdecor_frame_interface frame_calls() {
  libdecor_frame_interface calls{};
  calls.configure = on_frame_configure;
  calls.close = on_frame_close;
  calls.commit = on_frame_commit;
  calls.dismiss_popup = on_frame_dismiss_popup;
  return calls;
}

libdecor_frame_interface frame_interface = frame_calls();

// ---- Outputs and globals -----------------------------------------------------------------

void on_geometry(void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *,
                 const char *, int32_t) {}
void on_mode(void *, wl_output *, uint32_t, int32_t, int32_t, int32_t) {}
void on_output_done(void *, wl_output *) {}
void on_scale(void *data, wl_output *, int32_t factor) {
  auto *o = static_cast<known_output *>(data);
  const int32_t before = scale_120();
  o->scale = factor;
  if (scale_120() != before) renew(false);
}

const wl_output_listener output_listener = {on_geometry, on_mode, on_output_done,
                                            on_scale,    nullptr, nullptr};

void on_global(void *, wl_registry *registry, uint32_t name, const char *interface,
               uint32_t version) {
  if (strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
    state.compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    state.shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
  } else if (strcmp(interface, wl_subcompositor_interface.name) == 0) {
    state.subcompositor =
        bind<wl_subcompositor>(registry, name, &wl_subcompositor_interface, version, 1);
  } else if (strcmp(interface, wp_single_pixel_buffer_manager_v1_interface.name) == 0) {
    state.single_pixels = bind<wp_single_pixel_buffer_manager_v1>(
        registry, name, &wp_single_pixel_buffer_manager_v1_interface, version, 1);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    state.wm_base = bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 2);
    xdg_wm_base_add_listener(state.wm_base, &wm_base_listener, nullptr);
  } else if (strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
    state.decorations = bind<zxdg_decoration_manager_v1>(
        registry, name, &zxdg_decoration_manager_v1_interface, version, 1);
  } else if (strcmp(interface, wp_viewporter_interface.name) == 0) {
    state.viewporter = bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
  } else if (strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
    state.fractional_scales = bind<wp_fractional_scale_manager_v1>(
        registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
  } else if (strcmp(interface, wl_seat_interface.name) == 0) {
    follow_seat(registry, name, version);
  } else if (strcmp(interface, wl_output_interface.name) == 0) {
    for (known_output &o : state.outputs) {
      if (o.output) continue;
      o = known_output{};
      o.name = name;
      o.scale = 1;
      o.output = bind<wl_output>(registry, name, &wl_output_interface, version, 2);
      wl_output_add_listener(o.output, &output_listener, &o);
      break;
    }
  }
}

void on_global_remove(void *, wl_registry *, uint32_t name) {
  for (known_output &o : state.outputs) {
    if (!o.output || o.name != name) continue;
    const int32_t before = scale_120();
    wl_output_destroy(o.output);
    o = known_output{};
    if (scale_120() != before) renew(false);
  }
}

const wl_registry_listener registry_listener = {on_global, on_global_remove};

void read_and_dispatch(int timeout_ms) {
  if (wl_display_dispatch_pending(state.display) < 0) connection_lost();
  if (wl_display_prepare_read(state.display) == 0) {
    // A full socket is sent later; anything else is a lost connection.
    if (wl_display_flush(state.display) < 0 && errno != EAGAIN) connection_lost();
    pollfd descriptor = {wl_display_get_fd(state.display), POLLIN, 0};
    if (poll(&descriptor, 1, timeout_ms) > 0) {
      if (wl_display_read_events(state.display) < 0) connection_lost();
    } else {
      wl_display_cancel_read(state.display);
    }
  }
  if (wl_display_dispatch_pending(state.display) < 0) connection_lost();
  if (state.decor && libdecor_dispatch(state.decor, 0) < 0) connection_lost();
  if (wl_display_flush(state.display) < 0 && errno != EAGAIN) connection_lost();
  if (wl_display_get_error(state.display)) connection_lost();
}

} // namespace

int toplevel_open(char *failure, size_t size) {
  state = window_state{};
  char path[4096];
  state.display = connect_compositor(path, sizeof path, failure, size);
  if (!state.display) return 0;
  state.registry = wl_display_get_registry(state.display);
  wl_registry_add_listener(state.registry, &registry_listener, nullptr);
  if (wl_display_roundtrip(state.display) < 0)
    snprintf(failure, size, "the Wayland compositor at %s ended the connection", path);
  else if (!state.wm_base)
    snprintf(failure, size, "the Wayland compositor at %s offers no windows (%s)", path,
             xdg_wm_base_interface.name);
  else if (const char *missing = missing_basics(state.compositor, state.shm, state.subcompositor))
    snprintf(failure, size, "the Wayland compositor at %s offers no %s", path, missing);
  else
    return 1;
  wl_display_disconnect(state.display);
  state = window_state{};
  forget_keys();
  return 0;
}

void toplevel_start(const char *title, int width, int height, uint32_t colour) {
  state.width = width > 0 ? width : 1;
  state.height = height > 0 ? height : 1;
  state.background = colour;
  start_keys();
  state.surface = wl_compositor_create_surface(state.compositor);
  wl_surface_add_listener(state.surface, &wl_surface_events, nullptr);
  if (state.viewporter) {
    state.viewport = wp_viewporter_get_viewport(state.viewporter, state.surface);
    if (!make_plain_colour(state.shm, state.single_pixels, colour, false, &state.plain))
      state.plain = plain_colour{};
  }
  if (state.viewporter && state.fractional_scales) {
    state.fractional =
        wp_fractional_scale_manager_v1_get_fractional_scale(state.fractional_scales, state.surface);
    wp_fractional_scale_v1_add_listener(state.fractional, &fractional_listener, nullptr);
  }
  if (!state.decorations) state.decor = libdecor_new(state.display, &decor_interface);
  if (state.decor) {
    // libdecor makes the xdg_toplevel itself, with a frame around it.
    state.frame_decor = libdecor_decorate(state.decor, state.surface, &frame_interface, nullptr);
  }
  if (state.frame_decor) {
    libdecor_frame_set_title(state.frame_decor, title);
    libdecor_frame_set_app_id(state.frame_decor, app_id);
    libdecor_frame_map(state.frame_decor);
  } else {
    state.xdg = xdg_wm_base_get_xdg_surface(state.wm_base, state.surface);
    xdg_surface_add_listener(state.xdg, &surface_listener, nullptr);
    state.toplevel = xdg_surface_get_toplevel(state.xdg);
    xdg_toplevel_add_listener(state.toplevel, &toplevel_listener, nullptr);
    xdg_toplevel_set_title(state.toplevel, title);
    xdg_toplevel_set_app_id(state.toplevel, app_id);
    if (state.decorations) {
      state.decoration =
          zxdg_decoration_manager_v1_get_toplevel_decoration(state.decorations, state.toplevel);
      zxdg_toplevel_decoration_v1_add_listener(state.decoration, &decoration_listener, nullptr);
      zxdg_toplevel_decoration_v1_set_mode(state.decoration,
                                           ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    // The first commit carries no buffer: the compositor answers with the size.
    wl_surface_commit(state.surface);
  }
  while (!state.configured)
    read_and_dispatch(-1);
  state.look = 0;
}

int toplevel_fd() {
  return state.display ? wl_display_get_fd(state.display) : -1;
}

int toplevel_dispatch() {
  if (!state.display) return 0;
  read_and_dispatch(0);
  const int look = state.look;
  state.look = 0;
  return look;
}

int toplevel_has_outputs() {
  return state.configured;
}

int toplevel_part(XRectangle *part) {
  if (!state.configured) return 0;
  *part = XRectangle{0, 0, static_cast<unsigned short>(state.width),
                     static_cast<unsigned short>(state.height)};
  return 1;
}

void toplevel_clear(int, int, unsigned int) {
  // The part shows the next figure in its place, or goes first where that lies elsewhere.
  state.has_figure = false;
}

// The box on the window, in its logical pixels; its size in the buffer's pixels is that of its
// edges on the output's pixels (a fractional scale rounds them). The figure fills the part's
// own buffer.
void toplevel_box(int *x, int *y, int *size) {
  state.box = {*x, *y, *size};
  state.box_pixels = scaled(*x + *size) - scaled(*x);
  *x = 0;
  *y = 0;
  *size = state.box_pixels;
}

canvas toplevel_canvas(const XColor &shade) {
  if (!state.configured) return canvas{};
  state.has_figure = true;
  state.drawing = nullptr;
  // Made once the window has its role, so that the compositor follows it.
  if (!state.figure.surface) {
    open_boxed_part(state.compositor, state.subcompositor, state.viewporter, &state.plain,
                    state.surface, &state.figure);
    state.figure.released = on_figure_released;
  }
  if (!state.frame)
    state.drawing = boxed_part_buffer(&state.figure, state.shm, WL_SHM_FORMAT_XRGB8888,
                                      state.box_pixels, state.box_pixels, state.background);
  if (!state.drawing) {
    state.owed = true;
    return canvas{};
  }
  state.owed = false;
  shm_buffer *b = state.drawing;
  return program->pixel_canvas(b->pixels, b->width, b->height, b->width, program->argb_pixel(shade),
                               state.background);
}

void toplevel_show(Display *, int sync) {
  const bool fits = state.box[0] >= 0 && state.box[1] >= 0 &&
                    state.box[0] + state.box[2] <= state.width &&
                    state.box[1] + state.box[2] <= state.height;
  if (state.drawing && fits) {
    show_boxed_part(&state.figure, state.drawing, state.box[0], state.box[1], state.box[2],
                    buffer_scale());
    state.drawing = nullptr;
    // The figure's frame: the window's pace.
    state.frame = wl_surface_frame(state.surface);
    wl_callback_add_listener(state.frame, &frame_listener, nullptr);
    wl_surface_commit(state.surface);
  } else if (state.drawing) {
    // Drawn for a size the window no longer has: the hack's next figure goes within it.
    state.drawing = nullptr;
  } else if (sync && state.owed) {
    // Another figure only once the last is shown and a buffer is free (toplevel_takes_figure):
    // while the compositor sends no frame (the window covered, on another workspace,
    // minimised) nothing wakes.
    state.waiting = true;
  }
  if (wl_display_flush(state.display) < 0 && errno != EAGAIN) connection_lost();
}

bool toplevel_takes_figure() {
  if (!state.waiting) return true;
  if (!can_draw()) return false;
  state.waiting = false;
  // The figure owed is painted now.
  state.look |= look_repaint;
  return true;
}
