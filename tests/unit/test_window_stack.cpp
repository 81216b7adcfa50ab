// The mirror of the window stack, in process and without a server: windows added, dropped,
// restacked and reparented as the events tell, the table that finds them, the lists that give
// up beyond the room and mirror again once enough are gone, and the windows left to be read.
#include <gtest/gtest.h>

#include "desktop/window_stack.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr Window root = 0x100, own = 0x200;

// A mirror in a room of its own, its lists those of the root and of the drawing window.
struct mirror_under_test {
  std::unique_ptr<window_stack_room> room = std::make_unique<window_stack_room>();
  window_stack stack;
  mirror_under_test() {
    stack.room = room.get();
    stack.root_children.parent = root;
    stack.own_children.parent = own;
  }
  ~mirror_under_test() {
    clear_list(stack, &stack.root_children);
    clear_list(stack, &stack.own_children);
  }
  mirror_under_test(const mirror_under_test &) = delete;
  mirror_under_test &operator=(const mirror_under_test &) = delete;
};

// The list's windows bottom first, as its links say both ways up.
std::vector<Window> order(window_stack &stack, const stack_list &list) {
  std::vector<Window> up, down;
  for (int s = list.bottom; s >= 0 && up.size() <= most_windows; s = at(stack, s).above)
    up.push_back(at(stack, s).window);
  for (int s = list.top; s >= 0 && down.size() <= most_windows; s = at(stack, s).below)
    down.insert(down.begin(), at(stack, s).window);
  EXPECT_EQ(up, down) << "the links up and down differ";
  return up;
}

bool add(mirror_under_test &m, stack_list *list, Window window) {
  return add_child(m.stack, list, window, 0, 0, 10, 10, 0);
}

TEST(window_stack, follows_windows_added_dropped_and_restacked) {
  enum step_kind { added, dropped, restacked };
  struct step {
    step_kind kind;
    Window window;
    Window sibling; // restacked just above it; None: to the bottom
  };
  const Window unknown = 99;
  struct {
    const char *name;
    std::vector<step> steps;
    std::vector<Window> stack; // bottom first
    int slots_used;
  } cases[] = {
      {"added on top in turn", {{added, 1, 0}, {added, 2, 0}, {added, 3, 0}}, {1, 2, 3}, 3},
      {"a window added twice is there once",
       {{added, 1, 0}, {added, 2, 0}, {added, 1, 0}},
       {1, 2},
       2},
      {"dropped from the middle, the bottom and the top",
       {{added, 1, 0},
        {added, 2, 0},
        {added, 3, 0},
        {added, 4, 0},
        {dropped, 2, 0},
        {dropped, 1, 0},
        {dropped, 4, 0}},
       {3},
       4},
      {"a window not mirrored dropped", {{added, 1, 0}, {dropped, unknown, 0}}, {1}, 1},
      {"the slots given back are taken again",
       {{added, 1, 0},
        {added, 2, 0},
        {added, 3, 0},
        {dropped, 2, 0},
        {dropped, 1, 0},
        {added, 4, 0},
        {added, 5, 0},
        {added, 6, 0}},
       {3, 4, 5, 6},
       4},
      {"above a sibling",
       {{added, 1, 0}, {added, 2, 0}, {added, 3, 0}, {restacked, 3, 1}},
       {1, 3, 2},
       3},
      {"to the bottom",
       {{added, 1, 0}, {added, 2, 0}, {added, 3, 0}, {restacked, 3, None}},
       {3, 1, 2},
       3},
      {"to the top, above the topmost",
       {{added, 1, 0}, {added, 2, 0}, {added, 3, 0}, {restacked, 1, 3}},
       {2, 3, 1},
       3},
      {"above a sibling not mirrored: to the top",
       {{added, 1, 0}, {added, 2, 0}, {added, 3, 0}, {restacked, 1, unknown}},
       {2, 3, 1},
       3},
      {"above itself: to the top",
       {{added, 1, 0}, {added, 2, 0}, {added, 3, 0}, {restacked, 2, 2}},
       {1, 3, 2},
       3},
      {"a window not mirrored restacked",
       {{added, 1, 0}, {added, 2, 0}, {restacked, unknown, 1}},
       {1, 2},
       2},
      {"the only one restacked", {{added, 1, 0}, {restacked, 1, None}, {restacked, 1, 1}}, {1}, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    mirror_under_test m;
    stack_list *list = &m.stack.root_children;
    for (const step &s : c.steps)
      switch (s.kind) {
      case added:
        add(m, list, s.window);
        break;
      case dropped:
        drop_child(m.stack, list, s.window);
        break;
      case restacked:
        place_above(m.stack, list, s.window, s.sibling);
        break;
      }
    EXPECT_EQ(order(m.stack, *list), c.stack);
    EXPECT_EQ(m.stack.count, static_cast<int>(c.stack.size()));
    EXPECT_EQ(list->children, static_cast<long>(c.stack.size()));
    EXPECT_EQ(m.stack.slots_used, c.slots_used);
    for (Window w : c.stack) {
      const cover *found = find(m.stack, w);
      ASSERT_NE(found, nullptr) << w;
      EXPECT_EQ(found->window, w);
      EXPECT_EQ(found->parent, root);
    }
    EXPECT_EQ(find(m.stack, unknown), nullptr);
    EXPECT_TRUE(order(m.stack, m.stack.own_children).empty());
  }
}

// A window reparented into the drawing window (a host's new child) leaves the root's list and
// joins the other; what it changes of what covers is whether it was mapped; it is read once it
// is listed where it now is.
TEST(window_stack, follows_a_window_reparented_out_of_one_parent_and_into_another) {
  mirror_under_test m;
  stack_list *root_list = &m.stack.root_children, *own_list = &m.stack.own_children;
  for (Window w : {1, 2, 3})
    add(m, root_list, w);
  find(m.stack, 2)->mapped = true;
  // Out of the root: mapped, it may have covered; unmapped, it did not.
  EXPECT_TRUE(drop_child(m.stack, root_list, 2));
  EXPECT_FALSE(drop_child(m.stack, root_list, 3));
  EXPECT_EQ(order(m.stack, *root_list), std::vector<Window>{1});
  EXPECT_EQ(root_list->children, 1);
  // Into the drawing window, as it comes: mapped until read, and to be read.
  add_child(m.stack, own_list, 2, 5, 6, 0, 0, 0);
  cover *moved = find(m.stack, 2);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->parent, own);
  EXPECT_EQ(moved->x, 5);
  moved->mapped = true;
  mark_pending(m.stack, moved);
  mark_pending(m.stack, moved);
  EXPECT_EQ(m.stack.pending_count, 1);
  EXPECT_EQ(order(m.stack, *own_list), std::vector<Window>{2});
  EXPECT_EQ(own_list->children, 1);
  // Not yet known to be listed among its new parent's children: looked for there, not read.
  EXPECT_TRUE(pending_unlisted(m.stack, own));
  EXPECT_FALSE(pending_unlisted(m.stack, root));
  const Window root_lists[] = {1, 2};
  note_listed(m.stack, root, root_lists, 2);
  EXPECT_TRUE(pending_unlisted(m.stack, own));
  const Window own_lists[] = {2};
  note_listed(m.stack, own, own_lists, 1);
  EXPECT_FALSE(pending_unlisted(m.stack, own));
  std::vector<cover *> reading(most_windows);
  ASSERT_EQ(take_pending(m.stack, reading.data()), 1);
  EXPECT_EQ(reading[0], moved);
  EXPECT_FALSE(moved->pending);
  EXPECT_EQ(m.stack.pending_count, 0);
  // And back to the root.
  EXPECT_TRUE(drop_child(m.stack, own_list, 2));
  add(m, root_list, 2);
  EXPECT_EQ(order(m.stack, *root_list), (std::vector<Window>{1, 2}));
  EXPECT_TRUE(order(m.stack, *own_list).empty());
  EXPECT_EQ(find(m.stack, 2)->parent, root);
}

// Of the windows left to be read, those listed and seen mapped, or read before (their shape or
// opacity changed), are read; those gone meanwhile are not.
TEST(window_stack, reads_the_windows_left_that_are_listed_and_mapped_or_known) {
  struct {
    const char *name;
    bool listed, mapped, known, gone, read;
  } cases[] = {
      {"listed and mapped", true, true, false, false, true},
      {"listed and known", true, false, true, false, true},
      {"listed, unmapped and never read", true, false, false, false, false},
      {"not listed (a compositor's overlay)", false, true, false, false, false},
      {"gone meanwhile", true, true, false, true, false},
  };
  mirror_under_test m;
  stack_list *list = &m.stack.root_children;
  std::vector<Window> expected;
  Window w = 1;
  for (const auto &c : cases) {
    add(m, list, w);
    cover *added = find(m.stack, w);
    added->listed = c.listed;
    added->mapped = c.mapped;
    added->known = c.known;
    mark_pending(m.stack, added);
    if (c.gone) drop_child(m.stack, list, w);
    if (c.read) expected.push_back(w);
    w++;
  }
  std::vector<cover *> reading(most_windows);
  const int count = take_pending(m.stack, reading.data());
  std::vector<Window> read;
  for (int i = 0; i < count; i++)
    read.push_back(reading[static_cast<size_t>(i)]->window);
  EXPECT_EQ(read, expected);
  EXPECT_EQ(m.stack.pending_count, 0);
  w = 1;
  for (const auto &c : cases) {
    const cover *left = find(m.stack, w++);
    EXPECT_TRUE(c.gone || (left && !left->pending)) << c.name;
  }
}

// Beyond the room, the list that overflows gives up (the other stays mirrored), counts its
// children as they come and go, and asks to be mirrored again once half the room would do.
TEST(window_stack, gives_up_beyond_its_room_and_mirrors_again_below_half) {
  mirror_under_test m;
  stack_list *root_list = &m.stack.root_children, *own_list = &m.stack.own_children;
  const Window own_child = 0x7fffffff;
  EXPECT_FALSE(add(m, own_list, own_child));
  Window next = 1;
  while (m.stack.count < most_windows)
    ASSERT_FALSE(add(m, root_list, next++));
  EXPECT_FALSE(root_list->overflow);
  // One more: too many.
  EXPECT_TRUE(add(m, root_list, next++));
  EXPECT_TRUE(root_list->overflow);
  EXPECT_FALSE(own_list->overflow);
  EXPECT_TRUE(order(m.stack, *root_list).empty());
  EXPECT_EQ(m.stack.count, 1);
  EXPECT_EQ(root_list->children, most_windows);
  EXPECT_NE(find(m.stack, own_child), nullptr);
  EXPECT_EQ(find(m.stack, 1), nullptr);
  // Counted, not mirrored, as they come and go.
  EXPECT_FALSE(add(m, root_list, next++));
  EXPECT_EQ(root_list->children, most_windows + 1);
  EXPECT_EQ(find(m.stack, next - 1), nullptr);
  // All but half the room and one gone, then one more.
  Window gone = 1;
  for (int left = most_windows + 1; left > most_windows / 2 + 1; left--) {
    EXPECT_FALSE(drop_child(m.stack, root_list, gone++));
    ASSERT_FALSE(mirrors_again(*root_list)) << root_list->children;
  }
  EXPECT_EQ(root_list->children, most_windows / 2 + 1);
  EXPECT_FALSE(drop_child(m.stack, root_list, gone++));
  EXPECT_TRUE(mirrors_again(*root_list));
  EXPECT_FALSE(mirrors_again(*own_list));
  // The children as read again.
  std::vector<Window> left;
  for (Window w = gone; w < next; w++)
    left.push_back(w);
  ASSERT_EQ(static_cast<long>(left.size()), root_list->children);
  take_children(m.stack, root_list, left.data(), static_cast<unsigned int>(left.size()));
  EXPECT_FALSE(root_list->overflow);
  EXPECT_FALSE(mirrors_again(*root_list));
  EXPECT_EQ(order(m.stack, *root_list), left);
  EXPECT_EQ(m.stack.count, static_cast<int>(left.size()) + 1);
  EXPECT_EQ(m.stack.pending_count, static_cast<int>(left.size()));
  for (Window w : left) {
    const cover *c = find(m.stack, w);
    ASSERT_NE(c, nullptr) << w;
    EXPECT_TRUE(c->listed && c->mapped && c->pending);
  }
  // No more slots than the room has were ever handed out.
  EXPECT_LE(m.stack.slots_used, most_windows);
}

// The windows left to be read fill the room only with windows gone meanwhile: those are let
// go, and the one to be read is kept.
TEST(window_stack, keeps_room_for_a_window_to_be_read_after_many_gone) {
  mirror_under_test m;
  stack_list *list = &m.stack.root_children;
  for (Window w = 1; w <= most_windows; w++) {
    add(m, list, w);
    mark_pending(m.stack, find(m.stack, w));
    drop_child(m.stack, list, w);
  }
  EXPECT_EQ(m.stack.pending_count, most_windows);
  add(m, list, 1);
  cover *kept = find(m.stack, 1);
  kept->listed = kept->mapped = true;
  mark_pending(m.stack, kept);
  EXPECT_EQ(m.stack.pending_count, 1);
  std::vector<cover *> reading(most_windows);
  ASSERT_EQ(take_pending(m.stack, reading.data()), 1);
  EXPECT_EQ(reading[0], kept);
}

// The n-th window (from 1 up) whose search in the table begins at home.
Window homed_at(size_t home, int n) {
  for (Window w = 1;; w++)
    if (home_of(w) == home && --n == 0) return w;
}

// A window taken out of the table moves up those after it in its probe run that would no
// longer be found; the rest stay. Each window goes into the first free place from its home on,
// wrapping at the table's end.
TEST(window_stack, finds_every_other_window_after_one_is_taken_out_of_the_table) {
  constexpr size_t end = table_size;
  struct {
    const char *name;
    std::vector<size_t> homes; // of the windows added, in turn
    size_t taken;              // the index of the one dropped
  } cases[] = {
      {"alone", {5}, 0},
      {"the run after it homed at its place", {5, 5, 5}, 0},
      {"homes before and after the hole", {5, 5, 6, 7}, 1},
      {"the run after it homed after it: all stay", {5, 6, 6, 8}, 0},
      {"one homed before the hole moves past one that stays", {5, 6, 5}, 0},
      {"the last of the run", {5, 5, 5}, 2},
      {"a run over the table's end", {end - 2, end - 1, end - 2, 0, end - 1}, 0},
      {"the hole just past the end", {end - 1, end - 1, 0, 1}, 1},
      {"the hole at the table's end", {end - 1, end - 1, 0, 1}, 0},
      {"one homed past the end stays", {end - 2, end - 1, 0}, 0},
      {"one homed before the end moves back over it", {end - 1, 0, end - 1}, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    mirror_under_test m;
    stack_list *list = &m.stack.root_children;
    std::map<size_t, int> taken_of_home;
    std::vector<Window> windows;
    for (size_t home : c.homes) {
      const Window w = homed_at(home, ++taken_of_home[home]);
      ASSERT_EQ(home_of(w), home);
      windows.push_back(w);
      add(m, list, w);
    }
    const Window taken = windows[c.taken];
    drop_child(m.stack, list, taken);
    EXPECT_EQ(find(m.stack, taken), nullptr);
    for (Window w : windows)
      if (w != taken) {
        const cover *found = find(m.stack, w);
        ASSERT_NE(found, nullptr) << "window " << w << " of home " << home_of(w);
        EXPECT_EQ(found->window, w);
      }
    // And in again, found with the others.
    add(m, list, taken);
    for (Window w : windows)
      EXPECT_NE(find(m.stack, w), nullptr) << "window " << w << " of home " << home_of(w);
    EXPECT_EQ(m.stack.count, static_cast<int>(windows.size()));
  }
}

} // namespace
