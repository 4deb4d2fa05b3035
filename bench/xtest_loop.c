/* The smallest X11 clicker, the floor of the cost benchmark: a one-shot timerfd re-armed after
 * each XTest press and release, as Tapmint's click timer is, on a connection of its own and with
 * no window. Usage: xtest_loop RATE [CLICKS]; clicks until killed when CLICKS is not given. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  /* The period in whole milliseconds, as Tapmint's click timer takes it. */
  const long period_ns = 1000 / atol(argv[1]) * 1000000L;
  long clicks = argc > 2 ? atol(argv[2]) : -1;
  Display* display = XOpenDisplay(NULL);
  if (!display) return 1;
  prctl(PR_SET_TIMERSLACK, 1UL);
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  const struct itimerspec next = {{0, 0}, {period_ns / 1000000000L, period_ns % 1000000000L}};
  timerfd_settime(timer, 0, &next, NULL);
  while (clicks != 0) {
    uint64_t expirations;
    if (read(timer, &expirations, sizeof expirations) != sizeof expirations) return 1;
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    timerfd_settime(timer, 0, &next, NULL);
    if (clicks > 0) --clicks;
  }
  XCloseDisplay(display);
  return 0;
}
