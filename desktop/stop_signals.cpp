// The signals that end root mode: SIGTERM, SIGINT and SIGHUP give the root back, then end the
// program by the same signal; held up in a request that the server does not answer, it ends by
// the signal all the same after a moment.
#include "desktop/desktop.h"

#include <array>
#include <csignal>
#include <sys/time.h>
#include <unistd.h>

namespace {

// A signal that ends the program, and what each of them did before, done again when the
// program ends by it.
volatile sig_atomic_t stop_signal = 0;
int signals_held = 0;
sigset_t stop_signals;
sigset_t let_through; // the mask of the waits, which lets them through
std::array<struct sigaction, NSIG> before_held{};
// Set while the program waits for input, which a signal ends: the deadline then leaves it the
// time to end by itself.
volatile sig_atomic_t in_wait = 0;
// How long the program may take to give the root back once a signal came: a server that does
// not answer (stopped, or busy elsewhere) must not keep a logout waiting.
constexpr long stop_deadline_microseconds = 700000;

void arm_stop_deadline() {
  itimerval timer = {};
  timer.it_value.tv_usec = stop_deadline_microseconds;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

// Ends the program by the signal that came, as it would have ended without root mode, so that
// whoever sent it sees it.
[[noreturn]] void end_by_stop_signal() {
  const int number = stop_signal;
  const itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(number, &before_held[static_cast<size_t>(number)], nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
  _exit(128 + number);
}

// The signal is noted, to be acted on between figures and in waits; the deadline ends the
// program if it is held up in a request the server does not answer.
void note_stop_signal(int number) {
  if (stop_signal) return;
  stop_signal = number;
  arm_stop_deadline();
}

// An end by exit that gives the root back, held up past its moment, ends with its status.
volatile sig_atomic_t ending_status = -1;

// Held up in a request: the root is given back on the connection kept aside for it, which a
// child process holds open until the server has applied it.
void give_back_aside() {
  send_give_back_aside();
  keep_give_back_aside();
}

void on_stop_deadline(int) {
  if (!stop_signal) {
    if (ending_status >= 0) {
      give_back_aside();
      _exit(ending_status);
    }
    return;
  }
  // The wait is over now: once more the time to give the root back.
  if (in_wait) {
    in_wait = 0;
    arm_stop_deadline();
    return;
  }
  give_back_aside();
  end_by_stop_signal();
}

} // namespace

void hold_stop_signals() {
  sigemptyset(&stop_signals);
  struct sigaction action = {};
  action.sa_handler = note_stop_signal;
  // The library's reads and writes go on where a signal interrupts them.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    // One that the caller ignores (nohup's SIGHUP) stays ignored.
    struct sigaction &before = before_held[static_cast<size_t>(number)];
    if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaddset(&stop_signals, number);
  }
  // Neither handler is interrupted by the other signals.
  action.sa_mask = stop_signals;
  sigaddset(&action.sa_mask, SIGALRM);
  for (int number : {SIGTERM, SIGINT, SIGHUP})
    if (sigismember(&stop_signals, number)) sigaction(number, &action, nullptr);
  action.sa_handler = on_stop_deadline;
  sigaction(SIGALRM, &action, nullptr);
  sigprocmask(SIG_BLOCK, nullptr, &let_through);
  sigprocmask(SIG_UNBLOCK, &stop_signals, nullptr);
  for (int number : {SIGTERM, SIGINT, SIGHUP, SIGALRM})
    sigdelset(&let_through, number);
  signals_held = 1;
}

void bound_the_end(int status) {
  if (!signals_held || stop_signal) return;
  ending_status = status & 0xff;
  arm_stop_deadline();
}

const sigset_t *signals_let_through() {
  return signals_held ? &let_through : nullptr;
}

void note_waiting(bool waiting) {
  in_wait = waiting;
}

void act_on_stop_signals(Display *display) {
  if (!signals_held || !stop_signal) return;
  in_wait = 0;
  arm_stop_deadline();
  give_back_drawn_root(display);
  end_by_stop_signal();
}
