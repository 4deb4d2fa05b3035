/* A Wayland window that records every button press and release it receives, with the time on
 * the monotonic clock, one line each on standard output: "press <button> <seconds>" or
 * "release ...", buttons numbered as X11 numbers them (1 left, 2 middle, 3 right); and every key
 * it receives while it has the keyboard's focus: "keydown|keyup <evdev code> <seconds> <the
 * modifiers depressed>", the modifiers as the keymap's bits (1 Shift, 4 Control). It prints
 * "ready" once its first frame is on screen. Usage: wl_click_target [WIDTH HEIGHT [maximized]];
 * a maximized target fills the screen beside the panels, wherever the compositor puts windows. */
#define _GNU_SOURCE
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

/* All the state of the window, handed to the listeners as their `data`. They run only while main
   dispatches events, on one thread, so nothing here is locked. */
struct Target {
  struct wl_compositor* compositor;
  struct wl_shm* shm;
  /* The one global that may be missing: the window then opens but reports no input. */
  struct wl_seat* seat;
  struct wl_pointer* pointer;
  struct wl_keyboard* keyboard;
  /* From the last modifiers event, kept because key events do not carry them. */
  uint32_t modifiers;
  struct xdg_wm_base* wm_base;
  struct wl_surface* surface;
  struct xdg_surface* xdg_surface;
  struct xdg_toplevel* toplevel;
  /* The size asked for at first, then the size of the buffer last drawn. */
  int width, height;
  /* The compositor's latest proposal, where 0 leaves that dimension to the window. */
  int configured_width, configured_height;
  int ready;
  int closed;
};

static double Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* BTN_LEFT, 272, becomes 1. A button beyond these three keeps its evdev code, so a side button
   prints as 275. */
static unsigned X11Button(uint32_t evdev) {
  switch (evdev) {
    case BTN_LEFT:
      return 1;
    case BTN_MIDDLE:
      return 2;
    case BTN_RIGHT:
      return 3;
    default:
      return evdev;
  }
}

/* A white buffer of the surface's size in a memory file; the compositor keeps its own mapping. */
static struct wl_buffer* WhiteBuffer(struct Target* target) {
  /* Four bytes a pixel: 600 by 500 gives a stride of 2400 and a size of 1,200,000 bytes. */
  const int stride = target->width * 4;
  const size_t size = (size_t)stride * (size_t)target->height;
  const int fd = memfd_create("click-target", MFD_CLOEXEC);
  /* A new memory file is empty, and writing to a mapping beyond the file's end would kill the
     program with SIGBUS, so it gets its length first. */
  if (fd < 0 || ftruncate(fd, (off_t)size) != 0) {
    perror("wl_click_target: buffer");
    exit(1);
  }
  /* Shared, so that the pixels land in the file that the compositor maps; a private mapping would
     keep them here. */
  void* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    perror("wl_click_target: mmap");
    exit(1);
  }
  /* All bits set is white in XRGB8888, whose fourth byte is ignored. */
  memset(pixels, 0xff, size);
  munmap(pixels, size);
  struct wl_shm_pool* pool = wl_shm_create_pool(target->shm, fd, (int32_t)size);
  struct wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, target->width, target->height,
                                                       stride, WL_SHM_FORMAT_XRGB8888);
  /* The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
     pool was requested, so both can go now. */
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

/* Handlers that do nothing still have to exist: libwayland aborts the program when an event
   arrives whose listener entry is null. */
static void PointerEnter(void* data, struct wl_pointer* pointer, uint32_t serial,
                         struct wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  (void)data, (void)pointer, (void)serial, (void)surface, (void)x, (void)y;
}
static void PointerLeave(void* data, struct wl_pointer* pointer, uint32_t serial,
                         struct wl_surface* surface) {
  (void)data, (void)pointer, (void)serial, (void)surface;
}
static void PointerMotion(void* data, struct wl_pointer* pointer, uint32_t time, wl_fixed_t x,
                          wl_fixed_t y) {
  (void)data, (void)pointer, (void)time, (void)x, (void)y;
}
static void PointerButton(void* data, struct wl_pointer* pointer, uint32_t serial, uint32_t time,
                          uint32_t button, uint32_t state) {
  (void)data, (void)pointer, (void)serial, (void)time;
  /* The time is taken when the event is handled here; the event's own `time` has an unspecified
     base and cannot be compared with other programs' clocks. */
  printf("%s %u %.6f\n", state == WL_POINTER_BUTTON_STATE_PRESSED ? "press" : "release",
         X11Button(button), Now());
}
static void PointerAxis(void* data, struct wl_pointer* pointer, uint32_t time, uint32_t axis,
                        wl_fixed_t value) {
  (void)data, (void)pointer, (void)time, (void)axis, (void)value;
}
/* The later entries, such as frame and axis_source, stay null. That holds only while the seat is
   bound at version 3 or below. */
static const struct wl_pointer_listener kPointerListener = {
    .enter = PointerEnter,
    .leave = PointerLeave,
    .motion = PointerMotion,
    .button = PointerButton,
    .axis = PointerAxis,
};

static void KeyboardKeymap(void* data, struct wl_keyboard* keyboard, uint32_t format, int32_t fd,
                           uint32_t size) {
  (void)data, (void)keyboard, (void)format, (void)size;
  /* The descriptor belongs to the receiver, and each new keymap brings another, so an unused one
     must be closed too. */
  close(fd);
}
static void KeyboardEnter(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                          struct wl_surface* surface, struct wl_array* keys) {
  (void)data, (void)keyboard, (void)serial, (void)surface, (void)keys;
}
static void KeyboardLeave(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                          struct wl_surface* surface) {
  (void)data, (void)keyboard, (void)serial, (void)surface;
}
static void KeyboardKey(void* data, struct wl_keyboard* keyboard, uint32_t serial, uint32_t time,
                        uint32_t key, uint32_t state) {
  struct Target* target = data;
  (void)keyboard, (void)serial, (void)time;
  /* The code is the raw evdev one, without the offset of 8 that X11 and xkb key codes have. */
  printf("%s %u %.6f %u\n", state == WL_KEYBOARD_KEY_STATE_PRESSED ? "keydown" : "keyup", key,
         Now(), target->modifiers);
}
static void KeyboardModifiers(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                              uint32_t depressed, uint32_t latched, uint32_t locked,
                              uint32_t group) {
  struct Target* target = data;
  (void)keyboard, (void)serial, (void)latched, (void)locked, (void)group;
  /* Locked modifiers are left out, so an active Caps Lock or Num Lock does not change the printed
     number. */
  target->modifiers = depressed;
}
/* repeat_info came with version 4 and stays null, which again relies on the seat's version. */
static const struct wl_keyboard_listener kKeyboardListener = {
    .keymap = KeyboardKeymap,
    .enter = KeyboardEnter,
    .leave = KeyboardLeave,
    .key = KeyboardKey,
    .modifiers = KeyboardModifiers,
};

/* Seat version 3: release for the pointer, and no frame events to handle.
 * A seat may gain its pointer late: on a headless compositor it appears with the first virtual
 * pointer that a client creates. */
static void SeatCapabilities(void* data, struct wl_seat* seat, uint32_t capabilities) {
  struct Target* target = data;
  /* Each event carries the seat's full set of capabilities, not a change. Without the check for an
     existing pointer, a repeated event would create a second one and every click would be printed
     twice. */
  if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !target->pointer) {
    target->pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(target->pointer, &kPointerListener, target);
  } else if (!(capabilities & WL_SEAT_CAPABILITY_POINTER) && target->pointer) {
    wl_pointer_release(target->pointer);
    /* Cleared so that a pointer which comes back later is fetched anew. */
    target->pointer = NULL;
  }
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !target->keyboard) {
    target->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(target->keyboard, &kKeyboardListener, target);
  } else if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && target->keyboard) {
    wl_keyboard_release(target->keyboard);
    target->keyboard = NULL;
  }
}
static void SeatName(void* data, struct wl_seat* seat, const char* name) {
  (void)data, (void)seat, (void)name;
}
static const struct wl_seat_listener kSeatListener = {
    .capabilities = SeatCapabilities,
    .name = SeatName,
};

static void WmBasePing(void* data, struct xdg_wm_base* wm_base, uint32_t serial) {
  (void)data;
  /* The serial must go back unchanged; a window that does not answer may be treated as hung. */
  xdg_wm_base_pong(wm_base, serial);
}
static const struct xdg_wm_base_listener kWmBaseListener = {.ping = WmBasePing};

static void ToplevelConfigure(void* data, struct xdg_toplevel* toplevel, int32_t width,
                              int32_t height, struct wl_array* states) {
  struct Target* target = data;
  (void)toplevel, (void)states;
  /* Only noted here. The xdg_surface configure that follows completes the set of changes, and
     SurfaceConfigure then draws. */
  target->configured_width = width;
  target->configured_height = height;
}
static void ToplevelClose(void* data, struct xdg_toplevel* toplevel) {
  struct Target* target = data;
  (void)toplevel;
  /* Ends main's loop once the current dispatch returns. */
  target->closed = 1;
}
static const struct xdg_toplevel_listener kToplevelListener = {
    .configure = ToplevelConfigure,
    .close = ToplevelClose,
};

static void FrameDone(void* data, struct wl_callback* callback, uint32_t time) {
  struct Target* target = data;
  (void)time;
  /* A frame callback fires once. Each redraw asks for a new one, but only the first prints
     "ready". */
  wl_callback_destroy(callback);
  if (!target->ready) {
    target->ready = 1;
    printf("ready\n");
  }
}
static const struct wl_callback_listener kFrameListener = {.done = FrameDone};

/* Runs once per completed configure: acknowledges it, settles the size and draws only if that size
   is new. The acknowledgement has to precede the commit that answers it. */
static void SurfaceConfigure(void* data, struct xdg_surface* xdg_surface, uint32_t serial) {
  struct Target* target = data;
  xdg_surface_ack_configure(xdg_surface, serial);
  /* Each dimension is settled alone: a proposal of 0 by 0 keeps 600 by 500, while 1920 by 1040
     replaces both. */
  const int width = target->configured_width > 0 ? target->configured_width : target->width;
  const int height = target->configured_height > 0 ? target->configured_height : target->height;
  static int drawn = 0;
  /* The first configure often leaves the size as it was, yet a buffer is needed for the window to
     appear at all; `drawn` forces that one. Later a bare commit is enough to apply the
     acknowledgement. */
  if (drawn && width == target->width && height == target->height) {
    wl_surface_commit(target->surface);
    return;
  }
  drawn = 1;
  /* Set before WhiteBuffer, which takes its dimensions from the target. */
  target->width = width;
  target->height = height;
  struct wl_buffer* buffer = WhiteBuffer(target);
  wl_surface_attach(target->surface, buffer, 0, 0);
  wl_surface_damage(target->surface, 0, 0, width, height);
  /* The callback belongs to the next commit, so it must be requested before it. */
  wl_callback_add_listener(wl_surface_frame(target->surface), &kFrameListener, target);
  wl_surface_commit(target->surface);
}
static const struct xdg_surface_listener kSurfaceListener = {.configure = SurfaceConfigure};

static void Global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  struct Target* target = data;
  /* Globals are told apart by interface name; the number `name` is only the handle for binding. */
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    target->compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    target->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, wl_seat_interface.name) == 0 && !target->seat) {
    /* Takes the first seat only, at version 3 at most: a compositor offering 9 is bound at 3, so
       no event without a handler arrives. */
    target->seat = wl_registry_bind(registry, name, &wl_seat_interface, version < 3 ? version : 3);
    wl_seat_add_listener(target->seat, &kSeatListener, target);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    target->wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
    xdg_wm_base_add_listener(target->wm_base, &kWmBaseListener, target);
  }
}
/* A global that goes away is not followed up; the connection's end stops the program. */
static void GlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener kRegistryListener = {
    .global = Global,
    .global_remove = GlobalRemove,
};

int main(int argc, char** argv) {
  struct Target target = {0};
  /* The size counts only as a pair: with a single argument both defaults apply. */
  target.width = argc >= 3 ? atoi(argv[1]) : 600;
  target.height = argc >= 3 ? atoi(argv[2]) : 500;
  /* Line buffering lets a test reading from a pipe see each event as it happens. */
  setvbuf(stdout, NULL, _IOLBF, 0);
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "wl_click_target: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &target);
  /* The globals are announced during this round trip, so afterwards a null field means that the
     compositor does not offer it. */
  wl_display_roundtrip(display);
  if (!target.compositor || !target.shm || !target.wm_base) {
    fprintf(stderr, "wl_click_target: the compositor lacks wl_shm or xdg_wm_base\n");
    return 1;
  }
  target.surface = wl_compositor_create_surface(target.compositor);
  target.xdg_surface = xdg_wm_base_get_xdg_surface(target.wm_base, target.surface);
  xdg_surface_add_listener(target.xdg_surface, &kSurfaceListener, &target);
  target.toplevel = xdg_surface_get_toplevel(target.xdg_surface);
  xdg_toplevel_add_listener(target.toplevel, &kToplevelListener, &target);
  xdg_toplevel_set_title(target.toplevel, "click target");
  xdg_toplevel_set_app_id(target.toplevel, "click-target");
  /* Asked before the first commit, so that the first configure can already carry the maximized
     size. */
  if (argc >= 4 && strcmp(argv[3], "maximized") == 0) xdg_toplevel_set_maximized(target.toplevel);
  /* xdg-shell wants a first commit without a buffer; the compositor answers it with the configure
     that makes SurfaceConfigure draw. */
  wl_surface_commit(target.surface);
  /* Dispatching sends the pending requests, waits for events and runs the listeners. It returns -1
     when the connection fails, which ends the program just as closing the window does, with status
     0. */
  while (!target.closed && wl_display_dispatch(display) != -1) {
  }
  wl_display_disconnect(display);
  return 0;
}
