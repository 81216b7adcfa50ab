// Conversion between 16-bit RGB intensities and HSV, for the colour throb of the animation.
#include "support/support.h"

namespace {

// Truncates toward zero; the component is already within 0..1.
unsigned short intensity(double component) {
  return static_cast<unsigned short>(component * 65535.0);
}

} // namespace

void rgb_from_hsv(int hue, double saturation, double value, unsigned short *red,
                  unsigned short *green, unsigned short *blue) {
  // Written so that NaN fails the range test and is clamped to 0 as well.
  if (!(saturation >= 0.0)) saturation = 0.0;
  if (!(value >= 0.0)) value = 0.0;
  if (saturation > 1.0) saturation = 1.0;
  if (value > 1.0) value = 1.0;

  // A negative hue goes round the circle the other way (-90 is 270), so the sector
  // always lies in 0..5.
  int h = hue % 360;
  if (h < 0) h += 360;
  double sector_position = h / 60.0;
  int sector = static_cast<int>(sector_position);
  double fraction = sector_position - sector;

  double p = value * (1.0 - saturation);
  double q = value * (1.0 - saturation * fraction);
  double t = value * (1.0 - saturation * (1.0 - fraction));

  double r, g, b;
  switch (sector) {
  case 0:
    r = value, g = t, b = p;
    break;
  case 1:
    r = q, g = value, b = p;
    break;
  case 2:
    r = p, g = value, b = t;
    break;
  case 3:
    r = p, g = q, b = value;
    break;
  case 4:
    r = t, g = p, b = value;
    break;
  default:
    r = value, g = p, b = q;
    break;
  }
  *red = intensity(r);
  *green = intensity(g);
  *blue = intensity(b);
}

void hsv_from_rgb(unsigned short red, unsigned short green, unsigned short blue, int *hue,
                  double *saturation, double *value) {
  double r = red / 65535.0;
  double g = green / 65535.0;
  double b = blue / 65535.0;

  // Ties go to red over green and green over blue.
  double maximum = r;
  int channel = 0;
  if (maximum < g) maximum = g, channel = 1;
  if (maximum < b) maximum = b, channel = 2;
  double minimum = r;
  if (g < minimum) minimum = g;
  if (b < minimum) minimum = b;

  double chroma = maximum - minimum;
  if (chroma == 0.0) {
    *hue = 0;
    *saturation = 0.0;
    *value = maximum;
    return;
  }
  *saturation = chroma / maximum;
  double h;
  if (channel == 0)
    h = (g - b) / chroma;
  else if (channel == 1)
    h = 2.0 + (b - r) / chroma;
  else
    h = 4.0 + (r - g) / chroma;
  if (h < 0.0) h += 6.0;
  *hue = static_cast<int>(h * 60.0);
  *value = maximum;
}
