// The background the program gives the windows it draws on: the "background" resource's
// colour, allocated once in each colormap at start-up or where a window is prepared.
#include "desktop/background.h"

void set_background(Display *display, Window window, unsigned long background, bool clear) {
  XSetWindowBackground(display, window, background);
  if (clear) XClearWindow(display, window);
}
