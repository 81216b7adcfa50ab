// The shell's process-wide state: written during start-up, read by every subsystem; only
// drawing_window changes later, when root mode moves into a window of its own.
#include "shell/shell.h"

int mono_mode = 0;
Window host_window = None;
Window drawing_window = None;

XrmOptionDescRec *merged_options = nullptr;
int merged_option_count = 0;
char **merged_defaults = nullptr;
