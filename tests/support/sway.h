// A headless sway for the tests on Wayland: started as an unprivileged user (sway refuses
// root) in a runtime folder of its own, with its Xwayland opened to this process, swaymsg to
// change its outputs, grim for what the user sees, and the fixture of the cases that run the
// program in such a session.
#pragma once

#include "program.h"

#include <cstdint>
#include <string>
#include <vector>

struct sway_session {
  std::string runtime;      // its XDG_RUNTIME_DIR and HOME, owned by that user
  std::string wayland_name; // its WAYLAND_DISPLAY
  std::string x_display;    // its Xwayland's display
  program_run sway;
};

// sway with that many headless outputs of 640x480 and the config's further lines, its
// Xwayland running and open to this process's user (or with xwayland false none at all, as
// with "xwayland disable"): 1 when all is up; otherwise the reason is in *failure.
int start_sway(sway_session *session, int outputs, const std::string &config_lines,
               std::string *failure, bool xwayland = true);
void stop_sway(sway_session *session);
// What zelvan needs to find the session: DISPLAY (empty without Xwayland), WAYLAND_DISPLAY and
// XDG_RUNTIME_DIR.
std::vector<std::string> sway_environment(const sway_session &session);
// Runs the words (a program and its arguments) as sway's user in its session, as a client of
// its own would run; its exit status, -1 when it did not end in time.
int run_in_sway(const sway_session &session, const std::vector<std::string> &words,
                std::string *output = nullptr);
// Runs swaymsg with the words as that user; 1 when it succeeded, its output in *output.
int swaymsg(const sway_session &session, const std::vector<std::string> &words,
            std::string *output = nullptr);

// What the user sees of one output (grim -o), in 0xRRGGBB pixels, rows top to bottom; empty
// when it cannot be had.
struct screen_shot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  bool operator==(const screen_shot &other) const {
    return width == other.width && height == other.height && pixels == other.pixels;
  }
};
screen_shot shoot_output(const sway_session &session, const std::string &output);

// The default figure's pixels: red, throbbing between 70 % and full brightness; its holes are
// the background's black.
bool is_figure(uint32_t pixel);
long figure_pixels(const screen_shot &shot);
// An upscaled buffer shows each of its pixels as an aligned 2x2 block; one drawn at scale 2
// has edges that cut through such blocks. The blocks the figure's edges cut, and the pixels
// neither the figure's nor black (a blend of the two).
long blocks_cut_by_figure(const screen_shot &shot);
long blended_pixels(const screen_shot &shot);

// sway, its Xwayland, zelvan's surfaces and a screenshot each come within a second when idle;
// the bound leaves room for two busy cores.
constexpr int shown_bound_ms = 20000;
// What the fixture's sessions show where nothing else is: sway's wallpaper.
constexpr uint32_t wallpaper = 0x204060;

// A case with a headless sway of its own that shows the wallpaper, and the program run there
// (started by the case); both stopped when the case ends.
class sway_fixture : public ::testing::Test {
protected:
  sway_session session;
  program_run run;
  bool xwayland = true; // whether start gives the session an Xwayland

  void TearDown() override;
  // sway with that many headless outputs, the wallpaper and the config's further lines.
  void start(int outputs, const std::string &config = "");
  // Waits until the output shows a figure (or the program has ended): its screenshot then.
  screen_shot figure_shown(const std::string &output);
  // Stops the program, which the case may then start again; stop_session stops sway too.
  void stop_zelvan();
  void stop_session();
};
