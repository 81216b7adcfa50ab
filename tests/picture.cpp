// Reading back drawables and finding zelvan's figure in them.
#include "picture.h"

#include "program.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>

// Anything that fails leaves the result as it was constructed, since size and pixels are filled in
// only once an image has come back. The error handler belongs to the whole process, so the
// previous one is put back on the way out.
picture grab(Display *display, Drawable drawable) {
  picture result;
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  Window root;
  int x, y;
  unsigned int width, height, border, depth;
  if (XGetGeometry(display, drawable, &root, &x, &y, &width, &height, &border, &depth)) {
    // Of a window only the part on the screen can be read (a pixmap is not translated).
    Window child;
    if (XTranslateCoordinates(display, drawable, root, 0, 0, &x, &y, &child)) {
      Screen *screen = DefaultScreenOfDisplay(display);
      // For a window at x = 900 on a screen 1024 wide, a width of 300 becomes 124. The max keeps a
      // window beyond the edge from turning a negative rest into a huge unsigned width.
      width = std::min<unsigned int>(width, std::max(0, WidthOfScreen(screen) - x));
      height = std::min<unsigned int>(height, std::max(0, HeightOfScreen(screen) - y));
    }
    XImage *image = XGetImage(display, drawable, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image) {
      result.width = static_cast<int>(width);
      result.height = static_cast<int>(height);
      result.pixels.reserve(static_cast<size_t>(width) * height);
      for (int row = 0; row < result.height; row++)
        for (int column = 0; column < result.width; column++)
          result.pixels.push_back(XGetPixel(image, column, row));
      XDestroyImage(image);
    }
  }
  // Errors still on their way must arrive before the previous handler returns, or it would get
  // them.
  XSync(display, False);
  XSetErrorHandler(previous);
  return result;
}

// Left and top start one past the last column and row, so the first differing pixel lowers them.
// The bounds are inclusive: pixels at x = 3 and x = 7 give left 3 and right 7.
figure find_figure(const picture &image, unsigned long background) {
  figure f;
  f.left = image.width;
  f.top = image.height;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      unsigned long pixel = image.pixels[static_cast<size_t>(y) * image.width + x];
      if (pixel == background) continue;
      f.count++;
      f.colours.insert(pixel);
      if (x < f.left) f.left = x;
      if (x > f.right) f.right = x;
      if (y < f.top) f.top = y;
      if (y > f.bottom) f.bottom = y;
    }
  return f;
}

std::string describe(const figure &f) {
  char text[128];
  snprintf(text, sizeof text, "%ld pixels in (%d, %d)-(%d, %d), %zu colours", f.count, f.left,
           f.top, f.right, f.bottom, f.colours.size());
  return text;
}

// Drops the shades, so the same figure in two colours compares equal. The width is not kept:
// compare only pictures of equal width.
std::vector<bool> shape_of(const picture &image, unsigned long background) {
  std::vector<bool> shape;
  shape.reserve(image.pixels.size());
  for (unsigned long pixel : image.pixels)
    shape.push_back(pixel != background);
  return shape;
}

XColor colour_of(Display *display, unsigned long pixel) {
  XColor colour = {};
  colour.pixel = pixel;
  XQueryColor(display, DefaultColormap(display, DefaultScreen(display)), &colour);
  return colour;
}

bool is_red_shade(const XColor &c) {
  return c.red > 0 && c.green == 0 && c.blue == 0;
}

bool is_full_red(const XColor &c) {
  return c.red == 0xffff && c.green == 0 && c.blue == 0;
}

// With settle, a figure must be read twice running before on_figure gets it: reads A, B, B pass on
// B at the third. Returning false from on_figure keeps the polling going.
bool watch(Display *display, Window window, unsigned long background, bool settle, int timeout_ms,
           const std::function<bool(const figure &, const picture &)> &on_figure) {
  figure last_read, last_seen;
  return wait_until(
      [&] {
        picture image = grab(display, window);
        figure f = find_figure(image, background);
        bool steady = !settle || f == last_read;
        last_read = f;
        // An empty read does not touch last_seen, so A, nothing, A offers A once, while A, B, A
        // without settle offers all three.
        if (f.count == 0 || !steady || f == last_seen) return false;
        last_seen = f;
        return on_figure(f, image);
      },
      timeout_ms);
}

// On a timeout the figure returned is a default-constructed one.
figure wait_for_figure(Display *display, Window window, unsigned long background, bool settle,
                       int timeout_ms) {
  figure found;
  watch(display, window, background, settle, timeout_ms, [&](const figure &f, const picture &) {
    found = f;
    return true;
  });
  return found;
}
