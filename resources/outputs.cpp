// Where the figures go, the same for X's monitors and Wayland's outputs: those that the names
// of the "output" list choose, and the part among them that the next figure goes in.
#include "resources/resources.h"
#include "support/support.h"

#include <cstdlib>
#include <cstring>

namespace {

// A part with a side of this many pixels or fewer has no room for the random part of the
// placement; such parts are used only when no other is.
constexpr unsigned int least_side = 100;

// The separators of an "output" list.
constexpr const char *output_separators = ", \t";

// Whether the name of length bytes at name is among the first `before` names of list.
bool listed_before(const char *list, int before, const char *name, size_t length) {
  const char *at = list ? list : "";
  const char *other = nullptr;
  for (int i = 0; i < before; i++) {
    const size_t other_length = next_output_name(&at, &other);
    if (other_length == length && std::memcmp(other, name, length) == 0) return true;
  }
  return false;
}

} // namespace

size_t next_output_name(const char **at, const char **name) {
  *at += std::strspn(*at, output_separators);
  *name = *at;
  const size_t length = std::strcspn(*at, output_separators);
  *at += length;
  return length;
}

uint32_t choose_outputs(const char *list, const char *const *names, int count, bool *chosen) {
  uint32_t missing = 0;
  bool any = false;
  for (int i = 0; i < count; i++)
    chosen[i] = false;
  const char *at = list ? list : "";
  const char *name = nullptr;
  for (int index = 0;; index++) {
    const size_t length = next_output_name(&at, &name);
    if (length == 0) break;
    bool found = false;
    for (int i = 0; i < count; i++)
      if (names[i] && std::strlen(names[i]) == length && std::memcmp(names[i], name, length) == 0)
        chosen[i] = found = true;
    any = any || found;
    // A name listed twice is missing once, under its first place.
    if (!found && index < 32 && !listed_before(list, index, name, length))
      missing |= uint32_t{1} << index;
  }
  if (!any)
    for (int i = 0; i < count; i++)
      chosen[i] = true;
  return missing;
}

void tell_missing_outputs(const char *list, uint32_t missing, uint32_t *said) {
  const char *at = list ? list : "";
  const char *name = nullptr;
  for (int index = 0; index < 32; index++) {
    const size_t length = next_output_name(&at, &name);
    if (length == 0) break;
    const uint32_t bit = uint32_t{1} << index;
    if (!(missing & bit) || (*said & bit)) continue;
    *said |= bit;
    // The name alone, quoted as any text from elsewhere.
    char *copy = strndup(name, length);
    char *quoted = quoted_text(copy);
    report("%s: no monitor is named \"%s\".\n", app_name, quoted);
    free(quoted);
    free(copy);
  }
}

XRectangle choose_part(const XRectangle *parts, int count, unsigned int width,
                       unsigned int height) {
  if (count <= 0) {
    XRectangle whole{0, 0, static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
    return whole;
  }
  // Parts with room for the placement's random part, unless no part has it; any number of
  // them (outputs on Wayland are not counted as monitors).
  const auto roomy = [](const XRectangle &part) {
    return part.width > least_side && part.height > least_side;
  };
  int usable_count = 0;
  for (int i = 0; i < count; i++)
    usable_count += roomy(parts[i]);
  const bool any = usable_count == 0;
  if (any) usable_count = count;
  uint32_t nth = usable_count == 1 ? 0 : rand_next() % static_cast<uint32_t>(usable_count);
  for (int i = 0; i < count; i++)
    if ((any || roomy(parts[i])) && nth-- == 0) return parts[i];
  return parts[0];
}
