// Window managers from Debian's packages on a test's X server: started with a clean
// environment, waited for until they manage the screen, stopped and reaped.
#pragma once

#include "program.h"

#include <functional>
#include <string>
#include <vector>

struct window_manager {
  program_run run;  // the manager's process and its captured standard error
  std::string home; // a private home directory, so no user's settings or caches are read
};

// Runs the command (a bare first word is taken from /usr/bin) on the display and
// waits up to timeout_ms until it manages the screen: it has selected SubstructureRedirect
// on the root, has put ready_property (unless null) on the root, and has framed a window.
// Returns 1 then; else 0 with the manager stopped and the reason on standard error.
int start_window_manager(window_manager *manager, Display *display, const std::string &display_name,
                         const std::vector<std::string> &command, const char *ready_property,
                         int timeout_ms);
// Runs a compositing manager and waits until it owns the screen's _NET_WM_CM_S selection.
int start_compositor(window_manager *manager, Display *display, const std::string &display_name,
                     const std::vector<std::string> &command, int timeout_ms);
// Runs any program of the desktop (a file manager drawing the desktop, say) in a private home
// and waits up to timeout_ms until ready() says it is ready; 0, with it stopped, otherwise.
int start_desktop_program(window_manager *manager, const std::string &display_name,
                          const std::vector<std::string> &command,
                          const std::function<bool()> &ready, int timeout_ms);
// Ends the manager (SIGTERM, then SIGKILL), reaps it and removes its home directory.
void stop_window_manager(window_manager *manager);
