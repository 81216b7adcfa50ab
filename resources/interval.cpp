// Time-interval resources: "h:mm:ss", ":mm:ss", "m:ss", ":ss" or a bare number of seconds
// or minutes, turned into a whole number of seconds.
#include "resources/resources.h"
#include "support/support.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The written forms, tried in order. ' ' skips any blanks, ':' is itself, 'n' is a number
// of any length, '2' a number of at most two digits. After the last item only blanks may
// follow.
struct interval_form {
  const char *pattern;
  int hours, minutes, seconds; // which scanned number goes where, -1 for none
};

constexpr interval_form forms[] = {
    {" n : 2 : 2", 0, 1, 2}, // hours:minutes:seconds
    {" : 2 : 2", -1, 0, 1},  // :minutes:seconds
    {" n : 2", -1, 0, 1},    // minutes:seconds
    {" : 2", -1, -1, 0},     // :seconds
};
constexpr interval_form bare_seconds = {" n", -1, -1, 0};
constexpr interval_form bare_minutes = {" n", -1, 0, -1};

// Unsigned digits, at most max_digits of them (0 for any number), that fit 32 bits. A sign
// is not part of a number.
bool scan_number(const char **p, int max_digits, uint32_t *result) {
  uint64_t value = 0;
  if (!scan_digits(p, 10, max_digits, UINT32_MAX, &value)) return false;
  *result = static_cast<uint32_t>(value);
  return true;
}

// Reads text in the given form; true with hours, minutes and seconds filled when the whole
// text matches.
bool scan_form(const char *text, const interval_form &form, uint32_t fields[3]) {
  uint32_t numbers[3] = {0, 0, 0};
  int count = 0;
  const char *p = text;
  for (const char *f = form.pattern; *f; f++) {
    if (*f == ' ') {
      p = skip_blanks(p);
    } else if (*f == ':') {
      if (*p++ != ':') return false;
    } else {
      p = skip_blanks(p);
      if (!scan_number(&p, *f == '2' ? 2 : 0, &numbers[count++])) return false;
    }
  }
  if (!only_blanks(p)) return false;
  fields[0] = form.hours < 0 ? 0 : numbers[form.hours];
  fields[1] = form.minutes < 0 ? 0 : numbers[form.minutes];
  fields[2] = form.seconds < 0 ? 0 : numbers[form.seconds];
  return true;
}

// The text may come from any client: it is quoted.
int reject(const char *format, const char *text, bool silent) {
  if (silent) return -1;
  char *shown = quoted_text(text);
  report(format, app_name, shown);
  free(shown);
  return -1;
}

} // namespace

int parse_interval(const char *text, bool bare_is_seconds, bool silent) {
  uint32_t fields[3];
  bool taken = false;
  for (const interval_form &form : forms)
    if ((taken = scan_form(text, form, fields))) break;
  if (!taken) taken = scan_form(text, bare_is_seconds ? bare_seconds : bare_minutes, fields);
  if (!taken) return reject("%s: invalid time interval specification \"%s\".\n", text, silent);
  uint32_t hours = fields[0], minutes = fields[1], seconds = fields[2];
  if (seconds > 59 && (hours != 0 || minutes != 0))
    return reject("%s: seconds > 59 in \"%s\".\n", text, silent);
  if (minutes > 59 && hours != 0) return reject("%s: minutes > 59 in \"%s\".\n", text, silent);
  // A total that a signed 32-bit result cannot hold is no interval.
  uint64_t total = uint64_t{hours} * 3600 + uint64_t{minutes} * 60 + seconds;
  if (total > INT_MAX)
    return reject("%s: invalid time interval specification \"%s\".\n", text, silent);
  return static_cast<int>(total);
}

int resource_interval(const char *name, const char *class_name, bool bare_is_seconds) {
  char *text = resource_string(name, class_name);
  if (!text) return 0;
  int value = parse_interval(text, bare_is_seconds, false);
  free(text);
  return value < 0 ? 0 : value;
}

int resource_seconds(const char *name, const char *class_name) {
  return resource_interval(name, class_name, true);
}

int resource_minutes(const char *name, const char *class_name) {
  return resource_interval(name, class_name, false);
}
