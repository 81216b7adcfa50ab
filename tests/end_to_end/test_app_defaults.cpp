// The app-defaults file that the build makes, end to end: the toolkit finds it through
// XFILESEARCHPATH, as it finds /etc/X11/app-defaults/Zelvan once installed. With it or with
// the built-in lines the program behaves alike; appres lists its lines; a user's line in a
// copy of it or in xrdb changes the figure's colour as the manual says.
#include "x_server.h"

#include "picture.h"
#include "program.h"

#include "shell/shell.h"

#include <X11/Xatom.h>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

// A tool of the system (appres, xrdb) runs in well under a second; the bound only keeps a
// hung one from hanging the test.
constexpr int tool_ms = 10000;

std::string built_defaults() {
  return built_file("app-defaults/Zelvan");
}

// The toolkit's search path for app-defaults files, at the file of that folder named after
// the class; a folder with no such file leaves only the built-in lines.
std::string search_path(const std::string &folder) {
  return "XFILESEARCHPATH=" + folder + "/%N";
}
const std::string not_found = search_path("/nonexistent");

// A resource line as "name:value", the blanks after the colon left out, as appres and the
// resource manager read it.
std::string resource_entry(const std::string &line) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return line;
  const size_t value = line.find_first_not_of(" \t", colon + 1);
  return line.substr(0, colon + 1) + (value == std::string::npos ? "" : line.substr(value));
}

// The default lines the program merges, as resource entries.
std::set<std::string> program_defaults() {
  if (!merged_defaults) merge_option_tables();
  std::set<std::string> entries;
  for (char **line = merged_defaults; *line; line++)
    entries.insert(resource_entry(*line));
  return entries;
}

class app_defaults : public zelvan_suite<server_24> {
protected:
  std::string scratch;

  void SetUp() override {
    zelvan_suite::SetUp();
    char folder[] = "/tmp/zelvan-app-defaults-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    scratch = folder;
  }

  void TearDown() override {
    zelvan_suite::TearDown();
    forget_user_resources();
    std::string command = "rm -rf '" + scratch + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }

  // Runs a program of the system on the suite's display to its end: what it wrote on its
  // standard output and error.
  std::string tool_output(const std::vector<std::string> &words,
                          const std::vector<std::string> &environment) {
    program_run tool;
    tool.stderr_fd = memfd_create("tool-output", MFD_CLOEXEC);
    std::vector<std::string> settings = {"DISPLAY=" + display_name(), "PATH=/usr/bin:/bin"};
    settings.insert(settings.end(), environment.begin(), environment.end());
    EXPECT_TRUE(
        start_process(&tool, "/usr/bin/" + words[0], words, settings, tool.stderr_fd, 1, nullptr));
    EXPECT_TRUE(wait_program(&tool, tool_ms)) << words[0] << " did not end";
    stop_program(&tool);
    std::string output = program_stderr(&tool);
    EXPECT_EQ(tool.exit_status, 0) << words[0] << ": " << output;
    close(tool.stderr_fd);
    return output;
  }

  // A copy of the built file with one line replaced; the folder to find it in.
  std::string changed_copy(const std::string &line, const std::string &replacement) {
    std::ifstream in(built_defaults());
    std::stringstream text;
    text << in.rdbuf();
    std::string contents = text.str();
    const size_t at = contents.find(line + "\n");
    EXPECT_NE(at, std::string::npos) << "no line " << line;
    if (at != std::string::npos) contents.replace(at, line.size(), replacement);
    std::ofstream(scratch + "/Zelvan") << contents;
    return scratch;
  }

  // The user's resources stay with the suite's server: none for the next run. Sent at once,
  // before xrdb sets them again.
  void forget_user_resources() {
    XDeleteProperty(display(), DefaultRootWindow(display()), XA_RESOURCE_MANAGER);
    XSync(display(), False);
  }

  // The user's resources, as xrdb -merge sets them on the server.
  void merge_user_resources(const std::string &lines) {
    const std::string file = scratch + "/user-resources";
    std::ofstream(file) << lines << "\n";
    tool_output({"xrdb", "-nocpp", "-merge", file}, {});
  }

  // The colour of the first figure, drawn in the foreground colour before any step of the
  // throb.
  XColor first_figure_colour(const std::vector<std::string> &args,
                             const std::vector<std::string> &environment) {
    start_zelvan(args, environment);
    const figure f = wait_for_figure(display(), window, BlackPixel(display(), 0), true, start_ms);
    EXPECT_EQ(f.colours.size(), 1u) << describe(f) << program_stderr(&run);
    return f.colours.empty() ? XColor{} : colour_of(display(), *f.colours.begin());
  }
};

TEST_F(app_defaults, appres_lists_the_defaults_only_when_the_file_is_found) {
  const std::set<std::string> expected = program_defaults();
  ASSERT_EQ(expected.size(), 9u);
  const struct {
    const char *name;
    std::string path;
    bool found;
  } cases[] = {
      {"the built file", search_path(built_file("app-defaults")), true},
      {"no file", not_found, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> listed;
    std::istringstream lines(tool_output({"appres", "Zelvan"}, {c.path}));
    for (std::string line; std::getline(lines, line);)
      listed.insert(resource_entry(line));
    if (c.found)
      EXPECT_EQ(listed, expected);
    else
      EXPECT_TRUE(listed.empty()) << *listed.begin();
  }
}

// Xt ignores the built-in lines once it finds the file: a run with it and one without make
// the same requests, up to the wait after the first figure, and draw it red on black. With
// lowPower the wait makes no request until its end, so the counts hold still meanwhile.
TEST_F(app_defaults, the_file_found_or_not_the_same_requests_and_figure) {
  const std::vector<std::string> paths = {search_path(built_file("app-defaults")), not_found};
  std::vector<write_counts> counts;
  for (const std::string &path : paths) {
    SCOPED_TRACE(path);
    write_counter counter;
    std::vector<std::string> environment = open_write_counter(&counter);
    environment.push_back(path);
    const XColor colour = first_figure_colour({"-xrm", "*lowPower: true"}, environment);
    EXPECT_TRUE(is_full_red(colour))
        << std::hex << colour.red << " " << colour.green << " " << colour.blue;
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display(), window, &attributes));
    EXPECT_EQ(attributes.width, 600);
    EXPECT_EQ(attributes.height, 480);
    // Once the report of a message sent after the figure shows, the program is in its wait.
    send_client_message(display(), window, atom("ZELVAN_TEST_MARK"), 0);
    XSync(display(), False);
    ASSERT_TRUE(stderr_shows("ZELVAN_TEST_MARK")) << program_stderr(&run);
    counts.push_back(read_write_counts(counter));
    close_write_counter(&counter);
    finish();
  }
  for (int opcode = 0; opcode < 256; opcode++)
    EXPECT_EQ(counts[0].requests[opcode], counts[1].requests[opcode]) << "opcode " << opcode;
}

// The manual: a changed line in the file, or a line of the user's at least as specific as
// the file's, sets the colour; a looser one (*foreground) loses to the file's.
TEST_F(app_defaults, a_users_line_in_the_file_or_in_xrdb_sets_the_colour) {
  const struct {
    const char *name;
    std::string file_line; // the line of the copy that replaces the foreground's, if any
    std::string user_lines;
    const char *colour;
  } cases[] = {
      {"a copy of the file", "Zelvan.foreground:\t\tgreen", "", "green"},
      {"xrdb, by name", "", "zelvan.foreground: blue", "blue"},
      {"xrdb, by class", "", "Zelvan.foreground: yellow", "yellow"},
      {"xrdb, too loose", "", "*foreground: blue", "red"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = c.file_line.empty()
                                   ? built_file("app-defaults")
                                   : changed_copy("Zelvan.foreground:\t\tred", c.file_line);
    if (!c.user_lines.empty()) merge_user_resources(c.user_lines);
    XColor expected;
    ASSERT_TRUE(XParseColor(display(), DefaultColormap(display(), 0), c.colour, &expected));
    const XColor colour = first_figure_colour({}, {search_path(folder)});
    EXPECT_EQ(colour.red, expected.red);
    EXPECT_EQ(colour.green, expected.green);
    EXPECT_EQ(colour.blue, expected.blue);
    finish();
    forget_user_resources();
  }
}

} // namespace
