// The mirror of the window stack: slots, the table that finds a window's slot, the links of
// each parent's children, and the windows left to be read.
#include "desktop/window_stack.h"

size_t home_of(Window window) {
  return static_cast<size_t>(window * 2654435761u) % table_size;
}

namespace {

// The window's place in the table: where it is, or the empty place where it would go.
size_t place_of(const window_stack &stack, Window window) {
  const window_stack_room &room = *stack.room;
  size_t i = home_of(window);
  while (room.slot_of[i] != 0 &&
         room.slots[static_cast<size_t>(room.slot_of[i] - 1)].window != window)
    i = (i + 1) % table_size;
  return i;
}

// Takes the window's place out of the table, moving up those after it that would no longer
// be found.
void unplace(window_stack &stack, Window window) {
  window_stack_room &room = *stack.room;
  size_t hole = place_of(stack, window);
  if (room.slot_of[hole] == 0) return;
  room.slot_of[hole] = 0;
  for (size_t i = (hole + 1) % table_size; room.slot_of[i] != 0; i = (i + 1) % table_size) {
    const size_t home = home_of(room.slots[static_cast<size_t>(room.slot_of[i] - 1)].window);
    // Whether home lies cyclically in (hole, i]: then it is found where it is.
    const bool stays = hole < i ? home > hole && home <= i : home > hole || home <= i;
    if (stays) continue;
    room.slot_of[hole] = room.slot_of[i];
    room.slot_of[i] = 0;
    hole = i;
  }
}

void unlink_slot(window_stack &stack, stack_list *list, int slot) {
  cover &c = at(stack, slot);
  if (c.below >= 0)
    at(stack, c.below).above = c.above;
  else
    list->bottom = c.above;
  if (c.above >= 0)
    at(stack, c.above).below = c.below;
  else
    list->top = c.below;
  c.below = c.above = -1;
}

// Links slot just above the one of below_slot; at the bottom for -1.
void link_above(window_stack &stack, stack_list *list, int slot, int below_slot) {
  cover &c = at(stack, slot);
  c.below = below_slot;
  c.above = below_slot >= 0 ? at(stack, below_slot).above : list->bottom;
  if (c.above >= 0)
    at(stack, c.above).below = slot;
  else
    list->top = slot;
  if (below_slot >= 0)
    at(stack, below_slot).above = slot;
  else
    list->bottom = slot;
}

void drop_slot(window_stack &stack, stack_list *list, int slot) {
  cover &c = at(stack, slot);
  unlink_slot(stack, list, slot);
  forget_shape(&c);
  unplace(stack, c.window);
  c = cover{};
  c.below = stack.free_slot;
  stack.free_slot = slot;
  stack.count--;
}

} // namespace

int slot_of(const window_stack &stack, Window window) {
  return stack.room->slot_of[place_of(stack, window)] - 1;
}

cover *find(window_stack &stack, Window window) {
  const int slot = slot_of(stack, window);
  return slot < 0 ? nullptr : &stack.room->slots[static_cast<size_t>(slot)];
}

cover &at(window_stack &stack, int slot) {
  return stack.room->slots[static_cast<size_t>(slot)];
}

const cover &at(const window_stack &stack, int slot) {
  return stack.room->slots[static_cast<size_t>(slot)];
}

void forget_shape(cover *c) {
  if (c->shape) XDestroyRegion(c->shape);
  c->shape = nullptr;
}

void clear_list(window_stack &stack, stack_list *list) {
  while (list->top >= 0)
    drop_slot(stack, list, list->top);
  list->children = 0;
  list->overflow = false;
}

cover *add_on_top(window_stack &stack, stack_list *list, const cover &c) {
  window_stack_room &room = *stack.room;
  if (list->overflow) return nullptr;
  if (stack.count >= most_windows) {
    const long children = list->children;
    clear_list(stack, list);
    list->children = children;
    list->overflow = true;
    return nullptr;
  }
  int slot = stack.free_slot;
  if (slot >= 0)
    stack.free_slot = at(stack, slot).below;
  else
    slot = stack.slots_used++;
  at(stack, slot) = c;
  room.slot_of[place_of(stack, c.window)] = slot + 1;
  stack.count++;
  link_above(stack, list, slot, list->top);
  return &at(stack, slot);
}

void place_above(window_stack &stack, stack_list *list, Window window, Window sibling) {
  const int slot = slot_of(stack, window);
  if (slot < 0) return;
  unlink_slot(stack, list, slot);
  if (sibling == None) {
    link_above(stack, list, slot, -1);
    return;
  }
  const int below = slot_of(stack, sibling);
  link_above(stack, list, slot, below < 0 || below == slot ? list->top : below);
}

void mark_pending(window_stack &stack, cover *c) {
  window_stack_room &room = *stack.room;
  if (c->pending) return;
  if (stack.pending_count == most_windows) {
    // Full of windows gone meanwhile: only those still to be read are kept.
    int kept = 0;
    for (int i = 0; i < stack.pending_count; i++) {
      const cover *p = find(stack, room.pending[static_cast<size_t>(i)]);
      if (p && p->pending) room.pending[static_cast<size_t>(kept++)] = p->window;
    }
    stack.pending_count = kept;
  }
  c->pending = true;
  room.pending[static_cast<size_t>(stack.pending_count++)] = c->window;
}

bool drop_child(window_stack &stack, stack_list *list, Window window) {
  // Mirrored, only those known are counted: events that came before the children were read
  // may tell of some that were gone by then.
  if (list->overflow) list->children--;
  const int slot = slot_of(stack, window);
  if (slot < 0) return false;
  list->children--;
  const bool mapped = at(stack, slot).mapped;
  drop_slot(stack, list, slot);
  return mapped;
}

bool add_child(window_stack &stack, stack_list *list, Window window, int x, int y, int width,
               int height, int border) {
  if (list->overflow) list->children++;
  if (list->overflow || find(stack, window)) return false;
  list->children++;
  cover c{};
  c.window = window;
  c.parent = list->parent;
  c.x = x;
  c.y = y;
  c.border = border;
  c.width = static_cast<unsigned int>(width + 2 * border);
  c.height = static_cast<unsigned int>(height + 2 * border);
  // Too many to mirror: what covers is no longer known.
  const bool overflow = list->overflow;
  add_on_top(stack, list, c);
  return list->overflow != overflow;
}

bool mirrors_again(const stack_list &list) {
  return list.overflow && list.children <= most_windows / 2;
}

void take_children(window_stack &stack, stack_list *list, const Window *children,
                   unsigned int count) {
  clear_list(stack, list);
  list->children = count;
  for (unsigned int i = 0; i < count; i++) {
    cover c{};
    c.window = children[i];
    c.parent = list->parent;
    c.listed = true;
    c.mapped = true; // until the read says otherwise
    if (cover *added = add_on_top(stack, list, c)) mark_pending(stack, added);
  }
}

bool pending_unlisted(const window_stack &stack, Window parent) {
  const window_stack_room &room = *stack.room;
  bool unlisted = false;
  for (int i = 0; i < stack.pending_count; i++) {
    const int slot = slot_of(stack, room.pending[static_cast<size_t>(i)]);
    const cover *c = slot < 0 ? nullptr : &at(stack, slot);
    unlisted = unlisted || (c && c->parent == parent && !c->listed);
  }
  return unlisted;
}

void note_listed(window_stack &stack, Window parent, const Window *children, unsigned int count) {
  for (unsigned int i = 0; i < count; i++)
    if (cover *c = find(stack, children[i])) c->listed = c->listed || c->parent == parent;
}

int take_pending(window_stack &stack, cover **reading) {
  window_stack_room &room = *stack.room;
  int count = 0;
  for (int i = 0; i < stack.pending_count; i++)
    if (cover *c = find(stack, room.pending[static_cast<size_t>(i)])) {
      c->pending = false;
      if (c->listed && (c->mapped || c->known)) reading[count++] = c;
    }
  stack.pending_count = 0;
  return count;
}
