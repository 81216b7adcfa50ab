// A window dragged about the screen of $DISPLAY, for bench/measure.sh: what following the
// stack costs a program beneath it. A 200x150 window of its own goes back and forth across the
// screen, moved the given number of times a second (as a pointer drags it), until killed; with
// "cover", a window over the whole screen that stays.
// Usage: drag_window MOVES_PER_SECOND | cover
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

int main(int argc, char **argv) {
  const int cover = argc == 2 && strcmp(argv[1], "cover") == 0;
  const int rate = argc == 2 ? atoi(argv[1]) : 0;
  if (!cover && (rate <= 0 || rate > 1000)) {
    fprintf(stderr, "usage: drag_window MOVES_PER_SECOND | cover\n");
    return 2;
  }
  Display *display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "drag_window: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  XSetWindowAttributes settings = {};
  settings.override_redirect = True;
  settings.background_pixel = WhitePixel(display, screen);
  const Window window = XCreateWindow(
      display, RootWindow(display, screen), 0, 0, cover ? width : 200, cover ? height : 150, 0,
      CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &settings);
  XMapRaised(display, window);
  XSync(display, False);
  if (cover)
    for (;;)
      pause();
  const long pause_ns = 1000000000L / rate;
  for (int step = 0;; step++) {
    // Back and forth along the diagonal, 4 pixels a move.
    const int span = width > 200 ? width - 200 : 1;
    const int along = (step * 4) % (2 * span);
    const int x = along < span ? along : 2 * span - along;
    const int y = height > 150 ? x * (height - 150) / span : 0;
    XMoveWindow(display, window, x, y);
    XSync(display, False);
    timespec pause = {0, pause_ns};
    nanosleep(&pause, nullptr);
  }
}
