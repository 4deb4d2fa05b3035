/*
 * Turns key names into virtual-key codes and modifier bits, and back again, over one table of keys
 * that is built on first use and never changed. Text goes through ParseCombination, which splits
 * it at the plus signs and resolves the parts with ModifierOf and VirtualKeyOf; ParseKeyCombo and
 * ParsePressedKey then each put their own limit on the result. KeyComboText goes the other way and
 * writes the main names, never the aliases.
 */
#include "core/KeyVocabulary.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/TextParts.h"

namespace tapmint {

namespace {

constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigits = "0123456789";
constexpr std::array<std::string_view, 24> kFunctionKeys{
    "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};

// Virtual-key codes of Windows and the names that the settings file writes.
constexpr std::array kNamedKeys{
    VocabularyKey{0x20, "Space", true},        VocabularyKey{0x0D, "Enter", true},
    VocabularyKey{0x09, "Tab", true},          VocabularyKey{0x1B, "Escape", true},
    VocabularyKey{0x08, "Backspace", true},    VocabularyKey{0x2D, "Insert", false},
    VocabularyKey{0x2E, "Delete", true},       VocabularyKey{0x24, "Home", true},
    VocabularyKey{0x23, "End", true},          VocabularyKey{0x21, "PageUp", true},
    VocabularyKey{0x22, "PageDown", true},     VocabularyKey{0x25, "Left", true},
    VocabularyKey{0x26, "Up", true},           VocabularyKey{0x27, "Right", true},
    VocabularyKey{0x28, "Down", true},         VocabularyKey{0x13, "Pause", false},
    VocabularyKey{0x2C, "PrintScreen", false}, VocabularyKey{0x91, "ScrollLock", false},
    VocabularyKey{kVkMouse4, "Mouse4", false}, VocabularyKey{kVkMouse5, "Mouse5", false},
};

// Other names that people write for the same keys.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 8> kKeyAliases{{
    {"Esc", 0x1B},
    {"Return", 0x0D},
    {"Del", 0x2E},
    {"Ins", 0x2D},
    {"PgUp", 0x21},
    {"PgDn", 0x22},
    {"Print", 0x2C},
    {"Break", 0x13},
}};

// These pairs hold the name first and the bit second, the reverse of kModifiers, so the two loops
// in ModifierOf bind them in opposite order. "Super+F5" is read through this table and written
// back as "Win+F5".
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 3> kModifierAliases{{
    {"Control", kModCtrl},
    {"Super", kModWin},
    {"Meta", kModWin},
}};

std::vector<VocabularyKey> MakeVocabulary() {
  std::vector<VocabularyKey> keys;
  for (std::size_t i = 0; i < kLetters.size(); ++i) {
    // The code of a letter or digit key equals its ASCII code, so 'A' + 2 is 0x43, the key C. The
    // name is a view into the literal and needs no copy.
    keys.push_back({static_cast<std::uint32_t>('A' + i), kLetters.substr(i, 1), true});
  }
  for (std::size_t i = 0; i < kDigits.size(); ++i) {
    keys.push_back({static_cast<std::uint32_t>('0' + i), kDigits.substr(i, 1), true});
  }
  for (std::size_t i = 0; i < kFunctionKeys.size(); ++i) {
    // The codes run on without a gap: the last index, 23, gives 0x70 + 23 = 0x87, which is kVkF24.
    keys.push_back({static_cast<std::uint32_t>(kVkF1 + i), kFunctionKeys[i], false});
  }
  keys.insert(keys.end(), kNamedKeys.begin(), kNamedKeys.end());
  return keys;
}

// Modifiers and a key joined by "+", each known, no modifier twice.
std::optional<KeyCombo> ParseCombination(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t plus = text.find('+');
    parts.push_back(Blankless(text.substr(0, plus)));
    // This must come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed and
    // the loop would never end. At least one part has been added by now, so parts.back() below is
    // valid even for an empty text.
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
  }
  KeyCombo combo;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto bit = ModifierOf(parts[i]);
    // Testing the bit rather than the name also refuses "Ctrl+Control+A", where two names give the
    // same modifier.
    if (!bit || (combo.modifiers & *bit)) return std::nullopt;
    combo.modifiers |= *bit;
  }
  const auto key = VirtualKeyOf(parts.back());
  if (!key) return std::nullopt;
  combo.virtualKey = *key;
  return combo;
}

}  // namespace

std::span<const VocabularyKey> VocabularyKeys() {
  static const std::vector<VocabularyKey> keys = MakeVocabulary();
  return keys;
}

const VocabularyKey* FindKey(std::uint32_t virtualKey) {
  const auto keys = VocabularyKeys();
  const auto found = std::find_if(keys.begin(), keys.end(), [virtualKey](const VocabularyKey& key) {
    return key.virtualKey == virtualKey;
  });
  // The span is local, but the element lives in the static vector, so the pointer stays good after
  // the return.
  return found == keys.end() ? nullptr : &*found;
}

std::optional<std::uint32_t> ModifierOf(std::string_view name) {
  for (const auto& [bit, text] : kModifiers) {
    if (SameLetters(name, text)) return bit;
  }
  for (const auto& [alias, bit] : kModifierAliases) {
    if (SameLetters(name, alias)) return bit;
  }
  return std::nullopt;
}

std::optional<std::string> KeyName(std::uint32_t virtualKey) {
  const VocabularyKey* key = FindKey(virtualKey);
  if (!key) return std::nullopt;
  return std::string(key->name);
}

std::optional<std::uint32_t> VirtualKeyOf(std::string_view name) {
  for (const VocabularyKey& key : VocabularyKeys()) {
    if (SameLetters(name, key.name)) return key.virtualKey;
  }
  for (const auto& [alias, virtualKey] : kKeyAliases) {
    if (SameLetters(name, alias)) return virtualKey;
  }
  return std::nullopt;
}

std::string KeyComboText(const KeyCombo& combo) {
  std::string text;
  for (const auto& [bit, name] : kModifiers) {
    if (combo.modifiers & bit) text.append(name).append("+");
  }
  return text + KeyName(combo.virtualKey).value_or("?");
}

bool UsableHotKey(const KeyCombo& combo) {
  const VocabularyKey* key = FindKey(combo.virtualKey);
  if (!key || (combo.modifiers & ~kAllModifiers)) return false;
  // Shift is left out on purpose: Shift+A is refused, Ctrl+Shift+A passes, and F5 passes bare
  // because its `types` is false.
  return !key->types || (combo.modifiers & (kModCtrl | kModAlt | kModWin)) != 0;
}

std::optional<KeyCombo> ParseKeyCombo(std::string_view text) {
  const auto combo = ParseCombination(text);
  if (!combo || !UsableHotKey(*combo)) return std::nullopt;
  return combo;
}

std::optional<KeyCombo> ParsePressedKey(std::string_view text) {
  const auto combo = ParseCombination(text);
  // The side buttons are in the vocabulary, so ParseCombination accepts them and they have to be
  // turned away here.
  if (!combo || IsMouseKey(combo->virtualKey)) return std::nullopt;
  return combo;
}

}  // namespace tapmint
