// The background of the windows drawn on (desktop/background.cpp).
#pragma once

#include <X11/Xlib.h>

// Gives window the background pixel (the "background" resource's colour, kept_colour_pixel),
// and clears it with clear.
void set_background(Display *display, Window window, unsigned long background, bool clear);
