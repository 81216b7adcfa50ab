// The parts of a window that its monitors show, and the choice among them for a figure, in
// process and without a server.
#include <gtest/gtest.h>

#include "capture.h"

#include "desktop/desktop.h"
#include "resources/resources.h"
#include "shell/shell.h"
#include "support/support.h"

#include <array>
#include <iterator>
#include <string>
#include <vector>

namespace {

XRectangle rect(int x, int y, int width, int height) {
  return {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(width),
          static_cast<unsigned short>(height)};
}

bool same(const XRectangle &a, const XRectangle &b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string text(const XRectangle &r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
         "+" + std::to_string(r.y);
}

TEST(visible_parts, are_the_window_s_intersections_with_the_monitors) {
  const XRectangle laptop = rect(0, 0, 1280, 1024), large = rect(1280, 0, 800, 600);
  struct {
    const char *name;
    std::vector<XRectangle> monitors;
    XRectangle window;
    std::vector<XRectangle> parts; // in window coordinates; none: the whole window
  } cases[] = {
      {"no monitors", {}, rect(0, 0, 600, 480), {}},
      {"within one monitor", {laptop, large}, rect(1300, 10, 600, 480), {}},
      {"the root over both",
       {laptop, large},
       rect(0, 0, 2080, 1024),
       {rect(0, 0, 1280, 1024), rect(1280, 0, 800, 600)}},
      {"across the seam",
       {laptop, large},
       rect(1000, 500, 600, 300),
       {rect(0, 0, 280, 300), rect(280, 0, 320, 100)}},
      {"mirrored monitors count once",
       {large, large, laptop},
       rect(0, 0, 2080, 1024),
       {rect(1280, 0, 800, 600), rect(0, 0, 1280, 1024)}},
      {"partly on no monitor",
       {rect(0, 0, 800, 600)},
       rect(700, 0, 300, 300),
       {rect(0, 0, 100, 300)}},
      {"on no monitor at all", {rect(0, 0, 800, 600)}, rect(900, 0, 300, 300), {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::array<XRectangle, 16> parts{};
    const int count = visible_parts(c.monitors.data(), static_cast<int>(c.monitors.size()),
                                    c.window, parts.data(), 16);
    ASSERT_EQ(count, static_cast<int>(c.parts.size()));
    for (int i = 0; i < count; i++)
      EXPECT_TRUE(same(parts[static_cast<size_t>(i)], c.parts[static_cast<size_t>(i)]))
          << text(parts[static_cast<size_t>(i)]) << " for "
          << text(c.parts[static_cast<size_t>(i)]);
  }
}

// The state of the random generator, to tell how many draws a call took.
std::vector<uint32_t> generator_state() {
  std::vector<uint32_t> state(std::begin(rand_state), std::end(rand_state));
  state.push_back(static_cast<uint32_t>(rand_write_index));
  state.push_back(static_cast<uint32_t>(rand_lag_index));
  return state;
}

TEST(choose_part, takes_one_draw_only_among_several_roomy_parts) {
  rand_seed(7);
  const std::vector<uint32_t> before = generator_state();
  // One part, or none: the window's own placement, without a draw of its own.
  EXPECT_TRUE(same(choose_part(nullptr, 0, 600, 480), rect(0, 0, 600, 480)));
  const XRectangle one_roomy[] = {rect(0, 0, 300, 50), rect(300, 0, 300, 480)};
  EXPECT_TRUE(same(choose_part(one_roomy, 2, 600, 480), one_roomy[1]));
  EXPECT_EQ(generator_state(), before);

  // Several roomy parts: each is chosen sometimes, a part too small for a figure never.
  const XRectangle parts[] = {rect(0, 0, 101, 101), rect(0, 200, 100, 400), rect(400, 0, 200, 200)};
  int chosen[3] = {};
  for (int i = 0; i < 300; i++) {
    const XRectangle part = choose_part(parts, 3, 600, 600);
    for (int k = 0; k < 3; k++)
      chosen[k] += same(part, parts[k]);
  }
  EXPECT_GT(chosen[0], 50);
  EXPECT_EQ(chosen[1], 0);
  EXPECT_GT(chosen[2], 50);
  EXPECT_EQ(chosen[0] + chosen[2], 300);

  // None roomy: all of them are used.
  const XRectangle small[] = {rect(0, 0, 90, 90), rect(100, 0, 80, 300)};
  int first = 0;
  for (int i = 0; i < 100; i++)
    first += same(choose_part(small, 2, 200, 300), small[0]);
  EXPECT_GT(first, 10);
  EXPECT_LT(first, 90);
}

// The "output" list as users write it, and the monitors it picks: those named, else all; the
// names no monitor has, each once. The same choice serves Wayland's outputs by their names.
TEST(choose_outputs, keeps_the_named_monitors_or_all_when_none_is_there) {
  const char *const monitors[] = {"DP-1", "HDMI-A-1", nullptr, "eDP-1"};
  const struct {
    const char *list;
    std::vector<bool> chosen;
    uint32_t missing; // by the names' places in the list
  } cases[] = {
      {nullptr, {true, true, true, true}, 0},
      {"", {true, true, true, true}, 0},
      {" ,\t, ", {true, true, true, true}, 0},
      {"HDMI-A-1", {false, true, false, false}, 0},
      {"eDP-1,DP-1", {true, false, false, true}, 0},
      {" DP-1 ,, eDP-1\t", {true, false, false, true}, 0},
      // Names are the server's, letter for letter: dp-1 and DP-10 are others, as are DP and
      // HDMI-A, the start of one, and an unnamed monitor is never named.
      {"dp-1 DP-10", {true, true, true, true}, 0b11},
      {"DP HDMI-A", {true, true, true, true}, 0b11},
      {"DP-9,HDMI-A-1,DP-9", {false, true, false, false}, 0b001},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.list ? std::string("\"") + c.list + "\"" : "null");
    bool chosen[4] = {};
    EXPECT_EQ(choose_outputs(c.list, monitors, 4, chosen), c.missing);
    EXPECT_EQ(std::vector<bool>(chosen, chosen + 4), c.chosen);
  }
}

// Each missing name is said once, quoted as text from elsewhere, however often it is missing.
TEST(choose_outputs, a_missing_name_is_said_once) {
  const char *list = "DP-9 HDMI-1,\033]0;x";
  const char *const monitors[] = {"HDMI-1"};
  bool chosen[1] = {};
  uint32_t said = 0;
  app_name = "zelvan";
  const std::string text = stderr_of([&] {
    for (int i = 0; i < 3; i++)
      tell_missing_outputs(list, choose_outputs(list, monitors, 1, chosen), &said);
  });
  EXPECT_EQ(text, "zelvan: no monitor is named \"DP-9\".\n"
                  "zelvan: no monitor is named \"\\033]0;x\".\n");
  EXPECT_TRUE(chosen[0]);
}

} // namespace
