// zelvan's event handling, end to end: keys, mouse buttons and client messages sent to the
// running binary in a window of its own, the bell heard through XKB.
#include "x_server.h"

#include "capture.h"
#include "picture.h"
#include "program.h"

#include "shell/shell.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <cstdlib>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A client message of an unknown type that zelvan reports; once its report shows, every
// event sent before it has been handled and every request made for it has been served.
constexpr const char *mark_atom_name = "ZELVAN_TEST_MARK";
const std::string mark_report = "zelvan: unknown ClientMessage ZELVAN_TEST_MARK received!\n";

// An atom number far beyond those the server has handed out.
constexpr long unnamed_atom = 0x7fffff;

class events_24 : public zelvan_suite<server_24> {
protected:
  int xkb_event_base = 0;
  int marker_moves = 0;

  void SetUp() override {
    server_24::SetUp();
    int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    ASSERT_TRUE(
        XkbQueryExtension(display(), &opcode, &xkb_event_base, &error_base, &major, &minor));
    XkbSelectEvents(display(), XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  }

  void TearDown() override {
    finish();
    XkbSelectEvents(display(), XkbUseCoreKbd, XkbBellNotifyMask, 0);
    XSync(display(), False);
  }

  // Starts zelvan and gives its window the input focus and the pointer.
  void launch(const std::vector<std::string> &args,
              const std::vector<std::string> &environment = {}) {
    ASSERT_NO_FATAL_FAILURE(start_zelvan(args, environment));
    take_focus(display(), window);
    XSelectInput(display(), window, PointerMotionMask);
    XSync(display(), False);
    count_bells();
  }

  // Takes the bell notifications received so far off the queue and counts them.
  int count_bells() {
    XSync(display(), False);
    int bells = 0;
    XEvent event;
    while (XCheckTypedEvent(display(), xkb_event_base, &event))
      if (reinterpret_cast<XkbAnyEvent *>(&event)->xkb_type == XkbBellNotify) bells++;
    return bells;
  }

  void send_message(Atom type, long first) { send_client_message(display(), window, type, first); }

  // The server delivers faked input on its own time, not in turn with requests. A pointer
  // move to a place of its own, faked after the input, reaches this client too: once it
  // has arrived, the input before it has gone out to zelvan.
  bool input_delivered() {
    int x, y;
    Window child;
    XTranslateCoordinates(display(), window, DefaultRootWindow(display()), 30 + marker_moves++ % 2,
                          30, &x, &y, &child);
    XTestFakeMotionEvent(display(), DefaultScreen(display()), x, y, CurrentTime);
    auto arrived = [&] {
      XEvent event;
      while (XCheckWindowEvent(display(), window, PointerMotionMask, &event))
        if (event.xmotion.x_root == x && event.xmotion.y_root == y) return true;
      return false;
    };
    return wait_until(arrived, 5000);
  }

  // Sends the mark after the input and waits for its report: the bells rung before it,
  // or -1.
  int bells_before_mark() {
    if (!input_delivered()) return -1;
    send_message(atom(mark_atom_name), 0);
    XFlush(display());
    if (!stderr_shows(mark_report)) return -1;
    return count_bells();
  }

  // Waits until the first figure is on show: from then on zelvan waits for the delay.
  void wait_for_the_wait() {
    ASSERT_GT(wait_for_figure(display(), window, BlackPixel(display(), 0), false, 5000).count, 0)
        << program_stderr(&run);
  }

  void type_key(KeySym modifier, KeySym key) {
    ASSERT_NE(XKeysymToKeycode(display(), key), 0);
    ::type_key(display(), modifier, key);
  }
};

struct key_case {
  const char *name;
  KeySym modifier;
  KeySym key;
};

TEST_F(events_24, quit_keys_end_with_status_0) {
  constexpr key_case quit_keys[] = {
      {"q", NoSymbol, XK_q},
      {"Q", XK_Shift_L, XK_q},
      {"Escape", NoSymbol, XK_Escape},
      {"Control-C", XK_Control_L, XK_c},
  };
  for (const key_case &k : quit_keys) {
    SCOPED_TRACE(k.name);
    ASSERT_NO_FATAL_FAILURE(launch({"-delay", "0"}));
    type_key(k.modifier, k.key);
    ASSERT_TRUE(wait_program(&run, 5000));
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0);
    finish();
  }
}

TEST_F(events_24, quit_keys_and_close_requests_end_the_wait_at_once) {
  const std::vector<std::string> modes[] = {
      {"-delay", "30"}, {"-mono", "-delay", "30"}, {"-delay", "30", "-xrm", "*lowPower: true"}};
  for (const auto &args : modes) {
    for (bool close_request : {false, true}) {
      SCOPED_TRACE(args[0] + (args.size() > 3 ? " lowPower" : "") +
                   (close_request ? ", close request" : ", q"));
      ASSERT_NO_FATAL_FAILURE(launch(args));
      ASSERT_NO_FATAL_FAILURE(wait_for_the_wait());
      if (close_request) {
        send_message(atom("WM_PROTOCOLS"), static_cast<long>(atom("WM_DELETE_WINDOW")));
        XFlush(display());
      } else {
        type_key(NoSymbol, XK_q);
      }
      EXPECT_TRUE(wait_program(&run, at_once_ms));
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.exit_status, 0);
      finish();
    }
  }
}

// A window manager's ping is answered during the wait, at once, and is no unknown message.
TEST_F(events_24, pings_are_answered_at_once_and_not_reported) {
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "30"}));
  ASSERT_NO_FATAL_FAILURE(wait_for_the_wait());
  for (int i = 0; i < 2; i++)
    EXPECT_TRUE(ping_answered(display(), window, at_once_ms)) << "ping " << i;
  EXPECT_EQ(program_stderr(&run), "");
}

TEST_F(events_24, keys_ring_the_bell_as_they_arrive) {
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "30"}));
  ASSERT_NO_FATAL_FAILURE(wait_for_the_wait());
  type_key(NoSymbol, XK_a);
  EXPECT_EQ(bells_before_mark(), 1);
}

// Presses that another client makes up ring the bell once for each batch that is read
// together, however many it sends.
TEST_F(events_24, made_up_presses_ring_the_bell_once_a_batch) {
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "30"}));
  ASSERT_NO_FATAL_FAILURE(wait_for_the_wait());
  XEvent event = {};
  event.xkey.type = KeyPress;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(display());
  event.xkey.same_screen = True;
  event.xkey.keycode = XKeysymToKeycode(display(), XK_a);
  // Sent in one write, read in one go or two.
  for (int i = 0; i < 50; i++)
    XSendEvent(display(), window, False, KeyPressMask, &event);
  send_message(atom(mark_atom_name), 0);
  XFlush(display());
  ASSERT_TRUE(stderr_shows(mark_report));
  const int bells = count_bells();
  EXPECT_GE(bells, 1);
  EXPECT_LE(bells, 2);
}

// Events that nobody reads pile up in the program's queue, and Xlib keeps the memory.
TEST_F(events_24, an_event_flood_leaves_the_resident_size_flat) {
  // The sanitizers' quarantine keeps freed memory on purpose, and would count here.
  const char *asan = getenv("ASAN_OPTIONS");
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "30"}, {std::string("ASAN_OPTIONS=") +
                                                    (asan ? asan : "") + ":quarantine_size_mb=0"}));
  ASSERT_NO_FATAL_FAILURE(wait_for_the_wait());
  const long peak_before = process_status(run.pid, "VmHWM");
  // Events of a kind the program ignores; each would take some 200 bytes in the queue.
  XEvent event = {};
  event.xproperty.type = PropertyNotify;
  event.xproperty.window = window;
  event.xproperty.atom = XA_PRIMARY;
  for (int i = 0; i < 300000; i++) {
    XSendEvent(display(), window, False, NoEventMask, &event);
    if (i % 10000 == 0) XFlush(display());
  }
  // The mark comes after the flood, so once it is reported the flood has been read. A
  // build with the sanitizers takes seconds for it.
  send_message(atom(mark_atom_name), 0);
  XSync(display(), False);
  EXPECT_TRUE(stderr_shows(mark_report, 60000)) << program_stderr(&run);
  const long peak_after = process_status(run.pid, "VmHWM");
  // All of them queued would take 60 MB.
  EXPECT_LT(peak_after - peak_before, 16 * 1024) << peak_before << " kB before";
}

TEST_F(events_24, other_keys_ring_the_bell_once_per_press) {
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "0"}));
  // Control and q make code 17, not a quit key; Shift and Control alone make no character.
  constexpr key_case keys[] = {
      {"Control-q", XK_Control_L, XK_q},   {"a", NoSymbol, XK_a},
      {"a again", NoSymbol, XK_a},         {"Shift", NoSymbol, XK_Shift_L},
      {"Control", NoSymbol, XK_Control_L},
  };
  for (const key_case &k : keys)
    type_key(k.modifier, k.key);
  // Control-q is two presses: Control alone rings too.
  EXPECT_EQ(bells_before_mark(), 6);
  EXPECT_TRUE(still_running());
}

TEST_F(events_24, button_presses_ring_the_bell) {
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "0"}));
  for (unsigned int button : {1u, 3u}) {
    XTestFakeButtonEvent(display(), button, True, CurrentTime);
    XTestFakeButtonEvent(display(), button, False, CurrentTime);
  }
  EXPECT_EQ(bells_before_mark(), 2);
  EXPECT_TRUE(still_running());
}

TEST_F(events_24, close_request_ends_with_status_0) {
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "0"}));
  send_message(atom("WM_PROTOCOLS"), static_cast<long>(atom("WM_DELETE_WINDOW")));
  XFlush(display());
  ASSERT_TRUE(wait_program(&run, 5000));
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 0);
}

// Sent together while zelvan waits between figures, so that they queue up; each is
// reported, in the order sent, and the program goes on.
TEST_F(events_24, unexpected_client_messages_are_reported_in_order) {
  ASSERT_NO_FATAL_FAILURE(launch({"-delay", "1"}));
  // Once the mark is reported, zelvan waits up to a second before it looks again.
  ASSERT_EQ(bells_before_mark(), 0);
  send_message(atom("FOO"), 0);
  send_message(atom("WM_PROTOCOLS"), static_cast<long>(atom("WM_TAKE_FOCUS")));
  send_message(atom("BAR"), static_cast<long>(atom("WM_DELETE_WINDOW")));
  XFlush(display());
  const std::string expected = mark_report +
                               "zelvan: unknown ClientMessage FOO received!\n"
                               "zelvan: unknown ClientMessage WM_PROTOCOLS[WM_TAKE_FOCUS] "
                               "received!\n"
                               "zelvan: unknown ClientMessage BAR received!\n";
  EXPECT_TRUE(stderr_shows(expected)) << program_stderr(&run);
  EXPECT_EQ(program_stderr(&run), expected);
  EXPECT_TRUE(still_running());
}

// Made-up events of the kinds that only the server sends are never acted on: an exposure
// another client sends makes no repaint (the test's own paint over the window stays), a
// window's end that it sends ends nothing.
TEST_F(events_24, made_up_exposures_and_ends_are_not_acted_on) {
  ASSERT_NO_FATAL_FAILURE(launch({"-mono", "-delay", "30"}));
  ASSERT_NO_FATAL_FAILURE(wait_for_the_wait());
  XGCValues values;
  values.foreground = 0x00ff00;
  GC green = XCreateGC(display(), window, GCForeground, &values);
  XFillRectangle(display(), window, green, 0, 0, 600, 480);
  XFreeGC(display(), green);
  XEvent event = {};
  event.xexpose.type = Expose;
  event.xexpose.window = window;
  event.xexpose.width = 600;
  event.xexpose.height = 480;
  XSendEvent(display(), window, False, ExposureMask, &event);
  event = {};
  event.xdestroywindow.type = DestroyNotify;
  event.xdestroywindow.event = event.xdestroywindow.window = window;
  XSendEvent(display(), window, False, StructureNotifyMask, &event);
  // Both handled, or dropped, by the time the mark's report shows.
  EXPECT_EQ(bells_before_mark(), 0);
  EXPECT_TRUE(still_running());
  EXPECT_EQ(find_figure(grab(display(), window), 0x00ff00).count, 0) << "repainted";
}

// The server answers a name request for an atom it never made with an error, not with
// an empty name; the program must still report the message and go on.
TEST_F(events_24, atoms_without_a_name_are_reported_as_null) {
  struct {
    const char *name;
    Atom type;
    long first;
    std::string report;
  } cases[] = {
      {"message type", static_cast<Atom>(unnamed_atom), 0,
       "zelvan: unknown ClientMessage (null) received!\n"},
      {"protocol", atom("WM_PROTOCOLS"), unnamed_atom,
       "zelvan: unknown ClientMessage WM_PROTOCOLS[(null)] received!\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(launch({"-delay", "0"}));
    send_message(c.type, c.first);
    XFlush(display());
    EXPECT_TRUE(stderr_shows(c.report)) << program_stderr(&run);
    EXPECT_EQ(program_stderr(&run), c.report);
    EXPECT_TRUE(still_running()) << "exit status " << run.exit_status;
    finish();
  }
}

} // namespace
