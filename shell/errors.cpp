// X errors: the handler, which reports an error or, for the ends of windows that other
// programs own, ends the program quietly (the traps, xlib/errors.cpp, send it those they do
// not note); and the lost connection.
#include "shell/shell.h"

#include "desktop/desktop.h"
#include "support/support.h"

#include <X11/Xmu/Error.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int on_x_error(Display *display, XErrorEvent *error) {
  const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
  // Requests already on their way when the host destroyed its window, or another client the
  // program's own, fail on it; that is the window's end, which its DestroyNotify would have
  // announced a moment later.
  if (gone && error->resourceid != None &&
      (error->resourceid == host_window || is_own_drawing_window(error->resourceid)))
    exit(0);
  // A virtual root goes when its window manager ends or restarts; the program draws on
  // wherever the root is then (see note_window_lost).
  if (gone && note_window_lost(error->resourceid)) return 0;
  // The host may free its window's colormap: the program draws on with the window's next one.
  if (error->error_code == BadColor && note_colormap_lost(error->resourceid)) return 0;
  // The report is made in memory and then written at once or not at all.
  char *text = nullptr;
  size_t size = 0;
  FILE *report_stream = open_memstream(&text, &size);
  int fatal = 1;
  if (report_stream) {
    fprintf(report_stream, "\nX error in %s:\n", app_name);
    fatal = XmuPrintDefaultErrorMessage(display, error, report_stream);
    if (!fatal) fprintf(report_stream, " (nonfatal.)\n");
    fclose(report_stream);
    report_text(text, size);
    free(text);
  }
  if (fatal) exit(-1);
  return 0;
}

int on_io_error(Display *display) {
  // Xlib's own words, on one line, written as the other messages are.
  if (errno == EPIPE || errno == EAGAIN || errno == ECONNRESET || errno == 0)
    report("X connection to %s broken (explicit kill or server shutdown).\r\n",
           DisplayString(display));
  else
    report("XIO:  fatal IO error %d (%s) on X server \"%s\"\r\n", errno, strerror(errno),
           DisplayString(display));
  exit(1);
}
