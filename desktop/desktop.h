// The desktop: what the program reads and writes of windows (properties, its selection on the
// roots, what desktops read of its own windows, its icon), the monitors the figures go on,
// whether the window drawn in can be seen, and root mode on desktops that hide the root:
// whether the root is seen, the window that stands in for it, the root given back, and the
// stop signals that give it back.
#pragma once

#include "xlib/xlib.h"

#include <X11/Xlib.h>
#include <csignal>
#include <cstddef>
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
// What desktops read of a window of the program's own: _NET_WM_NAME, _NET_WM_PID and
// WM_PROTOCOLS with _NET_WM_PING, and WM_DELETE_WINDOW when closes.
void name_own_window(Display *display, Window window, const char *title, bool closes);
// Monitors and the parts of a window that they show (desktop/monitors.cpp).
// The active monitors of the root's screen (RandR 1.5, else Xinerama), mirrored ones once;
// how many were put into monitors.
int screen_monitors(Display *display, Window root, XRectangle *monitors, int capacity);
// The parts of window (in root coordinates) that the monitors show, in the window's own
// coordinates; 0 when the window lies within one monitor or within none.
int visible_parts(const XRectangle *monitors, int monitor_count, const XRectangle &window,
                  XRectangle *parts, int capacity);
// The part the next figure goes in: the whole width x height window when there are no
// parts, else one of those with both sides over 100 pixels (any, if none has), chosen with
// one random draw when there are several.
XRectangle choose_part(const XRectangle *parts, int count, unsigned int width, unsigned int height);
// The part of window (whose attributes were just read) for the next figure. The monitors and
// the window's place are read again only after an event said they changed.
XRectangle figure_part(Display *display, Window window, const XWindowAttributes *attributes);
// Takes note of a change of the monitors or of the window's place; 1 for such an event.
int note_layout_event(const XEvent *event);
// The monitors of the root's screen that get figures, as last read, read again only after
// they changed: those that the "output" resource names, or all when it names none of them
// (or is unset or empty).
const XRectangle *known_monitors(Display *display, Window root, int *count);
// The "output" list of the monitors that get figures: names separated by commas or blanks.
// The resource's list, read once for the whole run (with or without X); null when unset or
// when it holds no name: every monitor gets figures.
const char *output_list();
// The next name from *at on: its length (0 at the end), its start in *name; *at moves past it.
size_t next_output_name(const char **at, const char **name);
// Which of count monitors, by their names (null: unnamed), get figures: chosen[i] for
// names[i]; those that list names, or every one when list is null, holds no name or names
// none of them. The same choice serves X's RandR monitors and Wayland's outputs. Returns the
// names of list (bit i for the i-th, of the first 32) that no monitor has, each once.
uint32_t choose_outputs(const char *list, const char *const *names, int count, bool *chosen);
// Says on standard error that no monitor has the name, for each of list's names whose bit is
// in missing and not yet in *said, and adds it there: each name is said once.
void tell_missing_outputs(const char *list, uint32_t missing, uint32_t *said);

// Whether the root is seen (desktop/root_seen.cpp).
// An EWMH window manager names a window of its own on the root, which names itself.
int ewmh_manager_runs(Display *display, Window root);
// Whether the manager keeps windows that ask for it below the others.
int manager_keeps_below(Display *display, Window root);
// A compositing manager owns the selection.
int compositor_runs(Display *display, Atom selection);
// Xwayland, whose root is never shown.
int is_xwayland(Display *display, Window root);
// Whether a mapped desktop window covers what a monitor shows of the root (a file manager
// maps one over each monitor, or one over all), so that nothing drawn on the root is seen
// there. A window manager lists the windows it manages, desktop windows among them; without
// one, a desktop window is a child of the root, and the topmost such child goes into
// *topmost. The type of each window is read once, all those not known yet in one batch, and
// again only when it changes; own is the window drawn on, whose events the program selects
// otherwise.
int desktop_window_covers(Display *display, Window root, Window own, Window *topmost);
// Takes note of an event that may change that (a child of the root mapped, gone or gone
// elsewhere, the window manager's list or a window's type changed), making no request; 1 when
// it is to be looked at again.
int note_desktop_event(Window root, const XEvent *event);

// The window that stands in for the root (desktop/stand_in.cpp).
// Maps it: the root's size, visual and colormap, below every other window and above desktop
// windows (just above kept_above, without a window manager that keeps it low), never focused,
// in no taskbar or pager, undecorated, letting every click through; titled title, with the
// background that root mode (or "dontClearRoot", dont_clear) gives the root.
Window open_stand_in(Display *display, Screen *screen, const char *title, int dont_clear,
                     Window kept_above);
// None before it is opened.
Window stand_in_window();
// Keeps it so as its root, its window manager and other clients change things; 1 when it was
// cleared (a new wallpaper) and wants its figure.
int note_stand_in_event(Display *display, const XEvent *event);

// The root given back (desktop/wallpaper.cpp).
// The wallpaper that setters name on root, if it still exists and suits window.
Pixmap wallpaper_for(Display *display, Window root, Window window);
// window (root or a virtual root over it) as the program found it: wallpaper (as
// wallpaper_for read it), else the server's own background (for a virtual root, the root's),
// cleared so that it shows; with dont_clear only cleared. Both are sent before anything is
// asked of the server.
void give_back(Display *display, Window root, Window window, Pixmap wallpaper, int dont_clear);
// The same prepared aside, for ends that cannot wait for the connection in use (held up in a
// request, killed): on a connection of its own, opened now on display's server and kept for
// it alone. With window None it is closed.
void prepare_give_back_aside(Display *display, Window root, Window window, Pixmap wallpaper,
                             int dont_clear);
// Sends what was prepared, once; 1 when it is on its way. Safe in a signal handler.
int send_give_back_aside();
// Waits until the server has applied it (up to timeout_ms, -1 for no bound); 0 when the
// connection ended first. Safe in a signal handler.
int wait_give_back_aside(int timeout_ms);
// Once it was sent: a child process keeps its connection open until the server has applied it,
// for a server that has stopped answering drops what a closed connection left unread. Safe in
// a signal handler.
void keep_give_back_aside();

// The virtual root over the screen's root that a window manager names, else the root; the
// last one found, until forget_virtual_root (desktop/virtual_root.cpp).
Window find_virtual_root(Screen *screen);
// The next lookup asks the server again: the virtual root it found is gone.
void forget_virtual_root();
// Gives window the "background" resource's colour as its background, and clears it with clear
// (desktop/background.cpp).
void set_background(Display *display, Window window, Screen *screen, Colormap colormap, bool clear);

// Root mode on desktops that do not show the root (desktop/root_mode.cpp).
// From now on root mode follows what becomes of the root: a compositing manager that starts,
// desktop windows that a window manager lists. drawn is the root or virtual root drawn on.
void watch_root(Display *display, Screen *screen, Window drawn, int dont_clear, const char *title);
// 0 under a compositing manager, on Xwayland and beneath a desktop window.
int root_is_seen(Display *display);
// Whether a window of the program's own can be shown beneath the other windows.
int stand_in_can_be_seen(Display *display);
// Maps the window of the program's own that stands in for the root: the root's size, visual
// and colormap, below every other window and above desktop windows, never focused, in no
// taskbar or pager, undecorated, and letting every click through.
Window open_root_stand_in(Display *display);
int stands_in_for_root(Window window);
// Whether changes of the property are of use to root mode (a window manager's list of its
// windows, the wallpaper), so that the event filter keeps them.
int root_mode_watches(Atom property);
// Acts on an event about the root's fate; 1 when the drawing moved into the stand-in, which
// then wants its figure. What the events may say of desktop windows waits for
// settle_root_mode.
int note_root_event(Display *display, const XEvent *event);
// Once a batch of events: looks whether a desktop window now covers the root, if they may have
// shown one; look_surface_changed when the drawing moved into the stand-in.
int settle_root_mode(Display *display);
// The virtual root drawn on went away (its window manager ended or restarted): 1 when window
// was it; the program then draws wherever the root is (take_lost_window).
int note_window_lost(Window window);
// After that: the virtual root looked up again, or the real root, prepared and drawn on from
// now on; 1 when the drawing window changed.
int take_lost_window(Display *display);
// The root or virtual root drawn on, if any, given back.
void give_back_drawn_root(Display *display);
// From now on the program gives the root drawn on back also when it ends by exit (a fatal X
// error, no more memory, a lost connection), over a connection of its own.
void give_back_root_at_exit();
// Root mode draws on no window of the X server (but on Wayland's surfaces): nothing to give
// back, nothing to move into a stand-in.
void root_drawn_elsewhere();

// The stop signals (desktop/stop_signals.cpp).
// From now on SIGTERM, SIGINT and SIGHUP (unless ignored) end the program between figures and
// in waits: the root is given back, then the program ends by the same signal. Held up longer
// than a moment in a request that the server does not answer, it ends by the signal all the
// same.
void hold_stop_signals();
// The signal mask for waits, which lets those signals through; null when none are held.
const sigset_t *signals_let_through();
// 1 around each wait for input, 0 after it.
void note_waiting(int waiting);
// Ends the program if such a signal came.
void act_on_stop_signals(Display *display);
// An end by exit with status that has work to do first ends with that status after a moment
// all the same.
void bound_the_end(int status);

// Whether the drawing window can be seen (desktop/sight.cpp).
// From now on whether window (just read into attributes) can be seen is followed: it is
// hidden while unmapped, fully obscured, or (for a window of the program's own, own 1)
// marked hidden by its window manager. The root is always seen.
void watch_sight(Display *display, Window window, const XWindowAttributes *attributes, int own);
int drawing_hidden();
// Whether the windows above it (or its own children) seem to cover all of it that the
// monitors show: the figures still come then, but nothing wakes between them.
int drawing_covered();
// Takes note of an event about the drawing window's being seen; 1 when its being hidden
// changed. What the events meant for its being covered waits for settle_sight.
int note_sight_event(Display *display, const XEvent *event);
// Once a batch of events: reads the windows they showed first and works out whether it is
// covered; look_repaint when that changed.
int settle_sight(Display *display);
// Whether changes of the property are of use to it (the opacity of the windows above).
int sight_watches(Atom property);
// Sleeps without waking, acting on events, while no part of the drawing surface can be seen
// (current_surface); the nanoseconds slept, 0 when it can be seen.
int64_t wait_while_hidden(Display *display);
// The root of the drawing window's screen.
Window drawing_root();
