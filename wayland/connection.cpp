// The connection to the session's compositor, which root mode's surfaces and the window of
// the program's own both open, and where it was looked for, for the reasons it failed.
#include "wayland/module.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <wayland-client.h>

wl_display *connect_compositor(char *path, size_t path_size, char *failure, size_t size) {
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  const char *name = getenv("WAYLAND_DISPLAY");
  const char *socket = getenv("WAYLAND_SOCKET");
  // An empty WAYLAND_DISPLAY counts as none, as the program's own look for a compositor takes
  // it: the client library would try the runtime folder itself.
  if (name && !*name) name = nullptr;
  if (socket && *socket) {
    snprintf(path, path_size, "the descriptor WAYLAND_SOCKET=%s", socket);
  } else if (name && *name == '/') {
    snprintf(path, path_size, "%s", name);
  } else if (!runtime || !*runtime) {
    // Without a runtime folder there is no session to find (and the library would say so).
    snprintf(failure, size, "XDG_RUNTIME_DIR is not set, so no Wayland compositor can be found");
    return nullptr;
  } else {
    snprintf(path, path_size, "%s/%s", runtime, name ? name : "wayland-0");
  }
  wl_display *display = wl_display_connect(name ? nullptr : "wayland-0");
  if (!display) snprintf(failure, size, "no Wayland compositor at %s: %s", path, strerror(errno));
  return display;
}

const char *missing_basics(const wl_compositor *compositor, const wl_shm *shm,
                           const wl_subcompositor *subcompositor) {
  if (!shm) return wl_shm_interface.name;
  if (!subcompositor) return wl_subcompositor_interface.name;
  if (!compositor) return "wl_compositor of version 4";
  return nullptr;
}
