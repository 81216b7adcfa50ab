// Canvas: what the figure's filled polygons are drawn onto. Either an X drawable with the two
// graphics contexts (each fill one XFillPolygon request, Complex, CoordModeOrigin) or a
// buffer of 32-bit pixels in memory, which the program's own rasteriser fills by the X
// server's rules, so that both show the same pixels; or a record of the fills, from which
// a smaller picture is drawn with coverage (the icons).
#pragma once

#include <X11/Xlib.h>
#include <cstdint>

enum canvas_kind {
  canvas_none,       // takes nothing: a surface with nowhere to draw now
  canvas_x_drawable, // display, drawable, ink_gc, hole_gc
  canvas_pixels,     // pixels, width, height, stride, ink, hole, clip
  canvas_recording,  // record
};

// What a polygon is filled with: the figure itself, or its holes (eyes and nose).
enum canvas_paint { paint_ink, paint_hole };

// The fills made on a recording canvas, in order: the first most_fills of them.
struct canvas_record {
  static constexpr int most_fills = 16;
  XPoint *points; // all fills' points, one after the other (malloc'd; record_free)
  int point_count, point_capacity;
  int fill_count;
  int fill_start[most_fills], fill_length[most_fills];
  canvas_paint fill_paint[most_fills];
};

struct canvas {
  canvas_kind kind;
  // canvas_x_drawable
  Display *display;
  Drawable drawable;
  GC ink_gc, hole_gc;
  // canvas_pixels: row y starts at pixels + y * stride; only pixels inside both the buffer
  // and the clip rectangle are ever written.
  uint32_t *pixels;
  int width, height, stride;
  uint32_t ink, hole;
  int clip_x, clip_y, clip_width, clip_height;
  // canvas_recording
  canvas_record *record;
};

canvas x_canvas(Display *display, Drawable drawable, GC ink_gc, GC hole_gc);
// A buffer canvas clipped to the whole buffer.
canvas pixel_canvas(uint32_t *pixels, int width, int height, int stride, uint32_t ink,
                    uint32_t hole);

// A canvas that adds each fill to record (which starts zeroed).
canvas recording_canvas(canvas_record *record);
void record_free(canvas_record *record);

// The recorded fills, made on a square of size * scale, drawn again into pixels (size x size,
// stride pixels a row) in colour (0xRRGGBB) with coverage: each pixel's alpha is the share of
// its scale x scale samples that the ink covers once every fill is made (holes uncover), in
// 255ths rounded to nearest; a pixel with none is 0. Pixel (x, y) takes the samples from
// (x, y) * scale on, each decided as the rasteriser decides a pixel: as the figure's
// coordinates are truncated at every size, the picture then lies where the one drawn at the
// smaller size does.
void coverage_pixels(const canvas_record &record, int scale, uint32_t colour, uint32_t *pixels,
                     int size, int stride);

// The opaque buffer pixel of the colour's components (alpha, red, green, blue from the top
// byte down): a shade drawn as the throb reached it, with no colour cell allocated.
uint32_t argb_pixel(const XColor &colour);

// Fills the polygon through points (closed from the last back to the first) with paint.
void canvas_fill(const canvas &c, canvas_paint paint, XPoint *points, int count);

// The rasteriser: fills into pixels every pixel of the polygon as the X server's
// FillPolygon does with the even-odd rule: pixel (x, y) is the point (x, y), and it is
// inside when that point is, or lies on an edge with the inside just to its right, or on a
// horizontal edge with the inside just below. Any coordinates are taken; only pixels inside
// the buffer (width x height, stride pixels a row) and the clip rectangle are written.
void fill_polygon_pixels(uint32_t *pixels, int width, int height, int stride, int clip_x,
                         int clip_y, int clip_width, int clip_height, uint32_t pixel,
                         const XPoint *points, int count);
