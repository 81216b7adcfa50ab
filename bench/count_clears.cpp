// A preloaded library for bench/measure.sh: counts XClearWindow calls, one per figure in
// zelvan and in raw_loop alike, into the 8-byte file named by ZELVAN_CLEAR_COUNTER, which
// the script reads while the program runs. Without that variable it only passes calls on.
#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using clear_function = int (*)(Display *, Window);

clear_function real_clear = nullptr;
std::atomic<uint64_t> *counter = nullptr;

// Runs before the program's main, so the first figure is already counted.
__attribute__((constructor)) void open_counter() {
  real_clear = reinterpret_cast<clear_function>(dlsym(RTLD_NEXT, "XClearWindow"));
  const char *path = getenv("ZELVAN_CLEAR_COUNTER");
  if (!path || !*path) return;
  int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (ftruncate(fd, sizeof(uint64_t)) == 0) {
    void *page = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page != MAP_FAILED) counter = static_cast<std::atomic<uint64_t> *>(page);
  }
  close(fd);
}

} // namespace

extern "C" int XClearWindow(Display *display, Window window) {
  // One writer: a plain load and store, no locked instruction on the figure's path.
  if (counter)
    counter->store(counter->load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return real_clear(display, window);
}
