// The one table of the atoms the program names, interned together at start-up.
#include "xlib/xlib.h"

#include <array>

namespace {

// The order is the contract: x_atom uses an atom_name's value as the index, so value 2 must be the
// name for "_NET_WM_PING". Too many texts fail to compile, but too few leave null pointers at the
// end.
constexpr std::array<const char *, atom_count> atom_texts = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_NET_WM_PING",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WM_PID",
    "_NET_WM_ICON",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_BELOW",
    "_NET_WM_STATE_STICKY",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_DESKTOP",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_OPACITY",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_SUPPORTED",
    "_NET_CLIENT_LIST",
    "_MOTIF_WM_HINTS",
    "__SWM_VROOT",
    "_XROOTPMAP_ID",
    "ESETROOT_PMAP_ID",
    "_NET_ACTIVE_WINDOW",
    "_NET_CLOSE_WINDOW",
    "_NET_MOVERESIZE_WINDOW",
    "_NET_WM_MOVERESIZE",
    "_NET_RESTACK_WINDOW",
    "_NET_REQUEST_FRAME_EXTENTS",
    "_NET_WM_FULLSCREEN_MONITORS",
    "_NET_NUMBER_OF_DESKTOPS",
    "_NET_DESKTOP_GEOMETRY",
    "_NET_DESKTOP_VIEWPORT",
    "_NET_CURRENT_DESKTOP",
    "_NET_SHOWING_DESKTOP",
    "_NET_STARTUP_INFO_BEGIN",
    "_NET_STARTUP_INFO",
    "WM_CHANGE_STATE",
    "_KDE_WM_CHANGE_STATE",
    "MANAGER",
};

// Same positions as atom_texts; each entry is 0 (None) until intern_atoms has run.
std::array<Atom, atom_count> atoms{};

} // namespace

// Must run before the first x_atom. False makes the server create the atoms it doesn't have yet,
// instead of giving None for them.
void intern_atoms(Display *display) {
  // Xlib sends every request before it waits for the first reply.
  XInternAtoms(display, const_cast<char **>(atom_texts.data()), atom_count, False, atoms.data());
}

// A plain array read with no round trip to the server and no range check: atom_count itself is not
// a valid name.
Atom x_atom(atom_name name) {
  return atoms[static_cast<size_t>(name)];
}
