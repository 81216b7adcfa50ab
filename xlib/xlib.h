// The X helpers that every other room builds on: the error traps, the requests sent on the
// connection, attribute reads, 32-bit properties, the children query, the program's selection
// on the roots, the one table of the atoms the program names (interned in one round trip at
// start-up), and the place where the rooms that use an extension tell the wire filter of its
// events.
#pragma once

#include <X11/Xlib.h>

// ---- Error traps (xlib/errors.cpp) --------------------------------------------------------

// Errors of the kinds in codes (bit 1 << error code) raised by the calls made until
// untrap_x_errors are noted instead of reported; every other error goes to the handler set
// before the outermost trap. For calls that wait for a reply, which brings their errors with
// it. Traps nest: each untrap ends the innermost, and an error is noted by the innermost trap
// of its kind.
void trap_x_errors(unsigned long codes);
// Ends the trap: true when an error was noted.
bool untrap_x_errors();

// ---- The connection (xlib/connection.cpp) -------------------------------------------------

// Sends the requests made so far, as XFlush does, keeping the waits' view of the events
// right: what came while it wrote is in the queue.
void flush_requests(Display *display);

// ---- Windows (xlib/windows.cpp) -----------------------------------------------------------

// XGetWindowAttributes, checked: false also when the reply names a root of no screen of the
// display, which leaves the record's screen unset.
bool read_attributes(Display *display, Window window, XWindowAttributes *attributes);
// The colormap to allocate a window's colours in: its own, or its screen's default for a
// window without one.
Colormap colormap_of(const XWindowAttributes *attributes);
// The children of window, bottom first (the caller frees them with XFree), and its parent;
// false with none when the window is gone (noted, not reported).
bool query_children(Display *display, Window window, Window **children, unsigned int *count,
                    Window *parent);
// Selects the events of mask on the root beside those this program selected there before.
void select_root_events(Display *display, Window root, long mask);
// For XIfEvent: the MapNotify of the window in arg.
Bool is_map_notify_of(Display *display, XEvent *event, XPointer arg);

// ---- Properties (xlib/properties.cpp) -----------------------------------------------------

// Up to capacity 32-bit items of a property of the given type (windows, atoms, pixmaps); how
// many were read, 0 also when the window is gone (noted, not reported) or the property is of
// another type.
int read_items(Display *display, Window window, Atom property, Atom type, long *items,
               int capacity);
bool has_item(const long *items, int count, long item);
// The first 32-bit item of the property of the type on each of count windows into items (0
// where it has none, or the window is gone), read through XCB on the display's connection:
// one round trip for them all. With watch, changes of their properties are selected first
// (replacing what this program selected on them).
void read_first_items(Display *display, const Window *windows, int count, Atom property, Atom type,
                      long *items, bool watch);
// Writes count 32-bit items of the type as the property (PropModeReplace, or mode).
void write_items(Display *display, Window window, Atom property, Atom type, const long *items,
                 int count, int mode = PropModeReplace);

// ---- Atoms (xlib/atoms.cpp) ---------------------------------------------------------------

// Every atom the program names but those named per screen (a compositing manager's
// selection) and the one asked for only if the server knows it (_NET_VIRTUAL_ROOTS).
enum atom_name {
  // What desktops read of the program's own windows, and their protocols.
  wm_protocols,
  wm_delete_window,
  net_wm_ping,
  net_wm_name,
  utf8_string,
  net_wm_pid,
  net_wm_icon,
  // Window managers' words on windows and on themselves.
  net_wm_state,
  net_wm_state_hidden,
  net_wm_state_below,
  net_wm_state_sticky,
  net_wm_state_skip_taskbar,
  net_wm_state_skip_pager,
  net_wm_desktop,
  net_wm_window_type,
  net_wm_window_type_desktop,
  net_wm_window_type_normal,
  net_wm_window_opacity,
  net_supporting_wm_check,
  net_supported,
  net_client_list,
  motif_wm_hints,
  swm_vroot,
  // The wallpaper that setters name on the root.
  xrootpmap_id,
  esetroot_pmap_id,
  // What clients ask of the window manager with messages sent to the root (see
  // desktop_requests); _NET_WM_STATE and _NET_WM_DESKTOP among them are named above.
  net_active_window,
  net_close_window,
  net_moveresize_window,
  net_wm_moveresize,
  net_restack_window,
  net_request_frame_extents,
  net_wm_fullscreen_monitors,
  net_number_of_desktops,
  net_desktop_geometry,
  net_desktop_viewport,
  net_current_desktop,
  net_showing_desktop,
  net_startup_info_begin,
  net_startup_info,
  wm_change_state,
  kde_wm_change_state,
  manager,
  atom_count
};
// Interns the whole table on display's server: one round trip. Done at start-up, before any
// atom is used.
void intern_atoms(Display *display);
// The atom, None before intern_atoms.
Atom x_atom(atom_name name);
// The messages sent to the root that ask the window manager for something.
inline constexpr atom_name desktop_requests[] = {
    net_active_window,
    net_close_window,
    net_moveresize_window,
    net_wm_moveresize,
    net_restack_window,
    net_request_frame_extents,
    net_wm_desktop,
    net_wm_state,
    net_wm_fullscreen_monitors,
    net_number_of_desktops,
    net_desktop_geometry,
    net_desktop_viewport,
    net_current_desktop,
    net_showing_desktop,
    net_startup_info_begin,
    net_startup_info,
    wm_change_state,
    kde_wm_change_state,
    manager,
};

// ---- Extension events (xlib/extension_events.cpp) -----------------------------------------

// Where an event type comes from: the core protocol, or an extension whose first event the
// server gives when the program first uses it.
enum event_source { core_events, randr_events, xfixes_events, shape_events, source_count };
// The extension's events start at first: from then on they are acted on and filtered too. The
// room that uses an extension says so here; the wire filter (events/) is told through the hook
// it installs, also of what was said before it was installed.
void filter_extension_events(Display *display, event_source source, int first);
// The first event of each source, by source; -1 while the program has not used the
// extension. The wire filter reads it for every event: an array, not a call.
const int *first_events();
using extension_filter = void (*)(Display *display, event_source source, int first);
void install_extension_filter(Display *display, extension_filter installed);
