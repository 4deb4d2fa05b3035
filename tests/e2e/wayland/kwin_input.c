/* Real key presses and pointer moves through KWin's input pipeline, by its fake input protocol.
 * KWin offers the protocol only to a program that a desktop file names (X-KDE-Wayland-Interfaces),
 * so the tests install one for this helper before KWin starts.
 * Usage: kwin_input ACTION...   where ACTION is one of
 *   key CODE[+CODE...]   presses the evdev key codes in order and releases them in reverse
 *   hold CODE[+CODE...] MS   the same, with the keys held down for MS milliseconds between
 *   move X Y             puts the pointer at X,Y of the screen
 *   click BUTTON         presses and lets go the evdev button where the pointer stands
 * It prints the monotonic time at which its events went to the compositor, in seconds, so that a
 * latency counted from its start parts into KWin's taking the helper and what follows. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input* fake_input;

static void Global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
    fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface,
                                  version < 4 ? version : 4);
  }
}
static void GlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener kRegistryListener = {Global, GlobalRemove};

int main(int argc, char** argv) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "kwin_input: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, NULL);
  wl_display_roundtrip(display);
  if (!fake_input) {
    fprintf(stderr, "kwin_input: the compositor offers no fake input to this program\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(fake_input, "Tapmint tests", "key presses for the tests");
  for (int i = 1; i < argc; ++i) {
    const int hold = strcmp(argv[i], "hold") == 0 && i + 2 < argc;
    if ((strcmp(argv[i], "key") == 0 && i + 1 < argc) || hold) {
      unsigned codes[8];
      int count = 0;
      for (char* code = strtok(argv[++i], "+"); code && count < 8; code = strtok(NULL, "+")) {
        codes[count++] = (unsigned)atoi(code);
      }
      for (int k = 0; k < count; ++k) org_kde_kwin_fake_input_keyboard_key(fake_input, codes[k], 1);
      if (hold) {
        /* Held by this connection: KWin lets a fake keyboard's keys go when it disconnects. */
        const long ms = atol(argv[++i]);
        wl_display_roundtrip(display);
        struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&wait, NULL);
      }
      for (int k = count - 1; k >= 0; --k) {
        org_kde_kwin_fake_input_keyboard_key(fake_input, codes[k], 0);
      }
    } else if (strcmp(argv[i], "move") == 0 && i + 2 < argc) {
      org_kde_kwin_fake_input_pointer_motion_absolute(
          fake_input, wl_fixed_from_int(atoi(argv[i + 1])), wl_fixed_from_int(atoi(argv[i + 2])));
      i += 2;
    } else if (strcmp(argv[i], "click") == 0 && i + 1 < argc) {
      const uint32_t button = (uint32_t)atoi(argv[++i]);
      org_kde_kwin_fake_input_button(fake_input, button, WL_POINTER_BUTTON_STATE_PRESSED);
      org_kde_kwin_fake_input_button(fake_input, button, WL_POINTER_BUTTON_STATE_RELEASED);
    } else {
      fprintf(stderr, "kwin_input: unknown action %s\n", argv[i]);
      return 2;
    }
  }
  wl_display_flush(display);
  struct timespec sent;
  clock_gettime(CLOCK_MONOTONIC, &sent);
  printf("%lld.%09ld\n", (long long)sent.tv_sec, sent.tv_nsec);
  /* The round trip makes sure that KWin has taken every event before the helper ends. */
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
