// Sending the requests made so far on the program's connection.
#include "xlib/xlib.h"

void flush_requests(Display *display) {
  // Without X (a Wayland client of its own) there is nothing to send.
  if (!display) return;
  // The library writes with XCB, which reads what the server has sent while it writes and
  // keeps it to itself: XPending takes that into Xlib's queue, where the waits look before they
  // sleep on the connection.
  XPending(display);
}
