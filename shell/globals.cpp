// The shell's process-wide state: written during start-up, read by every subsystem.
#include "shell/shell.h"

XrmOptionDescRec *merged_options = nullptr;
int merged_option_count = 0;
char **merged_defaults = nullptr;
