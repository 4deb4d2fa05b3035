/* A window that records every button press and release it receives, with the time on the
 * monotonic clock, one line each on standard output: "press <button> <seconds>" or "release ...";
 * and every key it receives while it has the focus: "keydown <keysym> <seconds> <modifier state>"
 * or "keyup ...". It prints "ready" once it is mapped. Usage: click_target X Y WIDTH HEIGHT */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: click_target X Y WIDTH HEIGHT\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "click_target: no display\n");
    return 1;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), atoi(argv[1]),
                                      atoi(argv[2]), (unsigned)atoi(argv[3]),
                                      (unsigned)atoi(argv[4]), 0, BlackPixel(display, screen),
                                      WhitePixel(display, screen));
  XStoreName(display, window, "click target");
  XSizeHints hints = {0};
  hints.flags = USPosition | PPosition;
  hints.x = atoi(argv[1]);
  hints.y = atoi(argv[2]);
  XSetWMNormalHints(display, window, &hints);
  XSelectInput(display, window,
               ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask |
                   StructureNotifyMask);
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    const double at = Now();
    switch (event.type) {
      case MapNotify:
        printf("ready\n");
        break;
      case ButtonPress:
      case ButtonRelease:
        // Where on the screen, and the server's time of the event.
        printf("%s %u %.6f %d %d %lu\n", event.type == ButtonPress ? "press" : "release",
               event.xbutton.button, at, event.xbutton.x_root, event.xbutton.y_root,
               (unsigned long)event.xbutton.time);
        break;
      case KeyPress:
      case KeyRelease:
        printf("%s %lu %.6f %u\n", event.type == KeyPress ? "keydown" : "keyup",
               (unsigned long)XLookupKeysym(&event.xkey, 0), at, event.xkey.state);
        break;
      default:
        break;
    }
  }
}
