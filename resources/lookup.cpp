// Typed resource lookup: one resource by short name and class, read as text, boolean,
// integer, floating-point number or allocated colour pixel, with a message and a fixed
// fallback for values that do not convert.
#include "resources/resources.h"
#include "support/support.h"

#include <X11/Xresource.h>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr size_t boolean_size = 100;
// The resource manager splits keys into components into arrays of its own of 100 entries,
// without a check, and matches them against loose bindings in time that doubles with each
// component: against a hostile database a lookup of 12 components takes 0.2 ms, one of 18
// already 8 ms. The program's own keys have two.
constexpr int max_components = 12;

// Components as the resource manager counts them: the non-empty texts between the
// separators "." and "*".
int component_count(const char *text) {
  int count = 0;
  for (const char *p = text; *p; p++)
    if (*p != '.' && *p != '*' && (p == text || p[-1] == '.' || p[-1] == '*')) count++;
  return count;
}

// Whether a key of prefix and rest (a name and a class of the same count) can be looked up.
bool fits_the_resource_manager(int name_count, int class_count) {
  return name_count == class_count && name_count <= max_components;
}

// Every lookup depends on the application's name and class; when they cannot make a key,
// nothing can be looked up, which is said once.
bool application_names_usable() {
  static int usable = -1;
  if (usable < 0) {
    usable =
        fits_the_resource_manager(component_count(app_name) + 1, component_count(app_class) + 1);
    if (!usable) report("%s: the application name cannot be used for resources.\n", app_name);
  }
  return usable == 1;
}

bool is_trim_blank(char c) {
  return c == ' ' || c == '\t';
}

// An optionally signed decimal number that fits an int, then blanks only.
bool scan_decimal(const char *p, int *result) {
  int negative = 0;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint64_t value = 0;
  // One beyond INT_MAX is the magnitude of INT_MIN.
  if (!scan_digits(&p, 10, 0, uint64_t{INT_MAX} + static_cast<uint64_t>(negative), &value) ||
      !only_blanks(p))
    return false;
  *result = negative ? static_cast<int>(-static_cast<int64_t>(value)) : static_cast<int>(value);
  return true;
}

// What a "%x %c" scan accepts after the value's "0x": blanks, an optional sign, an
// optional second "0x", hexadecimal digits whose magnitude fits 32 bits (wider values are
// refused rather than wrapped), then blanks only. The full 32-bit range is read into the
// signed result, so 0xFFFFFFFF is -1, and a minus sign negates modulo 2^32.
bool scan_hexadecimal(const char *p, int *result) {
  p = skip_blanks(p);
  int negative = 0;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char *after_prefix = p + 2;
  uint64_t value = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      scan_digits(&after_prefix, 16, 0, UINT32_MAX, &value))
    p = after_prefix;
  else if (!scan_digits(&p, 16, 0, UINT32_MAX, &value))
    return false;
  if (!only_blanks(p)) return false;
  uint32_t bits = static_cast<uint32_t>(value);
  if (negative) bits = 0u - bits;
  *result = static_cast<int32_t>(bits);
  return true;
}

// A warning about a value, which may come from any client: the value is quoted.
void report_value(const char *format, const char *name, const char *value) {
  char *shown = quoted_text(value);
  report(format, app_name, name, shown);
  free(shown);
}

// The screen's own black or white: another screen's pixel values mean nothing in its
// colormaps.
bool is_background_class(const char *class_name) {
  constexpr char suffix[] = "Background";
  constexpr size_t suffix_length = sizeof suffix - 1;
  size_t length = strlen(class_name);
  return length >= suffix_length && strcmp(class_name + length - suffix_length, suffix) == 0;
}

unsigned long fallback_pixel(const char *class_name, Screen *screen) {
  return is_background_class(class_name) ? BlackPixelOfScreen(screen) : WhitePixelOfScreen(screen);
}

// The first character stays, so an all-blank value keeps one blank.
void trim_colour_text(char *text) {
  for (size_t i = strlen(text); i > 1 && is_trim_blank(text[i - 1]); i--)
    text[i - 1] = '\0';
}

// prefix.rest, of any length, in a new text (the caller frees it). Plain C memory: the
// program needs nothing of the C++ library at run time, which would cost it a megabyte.
char *dotted_key(const char *prefix, const char *rest) {
  const size_t size = strlen(prefix) + strlen(rest) + 2;
  char *key = static_cast<char *>(malloc(size));
  if (!key) out_of_memory();
  snprintf(key, size, "%s.%s", prefix, rest);
  return key;
}

} // namespace

char *resource_string(const char *name, const char *class_name) {
  if (!application_names_usable()) return nullptr;
  // A key the resource manager cannot take is missing; so is one made for it.
  char *full_name = dotted_key(app_name, name);
  char *full_class = dotted_key(app_class, class_name);
  char *type = nullptr;
  XrmValue value;
  const bool found =
      fits_the_resource_manager(component_count(full_name), component_count(full_class)) &&
      XrmGetResource(resource_db, full_name, full_class, &type, &value);
  free(full_name);
  free(full_class);
  if (!found) return nullptr;
  // Counted in size_t: the value's size is an unsigned int and size + 1 must not wrap.
  size_t size = value.size;
  char *text = static_cast<char *>(malloc(size + 1));
  // A copy that cannot be made reads as a missing resource.
  if (!text) return nullptr;
  strncpy(text, value.addr, size);
  text[size] = '\0';
  return text;
}

bool boolean_word(const char *text, bool *value) {
  size_t length = strlen(text);
  while (length > 0 && is_trim_blank(text[length - 1]))
    length--;
  if (length >= boolean_size) return false;
  char word[boolean_size];
  lower_case_copy(word, text, length);
  for (const char *yes : {"on", "true", "yes"})
    if (!strcmp(word, yes)) return *value = true, true;
  for (const char *no : {"off", "false", "no"})
    if (!strcmp(word, no)) return *value = false, true;
  return false;
}

bool resource_boolean(const char *name, const char *class_name) {
  char *text = resource_string(name, class_name);
  if (!text) return false;
  bool value = false;
  const bool word = boolean_word(text, &value);
  if (!word) {
    // Reported trimmed and lower-cased, as the words are compared.
    size_t length = strlen(text);
    while (length > 0 && is_trim_blank(text[length - 1]))
      length--;
    lower_case_copy(text, text, length);
    report_value("%s: %s must be boolean, not %s.\n", name, text);
  }
  free(text);
  return word && value;
}

int resource_integer_read(const char *name, const char *class_name, int *value) {
  char *text = resource_string(name, class_name);
  if (!text) return 0;
  const char *p = text;
  // Control characters, blanks and every byte with the high bit set go before the number.
  while (*p && (static_cast<unsigned char>(*p) <= ' ' || static_cast<unsigned char>(*p) >= 128))
    p++;
  int number = 0;
  const bool ok = (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) ? scan_hexadecimal(p + 2, &number)
                                                                : scan_decimal(p, &number);
  if (ok)
    *value = number;
  else
    report_value("%s: %s must be an integer, not %s.\n", name, text);
  free(text);
  return ok ? 1 : -1;
}

int resource_integer(const char *name, const char *class_name) {
  int value = 0;
  resource_integer_read(name, class_name, &value);
  return value;
}

double resource_float(const char *name, const char *class_name) {
  char *text = resource_string(name, class_name);
  if (!text) return 0.0;
  double value = 0.0;
  char rest = 0;
  if (sscanf(text, " %lf %c", &value, &rest) != 1) {
    report_value("%s: %s must be a float, not %s.\n", name, text);
    value = 0.0;
  }
  free(text);
  return value;
}

unsigned long colour_pixel_allocated(const char *text, const char *class_name, Screen *screen,
                                     Colormap colormap, int *allocated) {
  *allocated = 0;
  Display *display = DisplayOfScreen(screen);
  if (!text) return fallback_pixel(class_name, screen);
  char *trimmed = strdup(text);
  if (!trimmed) out_of_memory();
  trim_colour_text(trimmed);
  XColor color;
  const char *failure = nullptr;
  if (!XParseColor(display, colormap, trimmed, &color))
    failure = "%s: can't parse color %s\n";
  else if (!XAllocColor(display, colormap, &color))
    failure = "%s: couldn't allocate color %s\n";
  if (failure) {
    char *shown = quoted_text(trimmed);
    report(failure, app_name, shown);
    free(shown);
  } else {
    free(trimmed);
    *allocated = 1;
    return color.pixel;
  }
  free(trimmed);
  return fallback_pixel(class_name, screen);
}

unsigned long resource_pixel_allocated(const char *name, const char *class_name, Screen *screen,
                                       Colormap colormap, int *allocated) {
  char *text = resource_string(name, class_name);
  const unsigned long pixel = colour_pixel_allocated(text, class_name, screen, colormap, allocated);
  free(text);
  return pixel;
}

namespace {

// The pixels kept_colour_pixel allocated: a text of the settings in a colormap drawn with.
struct kept_pixel {
  const char *text;
  Colormap colormap;
  unsigned long pixel;
};
// The background and the border, each in the colormap of its window and a host's next one.
std::array<kept_pixel, 4> kept_pixels{};
size_t next_kept = 0;

} // namespace

unsigned long kept_colour_pixel(const char *text, const char *class_name, Screen *screen,
                                Colormap colormap) {
  if (!text) return fallback_pixel(class_name, screen);
  for (const kept_pixel &kept : kept_pixels)
    if (kept.text == text && kept.colormap == colormap) return kept.pixel;
  int allocated = 0;
  const unsigned long pixel =
      colour_pixel_allocated(text, class_name, screen, colormap, &allocated);
  // The oldest gives way: only a host that keeps freeing its colormaps gets that far.
  kept_pixels[next_kept] = {text, colormap, pixel};
  next_kept = (next_kept + 1) % kept_pixels.size();
  return pixel;
}

void forget_colour_pixels(Colormap colormap) {
  for (kept_pixel &kept : kept_pixels)
    if (kept.colormap == colormap) kept = kept_pixel{};
}

XColor colour_components(const char *text, const char *class_name) {
  XColor colour{};
  colour.flags = DoRed | DoGreen | DoBlue;
  if (text) {
    char *trimmed = strdup(text);
    if (!trimmed) out_of_memory();
    trim_colour_text(trimmed);
    if (parse_colour_text(trimmed, &colour)) {
      free(trimmed);
      return colour;
    }
    char *shown = quoted_text(trimmed);
    report("%s: can't parse color %s\n", app_name, shown);
    free(shown);
    free(trimmed);
  }
  const unsigned short level = is_background_class(class_name) ? 0 : 0xffff;
  colour.red = colour.green = colour.blue = level;
  return colour;
}

XColor resource_colour(const char *name, const char *class_name) {
  char *text = resource_string(name, class_name);
  const XColor colour = colour_components(text, class_name);
  free(text);
  return colour;
}

unsigned long resource_pixel(const char *name, const char *class_name, Screen *screen,
                             Colormap colormap) {
  int allocated = 0;
  return resource_pixel_allocated(name, class_name, screen, colormap, &allocated);
}
