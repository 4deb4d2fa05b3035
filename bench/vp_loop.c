/* The smallest wlroots clicker, the floor of the cost benchmark on sway: a one-shot timerfd
 * re-armed after each press and release on a virtual pointer (wlr-virtual-pointer-unstable-v1),
 * with no surface. Usage: vp_loop RATE [CLICKS]; clicks until killed when CLICKS is not given. */
#include <linux/input-event-codes.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

static struct wl_seat* seat;
static struct zwlr_virtual_pointer_manager_v1* manager;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  /* The first seat announced is kept and later ones are passed over. Version 1 is enough for both
     globals, as the requests sent here exist from the first version. */
  if (strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  }
}

/* Does nothing, but must be there: libwayland aborts when an event meets a null handler. */
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  /* The period in whole milliseconds, as Tapmint's click timer takes it. */
  const long period_ns = 1000 / atol(argv[1]) * 1000000L;
  /* Only a positive count is decremented below, so -1 never reaches 0 and the loop has no end; a
     CLICKS of 0 sends nothing. */
  long clicks = argc > 2 ? atol(argv[2]) : -1;
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) return 1;
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, NULL);
  /* Returns once the compositor has answered the registry request, so global() has run for the
     globals it announced and manager can be tested. */
  wl_display_roundtrip(display);
  if (!manager) return 1;
  struct zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
  wl_display_roundtrip(display);
  prctl(PR_SET_TIMERSLACK, 1UL);
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  /* The zero interval makes the timer one-shot. RATE 30 gives 1000 / 30 = 33 ms, so 0 s and
     33000000 ns. */
  const struct itimerspec next = {{0, 0}, {period_ns / 1000000000L, period_ns % 1000000000L}};
  timerfd_settime(timer, 0, &next, NULL);
  while (clicks != 0) {
    uint64_t expirations;
    if (read(timer, &expirations, sizeof expirations) != sizeof expirations) return 1;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint32_t ms = (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
    zwlr_virtual_pointer_v1_button(pointer, ms, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    /* A frame closes a group of pointer events, so press and release each get their own. */
    zwlr_virtual_pointer_v1_frame(pointer);
    zwlr_virtual_pointer_v1_button(pointer, ms, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
    /* Requests wait in the client's buffer until flushed; the read above sends nothing while it
       sleeps. */
    if (wl_display_flush(display) < 0) return 1;
    timerfd_settime(timer, 0, &next, NULL);
    if (clicks > 0) --clicks;
  }
  wl_display_disconnect(display);
  return 0;
}
