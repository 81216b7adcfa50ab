// The quit keys of the program's own window on Wayland: the first seat's keyboard, its keys
// read through the compositor's keymap (xkbcommon). Built into the module that the program
// loads for the window.
#include "wayland/module.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// One seat and what hangs from it. The keymap and its state stay null until the compositor sends a
// keymap, so the handlers test keys before they use it.
struct key_state {
  wl_seat *seat;
  wl_keyboard *keyboard;
  xkb_context *xkb;
  xkb_keymap *keymap;
  xkb_state *keys;
};

key_state state = {};

void on_keymap(void *, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size) {
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    close(fd);
    return;
  }
  // The mapping outlives the descriptor, which is closed at once so that no return below leaks it.
  void *text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (text == MAP_FAILED) return;
  xkb_keymap *keymap =
      xkb_keymap_new_from_string(state.xkb, static_cast<const char *>(text),
                                 XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  // A keymap that does not compile leaves the previous one in use.
  if (!keymap) return;
  if (state.keys) xkb_state_unref(state.keys);
  if (state.keymap) xkb_keymap_unref(state.keymap);
  state.keymap = keymap;
  state.keys = xkb_state_new(keymap);
}

void on_key_enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) {}
void on_key_leave(void *, wl_keyboard *, uint32_t, wl_surface *) {}

// q, Q, Escape and Control-C end the program, as in its window on X.
void on_key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t key, uint32_t pressed) {
  if (pressed != WL_KEYBOARD_KEY_STATE_PRESSED || !state.keys) return;
  // The keymap's codes are the evdev codes plus 8.
  const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state.keys, key + 8);
  // The query gives -1 for a modifier the keymap lacks, which would count as true without the
  // comparison.
  const bool control =
      xkb_state_mod_name_is_active(state.keys, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
  // Shift or Caps Lock changes the symbol, so both cases of a letter are listed.
  if (symbol == XKB_KEY_q || symbol == XKB_KEY_Q || symbol == XKB_KEY_Escape ||
      (control && (symbol == XKB_KEY_c || symbol == XKB_KEY_C)))
    exit(0);
}

void on_modifiers(void *, wl_keyboard *, uint32_t, uint32_t depressed, uint32_t latched,
                  uint32_t locked, uint32_t group) {
  // The group goes in as the locked layout; the two zeros are the depressed and latched layouts.
  if (state.keys) xkb_state_update_mask(state.keys, depressed, latched, locked, 0, 0, group);
}

// The first press already ends the program, so repeats do not matter; the entry is there because
// libwayland aborts on a null handler.
void on_repeat_info(void *, wl_keyboard *, int32_t, int32_t) {}

const wl_keyboard_listener keyboard_listener = {on_keymap, on_key_enter, on_key_leave,
                                                on_key,    on_modifiers, on_repeat_info};

// Sent again whenever the seat's devices change: a keyboard is taken once, dropped when unplugged
// and taken anew when one returns.
void on_seat_capabilities(void *, wl_seat *seat, uint32_t capabilities) {
  const bool has_keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
  if (has_keyboard && !state.keyboard) {
    state.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(state.keyboard, &keyboard_listener, nullptr);
  } else if (!has_keyboard && state.keyboard) {
    wl_keyboard_destroy(state.keyboard);
    state.keyboard = nullptr;
  }
}

void on_seat_name(void *, wl_seat *, const char *) {}

const wl_seat_listener seat_listener = {on_seat_capabilities, on_seat_name};

} // namespace

void follow_seat(wl_registry *registry, uint32_t name, uint32_t version) {
  // The first seat announced wins; later ones are ignored.
  if (state.seat) return;
  state.seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 4);
  wl_seat_add_listener(state.seat, &seat_listener, nullptr);
}

// Has to run before a keymap event is dispatched, since on_keymap compiles in this context.
void start_keys() {
  state.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
}

void forget_keys() {
  // With seat null again, follow_seat accepts the next seat; start_keys must also run again.
  state = key_state{};
}
