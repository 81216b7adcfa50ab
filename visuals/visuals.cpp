// Visual selection and queries: turns the text of a visual resource into a visual of a
// screen; the depth, class and screen number of a visual; and its one-line description,
// colormap size, writable cells and the first visual of the same kind.
#include "visuals/visuals.h"

#include "resources/resources.h"
#include "support/support.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class request { default_visual, best, mono, gray, color, visual_id, visual_class };

struct keyword {
  const char *word;
  request kind;
  int visual_class; // only for request::visual_class
};

// Matched in this order; the first whole match decides.
constexpr keyword keywords[] = {
    {"default", request::default_visual, 0},
    {"best", request::best, 0},
    {"mono", request::mono, 0},
    {"monochrome", request::mono, 0},
    {"gray", request::gray, 0},
    {"grey", request::gray, 0},
    {"color", request::color, 0},
    {"staticgray", request::visual_class, StaticGray},
    {"staticcolor", request::visual_class, StaticColor},
    {"truecolor", request::visual_class, TrueColor},
    {"grayscale", request::visual_class, GrayScale},
    {"greyscale", request::visual_class, GrayScale},
    {"pseudocolor", request::visual_class, PseudoColor},
    {"directcolor", request::visual_class, DirectColor},
};

// Reads a visual id written as a decimal number, or as hexadecimal after "0x", with blanks
// around it allowed. The same texts as the scanf patterns " %ld %c" and " 0x%lx %c" with one
// conversion, but through strtol and strtoul, whose out-of-range numbers are defined (they
// saturate) where scanf's are not.
bool scan_visual_id(const char *text, VisualID *id) {
  char *end = nullptr;
  long decimal = strtol(text, &end, 10);
  if (end != text && only_blanks(end)) {
    *id = static_cast<VisualID>(decimal);
    return true;
  }
  const char *p = skip_blanks(text);
  if (p[0] != '0' || p[1] != 'x') return false;
  p += 2;
  unsigned long hex = strtoul(p, &end, 16);
  if (end != p && only_blanks(end)) {
    *id = static_cast<VisualID>(hex);
    return true;
  }
  return false;
}

// The visuals of the screen that match the template on the fields in mask; the screen field
// is filled in here. The caller releases a non-null list with XFree.
XVisualInfo *list_visuals(Screen *screen, long mask, XVisualInfo *info, int *count) {
  info->screen = screen_index_of(screen);
  *count = 0;
  return XGetVisualInfo(DisplayOfScreen(screen), mask | VisualScreenMask, info, count);
}

// The screen's entry for a visual of that screen, copied out; any other visual is a fault of
// the caller and aborts.
XVisualInfo entry_of_visual(Screen *screen, Visual *visual) {
  XVisualInfo info{};
  info.visualid = XVisualIDFromVisual(visual);
  int count = 0;
  XVisualInfo *list = list_visuals(screen, VisualIDMask, &info, &count);
  if (!list) abort();
  if (count < 1) {
    XFree(list);
    abort();
  }
  XVisualInfo entry = list[0];
  XFree(list);
  return entry;
}

// The first visual of the screen matching the template on mask, or null.
Visual *first_visual(Screen *screen, long mask, XVisualInfo *info) {
  int count = 0;
  XVisualInfo *list = list_visuals(screen, mask, info, &count);
  if (!list) return nullptr;
  Visual *visual = count > 0 ? list[0].visual : nullptr;
  XFree(list);
  return visual;
}

// Each exactly 12 characters, so that the fields after them line up.
constexpr std::array<const char *, 6> class_labels = {
    "StaticGray, ", "GrayScale,  ", "StaticColor,", "PseudoColor,", "TrueColor,  ", "DirectColor,",
};
constexpr const char *unknown_label = "UNKNOWN:    ";

bool is_color_class(int visual_class) {
  return visual_class == StaticColor || visual_class == PseudoColor || visual_class == TrueColor ||
         visual_class == DirectColor;
}

} // namespace

Visual *visual_from_resource(Screen *screen, const char *name, const char *class_name,
                             bool prefer_writable) {
  char *text = resource_string(name, class_name);
  Visual *visual = visual_by_name(screen, text, prefer_writable, true);
  free(text);
  return visual ? visual : DefaultVisualOfScreen(screen);
}

Visual *visual_by_name(Screen *screen, const char *text, bool prefer_writable, bool verbose) {
  request kind = request::best;
  int visual_class = 0;
  VisualID id = 0;
  // Null, and a copy that cannot be made, both mean "best".
  char *copy = text ? strdup(text) : nullptr;
  if (copy) {
    lower_case_copy(copy, copy, strlen(copy));
    const keyword *found = nullptr;
    for (const keyword &k : keywords) {
      if (strcmp(copy, k.word) == 0) {
        found = &k;
        break;
      }
    }
    if (found) {
      kind = found->kind;
      visual_class = found->visual_class;
    } else if (scan_visual_id(copy, &id)) {
      kind = request::visual_id;
    } else {
      char *shown = quoted_text(copy);
      report("%s: unrecognized visual \"%s\".\n", app_name, shown);
      free(shown);
      kind = request::default_visual;
    }
  }

  Visual *result = nullptr;
  switch (kind) {
  case request::default_visual:
    result = DefaultVisualOfScreen(screen);
    break;
  case request::best:
    result = visual_best_color(screen, prefer_writable, false);
    break;
  case request::mono:
    result = visual_mono(screen);
    if (!result && verbose) report("%s: no monochrome visuals.\n", app_name);
    break;
  case request::gray: {
    int first = prefer_writable ? GrayScale : StaticGray;
    int second = prefer_writable ? StaticGray : GrayScale;
    result = visual_deepest_of_class(screen, first);
    if (!result) result = visual_deepest_of_class(screen, second);
    if (!result && verbose) report("%s: no GrayScale or StaticGray visuals.\n", app_name);
    break;
  }
  case request::color: {
    Visual *default_visual = DefaultVisualOfScreen(screen);
    if (is_color_class(class_of_visual(screen, default_visual)) &&
        depth_of_visual(screen, default_visual) > 1)
      result = default_visual;
    else
      result = visual_best_color(screen, prefer_writable, true);
    if (!result && verbose) report("%s: no color visuals.\n", app_name);
    break;
  }
  case request::visual_id:
    result = visual_by_id(screen, id);
    if (!result && verbose) report("%s: no visual with id 0x%lx.\n", app_name, id);
    break;
  case request::visual_class:
    result = visual_deepest_of_class(screen, visual_class);
    if (!result && verbose) report("%s: no visual of class %s.\n", app_name, copy);
    break;
  }
  free(copy);
  return result;
}

Visual *visual_best_color(Screen *screen, bool prefer_writable, bool color_only) {
  if (!prefer_writable) {
    // Deep TrueColor beats everything, but 8-bit TrueColor loses to PseudoColor.
    Visual *visual = visual_deepest_of_class(screen, TrueColor);
    if (visual && depth_of_visual(screen, visual) > 15) return visual;
  }
  constexpr std::array<int, 4> color_classes = {PseudoColor, TrueColor, DirectColor, StaticColor};
  for (int visual_class : color_classes) {
    Visual *visual = visual_deepest_of_class(screen, visual_class);
    if (visual && (!color_only || depth_of_visual(screen, visual) > 1)) return visual;
  }
  if (!color_only) {
    Visual *visual = visual_deepest_of_class(screen, GrayScale);
    if (visual) return visual;
    visual = visual_deepest_of_class(screen, StaticGray);
    if (visual) return visual;
  }
  Visual *default_visual = DefaultVisualOfScreen(screen);
  if (!color_only || depth_of_visual(screen, default_visual) > 1) return default_visual;
  return nullptr;
}

Visual *visual_mono(Screen *screen) {
  XVisualInfo info{};
  info.depth = 1;
  return first_visual(screen, VisualDepthMask, &info);
}

Visual *visual_deepest_of_class(Screen *screen, int visual_class) {
  XVisualInfo info{};
  info.c_class = visual_class;
  int count = 0;
  XVisualInfo *list = list_visuals(screen, VisualClassMask, &info, &count);
  if (!list) return nullptr;
  int best = 0;
  for (int i = 1; i < count; ++i) {
    // Ties keep the entry listed first.
    if (list[i].depth > list[best].depth ||
        (list[i].depth == list[best].depth && list[i].colormap_size > list[best].colormap_size))
      best = i;
  }
  Visual *visual = count > 0 ? list[best].visual : nullptr;
  XFree(list);
  return visual;
}

Visual *visual_by_id(Screen *screen, VisualID id) {
  XVisualInfo info{};
  info.visualid = id;
  return first_visual(screen, VisualIDMask, &info);
}

int depth_of_visual(Screen *screen, Visual *visual) {
  return entry_of_visual(screen, visual).depth;
}

int class_of_visual(Screen *screen, Visual *visual) {
  return entry_of_visual(screen, visual).c_class;
}

int screen_index_of(Screen *screen) {
  Display *display = DisplayOfScreen(screen);
  // By identity: a copy of a screen record is not a screen of the display.
  for (int i = 0; i < ScreenCount(display); ++i)
    if (ScreenOfDisplay(display, i) == screen) return i;
  abort();
}

void print_visual_summary(FILE *stream, Screen *screen, Visual *visual, bool show_cells) {
  XVisualInfo entry = entry_of_visual(screen, visual);
  char cells[16] = "default";
  if (show_cells) snprintf(cells, sizeof cells, "%3d", entry.colormap_size);
  const char *label = entry.c_class >= 0 && entry.c_class < static_cast<int>(class_labels.size())
                          ? class_labels[static_cast<size_t>(entry.c_class)]
                          : unknown_label;
  fprintf(stream, "0x%02lx (%s depth: %2d, cmap: %s)\n", entry.visualid, label, entry.depth, cells);
}

int cells_of_visual(Screen *screen, Visual *visual) {
  return entry_of_visual(screen, visual).colormap_size;
}

bool visual_has_writable_cells(Screen *screen, Visual *visual) {
  switch (class_of_visual(screen, visual)) {
  case GrayScale:
  case PseudoColor:
    return true;
  case StaticGray:
  case StaticColor:
  case TrueColor:
  case DirectColor:
    return false;
  default:
    abort();
  }
}

Visual *visual_like(Screen *screen, Visual *visual) {
  // Both measured on this screen: a visual of another screen aborts here.
  int visual_class = class_of_visual(screen, visual);
  int depth = depth_of_visual(screen, visual);
  XVisualInfo info{};
  info.c_class = visual_class;
  info.depth = depth;
  // Never empty: the visual, one of this screen's, is on the list itself.
  return first_visual(screen, VisualDepthMask | VisualClassMask, &info);
}
