#include <cstdint>
#include <optional>
#include <vector>

#include "desktop/win32/Win32Input.h"
#include "desktop/win32/Win32Platform.h"

namespace tapmint::win32 {
namespace {

Win32Platform* sideButtonPlatform = nullptr;  // the platform whose hook is set

}  // namespace

HotKeyGrant Win32Platform::RegisterHotKey(std::uint32_t id, std::uint32_t modifiers,
                                          std::uint32_t virtualKey) {
  // Windows binds exactly the combination asked for, or refuses it.
  return {BindHotKey(id, modifiers, virtualKey), {}};
}

bool Win32Platform::BindHotKey(std::uint32_t id, std::uint32_t modifiers,
                               std::uint32_t virtualKey) {
  if (IsMouseKey(virtualKey)) {
    const KeyCombo combo{modifiers, virtualKey};
    for (const auto& [other, taken] : sideButtonKeys_) {
      if (taken == combo) return false;  // as RegisterHotKey refuses a combination taken
    }
    if (!sideButtonHook_) {
      sideButtonPlatform = this;
      sideButtonHook_.reset(SetWindowsHookExW(WH_MOUSE_LL, &SideButtonHook, instance_, 0));
      if (!sideButtonHook_) return false;
    }
    sideButtonKeys_[id] = combo;
    return true;
  }
  // Without MOD_NOREPEAT a held key sends WM_HOTKEY at the keyboard's repeat rate, and each one
  // would restart the first countdown of a run.
  const bool registered =
      ::RegisterHotKey(window_, static_cast<int>(id), modifiers | MOD_NOREPEAT, virtualKey) != 0;
  if (registered) hotKeyKeys_[id] = virtualKey;
  return registered;
}

void Win32Platform::UnregisterHotKey(std::uint32_t id) {
  if (sideButtonKeys_.erase(id) != 0) {
    heldSideButtons_.erase(id);
    if (sideButtonKeys_.empty()) sideButtonHook_.reset();
    return;
  }
  ::UnregisterHotKey(window_, static_cast<int>(id));
  hotKeyKeys_.erase(id);
  heldHotKeys_.erase(id);
}

void Win32Platform::HotKeyPressed(std::uint32_t id) {
  // A key still held is not pressed again: what comes meanwhile is the keyboard's auto-repeat,
  // which systems that ignore MOD_NOREPEAT (some Wine versions) still post.
  if (heldHotKeys_.contains(id)) return;
  if (const auto key = hotKeyKeys_.find(id); key != hotKeyKeys_.end()) {
    heldHotKeys_[id] = key->second;
    SetTimer(window_, kKeyWatchTimerId, kKeyWatchMs, nullptr);
  }
  Deliver(WM_HOTKEY, id);
}

LRESULT CALLBACK Win32Platform::SideButtonHook(int code, WPARAM wParam, LPARAM lParam) {
  Win32Platform* self = sideButtonPlatform;
  if (code == HC_ACTION && self && (wParam == WM_XBUTTONDOWN || wParam == WM_XBUTTONUP)) {
    const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    const std::uint32_t button = HIWORD(event->mouseData) == XBUTTON2 ? kVkMouse5 : kVkMouse4;
    const bool down = wParam == WM_XBUTTONDOWN;
    // A press of a registered combination, and the release of a button so taken, are kept from
    // every program; the window hears of them once this hook has returned, as the system wants
    // a low-level hook to return at once.
    std::optional<std::uint32_t> taken;
    if (down) {
      const KeyCombo pressed{ModifiersHeldNow(), button};
      for (const auto& [id, combo] : self->sideButtonKeys_) {
        if (combo == pressed) taken = id;
      }
      if (taken) self->heldSideButtons_[*taken] = button;
    } else {
      for (auto held = self->heldSideButtons_.begin(); held != self->heldSideButtons_.end();) {
        if (held->second == button) {
          taken = held->first;
          held = self->heldSideButtons_.erase(held);
        } else {
          ++held;
        }
      }
    }
    if (taken) {
      PostMessageW(self->window_, kSideButtonMessage, *taken, down ? 1 : 0);
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void Win32Platform::WatchHeldKeys() {
  std::vector<std::uint32_t> released;
  for (const auto& [id, key] : heldHotKeys_) {
    if (!(GetAsyncKeyState(static_cast<int>(key)) & 0x8000)) released.push_back(id);
  }
  for (const std::uint32_t id : released) heldHotKeys_.erase(id);
  if (heldHotKeys_.empty()) KillTimer(window_, kKeyWatchTimerId);
  for (const std::uint32_t id : released) Deliver(kMsgHotKeyUp, id);
}

}  // namespace tapmint::win32
