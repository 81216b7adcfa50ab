// Message escaping: what is copied, what is escaped, where a long text is cut.
#include <gtest/gtest.h>

#include "support/support.h"

#include <cstdlib>
#include <string>

namespace {

std::string quoted(const char *text) {
  char *result = quoted_text(text);
  std::string copy = result;
  free(result);
  return copy;
}

std::string times(int count, const std::string &piece) {
  std::string text;
  for (int k = 0; k < count; k++)
    text += piece;
  return text;
}

struct quoting_case {
  std::string text, expected;
};

const quoting_case cases[] = {
    {"", ""},
    {"plain ASCII: ~!@#$%^&*()_+{}|:\"<>? `-=[]\\;',./",
     "plain ASCII: ~!@#$%^&*()_+{}|:\"<>? `-=[]\\;',./"},
    // Backslashes stay, so a text that looks escaped stays as it is.
    {"\\033 \\\\", "\\033 \\\\"},
    // Valid UTF-8, at the edges of each length and around the excluded ranges.
    {"h\xc3\xa9llo \xe2\x82\xac \xf0\x9d\x84\x9e", "h\xc3\xa9llo \xe2\x82\xac \xf0\x9d\x84\x9e"},
    {"\xc2\xa0\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf",
     "\xc2\xa0\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"},
    {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
    // A hostile atom name: set the terminal's title, clear the screen.
    {"\x1b]0;OWNED\x07\x1b[2J", "\\033]0;OWNED\\007\\033[2J"},
    {"\x01\t\n\r\x1f", "\\001\\011\\012\\015\\037"},
    {"a\x7f b", "a\\177 b"},
    // Not UTF-8: stray continuation bytes, bytes that never occur, overlong forms,
    // surrogates, beyond U+10FFFF and cut-off sequences, escaped byte by byte.
    {"\x80\xbf", "\\200\\277"},
    {"\xfe\xff\xf5\x80\x80\x80", "\\376\\377\\365\\200\\200\\200"},
    {"\xc0\xaf\xc1\xbf", "\\300\\257\\301\\277"},
    {"\xe0\x9f\xbf", "\\340\\237\\277"},
    {"\xf0\x8f\xbf\xbf", "\\360\\217\\277\\277"},
    {"\xed\xa0\x80\xed\xbf\xbf", "\\355\\240\\200\\355\\277\\277"},
    {"\xf4\x90\x80\x80", "\\364\\220\\200\\200"},
    {"\xe2\x82x\xf0\x9d\x84", "\\342\\202x\\360\\235\\204"},
    {"\xe2\x82\xc3\xa9", "\\342\\202\xc3\xa9"},
    // C1 controls in UTF-8 (CSI among them), each of their two bytes.
    {"\xc2\x80\xc2\x9b\xc2\x9f", "\\302\\200\\302\\233\\302\\237"},
    // Cuts: within the first 256 bytes, never inside a character, marked with "...".
    {times(256, "a"), times(256, "a")},
    {times(257, "a"), times(256, "a") + "..."},
    {times(1000, "\x01"), times(256, "\\001") + "..."},
    {times(254, "a") + "\xc3\xa9", times(254, "a") + "\xc3\xa9"},
    {times(255, "a") + "\xc3\xa9", times(255, "a") + "..."},
    {times(253, "a") + "\xe2\x82\xac", times(253, "a") + "\xe2\x82\xac"},
    {times(254, "a") + "\xe2\x82\xac", times(254, "a") + "..."},
    {times(253, "a") + "\xf0\x9d\x84\x9e", times(253, "a") + "..."},
    {times(64, "\xf0\x9d\x84\x9e") + "b", times(64, "\xf0\x9d\x84\x9e") + "..."},
    // A cut-off sequence right at the cut is escaped up to it.
    {times(255, "a") + "\xe2\x82" + "b", times(255, "a") + "\\342..."},
};

TEST(quoted_text_escaping, table) {
  for (const quoting_case &c : cases)
    EXPECT_EQ(quoted(c.text.c_str()), c.expected) << c.text;
}

TEST(quoted_text_escaping, null_text) {
  EXPECT_EQ(quoted(nullptr), "(null)");
}

} // namespace
