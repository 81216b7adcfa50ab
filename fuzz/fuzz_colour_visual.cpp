// Fuzz target: colour and visual texts on a private Xvfb with a 24-bit TrueColor screen and
// an 8-bit PseudoColor one. resource_pixel on a colour value and visual_by_name on a visual
// text from the input, each checked against what the screen offers.
#include "fuzz_check.h"

#include "resources/resources.h"
#include "shell/shell.h"
#include "x_server_launcher.h"
#include "visuals/visuals.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// libX11's quark table compares names with memcmp beyond the end of the shorter one; the
// bytes read are not used, but a strict memcmp check reports them.
extern "C" const char *__asan_default_options() {
  return "strict_memcmp=0";
}

namespace {

// One server and its connection serve every input: started once in LLVMFuzzerInitialize, used by
// each run, stopped at exit.
x_server server;

// Takes the place of Xlib's default handler. fuzz_check(0) aborts, so the return is not reached;
// it only satisfies the handler's type.
int fail_on_x_error(Display *, XErrorEvent *error) {
  dprintf(fuzz_report_fd, "X error %d, request %d\n", error->error_code, error->request_code);
  fuzz_check(0, "no X errors");
  return 0;
}

void stop_server() {
  stop_x_server(&server);
}

// The screen's visuals; the caller frees the list with XFree.
XVisualInfo *visuals_of(Screen *screen, int *count) {
  XVisualInfo info{};
  info.screen = XScreenNumberOfScreen(screen);
  return XGetVisualInfo(DisplayOfScreen(screen), VisualScreenMask, &info, count);
}

// Compares pointers, not ids, since Xlib hands out the same Visual structures in both places. The
// result points into list and is valid only until the list is freed.
const XVisualInfo *entry_of(const XVisualInfo *list, int count, const Visual *visual) {
  for (int k = 0; k < count; k++)
    if (list[k].visual == visual) return &list[k];
  return nullptr;
}

int is_color_class(int c_class) {
  return c_class == StaticColor || c_class == PseudoColor || c_class == TrueColor ||
         c_class == DirectColor;
}

// The cast matters: isspace is undefined for a negative char, and raw input has bytes above 127.
int is_c_space(char c) {
  return isspace(static_cast<unsigned char>(c));
}

// ASCII letters only, so the result does not hang on the locale.
std::string lower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// How a lowered visual text reads: 1 for a visual id (in *id), 0 for neither keyword nor
// id (the default visual), -1 for hexadecimal forms beyond "0x", digits and blanks.
int reference_visual_id(const std::string &text, VisualID *id) {
  const char *p = text.c_str();
  while (is_c_space(*p))
    p++;
  const char *start = p;
  // A sign counts for the decimal form only. "-5" becomes a huge unsigned id that matches no
  // visual, so no visual is then expected.
  if (*p == '+' || *p == '-') p++;
  size_t digits = strspn(p, "0123456789");
  const char *rest = p + digits;
  while (is_c_space(*rest))
    rest++;
  if (digits && !*rest) {
    *id = static_cast<VisualID>(strtol(start, nullptr, 10)); // saturating, as documented
    return 1;
  }
  // Compared from start, so a signed "+0x21" is no id. On an empty text the first test already
  // succeeds, and start[1] is not read.
  if (start[0] != '0' || start[1] != 'x') return 0;
  size_t hex = strspn(start + 2, "0123456789abcdef");
  rest = start + 2 + hex;
  while (is_c_space(*rest))
    rest++;
  // "0x" alone or "0x2g" ends here: check_visual then asks only that a visual, if given, belongs
  // to the screen.
  if (!hex || *rest) return -1;
  *id = static_cast<VisualID>(strtoul(start + 2, nullptr, 16));
  return 1;
}

std::string visual_text(FuzzedDataProvider &in, Screen *screen) {
  static const char *const words[] = {"default",     "best",       "mono",      "monochrome",
                                      "gray",        "grey",       "color",     "staticgray",
                                      "staticcolor", "truecolor",  "grayscale", "greyscale",
                                      "pseudocolor", "directcolor"};
  switch (in.ConsumeIntegralInRange(0, 3)) {
  case 0: {
    std::string word = in.PickValueInArray(words);
    // Mixed case tries the keyword match; check_visual lowers the text before it compares.
    for (char &c : word)
      if (in.ConsumeBool()) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return word;
  }
  case 1: {
    int count = 0;
    XVisualInfo *list = visuals_of(screen, &count);
    unsigned long id = count ? list[in.ConsumeIntegralInRange(0, count - 1)].visualid : 0;
    XFree(list);
    // Stays near a real id to hit both existing and absent ones: 0x21 gives 0x1f to 0x23. A
    // negative step works through unsigned wraparound.
    id += static_cast<unsigned long>(in.ConsumeIntegralInRange(-2, 2));
    char buffer[64];
    // Blanks around the number and capital hexadecimal digits are part of the test: 35 reads " 35
    // " or "0x23" with a tab.
    snprintf(buffer, sizeof buffer, in.ConsumeBool() ? " %lu " : "0x%lX\t", id);
    return buffer;
  }
  default:
    return in.ConsumeRandomLengthString(64);
  }
}

void check_visual(Screen *screen, const std::string &text, int prefer_writable, int verbose) {
  Visual *visual = visual_by_name(screen, text.c_str(), prefer_writable, verbose);
  int count = 0;
  XVisualInfo *list = visuals_of(screen, &count);
  // Once the check below has passed, a visual that is not null has an entry, so the later checks
  // may read entry after testing visual alone.
  const XVisualInfo *entry = visual ? entry_of(list, count, visual) : nullptr;
  fuzz_check(!visual || entry, "visual_by_name gives a visual of the screen");

  std::string word = lower(text);
  static const struct {
    const char *word;
    int c_class;
  } class_words[] = {{"staticgray", StaticGray},  {"staticcolor", StaticColor},
                     {"truecolor", TrueColor},    {"grayscale", GrayScale},
                     {"greyscale", GrayScale},    {"pseudocolor", PseudoColor},
                     {"directcolor", DirectColor}};
  int keyword = 0;
  for (const auto &c : class_words)
    if (word == c.word) {
      keyword = 1;
      // Stays 0 when the screen has no visual of the class, and then none may be returned. With
      // depths 8 and 24 in the class, only 24 passes.
      int deepest = 0;
      for (int k = 0; k < count; k++)
        if (list[k].c_class == c.c_class && list[k].depth > deepest) deepest = list[k].depth;
      fuzz_check(deepest ? entry && entry->c_class == c.c_class && entry->depth == deepest
                         : !visual,
                 "a class word gives the deepest visual of that class");
    }
  if (word == "default") {
    keyword = 1;
    fuzz_check(visual == DefaultVisualOfScreen(screen), "default is the default visual");
  } else if (word == "best") {
    keyword = 1;
    fuzz_check(visual != nullptr, "best finds a visual");
  } else if (word == "mono" || word == "monochrome") {
    keyword = 1;
    // Null is accepted here and for gray and color, as a screen need not have such a visual.
    fuzz_check(!visual || entry->depth == 1, "mono is of depth 1");
  } else if (word == "gray" || word == "grey") {
    keyword = 1;
    fuzz_check(!visual || entry->c_class == GrayScale || entry->c_class == StaticGray,
               "gray is a gray class");
  } else if (word == "color") {
    keyword = 1;
    fuzz_check(!visual || (is_color_class(entry->c_class) && entry->depth > 1),
               "color is a colour class deeper than 1");
  }
  // Only texts that are no keyword are read as ids, and the expected result comes from the
  // separate reading in reference_visual_id.
  if (!keyword) {
    VisualID id = 0;
    int form = reference_visual_id(word, &id);
    if (form == 0)
      fuzz_check(visual == DefaultVisualOfScreen(screen), "other texts give the default visual");
    if (form == 1) {
      int exists = 0;
      for (int k = 0; k < count; k++)
        exists |= list[k].visualid == id;
      fuzz_check(exists ? entry && entry->visualid == id : !visual,
                 "an id gives its visual or none");
    }
  }
  // Freed last, because entry points into it.
  XFree(list);
}

// The three channels stay -1 unless the text names an exact colour; check_pixel takes a red below
// 0 as no known answer.
std::string colour_text(FuzzedDataProvider &in, int *red, int *green, int *blue) {
  *red = *green = *blue = -1;
  switch (in.ConsumeIntegralInRange(0, 3)) {
  case 0: {
    *red = in.ConsumeIntegral<uint8_t>(), *green = in.ConsumeIntegral<uint8_t>();
    *blue = in.ConsumeIntegral<uint8_t>();
    char buffer[32];
    snprintf(buffer, sizeof buffer, in.ConsumeBool() ? "#%02x%02x%02x" : "rgb:%02x/%02x/%02x", *red,
             *green, *blue);
    std::string text = buffer;
    // Trailing blanks must not change the colour: the channels stay set, so the exact match is
    // still demanded.
    for (int k = in.ConsumeIntegralInRange(0, 2); k > 0; k--)
      text += in.ConsumeBool() ? ' ' : '\t';
    return text;
  }
  case 1:
    return in.PickValueInArray(
        {"red", "Black", "white", "DarkSlateGray", "no such colour", " ", ""});
  default:
    return in.ConsumeRandomLengthString(80);
  }
}

void check_pixel(Screen *screen, const std::string &text, int background, int red, int green,
                 int blue) {
  Display *display = DisplayOfScreen(screen);
  // The "fuzz" prefix is the app_name set at the start, under which the lookup of "colour" finds
  // the value. Xrm creates the database when resource_db is null.
  XrmPutStringResource(&resource_db, "fuzz.colour", text.c_str());
  const char *class_name = background ? "Background" : "Foreground";
  Colormap colormap = DefaultColormapOfScreen(screen);
  // Starts outside 0 and 1, so that a call that leaves it unset is caught.
  int allocated = -1;
  unsigned long pixel =
      resource_pixel_allocated("colour", class_name, screen, colormap, &allocated);
  fuzz_check(allocated == 0 || allocated == 1, "allocated is 0 or 1");
  int depth = DefaultDepthOfScreen(screen);
  if (allocated) {
    fuzz_check(pixel < (1ul << depth), "an allocated pixel fits the screen's depth");
    if (red >= 0) {
      XColor colour{};
      colour.pixel = pixel;
      XQueryColor(display, colormap, &colour);
      // XQueryColor gives 16 bits a channel and the text gave 8, so the upper bytes are compared:
      // 0x8000 and 0x8080 both count as 0x80.
      fuzz_check(colour.red >> 8 == red && colour.green >> 8 == green && colour.blue >> 8 == blue,
                 "an 8-bit-per-channel colour is allocated exactly");
    }
    // Gives the cell back: the 8-bit PseudoColor map has 256 at most, and kept ones would soon
    // make exact colours fail in later inputs.
    XFreeColors(display, colormap, &pixel, 1, 0);
  } else {
    // The fallback is acceptable only for texts without a known colour.
    fuzz_check(red < 0, "an exact colour is allocated");
    // The fallback pixels are the default screen's, whatever the colormap's screen: only
    // there are they known to be this screen's black and white.
    if (screen == DefaultScreenOfDisplay(display))
      fuzz_check(pixel == (background ? BlackPixelOfScreen(screen) : WhitePixelOfScreen(screen)),
                 "the fallback is black for backgrounds, white otherwise");
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!start_x_server(&server, {"-screen", "0", "640x480x24", "-screen", "1", "320x240x8"}))
    abort();
  // atexit takes a function without arguments, hence the wrapper around stop_x_server.
  atexit(stop_server);
  XSetErrorHandler(fail_on_x_error);
  XrmInitialize();
  app_name = "fuzz";
  app_class = "Fuzz";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The order of the draws below fixes what each input's bytes mean; changing it gives saved
  // inputs another meaning.
  FuzzedDataProvider in(data, size);
  Screen *screen = ScreenOfDisplay(server.display, in.ConsumeIntegralInRange(0, 1));
  int prefer_writable = in.ConsumeBool();
  int verbose = in.ConsumeBool();
  int background = in.ConsumeBool();
  int red, green, blue;
  std::string colour = colour_text(in, &red, &green, &blue);
  std::string visual = visual_text(in, screen);
  // The tested functions get C strings, so both texts are cut at the first null byte. Otherwise
  // "best", a null and "x" would be "best" to visual_by_name but no keyword to the check.
  colour.resize(strlen(colour.c_str()));
  visual.resize(strlen(visual.c_str()));

  check_pixel(screen, colour, background, red, green, blue);
  check_visual(screen, visual, prefer_writable, verbose);
  XSync(server.display, False); // errors of this input are reported with it
  // Each input starts without resources. The pointer is cleared too, or the next
  // XrmPutStringResource would write into the destroyed database.
  XrmDestroyDatabase(resource_db);
  resource_db = nullptr;
  return 0;
}
