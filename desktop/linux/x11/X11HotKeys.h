#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "desktop/linux/InputBackends.h"

namespace tapmint::linux_desktop {

// Hot keys in an X11 session: passive key grabs on the root window, and passive button grabs for
// the mouse's side buttons (buttons 8 and 9), which then reach no other program. Each is grabbed
// once for every combination of Caps Lock and Num Lock, so it fires whatever the lock keys show.
// Every grab is checked at once: when the X server refuses one (another client holds the key),
// the grabs already made for that key are released again and the registration reports failure.
class X11HotKeys : public HotKeySource, public QAbstractNativeEventFilter {
 public:
  // `onHotKey` gets the identifier of each press of a registered key. A key held down fires once:
  // the keyboard's auto-repeat is dropped, whether the server reports it as further presses
  // (detectable auto-repeat) or as release and press pairs with one timestamp. The release
  // handler gets the key's letting go, not the auto-repeat's releases.
  X11HotKeys(xcb_connection_t* connection, xcb_window_t root,
             std::function<void(std::uint32_t id)> onHotKey);
  ~X11HotKeys() override;

  bool Register(std::uint32_t id, std::uint32_t modifiers, std::uint32_t virtualKey) override;
  void Unregister(std::uint32_t id) override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  // Ends the grab of the pointer that a side button's press started, where one is held: clicks
  // then reach the other programs while the button is down. Its release, which then goes to the
  // program under the pointer, still reaches Tapmint through the X input extension.
  void LetGoOfThePointer();

 private:
  struct Grab {
    xcb_keycode_t keycode;    // a keycode, or a button for a side button's grab
    std::uint16_t modifiers;  // without the lock keys
    bool button = false;
  };
  struct Release {
    xcb_keycode_t keycode;
    xcb_timestamp_t time;
  };
  std::vector<std::uint16_t> LockCombinations() const;
  bool IsGrabbedKeycode(xcb_keycode_t keycode) const;
  // Whether the key is down now, by the server's keyboard state.
  bool KeyIsDown(xcb_keycode_t keycode) const;
  // Whether this press of a grabbed key is the keyboard's auto-repeat; notes the key as held.
  bool IsAutoRepeat(const xcb_key_press_event_t& press);
  void Ungrab(const Grab& grab, const std::vector<std::uint16_t>& locks);
  // The grabs of a side button, checked as the keys' are.
  bool GrabButton(std::uint32_t id, std::uint16_t mask, std::uint8_t button);
  bool ButtonEvent(const xcb_generic_event_t* event, std::uint8_t type);
  // The release of a held side button, by the button's number; true where it was one.
  bool SideButtonReleased(std::uint8_t button);
  // Whether the X input extension's raw releases come, which no grab takes away.
  void WatchRawReleases(bool watch);
  std::map<std::uint32_t, std::uint8_t> heldButtons_;  // the side buttons pressed, by id
  std::uint8_t inputExtension_ = 0;  // the X input extension's major opcode; 0 without it
  bool pointerGrabbed_ = false;      // a side button's press grabbed the pointer

  xcb_connection_t* connection_;
  xcb_window_t root_;
  std::uint16_t numLockMask_;
  std::function<void(std::uint32_t)> onHotKey_;
  std::map<std::uint32_t, std::vector<Grab>> registered_;
  std::set<xcb_keycode_t> held_;
  std::optional<Release> lastRelease_;
};

}  // namespace tapmint::linux_desktop
