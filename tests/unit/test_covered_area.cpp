// Whether the mirrored windows cover what the monitors show of the drawing window, in process
// and without a server.
#include <gtest/gtest.h>

#include "desktop/covered_area.h"
#include "desktop/window_stack.h"

#include <memory>
#include <vector>

namespace {

// No server is asked, so these ids are made up. The tests number the other windows from 1 upwards,
// which keeps them apart from the frame's id when find() looks one up.
constexpr Window root = 0x100, own = 0x200, frame = 0x300;

// Braces refuse to narrow an int to XRectangle's 16-bit fields, hence the casts; a value outside
// their range would be changed without notice.
XRectangle rect(int x, int y, int width, int height) {
  return {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(width),
          static_cast<unsigned short>(height)};
}

// A window over the drawing window as its read would leave it: mapped and opaque unless said.
struct window_over {
  // With a border the inside starts further in: a window at 90, 90 with a border of 10 has its
  // inside corner at 100, 100, just where the drawing window begins.
  int x, y, width, height; // inside size, in its parent's coordinates
  int border = 0;
  // Rectangles count from the inside corner. In the bordered case a width of 200 spans 100 to 300
  // on the root and covers, while 190 stops at 290 and leaves a strip.
  std::vector<XRectangle> shape = {}; // none: unshaped
  bool mapped = true, opaque = true;
  bool child = false; // the drawing window's own child, not a child of the root above it
  // Such windows must come first in a case, since the first one without this flag puts the frame
  // into the list.
  bool below = false; // a child of the root below the drawing window's frame
};

TEST(covered_area, is_what_the_windows_above_leave_of_what_the_monitors_show) {
  // The drawing window: 200 x 200 at 100, 100 on the root, inside its frame.
  constexpr int wx = 100, wy = 100, side = 200;
  struct {
    const char *name;
    std::vector<window_over> windows; // bottom first
    // Only what they show has to be covered. A monitor of 250 x 250 shows the drawing window from
    // 100 to 250, so a cover 150 wide at 100 is enough and one 140 wide, ending at 240, is not.
    std::vector<XRectangle> monitors; // none: the screen
    bool covered;
    // When set, windows above no longer count, so the same 400 x 400 window that covers without it
    // gives false; the drawing window's own children still count.
    bool server_knows = false;
  } cases[] = {
      {"nothing over it", {}, {}, false},
      {"one window covering all", {{0, 0, 400, 400}}, {}, true},
      {"one window over part of it", {{100, 100, 150, 200}}, {}, false},
      {"pieces adding up",
       {{100, 100, 120, 200}, {220, 100, 80, 120}, {200, 220, 100, 80}},
       {},
       true},
      {"pieces that leave a corner", {{100, 100, 120, 200}, {220, 100, 80, 120}}, {}, false},
      {"pieces each over all of one side, overlapping",
       {{0, 0, 400, 150}, {0, 120, 400, 400}},
       {},
       true},
      {"unmapped", {{0, 0, 400, 400, 0, {}, false}}, {}, false},
      {"translucent", {{0, 0, 400, 400, 0, {}, true, false}}, {}, false},
      {"below its frame", {{0, 0, 400, 400, 0, {}, true, true, false, true}}, {}, false},
      {"a shaped window whose box covers but not its shape",
       {{0, 0, 400, 400, 0, {rect(0, 0, 400, 250), rect(0, 250, 250, 150)}}},
       {},
       false},
      {"a shaped window whose shape covers",
       {{0, 0, 400, 400, 0, {rect(50, 50, 300, 300)}}},
       {},
       true},
      {"shapes adding up",
       {{0, 0, 400, 400, 0, {rect(0, 0, 200, 400)}}, {0, 0, 400, 400, 0, {rect(200, 0, 200, 400)}}},
       {},
       true},
      {"a shape from the inside corner of a bordered window",
       {{90, 90, 200, 200, 10, {rect(0, 0, 200, 200)}}},
       {},
       true},
      {"a shape from the inside corner, short of the edge",
       {{90, 90, 200, 200, 10, {rect(0, 0, 190, 200)}}},
       {},
       false},
      {"its own child over all of it", {{0, 0, 200, 200, 0, {}, true, true, true}}, {}, true},
      {"monitors limiting what is shown",
       {{0, 0, 200, 400}},
       {rect(0, 0, 200, 768), rect(1024, 0, 1024, 768)},
       true},
      {"monitors showing what is left", {{0, 0, 200, 400}}, {rect(0, 0, 1024, 768)}, false},
      {"partly off the monitors, the part on them covered",
       {{100, 100, 150, 150}},
       {rect(0, 0, 250, 250)},
       true},
      {"partly off the monitors, the part on them not all covered",
       {{100, 100, 140, 150}},
       {rect(0, 0, 250, 250)},
       false},
      {"on no monitor at all", {}, {rect(500, 500, 100, 100)}, true},
      {"the server's word on the windows above", {{0, 0, 400, 400}}, {}, false, true},
      {"the server's word, its own child over all",
       {{0, 0, 200, 200, 0, {}, true, true, true}},
       {},
       true,
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The stack holds a plain pointer to this room, so the room has to outlive every use of the
    // stack, the clearing of its lists included.
    auto room = std::make_unique<window_stack_room>();
    window_stack stack;
    stack.room = room.get();
    stack.root_children.parent = root;
    stack.own_children.parent = own;
    Window next = 1;
    bool framed = false;
    // The frame is mapped, opaque and exactly as large as the drawing window, yet must not count
    // as covering it: the case with nothing over it expects false.
    const auto add_frame = [&] {
      add_child(stack, &stack.root_children, frame, wx, wy, side, side, 0);
      cover *f = find(stack, frame);
      f->mapped = f->opaque = true;
      framed = true;
    };
    for (const window_over &w : c.windows) {
      // Children are added bottom first, so the frame goes in just before the first window meant
      // to lie above it.
      if (!w.below && !framed) add_frame();
      stack_list *list = w.child ? &stack.own_children : &stack.root_children;
      add_child(stack, list, next, w.x, w.y, w.width, w.height, w.border);
      cover *added = find(stack, next++);
      added->mapped = w.mapped;
      added->opaque = w.opaque;
      if (!w.shape.empty()) {
        added->shape = XCreateRegion();
        // The copy is needed because XUnionRectWithRegion takes a pointer to a non-const
        // rectangle. The region starts empty and grows by each part.
        for (XRectangle part : w.shape)
          XUnionRectWithRegion(&part, added->shape, added->shape);
      }
    }
    // Cases with no windows, or only ones below, have not added the frame yet, and drawing.top
    // names it.
    if (!framed) add_frame();
    covered_window drawing;
    drawing.x = wx;
    drawing.y = wy;
    drawing.width = drawing.height = side;
    drawing.top = frame;
    drawing.server_knows = c.server_knows;
    EXPECT_EQ(
        work_out_covered(stack, drawing, c.monitors.data(), static_cast<int>(c.monitors.size())),
        c.covered);
    // A failed EXPECT_EQ does not leave the loop, so both lists are cleared for each case.
    clear_list(stack, &stack.root_children);
    clear_list(stack, &stack.own_children);
  }
}

// The root itself: every child of it covers, and too many to mirror count as covering.
TEST(covered_area, of_the_root_counts_every_child_and_gives_up_with_the_mirror) {
  auto room = std::make_unique<window_stack_room>();
  window_stack stack;
  stack.room = room.get();
  stack.root_children.parent = root;
  covered_window drawing;
  drawing.width = 1024;
  drawing.height = 768;
  const XRectangle monitors[] = {rect(0, 0, 512, 768), rect(512, 0, 512, 768)};
  // Each window fills one monitor: 0 to 512 and 512 to 1024.
  for (Window w : {1, 2}) {
    add_child(stack, &stack.root_children, w, w == 1 ? 0 : 512, 0, 512, 768, 0);
    find(stack, w)->mapped = find(stack, w)->opaque = true;
  }
  EXPECT_TRUE(work_out_covered(stack, drawing, monitors, 2));
  // This bares the whole second monitor.
  find(stack, 2)->mapped = false;
  EXPECT_FALSE(work_out_covered(stack, drawing, monitors, 2));
  // Beyond the room: as good as covered.
  for (Window w = 3; !stack.root_children.overflow; w++)
    add_child(stack, &stack.root_children, w, 0, 0, 1, 1, 0);
  // Window 2 is still unmapped and the added ones are 1 x 1, so only the overflow can make this
  // true.
  EXPECT_TRUE(work_out_covered(stack, drawing, monitors, 2));
  clear_list(stack, &stack.root_children);
}

} // namespace
