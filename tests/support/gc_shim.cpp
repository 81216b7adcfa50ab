// Loaded into zelvan by a test: Xlib cannot allocate a graphics context, as when memory runs
// out. Only the program's own (the foreground alone given) fail: the library's default one
// for each screen is needed to open the display at all. With GC_SHIM_STOP_PID set, that process
// (the test's X server) is stopped first, as if the server stopped answering just then.
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>

extern "C" GC XCreateGC(Display *display, Drawable drawable, unsigned long mask,
                        XGCValues *values) {
  using create_function = GC (*)(Display *, Drawable, unsigned long, XGCValues *);
  static const auto real = reinterpret_cast<create_function>(dlsym(RTLD_NEXT, "XCreateGC"));
  if (mask != GCForeground) return real(display, drawable, mask, values);
  if (const char *stopped = getenv("GC_SHIM_STOP_PID"))
    kill(static_cast<pid_t>(atol(stopped)), SIGSTOP);
  return nullptr;
}
