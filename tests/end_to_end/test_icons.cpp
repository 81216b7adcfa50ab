// The icons the build makes for the hicolor theme (icons/<size>x<size>/apps/zelvan.png), against
// the icon a running zelvan hands its window manager: the same sizes, and at each size the same
// pixels; drawn with coverage, against the X server's own drawing of the figure at a larger
// size, and whole at the smallest size.
#include "x_server.h"

#include "program.h"

#include "hack/hack.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <png.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

struct icon {
  int size = 0;
  std::vector<uint32_t> pixels; // 0xAARRGGBB, rows top to bottom
};

// The icon file of that size as 0xAARRGGBB pixels; no pixels when it cannot be read or is
// not of that size.
icon read_png(const std::string &path, int size) {
  icon result;
  result.size = size;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
  if (image.width != static_cast<png_uint_32>(size) ||
      image.height != static_cast<png_uint_32>(size)) {
    png_image_free(&image);
    return result;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return result;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    result.pixels.push_back(static_cast<uint32_t>(bytes[i + 3]) << 24 | bytes[i] << 16 |
                            bytes[i + 1] << 8 | bytes[i + 2]);
  return result;
}

// The sizes the build made icons for, from the folders it made.
std::vector<int> built_sizes() {
  std::vector<int> sizes;
  for (const auto &entry : std::filesystem::directory_iterator(built_file("icons"))) {
    const std::string name = entry.path().filename();
    const int size = std::stoi(name);
    EXPECT_EQ(name, std::to_string(size) + "x" + std::to_string(size));
    sizes.push_back(size);
  }
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

class icons : public zelvan_suite<server_24> {
protected:
  // The window's _NET_WM_ICON, one icon per size in the order given.
  std::vector<icon> window_icons() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<icon> result;
    if (XGetWindowProperty(display(), window, atom("_NET_WM_ICON"), 0, 1 << 16, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) != Success)
      return result;
    const auto *items = reinterpret_cast<const unsigned long *>(data);
    for (size_t at = 0; at + 2 <= count;) {
      icon i;
      i.size = static_cast<int>(items[at]);
      const size_t pixels = static_cast<size_t>(i.size) * static_cast<size_t>(i.size);
      if (items[at + 1] != items[at] || at + 2 + pixels > count) break;
      // Xlib hands out 32-bit items widened with their sign.
      for (size_t p = 0; p < pixels; p++)
        i.pixels.push_back(static_cast<uint32_t>(items[at + 2 + p] & 0xffffffffu));
      result.push_back(i);
      at += 2 + pixels;
    }
    XFree(data);
    return result;
  }
};

TEST_F(icons, the_theme_icons_are_the_windows_icon) {
  ASSERT_NO_FATAL_FAILURE(start_zelvan({}));
  const std::vector<icon> shown = window_icons();
  std::vector<int> shown_sizes;
  for (const icon &i : shown)
    shown_sizes.push_back(i.size);
  EXPECT_EQ(built_sizes(), shown_sizes);
  for (const icon &i : shown) {
    SCOPED_TRACE(i.size);
    const std::string side = std::to_string(i.size);
    const icon file =
        read_png(built_file("icons/" + side + "x" + side + "/apps/zelvan.png"), i.size);
    ASSERT_EQ(file.pixels.size(), i.pixels.size()) << "no icon file of that size";
    int differ = 0, drawn = 0;
    for (size_t p = 0; p < i.pixels.size(); p++) {
      differ += file.pixels[p] != i.pixels[p];
      drawn += i.pixels[p] != 0;
    }
    EXPECT_EQ(differ, 0) << "pixels that differ";
    EXPECT_GT(drawn, i.size) << "the window's icon shows no figure";
  }
}

icon theme_icon(int size) {
  const std::string side = std::to_string(size);
  return read_png(built_file("icons/" + side + "x" + side + "/apps/zelvan.png"), size);
}

// Each pixel's alpha is the share of it that the figure covers: the icons sample each pixel
// 8 x 8 times, and the X server, drawing the figure 8 times larger on a
// bitmap, sets the samples that the figure covers. The edges take many levels of alpha, the inside
// of the figure is opaque, and away from it all is transparent.
TEST_F(icons, each_pixel_s_alpha_is_the_share_the_figure_covers) {
  constexpr int fine = 8;
  for (int size : built_sizes()) {
    SCOPED_TRACE(size);
    const icon file = theme_icon(size);
    ASSERT_EQ(file.pixels.size(), static_cast<size_t>(size * size));
    const int side = size * fine;
    Display *d = display();
    const Pixmap bitmap = XCreatePixmap(d, DefaultRootWindow(d), side, side, 1);
    XGCValues values;
    values.foreground = 1;
    GC ink = XCreateGC(d, bitmap, GCForeground, &values);
    values.foreground = 0;
    GC hole = XCreateGC(d, bitmap, GCForeground, &values);
    XFillRectangle(d, bitmap, hole, 0, 0, side, side);
    draw_figure(d, bitmap, ink, hole, 0, 0, side, side);
    XImage *image = XGetImage(d, bitmap, 0, 0, side, side, 1, ZPixmap);
    ASSERT_NE(image, nullptr);
    std::set<uint32_t> levels;
    int differ = 0;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        int covered = 0;
        for (int sy = 0; sy < fine; sy++)
          for (int sx = 0; sx < fine; sx++)
            covered += XGetPixel(image, x * fine + sx, y * fine + sy) != 0;
        // In 255ths, rounded to nearest.
        const uint32_t alpha =
            (static_cast<uint32_t>(covered) * 255 + fine * fine / 2) / (fine * fine);
        const uint32_t expected = alpha ? alpha << 24 | 0xff0000u : 0;
        const uint32_t pixel = file.pixels[static_cast<size_t>(y * size + x)];
        differ += pixel != expected;
        if (pixel >> 24) levels.insert(pixel >> 24);
      }
    EXPECT_EQ(differ, 0) << "pixels whose alpha is not the share covered";
    EXPECT_GE(levels.size(), 24u) << "levels of alpha";
    XDestroyImage(image);
    XFreeGC(d, ink);
    XFreeGC(d, hole);
    XFreePixmap(d, bitmap);
  }
}

// At 16 pixels the figure holds together: what is at least a quarter covered makes the skull
// and the crossed bones, one piece or two, with no loose pixels beside them.
TEST_F(icons, at_16_pixels_the_skull_and_bones_are_whole) {
  constexpr int size = 16;
  const icon file = theme_icon(size);
  ASSERT_EQ(file.pixels.size(), static_cast<size_t>(size * size));
  std::vector<int> piece(file.pixels.size(), -1);
  std::vector<int> piece_sizes;
  auto shown = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < size && y < size &&
           file.pixels[static_cast<size_t>(y * size + x)] >> 24 >= 64;
  };
  for (int start = 0; start < size * size; start++) {
    if (!shown(start % size, start / size) || piece[static_cast<size_t>(start)] >= 0) continue;
    // Flood the 8-connected piece from here.
    const int id = static_cast<int>(piece_sizes.size());
    piece_sizes.push_back(0);
    std::vector<int> open = {start};
    piece[static_cast<size_t>(start)] = id;
    while (!open.empty()) {
      const int at = open.back();
      open.pop_back();
      piece_sizes.back()++;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          const int x = at % size + dx, y = at / size + dy;
          if (!shown(x, y) || piece[static_cast<size_t>(y * size + x)] >= 0) continue;
          piece[static_cast<size_t>(y * size + x)] = id;
          open.push_back(y * size + x);
        }
    }
  }
  ASSERT_GE(piece_sizes.size(), 1u);
  EXPECT_LE(piece_sizes.size(), 2u) << "pieces of the figure";
  for (int n : piece_sizes)
    EXPECT_GE(n, 20) << "a piece of " << n << " pixels";
  // The bones reach out to both sides of the square, above and below their crossing: their
  // four ends are there.
  int left_ends = 0, right_ends = 0;
  for (int y = size / 2 - 2; y < size; y++) {
    left_ends += shown(1, y) || shown(2, y);
    right_ends += shown(size - 2, y) || shown(size - 3, y);
  }
  EXPECT_GE(left_ends, 2);
  EXPECT_GE(right_ends, 2);
}

} // namespace
