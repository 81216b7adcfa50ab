// The fixture itself: each configuration starts and offers the screens the tests rely on.
#include "x_server.h"

#include "program.h"

namespace {

int default_class(Display *display, int screen) {
  return visual_class(display, DefaultVisual(display, screen));
}

// Each empty subclass gives its tests a suite name of their own, since TEST_F names the suite
// after the fixture class.
class fixture_24 : public server_24 {};
class fixture_8 : public server_8 {};
class fixture_8_truecolor : public server_8_truecolor {};
class fixture_two_screens : public server_two_screens {};

TEST_F(fixture_24, default_is_24_bit_truecolor) {
  EXPECT_EQ(DefaultDepth(display(), 0), 24);
  EXPECT_EQ(default_class(display(), 0), TrueColor);
}

TEST_F(fixture_8, default_is_8_bit_pseudocolor) {
  EXPECT_EQ(DefaultDepth(display(), 0), 8);
  EXPECT_EQ(default_class(display(), 0), PseudoColor);
}

TEST_F(fixture_8_truecolor, default_is_8_bit_truecolor) {
  EXPECT_EQ(DefaultDepth(display(), 0), 8);
  EXPECT_EQ(default_class(display(), 0), TrueColor);
}

TEST_F(fixture_two_screens, has_two_screens) {
  // An assertion that stops the test, because the two lines below index screen 1. Screens count
  // from 0, so with a single screen they would read past the end of the display's screen array.
  ASSERT_EQ(ScreenCount(display()), 2);
  EXPECT_EQ(DefaultDepth(display(), 1), 8);
  EXPECT_EQ(WidthOfScreen(ScreenOfDisplay(display(), 1)), 320);
}

} // namespace
