#include "desktop/linux/KeyNames.h"

#include <array>
#include <string_view>

namespace tapmint::linux_desktop {

namespace {

struct LinuxKey {
  std::uint32_t virtualKey;
  std::uint32_t keySym;
  std::string_view xkbName;
  std::uint32_t evdev;  // linux/input-event-codes.h
};

// The named keys of ClickOptions with their keysyms (X11/keysymdef.h), xkb names and kernel codes.
constexpr std::array kNamedKeys{
    LinuxKey{0x20, 0x0020, "space", 57},      LinuxKey{0x0D, 0xff0d, "Return", 28},
    LinuxKey{0x09, 0xff09, "Tab", 15},        LinuxKey{0x1B, 0xff1b, "Escape", 1},
    LinuxKey{0x08, 0xff08, "BackSpace", 14},  LinuxKey{0x2D, 0xff63, "Insert", 110},
    LinuxKey{0x2E, 0xffff, "Delete", 111},    LinuxKey{0x24, 0xff50, "Home", 102},
    LinuxKey{0x23, 0xff57, "End", 107},       LinuxKey{0x21, 0xff55, "Page_Up", 104},
    LinuxKey{0x22, 0xff56, "Page_Down", 109}, LinuxKey{0x25, 0xff51, "Left", 105},
    LinuxKey{0x26, 0xff52, "Up", 103},        LinuxKey{0x27, 0xff53, "Right", 106},
    LinuxKey{0x28, 0xff54, "Down", 108},      LinuxKey{0x13, 0xff13, "Pause", 119},
    LinuxKey{0x2C, 0xff61, "Print", 99},      LinuxKey{0x91, 0xff14, "Scroll_Lock", 70},
};

// The kernel's codes of the letters A to Z and of the digits 0 to 9: the keys of a US keyboard,
// by which every keymap names its keys.
constexpr std::array<std::uint8_t, 26> kEvdevLetters{30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                     36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                     31, 20, 22, 47, 17, 45, 21, 44};
constexpr std::array<std::uint8_t, 10> kEvdevDigits{11, 2, 3, 4, 5, 6, 7, 8, 9, 10};

constexpr std::uint32_t kKeySymF1 = 0xffbe;

}  // namespace

std::optional<std::uint32_t> KeySymOf(std::uint32_t virtualKey) {
  if (virtualKey >= 0x70 && virtualKey <= 0x87) return kKeySymF1 + (virtualKey - 0x70);
  if (virtualKey >= '0' && virtualKey <= '9') return virtualKey;
  // Letters are grabbed by their lower-case keysym, the one that the keyboard map lists first.
  if (virtualKey >= 'A' && virtualKey <= 'Z') return virtualKey - 'A' + 'a';
  for (const LinuxKey& key : kNamedKeys) {
    if (key.virtualKey == virtualKey) return key.keySym;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> EvdevKeyOf(std::uint32_t virtualKey) {
  if (virtualKey >= 'A' && virtualKey <= 'Z') return kEvdevLetters[virtualKey - 'A'];
  if (virtualKey >= '0' && virtualKey <= '9') return kEvdevDigits[virtualKey - '0'];
  if (virtualKey >= 0x70 && virtualKey <= 0x79) return 59 + (virtualKey - 0x70);   // F1-F10
  if (virtualKey == 0x7A) return 87;                                               // F11
  if (virtualKey == 0x7B) return 88;                                               // F12
  if (virtualKey >= 0x7C && virtualKey <= 0x87) return 183 + (virtualKey - 0x7C);  // F13-F24
  for (const LinuxKey& key : kNamedKeys) {
    if (key.virtualKey == virtualKey) return key.evdev;
  }
  return std::nullopt;
}

std::uint32_t EvdevModifierKey(std::uint32_t modifier) {
  switch (modifier) {
    case kModCtrl:
      return 29;  // KEY_LEFTCTRL
    case kModAlt:
      return 56;  // KEY_LEFTALT
    case kModShift:
      return 42;  // KEY_LEFTSHIFT
    default:
      return 125;  // KEY_LEFTMETA
  }
}

std::string PortalTrigger(const KeyCombo& combo) {
  std::string trigger;
  if (combo.modifiers & kModCtrl) trigger += "CTRL+";
  if (combo.modifiers & kModAlt) trigger += "ALT+";
  if (combo.modifiers & kModShift) trigger += "SHIFT+";
  if (combo.modifiers & kModWin) trigger += "LOGO+";
  const std::uint32_t key = combo.virtualKey;
  if (key >= 0x70 && key <= 0x87) return trigger + "F" + std::to_string(key - 0x70 + 1);
  if (key >= '0' && key <= '9') return trigger + static_cast<char>(key);
  if (key >= 'A' && key <= 'Z') return trigger + static_cast<char>(key - 'A' + 'a');
  for (const LinuxKey& named : kNamedKeys) {
    if (named.virtualKey == key) return trigger + std::string(named.xkbName);
  }
  return trigger;
}

}  // namespace tapmint::linux_desktop
