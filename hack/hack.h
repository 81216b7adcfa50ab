// Display hack: the skull-and-bones figure, its placement, the colour throb and the
// animation loop; and the hack's contract with the shell, which starts it.
#pragma once

#include "canvas/canvas.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <cstdint>

struct Spline;
struct canvas;
struct drawing_surface;
struct settings;

// The hack contract: the class its resources are named by, its default lines and options,
// which the shell merges with its own, the loop it runs and the picture of its icon.
extern const char *const hack_class;
extern const char *const hack_defaults[];
extern const XrmOptionDescRec hack_options[];
// Draws on that surface until the program ends.
[[noreturn]] void hack_run(const drawing_surface &surface, const settings &chosen);
// The hack's picture in the square box of that size at (x, y), for the program's icon: the
// picture in ink, its holes in the hole paint.
void hack_draw_icon(const canvas &c, int x, int y, int size);

// The figure in the box of width x height at (x, y): the X glyph and the skull in ink, then
// the eyes and the nose in the hole paint; seven fills in that order.
void figure_on(const canvas &c, int x, int y, int width, int height);
// The X glyph alone, both halves in paint (a canvas_paint).
void glyph_on(const canvas &c, canvas_paint paint, int x, int y, int width, int height);
// The same on an X drawable with those graphics contexts.
void draw_x_glyph(Display *display, Drawable drawable, GC gc, int x, int y, int width, int height);
void draw_figure(Display *display, Drawable drawable, GC draw_gc, GC erase_gc, int x, int y,
                 int width, int height);
// A new spline record (spline_free) with the controls of the skull's outline as draw_figure
// places it in that box; its curve is not computed yet.
Spline *figure_outline_spline(int x, int y, int width, int height);

// Size and place of the next square box in a window of width x height pixels, from four
// random draws. The box always lies inside the window; sides of 100 or less are used whole.
void figure_box(uint32_t width, uint32_t height, uint32_t draw1, uint32_t draw2, uint32_t draw3,
                uint32_t draw4, uint32_t *x, uint32_t *y, uint32_t *size);

// The shade count brightness steps on: the colour's components and the step's sign change,
// its pixel does not.
void colour_advance(XColor *colour, double *step, uint64_t count);
// Allocates the shade that current's components ask for and installs it in draw_gc, freeing
// the replaced pixel when *current_owned says this program allocated it. When the colormap
// has no room, draw_gc and current's pixel stay as they were.
void colour_install(Display *display, Colormap colormap, GC draw_gc, XColor *current,
                    int *current_owned);
// One brightness step of the drawing colour: colour_advance by one, then colour_install.
void colour_step(Display *display, Colormap colormap, GC draw_gc, XColor *current, double *step,
                 int *current_owned);
