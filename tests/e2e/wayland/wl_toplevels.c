/* The windows of a wlroots compositor that has no command interface of its own (labwc), through
 * its foreign toplevel protocol, and the pointer put in place through the virtual pointer.
 *   wl_toplevels list            one line per window: its app id, a tab, its title
 *   wl_toplevels close TITLE     asks every window of that title to close, as its close button
 *                                does; prints how many
 *   wl_toplevels move X Y W H    puts the pointer at X,Y of a W by H output
 *   wl_toplevels click X Y W H B the same, then presses and lets go the evdev button B there
 * Exits 1 when the compositor lacks a protocol. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#define MAX_WINDOWS 64

struct window {
  struct zwlr_foreign_toplevel_handle_v1* handle;
  char* app_id;
  char* title;
  int closed;
};

static struct zwlr_foreign_toplevel_manager_v1* manager;
static struct zwlr_virtual_pointer_manager_v1* pointers;
static struct wl_seat* seat;
static struct window windows[MAX_WINDOWS];
static int count;

static void replace(char** field, const char* text) {
  free(*field);
  *field = strdup(text);
}

static void on_title(void* data, struct zwlr_foreign_toplevel_handle_v1* handle,
                     const char* title) {
  (void)handle;
  replace(&((struct window*)data)->title, title);
}
static void on_app_id(void* data, struct zwlr_foreign_toplevel_handle_v1* handle,
                      const char* app_id) {
  (void)handle;
  replace(&((struct window*)data)->app_id, app_id);
}
static void on_output(void* data, struct zwlr_foreign_toplevel_handle_v1* handle,
                      struct wl_output* output) {
  (void)data, (void)handle, (void)output;
}
static void on_state(void* data, struct zwlr_foreign_toplevel_handle_v1* handle,
                     struct wl_array* state) {
  (void)data, (void)handle, (void)state;
}
static void on_done(void* data, struct zwlr_foreign_toplevel_handle_v1* handle) {
  (void)data, (void)handle;
}
static void on_closed(void* data, struct zwlr_foreign_toplevel_handle_v1* handle) {
  (void)handle;
  ((struct window*)data)->closed = 1;
}
static const struct zwlr_foreign_toplevel_handle_v1_listener window_listener = {
    on_title, on_app_id, on_output, on_output, on_state, on_done, on_closed};

static void on_toplevel(void* data, struct zwlr_foreign_toplevel_manager_v1* manager_,
                        struct zwlr_foreign_toplevel_handle_v1* handle) {
  (void)data, (void)manager_;
  if (count == MAX_WINDOWS) return;
  struct window* window = &windows[count++];
  window->handle = handle;
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &window_listener, window);
}
static void on_finished(void* data, struct zwlr_foreign_toplevel_manager_v1* manager_) {
  (void)data, (void)manager_;
}
static const struct zwlr_foreign_toplevel_manager_v1_listener manager_listener = {on_toplevel,
                                                                                  on_finished};

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  (void)data, (void)version;
  if (strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
    manager = wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, 1);
    zwlr_foreign_toplevel_manager_v1_add_listener(manager, &manager_listener, NULL);
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    pointers = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  } else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  }
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: wl_toplevels list | close TITLE | move X Y W H\n");
    return 2;
  }
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "wl_toplevels: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  const int click = strcmp(argv[1], "click") == 0 && argc == 7;
  if ((strcmp(argv[1], "move") == 0 && argc == 6) || click) {
    if (!pointers) {
      fprintf(stderr, "wl_toplevels: no virtual pointer\n");
      return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
    zwlr_virtual_pointer_v1_motion_absolute(pointer, 0, (uint32_t)atoi(argv[2]),
                                            (uint32_t)atoi(argv[3]), (uint32_t)atoi(argv[4]),
                                            (uint32_t)atoi(argv[5]));
    zwlr_virtual_pointer_v1_frame(pointer);
    if (click) {
      const uint32_t button = (uint32_t)atoi(argv[6]);
      zwlr_virtual_pointer_v1_button(pointer, 0, button, WL_POINTER_BUTTON_STATE_PRESSED);
      zwlr_virtual_pointer_v1_frame(pointer);
      zwlr_virtual_pointer_v1_button(pointer, 0, button, WL_POINTER_BUTTON_STATE_RELEASED);
      zwlr_virtual_pointer_v1_frame(pointer);
    }
    wl_display_roundtrip(display);
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    return 0;
  }
  if (!manager) {
    fprintf(stderr, "wl_toplevels: no foreign toplevel manager\n");
    return 1;
  }
  /* The windows, then their titles and app ids. */
  wl_display_roundtrip(display);
  wl_display_roundtrip(display);
  if (strcmp(argv[1], "list") == 0) {
    for (int i = 0; i < count; i++) {
      if (windows[i].closed) continue;
      printf("%s\t%s\n", windows[i].app_id ? windows[i].app_id : "",
             windows[i].title ? windows[i].title : "");
    }
    return 0;
  }
  if (strcmp(argv[1], "close") == 0 && argc == 3) {
    int closed = 0;
    for (int i = 0; i < count; i++) {
      if (windows[i].closed || !windows[i].title || strcmp(windows[i].title, argv[2]) != 0) {
        continue;
      }
      zwlr_foreign_toplevel_handle_v1_close(windows[i].handle);
      closed++;
    }
    wl_display_roundtrip(display);
    printf("%d\n", closed);
    return 0;
  }
  fprintf(stderr, "wl_toplevels: unknown command %s\n", argv[1]);
  return 2;
}
