/* Holds passive grabs of Ctrl+<key> on the root window, as another program's global hot keys do,
 * until it is killed. Prints "ready" once the grabs are in place. Usage: grab_keys KEYSYM... */
#include <X11/Xlib.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  if (!display) return 1;
  const Window root = DefaultRootWindow(display);
  for (int i = 1; i < argc; ++i) {
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[i]));
    const unsigned locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    for (unsigned l = 0; l < 4; ++l) {
      XGrabKey(display, code, ControlMask | locks[l], root, True, GrabModeAsync, GrabModeAsync);
    }
  }
  XSync(display, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) pause();
}
