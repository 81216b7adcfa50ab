// The program's icon, drawn at start-up by the hack's own picture code: _NET_WM_ICON at four
// sizes (red on transparent) for taskbars and window switchers, and a bitmap with its mask
// for window managers that read only WM_HINTS.
#include "desktop/desktop.h"

#include "shell/shell.h"

#include "support/support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <array>
#include <cstdlib>

namespace {

constexpr std::array<int, 4> icon_sizes = {16, 32, 48, 64};
// The size of the bitmap for WM_HINTS, the classic icon size.
constexpr int bitmap_size = 32;
constexpr int largest = 64;
constexpr int sheet_width = 16 + 32 + 48 + 64;
constexpr unsigned long opaque_red = 0xffff0000ul;

} // namespace

Pixmap set_window_icon(Display *display, Window window) {
  XWindowAttributes attributes;
  if (!read_attributes(display, window, &attributes)) return None;
  // All four sizes drawn side by side on one bitmap, so that one round trip reads them back. The
  // figure's top is raised by a fraction of its size, which truncation would round otherwise
  // below another box than at the top of a window: side by side each is as in a window.
  const Pixmap sheet = XCreatePixmap(display, attributes.root, sheet_width, largest, 1);
  XGCValues values;
  values.foreground = 1;
  GC shape = XCreateGC(display, sheet, GCForeground, &values);
  values.foreground = 0;
  GC hole = XCreateGC(display, sheet, GCForeground, &values);
  // Xlib gives no graphics context when it cannot allocate one.
  if (!shape || !hole) out_of_memory();
  XFillRectangle(display, sheet, hole, 0, 0, sheet_width, largest);
  int left = 0;
  for (int size : icon_sizes) {
    hack_draw_icon(display, sheet, shape, hole, left, 0, size);
    left += size;
  }
  XImage *image = XGetImage(display, sheet, 0, 0, sheet_width, largest, 1, ZPixmap);
  // For managers that read only WM_HINTS: the figure of the classic size, as pixmap and mask.
  const Pixmap bitmap = XCreatePixmap(display, attributes.root, bitmap_size, bitmap_size, 1);
  XCopyArea(display, sheet, bitmap, shape, 16, 0, bitmap_size, bitmap_size, 0, 0);
  XFreeGC(display, shape);
  XFreeGC(display, hole);
  XFreePixmap(display, sheet);
  if (!image) return bitmap;

  // One size at a time, appended: width, height, then ARGB pixels row by row. Format 32 data
  // is an array of long, whatever the width of long.
  auto *items =
      static_cast<unsigned long *>(malloc((2 + largest * largest) * sizeof(unsigned long)));
  left = 0;
  for (size_t i = 0; items && i < icon_sizes.size(); i++) {
    const int size = icon_sizes[i];
    items[0] = static_cast<unsigned long>(size);
    items[1] = static_cast<unsigned long>(size);
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++)
        items[2 + y * size + x] = XGetPixel(image, left + x, y) ? opaque_red : 0;
    write_items(display, window, atoms.net_wm_icon, XA_CARDINAL, reinterpret_cast<long *>(items),
                2 + size * size, i == 0 ? PropModeReplace : PropModeAppend);
    left += size;
  }
  free(items);
  XDestroyImage(image);
  return bitmap;
}
