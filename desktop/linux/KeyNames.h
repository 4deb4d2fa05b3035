#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/ClickOptions.h"

namespace tapmint::linux_desktop {

// The X keysym of a key that a hot key may use (Windows' virtual-key code), as X servers and xkb
// know it; nothing for any other key.
std::optional<std::uint32_t> KeySymOf(std::uint32_t virtualKey);

// The kernel's code (linux/input-event-codes.h) of a key that a combination may name, which
// Wayland, the portals and libei speak; nothing for any other key.
std::optional<std::uint32_t> EvdevKeyOf(std::uint32_t virtualKey);
// The kernel's code of the left key of a modifier bit (kModCtrl...).
std::uint32_t EvdevModifierKey(std::uint32_t modifier);

// The combination as the desktop portals write a shortcut trigger: modifiers in capitals
// joined by "+" and the key's xkb name ("CTRL+F11", "CTRL+ALT+a", "SHIFT+Page_Up").
std::string PortalTrigger(const KeyCombo& combo);

}  // namespace tapmint::linux_desktop
