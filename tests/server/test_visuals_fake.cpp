// Visual selection on visual lists that no X server here offers (depth-1 visuals, equal
// depths with different colormap sizes, unknown classes). Linked with
// -Wl,--wrap=XGetVisualInfo: while a fake list is set, the server's list is replaced by it;
// the display, its screen records and the screen's default visual stay real.
#include "x_server.h"

#include "capture.h"

#include "shell/shell.h"
#include "visuals/visuals.h"

#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<XVisualInfo> fake_list;
int fake_active = 0;

} // namespace

extern "C" XVisualInfo *__real_XGetVisualInfo(Display *display, long mask, XVisualInfo *info,
                                              int *count);

// Filters the fake list the way Xlib filters the server's, on the fields the queries use.
extern "C" XVisualInfo *__wrap_XGetVisualInfo(Display *display, long mask, XVisualInfo *info,
                                              int *count) {
  if (!fake_active) return __real_XGetVisualInfo(display, mask, info, count);
  std::vector<XVisualInfo> found;
  for (const XVisualInfo &entry : fake_list) {
    if ((mask & VisualIDMask) && entry.visualid != info->visualid) continue;
    if ((mask & VisualScreenMask) && entry.screen != info->screen) continue;
    if ((mask & VisualDepthMask) && entry.depth != info->depth) continue;
    if ((mask & VisualClassMask) && entry.c_class != info->c_class) continue;
    found.push_back(entry);
  }
  *count = static_cast<int>(found.size());
  if (found.empty()) return nullptr;
  // Released by the code under test with XFree, which is free.
  auto *list = static_cast<XVisualInfo *>(malloc(found.size() * sizeof(XVisualInfo)));
  memcpy(list, found.data(), found.size() * sizeof(XVisualInfo));
  return list;
}

namespace {

struct fake_visual {
  VisualID id;
  int visual_class;
  int depth;
  int colormap_size;
};

// Visual records for the fake entries; the screen's own default visual is used for the
// entry with its id, so that DefaultVisualOfScreen finds it.
class visuals_fake : public server_24 {
protected:
  void TearDown() override {
    fake_active = 0;
    fake_list.clear();
    if (resource_db) XrmDestroyDatabase(resource_db);
    resource_db = nullptr;
  }
  Screen *screen() { return DefaultScreenOfDisplay(display()); }
  VisualID default_id() { return XVisualIDFromVisual(DefaultVisualOfScreen(screen())); }

  void use(const std::vector<fake_visual> &visuals) {
    records_.assign(visuals.size(), Visual{});
    fake_list.clear();
    for (size_t i = 0; i < visuals.size(); ++i) {
      XVisualInfo entry{};
      records_[i].visualid = visuals[i].id;
      entry.visual = visuals[i].id == default_id() ? DefaultVisualOfScreen(screen()) : &records_[i];
      entry.visualid = visuals[i].id;
      entry.screen = 0;
      entry.c_class = visuals[i].visual_class;
      entry.depth = visuals[i].depth;
      entry.colormap_size = visuals[i].colormap_size;
      fake_list.push_back(entry);
    }
    fake_active = 1;
    app_name = "zelvan";
    app_class = "Zelvan";
  }
  VisualID choose(const char *text, int prefer_writable, std::string *message) {
    Visual *visual = nullptr;
    *message = stderr_of([&] { visual = visual_by_name(screen(), text, prefer_writable, 1); });
    return visual ? XVisualIDFromVisual(visual) : 0;
  }

private:
  std::vector<Visual> records_;
};

TEST_F(visuals_fake, mono_gives_the_first_depth_1_visual) {
  use({{0x31, PseudoColor, 8, 256},
       {0x32, GrayScale, 1, 2},
       {0x33, StaticGray, 1, 2},
       {default_id(), TrueColor, 24, 256}});
  std::string message;
  EXPECT_EQ(choose("mono", 0, &message), 0x32u);
  EXPECT_EQ(message, "");
  EXPECT_EQ(choose("monochrome", 0, &message), 0x32u);
  EXPECT_EQ(visual_mono(screen()), visual_by_id(screen(), 0x32));
}

TEST_F(visuals_fake, deepest_of_class_breaks_ties_by_colormap_size_then_order) {
  use({{default_id(), PseudoColor, 8, 16},
       {0x32, PseudoColor, 8, 256},
       {0x33, PseudoColor, 8, 256},
       {0x34, PseudoColor, 4, 4096},
       {0x35, GrayScale, 8, 256},
       {0x36, GrayScale, 8, 16}});
  EXPECT_EQ(XVisualIDFromVisual(visual_deepest_of_class(screen(), PseudoColor)), 0x32u);
  EXPECT_EQ(XVisualIDFromVisual(visual_deepest_of_class(screen(), GrayScale)), 0x35u);
  EXPECT_EQ(visual_deepest_of_class(screen(), TrueColor), nullptr);
}

// A colour class of one bit is no colour either.
TEST_F(visuals_fake, color_passes_over_a_1_bit_default) {
  for (int default_class : {StaticGray, StaticColor}) {
    SCOPED_TRACE(default_class);
    use({{default_id(), default_class, 1, 2}, {0x32, TrueColor, 24, 256}});
    std::string message;
    EXPECT_EQ(choose("color", 0, &message), 0x32u);
    EXPECT_EQ(choose("color", 1, &message), 0x32u);
    EXPECT_EQ(message, "");
  }
}

TEST_F(visuals_fake, screen_with_only_a_1_bit_visual) {
  use({{default_id(), StaticGray, 1, 2}});
  std::string message;
  EXPECT_EQ(choose("color", 0, &message), 0u);
  EXPECT_EQ(message, "zelvan: no color visuals.\n");
  EXPECT_EQ(visual_best_color(screen(), 0, 1), nullptr);
  EXPECT_EQ(choose("best", 0, &message), default_id());
  EXPECT_EQ(choose("mono", 0, &message), default_id());
  EXPECT_EQ(choose("gray", 1, &message), default_id());

  resource_db = XrmGetStringDatabase("Zelvan.visualID: color\n");
  Visual *visual = nullptr;
  message = stderr_of([&] { visual = visual_from_resource(screen(), "visualID", "VisualID", 0); });
  EXPECT_EQ(visual, DefaultVisualOfScreen(screen()));
  EXPECT_EQ(message, "zelvan: no color visuals.\n");
}

TEST_F(visuals_fake, unknown_class) {
  use({{default_id(), TrueColor, 24, 256}, {0x32, 7, 8, 256}});
  Visual *odd = visual_by_id(screen(), 0x32);
  ASSERT_NE(odd, nullptr);
  char *text = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&text, &size);
  print_visual_summary(stream, screen(), odd, 1);
  fclose(stream);
  EXPECT_STREQ(text, "0x32 (UNKNOWN:     depth:  8, cmap: 256)\n");
  free(text);
  EXPECT_EXIT(visual_has_writable_cells(screen(), odd), ::testing::KilledBySignal(SIGABRT), "^$");
}

} // namespace
