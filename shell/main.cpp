// The program's entry: the start-up sequence, one step a line; then the hack takes over.
#include "shell/shell.h"

#include "support/support.h"

#include <csignal>

int main(int argc, char **argv) {
  open_standard_descriptors();
  // A reader of standard error that went away must not end the program.
  signal(SIGPIPE, SIG_IGN);
  merge_option_tables();
  Widget top_level = start_toolkit(&argc, argv);
  char version_line[256];
  format_version_line(version_line, sizeof version_line);
  if (argc > 1) print_usage(version_line, argv[1]);
  const mode_resources modes = read_mode_resources();
  const output_window output = modes.window_id ? adopt_foreign_window(top_level, modes.window_id)
                               : modes.root    ? adopt_root_window(top_level, modes, version_line)
                                               : open_own_window(top_level, version_line);
  prepare_window(output, modes);
  rand_seed(0);
  hack_run(open_surface(output));
  return 0;
}
