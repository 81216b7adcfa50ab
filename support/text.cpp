// Text: the blanks and digits that the value parsers share, lower-casing, and message escaping:
// texts from other clients (atom names, property values, resource values) made safe to quote in a
// one-line message on the user's terminal.
#include "support/support.h"

#include <cstdlib>
#include <cstring>

namespace {

// Bytes of the original that a quoted text shows at most.
constexpr size_t quoted_limit = 256;
constexpr char cut_mark[] = "...";
// What a byte can become: a backslash and three octal digits.
constexpr size_t escaped_size = 4;

// The lead bytes of printable UTF-8 characters, with the allowed range of the byte after
// the lead; the bytes after that are any continuation byte (0x80 to 0xbf).
struct lead_bytes {
  unsigned char first, last;
  unsigned char length;
  unsigned char low, high;
};
constexpr lead_bytes leads[] = {
    {0xc2, 0xc2, 2, 0xa0, 0xbf}, // below 0xa0: the C1 controls U+0080 to U+009F
    {0xc3, 0xdf, 2, 0x80, 0xbf}, {0xe0, 0xe0, 3, 0xa0, 0xbf}, // below: overlong forms
    {0xe1, 0xec, 3, 0x80, 0xbf}, {0xed, 0xed, 3, 0x80, 0x9f}, // above: the surrogates
    {0xee, 0xef, 3, 0x80, 0xbf}, {0xf0, 0xf0, 4, 0x90, 0xbf}, // below: overlong forms
    {0xf1, 0xf3, 4, 0x80, 0xbf}, {0xf4, 0xf4, 4, 0x80, 0x8f}, // above: beyond U+10FFFF
};

// The length of the printable character that starts at p, 0 when none does: a control,
// DEL, a C1 control or bytes that are not valid UTF-8. Reads no further than the first
// byte that breaks a sequence, so never past the terminator.
size_t printable_length(const unsigned char *p) {
  if (p[0] < 0x80) return p[0] >= 0x20 && p[0] != 0x7f;
  for (const lead_bytes &lead : leads) {
    if (p[0] < lead.first || p[0] > lead.last) continue;
    if (p[1] < lead.low || p[1] > lead.high) return 0;
    for (size_t k = 2; k < lead.length; k++)
      if (p[k] < 0x80 || p[k] > 0xbf) return 0;
    return lead.length;
  }
  return 0;
}

// The value of a digit of base 10 or 16, -1 for any other character.
int digit_value(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

char *quoted_text(const char *text) {
  if (!text) text = "(null)";
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  // Looks no further than the cut needs: the text may be very long.
  size_t length = strnlen(text, quoted_limit + 1);
  int cut = length > quoted_limit;
  size_t end = cut ? quoted_limit : length;
  char *quoted = static_cast<char *>(malloc(end * escaped_size + sizeof cut_mark));
  if (!quoted) out_of_memory();
  size_t out = 0;
  for (size_t i = 0; i < end;) {
    size_t n = printable_length(p + i);
    if (n == 0) {
      unsigned char c = p[i++];
      quoted[out++] = '\\';
      quoted[out++] = static_cast<char>('0' + (c >> 6));
      quoted[out++] = static_cast<char>('0' + ((c >> 3) & 7));
      quoted[out++] = static_cast<char>('0' + (c & 7));
      continue;
    }
    // A character that the cut would split is left out whole.
    if (i + n > end) break;
    memcpy(quoted + out, p + i, n);
    out += n;
    i += n;
  }
  if (cut) {
    memcpy(quoted + out, cut_mark, sizeof cut_mark - 1);
    out += sizeof cut_mark - 1;
  }
  quoted[out] = '\0';
  return quoted;
}

bool is_scan_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char *skip_blanks(const char *text) {
  while (is_scan_blank(*text))
    text++;
  return text;
}

bool only_blanks(const char *text) {
  return *skip_blanks(text) == '\0';
}

void lower_case_copy(char *target, const char *source, size_t length) {
  for (size_t i = 0; i < length; i++) {
    const char c = source[i];
    target[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  target[length] = '\0';
}

bool scan_digits(const char **text, int base, int max_digits, uint64_t limit, uint64_t *value) {
  const char *p = *text;
  uint64_t number = 0;
  int digits = 0;
  for (int digit; (max_digits == 0 || digits < max_digits) && (digit = digit_value(*p, base)) >= 0;
       p++, digits++) {
    number = number * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (number > limit) return false;
  }
  if (digits == 0) return false;
  *value = number;
  *text = p;
  return true;
}
