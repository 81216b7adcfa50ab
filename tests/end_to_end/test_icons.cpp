// The icons the build makes for the hicolor theme (icons/<size>x<size>/apps/zelvan.png), against
// the icon a running zelvan hands its window manager: the same sizes, and at each size the same
// pixels.
#include "x_server.h"

#include "program.h"

#include <X11/Xatom.h>
#include <png.h>
#include <algorithm>
#include <filesystem>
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

} // namespace
