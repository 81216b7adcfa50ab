// The mirror of the window stack over the drawing window: the windows that may cover it, by
// parent, bottom to top, kept as the server's events tell of them in a room of fixed size.
// Plain bookkeeping: nothing here asks the server anything (desktop/sight.cpp reads and follows).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstddef>
#include <cstdint>

// A window that may cover the drawing window: a child of the root (above the drawing window's
// top-level window, or anywhere for the root itself), or a child of the drawing window.
// Plain data, so that the mirror's room is never written before it is used; cover{} is none.
struct cover {
  Window window;
  Window parent;
  int x, y;                   // outer corner, in the parent's coordinates
  unsigned int width, height; // border included
  int border;
  bool mapped;
  bool listed;  // the server lists it among its parent's children (desktop/sight.cpp, read_pending)
  bool known;   // what follows was read
  bool pending; // to be read (again) at the end of the batch
  bool opaque;  // InputOutput, not of 32-bit depth, not made translucent
  // A bounding shape, from the inside corner; null without one.
  Region shape;
  // Links of the stack, bottom to top, by slot; -1 at either end.
  int below, above;
};

// More windows than any desktop has: beyond them the stack is no longer mirrored, and nothing
// is known of what covers the drawing window until enough of them are gone again.
constexpr int most_windows = 4096;

// One parent's children, bottom first, as the server stacks them.
struct stack_list {
  Window parent = None;
  int bottom = -1, top = -1;
  long children = 0;     // how many the parent has, as the events tell
  bool overflow = false; // too many to mirror: none are
};

// The mirrored windows by slot, and the slots by window (open addressing, linear probing, the
// slot plus one; 0 for none): each event finds its window at once. Slots are handed out from
// the bottom, so that only the pages of the windows there are have ever been touched.
constexpr size_t table_size = 2 * static_cast<size_t>(most_windows);
// All zero until used (kept apart from the counts, which are not): a static one costs the
// program no page it does not write.
struct window_stack_room {
  cover slots[most_windows];
  int slot_of[table_size];
  Window pending[most_windows]; // to be read at the end of the batch
  cover *reading[most_windows];
};
struct window_stack {
  window_stack_room *room = nullptr; // its own, for as long as it is used
  int slots_used = 0;                // slots ever handed out
  int free_slot = -1;                // the first of those given back, linked through below
  int count = 0;                     // windows mirrored
  int pending_count = 0;
  int64_t pending_since = 0; // when the first of them came, 0 for none
  stack_list root_children;
  stack_list own_children;
};

// Where the window's search in the table begins.
size_t home_of(Window window);
// Its slot, -1 when it is not mirrored.
int slot_of(const window_stack &stack, Window window);
cover *find(window_stack &stack, Window window);
cover &at(window_stack &stack, int slot);
const cover &at(const window_stack &stack, int slot);
void forget_shape(cover *c);
// Drops every window of the list; its count and overflow start again.
void clear_list(window_stack &stack, stack_list *list);
// Puts c on top of its siblings; with too many windows mirrored, the list gives up (and null).
cover *add_on_top(window_stack &stack, stack_list *list, const cover &c);
// Moves window just above sibling; to the bottom for None, to the top for a sibling not known.
void place_above(window_stack &stack, stack_list *list, Window window, Window sibling);
// Takes note that c is to be read at the end of the batch.
void mark_pending(window_stack &stack, cover *c);
// Takes window out of the list's count and, if it is mirrored, out of the mirror; true when
// that changes what covers.
bool drop_child(window_stack &stack, stack_list *list, Window window);
// A new child of the list's parent, on top of its siblings, unmapped; true when there are
// too many from now on.
bool add_child(window_stack &stack, stack_list *list, Window window, int x, int y, int width,
               int height, int border);
// Whether a list that gave up has few enough children left to be mirrored again.
bool mirrors_again(const stack_list &list);
// The list's parent's children as the server stacks them, bottom first, in place of those
// mirrored: each taken as listed and mapped, and to be read.
void take_children(window_stack &stack, stack_list *list, const Window *children,
                   unsigned int count);
// Whether a window to be read, a child of parent, is not known to be listed among its children.
bool pending_unlisted(const window_stack &stack, Window parent);
// The windows to be read that are among parent's children are listed from now on.
void note_listed(window_stack &stack, Window parent, const Window *children, unsigned int count);
// Those to be read that are listed and (still) mapped or read before, into reading (room for
// most_windows); how many. None are to be read after.
int take_pending(window_stack &stack, cover **reading);
