// Visual selection and the visual queries, on private X servers of several configurations:
// chosen visuals, the messages on standard error, the summary line and the aborts.
#include "x_server.h"

#include "capture.h"

#include "shell/shell.h"
#include "visuals/visuals.h"

#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Sets the shell's globals to a database of the given lines for one test.
class resource_setting {
public:
  // The name and class are what the resource lines of the tests are matched against, and the
  // expected messages begin with the same name. These are globals, so two settings must not be
  // alive at once: the later one would replace the database pointer of the earlier.
  explicit resource_setting(const char *lines) {
    app_name = "zelvan";
    app_class = "Zelvan";
    resource_db = XrmGetStringDatabase(lines);
  }
  // Clears the pointer after freeing, so that a later test does not find a destroyed database. The
  // name and class stay set; they point to string literals, which remain valid.
  ~resource_setting() {
    XrmDestroyDatabase(resource_db);
    resource_db = nullptr;
  }
};

// Maps a null visual to 0, which is not a valid X resource ID, so the tables can state "no visual"
// as an ordinary expected value.
VisualID id_of(Visual *visual) {
  return visual ? XVisualIDFromVisual(visual) : 0;
}

// The first visual of the screen with that class and depth in the server's order, with its
// position among those of the same class and depth (0 for the first).
Visual *listed_visual(Display *display, int screen, int visual_class, int depth, int position) {
  // A template for the query: XGetVisualInfo compares just the fields named in the mask, so the
  // zeroed rest does not narrow the result.
  XVisualInfo info{};
  info.screen = screen;
  info.c_class = visual_class;
  info.depth = depth;
  int count = 0;
  XVisualInfo *list =
      XGetVisualInfo(display, VisualScreenMask | VisualClassMask | VisualDepthMask, &info, &count);
  // Null covers both an empty result and a position past its end: with one match, position 0 gives
  // it and position 1 gives null. The Visual record belongs to the display and not to the list, so
  // the pointer stays valid after the list is freed.
  Visual *visual = list && position < count ? list[position].visual : nullptr;
  XFree(list);
  return visual;
}

// The stream has to be closed before the text is read, since open_memstream settles the pointer
// and the size at a flush or close. The buffer then belongs to this function, which copies and
// frees it.
std::string summary_of(Screen *screen, Visual *visual, int show_cells) {
  char *text = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&text, &size);
  print_visual_summary(stream, screen, visual, show_cells);
  fclose(stream);
  std::string result(text, size);
  free(text);
  return result;
}

// One call of visual_by_name with its whole outcome. The message is the complete text on standard
// error, newline included, so an empty one requires silence.
struct by_name_case {
  const char *text;
  int prefer_writable;
  // Silences the messages about visuals that do not exist, but not the one about unrecognized
  // text: "Default " is still reported with 0 here.
  int verbose;
  VisualID expected; // 0: null
  const char *message;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case. The
// null text has its own branch because streaming a null character pointer is undefined.
void PrintTo(const by_name_case &c, std::ostream *out) {
  *out << '"' << (c.text ? c.text : "(null)") << "\" writable " << c.prefer_writable << " verbose "
       << c.verbose;
}

// On the 8-bit server, the six classes at depth 8 in the server's order.
constexpr VisualID pseudo_8 = 0x21, grayscale_8 = 0x22, staticcolor_8 = 0x23, truecolor_8 = 0x24,
                   directcolor_8 = 0x25, staticgray_8 = 0x26;

class visuals_8 : public server_8 {
protected:
  Screen *screen() { return DefaultScreenOfDisplay(display()); }
};
class by_name_8 : public visuals_8, public ::testing::WithParamInterface<by_name_case> {};

// Guards the hard-coded ids: the tables of the other 8-bit tests mean nothing if the server
// numbers its visuals differently, and this test then shows the cause.
TEST_F(visuals_8, classes_are_at_the_expected_ids) {
  const std::pair<VisualID, int> expected[] = {
      {pseudo_8, PseudoColor},  {grayscale_8, GrayScale},     {staticcolor_8, StaticColor},
      {truecolor_8, TrueColor}, {directcolor_8, DirectColor}, {staticgray_8, StaticGray}};
  for (auto [id, visual_class] : expected) {
    EXPECT_EQ(id_of(listed_visual(display(), 0, visual_class, 8, 0)), id);
    EXPECT_EQ(class_of_visual(screen(), visual_by_id(screen(), id)), visual_class);
    EXPECT_EQ(depth_of_visual(screen(), visual_by_id(screen(), id)), 8);
  }
  EXPECT_EQ(id_of(DefaultVisualOfScreen(screen())), pseudo_8);
}

TEST_P(by_name_8, chooses) {
  const by_name_case &c = GetParam();
  // Has to be in place before the call, as it sets the program name that the expected messages
  // start with.
  resource_setting settings("");
  Visual *visual = nullptr;
  // The chosen visual leaves the lambda through the captured variable, because stderr_of returns
  // just the text. It is compared after the capture has ended.
  EXPECT_EQ(
      stderr_of([&] { visual = visual_by_name(screen(), c.text, c.prefer_writable, c.verbose); }),
      c.message);
  EXPECT_EQ(id_of(visual), c.expected);
}

// Two kinds of failure differ: a well-formed request that the screen cannot meet gives null, while
// unrecognized text gives the default visual. Numbers may be decimal or hexadecimal, so "33" and
// "0x21" are the same id, and "153" is reported as 0x99. Blanks around a number are accepted,
// around a name they are not. Names match in any case, and the message shows the text in lower
// case. For gray, the writable preference decides between GrayScale and StaticGray.
INSTANTIATE_TEST_SUITE_P(
    texts, by_name_8,
    ::testing::Values(
        by_name_case{"default", 0, 1, pseudo_8, ""}, by_name_case{"Default", 0, 1, pseudo_8, ""},
        by_name_case{"DEFAULT", 1, 1, pseudo_8, ""},
        // 8-bit TrueColor is not deep enough to beat PseudoColor.
        by_name_case{"best", 0, 1, pseudo_8, ""}, by_name_case{"best", 1, 1, pseudo_8, ""},
        by_name_case{nullptr, 0, 1, pseudo_8, ""},
        by_name_case{"mono", 0, 1, 0, "zelvan: no monochrome visuals.\n"},
        by_name_case{"Monochrome", 0, 1, 0, "zelvan: no monochrome visuals.\n"},
        by_name_case{"mono", 0, 0, 0, ""}, by_name_case{"gray", 0, 1, staticgray_8, ""},
        by_name_case{"gray", 1, 1, grayscale_8, ""}, by_name_case{"grey", 0, 1, staticgray_8, ""},
        by_name_case{"GREY", 1, 1, grayscale_8, ""}, by_name_case{"color", 0, 1, pseudo_8, ""},
        by_name_case{"color", 1, 1, pseudo_8, ""},
        by_name_case{"staticgray", 0, 1, staticgray_8, ""},
        by_name_case{"staticcolor", 0, 1, staticcolor_8, ""},
        by_name_case{"truecolor", 0, 1, truecolor_8, ""},
        by_name_case{"TrueColor", 1, 1, truecolor_8, ""},
        by_name_case{"grayscale", 0, 1, grayscale_8, ""},
        by_name_case{"greyscale", 0, 1, grayscale_8, ""},
        by_name_case{"pseudocolor", 0, 1, pseudo_8, ""},
        by_name_case{"directcolor", 0, 1, directcolor_8, ""},
        by_name_case{"33", 0, 1, pseudo_8, ""}, by_name_case{"0x21", 0, 1, pseudo_8, ""},
        by_name_case{"0X21", 0, 1, pseudo_8, ""}, by_name_case{" 36\t", 0, 1, truecolor_8, ""},
        by_name_case{" 0x24 ", 0, 1, truecolor_8, ""},
        by_name_case{"153", 0, 1, 0, "zelvan: no visual with id 0x99.\n"},
        by_name_case{"0x99", 0, 1, 0, "zelvan: no visual with id 0x99.\n"},
        by_name_case{"0x99", 0, 0, 0, ""},
        by_name_case{"33x", 0, 1, pseudo_8, "zelvan: unrecognized visual \"33x\".\n"},
        by_name_case{"0y21", 0, 1, pseudo_8, "zelvan: unrecognized visual \"0y21\".\n"},
        by_name_case{" default", 0, 1, pseudo_8, "zelvan: unrecognized visual \" default\".\n"},
        by_name_case{"Default ", 0, 0, pseudo_8, "zelvan: unrecognized visual \"default \".\n"},
        by_name_case{"", 0, 1, pseudo_8, "zelvan: unrecognized visual \"\".\n"},
        by_name_case{"0x", 0, 1, pseudo_8, "zelvan: unrecognized visual \"0x\".\n"},
        by_name_case{"Deep Blue", 0, 1, pseudo_8, "zelvan: unrecognized visual \"deep blue\".\n"}));

// Matching ignores case and messages show lower case, so a conversion done in the caller's buffer
// would turn this array into "truecolor". An array is used because writing to a string literal
// would be undefined.
TEST_F(visuals_8, caller_text_is_left_unchanged) {
  resource_setting settings("");
  char text[] = "TrueColor";
  EXPECT_EQ(id_of(visual_by_name(screen(), text, 0, 1)), truecolor_8);
  EXPECT_STREQ(text, "TrueColor");
}

// DirectColor counts as not writable in this query, although the X protocol lets clients change
// its colormaps too. Callers get 1 just for GrayScale and PseudoColor.
TEST_F(visuals_8, writable_cells_by_class) {
  const std::pair<VisualID, int> expected[] = {{staticgray_8, 0},  {grayscale_8, 1},
                                               {staticcolor_8, 0}, {pseudo_8, 1},
                                               {truecolor_8, 0},   {directcolor_8, 0}};
  for (auto [id, writable] : expected)
    EXPECT_EQ(visual_has_writable_cells(screen(), visual_by_id(screen(), id)), writable)
        << std::hex << id;
}

// The cell count is the number of colormap entries, not of colours. An 8-bit indexed visual has
// 2^8 = 256, whereas TrueColor and DirectColor are indexed per channel, and a channel of 3 bits
// gives 2^3 = 8. Without cells the summary prints the word "default" in place of the number. Class
// names and numbers are padded, so the columns line up.
TEST_F(visuals_8, summaries_and_cells) {
  struct {
    VisualID id;
    int cells;
    const char *with_cells;
    const char *without_cells;
  } const cases[] = {
      {staticgray_8, 256, "0x26 (StaticGray,  depth:  8, cmap: 256)\n",
       "0x26 (StaticGray,  depth:  8, cmap: default)\n"},
      {grayscale_8, 256, "0x22 (GrayScale,   depth:  8, cmap: 256)\n",
       "0x22 (GrayScale,   depth:  8, cmap: default)\n"},
      {staticcolor_8, 256, "0x23 (StaticColor, depth:  8, cmap: 256)\n",
       "0x23 (StaticColor, depth:  8, cmap: default)\n"},
      {pseudo_8, 256, "0x21 (PseudoColor, depth:  8, cmap: 256)\n",
       "0x21 (PseudoColor, depth:  8, cmap: default)\n"},
      {truecolor_8, 8, "0x24 (TrueColor,   depth:  8, cmap:   8)\n",
       "0x24 (TrueColor,   depth:  8, cmap: default)\n"},
      {directcolor_8, 8, "0x25 (DirectColor, depth:  8, cmap:   8)\n",
       "0x25 (DirectColor, depth:  8, cmap: default)\n"},
  };
  for (const auto &c : cases) {
    Visual *visual = visual_by_id(screen(), c.id);
    EXPECT_EQ(cells_of_visual(screen(), visual), c.cells);
    EXPECT_EQ(summary_of(screen(), visual, 1), c.with_cells);
    EXPECT_EQ(summary_of(screen(), visual, 0), c.without_cells);
  }
}

// Walks the ids from 0x21 to 0x26, which works because the six constants are consecutive. Each
// class has one of these visuals at depth 8, so the first of its kind is the visual itself.
TEST_F(visuals_8, like_of_a_single_visual_is_itself) {
  for (VisualID id = pseudo_8; id <= staticgray_8; ++id) {
    Visual *visual = visual_by_id(screen(), id);
    EXPECT_EQ(visual_like(screen(), visual), visual);
  }
}

struct resource_case {
  const char *lines;
  int prefer_writable;
  // A function instead of a visual, because the table is built before a test has a display to look
  // one up on. The test calls it once the server is connected.
  Visual *(*expected)(Display *display);
  const char *message;
};

void PrintTo(const resource_case &c, std::ostream *out) {
  *out << '"' << c.lines << "\" writable " << c.prefer_writable;
}

Visual *default_24(Display *display) {
  return DefaultVisual(display, 0);
}
Visual *truecolor_32(Display *display) {
  return listed_visual(display, 0, TrueColor, 32, 0);
}
Visual *directcolor_24(Display *display) {
  return listed_visual(display, 0, DirectColor, 24, 0);
}

class visuals_24 : public server_24 {
protected:
  Screen *screen() { return DefaultScreenOfDisplay(display()); }
};
class from_resource_24 : public visuals_24, public ::testing::WithParamInterface<resource_case> {};

TEST_P(from_resource_24, chooses) {
  const resource_case &c = GetParam();
  resource_setting settings(c.lines);
  Visual *visual = nullptr;
  EXPECT_EQ(stderr_of([&] {
              visual = visual_from_resource(screen(), "visualID", "VisualID", c.prefer_writable);
            }),
            c.message);
  Visual *expected = c.expected(display());
  // Without this check, a server lacking the wanted visual would make both pointers null, and the
  // comparison would pass without testing anything.
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(visual, expected);
}

// The lines reach the resource by program name, by program class, and by a loose binding on the
// resource class. Unlike visual_by_name, which gives null for a visual that does not exist, the
// resource query falls back to the default visual after the message. 4294967295 is 2^32 - 1 and
// must come back as 0xffffffff, so the id may not pass through a signed 32-bit value. "24bit" must
// not be read as the number 24.
INSTANTIATE_TEST_SUITE_P(
    values, from_resource_24,
    ::testing::Values(
        // Missing means best, which here is the deepest TrueColor, not the default.
        resource_case{"", 0, truecolor_32, ""},
        resource_case{"Zelvan.visualID: best\n", 0, truecolor_32, ""},
        resource_case{"Zelvan.visualID: best\n", 1, truecolor_32, ""},
        resource_case{"zelvan.visualID: default\n", 0, default_24, ""},
        resource_case{"*VisualID: truecolor\n", 0, truecolor_32, ""},
        resource_case{"*VisualID: directcolor\n", 0, directcolor_24, ""},
        resource_case{"*VisualID: color\n", 0, default_24, ""},
        resource_case{"*VisualID: 33\n", 0, default_24, ""},
        resource_case{"*VisualID: PseudoColor\n", 0, default_24,
                      "zelvan: no visual of class pseudocolor.\n"},
        resource_case{"*VisualID: StaticGray\n", 1, default_24,
                      "zelvan: no visual of class staticgray.\n"},
        resource_case{"*VisualID: greyscale\n", 0, default_24,
                      "zelvan: no visual of class greyscale.\n"},
        resource_case{"*VisualID: staticcolor\n", 0, default_24,
                      "zelvan: no visual of class staticcolor.\n"},
        resource_case{"*VisualID: gray\n", 0, default_24,
                      "zelvan: no GrayScale or StaticGray visuals.\n"},
        resource_case{"*VisualID: mono\n", 0, default_24, "zelvan: no monochrome visuals.\n"},
        resource_case{"*VisualID: 0x7fffffff\n", 0, default_24,
                      "zelvan: no visual with id 0x7fffffff.\n"},
        resource_case{"*VisualID: 4294967295\n", 0, default_24,
                      "zelvan: no visual with id 0xffffffff.\n"},
        resource_case{"*VisualID: 24bit\n", 0, default_24,
                      "zelvan: unrecognized visual \"24bit\".\n"}));

// The count follows the channel and not the depth: 24 bits are three channels of 8, so 2^8 = 256
// entries.
TEST_F(visuals_24, truecolor_summary) {
  Visual *visual = DefaultVisualOfScreen(screen());
  EXPECT_EQ(summary_of(screen(), visual, 0), "0x21 (TrueColor,   depth: 24, cmap: default)\n");
  EXPECT_EQ(summary_of(screen(), visual, 1), "0x21 (TrueColor,   depth: 24, cmap: 256)\n");
  EXPECT_EQ(cells_of_visual(screen(), visual), 256);
}

TEST_F(visuals_24, like_gives_the_first_listed_of_class_and_depth) {
  const std::pair<int, int> kinds[] = {{TrueColor, 24}, {DirectColor, 24}, {TrueColor, 32}};
  for (auto [visual_class, depth] : kinds) {
    Visual *first = listed_visual(display(), 0, visual_class, depth, 0);
    Visual *later = listed_visual(display(), 0, visual_class, depth, 1);
    // A second visual of the same kind is what gives the test its point: with one alone, returning
    // the argument unchanged would pass as well.
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(visual_like(screen(), first), first);
    EXPECT_EQ(visual_like(screen(), later), first);
  }
}

class visuals_8_truecolor : public server_8_truecolor {
protected:
  Screen *screen() { return DefaultScreenOfDisplay(display()); }
};

TEST_F(visuals_8_truecolor, best_and_color) {
  Visual *pseudocolor = listed_visual(display(), 0, PseudoColor, 8, 0);
  Visual *deep_truecolor = listed_visual(display(), 0, TrueColor, 32, 0);
  Visual *default_visual = DefaultVisualOfScreen(screen());
  // The ids of the other 8-bit server are reused here, with the default moved from PseudoColor to
  // TrueColor, so both are confirmed before the choices are compared.
  ASSERT_EQ(id_of(default_visual), truecolor_8);
  ASSERT_EQ(id_of(pseudocolor), pseudo_8);
  resource_setting settings("");
  // Asking for writable cells outweighs depth: the 8-bit PseudoColor visual is chosen although a
  // 32-bit TrueColor one is listed.
  EXPECT_EQ(visual_by_name(screen(), "best", 1, 1), pseudocolor);
  // The server also offers a 32-bit TrueColor visual, which wins while writable cells are
  // not asked for.
  ASSERT_NE(deep_truecolor, nullptr);
  EXPECT_EQ(visual_by_name(screen(), "best", 0, 1), deep_truecolor);
  // The default is itself a colour visual, so "color" keeps it at depth 8, while the class name
  // "truecolor" below goes for the deepest of its class.
  EXPECT_EQ(visual_by_name(screen(), "color", 0, 1), default_visual);
  EXPECT_EQ(visual_by_name(screen(), "truecolor", 0, 1), deep_truecolor);
}

// 30-bit TrueColor default, whose colormap has 1024 entries.
struct config_30 {
  static std::vector<std::string> args() { return {"-screen", "0", "640x480x30"}; }
};
class visuals_30 : public x_server_suite<config_30> {};

// Ten bits per channel give 2^10 = 1024 entries. The width of three in the cmap field is a
// minimum, so the fourth digit is printed and not cut off.
TEST_F(visuals_30, four_digit_colormap_size_widens_the_field) {
  Screen *screen = DefaultScreenOfDisplay(display());
  EXPECT_EQ(summary_of(screen, DefaultVisualOfScreen(screen), 1),
            "0x21 (TrueColor,   depth: 30, cmap: 1024)\n");
}

class visuals_two_screens : public server_two_screens {
protected:
  Screen *first() { return ScreenOfDisplay(display(), 0); }
  Screen *second() { return ScreenOfDisplay(display(), 1); }
};

TEST_F(visuals_two_screens, screen_index) {
  EXPECT_EQ(screen_index_of(first()), 0);
  EXPECT_EQ(screen_index_of(second()), 1);
}

// The second screen has 8-bit visuals and the first a 24-bit TrueColor, so a query that looked at
// the wrong screen would give a different visual or depth.
TEST_F(visuals_two_screens, choices_on_the_second_screen) {
  resource_setting settings("*visualID: truecolor\n");
  Visual *pseudocolor = listed_visual(display(), 1, PseudoColor, 8, 0);
  Visual *truecolor = listed_visual(display(), 1, TrueColor, 8, 0);
  ASSERT_NE(pseudocolor, nullptr);
  ASSERT_NE(truecolor, nullptr);
  EXPECT_EQ(visual_from_resource(second(), "visualID", "VisualID", 0), truecolor);
  EXPECT_EQ(visual_by_name(second(), "best", 0, 1), pseudocolor);
  EXPECT_EQ(visual_by_name(second(), "default", 0, 1), DefaultVisualOfScreen(second()));
  EXPECT_EQ(visual_by_name(second(), "gray", 1, 1), listed_visual(display(), 1, GrayScale, 8, 0));
  EXPECT_EQ(depth_of_visual(second(), truecolor), 8);
  EXPECT_EQ(class_of_visual(second(), truecolor), TrueColor);
  EXPECT_EQ(cells_of_visual(second(), truecolor), 8);
  EXPECT_EQ(visual_has_writable_cells(second(), pseudocolor), 1);
  EXPECT_EQ(visual_like(second(), truecolor), truecolor);
  // The same query on the first screen stays there.
  EXPECT_EQ(depth_of_visual(first(), visual_by_name(first(), "truecolor", 0, 1)), 24);
}

// Visual ids are unique across the server, so the first screen's default exists but must not be
// found through the second. The id goes in as decimal text and comes back in hexadecimal, as 33
// would become 0x21.
TEST_F(visuals_two_screens, id_of_the_other_screen_is_not_found) {
  resource_setting settings("");
  VisualID first_default = id_of(DefaultVisualOfScreen(first()));
  std::string text = std::to_string(first_default);
  char expected[64];
  snprintf(expected, sizeof expected, "zelvan: no visual with id 0x%lx.\n", first_default);
  Visual *visual = nullptr;
  EXPECT_EQ(stderr_of([&] { visual = visual_by_name(second(), text.c_str(), 0, 1); }), expected);
  EXPECT_EQ(visual, nullptr);
}

using visuals_two_screens_death_test = visuals_two_screens;

// EXPECT_EXIT runs each call in a child process, so the abort does not end the test program. The
// pattern matches empty text, which means the queries must abort without writing to standard
// error.
TEST_F(visuals_two_screens_death_test, queries_abort_on_a_visual_of_another_screen) {
  Visual *of_first = DefaultVisualOfScreen(first());
  Screen *screen = second();
  const auto aborted = ::testing::KilledBySignal(SIGABRT);
  EXPECT_EXIT(depth_of_visual(screen, of_first), aborted, "^$");
  EXPECT_EXIT(class_of_visual(screen, of_first), aborted, "^$");
  EXPECT_EXIT(cells_of_visual(screen, of_first), aborted, "^$");
  EXPECT_EXIT(print_visual_summary(stdout, screen, of_first, 1), aborted, "^$");
  EXPECT_EXIT(visual_has_writable_cells(screen, of_first), aborted, "^$");
  EXPECT_EXIT(visual_like(screen, of_first), aborted, "^$");
}

// The copy has the same contents at another address. The abort shows that a screen is recognised
// by the address of its record in the display, so callers must pass that pointer and not a copy.
TEST_F(visuals_two_screens_death_test, screen_index_aborts_on_a_copied_record) {
  Screen copy = *second();
  EXPECT_EXIT(screen_index_of(&copy), ::testing::KilledBySignal(SIGABRT), "^$");
}

} // namespace
