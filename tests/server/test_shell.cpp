// The shell's operations called in process against a private server: the virtual-root lookup,
// the X error handler and its reports, and the map predicate.
#include "x_server.h"

#include "capture.h"
#include "program.h"

#include "desktop/desktop.h"
#include "shell/shell.h"
#include "xlib/xlib.h"

#include <X11/Xatom.h>
#include <X11/Xmu/Error.h>
#include <X11/Xproto.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// ---- Virtual root -----------------------------------------------------------------------

class virtual_root : public server_two_screens {
protected:
  // The atoms, as start-up interns them.
  static void SetUpTestSuite() {
    server_two_screens::SetUpTestSuite();
    if (display()) intern_atoms(display());
  }
  // Looks up the other screen first, so that the cache cannot answer.
  static Window fresh_lookup(int screen_number) {
    find_virtual_root(ScreenOfDisplay(display(), 1 - screen_number));
    return find_virtual_root(ScreenOfDisplay(display(), screen_number));
  }
};

TEST_F(virtual_root, cache_answers_the_same_screen_without_a_request) {
  Display *d = display();
  Screen *first = ScreenOfDisplay(d, 0), *second = ScreenOfDisplay(d, 1);
  EXPECT_EQ(find_virtual_root(second), RootWindow(d, 1));
  unsigned long before = XNextRequest(d);
  EXPECT_EQ(find_virtual_root(second), RootWindow(d, 1));
  EXPECT_EQ(XNextRequest(d), before);

  // Another screen replaces the entry, and the first screen is looked up again.
  EXPECT_EQ(find_virtual_root(first), RootWindow(d, 0));
  EXPECT_GT(XNextRequest(d), before);
  before = XNextRequest(d);
  EXPECT_EQ(find_virtual_root(first), RootWindow(d, 0));
  EXPECT_EQ(XNextRequest(d), before);
  EXPECT_EQ(find_virtual_root(second), RootWindow(d, 1));
  EXPECT_GT(XNextRequest(d), before);
}

struct mark {
  Atom type;
  int format;
  int item_count;
};

struct vroot_case {
  const char *name;
  std::vector<mark> marks; // one child of the root each, bottom first
  int winner;              // index of the child whose id is found, -1 for the real root
};

TEST_F(virtual_root, takes_the_first_child_holding_a_window) {
  Display *d = display();
  const vroot_case cases[] = {
      {"none", {}, -1},
      {"window", {{XA_WINDOW, 32, 1}}, 0},
      {"cardinal", {{XA_CARDINAL, 32, 1}}, -1},
      {"empty window", {{XA_WINDOW, 32, 0}}, -1},
      {"cardinal then window", {{XA_CARDINAL, 32, 1}, {XA_WINDOW, 32, 1}}, 1},
      {"empty then window", {{XA_WINDOW, 32, 0}, {XA_WINDOW, 32, 1}}, 1},
      {"two windows", {{XA_WINDOW, 32, 1}, {XA_WINDOW, 32, 1}}, 0},
  };
  Window root = RootWindow(d, 0);
  Atom vroot_atom = XInternAtom(d, "__SWM_VROOT", False);
  for (const vroot_case &c : cases) {
    std::vector<Window> children;
    for (const mark &m : c.marks) {
      Window child = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
      // Each child names itself, so the winner is known by its id.
      long value = static_cast<long>(child);
      XChangeProperty(d, child, vroot_atom, m.type, m.format, PropModeReplace,
                      reinterpret_cast<unsigned char *>(&value), m.item_count);
      XMapWindow(d, child);
      children.push_back(child);
    }
    XSync(d, False);
    const Window expected = c.winner < 0 ? root : children[static_cast<size_t>(c.winner)];
    EXPECT_EQ(fresh_lookup(0), expected) << c.name;
    for (Window w : children)
      XDestroyWindow(d, w);
    XSync(d, False);
  }
}

// Any client can set these properties to anything: a window that is gone, none, a pixmap, a
// window that cannot be drawn in, one that is not mapped (where nobody would see the figures)
// or one of another screen is passed over.
TEST_F(virtual_root, names_only_usable_windows) {
  Display *d = display();
  Window root = RootWindow(d, 0);
  XSetErrorHandler(on_x_error);
  const Atom vroot_atom = XInternAtom(d, "__SWM_VROOT", False);
  const Atom roots_atom = XInternAtom(d, "_NET_VIRTUAL_ROOTS", False);
  Window gone = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(d, gone);
  const Window usable = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
  const Window also_usable = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
  XMapWindow(d, usable);
  XMapWindow(d, also_usable);
  const Window input_only =
      XCreateWindow(d, root, 0, 0, 10, 10, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
  const Window other_screen = XCreateSimpleWindow(d, RootWindow(d, 1), 0, 0, 10, 10, 0, 0, 0);
  XMapWindow(d, input_only);
  XMapWindow(d, other_screen);
  const Window unusable[] = {
      gone,
      None,
      XCreatePixmap(d, root, 4, 4, static_cast<unsigned>(DefaultDepth(d, 0))),
      input_only,
      other_screen,
      XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0),
  };
  auto set_windows = [&](Window window, Atom property, std::vector<Window> windows) {
    std::vector<long> values(windows.begin(), windows.end());
    XChangeProperty(d, window, property, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(values.data()),
                    static_cast<int>(values.size()));
  };
  for (Window bad : unusable) {
    SCOPED_TRACE(bad);
    XDeleteProperty(d, root, roots_atom);
    // A marked child naming an unusable window, then one naming a usable one.
    Window first = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    Window second = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    set_windows(first, vroot_atom, {bad});
    XSync(d, False);
    EXPECT_EQ(fresh_lookup(0), root);
    set_windows(second, vroot_atom, {usable});
    XSync(d, False);
    EXPECT_EQ(fresh_lookup(0), usable);
    XDestroyWindow(d, first);
    XDestroyWindow(d, second);
    // The root's list of virtual roots: its first usable window.
    set_windows(root, roots_atom, {bad});
    XSync(d, False);
    EXPECT_EQ(fresh_lookup(0), root);
    set_windows(root, roots_atom, {bad, also_usable, usable});
    XSync(d, False);
    EXPECT_EQ(fresh_lookup(0), also_usable);
  }
  // A marked child comes before the list.
  Window marked = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  set_windows(marked, vroot_atom, {usable});
  XSync(d, False);
  EXPECT_EQ(fresh_lookup(0), usable);
  XDestroyWindow(d, marked);
  XDeleteProperty(d, root, roots_atom);
  XSync(d, False);
  XSetErrorHandler(nullptr);
}

// ---- X error handler --------------------------------------------------------------------

class x_error : public server_24 {};

TEST_F(x_error, error_the_describer_calls_nonfatal_is_reported_and_survived) {
  // The standard describer calls every error fatal except BadImplementation.
  if (!app_name) app_name = "zelvan";
  XErrorEvent error{};
  error.type = 0;
  error.display = display();
  error.error_code = BadImplementation;
  error.request_code = X_GetWindowAttributes;
  error.resourceid = DefaultRootWindow(display());
  error.serial = XNextRequest(display()) - 1;

  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  ASSERT_EQ(XmuPrintDefaultErrorMessage(display(), &error, stream), 0);
  fclose(stream);
  const std::string description(buffer, size);
  free(buffer);

  int result = -1;
  const std::string printed = stderr_of([&] { result = on_x_error(display(), &error); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(printed,
            "\nX error in " + std::string(app_name) + ":\n" + description + " (nonfatal.)\n");
}

// The report of a fatal X error, in process, into a full pipe: written or not, the end comes.
TEST_F(server_24, a_fatal_error_report_into_a_full_pipe_does_not_hold_up_the_end) {
  if (!app_name) app_name = "zelvan";
  int read_end = -1;
  const int write_end = full_pipe(&read_end);
  ASSERT_GE(write_end, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(write_end, 2);
    XErrorEvent error{};
    error.display = display();
    error.error_code = BadMatch;
    error.request_code = 70; // PolyFillRectangle
    on_x_error(display(), &error);
    _exit(0);
  }
  program_run run;
  run.pid = child;
  EXPECT_TRUE(wait_program(&run, at_once_ms)) << "the report waits for room in the pipe";
  stop_program(&run);
  EXPECT_EQ(run.exit_status, 255);
  close(write_end);
  close(read_end);
}

// The trap notes only the errors of the kinds it was given; any other still reaches the
// handler, which reports it (and ends the program for one it calls fatal).
TEST_F(x_error, the_trap_notes_only_the_kinds_it_is_given) {
  if (!app_name) app_name = "zelvan";
  Display *d = display();
  // An atom number far beyond those the server has handed out: BadAtom.
  const Atom unnamed = 0x7fffff;
  // The child of the death test has a connection of its own: one shared with this process
  // would lose track of its requests.
  EXPECT_EXIT(
      {
        Display *own = XOpenDisplay(display_name().c_str());
        XSetErrorHandler(on_x_error);
        trap_x_errors(1ul << BadWindow);
        char *name = XGetAtomName(own, unnamed);
        if (name) XFree(name);
        untrap_x_errors();
        _exit(0);
      },
      testing::ExitedWithCode(255), "BadAtom");
  trap_x_errors(1ul << BadAtom);
  char *name = XGetAtomName(d, unnamed);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(untrap_x_errors(), 1);

  // Traps nest: an error goes to the innermost trap of its kind, and the handler of before
  // them all comes back only once the outermost ends.
  const XErrorHandler before = XSetErrorHandler(on_x_error);
  trap_x_errors(1ul << BadAtom);
  trap_x_errors(1ul << BadWindow);
  name = XGetAtomName(d, unnamed);
  EXPECT_EQ(untrap_x_errors(), 0) << "the inner trap took an error of another kind";
  XWindowAttributes attributes;
  trap_x_errors(1ul << BadWindow);
  EXPECT_FALSE(XGetWindowAttributes(d, 0x7fffff, &attributes));
  EXPECT_EQ(untrap_x_errors(), 1);
  EXPECT_EQ(untrap_x_errors(), 1) << "the outer trap missed the error of its kind";
  EXPECT_EQ(XSetErrorHandler(before), on_x_error);
}

// ---- Map predicate ----------------------------------------------------------------------

class map_wait : public server_24 {};

TEST_F(map_wait, takes_only_the_map_of_the_window_waited_for) {
  Display *d = display();
  Window root = DefaultRootWindow(d);
  Window other = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
  Window awaited = XCreateSimpleWindow(d, root, 20, 0, 10, 10, 0, 0, 0);
  XSelectInput(d, other, StructureNotifyMask);
  XSelectInput(d, awaited, StructureNotifyMask);
  XMapWindow(d, other);
  XMapWindow(d, awaited);
  XEvent event;
  XIfEvent(d, &event, is_map_notify_of, reinterpret_cast<XPointer>(awaited));
  EXPECT_EQ(event.type, MapNotify);
  EXPECT_EQ(event.xmap.window, awaited);
  // The other window's map stays queued.
  EXPECT_TRUE(XCheckTypedWindowEvent(d, other, MapNotify, &event));

  XEvent unmap{};
  unmap.type = UnmapNotify;
  unmap.xany.window = awaited;
  EXPECT_FALSE(is_map_notify_of(d, &unmap, reinterpret_cast<XPointer>(awaited)));
  XDestroyWindow(d, other);
  XDestroyWindow(d, awaited);
  XSync(d, True); // drops the destroy notices of the two windows
}

} // namespace
