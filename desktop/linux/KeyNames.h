#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ClickOptions.h"
#include "core/ClickSteps.h"

namespace tapmint::linux_desktop {

// The X keysym of a key that a hot key may use (Windows' virtual-key code), as X servers and xkb
// know it; nothing for any other key.
std::optional<std::uint32_t> KeySymOf(std::uint32_t virtualKey);

// The kernel's code (linux/input-event-codes.h) of a key that a combination may name, which
// Wayland, the portals and libei speak; nothing for any other key.
std::optional<std::uint32_t> EvdevKeyOf(std::uint32_t virtualKey);

// A modifier of the vocabulary (kModCtrl...) as the layers under a Linux desktop name it.
struct LinuxModifier {
  std::uint32_t bit;
  // Its real modifier, whose bit is the same in X's key and button masks and in the state of
  // every xkb keymap: Control, Mod1 (Alt), Shift or Mod4 (Super).
  std::uint16_t xMask;
  std::uint32_t leftKeySym;  // the key that a key's press holds down
  std::uint32_t rightKeySym;
  std::uint32_t evdev;           // the left key's kernel code
  std::string_view triggerName;  // as the portals write it in a shortcut trigger
};
// The modifier of `bit`; null for anything but a single modifier bit.
const LinuxModifier* FindLinuxModifier(std::uint32_t bit);
// The real modifiers' mask (LinuxModifier::xMask) of any modifier bits together.
std::uint16_t XModifierMask(std::uint32_t modifiers);

// The kernel's code of what a step presses or releases: its key, its modifier's left key or its
// mouse button. Nothing for a move, or for a key or modifier that has none.
std::optional<std::uint32_t> EvdevCodeOf(const ClickStep& step);
// The codes of a stretch's steps by their place in it, 0 at the moves; nothing where any of its
// keys has none, so that a backend refuses the whole stretch before a step of it goes out.
using EvdevCodes = std::array<std::uint32_t, ClickStretch::kMaxSteps>;
std::optional<EvdevCodes> EvdevCodesOf(const ClickStretch& stretch);

// The combination as the desktop portals write a shortcut trigger: modifiers in capitals
// joined by "+" and the key's xkb name ("CTRL+F11", "CTRL+ALT+a", "SHIFT+Page_Up").
std::string PortalTrigger(const KeyCombo& combo);

}  // namespace tapmint::linux_desktop
