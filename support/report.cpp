// Messages on standard error: written at once or not at all, so that standard error that
// nobody reads (a full pipe) can never stop the program, fatal messages included.
#include "support/support.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

void report_text(const char *text, size_t length) {
  // One write of at most what a pipe takes whole (PIPE_BUF), when there is room for it.
  if (length > PIPE_BUF) length = PIPE_BUF;
  pollfd output = {STDERR_FILENO, POLLOUT, 0};
  if (length == 0 || poll(&output, 1, 0) != 1 || !(output.revents & POLLOUT)) return;
  if (write(STDERR_FILENO, text, length) < 0) return;
}

void report(const char *format, ...) {
  char text[PIPE_BUF];
  va_list arguments;
  va_start(arguments, format);
  const int length = vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length <= 0) return;
  report_text(text, static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length)
                                                              : sizeof text - 1);
}
