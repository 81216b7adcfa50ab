// What desktops read of a window of the program's own: its name, its process and the
// protocols it follows.
#include "desktop/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cstring>
#include <unistd.h>

void name_own_window(Display *display, Window window, const char *title, bool closes) {
  XChangeProperty(display, window, x_atom(net_wm_name), x_atom(utf8_string), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(title), static_cast<int>(strlen(title)));
  const long pid = getpid();
  write_items(display, window, x_atom(net_wm_pid), XA_CARDINAL, &pid, 1);
  // The close request only where it is acted on: root mode runs until it is killed.
  Atom protocols[] = {x_atom(wm_delete_window), x_atom(net_wm_ping)};
  XSetWMProtocols(display, window, closes ? protocols : protocols + 1, closes ? 2 : 1);
}
