// What desktops read of a window of the program's own (desktop/properties.cpp).
#pragma once

#include <X11/Xlib.h>

// What desktops read of a window of the program's own: _NET_WM_NAME, _NET_WM_PID and
// WM_PROTOCOLS with _NET_WM_PING, and WM_DELETE_WINDOW when closes.
void name_own_window(Display *display, Window window, const char *title, bool closes);
