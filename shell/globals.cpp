// The shell's process-wide state: written during start-up, read by every subsystem.
#include "shell/shell.h"

const char *app_name = nullptr;
// The hack's class until the toolkit reports the class it uses (the same text).
const char *app_class = nullptr;
XrmDatabase resource_db = nullptr;
Atom wm_protocols_atom = None;
Atom wm_delete_window_atom = None;
shell_atoms atoms = {};
Window host_window = None;

XrmOptionDescRec *merged_options = nullptr;
int merged_option_count = 0;
char **merged_defaults = nullptr;
