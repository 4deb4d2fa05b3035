#include "desktop/linux/x11/X11HotKeys.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include "desktop/linux/KeyNames.h"
#include "desktop/linux/x11/XcbOwners.h"

namespace tapmint::linux_desktop {
namespace {

xcb_keysym_t KeySym(std::uint32_t virtualKey) {
  return KeySymOf(virtualKey).value_or(XCB_NO_SYMBOL);
}

// The modifier bit that Num Lock sets on this server, which differs between keyboard maps.
std::uint16_t NumLockMask(xcb_connection_t* connection) {
  const KeySymbols symbols(xcb_key_symbols_alloc(connection));
  XcbReply<xcb_keycode_t> numLockCodes(xcb_key_symbols_get_keycode(symbols.get(), XK_Num_Lock));
  XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
      xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
  if (!numLockCodes || !mapping) return 0;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
  const int perModifier = mapping->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int k = 0; k < perModifier; ++k) {
      const xcb_keycode_t code = codes[modifier * perModifier + k];
      for (const xcb_keycode_t* n = numLockCodes.get(); code != 0 && *n != 0; ++n) {
        if (*n == code) return static_cast<std::uint16_t>(1u << modifier);
      }
    }
  }
  return 0;
}

}  // namespace

X11HotKeys::X11HotKeys(xcb_connection_t* connection, xcb_window_t root,
                       std::function<void(std::uint32_t)> onHotKey)
    : connection_(connection),
      root_(root),
      numLockMask_(NumLockMask(connection)),
      onHotKey_(std::move(onHotKey)) {
  // Raw events are XInput 2's; 2.2, as Qt asks for on the same connection.
  const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection_, &xcb_input_id);
  if (input && input->present) {
    XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr));
    if (version && version->major_version >= 2) inputExtension_ = input->major_opcode;
  }
}

X11HotKeys::~X11HotKeys() {
  while (!registered_.empty()) Unregister(registered_.begin()->first);
}

std::vector<std::uint16_t> X11HotKeys::LockCombinations() const {
  const std::uint16_t numLock = numLockMask_;
  std::vector<std::uint16_t> locks = {0, XCB_MOD_MASK_LOCK};
  if (numLock != 0 && numLock != XCB_MOD_MASK_LOCK) {
    locks.push_back(numLock);
    locks.push_back(static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK));
  }
  return locks;
}

bool X11HotKeys::Register(std::uint32_t id, std::uint32_t modifiers, std::uint32_t virtualKey) {
  if (registered_.contains(id)) return false;
  if (IsMouseKey(virtualKey)) {
    return GrabButton(id, XModifierMask(modifiers), virtualKey == kVkMouse4 ? 8 : 9);
  }
  const xcb_keysym_t keysym = KeySym(virtualKey);
  if (keysym == XCB_NO_SYMBOL) return false;
  const KeySymbols symbols(xcb_key_symbols_alloc(connection_));
  XcbReply<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
  if (!keycodes || keycodes.get()[0] == 0) return false;

  const std::uint16_t mask = XModifierMask(modifiers);
  const auto locks = LockCombinations();
  std::vector<Grab> made;
  for (const xcb_keycode_t* code = keycodes.get(); *code != 0; ++code) {
    const Grab grab{*code, mask};
    // All requests of one key go out together; their errors are collected afterwards.
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint16_t lock : locks) {
      // Without owner events every key event of the grab, the repeats and the release among them,
      // comes to the root window, where the filter below sees it whichever window has the focus.
      cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, mask | lock, *code,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    made.push_back(grab);
    bool refused = false;
    for (const auto cookie : cookies) {
      XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
      refused = refused || error != nullptr;
    }
    if (refused) {
      // A refused grab leaves no grab of ours; ungrabbing one we never got releases nothing of
      // another client's.
      for (const Grab& undo : made) Ungrab(undo, locks);
      xcb_flush(connection_);
      return false;
    }
  }
  registered_[id] = std::move(made);
  return true;
}

bool X11HotKeys::GrabButton(std::uint32_t id, std::uint16_t mask, std::uint8_t button) {
  const auto locks = LockCombinations();
  std::vector<xcb_void_cookie_t> cookies;
  for (const std::uint16_t lock : locks) {
    // Without owner events the press and the release come to the root window, where the filter
    // below sees them; the grab ends with the release.
    cookies.push_back(xcb_grab_button_checked(
        connection_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, button,
        static_cast<std::uint16_t>(mask | lock)));
  }
  const Grab grab{button, mask, true};
  bool refused = false;
  for (const auto cookie : cookies) {
    XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
    refused = refused || error != nullptr;
  }
  if (refused) {
    Ungrab(grab, locks);
    xcb_flush(connection_);
    return false;
  }
  registered_[id] = {grab};
  return true;
}

void X11HotKeys::Ungrab(const Grab& grab, const std::vector<std::uint16_t>& locks) {
  for (const std::uint16_t lock : locks) {
    if (grab.button) {
      xcb_ungrab_button(connection_, grab.keycode, root_, grab.modifiers | lock);
    } else {
      xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers | lock);
    }
  }
}

bool X11HotKeys::ButtonEvent(const xcb_generic_event_t* event, std::uint8_t type) {
  const auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event);
  if (button->event != root_ || (button->detail != 8 && button->detail != 9)) return false;
  const std::uint16_t lockBits = XCB_MOD_MASK_LOCK | numLockMask_;
  const std::uint16_t state = button->state & ~lockBits & 0xFF;
  for (const auto& [id, grabs] : registered_) {
    for (const Grab& grab : grabs) {
      if (!grab.button || grab.keycode != button->detail) continue;
      if (type == XCB_BUTTON_PRESS && grab.modifiers == state) {
        // A button has no auto-repeat: each press is the user's.
        heldButtons_[id] = button->detail;
        pointerGrabbed_ = true;
        WatchRawReleases(true);
        onHotKey_(id);
        return true;
      }
    }
  }
  // The release ends the hold whatever modifiers are down by then.
  if (type == XCB_BUTTON_RELEASE) {
    pointerGrabbed_ = false;
    return SideButtonReleased(button->detail);
  }
  return false;
}

bool X11HotKeys::SideButtonReleased(std::uint8_t button) {
  bool released = false;
  for (auto held = heldButtons_.begin(); held != heldButtons_.end();) {
    if (held->second == button) {
      const std::uint32_t id = held->first;
      held = heldButtons_.erase(held);
      Released(id);
      released = true;
    } else {
      ++held;
    }
  }
  if (heldButtons_.empty()) WatchRawReleases(false);
  return released;
}

void X11HotKeys::WatchRawReleases(bool watch) {
  if (!inputExtension_) return;
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         watch ? static_cast<std::uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE) : 0u};
  xcb_input_xi_select_events(connection_, root_, 1, &mask.head);
  xcb_flush(connection_);
}

void X11HotKeys::LetGoOfThePointer() {
  if (!pointerGrabbed_ || heldButtons_.empty()) return;
  pointerGrabbed_ = false;
  xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
  xcb_flush(connection_);
}

void X11HotKeys::Unregister(std::uint32_t id) {
  const auto found = registered_.find(id);
  if (found == registered_.end()) return;
  const auto locks = LockCombinations();
  for (const Grab& grab : found->second) {
    Ungrab(grab, locks);
    if (!grab.button) held_.erase(grab.keycode);
  }
  if (heldButtons_.erase(id) != 0 && heldButtons_.empty()) WatchRawReleases(false);
  registered_.erase(found);
  xcb_flush(connection_);
}

bool X11HotKeys::IsGrabbedKeycode(xcb_keycode_t keycode) const {
  for (const auto& [id, grabs] : registered_) {
    for (const Grab& grab : grabs) {
      if (!grab.button && grab.keycode == keycode) return true;
    }
  }
  return false;
}

bool X11HotKeys::KeyIsDown(xcb_keycode_t keycode) const {
  XcbReply<xcb_query_keymap_reply_t> keymap(
      xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
  if (!keymap) return false;  // no answer: a release is a release
  return (keymap->keys[keycode / 8] & (1u << (keycode % 8))) != 0;
}

bool X11HotKeys::IsAutoRepeat(const xcb_key_press_event_t& press) {
  // Without detectable auto-repeat the server ends every repeat with a release that carries the
  // time of the press that follows it; with it, the repeats are presses of a key still held.
  const bool repeatPair =
      lastRelease_ && lastRelease_->keycode == press.detail && lastRelease_->time == press.time;
  const bool stillHeld = !held_.insert(press.detail).second;
  return repeatPair || stillHeld;
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != QByteArrayLiteral("xcb_generic_event_t")) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const auto type = event->response_type & 0x7F;
  if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) return ButtonEvent(event, type);
  if (type == XCB_GE_GENERIC && inputExtension_) {
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension == inputExtension_ &&
        generic->event_type == XCB_INPUT_RAW_BUTTON_RELEASE) {
      const auto* raw = reinterpret_cast<const xcb_input_raw_button_release_event_t*>(event);
      if (raw->detail == 8 || raw->detail == 9) {
        SideButtonReleased(static_cast<std::uint8_t>(raw->detail));
      }
      return true;
    }
  }
  if (type == XCB_KEY_RELEASE) {
    // Any release of a grabbed key ends its hold, wherever it is reported. Qt still gets it.
    const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
    if (IsGrabbedKeycode(release->detail)) {
      const bool wasHeld = held_.erase(release->detail) != 0;
      lastRelease_ = Release{release->detail, release->time};
      // The auto-repeat of a server without detectable auto-repeat sends releases too, while the
      // key stays down: the keyboard's state tells the two apart. Only a key that is up now has
      // been let go; its next press starts anew either way.
      if (wasHeld && !KeyIsDown(release->detail)) {
        for (const auto& [id, grabs] : registered_) {
          for (const Grab& grab : grabs) {
            if (!grab.button && grab.keycode == release->detail) {
              Released(id);
              break;
            }
          }
        }
      }
    }
    return false;
  }
  if (type != XCB_KEY_PRESS) return false;
  const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
  if (press->event != root_) return false;
  const std::uint16_t lockBits = XCB_MOD_MASK_LOCK | numLockMask_;
  const std::uint16_t state = press->state & ~lockBits & 0xFF;
  for (const auto& [id, grabs] : registered_) {
    for (const Grab& grab : grabs) {
      if (!grab.button && grab.keycode == press->detail && grab.modifiers == state) {
        if (!IsAutoRepeat(*press)) onHotKey_(id);
        return true;
      }
    }
  }
  return false;
}

}  // namespace tapmint::linux_desktop
