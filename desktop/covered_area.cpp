// The area of the drawing window that the monitors show, and whether the mirrored windows
// over it leave any of it: boxes first, the region's arithmetic only where they do not tell.
#include "desktop/covered_area.h"

#include <X11/Xutil.h>

namespace {

// Whether c counts as covering where it is: mapped and surely opaque.
bool counts(const cover &c) {
  return c.mapped && c.opaque;
}

// The part of c's outer box (at dx, dy in the drawing window's coordinates) within box, as
// x, y, right and bottom; false for none.
bool overlap(const cover &c, int dx, int dy, const XRectangle &box, long edges[4]) {
  edges[0] = c.x + dx > box.x ? c.x + dx : box.x;
  edges[1] = c.y + dy > box.y ? c.y + dy : box.y;
  const long right = c.x + dx + static_cast<long>(c.width),
             bottom = c.y + dy + static_cast<long>(c.height);
  edges[2] = right < box.x + box.width ? right : box.x + box.width;
  edges[3] = bottom < box.y + box.height ? bottom : box.y + box.height;
  return edges[0] < edges[2] && edges[1] < edges[3];
}

// Takes what c covers (at dx, dy in the drawing window's coordinates) off shown.
void take_off(Region shown, const cover &c, int dx, int dy) {
  XRectangle box;
  XClipBox(shown, &box);
  long edges[4];
  if (!overlap(c, dx, dy, box, edges)) return;
  const int x = c.x + dx, y = c.y + dy;
  if (c.shape) {
    XOffsetRegion(c.shape, x + c.border, y + c.border);
    XSubtractRegion(shown, c.shape, shown);
    XOffsetRegion(c.shape, -(x + c.border), -(y + c.border));
    return;
  }
  XRectangle r = {static_cast<short>(edges[0]), static_cast<short>(edges[1]),
                  static_cast<unsigned short>(edges[2] - edges[0]),
                  static_cast<unsigned short>(edges[3] - edges[1])};
  Region one = XCreateRegion();
  XUnionRectWithRegion(&r, one, one);
  XSubtractRegion(shown, one, shown);
  XDestroyRegion(one);
}

// The windows that may cover the drawing window, top first, each with the offset of its
// parent's coordinates in the drawing window's, until visit says enough.
template <typename visitor>
void each_cover(const window_stack &stack, const covered_window &drawing, visitor visit) {
  const int wx = drawing.x, wy = drawing.y;
  for (int s = stack.own_children.top; s >= 0; s = at(stack, s).below)
    if (counts(at(stack, s)) && !visit(at(stack, s), 0, 0)) return;
  // Without a compositor the server's word on the windows above outweighs the mirror's.
  if (drawing.server_knows) return;
  // Children of the root above its top-level window; every one for the root. Its top-level
  // window not found: nothing known to be above it.
  const int top = drawing.top == None ? -1 : slot_of(stack, drawing.top);
  if (drawing.top != None && top < 0) return;
  for (int s = stack.root_children.top; s >= 0 && s != top; s = at(stack, s).below)
    if (counts(at(stack, s)) && !visit(at(stack, s), -wx, -wy)) return;
}

} // namespace

// Most often one window covers it all or the windows over it add up to less than it: the
// region's arithmetic, whose cost grows with the pieces left, is for the rest.
bool work_out_covered(const window_stack &stack, const covered_window &drawing,
                      const XRectangle *monitors, int count) {
  // Too many windows to mirror: as good as covered, which costs a figure a delay at most.
  if (stack.root_children.overflow || stack.own_children.overflow) return true;
  const int wx = drawing.x, wy = drawing.y;
  // What can be seen of it at all: its area on the monitors (or the screen), at least as much
  // as the largest monitor shows.
  Region shown = XCreateRegion();
  const XRectangle whole = {0, 0, static_cast<unsigned short>(drawing.width),
                            static_cast<unsigned short>(drawing.height)};
  long least_shown = static_cast<long>(drawing.width) * drawing.height;
  XUnionRectWithRegion(const_cast<XRectangle *>(&whole), shown, shown);
  if (count > 0) {
    least_shown = 0;
    Region on_monitors = XCreateRegion();
    for (int i = 0; i < count; i++) {
      XRectangle r = monitors[i];
      r.x = static_cast<short>(r.x - wx);
      r.y = static_cast<short>(r.y - wy);
      XUnionRectWithRegion(&r, on_monitors, on_monitors);
      cover monitor{};
      monitor.x = r.x;
      monitor.y = r.y;
      monitor.width = r.width;
      monitor.height = r.height;
      long edges[4];
      if (overlap(monitor, 0, 0, whole, edges) &&
          (edges[2] - edges[0]) * (edges[3] - edges[1]) > least_shown)
        least_shown = (edges[2] - edges[0]) * (edges[3] - edges[1]);
    }
    XIntersectRegion(shown, on_monitors, shown);
    XDestroyRegion(on_monitors);
  }
  XRectangle box;
  XClipBox(shown, &box);
  bool covered = XEmptyRegion(shown);
  long over = 0;
  each_cover(stack, drawing, [&](const cover &c, int dx, int dy) {
    long edges[4];
    if (!overlap(c, dx, dy, box, edges)) return true;
    covered = !c.shape && edges[0] == box.x && edges[1] == box.y && edges[2] == box.x + box.width &&
              edges[3] == box.y + box.height;
    over += (edges[2] - edges[0]) * (edges[3] - edges[1]);
    return !covered;
  });
  if (!covered && over >= least_shown) {
    each_cover(stack, drawing, [&](const cover &c, int dx, int dy) {
      take_off(shown, c, dx, dy);
      return !XEmptyRegion(shown);
    });
    covered = XEmptyRegion(shown);
  }
  XDestroyRegion(shown);
  return covered;
}
