// The shell's start-up texts and tables, in process and without a server: the merged option
// tables and default lines, the version line, the option list's wrapping, the numbers the
// code reads from default lines, and when monochrome is forced.
#include <gtest/gtest.h>

#include "shell/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  merge_once();
  char line[256];
  format_version_line(line, sizeof line);
  EXPECT_STREQ(line, ZELVAN_VERSION_LINE);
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

// No server here offers a default visual of 2 cells or fewer, so the rule is tried on its own.
TEST(mono_mode, forced_by_two_cells_or_fewer) {
  struct {
    int mono, cells, expected;
  } cases[] = {{0, 1, 1}, {0, 2, 1}, {0, 3, 0}, {0, 256, 0}, {1, 256, 1}, {1, 2, 1}};
  for (const auto &c : cases)
    EXPECT_EQ(mono_mode_for(c.mono, c.cells), c.expected) << c.mono << " " << c.cells;
}

} // namespace
