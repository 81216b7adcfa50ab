// The program's icon, drawn at start-up by the picture code it is given (the hack's own) with
// coverage: an alpha of many levels at the figure's edges, so that it stays whole at small sizes.
// _NET_WM_ICON at four sizes (red on transparent) for taskbars and window switchers, and a
// bitmap with its mask for window managers that read only WM_HINTS. The theme's icons are
// drawn by the same code (make_icons).
#include "desktop/desktop.h"

#include "canvas/canvas.h"
#include "support/support.h"
#include "xlib/xlib.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <array>
#include <cstdlib>

namespace {

constexpr std::array<int, 4> icon_sizes = {16, 32, 48, 64};
// The size of the bitmap for WM_HINTS, the classic icon size.
constexpr int bitmap_size = 32;
constexpr int largest = 64;
constexpr uint32_t red = 0xff0000u;
// Samples a pixel on a side: 64 of them give 65 levels of alpha.
constexpr int samples_per_side = 8;

} // namespace

void icon_pixels(uint32_t *pixels, int size, icon_picture picture) {
  canvas_record record{};
  picture(recording_canvas(&record), 0, 0, size * samples_per_side);
  coverage_pixels(record, samples_per_side, red, pixels, size, size);
  record_free(&record);
}

Pixmap set_window_icon(Display *display, Window window, icon_picture picture) {
  XWindowAttributes attributes;
  if (!read_attributes(display, window, &attributes)) return None;
  // One size at a time, appended: width, height, then ARGB pixels row by row. Format 32 data
  // is an array of long, whatever the width of long.
  auto *items =
      static_cast<unsigned long *>(malloc((2 + largest * largest) * sizeof(unsigned long)));
  auto *pixels = static_cast<uint32_t *>(malloc(size_t{largest} * largest * sizeof(uint32_t)));
  if (!items || !pixels) out_of_memory();
  // For managers that read only WM_HINTS: the figure of the classic size as a bitmap, where
  // it covers at least half of a pixel.
  std::array<unsigned char, bitmap_size * bitmap_size / 8> bits{};
  for (size_t i = 0; i < icon_sizes.size(); i++) {
    const int size = icon_sizes[i];
    icon_pixels(pixels, size, picture);
    items[0] = static_cast<unsigned long>(size);
    items[1] = static_cast<unsigned long>(size);
    for (int p = 0; p < size * size; p++)
      items[2 + p] = pixels[p];
    write_items(display, window, x_atom(net_wm_icon), XA_CARDINAL, reinterpret_cast<long *>(items),
                2 + size * size, i == 0 ? PropModeReplace : PropModeAppend);
    if (size != bitmap_size) continue;
    for (int p = 0; p < size * size; p++)
      if (pixels[p] >> 24 >= 0x80)
        bits[static_cast<size_t>(p / 8)] |= static_cast<unsigned char>(1u << p % 8);
  }
  free(items);
  free(pixels);
  return XCreateBitmapFromData(display, attributes.root,
                               reinterpret_cast<const char *>(bits.data()), bitmap_size,
                               bitmap_size);
}
