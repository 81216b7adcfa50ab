// Display hack: the skull-and-bones figure, its placement, the colour throb and the
// animation loop (hack_run; the contract values are declared in shell/shell.h).
//
// Operations: draw_x_glyph, draw_figure.
#pragma once

#include <X11/Xlib.h>

void draw_x_glyph(Display *display, Drawable drawable, GC gc, int x, int y, int width,
                  int height);
void draw_figure(Display *display, Drawable drawable, GC draw_gc, GC erase_gc, int x, int y,
                 int width, int height);
