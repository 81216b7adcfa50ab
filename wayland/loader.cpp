// The program's side of root mode on Wayland: loads the module with the Wayland code when it
// is first wanted and passes the calls on; without it, there is no Wayland to draw on.
#include "wayland/wayland.h"

#include "resources/resources.h"
#include "support/support.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The module's file name, next to the program in the build tree, and in lib/zelvan/modules beside
// the program's bin once installed.
constexpr char module_name[] = "zelvan-wayland.so";

const wayland_calls *calls = nullptr;

// What the module may call of the program; its name is filled in when the module is loaded,
// once start-up has set it.
program_calls program_table = {program_calls_version, nullptr,      choose_part, report,
                               monotonic_nanoseconds, pixel_canvas, argb_pixel,  choose_outputs,
                               tell_missing_outputs};

// Why the last wayland_open found no Wayland to draw on: one line, without the program's name.
char failure[2 * PATH_MAX];

__attribute__((format(printf, 1, 2))) void fail(const char *format, ...) {
  va_list words;
  va_start(words, format);
  vsnprintf(failure, sizeof failure, format, words);
  va_end(words);
}

// The file's extent that its ELF headers name (the section and program headers and the
// segments they map),
// or 0 when it does not begin as a whole ELF header of this machine's kind: the loader then
// reads it without mapping it and says what is wrong with it.
constexpr unsigned char native_class = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;

// Where a part of the file at offset of that size ends; past any file when that overflows.
uint64_t end_of(uint64_t offset, uint64_t size) {
  uint64_t end = 0;
  return __builtin_add_overflow(offset, size, &end) ? UINT64_MAX : end;
}

uint64_t elf_extent(int fd) {
  ElfW(Ehdr) header;
  if (pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
      memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != native_class ||
      header.e_phentsize != sizeof(ElfW(Phdr)))
    return 0;
  // The section headers come last as a rule: a file cut anywhere lacks some of them.
  uint64_t extent = end_of(header.e_shoff, uint64_t{header.e_shnum} * header.e_shentsize);
  extent = std::max(extent, end_of(header.e_phoff, header.e_phnum * sizeof(ElfW(Phdr))));
  for (unsigned i = 0; i < header.e_phnum && extent != UINT64_MAX; i++) {
    ElfW(Phdr) segment;
    if (pread(fd, &segment, sizeof segment,
              static_cast<off_t>(header.e_phoff + i * sizeof segment)) !=
        static_cast<ssize_t>(sizeof segment))
      break;
    if (segment.p_type == PT_LOAD)
      extent = std::max(extent, end_of(segment.p_offset, segment.p_filesz));
  }
  return extent;
}

// Whether the file at path is whole: a module cut short would be mapped beyond its end, and
// reading there kills the process (SIGBUS) inside the loader.
bool is_whole(const char *path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true; // the loader says why it cannot be read
  struct stat about;
  const uint64_t extent = fstat(fd, &about) == 0 && S_ISREG(about.st_mode) ? elf_extent(fd) : 0;
  close(fd);
  if (extent <= static_cast<uint64_t>(about.st_size)) return true;
  if (extent == UINT64_MAX)
    fail("%s: the file is cut short (%lld bytes, its headers name parts past any file)", path,
         static_cast<long long>(about.st_size));
  else
    fail("%s: the file is cut short (%lld of %llu bytes)", path,
         static_cast<long long>(about.st_size), static_cast<unsigned long long>(extent));
  return false;
}

// Loads the module at path and exchanges the tables of calls (no C++ library: the program
// needs none at run time).
const wayland_calls *load_from(const char *path) {
  if (!is_whole(path)) return nullptr;
  void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    fail("%s", dlerror());
    return nullptr;
  }
  using entry = const wayland_calls *(*)(const program_calls *);
  if (auto find = reinterpret_cast<entry>(dlsym(module, wayland_module_entry))) {
    const wayland_calls *found = find(&program_table);
    if (found && found->version == wayland_calls_version) return found;
    fail("%s: a module of another version of the program", path);
  } else {
    fail("%s", dlerror());
  }
  dlclose(module);
  return nullptr;
}

// The module next to the program (in the build tree), else in lib/zelvan/modules beside the
// program's bin once installed: the first of them that is there is the one loaded.
const wayland_calls *load_module() {
  program_table.app_name = app_name;
  char program[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) {
    fail("the program's own file cannot be found (/proc/self/exe): %s", strerror(errno));
    return nullptr;
  }
  program[length] = '\0';
  char *slash = strrchr(program, '/');
  if (!slash) {
    fail("the program's own file has no folder: %s", program);
    return nullptr;
  }
  *slash = '\0';
  char path[PATH_MAX + sizeof "/lib/zelvan/modules/" + sizeof module_name];
  snprintf(path, sizeof path, "%s/%s", program, module_name);
  struct stat about;
  if (lstat(path, &about) == 0 || errno != ENOENT) return load_from(path);
  // Where the package puts it; the loader's own word when it is not there either.
  slash = strrchr(program, '/');
  if (slash) *slash = '\0';
  snprintf(path, sizeof path, "%s/lib/zelvan/modules/%s", program, module_name);
  return load_from(path);
}

} // namespace

bool wayland_open() {
  failure[0] = '\0';
  if (!calls) calls = load_module();
  if (calls && calls->open(failure, sizeof failure)) return true;
  calls = nullptr;
  return false;
}

const char *wayland_failure() {
  return failure;
}

bool wayland_open_window() {
  failure[0] = '\0';
  if (!calls) calls = load_module();
  if (calls && calls->open_window(failure, sizeof failure)) return true;
  calls = nullptr;
  return false;
}

void wayland_start_window(const char *title, int width, int height, uint32_t colour) {
  calls->start_window(title, width, height, colour);
}

void wayland_start(Display *display, bool background, uint32_t colour, bool dont_clear,
                   const char *outputs) {
  calls->name_outputs(outputs);
  calls->start(display, background, colour, dont_clear);
}

int wayland_fd() {
  return calls ? calls->fd() : -1;
}

int wayland_dispatch() {
  return calls ? calls->dispatch() : 0;
}

bool wayland_has_outputs() {
  return calls && calls->has_outputs() != 0;
}

bool wayland_part(XRectangle *part) {
  return calls && calls->part(part) != 0;
}

void wayland_clear(int x, int y, unsigned int size) {
  if (calls) calls->clear(x, y, size);
}

void wayland_box(int *x, int *y, int *size) {
  if (calls) calls->box(x, y, size);
}

canvas wayland_canvas(const XColor &shade) {
  return calls ? calls->canvas_of(shade) : canvas{};
}

void wayland_show(Display *display, bool sync) {
  if (calls) calls->show(display, sync);
}

bool wayland_takes_figure() {
  return calls ? calls->takes_figure() : true;
}
