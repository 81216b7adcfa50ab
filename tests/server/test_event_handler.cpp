// The event handling's own rules, in process against a private server, where the running
// binary's other defences would hide them: a kind of message reported once by the handler,
// errors on a host's window, events dropped as Xlib reads them.
#include "x_server.h"

#include "capture.h"
#include "program.h"

#include "events/events.h"
#include "shell/shell.h"
#include "xlib/xlib.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <string>

// Several copies of a message can be read in one go, before the first is handled: the
// handler itself reports a kind only once, and other kinds still. Messages for other windows
// than the program's own (the root, where pagers talk to the window manager) are not its
// business.
TEST_F(server_24, an_unknown_message_is_reported_once_by_the_handler) {
  if (!app_name) app_name = "zelvan";
  const Window own =
      XCreateSimpleWindow(display(), DefaultRootWindow(display()), 0, 0, 10, 10, 0, 0, 0);
  take_input_from(own);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = display();
  event.xclient.format = 32;
  const std::string reports = stderr_of([&] {
    for (Window window : {DefaultRootWindow(display()), own})
      for (const char *name : {"ZELVAN_TEST_TWICE", "ZELVAN_TEST_TWICE", "ZELVAN_TEST_OTHER"}) {
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display(), name, False);
        handle_event(display(), &event);
      }
  });
  EXPECT_EQ(reports, "zelvan: unknown ClientMessage ZELVAN_TEST_TWICE received!\n"
                     "zelvan: unknown ClientMessage ZELVAN_TEST_OTHER received!\n");
  take_input_from(None);
  XDestroyWindow(display(), own);
}

// The host destroying its window fails the requests already on their way with BadWindow or
// BadDrawable on it: the borrowed window's normal end, with status 0 and no report (its
// DestroyNotify comes only after them). Any other error stays fatal and reported.
TEST_F(server_24, errors_on_the_host_window_end_the_program_quietly) {
  if (!app_name) app_name = "zelvan";
  Window host = XCreateSimpleWindow(display(), DefaultRootWindow(display()), 0, 0, 10, 10, 0, 0, 0);
  XSync(display(), False);
  struct {
    Window resource;
    unsigned char code, request;
    int status;
  } cases[] = {
      {host, BadWindow, X_GetWindowAttributes, 0},
      {host, BadDrawable, X_PolyFillRectangle, 0},
      {host, BadMatch, X_PolyFillRectangle, 255},
      {host + 1, BadWindow, X_GetWindowAttributes, 255},
  };
  host_window = host;
  for (const auto &c : cases) {
    XErrorEvent error{};
    error.display = display();
    error.resourceid = c.resource;
    error.error_code = c.code;
    error.request_code = c.request;
    error.serial = XNextRequest(display()) - 1;
    EXPECT_EXIT(on_x_error(display(), &error), testing::ExitedWithCode(c.status),
                c.status == 0 ? "^$" : "X error in zelvan")
        << static_cast<int>(c.code);
  }
  host_window = None;
  XDestroyWindow(display(), host);
}

// Xlib reads everything the server has sent inside every round trip: events of kinds the
// program never acts on are dropped as they are read, so that a flood cannot pile up in the
// queue; the ones it acts on are kept.
TEST_F(server_24, events_never_acted_on_are_dropped_as_they_are_read) {
  Display *own = XOpenDisplay(display_name().c_str());
  ASSERT_NE(own, nullptr);
  const Window target = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 10, 10, 0, 0, 0);
  XSelectInput(own, target, PropertyChangeMask | KeyPressMask);
  XSync(own, False);
  intern_atoms(own);
  drop_ignored_events(own);
  take_input_from(target);

  // Another client: a flood of property changes, then a key press.
  for (int i = 0; i < 1000; i++)
    XChangeProperty(display(), target, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>("x"), 1);
  XEvent key{};
  key.xkey.type = KeyPress;
  key.xkey.window = target;
  key.xkey.root = DefaultRootWindow(display());
  key.xkey.same_screen = True;
  XSendEvent(display(), target, False, KeyPressMask, &key);
  XSync(display(), False);

  XSync(own, False);
  ASSERT_EQ(XQLength(own), 1);
  XEvent event;
  XNextEvent(own, &event);
  EXPECT_EQ(event.type, KeyPress);
  take_input_from(None);
  XCloseDisplay(own);
}
