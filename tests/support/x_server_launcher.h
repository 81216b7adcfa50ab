// Private X servers: Xvfb (or Xephyr on one of them) on a display number the server chooses
// itself (-displayfd), so that test binaries, fuzz targets and benchmarks can run side by
// side. Needs no gtest.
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
// Returns 1 with the record filled in: the server's pid, its display name and the open
// connection. Returns 0 when it fails, the server killed and reaped: the record is left as
// it was if Xvfb could not be started or announced no display within 20 s, and emptied
// (as by stop_x_server) if the display could not be opened; in those two cases with a
// message on standard error, none when the pipe or the fork could not be made.
int start_x_server(x_server *server, const std::vector<std::string> &screen_args);
// The same with Xephyr, whose screen is a window on the display host (a server of the
// test's own) and takes the arguments given (-resizeable: follows that window's size).
int start_nested_x_server(x_server *server, const std::string &host,
                          const std::vector<std::string> &args);
void stop_x_server(x_server *server);
