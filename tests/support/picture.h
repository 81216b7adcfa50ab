// Reading back what zelvan drew: a drawable's pixels, the figure in them (what differs from
// the background), and waiting for figures to appear.
#pragma once

#include "x_server.h"

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The contents of a drawable, one pixel value per position, rows top to bottom.
struct picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned long> pixels;
};

// Empty when the drawable cannot be read (a window that went away, for one). Of a window
// only the part on the screen is read.
picture grab(Display *display, Drawable drawable);

// The drawable once it has settled (two reads in a row alike, or the last read after
// timeout_ms): other clients' windows that come and go are drawn on their own time.
picture settled(Display *display, Drawable drawable, int timeout_ms);

// What differs from the background: how much, where, and in which pixel values.
struct figure {
  long count = 0;
  int left = 0, top = 0, right = -1, bottom = -1;
  std::set<unsigned long> colours;
  bool operator==(const figure &other) const {
    return count == other.count && left == other.left && top == other.top && right == other.right &&
           bottom == other.bottom && colours == other.colours;
  }
};

figure find_figure(const picture &image, unsigned long background);
std::string describe(const figure &f);

// Whether the part of the window on the screen shows zelvan's figure: a clear red among the
// black (the drawing colour throbs between 70% and full red).
bool shows_figure(Display *display, Window window);

// The pixels that differ from the background, as positions: the figure's shape, whatever
// its shade.
std::vector<bool> shape_of(const picture &image, unsigned long background);

// The colour of a pixel in the default colormap of the default screen.
XColor colour_of(Display *display, unsigned long pixel);
bool is_red_shade(const XColor &c);
bool is_full_red(const XColor &c);

// Reads the window again and again and hands each figure that differs from the last one
// to on_figure, until it returns true (then true) or timeout_ms pass. With settle, a
// figure counts only once two reads in a row agree, so that one caught while being drawn
// is passed over.
bool watch(Display *display, Window window, unsigned long background, bool settle, int timeout_ms,
           const std::function<bool(const figure &, const picture &)> &on_figure);

// Waits until the window shows a figure unlike the one on show now, on a black background: the
// figures go on. Without a delay they follow one another too fast for two reads to agree on
// one: settle false then.
bool next_figure_shown(Display *display, Window window, int timeout_ms, bool settle = true);

// Waits until the window shows a figure on the background (with settle, one that two reads
// in a row agree on); the figure, or an empty one after timeout_ms.
figure wait_for_figure(Display *display, Window window, unsigned long background, bool settle,
                       int timeout_ms);

// The red, in 8 bits, of each shade of the throb from full red on, against the number of
// colour steps that lead to it (0 to steps).
std::vector<unsigned> throb_reds(int steps);

// Whether the red of the figure's one colour is the shade that some number of steps from
// fewest to most leads to.
bool shade_after_steps(Display *display, const figure &f, int fewest, int most);

// What a window that cannot be seen costs, and how it comes back. zelvan runs in window with
// its default throb, and has shown its first figure since started. hide() makes the window
// one that cannot be seen, show() makes it seen again. Meanwhile zelvan wakes at most twice
// in 5 seconds; once shown, the figure is back at once, in the shade the throb would have
// reached by then.
void expect_sleep_while_hidden(Display *display, pid_t pid, Window window,
                               std::chrono::steady_clock::time_point started,
                               const std::function<void()> &hide,
                               const std::function<void()> &show);
