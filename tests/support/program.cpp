// Child-process handling for the end-to-end tests of the zelvan binary.
#include "program.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <X11/extensions/XTest.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

std::string built_file(const std::string &path) {
  // A variable that is set but empty counts as unset; the path is then left relative to the
  // working directory.
  const char *build = getenv("ZELVAN_BUILD_DIR");
  return build && *build ? std::string(build) + "/" + path : path;
}

std::string zelvan_binary() {
  const char *path = getenv("ZELVAN_BINARY");
  if (path && *path) return path;
  const char *build = getenv("ZELVAN_BUILD_DIR");
  return build && *build ? built_file("zelvan") : "zelvan";
}

namespace {

// The value of NAME in the entries, else in this process's environment; empty if unset.
std::string setting_of(const std::vector<std::string> &settings, const std::string &name) {
  // The comparison takes in the '=', so LD_PRELOAD does not match an entry for a longer name that
  // begins the same way. The first match wins.
  for (const std::string &setting : settings)
    if (setting.compare(0, name.size() + 1, name + "=") == 0)
      return setting.substr(name.size() + 1);
  const char *value = getenv(name.c_str());
  return value ? value : "";
}

void replace_setting(std::vector<std::string> *settings, const std::string &name,
                     const std::string &value) {
  // Rewrites the first entry of that name where it stands and appends one only if there is none,
  // so the child does not get a second value for the name.
  for (std::string &setting : *settings)
    if (setting.compare(0, name.size() + 1, name + "=") == 0) {
      setting = name;
      setting += "=" + value;
      return;
    }
  settings->push_back(name);
  settings->back() += "=" + value;
}

// Built only with LeakSanitizer.
const char *leak_check_shim() {
  // Static, so the pointer returned stays valid; the build directory is therefore read at the
  // first call only. Whether the library is there is looked up at each call.
  static const std::string shim = built_file("tests/libleak_check_shim.so");
  return access(shim.c_str(), R_OK) == 0 ? shim.c_str() : nullptr;
}

// In a build with LeakSanitizer the child gets the shim that checks for leaks on SIGTERM.
void add_leak_check(std::vector<std::string> *settings) {
  const char *shim = leak_check_shim();
  if (!shim) return;
  // Taken from the test's entries or else from this process, so a library preloaded already is
  // kept: a.so becomes a.so, a colon and the shim's path.
  std::string preload = setting_of(*settings, "LD_PRELOAD");
  replace_setting(settings, "LD_PRELOAD", preload.empty() ? shim : preload + ":" + shim);
  // Preloaded libraries come before the sanitizers' runtime, which would refuse to start.
  replace_setting(settings, "ASAN_OPTIONS",
                  setting_of(*settings, "ASAN_OPTIONS") + ":verify_asan_link_order=0");
}

} // namespace

// Gives 0 when the capture cannot be made or the fork fails. A binary that cannot be run still
// gives 1 and shows up later as exit status 127.
int start_program(program_run *run, const std::string &display_name,
                  const std::vector<std::string> &args, const std::vector<std::string> &environment,
                  int stderr_fd) {
  *run = program_run();
  // Only -1 asks for the capture. Another negative value, such as closed_stderr, goes on to
  // start_process, which then closes descriptor 2.
  if (stderr_fd == -1) {
    // A memory file takes any amount of output without a reader, where a pipe could fill up and
    // block the child. Close-on-exec does not hinder the child, as the copy that dup2 makes does
    // not have the flag.
    run->stderr_fd = memfd_create("zelvan-stderr", MFD_CLOEXEC);
    if (run->stderr_fd < 0) return 0;
  }
  const int child_stderr = stderr_fd == -1 ? run->stderr_fd : stderr_fd;
  std::string binary = zelvan_binary();
  std::vector<std::string> words = {binary};
  words.insert(words.end(), args.begin(), args.end());
  // DISPLAY and the given entries replace what this process has under their names.
  std::vector<std::string> settings = {"DISPLAY=" + display_name};
  settings.insert(settings.end(), environment.begin(), environment.end());
  // Has to follow the insertion of the test's entries: it extends an LD_PRELOAD among them, which
  // would otherwise stand beside a second one.
  add_leak_check(&settings);
  // Compares up to and including the '=' of the setting: DISPLAY=:5 compares 8 characters, so an
  // inherited DISPLAY=:0 is dropped and a longer name stays. Each setting must therefore have its
  // '='.
  auto is_set_here = [&](const char *entry) {
    return std::any_of(settings.begin(), settings.end(), [&](const std::string &setting) {
      return strncmp(entry, setting.c_str(), setting.find('=') + 1) == 0;
    });
  };
  std::vector<std::string> env_words;
  for (char **e = environ; *e; e++)
    if (!is_set_here(*e)) env_words.push_back(*e);
  env_words.insert(env_words.end(), settings.begin(), settings.end());

  return start_process(run, binary, words, env_words, child_stderr, 0, nullptr);
}

int start_process(program_run *run, const std::string &path, std::vector<std::string> words,
                  std::vector<std::string> environment, int output_fd, int output_too,
                  const char *directory) {
  // Built before the fork, so that the child has only system calls left to make: allocating there
  // could hang on a lock that another thread of the test held. The pointers lead into words and
  // environment, which must not change until execve.
  std::vector<char *> argv, envp;
  for (auto &w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  for (auto &w : environment)
    envp.push_back(w.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      // Standard output is set before descriptor 2, and both before close_range, which closes the
      // originals of output_fd and null_fd. The copies at 0 to 2 stay.
      dup2(output_too && output_fd >= 0 ? output_fd : null_fd, 1);
    }
    if (output_fd >= 0)
      dup2(output_fd, 2);
    else
      close(2);
    // Nothing of the test's own (its X connection, the other end of a pipe) goes along.
    close_range(3, ~0U, 0);
    // The change of directory touches the child alone. It comes first, so a relative path is
    // looked up from the new directory.
    if (!directory || chdir(directory) == 0) execve(path.c_str(), argv.data(), envp.data());
    // Not exit, which would run the test's own exit handlers and write out its buffered output a
    // second time. The parent sees a failed chdir or execve only as this status.
    _exit(127);
  }
  run->pid = pid;
  return 1;
}

namespace {

void record_status(program_run *run, int status) {
  // Set for a death by signal too: exit_status then stays -1 and signal tells the two apart, as
  // run_program does.
  run->exited = 1;
  if (WIFEXITED(status)) run->exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run->signal = WTERMSIG(status);
}

} // namespace

int wait_program(program_run *run, int timeout_ms) {
  // A child can be reaped only once, so later calls answer from the record. With timeout_ms 0 this
  // is a single look, which the suite uses to ask whether the program still runs.
  if (run->exited) return 1;
  // A pid of -1 would make waitpid take any child of the test.
  if (run->pid <= 0) return 0;
  bool done = wait_until(
      [&] {
        int status = 0;
        pid_t r = waitpid(run->pid, &status, WNOHANG);
        if (r == run->pid) {
          record_status(run, status);
          return true;
        }
        return false;
      },
      timeout_ms);
  return done ? 1 : 0;
}

void stop_program(program_run *run) {
  // A child with the leak-check shim reports its leaks on SIGTERM and ends.
  if (run->pid > 0 && !run->exited && leak_check_shim()) {
    kill(run->pid, SIGTERM);
    // Leaks make the shim exit with a status of its own instead of dying by SIGTERM, so any other
    // end is reported with what was written. A run that is still there after the 10 seconds goes
    // on to SIGKILL below.
    if (wait_program(run, 10000) && run->signal != SIGTERM)
      ADD_FAILURE() << "the run ended with status " << run->exit_status << ", not by SIGTERM:\n"
                    << program_stderr(run);
  }
  if (run->pid > 0 && !run->exited) {
    kill(run->pid, SIGKILL);
    int status = 0;
    // Can wait without a limit, since no process can catch or ignore SIGKILL.
    if (waitpid(run->pid, &status, 0) == run->pid) record_status(run, status);
    // Written over whatever was recorded, so a run that had to be killed here does not count as
    // exited in run_program.
    run->signal = SIGKILL;
  }
  // Makes a second call do nothing, and keeps a signal from going to a process that got the same
  // number later.
  run->pid = -1;
}

std::string program_stderr(const program_run *run) {
  std::string text;
  if (run->stderr_fd < 0) return text;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    // The child shares the file offset of this descriptor, so a plain read would move the place
    // where it writes next. With an offset of its own each call can start from the beginning, also
    // while the child runs.
    ssize_t n = pread(run->stderr_fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  return text;
}

program_result run_program(const std::string &display_name, const std::vector<std::string> &args,
                           int timeout_ms) {
  program_result result;
  program_run run;
  if (!start_program(&run, display_name, args)) return result;
  wait_program(&run, timeout_ms);
  // Called whether or not the wait succeeded: an ended run is left as it is, one out of time is
  // killed. The capture is read only after this, when nothing more can be written.
  stop_program(&run);
  result.exited = run.signal == 0 && run.exited;
  result.exit_status = run.exit_status;
  result.stderr_text = program_stderr(&run);
  close(run.stderr_fd);
  return result;
}

int ignore_x_error(Display *, XErrorEvent *) {
  // Xlib does not use the value; it is enough to return, where the default handler would exit.
  return 0;
}

bool has_class(Display *display, Window window, const char *res_name, const char *res_class) {
  XClassHint hint = {nullptr, nullptr};
  if (!XGetClassHint(display, window, &hint)) return false;
  // Worked out before the strings are freed, as XGetClassHint allocates both for the caller.
  bool match = hint.res_class && strcmp(hint.res_class, res_class) == 0 &&
               (!res_name || (hint.res_name && strcmp(hint.res_name, res_name) == 0));
  XFree(hint.res_name);
  XFree(hint.res_class);
  return match;
}

int visual_class(Display *display, Visual *visual) {
  XVisualInfo wanted;
  // VisualIDMask makes this the only field of the template that counts. Ids are unique on a
  // server, so the first entry is the match.
  wanted.visualid = XVisualIDFromVisual(visual);
  int count = 0;
  XVisualInfo *list = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
  int result = list ? list[0].c_class : -1;
  if (list) XFree(list);
  return result;
}

namespace {

// A mapped child of the root with that class, or None.
Window find_mapped_client(Display *display, Window root, const char *class_name) {
  Window parent, *children = nullptr, found = None;
  unsigned int count = 0;
  // Looks at direct children only: a client inside a window manager's frame takes
  // find_client_below. Children may go away during the loop, so the caller must have
  // ignore_x_error in place.
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return None;
  for (unsigned int i = 0; i < count && found == None; i++) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && has_class(display, children[i], nullptr, class_name))
      found = children[i];
  }
  XFree(children);
  return found;
}

} // namespace

Window wait_for_mapped_client(Display *display, const char *class_name, int timeout_ms) {
  Window root = DefaultRootWindow(display);
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  // Selected before the look at the tree: a window mapped earlier is found there, one mapped later
  // announces itself. The other way round, one mapped in between would be missed.
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  Window found = find_mapped_client(display, root, class_name);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (found == None) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    // Events that Xlib has read already no longer make the connection readable, so polling with
    // some in the queue could sleep through them.
    if (!XPending(display)) {
      pollfd p = {ConnectionNumber(display), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left));
    }
    while (XPending(display)) {
      XEvent event;
      // Takes every event off the queue, whatever its type or window, so a test must not count on
      // events queued before the call.
      XNextEvent(display, &event);
      if (event.type == MapNotify && has_class(display, event.xmap.window, nullptr, class_name))
        found = event.xmap.window;
    }
  }
  // Clears this connection's whole selection on the root, also one made before the call.
  XSelectInput(display, root, NoEventMask);
  XSync(display, False);
  XSetErrorHandler(previous);
  return found;
}

long process_status(pid_t pid, const char *field) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE *file = fopen(path.c_str(), "r");
  if (!file) return -1;
  const size_t length = strlen(field);
  char line[256];
  long value = -1;
  while (fgets(line, sizeof line, file))
    if (strncmp(line, field, length) == 0 && line[length] == ':') {
      // Skips the blanks and stops at a unit: a line with 5120 kB gives 5120. The colon tested
      // above keeps a field from matching a longer name that it begins.
      value = strtol(line + length + 1, nullptr, 10);
      break;
    }
  fclose(file);
  return value;
}

namespace {

// NOLINTNEXTLINE(readability-non-const-parameter): the type of XCheckIfEvent's predicates
Bool is_destroy_of(Display *, XEvent *event, XPointer arg) {
  // Like the other predicates here it only compares fields: XCheckIfEvent must not be given one
  // that calls Xlib functions.
  return event->type == DestroyNotify &&
         event->xdestroywindow.window == *reinterpret_cast<Window *>(arg);
}

// NOLINTNEXTLINE(readability-non-const-parameter): as above
Bool is_map_of(Display *, XEvent *event, XPointer arg) {
  return event->type == MapNotify && event->xmap.window == *reinterpret_cast<Window *>(arg);
}

} // namespace

bool wait_for_event(Display *display, XEvent *event,
                    Bool (*predicate)(Display *, XEvent *, XPointer), XPointer arg,
                    int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Comes before the look at the clock, so an event that arrives during the last poll still
    // counts, and timeout_ms 0 means one check. It also sends the buffered requests, without which
    // the poll could wait for an answer to something never sent.
    if (XCheckIfEvent(display, event, predicate, arg)) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd p = {ConnectionNumber(display), POLLIN, 0};
    // Wakes for any traffic, not just the event wanted, so the loop works out the time left anew
    // each round.
    poll(&p, 1, static_cast<int>(left));
  }
}

bool wait_for_map(Display *display, Window window, int timeout_ms) {
  XEvent event;
  return wait_for_event(display, &event, is_map_of, reinterpret_cast<XPointer>(&window),
                        timeout_ms);
}

int wait_for_window_gone(Display *display, Window window, int timeout_ms) {
  // Lets a suite finish a test that never got a window.
  if (window == None) return 1;
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  XSelectInput(display, window, StructureNotifyMask);
  XWindowAttributes attributes;
  // Once the selection is in place, a window that still exists will announce its end.
  int gone = !XGetWindowAttributes(display, window, &attributes);
  XEvent event;
  if (!gone)
    gone = wait_for_event(display, &event, is_destroy_of, reinterpret_cast<XPointer>(&window),
                          timeout_ms);
  // No XSync is needed: the reply to XGetWindowAttributes has already brought in an error of the
  // selection before it.
  XSetErrorHandler(previous);
  return gone;
}

void send_client_message(Display *display, Window window, Atom type, long first) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = type;
  // With format 32 Xlib takes the data as longs, also where a long has 64 bits.
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask the event goes to the client that created the window, whatever it selects.
  // It stays in the output buffer until something flushes it.
  XSendEvent(display, window, False, NoEventMask, &event);
}

namespace {

// NOLINTNEXTLINE(readability-non-const-parameter): the type of XCheckIfEvent's predicates
Bool is_ping_answer(Display *, XEvent *event, XPointer arg) {
  const XEvent *ping = reinterpret_cast<const XEvent *>(arg);
  // The answer is the ping itself sent back with its window changed to the root, so all else must
  // be equal. The third datum, the window pinged, rules out an answer from another client.
  return event->type == ClientMessage &&
         event->xclient.window == DefaultRootWindow(event->xany.display) &&
         event->xclient.message_type == ping->xclient.message_type &&
         event->xclient.data.l[0] == ping->xclient.data.l[0] &&
         event->xclient.data.l[1] == ping->xclient.data.l[1] &&
         event->xclient.data.l[2] == ping->xclient.data.l[2];
}

} // namespace

int ping_answered(Display *display, Window window, int timeout_ms) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  // XSelectInput replaces the mask instead of adding to it, so the present one is fetched, widened
  // for the wait and put back at the end.
  XGetWindowAttributes(display, root, &attributes);
  XSelectInput(display, root, attributes.your_event_mask | SubstructureNotifyMask);
  XEvent ping = {};
  ping.xclient.type = ClientMessage;
  ping.xclient.window = window;
  ping.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  ping.xclient.format = 32;
  ping.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "_NET_WM_PING", False));
  // A time stamp of the manager's, which the answer must carry back.
  ping.xclient.data.l[1] = 20261225;
  ping.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display, window, False, NoEventMask, &ping);
  XFlush(display);
  XEvent answer;
  const bool answered = wait_until(
      [&] {
        // The round trip brings in what the server has sent so far; events that are not the answer
        // stay queued.
        XSync(display, False);
        return XCheckIfEvent(display, &answer, is_ping_answer, reinterpret_cast<XPointer>(&ping));
      },
      timeout_ms);
  XSelectInput(display, root, attributes.your_event_mask);
  XSync(display, False);
  return answered;
}

void type_key(Display *display, KeySym modifier, KeySym key) {
  // A modifier without a key on this keyboard also gives 0, and the key is then typed alone. The
  // events go to whatever has the focus, so take_focus comes first.
  const KeyCode held = modifier == NoSymbol ? 0 : XKeysymToKeycode(display, modifier);
  const KeyCode code = XKeysymToKeycode(display, key);
  if (held) XTestFakeKeyEvent(display, held, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (held) XTestFakeKeyEvent(display, held, False, CurrentTime);
  XFlush(display);
}

Window find_client_below(Display *display, Window window, const char *class_name) {
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  Window found = None;
  if (has_class(display, window, nullptr, class_name)) {
    found = window;
  } else {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count))
      for (unsigned int i = 0; i < count && found == None; i++)
        found = find_client_below(display, children[i], class_name);
    if (children) XFree(children);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  return found;
}

std::vector<std::string> open_write_counter(write_counter *counter) {
  char path[] = "/tmp/zelvan-writes-XXXXXX";
  // Writes the name it chose over the X's, hence the array and the copy taken afterwards. The file
  // stays open for read_write_counts until close_write_counter closes and removes it.
  counter->fd = mkstemp(path);
  counter->path = path;
  return {"LD_PRELOAD=" + built_file("tests/libwrite_shim.so"),
          "ZELVAN_WRITE_COUNTER=" + counter->path};
}

write_counts read_write_counts(const write_counter &counter) {
  write_counts counts = {};
  // Reads from offset 0 without moving the file offset, so it can be called again as the counts
  // grow. Anything short of the whole structure fails the test, but the function still returns.
  EXPECT_EQ(pread(counter.fd, &counts, sizeof counts, 0), static_cast<ssize_t>(sizeof counts))
      << "the counts are not there yet";
  return counts;
}

void close_write_counter(write_counter *counter) {
  if (counter->fd >= 0) close(counter->fd);
  if (!counter->path.empty()) unlink(counter->path.c_str());
  // Reset so that a second call neither closes a descriptor reused since nor removes a file.
  counter->fd = -1;
  counter->path.clear();
}

int full_pipe(int *read_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  // Without this the write that finds the pipe full would hang the test; now it fails and ends the
  // loop. A pipe of 65536 bytes takes 16 blocks.
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const char block[4096] = {};
  while (write(fds[1], block, sizeof block) > 0) {
  }
  // Blocking again, as the flag belongs to the open pipe end and a child given it would inherit
  // it. The caller owns both ends and must keep the read end open, or a writer gets a broken pipe
  // instead of a wait.
  fcntl(fds[1], F_SETFL, 0);
  *read_end = fds[0];
  return fds[1];
}

std::string hexadecimal(unsigned long value) {
  char text[32];
  snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

void take_focus(Display *display, Window window) {
  // The window is mapped before zelvan selects its input.
  EXPECT_TRUE(wait_until(
      [&] {
        XWindowAttributes attributes;
        // all_event_masks joins the selections of all clients, so zelvan's shows up on the test's
        // own connection.
        return XGetWindowAttributes(display, window, &attributes) &&
               (attributes.all_event_masks & KeyPressMask);
      },
      start_ms));
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  XWarpPointer(display, None, window, 0, 0, 0, 0, 20, 20);
  // Both requests are carried out by the server before this returns, so keys typed afterwards find
  // the new focus.
  XSync(display, False);
}
