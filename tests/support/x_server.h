// The X server fixture for the tests: one private Xvfb per test suite, in the screen
// configurations the tests run on.
#pragma once

// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
// Test files include this header before any X header.
#include <gtest/gtest.h>

#include "x_server_launcher.h"

#include <string>
#include <vector>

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

// Two screens: 24-bit, and 8-bit with black and white of pixel values of its own (7 and 9),
// unlike the first screen's and the library's first cells.
struct config_two_screens_own_pixels {
  static std::vector<std::string> args() {
    return {"-screen",   "0",           "640x480x24", "-screen",     "1",
            "320x240x8", "-blackpixel", "7",          "-whitepixel", "9"};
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
using server_two_screens_own_pixels = x_server_suite<config_two_screens_own_pixels>;
