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

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboardManager_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  std::uint32_t modifiers_ = 0;  // the keyboard's modifier state, as its keys left it
  std::unique_ptr<QSocketNotifier> reader_;
};

}  // namespace tapmint::linux_desktop
