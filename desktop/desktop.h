// The desktop: what desktops read of the program's own windows, and its icon; the monitors the
// figures go on; whether the window drawn in can be seen; the virtual root and the windows'
// background; and root mode on desktops that hide the root: whether the root is seen, the
// window that stands in for it, the root given back, and the stop signals that give it back.
// A header a module, all included here.
#pragma once

// The X helpers the room builds on, and its modules.
#include "xlib/xlib.h"

#include "desktop/background.h"
#include "desktop/icon.h"
#include "desktop/monitors.h"
#include "desktop/properties.h"
#include "desktop/root_mode.h"
#include "desktop/sight.h"
#include "desktop/virtual_root.h"
