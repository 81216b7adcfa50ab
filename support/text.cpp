// Message escaping: texts from other clients (atom names, property values, resource values)
// made safe to quote in a one-line message on the user's terminal.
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
  size_t length;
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
