// Counts what zelvan writes to its X connection, for the tests of what a colour step and a
// figure cost: loaded with LD_PRELOAD, it counts the writes on sockets and the requests in
// them by opcode into the file named by ZELVAN_WRITE_COUNTER (see write_counts.h).
#include "write_counts.h"

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

using writev_function = ssize_t (*)(int, const iovec *, int);
using write_function = ssize_t (*)(int, const void *, size_t);

writev_function real_writev = nullptr;
write_function real_write = nullptr;
volatile write_counts *count = nullptr;
// The first write on the connection is its set-up, which holds no requests.
int set_up_seen = 0;

__attribute__((constructor)) void open_counters() {
  real_writev = reinterpret_cast<writev_function>(dlsym(RTLD_NEXT, "writev"));
  real_write = reinterpret_cast<write_function>(dlsym(RTLD_NEXT, "write"));
  const char *path = getenv("ZELVAN_WRITE_COUNTER");
  if (!path || !*path) return;
  const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (ftruncate(fd, sizeof(write_counts)) == 0) {
    void *page = mmap(nullptr, sizeof(write_counts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page != MAP_FAILED) count = static_cast<write_counts *>(page);
  }
  close(fd);
}

int is_socket(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

// Counts the requests in what one write sends: whole requests, each with its
// length in 4-byte units in its second half-word (little-endian, as the tests' server takes
// them), 0 there meaning a big request with the length in the next word.
void note_write(const iovec *parts, int part_count) {
  if (!count) return;
  count->writes = count->writes + 1;
  if (!set_up_seen) {
    set_up_seen = 1;
    return;
  }
  uint64_t skip = 0; // bytes of the current request still to pass over
  unsigned char header[8];
  int header_bytes = 0;
  for (int p = 0; p < part_count; p++) {
    const auto *bytes = static_cast<const unsigned char *>(parts[p].iov_base);
    for (size_t i = 0; i < parts[p].iov_len; i++) {
      if (skip > 0) {
        skip--;
        continue;
      }
      header[header_bytes++] = bytes[i];
      if (header_bytes < 4) continue;
      uint64_t length = header[2] | static_cast<uint64_t>(header[3]) << 8;
      if (length == 0 && header_bytes < 8) continue;
      if (length == 0)
        length = header[4] | static_cast<uint64_t>(header[5]) << 8 |
                 static_cast<uint64_t>(header[6]) << 16 | static_cast<uint64_t>(header[7]) << 24;
      count->requests[header[0]] = count->requests[header[0]] + 1;
      skip = length * 4 - static_cast<uint64_t>(header_bytes);
      header_bytes = 0;
    }
  }
}

} // namespace

extern "C" ssize_t writev(int fd, const iovec *parts, int part_count) {
  if (is_socket(fd)) note_write(parts, part_count);
  return real_writev(fd, parts, part_count);
}

extern "C" ssize_t write(int fd, const void *data, size_t size) {
  if (is_socket(fd)) {
    const iovec part = {const_cast<void *>(data), size};
    note_write(&part, 1);
  }
  return real_write(fd, data, size);
}
