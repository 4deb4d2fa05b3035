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

// The named keys of the vocabulary with their keysyms (X11/keysymdef.h), xkb names and kernel
// codes. Letters, digits and function keys follow from their place in the vocabulary.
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

// In the order of kModifiers.
constexpr std::array kLinuxModifiers{
    LinuxModifier{kModCtrl, 1u << 2, 0xffe3, 0xffe4, 29, "CTRL"},    // Control_L/R, KEY_LEFTCTRL
    LinuxModifier{kModAlt, 1u << 3, 0xffe9, 0xffea, 56, "ALT"},      // Alt_L/R, KEY_LEFTALT
    LinuxModifier{kModShift, 1u << 0, 0xffe1, 0xffe2, 42, "SHIFT"},  // Shift_L/R, KEY_LEFTSHIFT
    LinuxModifier{kModWin, 1u << 6, 0xffeb, 0xffec, 125, "LOGO"},    // Super_L/R, KEY_LEFTMETA
};

// The kernel's codes of the letters A to Z and of the digits 0 to 9: the keys of a US keyboard,
// by which every keymap names its keys.
constexpr std::array<std::uint8_t, 26> kEvdevLetters{30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                     36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                     31, 20, 22, 47, 17, 45, 21, 44};
constexpr std::array<std::uint8_t, 10> kEvdevDigits{11, 2, 3, 4, 5, 6, 7, 8, 9, 10};

constexpr std::uint32_t kKeySymF1 = 0xffbe;

bool IsLetter(std::uint32_t virtualKey) {
  return virtualKey >= 'A' && virtualKey <= 'Z';
}
bool IsDigit(std::uint32_t virtualKey) {
  return virtualKey >= '0' && virtualKey <= '9';
}
bool IsFunctionKey(std::uint32_t virtualKey) {
  return virtualKey >= kVkF1 && virtualKey <= kVkF24;
}

const LinuxKey* FindNamedKey(std::uint32_t virtualKey) {
  for (const LinuxKey& key : kNamedKeys) {
    if (key.virtualKey == virtualKey) return &key;
  }
  return nullptr;
}

// The key's name in xkb, which the portals' triggers use; nothing for a key without one.
std::optional<std::string> XkbNameOf(std::uint32_t virtualKey) {
  // xkb names a letter by its lower-case keysym, the digits and function keys as the vocabulary
  // writes them.
  if (IsLetter(virtualKey)) return std::string(1, static_cast<char>(virtualKey - 'A' + 'a'));
  if (IsDigit(virtualKey) || IsFunctionKey(virtualKey)) {
    if (const VocabularyKey* key = FindKey(virtualKey)) return std::string(key->name);
  }
  if (const LinuxKey* key = FindNamedKey(virtualKey)) return std::string(key->xkbName);
  return std::nullopt;
}

std::uint32_t EvdevButton(MouseButton button) {
  switch (button) {
    case MouseButton::Right:
      return 0x111;  // BTN_RIGHT
    case MouseButton::Middle:
      return 0x112;  // BTN_MIDDLE
    case MouseButton::Left:
      break;
  }
  return 0x110;  // BTN_LEFT
}

}  // namespace

std::optional<std::uint32_t> KeySymOf(std::uint32_t virtualKey) {
  if (IsFunctionKey(virtualKey)) return kKeySymF1 + (virtualKey - kVkF1);
  if (IsDigit(virtualKey)) return virtualKey;
  // Letters are grabbed by their lower-case keysym, the one that the keyboard map lists first.
  if (IsLetter(virtualKey)) return virtualKey - 'A' + 'a';
  if (const LinuxKey* key = FindNamedKey(virtualKey)) return key->keySym;
  return std::nullopt;
}

std::optional<std::uint32_t> EvdevKeyOf(std::uint32_t virtualKey) {
  if (IsLetter(virtualKey)) return kEvdevLetters[virtualKey - 'A'];
  if (IsDigit(virtualKey)) return kEvdevDigits[virtualKey - '0'];
  if (IsFunctionKey(virtualKey)) {
    const std::uint32_t index = virtualKey - kVkF1;  // F1 is 0
    if (index < 10) return 59 + index;               // KEY_F1 to KEY_F10
    if (index < 12) return 87 + (index - 10);        // KEY_F11, KEY_F12
    return 183 + (index - 12);                       // KEY_F13 to KEY_F24
  }
  if (const LinuxKey* key = FindNamedKey(virtualKey)) return key->evdev;
  return std::nullopt;
}

const LinuxModifier* FindLinuxModifier(std::uint32_t bit) {
  for (const LinuxModifier& modifier : kLinuxModifiers) {
    if (modifier.bit == bit) return &modifier;
  }
  return nullptr;
}

std::uint16_t XModifierMask(std::uint32_t modifiers) {
  std::uint16_t mask = 0;
  for (const LinuxModifier& modifier : kLinuxModifiers) {
    if (modifiers & modifier.bit) mask |= modifier.xMask;
  }
  return mask;
}

std::optional<std::uint32_t> EvdevCodeOf(const ClickStep& step) {
  if (step.IsModifier()) {
    const LinuxModifier* modifier = FindLinuxModifier(step.key);
    if (!modifier) return std::nullopt;
    return modifier->evdev;
  }
  if (!step.IsPressOrRelease()) return std::nullopt;
  if (step.OnKeyboard()) return EvdevKeyOf(step.key);
  return EvdevButton(step.button);
}

std::optional<EvdevCodes> EvdevCodesOf(const ClickStretch& stretch) {
  EvdevCodes codes{};
  for (std::size_t i = 0; i < stretch.size(); ++i) {
    if (!stretch[i].IsPressOrRelease()) continue;
    const auto code = EvdevCodeOf(stretch[i]);
    if (!code) return std::nullopt;
    codes[i] = *code;
  }
  return codes;
}

std::string PortalTrigger(const KeyCombo& combo) {
  std::string trigger;
  for (const ModifierName& named : kModifiers) {
    const LinuxModifier* modifier = FindLinuxModifier(named.bit);
    if ((combo.modifiers & named.bit) && modifier) {
      trigger += modifier->triggerName;
      trigger += '+';
    }
  }
  return trigger + XkbNameOf(combo.virtualKey).value_or("");
}

}  // namespace tapmint::linux_desktop
