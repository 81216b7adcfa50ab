// zelvan flooded with made-up events by four hostile clients, end to end: its memory stays
// flat, its figures keep their time and q still ends it at once, whatever the kind; and beside
// a desktop changing its windows flat out.
#include "x_server.h"

#include "picture.h"
#include "program.h"

#include <X11/keysym.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using floods_24 = zelvan_suite<server_24>;

// Built with the sanitizers (and without optimisation) the program reads events several
// times slower, slower than the server makes them for four clients at full speed, and falls
// behind for good: the stream is one queue, and q waits behind what came before it. There
// each client floods at 10,000 events a second, which such a build keeps up with on two cores
// and 25,000 barely.
const char *const flood_rate = sanitized_build ? "10000" : "0";

// Four clients send made-up events of one kind as fast as the server takes them.
class flooded : public floods_24, public ::testing::WithParamInterface<const char *> {};

TEST_P(flooded, memory_stays_flat_figures_keep_their_time_and_q_quits_at_once) {
  const std::string flood = built_file("tests/flood");
  // Long enough to show a growth of gigabytes, where the events used to pile up.
  const char *seconds_text = getenv("ZELVAN_FLOOD_SECONDS");
  const double seconds = seconds_text ? atof(seconds_text) : 3;
  const char *asan = getenv("ASAN_OPTIONS");
  // The sanitizers' quarantine keeps freed memory on purpose, and would count here.
  // The server makes the flood's events about as fast as the program reads them: on a machine
  // with more work than cores it runs below the program, as the flooders do, so that the
  // program gets the share it needs to keep up (at the same priority it fell behind there).
  setpriority(PRIO_PROCESS, static_cast<id_t>(server.pid), 5);
  ASSERT_NO_FATAL_FAILURE(
      start_zelvan({"-delay", "1"},
                   {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":quarantine_size_mb=0"}));
  take_focus(display(), window);
  ASSERT_TRUE(next_figure_shown(display(), window, start_ms));
  const long peak_before = process_status(run.pid, "VmHWM");
  std::vector<program_run> flooders(4);
  for (program_run &flooder : flooders)
    // At a lower priority: on a machine that has more work than cores the program must still
    // get its share to keep up; what it does then is what is tested.
    ASSERT_TRUE(start_process(&flooder, "/usr/bin/nice",
                              {"nice", "-n", "10", flood, hexadecimal(window), GetParam(),
                               std::to_string(seconds), flood_rate},
                              {"DISPLAY=" + display_name()}, 2, 0, nullptr));
  // Figures every second or so all along.
  const auto flood_end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<long>(seconds * 1000) - 300);
  int figures = 0;
  while (std::chrono::steady_clock::now() < flood_end)
    figures += next_figure_shown(display(), window, 2000);
  EXPECT_GE(figures, static_cast<int>(seconds) - 1);
  const long peak_after = process_status(run.pid, "VmHWM");
  // q in the middle of the flood.
  const auto typed = std::chrono::steady_clock::now();
  type_key(display(), NoSymbol, XK_q);
  EXPECT_TRUE(wait_program(&run, at_once_ms));
  const auto quit_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - typed)
                           .count();
  EXPECT_EQ(run.exit_status, 0);
  for (program_run &flooder : flooders) {
    wait_program(&flooder, static_cast<int>(seconds * 1000) + start_ms);
    stop_program(&flooder);
  }
  // Queued, the events took gigabytes within seconds. What stays is what XCB reads past at a
  // round trip, before any filter sees it, which grows with the time the machine's load keeps
  // the program from reading: nothing on an idle machine, a few megabytes on two busy cores,
  // once 44 in 18 runs there.
  EXPECT_LE(peak_after - peak_before, 128 * 1024) << peak_before << " kB before";
  RecordProperty("peak_growth_kB", std::to_string(peak_after - peak_before));
  RecordProperty("quit_ms", std::to_string(quit_ms));
  RecordProperty("figures", std::to_string(figures));
}

INSTANTIATE_TEST_SUITE_P(kinds, flooded,
                         ::testing::Values("expose", "map", "destroy", "key", "button",
                                           "configure"));

// A desktop busy flat out beside its own window, the real changes that the program follows to
// know what covers it (tests/churn, 200 windows): restacked, made, mapped and destroyed,
// reshaped, made translucent. Its figures keep their time during the flood and after, and
// its memory stays flat.
class churned : public floods_24, public ::testing::WithParamInterface<const char *> {};

TEST_P(churned, figures_keep_their_time_and_memory_stays_flat) {
  const char *asan = getenv("ASAN_OPTIONS");
  setpriority(PRIO_PROCESS, static_cast<id_t>(server.pid), 5);
  ASSERT_NO_FATAL_FAILURE(
      start_zelvan({"-delay", "1"},
                   {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":quarantine_size_mb=0"}));
  ASSERT_TRUE(next_figure_shown(display(), window, start_ms));
  const long peak_before = process_status(run.pid, "VmHWM");
  const double seconds = 4;
  program_run churn;
  ASSERT_TRUE(start_process(&churn, "/usr/bin/nice",
                            {"nice", "-n", "10", built_file("tests/churn"), GetParam(),
                             std::to_string(seconds), flood_rate},
                            {"DISPLAY=" + display_name()}, 2, 0, nullptr));
  const auto flood_end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<long>(seconds * 1000) - 300);
  int figures = 0;
  while (std::chrono::steady_clock::now() < flood_end)
    figures += next_figure_shown(display(), window, 2000);
  EXPECT_GE(figures, static_cast<int>(seconds) - 1);
  EXPECT_TRUE(wait_program(&churn, static_cast<int>(seconds * 1000) + start_ms));
  stop_program(&churn);
  // After it, at the next delay.
  EXPECT_TRUE(next_figure_shown(display(), window, 2000));
  const long peak_after = process_status(run.pid, "VmHWM");
  // It grew by a hundred megabytes and more when the events piled up.
  EXPECT_LE(peak_after - peak_before, 32 * 1024) << peak_before << " kB before";
  RecordProperty("peak_growth_kB", std::to_string(peak_after - peak_before));
  RecordProperty("figures", std::to_string(figures));
}

INSTANTIATE_TEST_SUITE_P(kinds, churned,
                         ::testing::Values("restack", "create", "shape", "opacity"));

} // namespace
