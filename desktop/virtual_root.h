// The virtual root a window manager laid over the root (desktop/virtual_root.cpp).
#pragma once

#include <X11/Xlib.h>

// The virtual root over the screen's root that a window manager names, else the root; the
// last one found, until forget_virtual_root (desktop/virtual_root.cpp).
Window find_virtual_root(Screen *screen);
// The next lookup asks the server again: the virtual root it found is gone.
void forget_virtual_root();
