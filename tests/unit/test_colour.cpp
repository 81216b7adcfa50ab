// RGB/HSV conversion: clamps, hue reduction, sector choice and truncation of results.
#include "x_server.h"

#include "support/support.h"

#include <climits>
#include <cmath>

namespace {

struct rgb_case {
  int hue;
  double saturation;
  double value;
  unsigned short red, green, blue;
};

TEST(colour_conversion, rgb_from_hsv_cases) {
  const double nan = std::nan("");
  const rgb_case cases[] = {
      {0, 1.0, 1.0, 65535, 0, 0},
      {120, 1.0, 1.0, 0, 65535, 0},
      {240, 1.0, 1.0, 0, 0, 65535},
      {360, 1.0, 1.0, 65535, 0, 0},
      {300, 1.0, 1.0, 65535, 0, 65535},
      {725, 1.0, 1.0, 65535, 5461, 0},      // 725 reduces to 5
      {30, 1.0, 1.0, 65535, 32767, 0},      // 32767.5 truncated
      {29, 1.0, 1.0, 65535, 31675, 0},      // a round trip from hue 29.9995
      {90, 0.5, 0.8, 39321, 52428, 26214},  //
      {200, 0.0, 0.5, 32767, 32767, 32767}, // no saturation: grey at any hue
      {0, 2.0, 1.5, 65535, 0, 0},           // both clamped down to 1
      {0, -1.0, 0.5, 32767, 32767, 32767},  // saturation clamped up to 0
      {0, 1.0, -3.0, 0, 0, 0},              // value clamped up to 0
      {-90, 1.0, 1.0, 32767, 0, 65535},     // negative hues count backwards: 270
      {-1, 1.0, 1.0, 65535, 0, 1092},       // 359
      {-360, 1.0, 1.0, 65535, 0, 0},        // 0
      {-725, 1.0, 1.0, 65535, 0, 5461},     // 355
      {INT_MIN, 1.0, 1.0, 0, 8737, 65535},  // 232
      {0, nan, 1.0, 65535, 65535, 65535},   // NaN saturation taken as 0
      {120, 1.0, nan, 0, 0, 0},             // NaN value taken as 0
  };
  for (const rgb_case &c : cases) {
    unsigned short red = 1, green = 1, blue = 1;
    rgb_from_hsv(c.hue, c.saturation, c.value, &red, &green, &blue);
    EXPECT_EQ(red, c.red) << "hue " << c.hue << " s " << c.saturation << " v " << c.value;
    EXPECT_EQ(green, c.green) << "hue " << c.hue << " s " << c.saturation << " v " << c.value;
    EXPECT_EQ(blue, c.blue) << "hue " << c.hue << " s " << c.saturation << " v " << c.value;
  }
}

struct hsv_case {
  unsigned short red, green, blue;
  int hue;
  double saturation;
  double value;
};

TEST(colour_conversion, hsv_from_rgb_cases) {
  const hsv_case cases[] = {
      {65535, 0, 0, 0, 1.0, 1.0},
      {0, 65535, 0, 120, 1.0, 1.0},
      {0, 0, 65535, 240, 1.0, 1.0},
      {65535, 65535, 0, 60, 1.0, 1.0},    // red wins the tie with green
      {65535, 0, 65535, 300, 1.0, 1.0},   // H = -1 + 6
      {0, 65535, 65535, 180, 1.0, 1.0},   // green wins the tie with blue
      {65535, 32767, 0, 29, 1.0, 1.0},    // 29.9995 truncated
      {0, 0, 0, 0, 0.0, 0.0},             //
      {65535, 65535, 65535, 0, 0.0, 1.0}, //
      {32768, 32768, 32768, 0, 0.0, 32768 / 65535.0},
      {65535, 0, 32768, 329, 1.0, 1.0}, // 329.9995 truncated
      {32768, 16384, 16384, 0, 0.5, 32768 / 65535.0},
  };
  for (const hsv_case &c : cases) {
    int hue = -1;
    double saturation = -1, value = -1;
    hsv_from_rgb(c.red, c.green, c.blue, &hue, &saturation, &value);
    EXPECT_EQ(hue, c.hue) << c.red << " " << c.green << " " << c.blue;
    EXPECT_DOUBLE_EQ(saturation, c.saturation) << c.red << " " << c.green << " " << c.blue;
    EXPECT_DOUBLE_EQ(value, c.value) << c.red << " " << c.green << " " << c.blue;
  }
}

} // namespace
