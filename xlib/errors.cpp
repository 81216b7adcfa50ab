// The error traps: the errors of calls whose failure is expected are noted instead of
// reported, and every other error goes on to the handler the program set before them.
#include "xlib/xlib.h"

#include <array>
#include <cstddef>

namespace {

// The error traps, innermost last: the kinds of error each notes instead of reporting, and
// whether it noted one. An error goes to the innermost trap of its kind.
struct error_trap {
  unsigned long codes;
  bool trapped;
};
constexpr int most_traps = 8;
std::array<error_trap, most_traps> traps{};
int trap_depth = 0;
int traps_beyond = 0; // traps set past the deepest, which share its record
XErrorHandler handler_before_trap = nullptr;

int note_trapped_error(Display *display, XErrorEvent *error) {
  for (int i = trap_depth - 1; i >= 0; i--)
    if (error->error_code < 64 && (traps[static_cast<size_t>(i)].codes >> error->error_code & 1)) {
      traps[static_cast<size_t>(i)].trapped = true;
      return 0;
    }
  // Xlib names its own handler when none was set: never null.
  return handler_before_trap(display, error);
}

} // namespace

void trap_x_errors(unsigned long codes) {
  // Deeper than any caller goes: the innermost trap takes the codes of both.
  if (trap_depth == most_traps) {
    traps[most_traps - 1].codes |= codes;
    traps_beyond++;
    return;
  }
  if (trap_depth == 0) handler_before_trap = XSetErrorHandler(note_trapped_error);
  traps[static_cast<size_t>(trap_depth++)] = {codes, false};
}

bool untrap_x_errors() {
  if (traps_beyond > 0) {
    traps_beyond--;
    return traps[most_traps - 1].trapped;
  }
  if (trap_depth == 0) return false;
  const bool trapped = traps[static_cast<size_t>(--trap_depth)].trapped;
  if (trap_depth == 0) XSetErrorHandler(handler_before_trap);
  return trapped;
}
