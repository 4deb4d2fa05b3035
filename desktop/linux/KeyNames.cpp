#include "desktop/linux/KeyNames.h"

#include <array>
#include <string_view>

namespace tapmint::linux_desktop {

namespace {

struct LinuxKey {
  std::uint32_t virtualKey;
  std::uint32_t keySym;
  std::string_view xkbName;
};

// The named keys of ClickOptions with their keysyms (X11/keysymdef.h) and xkb names.
constexpr std::array kNamedKeys{
    LinuxKey{0x20, 0x0020, "space"},     LinuxKey{0x0D, 0xff0d, "Return"},
    LinuxKey{0x09, 0xff09, "Tab"},       LinuxKey{0x1B, 0xff1b, "Escape"},
    LinuxKey{0x08, 0xff08, "BackSpace"}, LinuxKey{0x2D, 0xff63, "Insert"},
    LinuxKey{0x2E, 0xffff, "Delete"},    LinuxKey{0x24, 0xff50, "Home"},
    LinuxKey{0x23, 0xff57, "End"},       LinuxKey{0x21, 0xff55, "Page_Up"},
    LinuxKey{0x22, 0xff56, "Page_Down"}, LinuxKey{0x25, 0xff51, "Left"},
    LinuxKey{0x26, 0xff52, "Up"},        LinuxKey{0x27, 0xff53, "Right"},
    LinuxKey{0x28, 0xff54, "Down"},      LinuxKey{0x13, 0xff13, "Pause"},
    LinuxKey{0x2C, 0xff61, "Print"},     LinuxKey{0x91, 0xff14, "Scroll_Lock"},
};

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
