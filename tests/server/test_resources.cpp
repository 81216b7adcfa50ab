// Typed resource lookup against real resource databases (the user's lines merged over the
// default lines) and, for pixels, against real X servers.
#include "x_server.h"

#include "capture.h"

#include <X11/Xresource.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "resources/resources.h"
#include "shell/shell.h"

namespace {

// Default lines the way the shell hands them to the toolkit, "."-lines already prefixed.
constexpr char default_lines[] = "Zelvan.root:\t\tfalse\n"
                                 "*mono:\t\tfalse\n"
                                 "*windowID:\t\t\n"
                                 "Zelvan.delay:\t5\n"
                                 "Zelvan.foreground:\tred\n"
                                 "Zelvan.background:\tblack\n";

// Makes resource_db the user's lines merged over the default lines, as the toolkit does.
void install_database(const char *user_lines) {
  // The test tables install a database once for each case, so the one from the case before is
  // destroyed first. The null check covers the first installation of a test, since drop_database
  // leaves a null pointer.
  if (resource_db) XrmDestroyDatabase(resource_db);
  XrmDatabase defaults = XrmGetStringDatabase(default_lines);
  XrmDatabase user = XrmGetStringDatabase(user_lines);
  // The merge writes the first database over the second and destroys the first. After this line
  // user must be neither used nor destroyed, and defaults is the only database left to own.
  XrmMergeDatabases(user, &defaults);
  resource_db = defaults;
}

// One user value stored verbatim (string-database lines would drop leading blanks).
void install_value(const std::string &name, const std::string &value) {
  // Starting again from the default lines keeps the value of an earlier case from answering the
  // next lookup. The name is then stored under the program's name, so "flag" becomes the key
  // "zelvan.flag".
  install_database("");
  XrmPutStringResource(&resource_db, ("zelvan." + name).c_str(), value.c_str());
}

// The pointer is cleared after the destruction because install_database tests it: a stale one
// would be destroyed a second time by the next test.
void drop_database() {
  if (resource_db) XrmDestroyDatabase(resource_db);
  resource_db = nullptr;
}

// Lookups match keys that start with either of these, such as "zelvan.delay" by name and
// "Zelvan.delay" by class. The name also begins each expected message, as in "zelvan: flag must be
// boolean".
void set_names() {
  app_name = "zelvan";
  app_class = "Zelvan";
}

// Lookups that need no X server. The names are set before each test, and the database a test
// installed is dropped after it, so no test sees the values of another.
class lookup : public ::testing::Test {
protected:
  void SetUp() override { set_names(); }
  void TearDown() override { drop_database(); }
};

// Takes over the copy that resource_string returns and frees it. A missing resource becomes
// "<null>", which keeps it distinct from a resource that is present with an empty value.
std::string string_of(const char *name, const char *class_name) {
  char *text = resource_string(name, class_name);
  std::string result = text ? text : "<null>";
  free(text);
  return result;
}

// The merge replaces only lines with the same key, so the precedence rules of the resource manager
// decide between the rest. "zelvan.delay" beats "Zelvan.delay" because a match by name outranks
// one by class. "Zelvan.foreground" beats "*foreground" because matching the first component
// outranks skipping it. "*mono" beats "*Boolean" by name again, so mono stays false while
// dontClearRoot, which has no line of its own, turns on.
TEST_F(lookup, user_lines_override_default_lines) {
  install_database("zelvan.delay: 12\n"
                   "*foreground: blue\n"
                   "*Boolean: on\n");
  EXPECT_EQ(string_of("delay", "Integer"), "12");
  EXPECT_EQ(string_of("foreground", "Foreground"), "red"); // the tighter default line wins
  EXPECT_EQ(string_of("background", "Background"), "black");
  EXPECT_EQ(string_of("mono", "Boolean"), "false");
  EXPECT_EQ(string_of("dontClearRoot", "Boolean"), "on"); // matched by class
  // The default line for windowID has nothing after its colon: the resource exists and is empty.
  // visualID has no line at all, hence the null result.
  EXPECT_EQ(string_of("windowID", "WindowID"), "");
  EXPECT_EQ(string_of("visualID", "VisualID"), "<null>");
}

// A resource that is not in the database is an ordinary outcome: the numeric readers give zero and
// print nothing. Messages are kept for values that are present but cannot be read.
TEST_F(lookup, missing_resources_are_silent) {
  install_database("");
  std::string output = stderr_of([] {
    EXPECT_EQ(resource_string("nothing", "Nothing"), nullptr);
    EXPECT_EQ(resource_boolean("nothing", "Boolean"), 0);
    EXPECT_EQ(resource_integer("nothing", "Integer"), 0);
    EXPECT_EQ(resource_float("nothing", "Float"), 0.0);
  });
  EXPECT_EQ(output, "");
}

TEST_F(lookup, keys_of_any_length_are_looked_up_whole) {
  // The prefix "zelvan." adds seven characters, so the first name makes a key of 1023 characters,
  // 1024 with its terminator, and the second is one longer. Each resource holds the first three
  // characters of its own name.
  const std::string names[] = {std::string(1016, 'a'), std::string(1017, 'a'),
                               std::string(5000, 'b')};
  install_database("");
  for (const std::string &name : names)
    XrmPutStringResource(&resource_db, ("zelvan." + name).c_str(), name.substr(0, 3).c_str());
  XrmPutStringResource(&resource_db, "zelvan.x", "yes");
  std::string output = stderr_of([&] {
    for (const std::string &name : names)
      EXPECT_EQ(string_of(name.c_str(), "C"), name.substr(0, 3));
    // Here the name is short and matches by itself, and only the class is long. Its length must
    // not make the lookup fail.
    EXPECT_EQ(resource_boolean("x", std::string(5000, 'C').c_str()), 1);
  });
  EXPECT_EQ(output, "");
}

// Keys that the resource manager cannot take: name and class of different component counts,
// or more components than it can match in reasonable time.
TEST_F(lookup, keys_the_resource_manager_cannot_take_are_missing) {
  // With the program's name in front, deep_name makes a key of 12 components and deep_name with
  // ".l" one of 13. Both are stored, yet only the 12 are looked up; the longer key counts as
  // missing, without a message.
  const std::string deep_name = "a.b.c.d.e.f.g.h.i.j.k", deep_class = "A.B.C.D.E.F.G.H.I.J.K";
  install_database(("zelvan." + deep_name + ": eleven\nzelvan." + deep_name + ".l: twelve\n" +
                    "zelvan.p.q: two\n")
                       .c_str());
  std::string output = stderr_of([&] {
    EXPECT_EQ(string_of("p.q", "P.Q"), "two");
    // The name has two components and the class one. In the next line the asterisk separates
    // components just as a period does, so "p*q" against "P" is the same mismatch.
    EXPECT_EQ(string_of("p.q", "Q"), "<null>");
    EXPECT_EQ(string_of("p*q", "P"), "<null>");
    EXPECT_EQ(string_of(deep_name.c_str(), deep_class.c_str()), "eleven");
    EXPECT_EQ(string_of((deep_name + ".l").c_str(), (deep_class + ".L").c_str()), "<null>");
  });
  EXPECT_EQ(output, "");
}

// An accepted value has refused at 0 and leaves shown empty, since no message is expected for it.
struct boolean_case {
  std::string value;
  int result;
  int refused;
  std::string shown; // the value as the message shows it
};

TEST_F(lookup, boolean_values) {
  // Case does not matter and trailing spaces and tabs are dropped, but a leading blank makes the
  // value unreadable, and so does a trailing newline. The message shows the value after this
  // treatment: "MaYbe\t " is reported as "maybe", and a value of blanks alone as nothing. Exactly
  // 256 characters are shown whole; only a longer value ends in dots.
  const boolean_case cases[] = {
      {"True", 1, 0, ""},
      {"YES", 1, 0, ""},
      {"On", 1, 0, ""},
      {"FALSE", 0, 0, ""},
      {"Off", 0, 0, ""},
      {"no", 0, 0, ""},
      {"true \t  ", 1, 0, ""},
      {" true", 0, 1, " true"},
      {"", 0, 1, ""},
      {" \t ", 0, 1, ""},
      {"1", 0, 1, "1"},
      {"0", 0, 1, "0"},
      {"truest", 0, 1, "truest"},
      {"MaYbe\t ", 0, 1, "maybe"},
      // Control characters are shown escaped.
      {"yes\n", 0, 1, "yes\\012"},
      // Beyond the work buffer: trailing blanks do not count, and what is left is shown,
      // cut after 256 characters.
      {"true" + std::string(200, ' '), 1, 0, ""},
      {std::string(99, 'X') + "\t", 0, 1, std::string(99, 'x')},
      {std::string(100, 'X'), 0, 1, std::string(100, 'x')},
      {std::string(256, 'V'), 0, 1, std::string(256, 'v')},
      {std::string(5000, 'W') + "  ", 0, 1, std::string(256, 'w') + "..."},
  };
  for (const boolean_case &c : cases) {
    install_value("flag", c.value);
    // The reader gives 0 or 1, so -1 can't be mistaken for an answer.
    int result = -1;
    std::string output = stderr_of([&] { result = resource_boolean("flag", "Boolean"); });
    EXPECT_EQ(result, c.result) << '"' << c.value << '"';
    EXPECT_EQ(output, c.refused ? "zelvan: flag must be boolean, not " + c.shown + ".\n" : "")
        << '"' << c.value << '"';
  }
}

// A refused value has the result 0, which a readable "0" would give as well; only the message
// tells the two apart here.
struct integer_case {
  std::string value;
  int result;
  int refused;
};

TEST_F(lookup, integer_values) {
  // Decimal numbers must fit an int, so 2147483648 is refused. Hexadecimal ones may use all 32
  // bits and wrap into the sign: 0xFFFFFFFF gives -1 and 0x80000000 gives INT_MIN, while
  // 0x100000000 is too large. Leading control characters and bytes from 0x80 up are skipped like
  // blanks, but DEL is not. The literals with such bytes are split before "42" because a
  // hexadecimal escape would otherwise swallow the digits.
  const integer_case cases[] = {
      {"42", 42, 0},
      {"  42  ", 42, 0},
      {"\t42\t\n", 42, 0},
      {"\x01\x1f\x80\xff"
       "42",
       42, 0},
      {"-7", -7, 0},
      {"+7", 7, 0},
      {"007", 7, 0},
      {"0000000000000000000000042", 42, 0},
      {"0x1F", 31, 0},
      {"0X1f", 31, 0},
      {"   0x10", 16, 0},
      {"0x1F \n", 31, 0},
      {"2147483647", INT_MAX, 0},
      {"-2147483648", INT_MIN, 0},
      {"0x7fffffff", INT_MAX, 0},
      {"0xFFFFFFFF", -1, 0},
      {"0x80000000", INT_MIN, 0},
      {"0x00000000000000001", 1, 0},
      {"2147483648", 0, 1},
      {"-2147483649", 0, 1},
      {"99999999999", 0, 1},
      {"0x100000000", 0, 1},
      {"0xFFFFFFFFFFFFFFFFFFFF", 0, 1},
      {"42abc", 0, 1},
      {"4 2", 0, 1},
      {"0x", 0, 1},
      {"0xg", 0, 1},
      // After the prefix the number reads as a hexadecimal scan reads it.
      {"0x 1F", 31, 0},
      {"0x-1", -1, 0},
      {"0x+1", 1, 0},
      {"0x0x10", 16, 0},
      {"0x0x100000000", 0, 1},
      {"0x-100000000", 0, 1},
      {"-0x10", 0, 1},
      {"- 7", 0, 1},
      {"-", 0, 1},
      {"\x7f"
       "42",
       0, 1},
      {"", 0, 1},
      {"  ", 0, 1},
  };
  for (const integer_case &c : cases) {
    install_value("count", c.value);
    int result = -1;
    std::string output = stderr_of([&] { result = resource_integer("count", "Integer"); });
    EXPECT_EQ(result, c.result) << '"' << c.value << '"';
    // DEL is shown escaped.
    const std::string shown = c.value[0] == '\x7f' ? "\\177" + c.value.substr(1) : c.value;
    // Unlike the boolean message, this one keeps the blanks: a value of two spaces is shown as two
    // spaces. Looking at the first character for DEL is valid for the empty value too, where a
    // string yields its terminator.
    EXPECT_EQ(output, c.refused ? "zelvan: count must be an integer, not " + shown + ".\n" : "")
        << '"' << c.value << '"';
  }
}

// The delay keeps its default and a window id stops the start-up when they cannot be read,
// so the three outcomes must be told apart.
TEST_F(lookup, integer_read_tells_missing_and_unreadable_apart) {
  // Both values are present; 2.5 is a number but no integer, so it must count as unreadable and
  // not be cut to 2.
  install_database("zelvan.good: 0x10\nzelvan.bad: 2.5\n");
  // The result is 1 for a value that was read, 0 for a missing one and -1 for an unreadable one.
  // In the last two cases value must still hold the 77 it had before the call, which is how a
  // caller's default survives.
  struct {
    const char *name;
    int result, value;
    std::string message;
  } cases[] = {
      {"good", 1, 16, ""},
      {"missing", 0, 77, ""},
      {"bad", -1, 77, "zelvan: bad must be an integer, not 2.5.\n"},
  };
  for (const auto &c : cases) {
    // 9 is none of the three results, so a result that was never assigned shows up as a failure.
    int value = 77, result = 9;
    EXPECT_EQ(stderr_of([&] { result = resource_integer_read(c.name, "Integer", &value); }),
              c.message);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST_F(lookup, float_values) {
  // Blanks on both sides are allowed, but anything else after the number refuses the whole value:
  // "2.5 3" gives 0, not 2.5. The accepted numbers have exact binary forms, so comparing them for
  // equality is sound.
  const struct {
    std::string value;
    double result;
    int refused;
  } cases[] = {
      {"2.5", 2.5, 0}, {"  2.5 \t", 2.5, 0}, {"-1e3", -1000.0, 0}, {"7", 7.0, 0},
      {"2.5x", 0, 1},  {"2.5 3", 0, 1},      {"", 0, 1},           {"abc", 0, 1},
  };
  for (const auto &c : cases) {
    install_value("scale", c.value);
    double result = -1;
    std::string output = stderr_of([&] { result = resource_float("scale", "Float"); });
    EXPECT_EQ(result, c.result) << '"' << c.value << '"';
    EXPECT_EQ(output, c.refused ? "zelvan: scale must be a float, not " + c.value + ".\n" : "")
        << '"' << c.value << '"';
  }
}

TEST_F(lookup, string_copy_is_the_whole_value) {
  // The backslash and newline join the two lines without removing blanks: one space before the
  // join and two after it make three in the result. The two trailing spaces stay as well.
  install_database("zelvan.title: a title \\\n  continued  \n");
  EXPECT_EQ(string_of("title", "Title"), "a title   continued  ");
  // A value holding a terminator ends there.
  static char raw[] = "ab\0cd";
  // The size counts all six bytes, both terminators included, so the stored value really goes on
  // beyond the "ab" that the lookup returns.
  XrmValue value = {sizeof raw, reinterpret_cast<XPointer>(raw)};
  XrmPutResource(&resource_db, "zelvan.raw", "String", &value);
  EXPECT_EQ(string_of("raw", "Raw"), "ab");
}

// Pixels: the allocated colour, or the fallback by class with the message of the failure.
unsigned long expected_pixel(Display *display, Colormap colormap, const char *colour) {
  // Allocating the same read-only colour again in a colormap gives the same pixel, so this
  // independent allocation can be compared with the one made by the lookup.
  XColor color;
  EXPECT_TRUE(XParseColor(display, colormap, colour, &color));
  EXPECT_TRUE(XAllocColor(display, colormap, &color));
  return color.pixel;
}

class pixel_24 : public server_24 {
protected:
  static Screen *screen() { return DefaultScreenOfDisplay(display()); }
  // The base class goes first, since the tests need its connection. The names must be set here
  // too, because this fixture does not derive from lookup.
  void SetUp() override {
    server_24::SetUp();
    set_names();
  }
  void TearDown() override { drop_database(); }
};

TEST_F(pixel_24, allocates_the_trimmed_colour) {
  Colormap colormap = DefaultColormap(display(), 0);
  // Only trailing blanks are removed before the colour is parsed. The blank inside "light blue"
  // belongs to the name and must stay.
  const struct {
    const char *value;
    const char *colour;
  } cases[] = {{"red \t ", "red"}, {"#00ff00", "#00ff00"}, {"light blue", "light blue"}};
  for (const auto &c : cases) {
    install_value("foreground", c.value);
    int allocated = -1;
    unsigned long pixel = 0;
    std::string output = stderr_of([&] {
      pixel = resource_pixel_allocated("foreground", "Foreground", screen(), colormap, &allocated);
    });
    EXPECT_EQ(output, "") << c.value;
    EXPECT_EQ(allocated, 1) << c.value;
    EXPECT_EQ(pixel, expected_pixel(display(), colormap, c.colour)) << c.value;
    // The variant without the flag must take the same path and arrive at the same pixel.
    EXPECT_EQ(resource_pixel("foreground", "Foreground", screen(), colormap), pixel);
  }
}

TEST_F(pixel_24, fallback_by_class) {
  Colormap colormap = DefaultColormap(display(), 0);
  const unsigned long black = BlackPixel(display(), 0);
  const unsigned long white = WhitePixel(display(), 0);
  // If the two pixels were equal, the table below could not tell one fallback from the other.
  ASSERT_NE(black, white);
  // Black is for a class that ends in "Background", with that exact case; all others here get
  // white. "BackgroundColor" has the word in the wrong place, "Windowbackground" has a small b,
  // and "ackground" is shorter than the ending looked for.
  const struct {
    const char *class_name;
    unsigned long pixel;
  } cases[] = {
      {"Background", black}, {"WindowBackground", black}, {"Foreground", white},
      {"Fg", white},         {"Windowbackground", white}, {"BackgroundColor", white},
      {"ackground", white},
  };
  for (const auto &c : cases) {
    int allocated = -1;
    // First round: no line names colour, so the fallback comes silently and the flag is cleared
    // from -1 to 0.
    install_database("");
    std::string output = stderr_of([&] {
      EXPECT_EQ(resource_pixel_allocated("colour", c.class_name, screen(), colormap, &allocated),
                c.pixel)
          << c.class_name;
    });
    EXPECT_EQ(output, "") << c.class_name;
    EXPECT_EQ(allocated, 0) << c.class_name;

    // Second round: the value exists but is no colour. The pixel is the same as before, now with a
    // message that shows the value without its trailing blanks.
    install_value("colour", "no such colour \t");
    output = stderr_of([&] {
      EXPECT_EQ(resource_pixel_allocated("colour", c.class_name, screen(), colormap, &allocated),
                c.pixel)
          << c.class_name;
    });
    EXPECT_EQ(output, "zelvan: can't parse color no such colour\n") << c.class_name;
    EXPECT_EQ(allocated, 0) << c.class_name;
  }
}

TEST_F(pixel_24, unparsable_values_keep_their_first_character) {
  Colormap colormap = DefaultColormap(display(), 0);
  // Trimming stops at the first character, so three spaces leave one and the message shows it. A
  // leading blank is never removed, which makes " red" unparsable. "#12345" fails because its five
  // digits can't be split evenly among three components. An escape character is shown as \033, so
  // it does not reach the terminal raw.
  const struct {
    std::string value;
    std::string shown;
  } cases[] = {{"   ", " "},
               {"", ""},
               {" red", " red"},
               {"#12345", "#12345"},
               {"red\x1b[2J", "red\\033[2J"},
               {std::string(70000, 'r'), std::string(256, 'r') + "..."}};
  for (const auto &c : cases) {
    install_value("background", c.value);
    int allocated = -1;
    unsigned long pixel = 0;
    std::string output = stderr_of([&] {
      pixel = resource_pixel_allocated("background", "Background", screen(), colormap, &allocated);
    });
    EXPECT_EQ(output, "zelvan: can't parse color " + c.shown + "\n");
    EXPECT_EQ(pixel, BlackPixel(display(), 0));
    EXPECT_EQ(allocated, 0);
  }
}

TEST_F(pixel_24, long_class_is_looked_up_and_falls_back_by_its_end) {
  // "*colour" matches by name whatever the class is, so the first lookup finds red in spite of the
  // 1110 characters. The second name has no line, and the choice of black then depends on the last
  // ten characters of the class.
  const std::string long_class = std::string(1100, 'x') + "Background";
  int allocated = -1;
  std::string output = stderr_of([&] {
    install_database("*colour: red\n");
    EXPECT_EQ(resource_pixel_allocated("colour", long_class.c_str(), screen(),
                                       DefaultColormap(display(), 0), &allocated),
              expected_pixel(display(), DefaultColormap(display(), 0), "red"));
    EXPECT_EQ(allocated, 1);
    EXPECT_EQ(resource_pixel_allocated("nothing", long_class.c_str(), screen(),
                                       DefaultColormap(display(), 0), &allocated),
              BlackPixel(display(), 0));
    EXPECT_EQ(allocated, 0);
  });
  EXPECT_EQ(output, "");
}

// The settings' colour texts are allocated once in each colormap drawn with: a text that is no
// colour is said once for each, and again only for a colormap that was forgotten (freed).
TEST_F(pixel_24, a_kept_text_is_allocated_once_in_each_colormap) {
  static const char no_colour[] = "no such colour";
  static const char orange[] = "orange \t";
  const Colormap first = DefaultColormap(display(), 0);
  // The second colormap has the same visual as the first, so the steps differ only in the colormap
  // that is passed.
  const Colormap second =
      XCreateColormap(display(), RootWindow(display(), 0), DefaultVisual(display(), 0), AllocNone);
  const std::string said = "zelvan: can't parse color no such colour\n";
  // The steps build on each other and must run in this order. The message appears at the first use
  // of each colormap and not at the second. Forgetting the first colormap brings it back once, and
  // the last step shows that the failure is remembered again.
  const struct {
    const char *step;
    Colormap colormap;
    bool forget_first; // before the lookup
    std::string output;
  } steps[] = {
      {"first", first, false, said},          {"first again", first, false, ""},
      {"second", second, false, said},        {"second again", second, false, ""},
      {"first forgotten", first, true, said}, {"first after that", first, false, ""},
  };
  for (const auto &c : steps) {
    if (c.forget_first) forget_colour_pixels(first);
    unsigned long pixel = 0;
    const std::string output = stderr_of(
        [&] { pixel = kept_colour_pixel(no_colour, "Background", screen(), c.colormap); });
    EXPECT_EQ(output, c.output) << c.step;
    EXPECT_EQ(pixel, BlackPixel(display(), 0)) << c.step;
    // The readable text goes through the same steps: its trailing blanks are dropped, and its
    // pixel must be right whether it was just allocated or kept from an earlier step.
    EXPECT_EQ(kept_colour_pixel(orange, "Foreground", screen(), c.colormap),
              expected_pixel(display(), c.colormap, "orange"))
        << c.step;
  }
  // A null text is accepted and gives the fallback of its class.
  EXPECT_EQ(kept_colour_pixel(nullptr, "Background", screen(), first), BlackPixel(display(), 0));
  XFreeColormap(display(), second);
  // Sends the request that frees the colormap and waits until the server has handled it, so an
  // error from it would arrive within this test.
  XSync(display(), False);
}

// The same set-up against an 8-bit server, where a colour takes a cell of a colormap and the cells
// can run out.
class pixel_8 : public server_8 {
protected:
  static Screen *screen() { return DefaultScreenOfDisplay(display()); }
  void SetUp() override {
    server_8::SetUp();
    set_names();
  }
  void TearDown() override { drop_database(); }
};

TEST_F(pixel_8, allocates_in_a_colormap_with_free_cells) {
  Colormap colormap = DefaultColormap(display(), 0);
  install_value("foreground", "orange");
  int allocated = 0;
  unsigned long pixel =
      resource_pixel_allocated("foreground", "Foreground", screen(), colormap, &allocated);
  EXPECT_EQ(allocated, 1);
  // Reading the cell back shows what was really stored. Orange is 255, 165, 0, and each 8-bit
  // component is repeated to fill 16 bits, so 165, or 0xa5, becomes 0xa5a5.
  XColor color;
  color.pixel = pixel;
  XQueryColor(display(), colormap, &color);
  EXPECT_EQ(color.red, 0xffff);
  EXPECT_EQ(color.green, 0xa5a5);
  EXPECT_EQ(color.blue, 0);
  // Gives the cell back to the default colormap, which outlives this test's use of it.
  XFreeColors(display(), colormap, &pixel, 1, 0);
}

TEST_F(pixel_8, full_colormap_falls_back) {
  Visual *visual = DefaultVisual(display(), 0);
  // A colormap of its own can be filled without taking cells from the default one.
  Colormap colormap = XCreateColormap(display(), RootWindow(display(), 0), visual, AllocNone);
  // Take every cell for writing, so no read-only colour can be had.
  const int cells = visual->map_entries;
  unsigned long pixels[256];
  // This must come before the allocation, which writes one pixel for each cell into the array of
  // 256.
  ASSERT_LE(cells, 256);
  ASSERT_TRUE(XAllocColorCells(display(), colormap, False, nullptr, 0, pixels,
                               static_cast<unsigned>(cells)));
  const struct {
    const char *class_name;
    unsigned long pixel;
  } cases[] = {{"Background", BlackPixel(display(), 0)}, {"Foreground", WhitePixel(display(), 0)}};
  for (const auto &c : cases) {
    install_value("colour", "orange  ");
    int allocated = -1;
    unsigned long pixel = 0;
    std::string output = stderr_of([&] {
      pixel = resource_pixel_allocated("colour", c.class_name, screen(), colormap, &allocated);
    });
    // The colour parses but finds no cell, so the message differs from the one for an unparsable
    // value. The fallback by class is the same in both cases.
    EXPECT_EQ(output, "zelvan: couldn't allocate color orange\n") << c.class_name;
    EXPECT_EQ(pixel, c.pixel) << c.class_name;
    EXPECT_EQ(allocated, 0) << c.class_name;
  }
  XFreeColormap(display(), colormap);
  XSync(display(), False);
}

} // namespace

namespace {

// Without a server the colour texts give the components that the server's parse gives: the
// names of the colour database whatever their case, and the numeric forms.
TEST_F(pixel_24, colours_read_without_a_server_are_the_server_s) {
  // The table holds no expected values, because the server's own parse is the reference. The forms
  // scale differently: "#f00" fills the low bits with zeros and gives a red of 0xf000, whereas
  // "rgb:f/8/0" scales its digits and gives 0xffff and 0x8888. The texts near the end check that
  // both sides also agree on what is refused.
  const char *const texts[] = {
      "red",
      "Dark Slate Gray",
      "DarkSlateGray",
      "darkslategray",
      "LightGoldenrod2",
      "gray50",
      "#f00",
      "#ff8000",
      "#fff800000",
      "#ffff80000001",
      "#0a1",
      "rgb:f/8/0",
      "rgb:ff/80/00",
      "rgb:fff/800/1",
      "rgb:ffff/8000/0001",
      "RGB:1/22/333",
      "rgb:1/2/3/",
      "nosuch",
      "#ff",
      "#ff00",
      "#gg0000",
      "rgb:1/2",
      "rgb:12345/0/0",
      "",
      " red",
      "red ",
  };
  Colormap colormap = DefaultColormap(display(), 0);
  for (const char *text : texts) {
    XColor expected{}, parsed{};
    const int server = XParseColor(display(), colormap, text, &expected);
    EXPECT_EQ(parse_colour_text(text, &parsed), server) << '"' << text << '"';
    // After a failed parse only the agreement on the failure counts; the components have no
    // meaning then.
    if (!server) continue;
    EXPECT_EQ(parsed.red, expected.red) << text;
    EXPECT_EQ(parsed.green, expected.green) << text;
    EXPECT_EQ(parsed.blue, expected.blue) << text;
  }
}

// Intensities are taken linearly, as a buffer shows them (the server maps them through its
// screen's colour characterisation, which a compositor's output has none of); beyond 0 to 1
// they are no colour.
TEST(colour_text, intensities_scale_linearly_within_0_and_1) {
  // Components are rounded to the nearest value: 0.5 times 65535 is 32767.5 and gives 32768, and
  // 0.25 times 65535 is 16383.75 and gives 16384. The prefix is read in any case, and text left
  // over after the third number refuses the whole.
  const struct {
    const char *text;
    int ok;
    unsigned short red, green, blue;
  } cases[] = {
      {"rgbi:1/0.5/0", 1, 65535, 32768, 0}, {"RGBi:0/0.25/1", 1, 0, 16384, 65535},
      {"rgbi:2/0/0", 0, 0, 0, 0},           {"rgbi:-0.1/0/0", 0, 0, 0, 0},
      {"rgbi:a/b/c", 0, 0, 0, 0},           {"rgbi:1/1/1x", 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    XColor parsed{};
    ASSERT_EQ(parse_colour_text(c.text, &parsed), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(parsed.red, c.red) << c.text;
    EXPECT_EQ(parsed.green, c.green) << c.text;
    EXPECT_EQ(parsed.blue, c.blue) << c.text;
  }
}

} // namespace
