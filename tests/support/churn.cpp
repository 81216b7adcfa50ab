// A busy desktop for the tests and benchmarks: a client with WINDOWS small windows (200 unless
// told) spread over the screen changes them for some seconds, as fast as the server takes it
// or at most RATE changes a second: restacks them, makes, maps and destroys windows, reshapes
// them or changes their opacity, after PAUSE seconds with them mapped (none unless told).
// Prints the number of changes made.
// Usage: churn KIND SECONDS [RATE [WINDOWS [PAUSE]]]   (on $DISPLAY; KIND: restack, create,
// shape, opacity)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

Window make_window(Display *display, int i, int count) {
  const Window root = DefaultRootWindow(display);
  const int columns = 40;
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  const int rows = (count + columns - 1) / columns;
  XSetWindowAttributes settings = {};
  settings.override_redirect = True;
  settings.background_pixel = 0x204060;
  return XCreateWindow(display, root, (i % columns) * width / columns,
                       (i / columns) * height / (rows > 0 ? rows : 1), 12, 12, 0, CopyFromParent,
                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &settings);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3 || argc > 6) {
    fprintf(stderr, "usage: churn KIND SECONDS [RATE [WINDOWS [PAUSE]]]\n");
    return 2;
  }
  Display *display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const char *kind = argv[1];
  const bool restack = strcmp(kind, "restack") == 0, create = strcmp(kind, "create") == 0,
             shape = strcmp(kind, "shape") == 0, opacity = strcmp(kind, "opacity") == 0;
  if (!restack && !create && !shape && !opacity) {
    fprintf(stderr, "churn: unknown kind %s\n", kind);
    return 2;
  }
  const long rate = argc >= 4 ? atol(argv[3]) : 0;
  const int count = argc >= 5 ? atoi(argv[4]) : 200;
  std::vector<Window> windows;
  for (int i = 0; i < count; i++) {
    windows.push_back(make_window(display, i, count));
    XMapWindow(display, windows.back());
  }
  XSync(display, False);
  if (argc >= 6)
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(atof(argv[5]) * 1000)));
  const Atom opacity_atom = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::milliseconds(static_cast<long>(atof(argv[2]) * 1000));
  long made = 0;
  // Changes go in bunches of 100 between round trips: as fast as the server takes them.
  while (std::chrono::steady_clock::now() < end) {
    for (int n = 0; n < 100; n++, made++) {
      const Window window = windows[static_cast<size_t>(made % count)];
      if (restack) {
        XRaiseWindow(display, window);
      } else if (create) {
        const Window made_one = make_window(display, static_cast<int>(made % count), count);
        XMapWindow(display, made_one);
        XDestroyWindow(display, made_one);
      } else if (shape) {
        XRectangle part = {0, 0, static_cast<unsigned short>(made / count % 2 ? 6 : 12), 12};
        XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, &part, 1, ShapeSet, Unsorted);
      } else {
        const long value = made / count % 2 ? 0x7fffffff : 0xffffffff;
        XChangeProperty(display, window, opacity_atom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&value), 1);
      }
    }
    XSync(display, False);
    if (rate > 0)
      std::this_thread::sleep_until(start + std::chrono::microseconds(made * 1000000 / rate));
  }
  printf("%ld\n", made);
  XCloseDisplay(display);
  return 0;
}
