// Visual description and similarity: a one-line summary of a visual, its colormap size,
// whether its cells are writable, and the first visual of the same kind on its screen.
#include "visuals/visuals.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

// Each exactly 12 characters, so that the fields after them line up.
constexpr std::array<const char *, 6> class_labels = {
    "StaticGray, ", "GrayScale,  ", "StaticColor,", "PseudoColor,", "TrueColor,  ", "DirectColor,",
};
constexpr const char *unknown_label = "UNKNOWN:    ";

// The screen's entry for a visual of that screen, copied out; any other visual is a fault of
// the caller and aborts.
XVisualInfo entry_of_visual(Screen *screen, Visual *visual) {
  XVisualInfo info{};
  info.visualid = XVisualIDFromVisual(visual);
  info.screen = screen_index_of(screen);
  int count = 0;
  XVisualInfo *list =
      XGetVisualInfo(DisplayOfScreen(screen), VisualIDMask | VisualScreenMask, &info, &count);
  if (!list) abort();
  if (count < 1) {
    XFree(list);
    abort();
  }
  XVisualInfo entry = list[0];
  XFree(list);
  return entry;
}

// The first visual of the screen matching the template on mask (plus the screen), or null.
Visual *first_visual(Screen *screen, long mask, XVisualInfo *info) {
  info->screen = screen_index_of(screen);
  int count = 0;
  XVisualInfo *list =
      XGetVisualInfo(DisplayOfScreen(screen), mask | VisualScreenMask, info, &count);
  if (!list) return nullptr;
  Visual *visual = count > 0 ? list[0].visual : nullptr;
  XFree(list);
  return visual;
}

} // namespace

void print_visual_summary(FILE *stream, Screen *screen, Visual *visual, int show_cells) {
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

int visual_has_writable_cells(Screen *screen, Visual *visual) {
  switch (class_of_visual(screen, visual)) {
  case GrayScale:
  case PseudoColor:
    return 1;
  case StaticGray:
  case StaticColor:
  case TrueColor:
  case DirectColor:
    return 0;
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
  Visual *like = first_visual(screen, VisualDepthMask | VisualClassMask, &info);
  if (like) return like;
  // Not reachable while the visual is one of this screen's: it is on that list itself.
  info = XVisualInfo{};
  info.c_class = visual_class;
  like = first_visual(screen, VisualClassMask, &info);
  return like ? like : DefaultVisualOfScreen(screen);
}
