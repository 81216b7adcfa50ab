// Buffers of the Wayland module: shared-memory buffers, a plain colour of one pixel that the
// compositor scales, and a subsurface whose buffers are no larger than the box it shows.
#include "wayland/module.h"

#include "single-pixel-buffer-v1.h"
#include "viewporter.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

void on_shm_release(void *data, wl_buffer *) {
  static_cast<shm_buffer *>(data)->busy = false;
}

const wl_buffer_listener shm_listener = {on_shm_release};

// A buffer on a memory file of its own, every pixel set; false with nothing kept when it
// cannot be had.
bool make_shm(wl_shm *shm, uint32_t format, int width, int height, uint32_t pixel, shm_buffer *b) {
  *b = shm_buffer{};
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  if (width <= 0 || height <= 0 || bytes > INT32_MAX) return false;
  const int fd = memfd_create("zelvan-buffer", MFD_CLOEXEC);
  if (fd < 0) return false;
  void *pixels = ftruncate(fd, static_cast<off_t>(bytes)) == 0
                     ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
  if (pixels == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool *pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, format);
  wl_shm_pool_destroy(pool);
  close(fd);
  b->pixels = static_cast<uint32_t *>(pixels);
  b->bytes = bytes;
  b->width = width;
  b->height = height;
  for (size_t i = 0; i < bytes / 4; i++)
    b->pixels[i] = pixel;
  return true;
}

void on_part_release(void *data, wl_buffer *released) {
  auto *part = static_cast<boxed_part *>(data);
  for (shm_buffer &b : part->buffers) {
    if (b.buffer != released) continue;
    b.busy = false;
    // Only the one on show is kept.
    if (!part->shown || &b != &part->buffers[0]) free_shm_buffer(&b);
  }
  if (part->released) part->released(part->owner);
}

const wl_buffer_listener part_listener = {on_part_release};

} // namespace

void free_shm_buffer(shm_buffer *b) {
  if (b->buffer) wl_buffer_destroy(b->buffer);
  if (b->pixels) munmap(b->pixels, b->bytes);
  *b = shm_buffer{};
}

bool make_filled_buffer(wl_shm *shm, uint32_t format, int width, int height, uint32_t pixel,
                        shm_buffer *b) {
  if (!make_shm(shm, format, width, height, pixel, b)) return false;
  wl_buffer_add_listener(b->buffer, &shm_listener, b);
  return true;
}

bool make_plain_colour(wl_shm *shm, wp_single_pixel_buffer_manager_v1 *single_pixels, uint32_t argb,
                       bool alpha, plain_colour *colour) {
  *colour = plain_colour{};
  if (single_pixels) {
    // Its channels are premultiplied, from 0 to UINT32_MAX.
    const uint32_t a = alpha ? argb >> 24 : 0xff;
    const auto channel = [&](int shift) {
      return ((argb >> shift) & 0xff) * a / 0xff * 0x01010101u;
    };
    colour->buffer = wp_single_pixel_buffer_manager_v1_create_u32_rgba_buffer(
        single_pixels, channel(16), channel(8), channel(0), a * 0x01010101u);
    return colour->buffer != nullptr;
  }
  // Three by three, of which the middle one is shown: a compositor that filters what it
  // scales blends the edges with the pixel's neighbours, the same colour (with a pixel alone,
  // with nothing, and the wallpaper shows through at the output's edges).
  const uint32_t format = alpha ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888;
  if (!make_shm(shm, format, 3, 3, argb, &colour->shm)) return false;
  colour->buffer = colour->shm.buffer;
  colour->middle = true;
  return true;
}

void free_plain_colour(plain_colour *colour) {
  if (colour->shm.buffer)
    free_shm_buffer(&colour->shm);
  else if (colour->buffer)
    wl_buffer_destroy(colour->buffer);
  *colour = plain_colour{};
}

void show_plain_colour(const plain_colour &colour, wl_surface *surface, wp_viewport *viewport,
                       int width, int height) {
  wl_surface_attach(surface, colour.buffer, 0, 0);
  wl_surface_set_buffer_scale(surface, 1);
  const wl_fixed_t one = wl_fixed_from_int(1);
  if (colour.middle) wp_viewport_set_source(viewport, one, one, one, one);
  wp_viewport_set_destination(viewport, width, height);
  wl_surface_damage_buffer(surface, 0, 0, INT32_MAX, INT32_MAX);
}

void open_boxed_part(wl_compositor *compositor, wl_subcompositor *subcompositor,
                     wp_viewporter *viewporter, const plain_colour *plain, wl_surface *parent,
                     boxed_part *part) {
  part->plain = plain;
  part->parent = parent;
  part->surface = wl_compositor_create_surface(compositor);
  wl_region *nothing = wl_compositor_create_region(compositor);
  wl_surface_set_input_region(part->surface, nothing);
  wl_region_destroy(nothing);
  part->subsurface = wl_subcompositor_get_subsurface(subcompositor, part->surface, parent);
  part->viewport = viewporter ? wp_viewporter_get_viewport(viewporter, part->surface) : nullptr;
  part->shown = false;
}

void close_boxed_part(boxed_part *part) {
  for (shm_buffer &b : part->buffers)
    free_shm_buffer(&b);
  if (part->viewport) wp_viewport_destroy(part->viewport);
  if (part->subsurface) wl_subsurface_destroy(part->subsurface);
  if (part->surface) wl_surface_destroy(part->surface);
  part->viewport = nullptr;
  part->subsurface = nullptr;
  part->surface = nullptr;
  part->parent = nullptr;
  part->shown = false;
}

shm_buffer *boxed_part_buffer(boxed_part *part, wl_shm *shm, uint32_t format, int width, int height,
                              uint32_t pixel) {
  for (shm_buffer &b : part->buffers) {
    if (b.busy) continue;
    if (b.buffer && (b.width != width || b.height != height)) free_shm_buffer(&b);
    if (b.buffer) {
      for (size_t i = 0; i < b.bytes / 4; i++)
        b.pixels[i] = pixel;
    } else if (!make_shm(shm, format, width, height, pixel, &b)) {
      return nullptr;
    } else {
      wl_buffer_add_listener(b.buffer, &part_listener, part);
    }
    return &b;
  }
  return nullptr;
}

void show_boxed_part(boxed_part *part, shm_buffer *b, int x, int y, int size, int scale) {
  // Elsewhere, it goes first, in a commit of the parent's own: where it was is repainted.
  if (part->shown && (part->at[0] != x || part->at[1] != y || part->at[2] != size)) {
    hide_boxed_part(part);
    wl_surface_commit(part->parent);
  }
  // The buffer shown comes first, so that a release tells the other one apart.
  if (b != &part->buffers[0]) {
    const shm_buffer other = part->buffers[0];
    part->buffers[0] = *b;
    *b = other;
    b = &part->buffers[0];
    // The compositor's release names the wl_buffer; its listener data stays the part.
  }
  wl_subsurface_set_position(part->subsurface, x, y);
  wl_surface_attach(part->surface, b->buffer, 0, 0);
  const wl_fixed_t unset = wl_fixed_from_int(-1);
  if (part->viewport) wp_viewport_set_source(part->viewport, unset, unset, unset, unset);
  if (scale > 0) {
    if (part->viewport) wp_viewport_set_destination(part->viewport, -1, -1);
    wl_surface_set_buffer_scale(part->surface, scale);
  } else {
    wl_surface_set_buffer_scale(part->surface, 1);
    wp_viewport_set_destination(part->viewport, size, size);
  }
  wl_surface_damage_buffer(part->surface, 0, 0, b->width, b->height);
  wl_surface_commit(part->surface);
  b->busy = true;
  part->shown = true;
  part->at[0] = x;
  part->at[1] = y;
  part->at[2] = size;
  // The other buffer, once the compositor has let go of it, is no longer wanted.
  if (!part->buffers[1].busy) free_shm_buffer(&part->buffers[1]);
}

void hide_boxed_part(boxed_part *part) {
  if (!part->shown) return;
  // Some compositors repaint a subsurface's place only while it is mapped (sway 1.7): it
  // stays, showing the plain colour under it (one scaled pixel); without viewports it goes,
  // and the parent, whose buffer is then not scaled, is damaged there.
  if (part->viewport && part->plain && part->plain->buffer) {
    show_plain_colour(*part->plain, part->surface, part->viewport, part->at[2], part->at[2]);
  } else {
    wl_surface_attach(part->surface, nullptr, 0, 0);
    wl_surface_damage(part->parent, part->at[0] - 1, part->at[1] - 1, part->at[2] + 2,
                      part->at[2] + 2);
  }
  wl_surface_commit(part->surface);
  // The buffer it showed goes once the compositor lets go of it.
  part->shown = false;
}
