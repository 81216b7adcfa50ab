// The shell's start-up operations called in-process: the merged tables, the version line,
// the option list, the virtual-root lookup, the X error handler and the map predicate.
#include "x_server.h"

#include "capture.h"

#include "shell/shell.h"

#include <X11/Xatom.h>
#include <X11/Xmu/Error.h>
#include <X11/Xproto.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The tables are built once per process and kept, as in the program.
void merge_once() {
  static int merged = 0;
  if (!merged) merge_option_tables();
  merged = 1;
}

std::string option_list_text(const XrmOptionDescRec *options, int count) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  print_option_list(stream, options, count);
  fclose(stream);
  std::string result(buffer, size);
  free(buffer);
  return result;
}

TEST(merged_tables, shell_entries_then_hack_entries) {
  merge_once();
  struct entry {
    const char *option, *specifier;
    XrmOptionKind kind;
    const char *value;
  };
  const entry expected[] = {
      {"-root", ".root", XrmoptionNoArg, "True"},
      {"-window", ".root", XrmoptionNoArg, "False"},
      {"-mono", ".mono", XrmoptionNoArg, "True"},
      {"-install", ".installColormap", XrmoptionNoArg, "True"},
      {"-noinstall", ".installColormap", XrmoptionNoArg, "False"},
      {"-visual", ".visualID", XrmoptionSepArg, nullptr},
      {"-window-id", ".windowID", XrmoptionSepArg, nullptr},
      {"-delay", ".delay", XrmoptionSepArg, nullptr},
  };
  ASSERT_EQ(merged_option_count, 8);
  for (int i = 0; i < merged_option_count; i++) {
    const XrmOptionDescRec &got = merged_options[i];
    EXPECT_STREQ(got.option, expected[i].option);
    EXPECT_STREQ(got.specifier, expected[i].specifier);
    EXPECT_EQ(got.argKind, expected[i].kind);
    if (expected[i].value) {
      EXPECT_STREQ(got.value, expected[i].value);
    }
  }
  EXPECT_EQ(merged_options[merged_option_count].option, nullptr);
}

TEST(merged_tables, dot_lines_get_the_class_prefix) {
  merge_once();
  const std::vector<std::string> expected = {
      "Zelvan.root:\t\tfalse",       "*geometry:\t\t600x480",     "*mono:\t\tfalse",
      "*installColormap:\tfalse",    "*visualID:\t\tdefault",     "*windowID:\t\t",
      "Zelvan.background:\t\tblack", "Zelvan.foreground:\t\tred", "*delay:\t\t5",
  };
  std::vector<std::string> got;
  for (char **line = merged_defaults; *line; line++)
    got.push_back(*line);
  EXPECT_EQ(got, expected);
}

TEST(version_line, names_version_and_date) {
  char line[256];
  format_version_line(line, sizeof line);
  EXPECT_STREQ(line, "Zelvan: from the Vesperine 3.08 distribution (15-Mar-99.)");
  char small[7];
  format_version_line(small, sizeof small);
  EXPECT_STREQ(small, "Zelvan");
}

TEST(option_list, program_options_break_once_before_visual) {
  merge_once();
  EXPECT_EQ(option_list_text(merged_options, merged_option_count),
            "Options include: -root, -window, -mono, -install, -noinstall, "
            "\n\t\t -visual <arg>, -window-id <arg>, -delay <arg>.\n");
}

TEST(option_list, wraps_when_the_counter_would_reach_78) {
  // Widths are the text plus 2, or plus 8 with an argument; the counter starts at 18.
  const std::string fits(57, 'a'), reaches(58, 'b'), with_arg(52, 'c');
  const XrmOptionDescRec short_table[] = {
      {option_text("-a"), option_text(".a"), XrmoptionNoArg, option_text("1")},
      {option_text("-b"), option_text(".b"), XrmoptionSepArg, nullptr}};
  const XrmOptionDescRec fits_table[] = {
      {option_text(fits.c_str()), option_text(".f"), XrmoptionNoArg, nullptr}};
  const XrmOptionDescRec reaches_table[] = {
      {option_text(reaches.c_str()), option_text(".r"), XrmoptionNoArg, nullptr}};
  const XrmOptionDescRec arg_table[] = {
      {option_text(with_arg.c_str()), option_text(".c"), XrmoptionSepArg, nullptr}};
  struct list_case {
    const XrmOptionDescRec *options;
    int count;
    std::string expected;
  };
  const list_case cases[] = {
      {short_table, 2, "Options include: -a, -b <arg>.\n"},
      {short_table, 0, "Options include: .\n"},
      {fits_table, 1, "Options include: " + fits + ".\n"},
      {reaches_table, 1, "Options include: \n\t\t " + reaches + ".\n"},
      {arg_table, 1, "Options include: \n\t\t " + with_arg + " <arg>.\n"},
  };
  for (const list_case &c : cases)
    EXPECT_EQ(option_list_text(c.options, c.count), c.expected) << c.expected;
}

// The code reads the defaults it needs (the window's size, the delay) from the default lines.
TEST(default_lines, give_the_numbers_of_their_values) {
  const struct {
    const char *line;
    int nth, number;
  } cases[] = {
      {"*geometry:\t\t600x480", 0, 600}, {"*geometry:\t\t600x480", 1, 480},
      {"*geometry:\t\t600x480", 2, -1},  {"*delay:\t\t5", 0, 5},
      {"*delay:\t\t12", 0, 12},          {"x9:\t7", 0, 7},
      {"*windowID:\t\t", 0, -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(default_line_number(c.line, c.nth), c.number) << c.line << " " << c.nth;
}

// ---- Virtual root -----------------------------------------------------------------------

class virtual_root : public server_two_screens {
protected:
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

// No server here offers a default visual of 2 cells or fewer, so the rule is tried on its own.
TEST(mono_mode, forced_by_two_cells_or_fewer) {
  struct {
    int mono, cells, expected;
  } cases[] = {{0, 1, 1}, {0, 2, 1}, {0, 3, 0}, {0, 256, 0}, {1, 256, 1}, {1, 2, 1}};
  for (const auto &c : cases)
    EXPECT_EQ(mono_mode_for(c.mono, c.cells), c.expected) << c.mono << " " << c.cells;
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
