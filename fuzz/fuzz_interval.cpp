// Fuzz target: time intervals. parse_interval on any text, against a reference that reads
// the written forms as a row of numbers and colons.
#include "fuzz_check.h"

#include "resources/resources.h"
#include "shell/shell.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

int is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The forms, stated on the text's tokens (blanks may stand anywhere between them):
// H:MM:SS, :MM:SS, M:SS, :SS and a bare number of seconds or minutes, where a number after
// a colon has one or two digits and no number may exceed 32 bits. Seconds above 59 need no
// hours and no minutes, minutes above 59 no hours; the total must fit an int.
int reference_interval(const char *text, int bare_is_seconds) {
  std::string shape;        // 'n' for a number, ':' for a colon
  uint64_t values[8] = {};  // of the numbers, in order
  int short_number[8] = {}; // 1 when of one or two digits
  int numbers = 0;
  for (const char *p = text;;) {
    while (is_blank(*p))
      p++;
    if (!*p) break;
    if (shape.size() >= 6) return -1; // longer than any form
    if (*p == ':') {
      shape += ':';
      p++;
      continue;
    }
    if (*p < '0' || *p > '9') return -1;
    uint64_t value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; p++, digits++)
      if (value <= UINT32_MAX) value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > UINT32_MAX) return -1;
    shape += 'n';
    values[numbers] = value;
    short_number[numbers++] = digits <= 2;
  }
  uint64_t hours = 0, minutes = 0, seconds = 0;
  if (shape == "n:n:n" && short_number[1] && short_number[2])
    hours = values[0], minutes = values[1], seconds = values[2];
  else if ((shape == ":n:n" && short_number[0] && short_number[1]) ||
           (shape == "n:n" && short_number[1]))
    minutes = values[0], seconds = values[1];
  else if (shape == ":n" && short_number[0])
    seconds = values[0];
  else if (shape == "n")
    (bare_is_seconds ? seconds : minutes) = values[0];
  else
    return -1;
  if (seconds > 59 && (hours || minutes)) return -1;
  if (minutes > 59 && hours) return -1;
  uint64_t total = hours * 3600 + minutes * 60 + seconds;
  return total > INT_MAX ? -1 : static_cast<int>(total);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  app_name = "fuzz_interval";
  int bare_is_seconds = data[0] & 1;
  int silent = (data[0] >> 1) & 1;
  // Up to the first NUL, as a C text would be.
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  int result = parse_interval(text.c_str(), bare_is_seconds, silent);
  fuzz_check(result >= -1, "parse_interval is -1 or a number of seconds");
  fuzz_check(result == reference_interval(text.c_str(), bare_is_seconds),
             "parse_interval agrees with the reference");
  return 0;
}
