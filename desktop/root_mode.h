// Root mode on desktops that hide the root: whether the root is seen, the window that stands
// in for it, the root given back, what follows the root's fate, and the stop signals that
// give it back.
#pragma once

#include <X11/Xlib.h>
#include <csignal>
#include <cstdint>

struct settings;

// Whether the root is seen (desktop/root_seen.cpp).
// An EWMH window manager names a window of its own on the root, which names itself.
bool ewmh_manager_runs(Display *display, Window root);
// Whether the manager keeps windows that ask for it below the others.
bool manager_keeps_below(Display *display, Window root);
// A compositing manager owns the selection.
bool compositor_runs(Display *display, Atom selection);
// Xwayland, whose root is never shown.
bool is_xwayland(Display *display, Window root);
// Whether a mapped desktop window covers what a monitor shows of the root (a file manager
// maps one over each monitor, or one over all), so that nothing drawn on the root is seen
// there. A window manager lists the windows it manages, desktop windows among them; without
// one, a desktop window is a child of the root, and the topmost such child goes into
// *topmost. The type of each window is read once, all those not known yet in one batch, and
// again only when it changes; own is the window drawn on, whose events the program selects
// otherwise.
bool desktop_window_covers(Display *display, Window root, Window own, Window *topmost);
// Takes note of an event that may change that (a child of the root mapped, gone or gone
// elsewhere, the window manager's list or a window's type changed), making no request; true when
// it is to be looked at again.
bool note_desktop_event(Window root, const XEvent *event);

// The window that stands in for the root (desktop/stand_in.cpp).
// Maps it: the root's size, visual and colormap, below every other window and above desktop
// windows (just above kept_above, without a window manager that keeps it low), never focused,
// in no taskbar or pager, undecorated, letting every click through; titled title, with the
// background that root mode (the pixel background, or with "dontClearRoot" the wallpaper)
// gives the root.
Window open_stand_in(Display *display, Screen *screen, const char *title, const settings &chosen,
                     unsigned long background, Window kept_above);
// None before it is opened.
Window stand_in_window();
// Keeps it so as its root, its window manager and other clients change things; true when it was
// cleared (a new wallpaper) and wants its figure.
bool note_stand_in_event(Display *display, const XEvent *event);

// The root given back (desktop/wallpaper.cpp).
// The wallpaper that setters name on root, if it still exists and suits window.
Pixmap wallpaper_for(Display *display, Window root, Window window);
// window (root or a virtual root over it) as the program found it: wallpaper (as
// wallpaper_for read it), else the server's own background (for a virtual root, the root's),
// cleared so that it shows; with dont_clear only cleared. Both are sent before anything is
// asked of the server.
void give_back(Display *display, Window root, Window window, Pixmap wallpaper, bool dont_clear);
// The same prepared aside, for ends that cannot wait for the connection in use (held up in a
// request, killed): on a connection of its own, opened now on display's server and kept for
// it alone. With window None it is closed.
void prepare_give_back_aside(Display *display, Window root, Window window, Pixmap wallpaper,
                             bool dont_clear);
// Sends what was prepared, once; true when it is on its way. Safe in a signal handler.
bool send_give_back_aside();
// Waits until the server has applied it (up to timeout_ms, -1 for no bound); false when the
// connection ended first. Safe in a signal handler.
bool wait_give_back_aside(int timeout_ms);
// Once it was sent: a child process keeps its connection open until the server has applied it,
// for a server that has stopped answering drops what a closed connection left unread. Safe in
// a signal handler.
void keep_give_back_aside();

// Root mode on desktops that do not show the root (desktop/root_mode.cpp).
// From now on root mode follows what becomes of the root: a compositing manager that starts,
// desktop windows that a window manager lists. drawn is the root or virtual root drawn on.
// The settings (their "dontClearRoot") are read from there for the whole run.
void watch_root(Display *display, Screen *screen, Window drawn, const settings &chosen,
                const char *title);
// False under a compositing manager, on Xwayland and beneath a desktop window.
bool root_is_seen(Display *display);
// Whether a window of the program's own can be shown beneath the other windows.
bool stand_in_can_be_seen(Display *display);
// Maps the window of the program's own that stands in for the root: the root's size, visual
// and colormap, below every other window and above desktop windows, never focused, in no
// taskbar or pager, undecorated, and letting every click through.
Window open_root_stand_in(Display *display, unsigned long background);
bool stands_in_for_root(Window window);
// Whether changes of the property are of use to root mode (a window manager's list of its
// windows, the wallpaper), so that the event filter keeps them.
bool root_mode_watches(Atom property);
// Takes note of an event about the root's fate; true when the drawing is to move into the
// stand-in (root_move_due), or the stand-in was cleared and wants its figure. What the events
// may say of desktop windows waits for settle_root_mode.
bool note_root_event(Display *display, const XEvent *event);
// Once a batch of events: looks whether a desktop window now covers the root, if they may have
// shown one; look_surface_changed when the drawing is to move into the stand-in.
int settle_root_mode(Display *display);
// The virtual root drawn on went away (its window manager ended or restarted): true when window
// was it; the drawing is then to move onto wherever the root is (root_move_due).
bool note_window_lost(Window window);
// What root mode noted for the surface, which makes the move (current_surface).
enum root_move {
  root_stays,
  root_into_stand_in, // the root is no longer seen: the stand-in takes its place
  root_found_again,   // the virtual root drawn on is gone: the root that is there now
};
root_move root_move_due();
// The move into the stand-in: the root drawn on given back, and the stand-in mapped above the
// desktop window that covered the root, if any; the window to draw in, None when no root was
// drawn on.
Window move_root_into_stand_in(Display *display, unsigned long background);
// The move after the virtual root drawn on went away: the virtual root looked up again, or the
// real root, and the wallpaper that it is given back with; the window to draw in.
Window find_root_again(Display *display);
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
// True around each wait for input, false after it.
void note_waiting(bool waiting);
// Ends the program if such a signal came.
void act_on_stop_signals(Display *display);
// An end by exit with status that has work to do first ends with that status after a moment
// all the same.
void bound_the_end(int status);
