#pragma once

#include <memory>

#include "desktop/linux/InputBackends.h"

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace tapmint::linux_desktop {

// Clicks on wlroots compositors (sway, Hyprland, labwc): a zwlr_virtual_pointer_v1 on a Wayland
// connection of its own, so that a click is two requests written straight to the socket, never
// queued behind Qt's traffic. The device is made at start-up rather than at the first click: on a
// seat without another pointer, the pointer capability appears only once a virtual pointer exists,
// and a click sent in the same moment reaches no client. Wayland tells no program where the
// pointer is, so ReadPosition always fails and the clicks act wherever the pointer stands. A
// key's steps go to a zwp_virtual_keyboard_v1 on the same connection, made at the first key.
class VirtualPointer : public PointerDevice {
 public:
  // Connects to the display that WAYLAND_DISPLAY names. Available() tells whether the compositor
  // offers the protocol; without it every click fails.
  VirtualPointer();
  ~VirtualPointer() override;
  VirtualPointer(const VirtualPointer&) = delete;
  VirtualPointer& operator=(const VirtualPointer&) = delete;

  bool Available() const { return pointer_ != nullptr; }
  bool ReadPosition(TPoint& point) override;
  ClickOutcome SendSteps(const ClickStretch& stretch) override;

  // Wire callbacks; not for callers.
  void OnGlobal(wl_registry* registry, unsigned name, const char* interface, unsigned version);

 private:
  void ReadEvents();
  // The virtual keyboard, with its keymap; false where the compositor offers none.
  bool MakeKeyboard();
  // A key's or modifier's step, with the key's kernel code.
  void SendKey(const ClickStep& step, std::uint32_t code, std::uint32_t time);

  // Destroys each object of the connection by its own request, and ends the connection.
  struct Destroy {
    void operator()(wl_display* display) const;
    void operator()(wl_registry* registry) const;
    void operator()(wl_seat* seat) const;
    void operator()(zwlr_virtual_pointer_manager_v1* manager) const;
    void operator()(zwlr_virtual_pointer_v1* pointer) const;
    void operator()(zwp_virtual_keyboard_manager_v1* manager) const;
    void operator()(zwp_virtual_keyboard_v1* keyboard) const;
  };
  template <typename T>
  using Owned = std::unique_ptr<T, Destroy>;

  // Members go in the reverse order: the reader before the connection's objects, the devices
  // before their managers, the connection last.
  Owned<wl_display> display_;
  Owned<wl_registry> registry_;
  Owned<wl_seat> seat_;
  Owned<zwlr_virtual_pointer_manager_v1> manager_;
  Owned<zwp_virtual_keyboard_manager_v1> keyboardManager_;
  Owned<zwp_virtual_keyboard_v1> keyboard_;
  Owned<zwlr_virtual_pointer_v1> pointer_;
  std::uint32_t modifiers_ = 0;  // the keyboard's modifier state, as its keys left it
  std::unique_ptr<QSocketNotifier> reader_;
};

}  // namespace tapmint::linux_desktop
