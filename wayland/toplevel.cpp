// The program's own window on a Wayland desktop without X: an xdg_toplevel with the title and
// the launcher entry's app_id, decorations from the compositor (xdg-decoration) or drawn for
// it (libdecor), its quit keys through the compositor's keymap (xkbcommon), shared-memory
// buffers of the window's size in the output's pixels (whole or fractional scale), and at most
// one picture a frame. Built into the module that the program loads for it.
#include "wayland/module.h"

#include "events/events.h"
#include "support/support.h"

#include "fractional-scale-v1.h"
#include "viewporter.h"
#include "xdg-decoration-unstable-v1.h"
#include "xdg-shell.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libdecor.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// The launcher entry's file name (data/org.example.zelvan.desktop), so that docks show its
// icon for the window.
constexpr char app_id[] = "org.example.zelvan";
constexpr int32_t whole_scale = 120;
constexpr size_t max_outputs = 16;
// One the compositor shows, one it may still read, one to draw into.
constexpr size_t buffer_count = 3;

struct window_buffer {
  wl_buffer *buffer;
  uint32_t *pixels;
  size_t bytes;
  int width, height;
  bool busy;       // the compositor holds it until its release
  bool has_figure; // a figure is drawn in it, in the box below (buffer pixels)
  int fx, fy, fsize;
};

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
  xdg_wm_base *wm_base;
  zxdg_decoration_manager_v1 *decorations;
  wp_viewporter *viewporter;
  wp_fractional_scale_manager_v1 *fractional_scales;
  wl_seat *seat;
  wl_keyboard *keyboard;
  xkb_context *xkb;
  xkb_keymap *keymap;
  xkb_state *keys;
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
  std::array<window_buffer, buffer_count> buffers;
  int shown_box[3];       // the figure the compositor has, in buffer pixels; size 0 for none
  int drawing;            // the buffer being drawn into, -1 for none
  std::array<int, 3> box; // the next figure's box in buffer pixels: x, y and size
  bool owed;              // a picture waits for a frame or a free buffer
  bool has_figure;        // a figure is on show (the hack paints it again when asked)
  wl_callback *frame;
  int committed_width, committed_height; // the size of the buffer the compositor has
  int look;                              // look_again bits for the next dispatch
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

// ---- Buffers ---------------------------------------------------------------------------------

void free_buffer(window_buffer *b) {
  if (b->buffer) wl_buffer_destroy(b->buffer);
  if (b->pixels) munmap(b->pixels, b->bytes);
  *b = window_buffer{};
}

void fill(window_buffer *b, int x, int y, int width, int height) {
  const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  const int x1 = x + width > b->width ? b->width : x + width;
  const int y1 = y + height > b->height ? b->height : y + height;
  for (int row = y0; row < y1; row++)
    for (int column = x0; column < x1; column++)
      b->pixels[static_cast<size_t>(row) * static_cast<size_t>(b->width) +
                static_cast<size_t>(column)] = state.background;
}

void on_release(void *data, wl_buffer *) {
  static_cast<window_buffer *>(data)->busy = false;
}

const wl_buffer_listener buffer_listener = {on_release};

bool make_buffer(window_buffer *b, int width, int height) {
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  const int fd = memfd_create("zelvan-window", MFD_CLOEXEC);
  if (fd < 0) return false;
  void *pixels = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
    pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool *pool = wl_shm_create_pool(state.shm, fd, static_cast<int32_t>(bytes));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  b->pixels = static_cast<uint32_t *>(pixels);
  b->bytes = bytes;
  b->width = width;
  b->height = height;
  wl_buffer_add_listener(b->buffer, &buffer_listener, b);
  fill(b, 0, 0, width, height);
  return true;
}

// A buffer of the window's size in pixels that the compositor does not hold, its old figure
// (if any) cleared; -1 when all are held.
int free_buffer_index() {
  const int width = scaled(state.width), height = scaled(state.height);
  for (size_t i = 0; i < state.buffers.size(); i++) {
    window_buffer *b = &state.buffers[i];
    if (b->busy) continue;
    if (b->buffer && (b->width != width || b->height != height)) free_buffer(b);
    if (!b->buffer && !make_buffer(b, width, height)) continue;
    if (b->has_figure) fill(b, b->fx, b->fy, b->fsize, b->fsize);
    b->has_figure = false;
    return static_cast<int>(i);
  }
  return -1;
}

void on_frame_done(void *, wl_callback *callback, uint32_t);
const wl_callback_listener frame_listener = {on_frame_done};

// Sends the buffer drawn into, damaging only the figure the compositor has and the new one,
// or the whole window when the compositor has nothing of this size yet.
void commit_drawing() {
  window_buffer *b = &state.buffers[static_cast<size_t>(state.drawing)];
  state.drawing = -1;
  const bool whole = b->width != state.committed_width || b->height != state.committed_height;
  state.committed_width = b->width;
  state.committed_height = b->height;
  wl_surface_attach(state.surface, b->buffer, 0, 0);
  if (state.scale_120 > 0 && state.viewport) {
    wl_surface_set_buffer_scale(state.surface, 1);
    wp_viewport_set_destination(state.viewport, state.width, state.height);
  } else {
    wl_surface_set_buffer_scale(state.surface, scale_120() / whole_scale);
  }
  if (whole) {
    wl_surface_damage_buffer(state.surface, 0, 0, b->width, b->height);
  } else {
    // A pixel more on each side: the scaled box is rounded.
    if (state.shown_box[2] > 0)
      wl_surface_damage_buffer(state.surface, state.shown_box[0] - 1, state.shown_box[1] - 1,
                               state.shown_box[2] + 2, state.shown_box[2] + 2);
    if (b->has_figure)
      wl_surface_damage_buffer(state.surface, b->fx - 1, b->fy - 1, b->fsize + 2, b->fsize + 2);
  }
  state.shown_box[0] = b->fx;
  state.shown_box[1] = b->fy;
  state.shown_box[2] = b->has_figure ? b->fsize : 0;
  state.frame = wl_surface_frame(state.surface);
  wl_callback_add_listener(state.frame, &frame_listener, nullptr);
  wl_surface_commit(state.surface);
  b->busy = true;
}

// The window's picture is gone (a new size or scale): the background now, or once a frame
// and a buffer allow, and the figure painted again by the hack.
void renew() {
  if (!state.configured) return;
  state.shown_box[2] = 0;
  if (state.frame || (state.drawing = free_buffer_index()) < 0) {
    state.drawing = -1;
    state.owed = true;
    return;
  }
  commit_drawing();
  state.owed = state.has_figure;
  if (state.has_figure) state.look |= look_repaint;
}

void on_frame_done(void *, wl_callback *callback, uint32_t) {
  wl_callback_destroy(callback);
  state.frame = nullptr;
  if (!state.owed) return;
  // The figure is painted again by the hack; a window without one shows its background.
  if (state.has_figure)
    state.look |= look_repaint;
  else
    renew();
}

// ---- The window --------------------------------------------------------------------------

// A new size (logical; 0 for the program's own choice) takes effect.
void resize(int width, int height) {
  if (width <= 0) width = state.width;
  if (height <= 0) height = state.height;
  const bool changed = !state.configured || width != state.width || height != state.height;
  state.width = width;
  state.height = height;
  state.configured = true;
  if (changed) {
    state.look |= look_surface_changed;
    renew();
  }
}

void on_ping(void *, xdg_wm_base *base, uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener wm_base_listener = {on_ping};

void on_surface_configure(void *, xdg_surface *surface, uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  const bool was_configured = state.configured;
  resize(state.pending_width, state.pending_height);
  // The compositor wants a commit after each configure, also one that changed nothing.
  if (was_configured && !state.owed && !state.frame) wl_surface_commit(state.surface);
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
  renew();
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
  if (scale_120() != before) renew();
}

void on_leave(void *, wl_surface *, wl_output *output) {
  const int32_t before = scale_120();
  if (known_output *o = output_of(output)) o->entered = false;
  if (scale_120() != before) renew();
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

// ---- Keys --------------------------------------------------------------------------------

void on_keymap(void *, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size) {
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    close(fd);
    return;
  }
  void *text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (text == MAP_FAILED) return;
  xkb_keymap *keymap =
      xkb_keymap_new_from_string(state.xkb, static_cast<const char *>(text),
                                 XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (!keymap) return;
  if (state.keys) xkb_state_unref(state.keys);
  if (state.keymap) xkb_keymap_unref(state.keymap);
  state.keymap = keymap;
  state.keys = xkb_state_new(keymap);
}

void on_key_enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) {}
void on_key_leave(void *, wl_keyboard *, uint32_t, wl_surface *) {}

// q, Q, Escape and Control-C end the program, as in its window on X.
void on_key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t key, uint32_t pressed) {
  if (pressed != WL_KEYBOARD_KEY_STATE_PRESSED || !state.keys) return;
  // The keymap's codes are the evdev codes plus 8.
  const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state.keys, key + 8);
  const bool control =
      xkb_state_mod_name_is_active(state.keys, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
  if (symbol == XKB_KEY_q || symbol == XKB_KEY_Q || symbol == XKB_KEY_Escape ||
      (control && (symbol == XKB_KEY_c || symbol == XKB_KEY_C)))
    exit(0);
}

void on_modifiers(void *, wl_keyboard *, uint32_t, uint32_t depressed, uint32_t latched,
                  uint32_t locked, uint32_t group) {
  if (state.keys) xkb_state_update_mask(state.keys, depressed, latched, locked, 0, 0, group);
}

void on_repeat_info(void *, wl_keyboard *, int32_t, int32_t) {}

const wl_keyboard_listener keyboard_listener = {on_keymap, on_key_enter, on_key_leave,
                                                on_key,    on_modifiers, on_repeat_info};

void on_seat_capabilities(void *, wl_seat *seat, uint32_t capabilities) {
  const bool has_keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
  if (has_keyboard && !state.keyboard) {
    state.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(state.keyboard, &keyboard_listener, nullptr);
  } else if (!has_keyboard && state.keyboard) {
    wl_keyboard_destroy(state.keyboard);
    state.keyboard = nullptr;
  }
}

void on_seat_name(void *, wl_seat *, const char *) {}

const wl_seat_listener seat_listener = {on_seat_capabilities, on_seat_name};

// ---- Outputs and globals -----------------------------------------------------------------

void on_geometry(void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *,
                 const char *, int32_t) {}
void on_mode(void *, wl_output *, uint32_t, int32_t, int32_t, int32_t) {}
void on_output_done(void *, wl_output *) {}
void on_scale(void *data, wl_output *, int32_t factor) {
  auto *o = static_cast<known_output *>(data);
  const int32_t before = scale_120();
  o->scale = factor;
  if (scale_120() != before) renew();
}

const wl_output_listener output_listener = {on_geometry, on_mode, on_output_done,
                                            on_scale,    nullptr, nullptr};

template <typename T>
T *bind(wl_registry *registry, uint32_t name, const wl_interface *interface, uint32_t version,
        uint32_t highest) {
  return static_cast<T *>(
      wl_registry_bind(registry, name, interface, version < highest ? version : highest));
}

void on_global(void *, wl_registry *registry, uint32_t name, const char *interface,
               uint32_t version) {
  if (strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
    state.compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    state.shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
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
  } else if (strcmp(interface, wl_seat_interface.name) == 0 && !state.seat) {
    state.seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 4);
    wl_seat_add_listener(state.seat, &seat_listener, nullptr);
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
    if (scale_120() != before) renew();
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
  state.drawing = -1;
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  const char *name = getenv("WAYLAND_DISPLAY");
  if ((!runtime || !*runtime) && !(name && *name == '/')) {
    snprintf(failure, size, "XDG_RUNTIME_DIR is not set, so no Wayland compositor can be found");
    return 0;
  }
  char path[4096];
  if (name && *name == '/')
    snprintf(path, sizeof path, "%s", name);
  else
    snprintf(path, sizeof path, "%s/%s", runtime, name && *name ? name : "wayland-0");
  state.display = wl_display_connect(nullptr);
  if (!state.display) {
    snprintf(failure, size, "no Wayland compositor at %s: %s", path, strerror(errno));
    return 0;
  }
  state.registry = wl_display_get_registry(state.display);
  wl_registry_add_listener(state.registry, &registry_listener, nullptr);
  if (wl_display_roundtrip(state.display) < 0)
    snprintf(failure, size, "the Wayland compositor at %s ended the connection", path);
  else if (!state.wm_base)
    snprintf(failure, size, "the Wayland compositor at %s offers no windows (%s)", path,
             xdg_wm_base_interface.name);
  else if (!state.compositor || !state.shm)
    snprintf(failure, size, "the Wayland compositor at %s offers no %s", path,
             !state.shm ? wl_shm_interface.name : "wl_compositor of version 4");
  else
    return 1;
  wl_display_disconnect(state.display);
  state = window_state{};
  return 0;
}

void toplevel_start(const char *title, int width, int height, uint32_t colour) {
  state.width = width > 0 ? width : 1;
  state.height = height > 0 ? height : 1;
  state.background = colour;
  state.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  state.surface = wl_compositor_create_surface(state.compositor);
  wl_surface_add_listener(state.surface, &wl_surface_events, nullptr);
  if (state.viewporter && state.fractional_scales) {
    state.viewport = wp_viewporter_get_viewport(state.viewporter, state.surface);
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
  // Each buffer clears its own last figure when it is drawn into again.
  state.has_figure = false;
}

// The box in buffer pixels; the buffer that toplevel_canvas chooses next takes it.
void toplevel_box(int *x, int *y, int *size) {
  const int left = scaled(*x), top = scaled(*y);
  *size = scaled(*x + *size) - left;
  *x = left;
  *y = top;
  state.box = {left, top, *size};
}

canvas toplevel_canvas(const XColor &shade) {
  if (!state.configured) return canvas{};
  state.has_figure = true;
  if (state.drawing < 0 && (state.frame || (state.drawing = free_buffer_index()) < 0)) {
    state.drawing = -1;
    state.owed = true;
    return canvas{};
  }
  state.owed = false;
  window_buffer *b = &state.buffers[static_cast<size_t>(state.drawing)];
  b->has_figure = true;
  b->fx = state.box[0];
  b->fy = state.box[1];
  b->fsize = state.box[2];
  return program->pixel_canvas(b->pixels, b->width, b->height, b->width, program->argb_pixel(shade),
                               state.background);
}

void toplevel_show(Display *display, int sync) {
  if (state.drawing >= 0) {
    commit_drawing();
  } else if (sync && state.owed) {
    // Another figure only once the last is shown: while the compositor sends no frame (the
    // window covered, on another workspace, minimised) nothing wakes.
    while (state.frame)
      program->handle_events_until(display, no_deadline);
    state.look |= look_repaint;
  }
  if (wl_display_flush(state.display) < 0 && errno != EAGAIN) connection_lost();
}
