// Private X servers: Xvfb on a display number the server chooses itself (-displayfd), so
// that test binaries, fuzz targets and benchmarks can run side by side. Needs no gtest.
#pragma once

#include <X11/Xlib.h>
#include <string>
#include <sys/types.h>
#include <vector>

struct x_server {
  pid_t pid = -1;
  std::string display_name; // ":N"
  Display *display = nullptr;
};

// Starts Xvfb with the given screen arguments and opens a connection to it.
// Returns 0 and fills the record on failure (with a message on standard error).
int start_x_server(x_server *server, const std::vector<std::string> &screen_args);
void stop_x_server(x_server *server);
