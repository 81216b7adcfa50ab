// Root mode on Wayland, end to end, under a headless sway: the figures go onto layer surfaces
// behind the windows of each output, and what the user sees comes from grim. Each case has a
// sway of its own (ctest runs the cases apart).
#include "sway.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/mman.h>

namespace {

// The CPU time a process has used, in clock ticks (user and system, /proc/PID/stat).
long cpu_ticks(pid_t pid) {
  FILE *file = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!file) return -1;
  char text[1024] = {};
  const size_t length = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  // The fields after the command's name in parentheses: state is the third, utime the 14th.
  const char *after = strrchr(text, ')');
  long user = -1, system = -1;
  if (length == 0 || !after ||
      sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user, &system) != 2)
    return -1;
  return user + system;
}

class wayland_root : public sway_fixture {
protected:
  void start_zelvan(const std::vector<std::string> &args) {
    std::vector<std::string> words = {"-root"};
    words.insert(words.end(), args.begin(), args.end());
    ASSERT_TRUE(start_program(&run, session.x_display, words, sway_environment(session)));
  }
};

// Side by side, and one above the other (where the outputs share their left edge).
TEST_F(wayland_root, figures_are_seen_inside_one_output_at_a_time) {
  for (const char *layout : {"", "output HEADLESS-1 pos 0 0\noutput HEADLESS-2 pos 0 480"}) {
    SCOPED_TRACE(layout);
    start(2, layout);
    start_zelvan({"-delay", "1"});
    // Over several figures: each shot shows the figure on one output, never on both, and
    // both outputs get figures (ten figures all on one output: one chance in 512).
    // The outputs are shot one after the other: a pair counts only when the first output
    // looks the same after the second's shot, so that no figure moved meanwhile.
    int seen[2] = {0, 0};
    for (int shot = 0, pairs = 0; pairs < 12 && shot < 40; shot++) {
      const screen_shot before = shoot_output(session, "HEADLESS-1");
      const long second = figure_pixels(shoot_output(session, "HEADLESS-2"));
      if (!(shoot_output(session, "HEADLESS-1") == before)) continue;
      const long first = figure_pixels(before);
      EXPECT_FALSE(first > 0 && second > 0) << "shot " << shot;
      seen[0] += first > 0;
      seen[1] += second > 0;
      pairs++;
      usleep(700000);
    }
    EXPECT_GT(seen[0], 0) << program_stderr(&run);
    EXPECT_GT(seen[1], 0) << program_stderr(&run);
    EXPECT_FALSE(wait_program(&run, 0)) << program_stderr(&run);
    stop_session();
  }
}

TEST_F(wayland_root, a_window_stays_above_the_figures_and_keeps_the_focus) {
  start(1);
  // A window of the test's own through Xwayland, which sway tiles over the whole output.
  Display *display = XOpenDisplay(session.x_display.c_str());
  ASSERT_NE(display, nullptr);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 200, 0, 0, 0x00ff00);
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  ASSERT_TRUE(wait_for_map(display, window, shown_bound_ms));
  ASSERT_TRUE(wait_until(
      [&] {
        const screen_shot shot = shoot_output(session, "HEADLESS-1");
        long green = 0;
        for (uint32_t pixel : shot.pixels)
          green += pixel == 0x00ff00;
        return green > 0;
      },
      shown_bound_ms));
  Window focus_before = None;
  int revert = 0;
  XGetInputFocus(display, &focus_before, &revert);

  start_zelvan({"-delay", "0"});
  // Figures come at every frame behind the window: none may show in two seconds.
  ASSERT_TRUE(wait_until([&] { return process_status(run.pid, "voluntary_ctxt_switches") > 50; },
                         shown_bound_ms));
  for (int shot = 0; shot < 5; shot++)
    EXPECT_EQ(figure_pixels(shoot_output(session, "HEADLESS-1")), 0) << "shot " << shot;
  Window focus_after = None;
  XGetInputFocus(display, &focus_after, &revert);
  EXPECT_EQ(focus_after, focus_before);
  EXPECT_FALSE(wait_program(&run, 0)) << program_stderr(&run);
  XCloseDisplay(display);
}

TEST_F(wayland_root, after_sigterm_the_screen_is_as_before_and_the_signal_ends_it) {
  start(1);
  const screen_shot before = shoot_output(session, "HEADLESS-1");
  ASSERT_GT(before.width, 0);
  start_zelvan({"-delay", "1"});
  ASSERT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
  kill(run.pid, SIGTERM);
  ASSERT_TRUE(wait_program(&run, shown_bound_ms));
  EXPECT_EQ(run.signal, SIGTERM) << "exit status " << run.exit_status;
  // The compositor takes the surfaces away on its own time.
  EXPECT_TRUE(
      wait_until([&] { return shoot_output(session, "HEADLESS-1") == before; }, shown_bound_ms));
}

TEST_F(wayland_root, with_dont_clear_the_wallpaper_shows_around_the_figure) {
  start(1);
  // A background that is not black, so that the figure's box, were it opaque, would show.
  start_zelvan({"-delay", "1", "-bg", "#336699", "-xrm", "*dontClearRoot: true"});
  const screen_shot shot = figure_shown("HEADLESS-1");
  ASSERT_GT(figure_pixels(shot), 0) << program_stderr(&run);
  // The wallpaper, the figure and its holes (the background colour): nothing else, nor the
  // black of a box that hides the wallpaper around the figure.
  long wallpaper_pixels = 0, other = 0;
  for (uint32_t pixel : shot.pixels) {
    wallpaper_pixels += pixel == wallpaper;
    other += pixel != wallpaper && !is_figure(pixel) && pixel != 0x336699;
  }
  EXPECT_GT(wallpaper_pixels, static_cast<long>(shot.pixels.size()) / 2);
  EXPECT_EQ(other, 0);
}

TEST_F(wayland_root, without_dont_clear_the_background_covers_the_wallpaper) {
  start(1);
  start_zelvan({"-delay", "1", "-bg", "#336699"});
  const screen_shot shot = figure_shown("HEADLESS-1");
  ASSERT_GT(figure_pixels(shot), 0) << program_stderr(&run);
  long background = 0;
  for (uint32_t pixel : shot.pixels) {
    EXPECT_NE(pixel, wallpaper);
    background += pixel == 0x336699;
  }
  EXPECT_GT(background, static_cast<long>(shot.pixels.size()) / 2);
}

// An output made taller (its width the same) is covered to its new bottom edge.
TEST_F(wayland_root, an_output_resized_is_covered_to_its_new_edges) {
  start(1, "output HEADLESS-1 mode 640x480");
  start_zelvan({"-delay", "1", "-bg", "#336699"});
  ASSERT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
  ASSERT_TRUE(swaymsg(session, {"output", "HEADLESS-1", "mode", "640x720"}));
  const auto wallpaper_pixels = [](const screen_shot &shot) {
    return std::count(shot.pixels.begin(), shot.pixels.end(), wallpaper);
  };
  screen_shot shot;
  wait_until(
      [&] {
        shot = shoot_output(session, "HEADLESS-1");
        return shot.height == 720 && wallpaper_pixels(shot) == 0;
      },
      shown_bound_ms);
  EXPECT_EQ(shot.height, 720);
  EXPECT_EQ(wallpaper_pixels(shot), 0);
}

// Its surface takes in the part of the output that a panel keeps for itself: under sway's
// translucent bar the user sees the program's background, never the wallpaper.
TEST_F(wayland_root, a_panel_s_zone_shows_the_program_s_background_under_it) {
  start(1, "bar {\n  position top\n  colors {\n    background #ffffff80\n  }\n}");
  // The bar's top right corner, away from its workspace buttons.
  const auto bar_corner = [&](const screen_shot &shot) {
    return shot.width > 0 ? shot.pixels[static_cast<size_t>(shot.width) - 1] : wallpaper;
  };
  ASSERT_TRUE(
      wait_until([&] { return bar_corner(shoot_output(session, "HEADLESS-1")) != wallpaper; },
                 shown_bound_ms));
  const uint32_t over_wallpaper = bar_corner(shoot_output(session, "HEADLESS-1"));
  start_zelvan({"-delay", "1", "-bg", "#336699"});
  ASSERT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
  const screen_shot shot = shoot_output(session, "HEADLESS-1");
  // Half white over the wallpaper before; over the background now, which is bluer.
  EXPECT_NE(bar_corner(shot), over_wallpaper);
  EXPECT_GT(bar_corner(shot) & 0xff, over_wallpaper & 0xff) << std::hex << bar_corner(shot);
}

// In the background layer the surface lies with sway's wallpaper (swaybg), made before it
// and drawn over it; in the bottom layer, above it.
TEST_F(wayland_root, the_layer_resource_puts_the_surface_under_the_wallpaper) {
  start(1);
  start_zelvan({"-delay", "1", "-xrm", "*layer: background"});
  // Two figures' time: the surface is up and has its figure by then.
  usleep(2500000);
  const screen_shot shot = shoot_output(session, "HEADLESS-1");
  ASSERT_GT(shot.width, 0);
  EXPECT_EQ(figure_pixels(shot), 0);
  EXPECT_EQ(std::count(shot.pixels.begin(), shot.pixels.end(), wallpaper),
            static_cast<long>(shot.pixels.size()));
  EXPECT_FALSE(wait_program(&run, 0)) << program_stderr(&run);
}

// A layer it does not know is warned of once, as other resources are, and the bottom one
// taken: the figures show above the wallpaper.
TEST_F(wayland_root, a_layer_it_does_not_know_is_warned_of_and_the_bottom_one_taken) {
  start(1);
  const struct {
    std::string value, warning;
  } cases[] = {
      {"backgroud", "zelvan: layer must be bottom or background, not backgroud.\n"},
      {"top", "zelvan: layer must be bottom or background, not top.\n"},
      {"Bottom ", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    start_zelvan({"-delay", "0", "-xrm", "*layer: " + c.value});
    EXPECT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
    // Some figures later, still the one line.
    ASSERT_TRUE(wait_until([&] { return process_status(run.pid, "voluntary_ctxt_switches") > 50; },
                           shown_bound_ms));
    EXPECT_EQ(program_stderr(&run), c.warning);
    stop_zelvan();
  }
}

// Any number of outputs, each with a surface of its own.
TEST_F(wayland_root, the_seventeenth_output_gets_figures_too) {
  start(17);
  start_zelvan({"-delay", "0"});
  EXPECT_GT(figure_pixels(figure_shown("HEADLESS-17")), 0) << program_stderr(&run);
  EXPECT_FALSE(wait_program(&run, 0)) << program_stderr(&run);
}

TEST_F(wayland_root, an_output_added_gets_figures_and_one_removed_leaves_it_running) {
  start(1);
  start_zelvan({"-delay", "1"});
  ASSERT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
  ASSERT_TRUE(swaymsg(session, {"create_output"}));
  EXPECT_GT(figure_pixels(figure_shown("HEADLESS-2")), 0) << program_stderr(&run);
  ASSERT_TRUE(swaymsg(session, {"output", "HEADLESS-1", "disable"}));
  // The figures go on on the output that is left, from then on only there.
  usleep(1500000);
  EXPECT_GT(figure_pixels(figure_shown("HEADLESS-2")), 0) << program_stderr(&run);
  ASSERT_TRUE(swaymsg(session, {"output", "HEADLESS-2", "disable"}));
  ASSERT_TRUE(swaymsg(session, {"output", "HEADLESS-1", "enable"}));
  EXPECT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
  EXPECT_FALSE(wait_program(&run, 0)) << program_stderr(&run);
}

// The "output" list, on Xwayland and without X: only the outputs it names get a surface, the
// others keep what the compositor shows there (its wallpaper); a name no output has is said
// once, and with none of its names there every output gets figures.
class wayland_outputs : public wayland_root {
protected:
  // sway with that many outputs, its Xwayland only with_x, and the program in root mode with
  // the list, there or without an X display.
  void start_with(bool with_x, int outputs, const std::string &list) {
    xwayland = with_x;
    ASSERT_NO_FATAL_FAILURE(start(outputs));
    ASSERT_TRUE(start_program(&run, with_x ? session.x_display : "",
                              {"-root", "-delay", "0", "-xrm", "*output: " + list},
                              sway_environment(session)));
  }

  // Whether all the output shows is the compositor's wallpaper: no surface of the program's.
  bool wallpaper_only(const std::string &output) {
    const screen_shot shot = shoot_output(session, output);
    return shot.width > 0 && std::count(shot.pixels.begin(), shot.pixels.end(), wallpaper) ==
                                 static_cast<long>(shot.pixels.size());
  }

  // Many figures later (at delay 0, each a frame or so).
  void after_many_figures() {
    const long switches = process_status(run.pid, "voluntary_ctxt_switches");
    ASSERT_TRUE(wait_until(
        [&] { return process_status(run.pid, "voluntary_ctxt_switches") > switches + 100; },
        shown_bound_ms));
  }
};

TEST_F(wayland_outputs, only_the_named_outputs_get_figures_and_an_unknown_name_is_said_once) {
  const std::string dp9 = "zelvan: no monitor is named \"DP-9\".\n";
  const struct {
    const char *list;
    bool first, second; // the outputs that get figures
    std::string warning;
  } cases[] = {
      {"HEADLESS-2", false, true, ""},
      {"DP-9,HEADLESS-1 DP-9", true, false, dp9},
      {"DP-9", true, true, dp9},
      {" , ", true, true, ""},
  };
  for (const bool with_x : {true, false}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(with_x ? "on Xwayland, " : "without X, ") + "\"" + c.list + "\"");
      start_with(with_x, 2, c.list);
      for (const auto &[output, gets] :
           {std::pair{"HEADLESS-1", c.first}, {"HEADLESS-2", c.second}})
        if (gets) {
          EXPECT_GT(figure_pixels(figure_shown(output)), 0) << output << program_stderr(&run);
        }
      after_many_figures();
      EXPECT_EQ(wallpaper_only("HEADLESS-1"), !c.first);
      EXPECT_EQ(wallpaper_only("HEADLESS-2"), !c.second);
      EXPECT_FALSE(wait_program(&run, 0));
      EXPECT_EQ(program_stderr(&run), c.warning);
      stop_session();
    }
  }
}

// A name that no output has at the start is said, and the figures go on every output; once an
// output of that name comes they go there alone, with nothing more said.
TEST_F(wayland_outputs, an_output_named_that_comes_later_takes_the_figures_to_itself) {
  const std::string warning = "zelvan: no monitor is named \"HEADLESS-2\".\n";
  for (const bool with_x : {true, false}) {
    SCOPED_TRACE(with_x ? "on Xwayland" : "without X");
    start_with(with_x, 1, "HEADLESS-2");
    ASSERT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
    EXPECT_EQ(program_stderr(&run), warning);
    ASSERT_TRUE(swaymsg(session, {"create_output"}));
    EXPECT_GT(figure_pixels(figure_shown("HEADLESS-2")), 0) << program_stderr(&run);
    EXPECT_TRUE(wait_until([&] { return wallpaper_only("HEADLESS-1"); }, shown_bound_ms));
    after_many_figures();
    EXPECT_TRUE(wallpaper_only("HEADLESS-1"));
    EXPECT_FALSE(wait_program(&run, 0));
    EXPECT_EQ(program_stderr(&run), warning);
    stop_session();
  }
}

// An upscaled buffer shows each of its pixels as an aligned 2x2 block (or blends them);
// one drawn at the output's scale has edges that cut through such blocks.
TEST_F(wayland_root, at_scale_2_the_edges_are_as_sharp_as_the_screen) {
  // The output's 640x480 pixels are 320x240 logical ones.
  start(1, "output HEADLESS-1 scale 2");
  start_zelvan({"-delay", "1"});
  const screen_shot shot = figure_shown("HEADLESS-1");
  ASSERT_EQ(shot.width, 640);
  ASSERT_GT(figure_pixels(shot), 0) << program_stderr(&run);
  EXPECT_GT(blocks_cut_by_figure(shot), 0);
  EXPECT_EQ(blended_pixels(shot), 0);
}

TEST_F(wayland_root, nothing_wakes_it_between_figures) {
  start(1);
  start_zelvan({"-delay", "30"});
  ASSERT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
  // The compositor's answers to the figure (its frame, the buffer let go) come at once.
  usleep(1000000);
  const long before = process_status(run.pid, "voluntary_ctxt_switches");
  usleep(5000000);
  EXPECT_EQ(process_status(run.pid, "voluntary_ctxt_switches"), before);
}

// At -delay 0 a figure is drawn only once the compositor has shown the last one: the
// output's 60 frames a second bound the work, which a loop that did not wait would not.
TEST_F(wayland_root, at_delay_0_figures_come_at_most_one_a_frame) {
  start(1);
  start_zelvan({"-delay", "0"});
  const screen_shot first = figure_shown("HEADLESS-1");
  ASSERT_GT(figure_pixels(first), 0) << program_stderr(&run);
  const long before = cpu_ticks(run.pid);
  // The figures keep coming meanwhile.
  EXPECT_TRUE(
      wait_until([&] { return !(shoot_output(session, "HEADLESS-1") == first); }, shown_bound_ms));
  usleep(3000000);
  const long used = cpu_ticks(run.pid) - before;
  // Some 200 frames take a few ticks; a spinning loop takes all of them (300 and more).
  EXPECT_GE(before, 0);
  EXPECT_LT(used, 150) << "ticks in over 3 s";
  EXPECT_FALSE(wait_program(&run, 0)) << program_stderr(&run);
}

TEST_F(wayland_root, the_compositor_s_end_ends_it_with_one_line_and_status_1) {
  start(1);
  start_zelvan({"-delay", "1"});
  ASSERT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
  // Its Xwayland goes with it: whichever connection's loss comes first is told.
  kill(session.sway.pid, SIGKILL);
  ASSERT_TRUE(wait_program(&run, shown_bound_ms));
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 1);
  const std::string text = program_stderr(&run);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// The compositor sends no frames to an output under a fullscreen window: the figures go on
// on the other output meanwhile, and the covered one gets its figures once the window goes.
TEST_F(wayland_root, an_output_without_frames_holds_up_no_other_and_gets_figures_when_they_return) {
  start(2);
  Display *display = XOpenDisplay(session.x_display.c_str());
  ASSERT_NE(display, nullptr);
  const Window cover =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 200, 0, 0, 0x00ff00);
  XStoreName(display, cover, "cover");
  XSelectInput(display, cover, StructureNotifyMask);
  XMapWindow(display, cover);
  ASSERT_TRUE(wait_for_map(display, cover, shown_bound_ms));
  ASSERT_TRUE(swaymsg(
      session, {"[title=cover]", "move", "to", "output", "HEADLESS-1,", "fullscreen", "enable"}));
  const auto all_green = [&] {
    const screen_shot shot = shoot_output(session, "HEADLESS-1");
    return shot.width > 0 && std::count(shot.pixels.begin(), shot.pixels.end(), 0x00ff00) ==
                                 static_cast<long>(shot.pixels.size());
  };
  ASSERT_TRUE(wait_until(all_green, shown_bound_ms));

  start_zelvan({"-delay", "0"});
  // Half the figures are meant for the covered output; the others keep coming on the second
  // at its frames' pace, each shot another picture (one held up for good shows no change).
  ASSERT_GT(figure_pixels(figure_shown("HEADLESS-2")), 0) << program_stderr(&run);
  // Nor does it spin meanwhile: it waits for the second output's frames.
  const long ticks_before = cpu_ticks(run.pid);
  const auto time_before = std::chrono::steady_clock::now();
  std::vector<screen_shot> shots;
  for (int shot = 0; shot < 20; shot++) {
    screen_shot taken = shoot_output(session, "HEADLESS-2");
    if (figure_pixels(taken) > 0 && std::find(shots.begin(), shots.end(), taken) == shots.end())
      shots.push_back(taken);
  }
  EXPECT_GE(shots.size(), 5u) << program_stderr(&run);
  const long elapsed_ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - time_before)
                                 .count() *
                             sysconf(_SC_CLK_TCK) / 1000;
  EXPECT_LT(cpu_ticks(run.pid) - ticks_before, elapsed_ticks / 2);
  EXPECT_TRUE(all_green());

  XDestroyWindow(display, cover);
  XSync(display, False);
  EXPECT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
  EXPECT_FALSE(wait_program(&run, 0)) << program_stderr(&run);
  XCloseDisplay(display);
}

// The package as installed finds its module where it puts it: made with cpack from the build
// tree and unpacked with dpkg -x, as the package test does.
TEST_F(wayland_root, the_installed_package_draws_in_root_mode) {
  start(1);
  namespace fs = std::filesystem;
  const fs::path work = fs::path(session.runtime) / "package";
  fs::create_directories(work);
  const auto run_to_end = [&](const std::string &path, const std::vector<std::string> &words,
                              const char *directory) {
    const int output = memfd_create("packaging", MFD_CLOEXEC);
    program_run tool;
    tool.stderr_fd = output;
    // cpack takes a few seconds; the bound is for a loaded machine.
    const bool done =
        start_process(&tool, path, words, {"PATH=/usr/bin:/bin"}, output, 1, directory) &&
        wait_program(&tool, 120000) && tool.exit_status == 0;
    const std::string text = program_stderr(&tool);
    stop_program(&tool);
    return done ? std::string() : words[0] + " failed: " + text;
  };
  ASSERT_EQ(run_to_end(ZELVAN_CPACK, {"cpack", "-G", "DEB", "-B", (work / "out").string()},
                       built_file("").c_str()),
            "");
  std::string deb;
  for (const fs::directory_entry &entry : fs::directory_iterator(work / "out"))
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  ASSERT_FALSE(deb.empty());
  ASSERT_EQ(run_to_end("/usr/bin/dpkg", {"dpkg", "-x", deb, (work / "root").string()}, nullptr),
            "");
  const int output = memfd_create("installed", MFD_CLOEXEC);
  ASSERT_TRUE(start_process(&run, (work / "root/usr" / ZELVAN_INSTALL_BINDIR / "zelvan").string(),
                            {"zelvan", "-root", "-delay", "1"}, sway_environment(session), output,
                            0, nullptr));
  run.stderr_fd = output;
  EXPECT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
}

// Where root mode cannot go onto Wayland it says why, in a line of its own, before the line of
// the X side (sway keeps no X window below the others). The program is a copy, in a folder of
// the test's own, with in place of its module what each case puts there.
TEST_F(wayland_root, each_reason_it_cannot_go_onto_wayland_has_a_line_of_its_own) {
  start(1);
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(session.runtime) / "copy";
  const fs::path bin = folder / "bin", module = bin / "zelvan-wayland.so";
  fs::create_directories(bin);
  fs::copy_file(zelvan_binary(), bin / "zelvan");
  const fs::path real_module = fs::path(zelvan_binary()).parent_path() / "zelvan-wayland.so";
  // A library the program does not load already: XTest's, which the tests link.
  Dl_info library{};
  ASSERT_TRUE(dladdr(reinterpret_cast<void *>(XTestFakeKeyEvent), &library));
  const std::string cut_size = std::to_string(fs::file_size(real_module) / 4);
  const std::string no_module = (folder / "lib/zelvan/modules/zelvan-wayland.so").string();
  const std::string runtime = "XDG_RUNTIME_DIR=" + session.runtime;

  struct reason_case {
    const char *name;
    std::function<void()> place; // puts the module's stand-in in place
    std::vector<std::string> environment;
    std::string line;  // what it says after the first line's start, up to its end or its ...
    bool whole = true; // ... figures (below) where not
  };
  const std::vector<reason_case> cases = {
      {"no module beside the program or where the package puts it",
       [] {},
       {},
       no_module + ": cannot open shared object file: No such file or directory"},
      {"a module that cannot be read",
       [&] { fs::create_directory(module); },
       {},
       module.string() + ": cannot read file data: Is a directory"},
      {"a file that is no module",
       [&] { std::ofstream(module) << std::string(100, 'x'); },
       {},
       module.string() + ": invalid ELF header"},
      {"a library that is not the program's module",
       [&] { fs::copy_file(library.dli_fname, module); },
       {},
       module.string() + ": undefined symbol: zelvan_wayland_module"},
      {"a module cut short",
       // Within its segments: a loader that mapped it would be killed reading past its end.
       [&] {
         fs::copy_file(real_module, module);
         fs::resize_file(module, fs::file_size(real_module) / 4);
       },
       {},
       module.string() + ": the file is cut short (" + cut_size + " of ",
       false},
      {"WAYLAND_DISPLAY naming no socket",
       [&] { fs::copy_file(real_module, module); },
       {"WAYLAND_DISPLAY=wayland-none"},
       "no Wayland compositor at " + session.runtime + "/wayland-none: No such file or directory"},
      {"XDG_RUNTIME_DIR unset",
       [&] { fs::copy_file(real_module, module); },
       {"XDG_RUNTIME_DIR="},
       "XDG_RUNTIME_DIR is not set, so no Wayland compositor can be found"},
      // An empty WAYLAND_DISPLAY counts as none: wayland-0 is looked for, and named.
      {"WAYLAND_DISPLAY empty",
       [&] {
         fs::copy_file(real_module, module);
         fs::create_directories(session.runtime + "/none");
       },
       {"WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + session.runtime + "/none"},
       "no Wayland compositor at " + session.runtime +
           "/none/wayland-0: No such file or directory"},
  };
  for (const reason_case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(module);
    c.place();
    std::vector<std::string> environment = {"DISPLAY=" + session.x_display,
                                            "WAYLAND_DISPLAY=" + session.wayland_name, runtime};
    for (const std::string &setting : c.environment)
      for (std::string &entry : environment)
        if (entry.compare(0, entry.find('='), setting.substr(0, setting.find('='))) == 0)
          entry = setting;
    program_run reasons;
    const int output = memfd_create("reasons", MFD_CLOEXEC);
    ASSERT_TRUE(start_process(&reasons, (bin / "zelvan").string(), {"zelvan", "-root"}, environment,
                              output, 0, nullptr));
    reasons.stderr_fd = output;
    ASSERT_TRUE(wait_program(&reasons, shown_bound_ms));
    EXPECT_EQ(reasons.signal, 0);
    EXPECT_EQ(reasons.exit_status, 1);
    const std::string text = program_stderr(&reasons);
    const std::string first = "zelvan: root mode cannot go onto Wayland: ";
    const std::string second =
        "zelvan: on Xwayland root mode needs a window manager that keeps windows below the "
        "others.\n";
    const std::string start = first + c.line;
    if (c.whole) {
      EXPECT_EQ(text, start + ".\n" + second);
    } else {
      // The extent the module's headers name, which only a reading of them would tell.
      const size_t figures = text.find_first_not_of("0123456789", start.size());
      EXPECT_TRUE(text.compare(0, start.size(), start) == 0 && figures != std::string::npos &&
                  figures > start.size() && text.substr(figures) == " bytes).\n" + second)
          << text;
    }
    stop_program(&reasons);
  }
}

} // namespace

namespace {

// On a Wayland desktop that runs Xwayland too, the window of its own is an X one through
// Xwayland, unless nativeWayland asks for a Wayland window of its own.
TEST_F(wayland_root, the_native_resource_chooses_a_wayland_window_where_x_opens_too) {
  start(1);
  const struct {
    std::vector<std::string> args;
    const char *shell; // as sway names the kind of client
  } cases[] = {
      {{"-delay", "1"}, "\"shell\": \"xwayland\""},
      {{"-delay", "1", "-xrm", "*nativeWayland: true"}, "\"shell\": \"xdg_shell\""},
      {{"-delay", "1", "-xrm", "*nativeWayland: on"}, "\"shell\": \"xdg_shell\""},
      {{"-delay", "1", "-xrm", "*nativeWayland: false"}, "\"shell\": \"xwayland\""},
      // An X display named on the command line is the user's choice of X.
      {{"-display", session.x_display, "-delay", "1", "-xrm", "*nativeWayland: true"},
       "\"shell\": \"xwayland\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.back());
    ASSERT_TRUE(start_program(&run, session.x_display, c.args, sway_environment(session)));
    std::string tree;
    EXPECT_TRUE(wait_until(
        [&] {
          swaymsg(session, {"-t", "get_tree"}, &tree);
          // Its title: an Xwayland window's pid is not always known to sway.
          return tree.find(std::string("\"name\": \"") + version_line) != std::string::npos;
        },
        shown_bound_ms))
        << program_stderr(&run);
    EXPECT_NE(tree.find(c.shell), std::string::npos) << tree;
    EXPECT_GT(figure_pixels(figure_shown("HEADLESS-1")), 0) << program_stderr(&run);
    stop_zelvan();
  }
}

} // namespace
