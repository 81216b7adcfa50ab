// Loaded into zelvan by the tests of a build with LeakSanitizer: the SIGTERM that ends a run
// checks for leaks first, as an exit would (root mode hands the signal on to it). Without it a run
// that only a signal ends (which is most of them: the program never exits on its own while it
// draws) is never checked.
#include <csignal>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// What the run ends with when the check found leaks; LeakSanitizer has written them out.
constexpr int leaks_found_status = 23;

using leak_check = int (*)();

// Without leaks the run then ends by SIGTERM all the same, once the handler returns.
void check_and_end(int) {
  // Looked up when needed: the sanitizer's runtime is part of the program, not of this file.
  auto check =
      reinterpret_cast<leak_check>(dlsym(RTLD_DEFAULT, "__lsan_do_recoverable_leak_check"));
  if (check && check()) _exit(leaks_found_status);
  signal(SIGTERM, SIG_DFL);
  raise(SIGTERM);
}

__attribute__((constructor)) void install_handler() {
  struct sigaction action = {};
  action.sa_handler = check_and_end;
  sigaction(SIGTERM, &action, nullptr);
}

} // namespace
