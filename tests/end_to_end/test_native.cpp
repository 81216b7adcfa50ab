// A desktop with no X server at all, end to end: under a headless sway with "xwayland disable"
// the program runs as a Wayland client of its own, in root mode on layer surfaces and in its
// own window as an xdg_toplevel, with the command line, resources and messages of X; what the
// user sees comes from grim. Each case has a sway of its own (ctest runs the cases apart).
#include "sway.h"

#include "x_server.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <regex>
#include <ftw.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class native : public sway_fixture {
protected:
  native() { xwayland = false; }

  // The program with no X display to open: DISPLAY empty, the session's Wayland socket.
  std::vector<std::string> environment(const std::vector<std::string> &extra = {}) {
    std::vector<std::string> entries = sway_environment(session);
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
  }

  void start_zelvan(const std::vector<std::string> &args,
                    const std::vector<std::string> &extra = {}) {
    ASSERT_TRUE(start_program(&run, "", args, environment(extra)));
  }

  // The compositor's tree of windows, as swaymsg gives it.
  std::string tree() {
    std::string text;
    swaymsg(session, {"-t", "get_tree"}, &text);
    return text;
  }
};

TEST_F(native, root_mode_draws_behind_the_windows_of_each_output) {
  start(2);
  start_zelvan({"-root", "-delay", "1"});
  // Ten figures all on one output: one chance in 512.
  bool seen[2] = {false, false};
  wait_until(
      [&] {
        seen[0] = seen[0] || figure_pixels(shoot_output(session, "HEADLESS-1")) > 0;
        seen[1] = seen[1] || figure_pixels(shoot_output(session, "HEADLESS-2")) > 0;
        return (seen[0] && seen[1]) || wait_program(&run, 0);
      },
      shown_bound_ms);
  EXPECT_TRUE(seen[0]);
  EXPECT_TRUE(seen[1]);
  EXPECT_FALSE(wait_program(&run, 0)) << program_stderr(&run);
  EXPECT_EQ(program_stderr(&run), "");
}

TEST_F(native, root_mode_with_dont_clear_root_keeps_the_wallpaper_around_the_figure) {
  start(1);
  start_zelvan({"-root", "-delay", "1", "-xrm", "*dontClearRoot: true"});
  const screen_shot shot = figure_shown("HEADLESS-1");
  ASSERT_GT(figure_pixels(shot), 0) << program_stderr(&run);
  // A figure is far smaller than the output: most of it is the wallpaper still.
  EXPECT_GT(std::count(shot.pixels.begin(), shot.pixels.end(), wallpaper),
            static_cast<long>(shot.pixels.size() / 2));
  EXPECT_EQ(program_stderr(&run), "");
}

TEST_F(native, its_window_has_the_title_and_the_launcher_s_id_and_new_figures) {
  start(1);
  start_zelvan({"-delay", "1"});
  const screen_shot first = figure_shown("HEADLESS-1");
  ASSERT_GT(figure_pixels(first), 0) << program_stderr(&run);
  const std::string windows = tree();
  EXPECT_NE(windows.find("\"app_id\": \"org.example.zelvan\""), std::string::npos) << windows;
  EXPECT_NE(windows.find(std::string("\"name\": \"") + version_line + "\""), std::string::npos);
  EXPECT_NE(windows.find("\"pid\": " + std::to_string(run.pid)), std::string::npos);
  // The next figure takes the last one's place, and only one is ever shown.
  screen_shot next;
  EXPECT_TRUE(wait_until(
      [&] {
        next = shoot_output(session, "HEADLESS-1");
        return figure_pixels(next) > 0 && !(next == first);
      },
      shown_bound_ms));
  EXPECT_EQ(program_stderr(&run), "");
}

// WAYLAND_DISPLAY may name the compositor's socket by its whole path, runtime folder aside.
TEST_F(native, a_whole_path_in_wayland_display_finds_the_compositor) {
  start(1);
  std::vector<std::string> entries;
  for (const std::string &e : environment())
    if (e.rfind("WAYLAND_DISPLAY=", 0) != 0) entries.push_back(e);
  entries.push_back("WAYLAND_DISPLAY=" + session.runtime + "/" + session.wayland_name);
  ASSERT_TRUE(start_program(&run, "", {"-delay", "1"}, entries));
  EXPECT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
  EXPECT_EQ(program_stderr(&run), "");
}

// In mono mode the figure keeps its one colour between figures: no throbbing.
TEST_F(native, in_mono_mode_the_figure_keeps_one_colour) {
  start(1);
  start_zelvan({"-mono", "-delay", "1"});
  const screen_shot first = figure_shown("HEADLESS-1");
  ASSERT_GT(figure_pixels(first), 0) << program_stderr(&run);
  std::vector<uint32_t> colours;
  auto add_colours = [&](const screen_shot &shot) {
    for (uint32_t p : shot.pixels)
      if (is_figure(p) && std::find(colours.begin(), colours.end(), p) == colours.end())
        colours.push_back(p);
  };
  add_colours(first);
  // Shots until the next figure, which a throbbing colour would have changed many times by.
  EXPECT_TRUE(wait_until(
      [&] {
        const screen_shot next = shoot_output(session, "HEADLESS-1");
        add_colours(next);
        return figure_pixels(next) > 0 && !(next == first);
      },
      shown_bound_ms));
  EXPECT_EQ(colours.size(), 1u);
  EXPECT_EQ(program_stderr(&run), "");
}

// The ends: the window's close request ends it with status 0, a stop signal by the signal; the
// screen is as before it started.
TEST_F(native, its_ends_leave_the_screen_as_it_was) {
  const struct {
    const char *name;
    bool root;
    bool close; // the compositor's close request, else SIGTERM
  } cases[] = {
      {"window closed", false, true},
      {"window, SIGTERM", false, false},
      {"root, SIGTERM", true, false},
  };
  start(1);
  // The screen before: the wallpaper, once swaybg has put it up.
  screen_shot before;
  ASSERT_TRUE(wait_until(
      [&] {
        before = shoot_output(session, "HEADLESS-1");
        return before.width > 0 && std::count(before.pixels.begin(), before.pixels.end(),
                                              wallpaper) == static_cast<long>(before.pixels.size());
      },
      shown_bound_ms));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-delay", "1"};
    if (c.root) args.push_back("-root");
    start_zelvan(args);
    ASSERT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
    if (c.close)
      ASSERT_TRUE(swaymsg(session, {"[pid=" + std::to_string(run.pid) + "]", "kill"}));
    else
      kill(run.pid, SIGTERM);
    ASSERT_TRUE(wait_program(&run, shown_bound_ms));
    if (c.close) {
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.exit_status, 0);
    } else {
      EXPECT_EQ(run.signal, SIGTERM) << "exit status " << run.exit_status;
    }
    EXPECT_EQ(program_stderr(&run), "");
    EXPECT_TRUE(
        wait_until([&] { return shoot_output(session, "HEADLESS-1") == before; }, shown_bound_ms));
    stop_zelvan();
  }
}

// Whether the process went a whole quiet_ms without waking, within bound_ms.
bool rests(pid_t pid, int quiet_ms, int bound_ms) {
  long last = process_status(pid, "voluntary_ctxt_switches");
  auto since = std::chrono::steady_clock::now();
  return wait_until(
      [&] {
        const long now = process_status(pid, "voluntary_ctxt_switches");
        if (now != last) {
          last = now;
          since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(quiet_ms);
      },
      bound_ms);
}

// Under a fullscreen window the compositor sends the window no frames, and nothing else
// wakes it; shown, it wakes for each figure.
TEST_F(native, its_window_sleeps_under_a_fullscreen_window) {
  start(1);
  start_zelvan({"-delay", "1"});
  ASSERT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
  // The measure sees the figures of a window that is shown.
  EXPECT_FALSE(rests(run.pid, 2500, 5000));
  program_run cover;
  ASSERT_TRUE(start_program(&cover, "", {"-delay", "1", "-fg", "green"}, environment()));
  const std::string cover_window = "[pid=" + std::to_string(cover.pid) + "]";
  ASSERT_TRUE(wait_until(
      [&] { return tree().find("\"pid\": " + std::to_string(cover.pid)) != std::string::npos; },
      shown_bound_ms));
  ASSERT_TRUE(swaymsg(session, {cover_window, "fullscreen", "enable"}));
  // Once covered (a figure drawn meanwhile waits for a frame that does not come): asleep.
  EXPECT_TRUE(rests(run.pid, 3000, shown_bound_ms));
  EXPECT_EQ(figure_pixels(shoot_output(session, "HEADLESS-1")), 0);
  // Uncovered, the figures come again.
  ASSERT_TRUE(swaymsg(session, {cover_window, "kill"}));
  EXPECT_TRUE(wait_program(&cover, shown_bound_ms));
  EXPECT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0);
  EXPECT_FALSE(wait_program(&run, 0)) << program_stderr(&run);
  stop_program(&cover);
}

// A window the compositor resizes is drawn again at its new size, figures and all.
TEST_F(native, a_resized_window_is_drawn_at_its_new_size) {
  start(1);
  start_zelvan({"-delay", "1"});
  ASSERT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
  const std::string window = "[pid=" + std::to_string(run.pid) + "]";
  ASSERT_TRUE(swaymsg(session, {window, "floating", "enable"}));
  ASSERT_TRUE(swaymsg(session, {window, "resize", "set", "300", "200"}));
  // The wallpaper around it, the background within, and a figure in it.
  EXPECT_TRUE(wait_until(
      [&] {
        const screen_shot shot = shoot_output(session, "HEADLESS-1");
        const long around = std::count(shot.pixels.begin(), shot.pixels.end(), wallpaper);
        const long within = std::count(shot.pixels.begin(), shot.pixels.end(), 0u);
        return figure_pixels(shot) > 0 && around > 640 * 480 - 320 * 240 &&
               within + figure_pixels(shot) > 280 * 180;
      },
      shown_bound_ms))
      << program_stderr(&run);
  EXPECT_FALSE(wait_program(&run, 0));
}

// The keys through the compositor's keymap, typed by a virtual keyboard (wtype), which the
// headless compositor gives the focused window.
TEST_F(native, its_quit_keys_end_it_with_status_0_and_others_do_not) {
  if (access("/usr/bin/wtype", X_OK) != 0) GTEST_SKIP() << "wtype is not installed";
  const struct {
    std::vector<std::string> keys; // wtype's words
    bool ends;
  } cases[] = {
      {{"q"}, true},
      {{"Q"}, true},
      {{"-k", "Escape"}, true},
      {{"-M", "ctrl", "c", "-m", "ctrl"}, true},
      {{"x"}, false},
  };
  start(1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys.size() > 1 ? c.keys[1] : c.keys[0]);
    start_zelvan({"-delay", "1"});
    ASSERT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
    // Its keyboard comes with the virtual one, which the window is told of first: a moment
    // before the keys.
    std::vector<std::string> words = {"wtype", "-s", "500"};
    words.insert(words.end(), c.keys.begin(), c.keys.end());
    ASSERT_EQ(run_in_sway(session, words), 0);
    if (c.ends) {
      ASSERT_TRUE(wait_program(&run, at_once_ms));
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.exit_status, 0);
    } else {
      EXPECT_FALSE(wait_program(&run, at_once_ms));
    }
    EXPECT_EQ(program_stderr(&run), "");
    stop_zelvan();
  }
}

// A quit key ends it as it goes down: q held for a minute, it has ended long before.
TEST_F(native, a_quit_key_ends_it_at_its_press) {
  if (access("/usr/bin/wtype", X_OK) != 0) GTEST_SKIP() << "wtype is not installed";
  start(1);
  start_zelvan({"-delay", "1"});
  ASSERT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
  // q goes down and stays down for a minute; wtype runs on, its id on the shell's output.
  std::string held;
  ASSERT_EQ(run_in_sway(session,
                        {"sh", "-c", "wtype -s 500 -P q -s 60000 -p q >/dev/null 2>&1 & echo $!"},
                        &held),
            0);
  const bool ended = wait_program(&run, at_once_ms + 500);
  run_in_sway(session, {"kill", held.substr(0, held.find('\n'))});
  ASSERT_TRUE(ended);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(program_stderr(&run), "");
}

TEST_F(native, at_scale_2_its_window_is_as_sharp_as_the_screen) {
  // No decorations, so that the output shows only the window's pixels.
  start(1, "output HEADLESS-1 scale 2\ndefault_border none");
  start_zelvan({"-delay", "1"});
  const screen_shot shot = figure_shown("HEADLESS-1");
  ASSERT_EQ(shot.width, 640);
  ASSERT_GT(figure_pixels(shot), 0) << program_stderr(&run);
  EXPECT_GT(blocks_cut_by_figure(shot), 0);
  EXPECT_EQ(blended_pixels(shot), 0);
}

// One figure's extent on a screenshot: the box round its pixels, and how much of that box they
// fill, the same for every figure whatever its size and place; two figures on show at once fill
// less of the box round both.
struct figure_extent {
  int left = 0, top = 0, width = 0, height = 0;
  double fill = 0;
};

figure_extent extent_of(const screen_shot &shot) {
  int x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1;
  for (int y = 0; y < shot.height; y++)
    for (int x = 0; x < shot.width; x++) {
      if (!is_figure(shot.pixels[static_cast<size_t>(y) * static_cast<size_t>(shot.width) +
                                 static_cast<size_t>(x)]))
        continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  figure_extent e;
  if (x1 < 0) return e;
  e = {x0, y0, x1 - x0 + 1, y1 - y0 + 1, 0};
  e.fill = static_cast<double>(figure_pixels(shot)) / (static_cast<double>(e.width) * e.height);
  return e;
}

// The window's background is the plain colour the compositor scales, the figure on a part of
// its own: figure after figure, each whole and as sharp as the screen on that background, and
// the last one gone from where it was.
TEST_F(native, each_figure_is_whole_and_sharp_on_the_background_and_the_last_one_gone) {
  for (const int scale : {1, 2}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    start(1, "output HEADLESS-1 scale " + std::to_string(scale) + "\ndefault_border none");
    start_zelvan({"-delay", "1"});
    screen_shot shot = figure_shown("HEADLESS-1");
    ASSERT_GT(figure_pixels(shot), 0) << program_stderr(&run);
    const figure_extent first = extent_of(shot);
    figure_extent last = first;
    for (int figure = 0; figure < 3; figure++) {
      // The next figure somewhere else, once the compositor shows it.
      ASSERT_TRUE(wait_until(
          [&] {
            shot = shoot_output(session, "HEADLESS-1");
            const figure_extent e = extent_of(shot);
            return e.width > 0 && (e.left != last.left || e.top != last.top);
          },
          shown_bound_ms))
          << program_stderr(&run);
      const figure_extent e = extent_of(shot);
      const long black = std::count(shot.pixels.begin(), shot.pixels.end(), 0u);
      EXPECT_EQ(black + figure_pixels(shot), static_cast<long>(shot.pixels.size()));
      EXPECT_EQ(blended_pixels(shot), 0);
      if (scale == 2) {
        EXPECT_GT(blocks_cut_by_figure(shot), 0);
      }
      EXPECT_NEAR(e.fill, first.fill, first.fill * 0.2);
      EXPECT_NEAR(static_cast<double>(e.width) / e.height,
                  static_cast<double>(first.width) / first.height, 0.2);
      last = e;
    }
    stop_session();
  }
}

// The command line and its messages are those of X; what needs an X display is refused with
// one line.
class native_start : public server_24 {
protected:
  sway_session session;

  void SetUp() override {
    server_24::SetUp();
    std::string failure;
    ASSERT_TRUE(start_sway(&session, 1, "", &failure, false)) << failure;
  }
  void TearDown() override { stop_sway(&session); }

  // Runs zelvan until it ends (or the bound), with no X display when on_x is false.
  program_result run_zelvan(bool on_x, const std::vector<std::string> &args) {
    program_run run;
    program_result result;
    const std::vector<std::string> environment =
        on_x ? std::vector<std::string>{} : sway_environment(session);
    if (!start_program(&run, on_x ? display_name() : "", args, environment)) return result;
    result.exited = wait_program(&run, start_ms);
    result.exit_status = run.exit_status;
    result.stderr_text = program_stderr(&run);
    stop_program(&run);
    return result;
  }
};

TEST_F(native_start, usage_text_is_that_of_x) {
  const std::vector<std::vector<std::string>> cases = {
      {"-help"}, {"-nosuch"}, {"-root", "-bogus", "-help"}, {"-delay"}, {"-help", "-display"}};
  for (const auto &args : cases) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const program_result x = run_zelvan(true, args), wayland = run_zelvan(false, args);
    ASSERT_TRUE(x.exited && wayland.exited);
    EXPECT_EQ(wayland.exit_status, x.exit_status);
    EXPECT_EQ(wayland.stderr_text, x.stderr_text);
  }
}

TEST_F(native_start, x_only_options_are_refused_with_one_line) {
  const struct {
    std::vector<std::string> args;
    const char *named;
  } cases[] = {
      {{"-window-id", "0x123"}, "-window-id"},          {{"-xrm", "*windowID: 77"}, "-window-id"},
      {{"-root", "-window-id", "0x123"}, "-window-id"}, {{"-display", ":4095"}, "-display"},
      {{"-disp", ":4095", "-root"}, "-display"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const program_result result = run_zelvan(false, c.args);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(std::count(result.stderr_text.begin(), result.stderr_text.end(), '\n'), 1)
        << result.stderr_text;
    EXPECT_EQ(result.stderr_text.rfind("zelvan: ", 0), 0u) << result.stderr_text;
    EXPECT_NE(result.stderr_text.find(c.named), std::string::npos) << result.stderr_text;
  }
}

// Where an X display opens, a compositor that could be reached beside it changes nothing: the
// X modes load nothing of Wayland (the module, the Wayland library, xkbcommon, libdecor),
// unless nativeWayland asks for the Wayland client.
TEST_F(native_start, x_modes_load_nothing_of_wayland_beside_a_compositor) {
  const struct {
    std::vector<std::string> args;
    bool wayland;
  } cases[] = {
      {{"-delay", "1"}, false},
      {{"-root", "-delay", "1"}, false},
      {{"-delay", "1", "-xrm", "*nativeWayland: false"}, false},
      {{"-delay", "1", "-xrm", "*nativeWayland: true"}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.back());
    program_run run;
    std::vector<std::string> environment = sway_environment(session);
    environment.erase(environment.begin()); // its DISPLAY: this one's X server is used
    ASSERT_TRUE(start_program(&run, display_name(), c.args, environment));
    // Up once it has drawn: the X window of its own, or the Wayland one, or the root.
    const auto maps = [&] {
      std::ifstream file("/proc/" + std::to_string(run.pid) + "/maps");
      std::stringstream text;
      text << file.rdbuf();
      return text.str();
    };
    const auto drawn = [&] {
      std::string text;
      swaymsg(session, {"-t", "get_tree"}, &text);
      return text.find("\"pid\": " + std::to_string(run.pid)) != std::string::npos ||
             process_status(run.pid, "voluntary_ctxt_switches") > 20;
    };
    EXPECT_TRUE(wait_until(drawn, start_ms));
    const std::string mapped = maps();
    for (const char *library :
         {"zelvan-wayland.so", "libwayland-client", "libxkbcommon", "libdecor"})
      EXPECT_EQ(mapped.find(library) != std::string::npos, c.wayland) << library;
    EXPECT_FALSE(wait_program(&run, 0)) << program_stderr(&run);
    stop_program(&run);
  }
}

// Warnings about values come as on X, word for word.
TEST_F(native_start, value_warnings_are_those_of_x) {
  const std::vector<std::string> args = {"-fg",  "nosuch", "-delay",
                                         "soon", "-xrm",   "*lowPower: maybe"};
  std::string texts[2];
  for (int on_x = 0; on_x < 2; on_x++) {
    program_run run;
    ASSERT_TRUE(start_program(&run, on_x ? display_name() : "", args,
                              on_x ? std::vector<std::string>{} : sway_environment(session)));
    // Three lines, then the figures: it goes on.
    wait_until(
        [&] {
          const std::string text = program_stderr(&run);
          return std::count(text.begin(), text.end(), '\n') >= 3;
        },
        start_ms);
    EXPECT_FALSE(wait_program(&run, 0));
    texts[on_x] = program_stderr(&run);
    stop_program(&run);
  }
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_NE(texts[1].find("nosuch"), std::string::npos) << texts[1];
}

// The resources come from the files the toolkit reads, each laid over the last, and -xrm
// over them all; the figure's colour shows which one won. (The lines name the program: the
// default lines name its class, which a line of "*foreground" does not override.)
TEST_F(native, resources_come_from_the_user_s_files_in_the_toolkit_s_order) {
  start(1, "default_border none");
  const std::string home = session.runtime + "/home";
  mkdir(home.c_str(), 0700);
  mkdir((home + "/defaults").c_str(), 0700);
  mkdir((home + "/user").c_str(), 0700);
  const auto write = [&](const std::string &name, const std::string &line) {
    std::ofstream(home + "/" + name) << line << "\n";
  };
  const struct {
    const char *name;
    std::vector<std::string> files; // name, line, name, line...
    std::vector<std::string> args;
    uint32_t channel; // the figure's colour: 0xff0000, 0x00ff00 or 0x0000ff
    std::vector<std::string> environment = {};
  } cases[] = {
      {"the built-in lines", {}, {}, 0xff0000},
      {"the application defaults file in place of them",
       {"defaults/Zelvan", "Zelvan.foreground: blue"},
       {},
       0x0000ff},
      {"the user's application defaults over that",
       {"defaults/Zelvan", "Zelvan.foreground: blue", "Zelvan", "zelvan*foreground: green"},
       {},
       0x00ff00},
      {"XUSERFILESEARCHPATH's file in place of ~/Zelvan",
       {"user/Zelvan", "Zelvan.foreground: green", "Zelvan", "Zelvan.foreground: blue"},
       {},
       0x00ff00,
       {"XUSERFILESEARCHPATH=" + home + "/user/%N"}},
      {"~/.Xresources", {".Xresources", "zelvan*foreground: green"}, {}, 0x00ff00},
      {"the resources of the name -name gives last",
       {".Xresources", "other*foreground: green"},
       {"-name", "other"},
       0x00ff00},
      {"~/.Xdefaults without ~/.Xresources",
       {".Xdefaults", "zelvan*foreground: blue"},
       {},
       0x0000ff},
      {"XENVIRONMENT's file over ~/.Xresources",
       {".Xresources", "zelvan*foreground: green", ".Xdefaults-host", "zelvan*foreground: blue"},
       {},
       0x0000ff},
      {"-xrm over them",
       {".Xresources", "zelvan*foreground: green"},
       {"-xrm", "zelvan*foreground: blue"},
       0x0000ff},
      {"-fg over them",
       {".Xresources", "zelvan*foreground: blue"},
       {"-fg", "rgb:0/ff/0"},
       0x00ff00},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (const char *name : {".Xresources", ".Xdefaults", ".Xdefaults-host", "Zelvan",
                             "defaults/Zelvan", "user/Zelvan"})
      remove((home + "/" + name).c_str());
    for (size_t i = 0; i + 1 < c.files.size(); i += 2)
      write(c.files[i], c.files[i + 1]);
    std::vector<std::string> args = {"-delay", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> extra = {"HOME=" + home, "XENVIRONMENT=" + home + "/.Xdefaults-host",
                                      "XFILESEARCHPATH=/nonexistent/%N:" + home + "/defaults/%N"};
    extra.insert(extra.end(), c.environment.begin(), c.environment.end());
    start_zelvan(args, extra);
    // The throb changes the brightness only: the figure keeps its one channel.
    long shown = 0;
    EXPECT_TRUE(wait_until(
        [&] {
          const screen_shot shot = shoot_output(session, "HEADLESS-1");
          shown = std::count_if(shot.pixels.begin(), shot.pixels.end(), [&](uint32_t pixel) {
            return (pixel & ~c.channel) == 0 && (pixel & c.channel) >= (c.channel / 255) * 170;
          });
          return shown > 100 || wait_program(&run, 0);
        },
        shown_bound_ms))
        << program_stderr(&run);
    EXPECT_EQ(program_stderr(&run), "");
    stop_zelvan();
  }
}

// kwin_wayland --virtual, where it starts, without Xwayland. The installed binary carries file
// capabilities that an unprivileged user in a container may not take up, so a copy without
// them runs (under the same name: Qt finds its platform plugin by it), as that user, on a
// session bus of its own. kwin offers no screencopy: what the program asks of it is read from
// the protocol's own trace (WAYLAND_DEBUG), written by the program that kwin starts.
class native_kwin : public ::testing::Test {
protected:
  std::string folder;
  program_run kwin;
  int log = -1;

  static int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path);
  }

  void TearDown() override {
    if (kwin.pid > 0) {
      kill(kwin.pid, SIGTERM);
      wait_program(&kwin, shown_bound_ms);
      stop_program(&kwin);
    }
    if (log >= 0) close(log);
    if (!folder.empty()) nftw(folder.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
  }

  std::string read(const std::string &name) {
    std::ifstream file(folder + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // kwin at that scale, running the program with the arguments: "" when it started, else why
  // not (the test is then skipped).
  std::string start(const std::string &scale, const std::string &args) {
    if (access("/usr/bin/kwin_wayland", X_OK) != 0) return "kwin_wayland is not installed";
    if (access("/usr/bin/dbus-run-session", X_OK) != 0) return "dbus-run-session is not installed";
    const char *tmp = getenv("TMPDIR");
    folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvan-kwin-XXXXXX";
    if (!mkdtemp(folder.data())) return "no runtime folder";
    const std::string copy = folder + "/bin/kwin_wayland", script = folder + "/run";
    mkdir((folder + "/bin").c_str(), 0755);
    {
      std::ifstream from("/usr/bin/kwin_wayland", std::ios::binary);
      std::ofstream to(copy, std::ios::binary);
      to << from.rdbuf();
      std::ofstream(script) << "#!/bin/sh\necho $$ > " << folder << "/pid\n"
                            << "WAYLAND_DEBUG=client exec " << zelvan_binary() << " " << args
                            << " 2> " << folder << "/trace\n";
    }
    chmod(copy.c_str(), 0755);
    chmod(script.c_str(), 0755);
    for (const std::string &path : {folder, folder + "/bin", copy, script})
      if (chown(path.c_str(), 65534, 65534) != 0) return "cannot give " + path + " to nobody";
    chmod(folder.c_str(), 0700);
    log = memfd_create("kwin-log", MFD_CLOEXEC);
    if (!start_process(&kwin, "/usr/bin/setpriv",
                       {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                        "dbus-run-session", "--", copy, "--virtual", "--width", "1280", "--height",
                        "720", "--scale", scale, "--socket", "kwin-0", "--exit-with-session",
                        script},
                       {"PATH=/usr/bin:/bin", "HOME=" + folder, "XDG_RUNTIME_DIR=" + folder,
                        "QT_QPA_PLATFORM=offscreen"},
                       log, 1, folder.c_str()))
      return "kwin_wayland did not start";
    kwin.stderr_fd = log;
    log = -1;
    // Up once the program it runs has its window's first buffer.
    const bool up = wait_until(
        [&] {
          return read("trace").find("create_buffer") != std::string::npos || wait_program(&kwin, 0);
        },
        shown_bound_ms);
    if (!up || read("trace").empty())
      return "kwin_wayland did not run the program: " + program_stderr(&kwin);
    return "";
  }
};

// Whether the protocol trace has a square buffer shown through a viewport at a square of its
// side divided by the scale (give or take the rounding of the edges).
bool figure_buffer_at_scale(const std::string &trace, double scale) {
  const std::regex buffer(R"(create_buffer\(new id wl_buffer@\d+, 0, (\d+), (\d+), )");
  const std::regex destination(R"(set_destination\((\d+), (\d+)\))");
  std::vector<int> sides;
  for (std::sregex_iterator m(trace.begin(), trace.end(), destination), end; m != end; ++m)
    if ((*m)[1] == (*m)[2]) sides.push_back(std::stoi((*m)[1]));
  for (std::sregex_iterator m(trace.begin(), trace.end(), buffer), end; m != end; ++m) {
    if ((*m)[1] != (*m)[2]) continue;
    const int pixels = std::stoi((*m)[1]);
    for (int side : sides)
      if (side > 3 && std::abs(pixels - side * scale) <= 1.0) return true;
  }
  return false;
}

// At a scale of 1.5 the window (of the size "geometry" asks for) is shown at its size through
// the viewport, and the figure is drawn in the output's own pixels, on buffers of its box.
TEST_F(native_kwin, at_a_fractional_scale_its_window_is_drawn_in_the_output_s_pixels) {
  const std::string failure = start("1.5", "-delay 1 -geometry 500x400");
  if (!failure.empty()) GTEST_SKIP() << failure;
  std::string trace;
  EXPECT_TRUE(wait_until(
      [&] {
        trace = read("trace");
        return trace.find("set_destination(500, 400)") != std::string::npos;
      },
      shown_bound_ms))
      << trace;
  EXPECT_NE(trace.find("preferred_scale(180)"), std::string::npos);
  EXPECT_NE(trace.find("create_buffer(new id wl_buffer@"), std::string::npos);
  // The figure's buffers are its box's size in the output's pixels (1.5 times the box each way,
  // edges rounded), none the window's size (750x600).
  EXPECT_TRUE(wait_until(
      [&] {
        trace = read("trace");
        return figure_buffer_at_scale(trace, 1.5);
      },
      shown_bound_ms))
      << trace;
  EXPECT_EQ(trace.find(", 0, 750, 600, 3000, "), std::string::npos) << trace;
  // The compositor draws the decorations.
  EXPECT_NE(trace.find("zxdg_toplevel_decoration_v1@"), std::string::npos);
  // A stop signal ends it by the signal.
  const pid_t pid = static_cast<pid_t>(atol(read("pid").c_str()));
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_TRUE(wait_until([&] { return kill(pid, 0) != 0; }, shown_bound_ms));
}

} // namespace
