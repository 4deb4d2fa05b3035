#pragma once

#include <windows.h>

#include <cstdint>

namespace tapmint::win32 {

// Windows' keys of each modifier bit of the key vocabulary (kMod*): the left key, which a key's
// press uses, and the keys whose state says the modifier is held (VK_CONTROL stands for either
// Ctrl key; the logo key has no such code, so both are read).
struct WindowsModifier {
  std::uint32_t bit;
  WORD pressed;
  WORD held;
  WORD alsoHeld;  // 0 where `held` covers both keys
};
inline constexpr WindowsModifier kWindowsModifiers[] = {
    {0x0002, VK_LCONTROL, VK_CONTROL, 0},  // kModCtrl
    {0x0001, VK_LMENU, VK_MENU, 0},        // kModAlt
    {0x0004, VK_LSHIFT, VK_SHIFT, 0},      // kModShift
    {0x0008, VK_LWIN, VK_LWIN, VK_RWIN},   // kModWin
};

// The kMod* bits whose keys `isDown` says are down.
template <typename IsDown>
std::uint32_t ModifiersDown(IsDown isDown) {
  std::uint32_t modifiers = 0;
  for (const WindowsModifier& modifier : kWindowsModifiers) {
    if (isDown(modifier.held) || (modifier.alsoHeld != 0 && isDown(modifier.alsoHeld))) {
      modifiers |= modifier.bit;
    }
  }
  return modifiers;
}

// The kMod* bits of the modifier keys held down at this moment, read from the keyboard itself
// rather than from the thread's messages, which a low-level hook runs ahead of.
std::uint32_t ModifiersHeldNow();

}  // namespace tapmint::win32
