// Visual selection: choosing an X visual from a resource value, and queries on visuals.
// Every visual returned belongs to the given screen; the queries abort on a visual or
// screen that does not.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>

Visual *visual_from_resource(Screen *screen, const char *name, const char *class_name,
                             bool prefer_writable);
Visual *visual_by_name(Screen *screen, const char *text, bool prefer_writable, bool verbose);
Visual *visual_best_color(Screen *screen, bool prefer_writable, bool color_only);
Visual *visual_mono(Screen *screen);
Visual *visual_deepest_of_class(Screen *screen, int visual_class);
Visual *visual_by_id(Screen *screen, VisualID id);
int depth_of_visual(Screen *screen, Visual *visual);
int class_of_visual(Screen *screen, Visual *visual);
int screen_index_of(Screen *screen);

// For other hacks; this program does not call these.
void print_visual_summary(FILE *stream, Screen *screen, Visual *visual, bool show_cells);
int cells_of_visual(Screen *screen, Visual *visual);
bool visual_has_writable_cells(Screen *screen, Visual *visual);
Visual *visual_like(Screen *screen, Visual *visual);
