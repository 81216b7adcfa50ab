// Private X servers for the tests: one Xvfb per test suite, on a display number the
// server chooses itself (-displayfd), so test binaries can run in parallel.
#pragma once

// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
// Test files include this header before any X header.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <string>
#include <sys/types.h>
#include <vector>

struct x_server {
  pid_t pid = -1;
  std::string display_name; // ":N"
  Display *display = nullptr;
};

// Starts Xvfb with the given screen arguments and opens a connection to it.
// Returns 0 and fills the record on failure (with a message on standard error).
int start_x_server(x_server *server, const std::vector<std::string> &screen_args);
void stop_x_server(x_server *server);

// The screen configurations the tests run on.
// 24-bit TrueColor default, with DirectColor and 32-bit TrueColor visuals beside it.
struct config_24 {
  static std::vector<std::string> args() { return {"-screen", "0", "640x480x24"}; }
};
// 8-bit PseudoColor default; all six classes at depth 8, ids 0x21 to 0x26.
struct config_8 {
  static std::vector<std::string> args() { return {"-screen", "0", "640x480x8"}; }
};
// 8-bit TrueColor default.
struct config_8_truecolor {
  static std::vector<std::string> args() { return {"-screen", "0", "640x480x8", "-cc", "4"}; }
};
// Two screens: 24-bit and 8-bit.
struct config_two_screens {
  static std::vector<std::string> args() {
    return {"-screen", "0", "640x480x24", "-screen", "1", "320x240x8"};
  }
};

// A test suite sharing one server of the configuration Config.
template <typename Config>
class x_server_suite : public ::testing::Test {
protected:
  static x_server server;
  static void SetUpTestSuite() {
    if (!server.display) start_x_server(&server, Config::args());
  }
  static void TearDownTestSuite() { stop_x_server(&server); }
  void SetUp() override { ASSERT_NE(server.display, nullptr) << "no X server"; }
  static Display *display() { return server.display; }
  static const std::string &display_name() { return server.display_name; }
};

template <typename Config>
x_server x_server_suite<Config>::server;

using server_24 = x_server_suite<config_24>;
using server_8 = x_server_suite<config_8>;
using server_8_truecolor = x_server_suite<config_8_truecolor>;
using server_two_screens = x_server_suite<config_two_screens>;
