// Whether the windows of the mirrored stack cover what the monitors show of the drawing
// window: arithmetic on the mirror alone, which asks the server nothing.
#pragma once

#include "desktop/window_stack.h"

#include <X11/Xlib.h>

// The drawing window as the arithmetic sees it.
struct covered_window {
  int x = 0, y = 0;                   // its inside corner on the root
  unsigned int width = 0, height = 0; // its size
  Window top = None; // the root's child that holds it, above which windows cover; None for
                     // the root itself, which every child of the root covers
  // The server tells whether the windows above it cover it (it has said, and no compositor
  // redirects them): only its own children are looked at.
  bool server_knows = false;
};

// Whether the windows above the drawing window, and its own children, seem to cover all that
// the monitors (count of them, in root coordinates; none: the screen) show of it.
bool work_out_covered(const window_stack &stack, const covered_window &drawing,
                      const XRectangle *monitors, int count);
