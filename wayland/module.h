// Inside the Wayland module only: what its files share. The program's calls come from the
// table it handed the module's entry (wayland/module.cpp); the layer surfaces of root mode
// (wayland/layer.cpp), or the window of the program's own once it is opened
// (wayland/toplevel.cpp), give the calls of the module's table.
#pragma once

#include "wayland/wayland.h"

// The program's table, set by the entry before anything else runs.
extern const program_calls *program;

// Root mode's layer surfaces: the calls of wayland/wayland.h, in the same order.
int layer_open(char *failure, size_t size);
void layer_start(Display *display, int background, uint32_t colour, int dont_clear);
int layer_fd();
int layer_dispatch();
int layer_has_outputs();
int layer_part(XRectangle *part);
void layer_clear(int x, int y, unsigned int size);
void layer_box(int *x, int *y, int *size);
canvas layer_canvas(const XColor &shade);
void layer_show(Display *display, int sync);

// The window of the program's own (wayland/toplevel.cpp): the same calls for it.
int toplevel_open(char *failure, size_t size);
void toplevel_start(const char *title, int width, int height, uint32_t colour);
int toplevel_fd();
int toplevel_dispatch();
int toplevel_has_outputs();
int toplevel_part(XRectangle *part);
void toplevel_clear(int x, int y, unsigned int size);
void toplevel_box(int *x, int *y, int *size);
canvas toplevel_canvas(const XColor &shade);
void toplevel_show(Display *display, int sync);
