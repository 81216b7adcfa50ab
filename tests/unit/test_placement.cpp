// The figure's placement in a window: the box from four random draws, for every size of
// window, without a server.
#include <gtest/gtest.h>

#include "hack/hack.h"

#include <cstdint>

namespace {

struct placement_case {
  uint32_t width, height, draw1, draw2, draw3, draw4;
  uint32_t x, y, size;
};

TEST(placement, table) {
  const placement_case cases[] = {
      // 101 by 101: always 100 at the origin.
      {101, 101, 0, 0, 0, 0, 0, 0, 100},
      {101, 101, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0, 0, 100},
      {101, 101, 12345, 678, 91011, 1213, 0, 0, 100},
      // Sides of 100 or less are taken whole; the smaller one is the size.
      {100, 100, 0xffffffff, 7, 8, 9, 0, 0, 100},
      {50, 300, 5, 0xffffffff, 9, 1234, 0, 234, 50},
      {300, 50, 0xffffffff, 5, 1234, 9, 234, 0, 50},
      {1, 1, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0, 0, 1},
      {101, 1000, 77, 0, 3, 4000000000u, 0, 400, 100},
      // Larger windows follow the formulas.
      {640, 480, 0, 0, 0, 0, 0, 0, 100},
      {640, 480, 1000, 7, 0xffffffff, 123456789, 528, 130, 107},
      {1920, 1080, 0xdeadbeef, 0xcafebabe, 0x12345678, 0x9abcdef0, 1326, 84, 582},
      {4000, 200, 3999999999u, 123, 0xffffffff, 0xffffffff, 3433, 3, 123},
  };
  for (const auto &c : cases) {
    uint32_t x = 1, y = 1, size = 1;
    figure_box(c.width, c.height, c.draw1, c.draw2, c.draw3, c.draw4, &x, &y, &size);
    EXPECT_EQ(x, c.x) << c.width << "x" << c.height;
    EXPECT_EQ(y, c.y) << c.width << "x" << c.height;
    EXPECT_EQ(size, c.size) << c.width << "x" << c.height;
  }
}

TEST(placement, box_stays_inside_every_window) {
  uint32_t state = 2463534242u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (uint32_t width : {1u, 2u, 99u, 100u, 101u, 102u, 150u, 640u}) {
    for (uint32_t height : {1u, 50u, 100u, 101u, 103u, 480u}) {
      for (int i = 0; i < 200; i++) {
        uint32_t x, y, size;
        figure_box(width, height, next(), next(), next(), next(), &x, &y, &size);
        ASSERT_GE(size, 1u);
        ASSERT_LE(x + size, width);
        ASSERT_LE(y + size, height);
        if (width > 100 && height > 100) {
          // Room for the random part: at least one free column and row past the box.
          ASSERT_GE(size, 100u);
          ASSERT_LT(x + size, width);
          ASSERT_LT(y + size, height);
        }
      }
    }
  }
}

} // namespace
