// The program's entry: the start-up sequence, one step a line; then the hack takes over.
#include "shell/shell.h"

#include "hack/hack.h"
#include "support/support.h"

#include <csignal>

int main(int argc, char **argv) {
  open_standard_descriptors();
  // A reader of standard error that went away must not end the program.
  signal(SIGPIPE, SIG_IGN);
  merge_option_tables();
  const bool native = native_client_chosen(argc, argv);
  Widget top_level = native ? nullptr : start_toolkit(&argc, argv);
  if (!top_level) {
    // No X display: a Wayland client of its own, where a compositor can be reached.
    if (!compositor_reachable()) no_display_opens(argc, argv);
    start_without_x(&argc, argv);
  }
  char version_line[256];
  format_version_line(version_line, sizeof version_line);
  if (argc > 1) print_usage(version_line, argv[1]);
  const settings modes = read_settings(top_level != nullptr);
  if (!top_level) {
    refuse_x_only_settings(modes);
    rand_seed(0);
    hack_run(open_surface_without_x(modes, version_line), modes);
  }
  const output_window output =
      modes.mode == show_window_id ? adopt_foreign_window(top_level, modes.window_id)
      : modes.mode == show_root    ? adopt_root_window(top_level, modes, version_line)
                                   : open_own_window(top_level, modes, version_line);
  prepare_window(output, modes);
  rand_seed(0);
  hack_run(open_surface(output, modes), modes);
  return 0;
}
