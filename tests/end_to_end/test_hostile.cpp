// zelvan among clients that mean it harm, and with odd windows and values, end to end:
// other clients' bytes reach the terminal escaped and in bounded amounts, standard error
// that nobody reads neither stops nor kills it, windows that cannot be drawn in and
// values that cannot be read end it with a message, and application names that the
// resource manager cannot take leave it running.
#include "x_server.h"

#include "picture.h"
#include "program.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char escape_atom_name[] = "\x1b]0;OWNED\x07\x1b[2J";
const char escape_atom_shown[] = "\\033]0;OWNED\\007\\033[2J";

class hostile_24 : public zelvan_suite<server_24> {
protected:
  void close_request() {
    send_client_message(display(), window, atom("WM_PROTOCOLS"),
                        static_cast<long>(atom("WM_DELETE_WINDOW")));
    XFlush(display());
  }
};

// ---- What other clients' messages make it write ------------------------------------------

TEST_F(hostile_24, other_clients_bytes_are_escaped_and_cut) {
  ASSERT_NO_FATAL_FAILURE(start_zelvan({"-delay", "30"}));
  const std::string long_name(300, 'L');
  send_client_message(display(), window, atom(escape_atom_name), 0);
  send_client_message(display(), window, atom("WM_PROTOCOLS"),
                      static_cast<long>(atom(escape_atom_name)));
  send_client_message(display(), window, atom(long_name), 0);
  send_client_message(display(), window, atom("cr\xc3\xa2ne_\xe2\x98\xa0"), 0);
  XFlush(display());
  const std::string expected =
      std::string("zelvan: unknown ClientMessage ") + escape_atom_shown + " received!\n" +
      "zelvan: unknown ClientMessage WM_PROTOCOLS[" + escape_atom_shown + "] received!\n" +
      "zelvan: unknown ClientMessage " + long_name.substr(0, 256) + "... received!\n" +
      "zelvan: unknown ClientMessage cr\xc3\xa2ne_\xe2\x98\xa0 received!\n";
  EXPECT_TRUE(stderr_shows(expected)) << program_stderr(&run);
  EXPECT_EQ(program_stderr(&run), expected);
}

TEST_F(hostile_24, each_unknown_message_is_reported_once_and_only_a_few_kinds) {
  ASSERT_NO_FATAL_FAILURE(start_zelvan({"-delay", "30"}));
  // A thousand messages whose type has a name of 65,000 bytes made 65 MB of output.
  const Atom huge = atom(std::string(65000, 'H'));
  for (int i = 0; i < 1000; i++)
    send_client_message(display(), window, huge, i);
  XFlush(display());
  const std::string first =
      "zelvan: unknown ClientMessage " + std::string(256, 'H') + "... received!\n";
  ASSERT_TRUE(stderr_shows(first)) << program_stderr(&run).substr(0, 2000);
  // Made-up messages that come while a few are waiting are dropped, as the rest of that
  // flood may still be: each further kind is sent again until its report shows.
  const std::string last = "zelvan: further unknown ClientMessages are not reported.\n";
  for (int i = 0; i < 9; i++) {
    const std::string name = "ZELVAN_HOSTILE_" + std::to_string(i);
    const std::string line = "zelvan: unknown ClientMessage " + name + " received!\n";
    ASSERT_TRUE(wait_until(
        [&] {
          send_client_message(display(), window, atom(name), 0);
          XFlush(display());
          return stderr_shows(line, 100);
        },
        start_ms))
        << program_stderr(&run).substr(0, 2000);
  }
  ASSERT_TRUE(wait_until(
      [&] {
        send_client_message(display(), window, atom("ZELVAN_HOSTILE_9"), 0);
        XFlush(display());
        return stderr_shows(last, 100);
      },
      start_ms));
  for (int i = 10; i < 200; i++)
    send_client_message(display(), window, atom("ZELVAN_HOSTILE_" + std::to_string(i)), 0);
  // Then the program is done with the flood: a close request behind it is taken at once.
  close_request();
  EXPECT_TRUE(wait_program(&run, at_once_ms));
  EXPECT_EQ(run.exit_status, 0);
  const std::string output = program_stderr(&run);
  EXPECT_EQ(output.substr(0, first.size()), first);
  int lines = 0;
  for (char c : output)
    lines += c == '\n';
  EXPECT_EQ(output.find(last), output.size() - last.size());
  // Ten kinds, each once, and the line that ends the reports.
  EXPECT_EQ(lines, 11) << output;
  EXPECT_LT(output.size(), 4096u);
}

// A pipe that is full, and one whose reader is gone: what other clients make the program
// report must not stop it or kill it.
TEST_F(hostile_24, standard_error_nobody_reads_neither_stops_nor_kills) {
  for (bool reader_gone : {false, true}) {
    SCOPED_TRACE(reader_gone ? "reader gone" : "pipe full");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    if (reader_gone) {
      close(fds[0]);
    } else {
      // Filled through a description of its own, so that the program's writes still block.
      const int filler =
          open(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), O_WRONLY | O_NONBLOCK);
      ASSERT_GE(filler, 0);
      char block[4096] = {};
      while (write(filler, block, sizeof block) > 0 || errno == EINTR) {
      }
      close(filler);
    }
    ASSERT_NO_FATAL_FAILURE(start_zelvan({"-delay", "30"}, {}, fds[1]));
    close(fds[1]);
    for (int i = 0; i < 50; i++)
      send_client_message(display(), window, atom("ZELVAN_HOSTILE_PIPE_" + std::to_string(i)), 0);
    close_request();
    EXPECT_TRUE(wait_program(&run, at_once_ms));
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0);
    finish();
    if (!reader_gone) close(fds[0]);
  }
}

// ---- Windows that cannot be drawn in, ids that cannot be read ----------------------------

TEST_F(hostile_24, input_only_window_is_refused_with_a_message) {
  Window input_only = XCreateWindow(display(), DefaultRootWindow(display()), 0, 0, 200, 200, 0, 0,
                                    InputOnly, CopyFromParent, 0, nullptr);
  XSync(display(), False);
  program_result result = run_program(display_name(), {"-window-id", hexadecimal(input_only)});
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.stderr_text,
            "zelvan: window " + hexadecimal(input_only) + " cannot be drawn in.\n");
  XDestroyWindow(display(), input_only);
  XSync(display(), False);
}

TEST_F(hostile_24, window_without_a_colormap_is_drawn_with_the_default_one) {
  Display *d = display();
  XSetWindowAttributes settings = {};
  settings.colormap = XCreateColormap(d, DefaultRootWindow(d), DefaultVisual(d, 0), AllocNone);
  settings.background_pixel = BlackPixel(d, 0);
  Window host = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 300, 300, 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWColormap | CWBackPixel, &settings);
  XMapWindow(d, host);
  XFreeColormap(d, settings.colormap);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(d, host, &attributes));
  ASSERT_EQ(attributes.colormap, None);
  ASSERT_TRUE(
      start_program(&run, display_name(), {"-delay", "1", "-window-id", hexadecimal(host)}));
  figure f = wait_for_figure(d, host, BlackPixel(d, 0), true, start_ms);
  ASSERT_EQ(f.colours.size(), 1u) << describe(f) << program_stderr(&run);
  EXPECT_TRUE(is_full_red(colour_of(d, *f.colours.begin())));
  // The throb's colour steps go to the same colormap.
  EXPECT_GT(wait_for_figure(d, host, BlackPixel(d, 0), false, 0).count, 0);
  stop_program(&run);
  EXPECT_EQ(program_stderr(&run), "");
  XDestroyWindow(d, host);
  XSync(d, False);
}

TEST_F(hostile_24, unreadable_window_id_ends_with_the_warning) {
  for (const char *id : {"0x", "abc", "4294967296"}) {
    SCOPED_TRACE(id);
    program_result result = run_program(display_name(), {"-window-id", id});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.stderr_text,
              "zelvan: windowID must be an integer, not " + std::string(id) + ".\n");
    EXPECT_EQ(wait_for_mapped_client(display(), "Zelvan", 0), None) << "a window of its own";
  }
}

// ---- Application names -------------------------------------------------------------------

TEST_F(hostile_24, application_names_of_any_length_and_shape_keep_it_running) {
  const std::string long_name(1100, 'n');
  std::string deep_name = "n";
  for (int i = 1; i < 205; i++)
    deep_name += ".n";
  const std::string refused = ": the application name cannot be used for resources.\n";
  struct {
    std::string name;
    bool usable; // then the default resources apply: a red figure
  } cases[] = {{long_name, true}, {"my.own.app", false}, {deep_name, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    ASSERT_NO_FATAL_FAILURE(start_zelvan({"-name", c.name}));
    figure f = wait_for_figure(display(), window, BlackPixel(display(), 0), true, start_ms);
    ASSERT_EQ(f.colours.size(), 1u) << describe(f);
    const XColor colour = colour_of(display(), *f.colours.begin());
    EXPECT_EQ(is_full_red(colour), c.usable);
    // Unusable, the resources are missing: black background, white figure, delay 5.
    EXPECT_EQ(program_stderr(&run), c.usable ? "" : c.name + refused);
    EXPECT_TRUE(!wait_program(&run, 0));
    finish();
  }
}

// ---- Virtual roots -------------------------------------------------------------------------

// Another client makes and destroys top-level windows all the time; the virtual-root lookup
// reads a property of each child of the root, some of which are gone by then.
TEST_F(hostile_24, root_windows_that_come_and_go_do_not_end_the_start_up) {
  const pid_t churner = fork();
  ASSERT_GE(churner, 0);
  if (churner == 0) {
    Display *d = XOpenDisplay(display_name().c_str());
    if (!d) _exit(1);
    std::vector<Window> windows;
    for (;;) {
      windows.push_back(XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0));
      if (windows.size() > 50) {
        XDestroyWindow(d, windows.front());
        windows.erase(windows.begin());
      }
      XFlush(d);
    }
  }
  int ended = 0;
  for (int i = 0; i < 20; i++) {
    program_run root_run;
    ASSERT_TRUE(start_program(&root_run, display_name(), {"-root", "-delay", "30"}));
    // The lookup is done within a few milliseconds of the start.
    if (wait_program(&root_run, 200)) {
      ended++;
      ADD_FAILURE() << "exit status " << root_run.exit_status << ": " << program_stderr(&root_run);
    }
    stop_program(&root_run);
    close(root_run.stderr_fd);
  }
  kill(churner, SIGKILL);
  waitpid(churner, nullptr, 0);
  EXPECT_EQ(ended, 0);
}

// ---- Two screens ---------------------------------------------------------------------------

class hostile_two_screens : public server_two_screens_own_pixels {};

// Black and white are pixel values of a screen; the default screen's mean nothing in the
// colormaps of another. The window's screen here has black and white of its own.
TEST_F(hostile_two_screens, fallback_colours_come_from_the_window_s_screen) {
  Display *d = display();
  const unsigned long black = BlackPixel(d, 1), white = WhitePixel(d, 1);
  ASSERT_NE(black, BlackPixel(d, 0));
  const struct {
    const char *name;
    std::vector<std::string> args;
    unsigned long background;
    int figure; // the pixel of the figure; -1: a red one, allocated in the window's colormap
  } cases[] = {
      {"foreground that cannot be had", {"-fg", "nosuchcolour"}, black, static_cast<int>(white)},
      {"foreground the same as the black background",
       {"-fg", "black"},
       black,
       static_cast<int>(white)},
      {"foreground the same as the white background",
       {"-fg", "white", "-bg", "white"},
       white,
       static_cast<int>(black)},
      {"background that cannot be had", {"-bg", "nosuchcolour"}, black, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // In a pixel of neither colour, so that the background the program gives it shows.
    Window host = XCreateSimpleWindow(d, RootWindow(d, 1), 0, 0, 200, 200, 0, 3, 3);
    XMapWindow(d, host);
    XSync(d, False);
    program_run run;
    std::vector<std::string> args = {"-delay", "1", "-window-id", hexadecimal(host)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_TRUE(start_program(&run, display_name(), args));
    // The figure on the background the program gave the window: no figure reaches its corner.
    figure f;
    ASSERT_TRUE(wait_until(
        [&] {
          const picture shown = grab(d, host);
          f = find_figure(shown, c.background);
          return !shown.pixels.empty() && shown.pixels[0] == c.background && f.count > 0;
        },
        start_ms))
        << describe(f) << program_stderr(&run);
    if (c.figure >= 0) {
      EXPECT_EQ(f.colours, std::set<unsigned long>{static_cast<unsigned long>(c.figure)})
          << describe(f);
    } else {
      EXPECT_EQ(f.colours.size(), 1u) << describe(f) << " on black " << black;
      EXPECT_EQ(f.colours.count(black) + f.colours.count(white), 0u) << describe(f);
    }
    // The colour steps after it work in the window's colormap too.
    EXPECT_TRUE(watch(d, host, c.background, true, 5000,
                      [&](const figure &next, const picture &) { return !(next == f); }));
    EXPECT_FALSE(wait_program(&run, 0)) << program_stderr(&run);
    stop_program(&run);
    EXPECT_EQ(program_stderr(&run).find("X error"), std::string::npos) << program_stderr(&run);
    close(run.stderr_fd);
    XDestroyWindow(d, host);
    XSync(d, False);
  }
}

} // namespace
