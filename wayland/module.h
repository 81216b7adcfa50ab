// Inside the Wayland module only: what its files share. The program's calls come from the
// table it handed the module's entry (wayland/module.cpp); the layer surfaces of root mode
// (wayland/outputs.cpp and wayland/layer.cpp), or the window of the program's own once it is
// opened (wayland/toplevel.cpp), give the calls of the module's table.
#pragma once

#include "wayland/wayland.h"

#include <wayland-client.h>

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
bool layer_takes_figure();
// The "output" list, kept for the whole run; before layer_start.
void layer_name_outputs(const char *list);

// Buffers (wayland/buffers.cpp): what a surface of the module shows, in memory shared with
// the compositor, no larger than what it shows.
struct wl_buffer;
struct wl_compositor;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;
struct wp_single_pixel_buffer_manager_v1;
struct wp_viewport;
struct wp_viewporter;

// Pixels in a memory file that the compositor maps; it reads them until its release.
struct shm_buffer {
  wl_buffer *buffer;
  uint32_t *pixels;
  size_t bytes;
  int width, height;
  bool busy; // attached, and not yet released
};

// A plain colour for a surface of any size: one pixel that the compositor scales to the
// viewport's destination. The same buffer serves every surface; show_plain_colour puts it on
// one.
struct plain_colour {
  wl_buffer *buffer; // a single-pixel buffer, or shm pixels
  shm_buffer shm;
  bool middle; // only the middle pixel of three by three is shown (wp_viewport's source)
};
// argb's alpha counts (0 is wholly transparent) with alpha, else it is opaque; false when no
// buffer can be had.
bool make_plain_colour(wl_shm *shm, wp_single_pixel_buffer_manager_v1 *single_pixels, uint32_t argb,
                       bool alpha, plain_colour *colour);
void free_plain_colour(plain_colour *colour);
void show_plain_colour(const plain_colour &colour, wl_surface *surface, wp_viewport *viewport,
                       int width, int height);
// A buffer of the surface's whole size in that colour, where the compositor cannot scale a
// pixel (no wp_viewporter); false when it cannot be had.
bool make_filled_buffer(wl_shm *shm, uint32_t format, int width, int height, uint32_t pixel,
                        shm_buffer *buffer);
void free_shm_buffer(shm_buffer *buffer);

// A part drawn apart from the surface under it: a subsurface placed at a box, whose buffers
// are the box's size, at most two (one the compositor shows, one to draw into), and freed as
// soon as another takes their place. Clicks go through it.
struct boxed_part {
  const plain_colour *plain;
  wl_surface *parent;
  wl_surface *surface;
  wl_subsurface *subsurface;
  wp_viewport *viewport; // for a fractional scale, when the compositor offers viewports
  shm_buffer buffers[2];
  bool shown;
  int at[3];                     // where it shows: x, y and size on the parent
  void (*released)(void *owner); // told when the compositor lets go of a buffer
  void *owner;
};
// plain is the colour under it, if any, shown where it goes (it outlives the part).
void open_boxed_part(wl_compositor *compositor, wl_subcompositor *subcompositor,
                     wp_viewporter *viewporter, const plain_colour *plain, wl_surface *parent,
                     boxed_part *part);
void close_boxed_part(boxed_part *part);
// A buffer of width x height pixels in that format that the compositor does not hold, every
// pixel cleared to pixel; null when both are held or no memory can be had.
shm_buffer *boxed_part_buffer(boxed_part *part, wl_shm *shm, uint32_t format, int width, int height,
                              uint32_t pixel);
// Shows the buffer at (x, y) of the parent, size x size of its logical pixels: at scale (a
// whole one) or, with scale 0, through the viewport. The parent's next commit applies it
// (one before then takes the part away from where it was, elsewhere). A compositor follows
// the part only when it is made once the parent has its role.
void show_boxed_part(boxed_part *part, shm_buffer *buffer, int x, int y, int size, int scale);
// Shows the plain colour (or nothing) there from the parent's next commit; its buffers go
// once released.
void hide_boxed_part(boxed_part *part);

// The session's compositor (wayland/connection.cpp): WAYLAND_SOCKET, else WAYLAND_DISPLAY
// (an empty one counts as none), else wayland-0, in XDG_RUNTIME_DIR; path says where it was
// looked for. Null with the reason in failure.
wl_display *connect_compositor(char *path, size_t path_size, char *failure, size_t size);
// Of what every surface of the module needs, what the compositor did not offer (a name for the
// reason it cannot be used); null when it offered all.
const char *missing_basics(const wl_compositor *compositor, const wl_shm *shm,
                           const wl_subcompositor *subcompositor);
// A global bound at the version offered, but never above the highest one the module knows.
template <typename T>
T *bind(wl_registry *registry, uint32_t name, const wl_interface *interface, uint32_t version,
        uint32_t highest) {
  return static_cast<T *>(
      wl_registry_bind(registry, name, interface, version < highest ? version : highest));
}

// Root mode's outputs (wayland/outputs.cpp) and their surfaces, paced by their frames
// (wayland/layer.cpp): what the two share.
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
// A surface the compositor keeps closing is given up after that many.
constexpr int max_reopenings = 3;
// One per output the registry offers, as many as there are, in a list.
struct output_record {
  output_record *next;
  uint32_t name;  // the registry's
  char *label;    // the compositor's name for it ("HEADLESS-1", "DP-1"), once told
  bool described; // all it tells of itself (its name among it) has come
  wl_output *output;
  zxdg_output_v1 *xdg;
  wl_surface *surface;
  zwlr_layer_surface_v1 *layer;
  wp_viewport *viewport;
  wp_fractional_scale_v1 *fractional;
  int32_t scale;          // wl_output's whole scale
  int32_t scale_120;      // the preferred fractional scale, 0 until one is given
  int32_t x, y;           // logical place in the outputs' layout
  bool placed;            // once xdg-output gave the place
  uint32_t width, height; // logical size, as configured
  bool configured;
  int reopenings;
  wl_callback *frame;  // the last figure's commit, until the compositor has shown it
  shm_buffer whole;    // the background at the output's size, where pixels cannot be scaled
  boxed_part figure;   // the figure, on a subsurface of its box's size
  shm_buffer *drawing; // the figure's buffer being drawn into, if any
  int box[3];          // where it goes: x, y of the output's logical pixels, and size
  int box_pixels;      // the size in the buffer's pixels
  bool owed;           // the figure waits for a frame or a buffer
};

struct layer_state {
  wl_display *display;
  wl_registry *registry;
  wl_compositor *compositor;
  wl_shm *shm;
  zwlr_layer_shell_v1 *layer_shell;
  zxdg_output_manager_v1 *xdg_outputs;
  wl_subcompositor *subcompositor;
  wp_viewporter *viewporter;
  wp_fractional_scale_manager_v1 *fractional_scales;
  wp_single_pixel_buffer_manager_v1 *single_pixels;
  plain_colour plain; // the background of every output, with viewports
  bool started;
  uint32_t layer;
  uint32_t background; // pixel of the background, alpha 0 with "dontClearRoot"
  uint32_t hole;       // the holes' pixel: the background colour, opaque
  uint32_t format;
  output_record *outputs;
  output_record *chosen;    // output of the next figure (or the last), if any
  output_record *figure_on; // output that shows the figure, if any
  XRectangle *parts;        // room for a part per output, for the choice among them
  size_t part_room;
  const char *list; // the "output" list, the program's: null for every output
  uint32_t said;    // the list's names already said to be missing
  int look;         // look_again bits for the next dispatch
  // While the figure show owed waits for an output that can take one: true, and the output
  // chosen when the wait began.
  bool waiting;
  const output_record *waited;
};
extern layer_state layers;
// The outputs chosen get a surface (all of them once they have told their names, where the
// list names some), the others lose theirs; after layer_start, as outputs come and go.
void choose_surfaces();
// Where the output's place and name come from once xdg-output is bound.
void follow_output(output_record *o);
// The output's surface (wayland/layer.cpp): opened (its size comes with the compositor's
// answer), let go of, its background shown at its size, and renewed: the background only, or
// the figure painted again by the hack once the output can take it.
void open_output_surface(output_record *o);
void release_output_surface(output_record *o);
void show_output_background(output_record *o);
void renew_output(output_record *o);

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
bool toplevel_takes_figure();
// The window's quit keys (wayland/keys.cpp): q, Q, Escape and Control-C end the program with
// status 0. follow_seat takes the registry's seat (the first one offered); start_keys, before
// the window is opened, makes ready for the keymaps; forget_keys lets go of the seat with the
// connection that toplevel_open gives up.
void follow_seat(wl_registry *registry, uint32_t name, uint32_t version);
void start_keys();
void forget_keys();
