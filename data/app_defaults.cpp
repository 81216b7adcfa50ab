// make_app_defaults FILE: writes the app-defaults file of class Zelvan, the default lines that
// the program hands the toolkit as its fallback resources. The toolkit ignores those once it
// finds this file, so the file holds every one of them, exactly as the program merges them.
#include "data/data.h"

#include "shell/shell.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_app_defaults FILE\n");
    return 2;
  }
  merge_option_tables();
  FILE *file = fopen(argv[1], "w");
  if (!file) {
    fprintf(stderr, "make_app_defaults: %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  fprintf(file,
          "! The default resources of class %s. Your own resources (xrdb, -xrm) are laid\n"
          "! over them; see zelvan(1). Made from the program's own default lines.\n",
          app_class);
  for (char **line = merged_defaults; *line; line++)
    fprintf(file, "%s\n", *line);
  if (ferror(file) | fclose(file)) {
    fprintf(stderr, "make_app_defaults: %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  return 0;
}
