// End-to-end start-up of the real binary: the usage text, the three kinds of output window,
// the virtual-root lookup, the X error report and the dontClearRoot resource.
#include "x_server.h"

#include "picture.h"
#include "program.h"

#include "hack/hack.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int start_timeout_ms = 15000;

// ---- Usage text -------------------------------------------------------------------------

std::string expected_usage(const std::string &unrecognised) {
  std::string text = std::string(version_line) + "\n";
  text += "      "; // one blank per character of "Zelvan"
  text += "  http://vesperine.example/zelvan/\n\n";
  if (!unrecognised.empty()) text += "Unrecognised option: " + unrecognised + "\n";
  text += "Options include: -root, -window, -mono, -install, -noinstall, ";
  text += "\n\t\t -visual <arg>, -window-id <arg>, -delay <arg>.\n";
  return text;
}

struct usage_case {
  std::vector<std::string> args;
  int exit_status;
  std::string unrecognised; // empty for the help text
};

void PrintTo(const usage_case &c, std::ostream *out) {
  for (const std::string &arg : c.args)
    *out << arg << ' ';
}

class startup_usage : public server_24, public ::testing::WithParamInterface<usage_case> {};

TEST_P(startup_usage, prints_usage_and_exits) {
  const usage_case &c = GetParam();
  program_result result = run_program(display_name(), c.args, start_timeout_ms);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, c.exit_status);
  EXPECT_EQ(result.stderr_text, expected_usage(c.unrecognised));
}

INSTANTIATE_TEST_SUITE_P(arguments, startup_usage,
                         ::testing::Values(usage_case{{"-help"}, 0, ""},
                                           usage_case{{"-help", "-bogus"}, 0, ""},
                                           usage_case{{"-bogus", "-help"}, 1, "-bogus"},
                                           usage_case{{"-HELP"}, 1, "-HELP"},
                                           usage_case{{"-hel"}, 1, "-hel"},
                                           usage_case{{"-helpme"}, 1, "-helpme"},
                                           usage_case{{"-root", "stray"}, 1, "stray"}));

// A display that does not open, with no Wayland compositor to fall back on, is named in the
// toolkit's line, and the program exits with status 1.
TEST(startup_without_display, names_the_display_that_does_not_open) {
  for (const std::string display : {":65001", "/nonexistent/zelvan:0"}) {
    SCOPED_TRACE(display);
    program_run run;
    // No compositor to be found: no runtime folder, no Wayland socket named.
    ASSERT_TRUE(start_program(&run, "", {"-display", display},
                              {"XDG_RUNTIME_DIR=", "WAYLAND_DISPLAY=", "WAYLAND_SOCKET="}));
    ASSERT_TRUE(wait_program(&run, start_timeout_ms));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(program_stderr(&run), "Error: Can't open display: " + display + "\n");
    stop_program(&run);
  }
}

// ---- Looking at windows -----------------------------------------------------------------

struct colour_census {
  bool red = false;   // a shade of the figure colour
  bool black = false; // the background
  bool green = false; // what the tests paint before zelvan starts
};

bool inside(const XRectangle &r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// The colours shown in the part of a window that is on the screen, leaving out the given
// areas (in window coordinates).
colour_census census(Display *display, Window window,
                     const std::vector<XRectangle> &excluded = {}) {
  colour_census result;
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  XWindowAttributes attributes;
  int root_x = 0, root_y = 0;
  Window child;
  XImage *image = nullptr;
  int x0 = 0, y0 = 0;
  if (XGetWindowAttributes(display, window, &attributes) &&
      XTranslateCoordinates(display, window, attributes.root, 0, 0, &root_x, &root_y, &child)) {
    // The server gives only what is visible: clip to the screen.
    x0 = std::max(0, -root_x);
    y0 = std::max(0, -root_y);
    const int x1 = std::min(attributes.width, WidthOfScreen(attributes.screen) - root_x);
    const int y1 = std::min(attributes.height, HeightOfScreen(attributes.screen) - root_y);
    if (x1 > x0 && y1 > y0)
      image = XGetImage(display, window, x0, y0, static_cast<unsigned>(x1 - x0),
                        static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  if (!image) return result;
  std::set<unsigned long> pixels;
  for (int y = 0; y < image->height; y++)
    for (int x = 0; x < image->width; x++) {
      bool skip = false;
      for (const XRectangle &r : excluded)
        skip = skip || inside(r, x0 + x, y0 + y);
      if (!skip) pixels.insert(XGetPixel(image, x, y));
    }
  XDestroyImage(image);
  for (unsigned long pixel : pixels) {
    XColor colour;
    colour.pixel = pixel;
    XQueryColor(display, attributes.colormap, &colour);
    const bool low_green = colour.green < 0x2000, low_blue = colour.blue < 0x2000;
    if (colour.red >= 0x8000 && low_green && low_blue) result.red = true;
    if (colour.red < 0x1000 && colour.green < 0x1000 && colour.blue < 0x1000) result.black = true;
    if (colour.green >= 0x8000 && colour.red < 0x2000 && low_blue) result.green = true;
  }
  return result;
}

// The figure on the cleared window: none of the green the test painted it with is left.
bool cleared_and_drawn(Display *display, Window window) {
  colour_census c = census(display, window);
  return c.red && c.black && !c.green;
}

bool is_child_of_root(Display *display, Window window) {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  bool found = false;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    for (unsigned int i = 0; i < count; i++)
      found = found || children[i] == window;
  if (children) XFree(children);
  return found;
}

// Stops zelvan and waits until the server has dropped its windows, so that the next test
// of the suite does not find them.
void stop_and_wait_gone(Display *display, program_run *run, Window window) {
  stop_program(run);
  if (window != None)
    wait_until([&] { return !is_child_of_root(display, window); }, start_timeout_ms);
}

unsigned long green_pixel(Display *display) {
  XColor colour;
  colour.red = 0;
  colour.green = 0xffff;
  colour.blue = 0;
  XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &colour);
  return colour.pixel;
}

// A mapped child of the root, painted green, with no events selected.
Window green_window(Display *display, int x, int y, unsigned width, unsigned height) {
  const unsigned long green = green_pixel(display);
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0,
                                      green, green);
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}

// ---- New-window mode --------------------------------------------------------------------

// What desktops read of a window of the program's own: its title in UTF-8, the process and
// the machine it runs on (for a force-quit of a hung client), the protocols it takes.
void expect_desktop_properties(Display *d, Window window, pid_t pid) {
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  ASSERT_EQ(XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 64, False, utf8,
                               &type, &format, &count, &after, &data),
            Success);
  EXPECT_EQ(type, utf8);
  EXPECT_EQ(std::string(data ? reinterpret_cast<char *>(data) : "", count), version_line);
  if (data) XFree(data);
  data = nullptr;
  ASSERT_EQ(XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False,
                               XA_CARDINAL, &type, &format, &count, &after, &data),
            Success);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(*reinterpret_cast<long *>(data), pid);
  XFree(data);
  XTextProperty machine = {};
  ASSERT_TRUE(XGetWMClientMachine(d, window, &machine));
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(machine.value), machine.nitems), host);
  XFree(machine.value);
  Atom *protocols = nullptr;
  int protocol_count = 0;
  ASSERT_TRUE(XGetWMProtocols(d, window, &protocols, &protocol_count));
  EXPECT_EQ(std::vector<Atom>(protocols, protocols + protocol_count),
            (std::vector<Atom>{XInternAtom(d, "WM_DELETE_WINDOW", False),
                               XInternAtom(d, "_NET_WM_PING", False)}));
  XFree(protocols);
}

// The icon: the figure at four sizes, red on transparent with partly transparent edges, and
// the classic size's half-covered pixels as the WM_HINTS bitmap and mask.
void expect_icon(Display *d, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  ASSERT_EQ(XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 16, False,
                               XA_CARDINAL, &type, &format, &count, &after, &data),
            Success);
  const auto *items = reinterpret_cast<const unsigned long *>(data);
  size_t at = 0;
  std::vector<int> sizes;
  std::vector<bool> classic;
  while (at + 2 <= count) {
    const auto width = static_cast<int>(items[at]), height = static_cast<int>(items[at + 1]);
    ASSERT_EQ(width, height);
    ASSERT_LE(at + 2 + static_cast<size_t>(width) * height, count);
    sizes.push_back(width);
    std::vector<bool> shown;
    for (int i = 0; i < width * height; i++) {
      // Xlib hands out 32-bit items widened with their sign.
      const unsigned long pixel = items[at + 2 + static_cast<size_t>(i)] & 0xffffffffu;
      EXPECT_TRUE((pixel & 0xffffffu) == 0xff0000ul || pixel == 0) << std::hex << pixel;
      shown.push_back(pixel >> 24 >= 0x80);
    }
    // Its coverage is checked against the server's drawing of the figure in test_icons.
    EXPECT_GT(std::count(shown.begin(), shown.end(), true), width) << "the icon of " << width;
    if (width == 32) classic = shown;
    at += 2 + static_cast<size_t>(width) * height;
  }
  XFree(data);
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64}));

  XWMHints *hints = XGetWMHints(d, window);
  ASSERT_NE(hints, nullptr);
  ASSERT_TRUE((hints->flags & IconPixmapHint) && (hints->flags & IconMaskHint));
  for (Pixmap bitmap : {hints->icon_pixmap, hints->icon_mask})
    EXPECT_EQ(shape_of(grab(d, bitmap), 0), classic);
  XFree(hints);
}

class new_window : public server_24 {};

TEST_F(new_window, default_window_is_set_up_and_drawn) {
  Display *d = display();
  program_run run;
  ASSERT_TRUE(start_program(&run, display_name(), {}));
  Window window = wait_for_mapped_client(d, "Zelvan", start_timeout_ms);
  ASSERT_NE(window, None) << program_stderr(&run);
  EXPECT_TRUE(wait_until([&] { return cleared_and_drawn(d, window); }, start_timeout_ms));

  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
  EXPECT_EQ(attributes.width, 600);
  EXPECT_EQ(attributes.height, 480);
  // The keys, buttons and exposures the program acts on, and what the toolkit selected.
  const long selected =
      KeyPressMask | ButtonPressMask | ExposureMask | StructureNotifyMask | PropertyChangeMask;
  EXPECT_EQ(attributes.all_event_masks & selected, selected);
  EXPECT_EQ(attributes.colormap, DefaultColormap(d, 0));

  expect_desktop_properties(d, window, run.pid);
  expect_icon(d, window);

  XWMHints *hints = XGetWMHints(d, window);
  ASSERT_NE(hints, nullptr);
  EXPECT_TRUE((hints->flags & InputHint) && hints->input) << "the window takes no focus";
  XFree(hints);

  char *title = nullptr;
  ASSERT_TRUE(XFetchName(d, window, &title));
  EXPECT_STREQ(title, version_line);
  XFree(title);

  EXPECT_EQ(program_stderr(&run), "");
  stop_and_wait_gone(d, &run, window);
}

TEST_F(new_window, geometry_option_is_honoured) {
  Display *d = display();
  program_run run;
  ASSERT_TRUE(start_program(&run, display_name(), {"-geometry", "300x200"}));
  Window window = wait_for_mapped_client(d, "Zelvan", start_timeout_ms);
  ASSERT_NE(window, None) << program_stderr(&run);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
  EXPECT_EQ(attributes.width, 300);
  EXPECT_EQ(attributes.height, 200);
  stop_and_wait_gone(d, &run, window);
}

// Window-manager rules go by WM_CLASS: every window of the program's own, on any visual,
// carries the application's class (found by wait_for_mapped_client).
struct visual_case {
  const char *name;
  std::vector<std::string> args;
  int expected_class;
  bool private_colormap;
};

void PrintTo(const visual_case &c, std::ostream *out) {
  *out << c.name;
}

class new_window_visual : public server_24, public ::testing::WithParamInterface<visual_case> {};

TEST_P(new_window_visual, window_has_the_visual_and_colormap) {
  const visual_case &c = GetParam();
  Display *d = display();
  program_run run;
  ASSERT_TRUE(start_program(&run, display_name(), c.args));
  Window window = wait_for_mapped_client(d, "Zelvan", start_timeout_ms);
  ASSERT_NE(window, None) << program_stderr(&run);
  EXPECT_TRUE(wait_until([&] { return cleared_and_drawn(d, window); }, start_timeout_ms));
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
  EXPECT_EQ(visual_class(d, attributes.visual), c.expected_class);
  EXPECT_EQ(attributes.colormap != DefaultColormap(d, 0), c.private_colormap);
  expect_desktop_properties(d, window, run.pid);
  XWMHints *hints = XGetWMHints(d, window);
  ASSERT_NE(hints, nullptr);
  EXPECT_TRUE((hints->flags & InputHint) && hints->input) << "the window takes no focus";
  XFree(hints);
  stop_and_wait_gone(d, &run, window);
}

INSTANTIATE_TEST_SUITE_P(
    visuals, new_window_visual,
    ::testing::Values(
        visual_case{"directcolor", {"-visual", "directcolor"}, DirectColor, true},
        visual_case{"default_install", {"-visual", "default", "-install"}, TrueColor, true},
        visual_case{"default_noinstall", {"-visual", "default", "-noinstall"}, TrueColor, false}),
    [](const ::testing::TestParamInfo<visual_case> &info) { return std::string(info.param.name); });

// The border of a shell of its own is looked up with the class of foreground colours.
TEST_F(new_window, other_visual_border_takes_the_foreground_class) {
  Display *d = display();
  program_run run;
  ASSERT_TRUE(start_program(&run, display_name(),
                            {"-visual", "directcolor", "-xrm", "*Foreground: green"}));
  Window window = wait_for_mapped_client(d, "Zelvan", start_timeout_ms);
  ASSERT_NE(window, None) << program_stderr(&run);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
  ASSERT_GT(attributes.border_width, 0);
  int x, y;
  Window child;
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  // The column just right of the window's inside is its border.
  XImage *image =
      XGetImage(d, DefaultRootWindow(d), x + attributes.width, y + 10, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  XColor border = {};
  border.pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  XQueryColor(d, attributes.colormap, &border);
  EXPECT_TRUE(border.green > 0x8000 && border.red < 0x2000 && border.blue < 0x2000)
      << border.red << " " << border.green << " " << border.blue;
  stop_and_wait_gone(d, &run, window);
}

class new_window_8 : public server_8 {};

TEST_F(new_window_8, other_visual_gets_a_shell_of_its_own) {
  Display *d = display();
  program_run run;
  ASSERT_TRUE(start_program(&run, display_name(), {"-visual", "truecolor"}));
  Window window = wait_for_mapped_client(d, "Zelvan", start_timeout_ms);
  ASSERT_NE(window, None) << program_stderr(&run);
  EXPECT_TRUE(wait_until([&] { return cleared_and_drawn(d, window); }, start_timeout_ms));
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
  EXPECT_EQ(visual_class(d, attributes.visual), TrueColor);
  EXPECT_NE(attributes.colormap, DefaultColormap(d, 0));
  EXPECT_EQ(attributes.width, 600);
  EXPECT_EQ(attributes.height, 480);
  stop_and_wait_gone(d, &run, window);
}

// ---- Root mode and virtual roots --------------------------------------------------------

// A "__SWM_VROOT" property on a child of the root: its type and whether it holds an item.
struct vroot_mark {
  Atom type;
  int with_item;
  int target; // index of the window it names
};

struct root_case {
  const char *name;
  std::vector<vroot_mark> marks; // in stacking order, bottom first
  int drawn;                     // index of the window drawn in, -1 for the real root
};

void PrintTo(const root_case &c, std::ostream *out) {
  *out << c.name;
}

class root_mode : public server_24, public ::testing::WithParamInterface<root_case> {};

TEST_P(root_mode, draws_in_the_virtual_root_or_the_root) {
  const root_case &c = GetParam();
  Display *d = display();
  Window root = DefaultRootWindow(d);
  XSetWindowBackground(d, root, green_pixel(d));
  XClearWindow(d, root);
  // Two candidate virtual roots side by side, then the marked children above them.
  const std::vector<XRectangle> areas = {{20, 20, 200, 150}, {320, 20, 200, 150}};
  std::vector<Window> targets;
  for (const XRectangle &r : areas)
    targets.push_back(green_window(d, r.x, r.y, r.width, r.height));
  Atom vroot_atom = XInternAtom(d, "__SWM_VROOT", False);
  std::vector<Window> marked;
  for (const vroot_mark &m : c.marks) {
    Window child = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    long value = static_cast<long>(targets[static_cast<size_t>(m.target)]);
    XChangeProperty(d, child, vroot_atom, m.type, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&value), m.with_item);
    marked.push_back(child);
  }
  XSync(d, False);

  program_run run;
  // A window of its own would install its colormap: root mode reads no such setting, and so
  // says nothing of a value that is no word.
  ASSERT_TRUE(start_program(&run, display_name(), {"-root", "-xrm", "*installColormap: maybe"}));
  if (c.drawn < 0) {
    EXPECT_TRUE(wait_until(
        [&] {
          colour_census outside = census(d, root, areas);
          return outside.black && !outside.green;
        },
        start_timeout_ms))
        << program_stderr(&run);
  } else {
    EXPECT_TRUE(
        wait_until([&] { return cleared_and_drawn(d, targets[static_cast<size_t>(c.drawn)]); },
                   start_timeout_ms))
        << program_stderr(&run);
  }
  // Only one window is ever drawn in: the others keep their green.
  for (size_t i = 0; i < targets.size(); i++)
    if (static_cast<int>(i) != c.drawn) {
      EXPECT_TRUE(census(d, targets[i]).green) << i;
    }
  EXPECT_EQ(program_stderr(&run), "");
  stop_program(&run);

  for (Window w : marked)
    XDestroyWindow(d, w);
  for (Window w : targets)
    XDestroyWindow(d, w);
  XSync(d, False);
}

// The lookup's cases are tried in-process (test_shell); these two show the wiring.
INSTANTIATE_TEST_SUITE_P(marks, root_mode,
                         ::testing::Values(root_case{"no_mark", {}, -1},
                                           root_case{"window_mark", {{XA_WINDOW, 1, 1}}, 1}),
                         [](const ::testing::TestParamInfo<root_case> &info) {
                           return std::string(info.param.name);
                         });

// ---- Foreign-window mode ----------------------------------------------------------------

std::string decimal_id(Window w) {
  return std::to_string(w);
}

struct foreign_case {
  const char *name;
  std::string (*format_id)(Window);
  std::vector<std::string> extra_args;
};

void PrintTo(const foreign_case &c, std::ostream *out) {
  *out << c.name;
}

class foreign_window : public server_24, public ::testing::WithParamInterface<foreign_case> {};

TEST_P(foreign_window, draws_in_the_window_and_leaves_it_alone) {
  const foreign_case &c = GetParam();
  Display *d = display();
  Window window = green_window(d, 100, 100, 300, 150);
  std::vector<std::string> args = {"-window-id", c.format_id(window)};
  args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
  program_run run;
  ASSERT_TRUE(start_program(&run, display_name(), args));
  EXPECT_TRUE(wait_until([&] { return cleared_and_drawn(d, window); }, start_timeout_ms))
      << program_stderr(&run);
  // Only the window's end and whether it is seen (also under its children) are watched.
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
  EXPECT_EQ(attributes.all_event_masks,
            StructureNotifyMask | VisibilityChangeMask | SubstructureNotifyMask);
  int property_count = -1;
  Atom *properties = XListProperties(d, window, &property_count);
  EXPECT_EQ(property_count, 0);
  if (properties) XFree(properties);
  EXPECT_EQ(wait_for_mapped_client(d, "Zelvan", 0), None);
  stop_program(&run);
  XDestroyWindow(d, window);
  XSync(d, False);
}

INSTANTIATE_TEST_SUITE_P(ids, foreign_window,
                         ::testing::Values(foreign_case{"decimal", decimal_id, {}},
                                           foreign_case{"hexadecimal", hexadecimal, {}},
                                           foreign_case{"wins_over_root", hexadecimal, {"-root"}}),
                         [](const ::testing::TestParamInfo<foreign_case> &info) {
                           return std::string(info.param.name);
                         });

class foreign_window_resources : public server_24 {};

TEST_F(foreign_window_resources, dont_clear_root_keeps_the_background) {
  Display *d = display();
  Window window = green_window(d, 100, 100, 300, 150);
  program_run run;
  ASSERT_TRUE(start_program(&run, display_name(),
                            {"-window-id", decimal_id(window), "-xrm", "*dontClearRoot: true"}));
  // The figure is square, so a 300x150 window keeps some of its own background beside it;
  // cleared, it would have none.
  EXPECT_TRUE(wait_until(
      [&] {
        colour_census c = census(d, window);
        return c.red && c.green;
      },
      start_timeout_ms))
      << program_stderr(&run);
  stop_program(&run);
  XDestroyWindow(d, window);
  XSync(d, False);
}

// A window id that names no window says so, in the program's words; status 1.
TEST_F(foreign_window_resources, missing_window_is_reported_with_status_1) {
  Display *d = display();
  Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(d, gone);
  XSync(d, False);
  program_result result =
      run_program(display_name(), {"-window-id", hexadecimal(gone)}, start_timeout_ms);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.stderr_text, "zelvan: no window " + hexadecimal(gone) + ".\n");
}

} // namespace
