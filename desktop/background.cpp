// The background the program gives the windows it draws on: the "background" resource's
// colour.
#include "desktop/desktop.h"

#include "resources/resources.h"

void set_background(Display *display, Window window, Screen *screen, Colormap colormap,
                    bool clear) {
  XSetWindowBackground(display, window,
                       resource_pixel("background", "Background", screen, colormap));
  if (clear) XClearWindow(display, window);
}
