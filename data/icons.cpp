// make_icons FOLDER SIZE...: the program's icon for the hicolor theme, as the PNG files
// FOLDER/<size>x<size>/apps/zelvan.png, drawn by the code that draws the program's
// _NET_WM_ICON at start-up (icon_pixels): red on transparent with coverage at the edges, the
// figure filling the square.
#include "data/data.h"

#include "desktop/icon.h"
#include "hack/hack.h"

#include <png.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Far beyond any icon size a theme has; keeps a mistyped size from filling the disk.
constexpr long largest_size = 1024;

// The buffer's 0xAARRGGBB pixels as the bytes R, G, B, A that PNG's RGBA format wants,
// whatever the machine's byte order.
std::vector<png_byte> rgba_bytes(const std::vector<uint32_t> &pixels) {
  std::vector<png_byte> bytes;
  bytes.reserve(pixels.size() * 4);
  for (uint32_t pixel : pixels)
    for (int shift : {16, 8, 0, 24})
      bytes.push_back(static_cast<png_byte>(pixel >> shift & 0xff));
  return bytes;
}

int write_png(const std::string &path, int size, const std::vector<uint32_t> &pixels) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  const std::vector<png_byte> bytes = rgba_bytes(pixels);
  if (png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr)) return 1;
  fprintf(stderr, "make_icons: %s: %s\n", path.c_str(), image.message);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: make_icons FOLDER SIZE...\n");
    return 2;
  }
  for (int i = 2; i < argc; i++) {
    char *end = nullptr;
    const long size = strtol(argv[i], &end, 10);
    if (*end || size < 1 || size > largest_size) {
      fprintf(stderr, "make_icons: not an icon size: %s\n", argv[i]);
      return 2;
    }
    const std::string side = std::to_string(size);
    std::string folder = argv[1];
    folder += "/" + side;
    folder += "x" + side;
    folder += "/apps";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      fprintf(stderr, "make_icons: %s: %s\n", folder.c_str(), error.message().c_str());
      return 1;
    }
    const int n = static_cast<int>(size);
    std::vector<uint32_t> pixels(static_cast<size_t>(n) * static_cast<size_t>(n));
    icon_pixels(pixels.data(), n, hack_draw_icon);
    if (!write_png(folder + "/zelvan.png", n, pixels)) return 1;
  }
  return 0;
}
