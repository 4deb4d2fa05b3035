/* Watches an X display on the monotonic clock, one line per event:
 *   "mapped <window> <seconds>"  a top-level window was mapped
 *   "key <keysym> <seconds>"     a key was pressed, seen raw, whoever grabs it
 * and "ready" once it listens. For timing start-up and the delay from a key to its effect. */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <stdio.h>
#include <time.h>

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) return 1;
  setvbuf(stdout, NULL, _IOLBF, 0);
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  int opcode = 0, firstEvent = 0, firstError = 0;
  if (XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError)) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {0};
    XISetMask(bits, XI_RawKeyPress);
    XIEventMask mask = {XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display, root, &mask, 1);
  }
  XSync(display, False);
  printf("ready\n");
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    const double at = Now();
    if (event.type == MapNotify) {
      printf("mapped 0x%lx %.6f\n", (unsigned long)event.xmap.window, at);
    } else if (event.type == GenericEvent && event.xcookie.extension == opcode &&
               XGetEventData(display, &event.xcookie)) {
      if (event.xcookie.evtype == XI_RawKeyPress) {
        const XIRawEvent* raw = event.xcookie.data;
        const KeySym keysym = XkbKeycodeToKeysym(display, (KeyCode)raw->detail, 0, 0);
        const char* name = XKeysymToString(keysym);
        printf("key %s %.6f\n", name ? name : "?", at);
      }
      XFreeEventData(display, &event.xcookie);
    }
  }
}
