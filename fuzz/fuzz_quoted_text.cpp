// Fuzz target: message escaping. quoted_text on any bytes, against a reference that decodes
// code points, and read back: nothing a terminal acts on, valid UTF-8, the input's prefix.
#include "fuzz_check.h"

#include "support/support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t shown_limit = 256;

// The length of the UTF-8 character at p and its code point, 0 when the bytes are no
// well-formed character (bad lead or continuation, overlong, surrogate, beyond U+10FFFF).
size_t decode(const unsigned char *p, uint32_t *code) {
  size_t length;
  uint32_t minimum;
  if (p[0] < 0x80) return *code = p[0], 1;
  if ((p[0] & 0xe0) == 0xc0)
    length = 2, minimum = 0x80, *code = p[0] & 0x1f;
  else if ((p[0] & 0xf0) == 0xe0)
    length = 3, minimum = 0x800, *code = p[0] & 0x0f;
  else if ((p[0] & 0xf8) == 0xf0)
    length = 4, minimum = 0x10000, *code = p[0] & 0x07;
  else
    return 0;
  for (size_t k = 1; k < length; k++) {
    if ((p[k] & 0xc0) != 0x80) return 0;
    *code = *code << 6 | (p[k] & 0x3f);
  }
  if (*code < minimum || *code > 0x10ffff || (*code >= 0xd800 && *code <= 0xdfff)) return 0;
  return length;
}

int is_control(uint32_t code) {
  return code < 0x20 || (code >= 0x7f && code <= 0x9f);
}

std::string reference_quoting(const std::string &text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.c_str());
  size_t end = text.size() > shown_limit ? shown_limit : text.size();
  std::string quoted;
  for (size_t i = 0; i < end;) {
    uint32_t code = 0;
    size_t n = decode(p + i, &code);
    if (n && !is_control(code)) {
      if (i + n > end) break;
      quoted.append(text, i, n);
      i += n;
    } else {
      char escape[5];
      snprintf(escape, sizeof escape, "\\%03o", p[i]);
      quoted += escape;
      i++;
    }
  }
  if (text.size() > shown_limit) quoted += "...";
  return quoted;
}

int is_octal(char c) {
  return c >= '0' && c <= '7';
}

// Reads the quoted text back against the original: each escape stands for a byte that had
// to be escaped, every other byte for itself. The number of original bytes read, or -1.
long read_back(const std::string &quoted, const std::string &text) {
  size_t i = 0, j = 0;
  size_t body = quoted.size();
  if (text.size() > shown_limit) body -= 3; // the cut mark
  while (j < body) {
    if (i >= text.size()) return -1;
    unsigned char original = static_cast<unsigned char>(text[i]);
    if (quoted[j] == '\\' && j + 3 < body && is_octal(quoted[j + 1]) && is_octal(quoted[j + 2]) &&
        is_octal(quoted[j + 3])) {
      int value = (quoted[j + 1] - '0') * 64 + (quoted[j + 2] - '0') * 8 + (quoted[j + 3] - '0');
      // A printable ASCII byte is never escaped, so a backslash of the original stands
      // for itself even where digits follow it.
      if (value == original && !(original >= 0x20 && original < 0x7f)) {
        i++, j += 4;
        continue;
      }
    }
    if (quoted[j] != text[i]) return -1;
    i++, j++;
  }
  return static_cast<long>(i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text.resize(strlen(text.c_str())); // a C text ends at its first NUL
  char *result = quoted_text(text.c_str());
  std::string quoted = result;
  free(result);

  fuzz_check(quoted == reference_quoting(text), "quoted_text agrees with the reference");
  fuzz_check(quoted.size() <= shown_limit * 4 + 3, "at most four bytes per byte and a mark");
  const unsigned char *q = reinterpret_cast<const unsigned char *>(quoted.c_str());
  for (size_t j = 0; j < quoted.size();) {
    uint32_t code = 0;
    size_t n = decode(q + j, &code);
    fuzz_check(n > 0, "quoted text is valid UTF-8");
    fuzz_check(!is_control(code), "quoted text has no control characters");
    j += n;
  }
  int cut = text.size() > shown_limit;
  if (cut)
    fuzz_check(quoted.size() >= 3 && quoted.compare(quoted.size() - 3, 3, "...") == 0,
               "a cut text ends in ...");
  long shown = read_back(quoted, text);
  fuzz_check(shown >= 0, "quoted text reads back as the original's prefix");
  if (cut)
    fuzz_check(shown <= static_cast<long>(shown_limit) &&
                   shown > static_cast<long>(shown_limit) - 4,
               "a cut keeps all but a split character of the first 256 bytes");
  else
    fuzz_check(shown == static_cast<long>(text.size()), "an uncut text reads back whole");
  return 0;
}
