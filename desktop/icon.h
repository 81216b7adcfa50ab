// The program's icon (desktop/icon.cpp): on a window of its own, and as pixels for the
// theme's icons.
#pragma once

#include <X11/Xlib.h>
#include <cstdint>

struct canvas;

// The picture of the icon, drawn in the square box of that size at (x, y) of the canvas: the
// picture in ink, its holes in the hole paint (the hack's, hack_draw_icon).
using icon_picture = void (*)(const canvas &c, int x, int y, int size);
// The window of its own's icon: _NET_WM_ICON drawn by icon_pixels at 16, 32, 48 and 64
// pixels, and the 32-pixel bitmap for WM_HINTS as pixmap and mask, which it returns
// (desktop/icon.cpp).
Pixmap set_window_icon(Display *display, Window window, icon_picture picture);
// The icon of size x size (the theme's and the window's): the picture, red, its alpha the
// share of each pixel that the picture covers; 0xAARRGGBB pixels, rows top to bottom.
void icon_pixels(uint32_t *pixels, int size, icon_picture picture);
