// Fuzz target: typed resource lookups. A database parsed from the input with one value put
// under a name built from the input (application name and class included, long names and
// many components), read back as text, boolean, integer and float against references.
#include "fuzz_check.h"

#include "resources/resources.h"
#include "shell/shell.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <X11/Xresource.h>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// libX11's quark table compares names with memcmp beyond the end of the shorter one; the
// bytes read are not used, but a strict memcmp check reports them.
extern "C" const char *__asan_default_options() {
  return "strict_memcmp=0";
}

namespace {

// Names of up to this many components in all, of any bytes, with name and class counts
// that may differ; the lookup takes keys of up to lookup_components components. The value
// is put with XrmPutStringResource, which splits its key into an array of 100 entries of its
// own without a check (the program never puts resources; the parser of a whole database,
// which it does use on other clients' text, checks its bounds).
constexpr int most_components = 90;
constexpr int lookup_components = 12;
// libX11 keeps every name it has seen as a quark for the life of the process, so the
// names are drawn from a small set: short components over a few letters, and long ones
// of a single letter repeated.
constexpr char component_letters[] = "aZ0_-xY.";
constexpr int clean_letters = 7; // all but the '.'

struct key_text {
  std::string text;
  int clean = 1; // made of clean letters only: no separators, no other bytes
};

std::string component(FuzzedDataProvider &in, int raw_allowed, int *clean) {
  // A component may hold a '.' or any byte.
  if (raw_allowed && in.ConsumeIntegralInRange(0, 7) == 0) {
    *clean = 0;
    std::string raw = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(1, 4));
    return raw.substr(0, strlen(raw.c_str()));
  }
  int letters = raw_allowed ? sizeof component_letters - 1 : clean_letters;
  if (in.ConsumeIntegralInRange(0, 7) == 0)
    return std::string(in.ConsumeIntegralInRange(4, 400),
                       component_letters[in.ConsumeIntegralInRange(0, clean_letters - 1)]);
  std::string text;
  for (int k = in.ConsumeIntegralInRange(1, 3); k > 0; k--) {
    char c = component_letters[in.ConsumeIntegralInRange(0, letters - 1)];
    if (c == '.') *clean = 0;
    text += c;
  }
  return text;
}

key_text dotted(FuzzedDataProvider &in, int count, int raw_allowed) {
  key_text key;
  for (int k = 0; k < count; k++) {
    if (k) key.text += '.';
    key.text += component(in, raw_allowed, &key.clean);
  }
  return key;
}

// One of the boolean words or a near miss, in any case, with blanks around it.
std::string boolean_text(FuzzedDataProvider &in) {
  static const char *const words[] = {"on", "true", "yes",  "off",  "false", "no",
                                      "o",  "tru",  "yess", "nope", ""};
  std::string text = in.PickValueInArray(words);
  for (char &c : text)
    if (in.ConsumeBool()) c = static_cast<char>(c - 'a' + 'A');
  if (in.ConsumeIntegralInRange(0, 7) == 0) text = " " + text;
  for (int k = in.ConsumeIntegralInRange(0, 3); k > 0; k--)
    text += in.PickValueInArray({' ', '\t', '\n'});
  return text;
}

// Bytes that resource_integer skips before a number: controls, blanks, any high byte.
std::string skipped_bytes(FuzzedDataProvider &in) {
  std::string text;
  for (int k = in.ConsumeIntegralInRange(0, 3); k > 0; k--)
    text += in.PickValueInArray({' ', '\t', '\x01', '\x1f', '\x80', '\xff'});
  return text;
}

std::string trailing_blanks(FuzzedDataProvider &in) {
  std::string text;
  for (int k = in.ConsumeIntegralInRange(0, 2); k > 0; k--)
    text += in.PickValueInArray({' ', '\t', '\n', '\v', '\f', '\r'});
  return text;
}

std::string number_text(FuzzedDataProvider &in, int hexadecimal) {
  char buffer[64];
  if (hexadecimal) {
    uint64_t value =
        in.ConsumeBool() ? in.ConsumeIntegral<uint32_t>() : in.ConsumeIntegral<uint64_t>();
    snprintf(buffer, sizeof buffer, in.ConsumeBool() ? "0x%" PRIx64 : "0X%" PRIX64, value);
  } else {
    int64_t value =
        in.ConsumeBool() ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegral<int64_t>();
    snprintf(buffer, sizeof buffer, in.ConsumeBool() ? "%+" PRId64 : "%" PRId64, value);
  }
  return skipped_bytes(in) + buffer + trailing_blanks(in);
}

// Components as XrmGetResource counts them: the quark list's, but for the empty ones that
// separators side by side or at the end leave, which the lookup skips.
size_t component_count(const std::string &key) {
  std::vector<XrmQuark> quarks(key.size() + 2);
  XrmStringToQuarkList(key.c_str(), quarks.data());
  const XrmQuark empty = XrmStringToQuark("");
  size_t count = 0;
  for (size_t k = 0; quarks[k] != NULLQUARK; k++)
    count += quarks[k] != empty;
  return count;
}

int reference_boolean(const char *text) {
  std::string word = text;
  while (!word.empty() && (word.back() == ' ' || word.back() == '\t'))
    word.pop_back();
  for (char &c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return word == "on" || word == "true" || word == "yes";
}

int is_c_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int only_c_blanks(const char *p) {
  while (is_c_blank(*p))
    p++;
  return *p == '\0';
}

// What resource_integer gives for the text; 0 with *known 0 for hexadecimal forms beyond
// "0x", digits and blanks (which it reads as scanf's %x would).
int reference_integer(const char *text, int *known) {
  *known = 1;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p && (*p <= ' ' || *p >= 128))
    p++;
  const char *s = reinterpret_cast<const char *>(p);
  char *end = nullptr;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    const char *digits = s + 2;
    size_t count = strspn(digits, "0123456789abcdefABCDEF");
    if (count == 0 || !only_c_blanks(digits + count)) return *known = 0, 0;
    errno = 0;
    unsigned long long value = strtoull(digits, &end, 16);
    if (errno == ERANGE || value > UINT32_MAX) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  size_t sign = (s[0] == '+' || s[0] == '-');
  size_t count = strspn(s + sign, "0123456789");
  if (count == 0 || !only_c_blanks(s + sign + count)) return 0;
  errno = 0;
  long long value = strtoll(s, &end, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

// Equal values of the same sign: 0 and -0 differ, any NaN matches any other.
int same_double(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  XrmInitialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The lookup judges the application's name and class once per process (the program has
  // one of each), so they are always usable here: clean, and of equal counts.
  int app_count = in.ConsumeIntegralInRange(1, 4);
  int name_count = in.ConsumeIntegralInRange(1, most_components - app_count);
  int class_count =
      in.ConsumeBool() ? name_count : in.ConsumeIntegralInRange(1, most_components - app_count);
  key_text application = dotted(in, app_count, 0), application_class = dotted(in, app_count, 0);
  key_text name = dotted(in, name_count, 1), class_name = dotted(in, class_count, 1);

  double float_value = 0;
  int value_is_float = 0;
  std::string value;
  switch (in.ConsumeIntegralInRange(0, 4)) {
  case 0:
    value = in.ConsumeRandomLengthString(300);
    break;
  case 1:
    value = boolean_text(in);
    break;
  case 2:
  case 3:
    value = number_text(in, in.ConsumeBool());
    break;
  default: {
    uint64_t bits = in.ConsumeIntegral<uint64_t>();
    memcpy(&float_value, &bits, sizeof float_value);
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.17g", float_value);
    value = trailing_blanks(in) + buffer + trailing_blanks(in);
    value_is_float = 1;
  }
  }
  value.resize(strlen(value.c_str()));
  std::string lines = in.ConsumeRemainingBytesAsString();
  // A string database reads the files its #include lines name: no such lines here.
  for (char &c : lines)
    if (c == '#') c = '!';

  XrmDatabase db = XrmGetStringDatabase(lines.c_str());
  std::string full_name = application.text + "." + name.text;
  XrmPutStringResource(&db, full_name.c_str(), value.c_str());
  resource_db = db;
  app_name = application.text.c_str();
  app_class = application_class.text.c_str();

  std::string full_class = application_class.text + "." + class_name.text;
  int counts_match = component_count(full_name) == component_count(full_class);
  int clean = application.clean && application_class.clean && name.clean && class_name.clean;
  size_t count = component_count(full_name);
  int ours = counts_match && clean && count <= lookup_components;

  char *text = resource_string(name.text.c_str(), class_name.text.c_str());
  // The key itself names the value put last, above any line of the database.
  if (ours) fuzz_check(text && value == text, "resource_string finds the value put");
  if (!counts_match) fuzz_check(!text, "a name and class of different lengths find nothing");
  if (count > lookup_components) fuzz_check(!text, "a key of too many components finds nothing");

  int boolean = resource_boolean(name.text.c_str(), class_name.text.c_str());
  fuzz_check(boolean == (text ? reference_boolean(text) : 0), "resource_boolean agrees");

  int known = 1;
  int expected = text ? reference_integer(text, &known) : 0;
  int integer = resource_integer(name.text.c_str(), class_name.text.c_str());
  if (known) fuzz_check(integer == expected, "resource_integer agrees");

  double number = resource_float(name.text.c_str(), class_name.text.c_str());
  if (!text) fuzz_check(number == 0.0, "a missing float is 0");
  if (ours && value_is_float)
    fuzz_check(same_double(number, float_value), "resource_float reads %.17g");

  if (ours && lines.empty()) {
    // Another last component: no entry of this database matches it.
    std::string other_name = name.text + "~", other_class = class_name.text + "~";
    char *missing = resource_string(other_name.c_str(), other_class.c_str());
    fuzz_check(!missing, "a name that is not in the database finds nothing");
    free(missing);
  }
  free(text);
  XrmDestroyDatabase(db);
  resource_db = nullptr;
  return 0;
}
