// Reading back drawables and finding zelvan's figure in them.
#include "picture.h"

#include "program.h"

#include "hack/hack.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>

// A failure at any step gives the empty 0 by 0 picture, so callers compare or scan the result
// without a check of their own. The three requests are separate round trips, and another client's
// window may go away between them.
picture grab(Display *display, Drawable drawable) {
  picture result;
  // Xlib's default handler ends the process on an error, and a window that has gone, or a pixmap
  // handed to XTranslateCoordinates, raises one.
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  Window root;
  int x, y;
  unsigned int width, height, border, depth;
  if (XGetGeometry(display, drawable, &root, &x, &y, &width, &height, &border, &depth)) {
    // Of a window only the part on the screen can be read (a pixmap is not translated).
    Window child;
    if (XTranslateCoordinates(display, drawable, root, 0, 0, &x, &y, &child)) {
      Screen *screen = DefaultScreenOfDisplay(display);
      // After the translation x and y are the window's origin on the root. On a screen 1024 wide,
      // a window 300 wide at x = 900 is read min(300, 124) = 124 wide. One wholly past the edge
      // gets 0 from the max, which keeps a negative difference from turning into a huge unsigned
      // width.
      width = std::min<unsigned int>(width, std::max(0, WidthOfScreen(screen) - x));
      height = std::min<unsigned int>(height, std::max(0, HeightOfScreen(screen) - y));
    }
    XImage *image = XGetImage(display, drawable, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image) {
      result.width = static_cast<int>(width);
      result.height = static_cast<int>(height);
      result.pixels.reserve(static_cast<size_t>(width) * height);
      // The order matters: find_figure looks up position (x, y) at y * width + x.
      for (int row = 0; row < result.height; row++)
        for (int column = 0; column < result.width; column++)
          result.pixels.push_back(XGetPixel(image, column, row));
      XDestroyImage(image);
    }
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  return result;
}

// The predicate runs at once, so a drawable at rest costs two reads and no sleep; after that the
// reads are about 10 ms apart, the pause in wait_until. Two unreadable, hence empty, reads also
// count as alike.
picture settled(Display *display, Drawable drawable, int timeout_ms) {
  picture last = grab(display, drawable), now;
  wait_until(
      [&] {
        now = grab(display, drawable);
        const bool same = now.pixels == last.pixels;
        last = now;
        return same;
      },
      timeout_ms);
  return now;
}

figure find_figure(const picture &image, unsigned long background) {
  figure f;
  // Left and top start one past the last column and row, right and bottom at -1, so the first
  // differing pixel sets all four. Differing pixels at (1, 0) and (2, 2) of a 4 by 3 picture give
  // count 2 and the box (1, 0)-(2, 2). With nothing but background the box stays inside out; test
  // count, not the box.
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

bool shows_figure(Display *display, Window window) {
  const picture image = grab(display, window);
  // The colours are a set, so each pixel value costs one query of the server, however many pixels
  // have it.
  for (unsigned long pixel :
       find_figure(image, BlackPixel(display, DefaultScreen(display))).colours) {
    const XColor colour = colour_of(display, pixel);
    // Half of the 16-bit range: the 70% low end of the throb, about 0xb300, passes, and a dim red
    // does not.
    if (is_red_shade(colour) && colour.red >= 0x8000) return true;
  }
  return false;
}

// Two paintings of one figure in different shades give equal vectors. The width is not part of the
// result, so compare only pictures of the same size.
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
  // Black has to be ruled out by red > 0, as its green and blue are 0 too.
  return c.red > 0 && c.green == 0 && c.blue == 0;
}

bool is_full_red(const XColor &c) {
  return c.red == 0xffff && c.green == 0 && c.blue == 0;
}

bool watch(Display *display, Window window, unsigned long background, bool settle, int timeout_ms,
           const std::function<bool(const figure &, const picture &)> &on_figure) {
  // last_read is what the previous read held, last_seen what was last handed over. For reads A, A,
  // B, B, on_figure gets each figure at its second read with settle, and at its first without.
  // Blank reads leave last_seen alone, so A coming back after a blank is not handed over twice.
  figure last_read, last_seen;
  return wait_until(
      [&] {
        picture image = grab(display, window);
        figure f = find_figure(image, background);
        bool steady = !settle || f == last_read;
        // Updated before the return below, so that a read passed over as unsteady is still the one
        // the next read is compared with.
        last_read = f;
        if (f.count == 0 || !steady || f == last_seen) return false;
        last_seen = f;
        return on_figure(f, image);
      },
      timeout_ms);
}

bool next_figure_shown(Display *display, Window window, int timeout_ms, bool settle) {
  const unsigned long black = BlackPixel(display, DefaultScreen(display));
  // The reference is read here, at the call: a change that happened earlier is not noticed.
  // Equality takes in the colours, so the same shape in a new shade counts as another figure, and
  // after a blank window any figure does.
  const figure shown = find_figure(grab(display, window), black);
  return watch(display, window, black, settle, timeout_ms,
               [&](const figure &f, const picture &) { return !(f == shown); });
}

figure wait_for_figure(Display *display, Window window, unsigned long background, bool settle,
                       int timeout_ms) {
  // Stays at count 0 when time runs out, since the callback then never ran.
  figure found;
  watch(display, window, background, settle, timeout_ms, [&](const figure &f, const picture &) {
    found = f;
    return true;
  });
  return found;
}

std::vector<unsigned> throb_reds(int steps) {
  XColor colour = {};
  colour.red = 0xffff;
  double step = 0.005;
  // Entry n is the shade after n steps, so the result has steps + 1 entries, the first being
  // 0xffff >> 8 = 255. The program's own colour_advance makes the others, with colour and step
  // carried from one call to the next.
  std::vector<unsigned> reds = {static_cast<unsigned>(colour.red >> 8u)};
  for (int i = 0; i < steps; i++) {
    colour_advance(&colour, &step, 1);
    reds.push_back(colour.red >> 8u);
  }
  return reds;
}

bool shade_after_steps(Display *display, const figure &f, int fewest, int most) {
  // Also keeps begin() below from being read on an empty set.
  if (f.colours.size() != 1) return false;
  const XColor colour = colour_of(display, *f.colours.begin());
  if (!is_red_shade(colour)) return false;
  const std::vector<unsigned> reds = throb_reds(most < 0 ? 0 : most);
  // Bounds of 2 and 4 accept reds[2], reds[3] and reds[4]. Negative bounds count as 0, and with
  // most below fewest nothing matches.
  for (int n = fewest < 0 ? 0 : fewest; n <= most; n++)
    if (reds[static_cast<size_t>(n)] == colour.red >> 8u) return true;
  return false;
}

void expect_sleep_while_hidden(Display *display, pid_t pid, Window window,
                               std::chrono::steady_clock::time_point started,
                               const std::function<void()> &hide,
                               const std::function<void()> &show) {
  using clock = std::chrono::steady_clock;
  // The figure on show: a window that its manager or compositor has just mapped, reparented
  // or exposed may be between its clear and the figure painted again.
  picture before;
  ASSERT_TRUE(wait_until(
      [&] {
        before = grab(display, window);
        return find_figure(before, BlackPixel(display, DefaultScreen(display))).count > 0;
      },
      5000))
      << "no figure on show before it is hidden";
  const auto hidden_at = clock::now();
  hide();
  // zelvan has taken note once it stops waking: 50 times a second while it throbs.
  auto switches = [&] { return process_status(pid, "voluntary_ctxt_switches"); };
  long last = switches();
  ASSERT_TRUE(wait_until(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long now = switches();
        const bool quiet = now == last;
        last = now;
        return quiet;
      },
      5000))
      << "zelvan still throbs with its window hidden";
  const long quiet_from = switches();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  EXPECT_LE(switches() - quiet_from, 2) << "wake-ups in 5 s with its window hidden";

  // What a window left mapped shows is wiped, without an exposure: the figure that comes back
  // is one painted again, whose shade may chance to be the old one.
  XClearArea(display, window, 0, 0, 0, 0, False);
  XSync(display, False);
  show();
  const auto shown_at = clock::now();
  const unsigned long black = BlackPixel(display, DefaultScreen(display));
  // At once, not at the next figure 30 s on: the bound leaves room for a loaded machine.
  picture after;
  const bool repainted = wait_until(
      [&] {
        after = grab(display, window);
        return shape_of(after, black) == shape_of(before, black);
      },
      2000);
  const auto repainted_at = clock::now();
  EXPECT_TRUE(repainted) << describe(find_figure(after, black)) << " instead of "
                         << describe(find_figure(before, black)) << " painted again";
  // Steps of 20 ms while seen, and their worth for the time hidden: at most one for every 20
  // ms, at least one for every 50. The worth is what the throb would have made, a step and an
  // allocation's round trip at a time, and a loaded machine makes those slow: three such runs
  // on two busy cores took 17 ms for each (red 253 after 5210 ms).
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const auto hidden_ms = duration_cast<milliseconds>(shown_at - hidden_at).count();
  const auto total_ms = duration_cast<milliseconds>(repainted_at - started).count();
  const figure shown = find_figure(after, black);
  EXPECT_TRUE(shade_after_steps(display, shown, static_cast<int>(hidden_ms / 50),
                                static_cast<int>(total_ms / 20 + 3)))
      << "red "
      << (shown.colours.empty() ? 0 : colour_of(display, *shown.colours.begin()).red >> 8u)
      << " after " << hidden_ms << " ms hidden, " << total_ms << " ms in all";
}
