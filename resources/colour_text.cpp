// Colour values read without an X server: the names of the X colour database
// (/usr/share/X11/rgb.txt) and the numeric forms "#rgb" (one to four hexadecimal digits a
// component), "rgb:r/g/b" (each one to four digits, scaled) and "rgbi:r/g/b" (intensities
// from 0 to 1, taken linearly), giving the same components as the server's lookup of the
// same text.
#include "resources/resources.h"

#include "support/support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr char colour_database[] = "/usr/share/X11/rgb.txt";

unsigned short widened(uint64_t value, int digits) {
  // "#" takes the digits as the top bits; "rgb:" scales them to the whole range.
  return static_cast<unsigned short>(value << (16 - 4 * digits));
}

unsigned short scaled(uint64_t value, int digits) {
  const uint64_t top = (uint64_t{1} << (4 * digits)) - 1;
  return static_cast<unsigned short>(value * 0xffff / top);
}

bool hexadecimal_form(const char *text, XColor *colour) {
  const size_t length = strlen(text);
  if (length == 0 || length % 3 != 0 || length > 12) return false;
  const int digits = static_cast<int>(length / 3);
  unsigned short *components[] = {&colour->red, &colour->green, &colour->blue};
  for (unsigned short *component : components) {
    uint64_t value = 0;
    const char *start = text;
    if (!scan_digits(&text, 16, digits, 0xffff, &value) || text - start != digits) return false;
    *component = widened(value, digits);
  }
  return true;
}

bool rgb_form(const char *text, XColor *colour) {
  unsigned short *components[] = {&colour->red, &colour->green, &colour->blue};
  for (size_t i = 0; i < 3; i++) {
    uint64_t value = 0;
    const char *start = text;
    if (!scan_digits(&text, 16, 4, 0xffff, &value)) return false;
    *components[i] = scaled(value, static_cast<int>(text - start));
    // The server takes a slash after the last component too.
    if (i == 2) return *text == '\0' || (text[0] == '/' && text[1] == '\0');
    if (*text++ != '/') return false;
  }
  return true;
}

bool rgbi_form(const char *text, XColor *colour) {
  double red = 0, green = 0, blue = 0;
  char rest = 0;
  if (sscanf(text, "%lf/%lf/%lf%c", &red, &green, &blue, &rest) != 3) return false;
  const double values[] = {red, green, blue};
  unsigned short *components[] = {&colour->red, &colour->green, &colour->blue};
  for (size_t i = 0; i < 3; i++) {
    if (!(values[i] >= 0.0 && values[i] <= 1.0)) return false;
    *components[i] = static_cast<unsigned short>(lround(values[i] * 65535.0));
  }
  return true;
}

// A line of the database: three decimal components, blanks, the name (which may hold blanks).
bool database_entry(const char *line, const char *name, XColor *colour) {
  int red = 0, green = 0, blue = 0, offset = 0;
  if (sscanf(line, " %d %d %d %n", &red, &green, &blue, &offset) != 3) return false;
  const char *entry = line + offset;
  size_t length = strlen(entry);
  while (length > 0 && (entry[length - 1] == '\n' || is_scan_blank(entry[length - 1])))
    length--;
  if (length != strlen(name) || strncasecmp(entry, name, length) != 0) return false;
  if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255) return false;
  // 8-bit values fill the 16 bits as the server gives them: 255 is 65535.
  colour->red = static_cast<unsigned short>(red * 257);
  colour->green = static_cast<unsigned short>(green * 257);
  colour->blue = static_cast<unsigned short>(blue * 257);
  return true;
}

bool named_colour(const char *name, XColor *colour) {
  FILE *file = fopen(colour_database, "re");
  if (!file) return false;
  char line[256];
  bool found = false;
  while (!found && fgets(line, sizeof line, file))
    found = line[0] != '!' && database_entry(line, name, colour);
  fclose(file);
  return found;
}

} // namespace

bool parse_colour_text(const char *text, XColor *colour) {
  XColor parsed{};
  parsed.flags = DoRed | DoGreen | DoBlue;
  bool ok = false;
  if (text[0] == '#')
    ok = hexadecimal_form(text + 1, &parsed);
  else if (strncasecmp(text, "rgb:", 4) == 0)
    ok = rgb_form(text + 4, &parsed);
  else if (strncasecmp(text, "rgbi:", 5) == 0)
    ok = rgbi_form(text + 5, &parsed);
  else if (*text)
    ok = named_colour(text, &parsed);
  if (ok) *colour = parsed;
  return ok;
}
