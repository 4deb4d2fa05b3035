#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tapmint {

// The one vocabulary of keys that every part of the program speaks: the settings file, the menu,
// the legend and each platform's tables. Keys are named by Windows' virtual-key codes and
// modifiers by Windows' MOD_* bits, as the original program's two keys were; a platform maps these
// numbers to its own and its tests check that its tables cover every key listed here.

// A global key combination: MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8 and a virtual-key
// code.
struct KeyCombo {
  std::uint32_t modifiers = 0;
  std::uint32_t virtualKey = 0;
  friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

inline constexpr std::uint32_t kModAlt = 0x0001;
inline constexpr std::uint32_t kModCtrl = 0x0002;
inline constexpr std::uint32_t kModShift = 0x0004;
inline constexpr std::uint32_t kModWin = 0x0008;
inline constexpr std::uint32_t kAllModifiers = kModAlt | kModCtrl | kModShift | kModWin;

// The name of the logo key, the same in the file, the legend and whatever a desktop reports
// ("Super", "Meta", "LOGO").
inline constexpr std::string_view kLogoKeyName = "Win";
// What the key boxes show after a combination that cannot serve, on every platform.
inline constexpr std::string_view kRefusedKeyMark = " ×";

// The modifiers in the order in which they are written and go down; they come up in the reverse.
struct ModifierName {
  std::uint32_t bit;
  std::string_view name;
};
inline constexpr ModifierName kModifiers[] = {
    {kModCtrl, "Ctrl"},
    {kModAlt, "Alt"},
    {kModShift, "Shift"},
    {kModWin, kLogoKeyName},
};
// The modifier of another name that people or desktops write ("Control", "Super", "Meta"...),
// in any letter case; nothing for a name that is no modifier.
std::optional<std::uint32_t> ModifierOf(std::string_view name);

// The mouse's side buttons, which may serve as start and stop keys: VK_XBUTTON1 and VK_XBUTTON2.
inline constexpr std::uint32_t kVkMouse4 = 0x05;
inline constexpr std::uint32_t kVkMouse5 = 0x06;
inline bool IsMouseKey(std::uint32_t virtualKey) {
  return virtualKey == kVkMouse4 || virtualKey == kVkMouse5;
}

inline constexpr std::uint32_t kVkF1 = 0x70;
inline constexpr std::uint32_t kVkF24 = 0x87;

// One key of the vocabulary.
struct VocabularyKey {
  std::uint32_t virtualKey;
  std::string_view name;  // as the settings file writes it
  // It types or moves the caret in other programs: as a global key it needs Ctrl, Alt or Win.
  bool types;
};

// Every key a combination may name: A-Z, 0-9, F1-F24, the named keys and the side buttons.
std::span<const VocabularyKey> VocabularyKeys();
// The key of `virtualKey`, or null for a key outside the vocabulary.
const VocabularyKey* FindKey(std::uint32_t virtualKey);

// The name of a virtual key that a combination may use, or nothing for any other.
std::optional<std::string> KeyName(std::uint32_t virtualKey);
// The key that `name` names, also by the other names people write ("Esc", "Return", "PgUp"),
// in any letter case.
std::optional<std::uint32_t> VirtualKeyOf(std::string_view name);

// "Ctrl+Alt+Shift+Win+Key", modifiers in that order. A combination whose key is a letter, a digit
// or Space needs Ctrl, Alt or Win, since the bare key or Shift with it would take ordinary typing
// away from every other program.
std::string KeyComboText(const KeyCombo& combo);
// A combination that may serve as a global key, or nothing.
std::optional<KeyCombo> ParseKeyCombo(std::string_view text);
// A keyboard key to press, in the same words, any key and any modifiers but no mouse button.
std::optional<KeyCombo> ParsePressedKey(std::string_view text);
// Whether the combination may serve as a global key (see ParseKeyCombo).
bool UsableHotKey(const KeyCombo& combo);

}  // namespace tapmint
