// The wallpaper that setters name on the root, and the root given back with it as it was
// found. The wallpaper belongs to its setter and is never freed here.
#include "desktop/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

Pixmap wallpaper_for(Display *display, Window root, Window window) {
  XWindowAttributes attributes;
  if (!read_attributes(display, window, &attributes)) return None;
  for (atom_name property : {xrootpmap_id, esetroot_pmap_id}) {
    long pixmap = 0;
    if (!read_items(display, root, x_atom(property), XA_PIXMAP, &pixmap, 1) || !pixmap) continue;
    Window pixmap_root = None;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    trap_x_errors(1ul << BadDrawable | 1ul << BadPixmap);
    const Status status = XGetGeometry(display, static_cast<Pixmap>(pixmap), &pixmap_root, &x, &y,
                                       &width, &height, &border, &depth);
    if (!untrap_x_errors() && status && pixmap_root == root &&
        static_cast<int>(depth) == attributes.depth)
      return static_cast<Pixmap>(pixmap);
  }
  return None;
}

void give_back(Display *display, Window root, Window window, Pixmap wallpaper, bool dont_clear) {
  // Nothing is asked before the background and the clear are on their way: a server that
  // stops answering now (stopped, or grabbed by another client) still applies them once it
  // runs again, also after the program has ended.
  const Pixmap background = wallpaper != None ? wallpaper : window == root ? None : ParentRelative;
  trap_x_errors(1ul << BadPixmap);
  if (!dont_clear) XSetWindowBackgroundPixmap(display, window, background);
  XClearWindow(display, window);
  XFlush(display);
  XSync(display, False);
  // A wallpaper freed since it was named: the server's own background after all.
  if (untrap_x_errors() && !dont_clear) {
    XSetWindowBackgroundPixmap(display, window, window == root ? None : ParentRelative);
    XClearWindow(display, window);
    XSync(display, False);
  }
}

namespace {

// A connection of the program's own on which nothing but the give-back is ever sent, and the
// give-back encoded for it: the background (unless dontClearRoot), the clear and a round trip
// whose reply says the server has applied them; the fallback does the same with the server's
// own background, for a wallpaper freed meanwhile. Written by plain writes, it can be sent
// from a signal handler while the connection in use is held up in a request.
struct give_back_aside {
  Display *display = nullptr;
  int fd = -1;
  std::array<unsigned char, 64> request{};
  size_t request_length = 0;
  std::array<unsigned char, 64> fallback{};
  size_t fallback_length = 0;
  volatile sig_atomic_t sent = 0;
};

give_back_aside aside;

// How long a child process keeps the connection open for a server that has stopped answering.
constexpr int keeper_bound_ms = 10 * 60 * 1000;

template <typename Request>
size_t append(std::array<unsigned char, 64> *bytes, size_t at, const Request &request) {
  memcpy(bytes->data() + at, &request, sizeof request);
  return at + sizeof request;
}

size_t encode_give_back(std::array<unsigned char, 64> *bytes, Window window, Pixmap background,
                        bool dont_clear) {
  size_t length = 0;
  if (!dont_clear) {
    struct {
      xChangeWindowAttributesReq head;
      CARD32 value;
    } change = {};
    change.head.reqType = X_ChangeWindowAttributes;
    change.head.length = (sz_xChangeWindowAttributesReq + 4) / 4;
    change.head.window = static_cast<CARD32>(window);
    change.head.valueMask = CWBackPixmap;
    change.value = static_cast<CARD32>(background);
    length = append(bytes, length, change);
  }
  xClearAreaReq clear = {};
  clear.reqType = X_ClearArea;
  clear.length = sz_xClearAreaReq / 4;
  clear.window = static_cast<CARD32>(window);
  length = append(bytes, length, clear);
  xReq round_trip = {};
  round_trip.reqType = X_GetInputFocus;
  round_trip.length = sz_xReq / 4;
  return append(bytes, length, round_trip);
}

bool write_all(int fd, const unsigned char *bytes, size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

} // namespace

void prepare_give_back_aside(Display *display, Window root, Window window, Pixmap wallpaper,
                             bool dont_clear) {
  // The handlers that send it are kept off while it changes.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  if (window == None) {
    if (aside.display) XCloseDisplay(aside.display);
    aside = give_back_aside();
  } else {
    if (!aside.display) aside.display = XOpenDisplay(DisplayString(display));
    aside.fd = aside.display ? ConnectionNumber(aside.display) : -1;
    const Pixmap own = window == root ? None : ParentRelative;
    aside.request_length =
        encode_give_back(&aside.request, window, wallpaper != None ? wallpaper : own, dont_clear);
    aside.fallback_length = encode_give_back(&aside.fallback, window, own, dont_clear);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool send_give_back_aside() {
  if (aside.fd < 0 || aside.request_length == 0) return false;
  if (!aside.sent) aside.sent = write_all(aside.fd, aside.request.data(), aside.request_length);
  return aside.sent != 0;
}

bool wait_give_back_aside(int timeout_ms) {
  bool fallback_sent = false;
  for (;;) {
    pollfd input = {aside.fd, POLLIN, 0};
    const int ready = poll(&input, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // Nothing is selected on this connection: what comes is an error or the reply, 32 bytes
    // each.
    std::array<unsigned char, 32> answer{};
    size_t got = 0;
    while (got < answer.size()) {
      const ssize_t n = read(aside.fd, answer.data() + got, answer.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    if (answer[0] == X_Reply) return true;
    // The wallpaper was freed since it was named: the server's own background after all.
    if (answer[0] == X_Error && !fallback_sent) {
      fallback_sent = true;
      if (!write_all(aside.fd, aside.fallback.data(), aside.fallback_length)) return false;
    }
  }
}

void keep_give_back_aside() {
  if (!aside.sent) return;
  // A server drops what it has not read of a connection that closes: a child holds it open.
  // _Fork, unlike fork, runs no handlers and is safe where this runs, in a signal handler.
  if (_Fork() != 0) return;
  // The child ends as the program would by a stop signal, and holds nothing else open.
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  for (int number : {SIGTERM, SIGINT, SIGHUP, SIGALRM})
    sigaction(number, &plain, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (aside.fd > 0) close_range(0, static_cast<unsigned int>(aside.fd) - 1, 0);
  close_range(static_cast<unsigned int>(aside.fd) + 1, ~0u, 0);
  wait_give_back_aside(keeper_bound_ms);
  _exit(0);
}
