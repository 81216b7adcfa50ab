// Loaded into zelvan by a test: Xlib cannot allocate a graphics context, as when memory runs
// out. Only the program's own (the foreground alone given) fail: the library's default one
// for each screen is needed to open the display at all.
#include <X11/Xlib.h>

#include <dlfcn.h>

extern "C" GC XCreateGC(Display *display, Drawable drawable, unsigned long mask,
                        XGCValues *values) {
  using create_function = GC (*)(Display *, Drawable, unsigned long, XGCValues *);
  static const auto real = reinterpret_cast<create_function>(dlsym(RTLD_NEXT, "XCreateGC"));
  return mask == GCForeground ? nullptr : real(display, drawable, mask, values);
}
