// 32-bit properties read and written: one at a time through Xlib, or the first item of many
// windows' in one round trip through XCB on Xlib's connection.
#include "xlib/xlib.h"

#include <X11/Xlib-xcb.h>
#include <cstdint>
#include <cstdlib>
#include <xcb/xcb.h>

int read_items(Display *display, Window window, Atom property, Atom type, long *items,
               int capacity) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  trap_x_errors(1ul << BadWindow);
  const int status = XGetWindowProperty(display, window, property, 0, capacity, False, type,
                                        &actual, &format, &count, &after, &data);
  const bool gone = untrap_x_errors();
  int read = 0;
  // A property of another type comes back without items but with a data buffer.
  if (!gone && status == Success && data && actual == type && format == 32) {
    // Format 32 data is an array of long, whatever the width of long.
    const long *values = reinterpret_cast<const long *>(data);
    for (unsigned long i = 0; i < count && read < capacity; i++)
      items[read++] = values[i];
  }
  if (data) XFree(data);
  return read;
}

void read_first_items(Display *display, const Window *windows, int count, Atom property, Atom type,
                      long *items, bool watch) {
  constexpr int most = 256;
  xcb_connection_t *connection = XGetXCBConnection(display);
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  for (int first = 0; first < count; first += most) {
    const int n = count - first < most ? count - first : most;
    xcb_void_cookie_t selected[most];
    xcb_get_property_cookie_t read[most];
    for (int i = 0; i < n; i++) {
      const xcb_window_t window = static_cast<xcb_window_t>(windows[first + i]);
      // Selected before the read: a change after it is told.
      if (watch)
        selected[i] =
            xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask);
      read[i] = xcb_get_property(connection, 0, window, static_cast<xcb_atom_t>(property),
                                 static_cast<xcb_atom_t>(type), 0, 1);
    }
    for (int i = 0; i < n; i++) {
      // Errors passed back are only freed: without a place for them they would be events.
      xcb_generic_error_t *error = nullptr;
      xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, read[i], &error);
      free(error);
      // The selection's error, if any, came before the reply that follows it.
      if (watch) free(xcb_request_check(connection, selected[i]));
      items[first + i] =
          reply && reply->type == type && reply->format == 32 &&
                  xcb_get_property_value_length(reply) >= 4
              ? static_cast<long>(*static_cast<const uint32_t *>(xcb_get_property_value(reply)))
              : 0;
      free(reply);
    }
  }
  // Xlib counts only its own requests: a round trip of its own catches up with those sent
  // through XCB, and takes the events that came meanwhile into Xlib's queue.
  if (count > 0) XSync(display, False);
}

void write_items(Display *display, Window window, Atom property, Atom type, const long *items,
                 int count, int mode) {
  // Format 32 data is an array of long, whatever the width of long.
  XChangeProperty(display, window, property, type, 32, mode,
                  reinterpret_cast<const unsigned char *>(items), count);
}

bool has_item(const long *items, int count, long item) {
  for (int i = 0; i < count; i++)
    if (items[i] == item) return true;
  return false;
}
