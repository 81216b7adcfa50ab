// Standard error of in-process calls, through a temporary file put in place of descriptor 2.
#include "capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Puts the file in place of descriptor 2 while it lives.
class stderr_redirect {
public:
  explicit stderr_redirect(FILE *file) {
    fflush(stderr);
    saved_ = dup(2);
    if (saved_ >= 0) dup2(fileno(file), 2);
  }
  ~stderr_redirect() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }
  bool active() const { return saved_ >= 0; }

private:
  int saved_ = -1;
};

} // namespace

std::string stderr_of(const std::function<void()> &call) {
  FILE *file = tmpfile();
  if (!file) {
    ADD_FAILURE() << "stderr_of: no temporary file: " << strerror(errno);
    call();
    return "";
  }
  {
    stderr_redirect redirect(file);
    if (!redirect.active()) ADD_FAILURE() << "stderr_of: cannot duplicate descriptor 2";
    call();
  }
  std::string text;
  rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, n);
  fclose(file);
  return text;
}
