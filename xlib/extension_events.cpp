// The extensions' first events, as the rooms that use an extension give them, passed on to
// the wire filter that the events room installs.
#include "xlib/xlib.h"

#include <array>
#include <cstddef>

namespace {

std::array<int, source_count> first_event = {0, -1, -1, -1};
extension_filter filter = nullptr;

} // namespace

void filter_extension_events(Display *display, event_source source, int first) {
  // Several parts of the program may use one extension: its events are filtered once.
  if (first_event[static_cast<size_t>(source)] == first) return;
  first_event[static_cast<size_t>(source)] = first;
  if (filter) filter(display, source, first);
}

const int *first_events() {
  return first_event.data();
}

void install_extension_filter(Display *display, extension_filter installed) {
  filter = installed;
  for (int source = core_events + 1; source < source_count; source++)
    if (first_event[static_cast<size_t>(source)] >= 0)
      filter(display, static_cast<event_source>(source), first_event[static_cast<size_t>(source)]);
}
