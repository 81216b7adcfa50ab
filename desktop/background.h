// The background of the windows drawn on (desktop/background.cpp).
#pragma once

#include <X11/Xlib.h>

// Gives window the "background" resource's colour as its background, and clears it with clear
// (desktop/background.cpp).
void set_background(Display *display, Window window, Screen *screen, Colormap colormap, bool clear);
