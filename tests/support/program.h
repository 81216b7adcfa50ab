// Running the real zelvan binary against a test's X server: start it, read its standard
// error, wait for its exit or its window, and stop it; and the X lookups the tests share.
#pragma once

#include "write_counts.h"
#include "x_server.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <thread>
#include <vector>

// Whether the tests (and so the program beside them) are built with the sanitizers, without
// optimisation: such a build reads events several times slower.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVAN_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ZELVAN_SANITIZED_BUILD)
constexpr bool sanitized_build = true;
#else
constexpr bool sanitized_build = false;
#endif

struct program_run {
  pid_t pid = -1;
  int stderr_fd = -1; // a memory file the child writes its standard error into
  int exited = 0;     // 1 once the child has exited on its own
  int exit_status = -1;
  int signal = 0; // the signal that ended it, if any
};

// A file of the build tree that the tests use (the program, a preloaded library, a client of
// theirs), by its path in the tree: under $ZELVAN_BUILD_DIR, which ctest sets.
std::string built_file(const std::string &path);
// The binary under test: $ZELVAN_BINARY, else the build tree's, else "zelvan" on the PATH.
std::string zelvan_binary();

// Starts zelvan with the arguments (not counting argv[0]) on the given display.
// Extra environment entries ("NAME=value") are added to the child's environment, in place
// of any that this process has under the same name.
// With stderr_fd, the child writes its standard error there instead of into the capture;
// with closed_stderr it starts with descriptor 2 closed.
constexpr int closed_stderr = -2;
int start_program(program_run *run, const std::string &display_name,
                  const std::vector<std::string> &args,
                  const std::vector<std::string> &environment = {}, int stderr_fd = -1);
// Starts path with the words (argv, words[0] included) and exactly the given environment
// entries. Its standard error, and with output_too its standard output, go to output_fd (a
// negative one: descriptor 2 closed);
// its standard input and other output are /dev/null; it inherits no other descriptor and
// runs in directory unless that is null. 1 with run->pid set, 0 when fork fails.
int start_process(program_run *run, const std::string &path, std::vector<std::string> words,
                  std::vector<std::string> environment, int output_fd, int output_too,
                  const char *directory);
// Waits up to timeout_ms for the child to exit; 1 when it has.
int wait_program(program_run *run, int timeout_ms);
// Kills the child if it still runs, reaps it and closes the capture.
void stop_program(program_run *run);
// Everything the child has written to standard error so far.
std::string program_stderr(const program_run *run);

// Runs zelvan to its exit (killing it after timeout_ms) and gives its standard error.
struct program_result {
  int exited = 0;
  int exit_status = -1;
  std::string stderr_text;
};
program_result run_program(const std::string &display_name, const std::vector<std::string> &args,
                           int timeout_ms = 10000);

// An X error handler that ignores every error: windows of other clients (a frame, a
// stopped zelvan's window) may go away while they are looked at. Put it in place around
// the requests with XSetErrorHandler; XSync before putting the previous one back when
// some of them have no reply, so that their errors come while it is in place.
int ignore_x_error(Display *display, XErrorEvent *error);

// Whether the window's WM_CLASS has the class res_class and, unless res_name is null, the
// name res_name.
bool has_class(Display *display, Window window, const char *res_name, const char *res_class);

// The class of the visual (TrueColor, PseudoColor...) as the server lists it; -1 when the
// server does not list it.
int visual_class(Display *display, Visual *visual);

// Waits until a top-level window whose WM_CLASS class is class_name is mapped on the
// default screen's root; None after timeout_ms. The connection's root event selection
// is changed while it waits.
Window wait_for_mapped_client(Display *display, const char *class_name, int timeout_ms);

// Calls predicate every few milliseconds until it returns true or timeout_ms pass;
// for state the server announces no event for (pixels drawn, a process still alive).
template <typename Predicate>
bool wait_until(Predicate predicate, int timeout_ms);

// A number from /proc/PID/status, such as "VmHWM" (kB) or "voluntary_ctxt_switches";
// -1 when the process or the field is not there.
long process_status(pid_t pid, const char *field);

template <typename Predicate>
bool wait_until(Predicate predicate, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (predicate()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Waits up to timeout_ms for an event the predicate accepts; other events stay queued.
bool wait_for_event(Display *display, XEvent *event,
                    Bool (*predicate)(Display *, XEvent *, XPointer), XPointer arg, int timeout_ms);
// Waits up to timeout_ms for the MapNotify of a window whose structure events the connection
// selects; other events stay queued.
bool wait_for_map(Display *display, Window window, int timeout_ms);

// After a program was stopped: waits until its window has been destroyed (the server
// notices a closed connection on its own time), so that a later wait_for_mapped_client
// does not find it; 0 after timeout_ms. Other queued events are left alone.
int wait_for_window_gone(Display *display, Window window, int timeout_ms);

// Sends a client message of the type to window, with first as its first datum and
// CurrentTime as its second, as window managers send WM_PROTOCOLS messages.
void send_client_message(Display *display, Window window, Atom type, long first);

// Pings the client of window as EWMH says a window manager does, and waits up to timeout_ms
// for the answer on the root: 1 when it came. The connection's selection on the root takes
// in SubstructureNotifyMask meanwhile.
int ping_answered(Display *display, Window window, int timeout_ms);

// How long a test waits for zelvan's window or first figure. Generous: both come within
// milliseconds, also under the sanitizers.
constexpr int start_ms = 10000;
// "At once": zelvan acts on input within a tenth of a second, also in the middle of a wait
// between figures. The bound leaves room for a loaded machine and the sanitizer build, and is
// far below the long delays the tests run with, so that what waits for the next figure fails.
constexpr int at_once_ms = 2000;

// The version line zelvan prints and takes as its title (one source, in tests/CMakeLists.txt).
constexpr char version_line[] = ZELVAN_VERSION_LINE;

// Presses and releases key with XTest, holding modifier (unless NoSymbol) around it.
void type_key(Display *display, KeySym modifier, KeySym key);

// The client window of that class in or below window (a window manager frames it), or None.
Window find_client_below(Display *display, Window window, const char *class_name);

// A window id as the tests hand it over, in hexadecimal with a leading 0x.
std::string hexadecimal(unsigned long value);

// Gives window the focus and the pointer once its client selects key presses, so that the
// keys XTest types reach it.
void take_focus(Display *display, Window window);

// What zelvan writes to its connection, counted by the preloaded write_shim into a file of
// the test's: open_write_counter makes the file and gives the environment entries that make
// a run count into it; read_write_counts reads the counts so far.
struct write_counter {
  std::string path;
  int fd = -1;
};
std::vector<std::string> open_write_counter(write_counter *counter);
write_counts read_write_counts(const write_counter &counter);
void close_write_counter(write_counter *counter);

// A pipe that nobody reads, already full: its write end, and its read end in *read_end.
int full_pipe(int *read_end);

// A suite on Server's display that runs one zelvan at a time in a window of its own and
// stops it after each test.
template <typename Server>
class zelvan_suite : public Server {
protected:
  program_run run;
  Window window = None;

  void TearDown() override { finish(); }

  // Starts zelvan (see start_program) and waits for its window.
  void start_zelvan(const std::vector<std::string> &args,
                    const std::vector<std::string> &environment = {}, int stderr_fd = -1) {
    ASSERT_TRUE(start_program(&run, this->display_name(), args, environment, stderr_fd));
    window = wait_for_mapped_client(this->display(), "Zelvan", start_ms);
    ASSERT_NE(window, None) << program_stderr(&run);
  }

  // Stops the run, if any, and waits until its window is gone.
  void finish() {
    if (run.pid > 0) stop_program(&run);
    if (run.stderr_fd >= 0) close(run.stderr_fd);
    run = program_run();
    EXPECT_TRUE(wait_for_window_gone(this->display(), window, 5000));
    window = None;
  }

  Atom atom(const std::string &name) { return XInternAtom(this->display(), name.c_str(), False); }

  // Waits until the program has written text, or has ended.
  bool stderr_shows(const std::string &text, int timeout_ms = 5000) {
    auto shown = [&] { return program_stderr(&run).find(text) != std::string::npos; };
    wait_until([&] { return shown() || wait_program(&run, 0); }, timeout_ms);
    return shown();
  }

  bool still_running() { return !wait_program(&run, 0); }
};
