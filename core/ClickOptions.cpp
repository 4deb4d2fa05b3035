#include "core/ClickOptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace tapmint {

namespace {

std::string_view Blankless(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Plain decimal digits only: no sign, no "$" or "0x", since these values are typed by hand.
template <typename Number>
std::optional<Number> Digits(std::string_view text) {
  text = Blankless(text);
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Same, with an optional minus sign, for screen coordinates left of or above the first monitor.
std::optional<std::int32_t> SignedDigits(std::string_view text) {
  text = Blankless(text);
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const auto magnitude = Digits<std::int64_t>(text);
  if (!magnitude || *magnitude > 2147483647) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -*magnitude : *magnitude);
}

struct NamedKey {
  std::uint32_t virtualKey;
  std::string_view name;
  bool types;  // it types or moves the caret in other programs: needs Ctrl, Alt or Win
};

// Virtual-key codes of Windows, the names that the settings file writes first.
constexpr std::array kNamedKeys{
    NamedKey{0x20, "Space", true},        NamedKey{0x0D, "Enter", true},
    NamedKey{0x09, "Tab", true},          NamedKey{0x1B, "Escape", true},
    NamedKey{0x08, "Backspace", true},    NamedKey{0x2D, "Insert", false},
    NamedKey{0x2E, "Delete", true},       NamedKey{0x24, "Home", true},
    NamedKey{0x23, "End", true},          NamedKey{0x21, "PageUp", true},
    NamedKey{0x22, "PageDown", true},     NamedKey{0x25, "Left", true},
    NamedKey{0x26, "Up", true},           NamedKey{0x27, "Right", true},
    NamedKey{0x28, "Down", true},         NamedKey{0x13, "Pause", false},
    NamedKey{0x2C, "PrintScreen", false}, NamedKey{0x91, "ScrollLock", false},
    NamedKey{kVkMouse4, "Mouse4", false}, NamedKey{kVkMouse5, "Mouse5", false},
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

constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> kModifierNames{{
    {kModCtrl, "Ctrl"},
    {kModAlt, "Alt"},
    {kModShift, "Shift"},
    {kModWin, "Win"},
}};

std::optional<std::uint32_t> ModifierOf(std::string_view name) {
  for (const auto& [bit, text] : kModifierNames) {
    if (SameLetters(name, text)) return bit;
  }
  if (SameLetters(name, "Control")) return kModCtrl;
  if (SameLetters(name, "Super") || SameLetters(name, "Meta")) return kModWin;
  return std::nullopt;
}

std::optional<std::uint32_t> VirtualKeyOf(std::string_view name) {
  if (name.size() == 1) {
    const char c = name.front();
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c);
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c);
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 'A');
  }
  if (name.size() >= 2 && (name.front() == 'F' || name.front() == 'f')) {
    const auto number = Digits<int>(name.substr(1));
    if (number && *number >= 1 && *number <= 24 && name[1] != '0') {
      return static_cast<std::uint32_t>(0x70 + *number - 1);
    }
    if (number) return std::nullopt;
  }
  for (const NamedKey& key : kNamedKeys) {
    if (SameLetters(name, key.name)) return key.virtualKey;
  }
  for (const auto& [alias, virtualKey] : kKeyAliases) {
    if (SameLetters(name, alias)) return virtualKey;
  }
  return std::nullopt;
}

}  // namespace

std::string ButtonText(MouseButton button) {
  switch (button) {
    case MouseButton::Right:
      return "Right";
    case MouseButton::Middle:
      return "Middle";
    case MouseButton::Left:
      break;
  }
  return "Left";
}

std::optional<MouseButton> ParseButton(std::string_view text) {
  text = Blankless(text);
  for (const MouseButton button : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
    if (SameLetters(text, ButtonText(button))) return button;
  }
  return std::nullopt;
}

std::optional<bool> ParseFlag(std::string_view text) {
  text = Blankless(text);
  if (text == "0") return false;
  if (text == "1") return true;
  return std::nullopt;
}

std::optional<std::uint32_t> ParseStopAfter(std::string_view text) {
  return ParseWhole(text, kMaxStopAfter);
}

std::optional<std::uint32_t> ParseWhole(std::string_view text, std::uint32_t max) {
  const auto value = Digits<std::uint64_t>(text);
  if (!value || *value > max) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<int> ParseVariation(std::string_view text) {
  // "20%" as well as "20": the menu shows the share with its sign.
  text = Blankless(text);
  if (!text.empty() && text.back() == '%') text.remove_suffix(1);
  const auto value = Digits<int>(text);
  if (!value || *value > kMaxVariation) return std::nullopt;
  return *value;
}

bool ParsePoint(std::string_view text, std::optional<TPoint>& point) {
  text = Blankless(text);
  if (text.empty()) {
    point.reset();
    return true;
  }
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const auto x = SignedDigits(text.substr(0, comma));
  const auto y = SignedDigits(text.substr(comma + 1));
  if (!x || !y) return false;
  point = TPoint{*x, *y};
  return true;
}

std::string PointText(const std::optional<TPoint>& point) {
  if (!point) return {};
  return std::to_string(point->X) + "," + std::to_string(point->Y);
}

std::optional<std::vector<TPoint>> ParsePoints(std::string_view text) {
  std::vector<TPoint> points;
  text = Blankless(text);
  if (!text.empty() && text.back() == ';') text.remove_suffix(1);
  if (text.empty()) return points;
  for (;;) {
    const std::size_t semicolon = text.find(';');
    std::optional<TPoint> point;
    if (!ParsePoint(text.substr(0, semicolon), point) || !point) return std::nullopt;
    if (points.size() == kMaxPoints) return std::nullopt;
    points.push_back(*point);
    if (semicolon == std::string_view::npos) return points;
    text.remove_prefix(semicolon + 1);
  }
}

std::string PointsText(const std::vector<TPoint>& points) {
  std::string text;
  for (const TPoint& point : points) {
    if (!text.empty()) text += ';';
    text += PointText(point);
  }
  return text;
}

std::optional<std::string> KeyName(std::uint32_t virtualKey) {
  if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) {
    return std::string(1, static_cast<char>(virtualKey));
  }
  if (virtualKey >= 0x70 && virtualKey <= 0x87) {
    // Appended, not "F" + the number: GCC 12 warns of an overlapping copy there (-Wrestrict)
    // that cannot happen.
    std::string name(1, 'F');
    return name.append(std::to_string(virtualKey - 0x70 + 1));
  }
  for (const NamedKey& key : kNamedKeys) {
    if (key.virtualKey == virtualKey) return std::string(key.name);
  }
  return std::nullopt;
}

std::string KeyComboText(const KeyCombo& combo) {
  std::string text;
  for (const auto& [bit, name] : kModifierNames) {
    if (combo.modifiers & bit) text.append(name).append("+");
  }
  return text + KeyName(combo.virtualKey).value_or("?");
}

bool UsableHotKey(const KeyCombo& combo) {
  if (!KeyName(combo.virtualKey) ||
      (combo.modifiers & ~(kModAlt | kModCtrl | kModShift | kModWin))) {
    return false;
  }
  bool types = (combo.virtualKey >= '0' && combo.virtualKey <= '9') ||
               (combo.virtualKey >= 'A' && combo.virtualKey <= 'Z');
  for (const NamedKey& key : kNamedKeys) {
    if (key.virtualKey == combo.virtualKey) types = key.types;
  }
  return !types || (combo.modifiers & (kModCtrl | kModAlt | kModWin)) != 0;
}

namespace {

// Modifiers and a key joined by "+", each known, no modifier twice.
std::optional<KeyCombo> ParseCombination(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t plus = text.find('+');
    parts.push_back(Blankless(text.substr(0, plus)));
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
  }
  KeyCombo combo;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto bit = ModifierOf(parts[i]);
    if (!bit || (combo.modifiers & *bit)) return std::nullopt;
    combo.modifiers |= *bit;
  }
  const auto key = VirtualKeyOf(parts.back());
  if (!key) return std::nullopt;
  combo.virtualKey = *key;
  return combo;
}

}  // namespace

std::optional<KeyCombo> ParseKeyCombo(std::string_view text) {
  const auto combo = ParseCombination(text);
  if (!combo || !UsableHotKey(*combo)) return std::nullopt;
  return combo;
}

std::optional<KeyCombo> ParsePressedKey(std::string_view text) {
  const auto combo = ParseCombination(text);
  if (!combo || IsMouseKey(combo->virtualKey)) return std::nullopt;
  return combo;
}

ClickRequest RequestFor(const ClickOptions& options, std::uint32_t clicksLeft, std::size_t turn) {
  ClickRequest request{options.button, options.doubleClick ? 2 : 1, std::nullopt, options.key};
  if (!options.points.empty() && !options.key) {
    request.point = options.points[turn % options.points.size()];
  }
  if (clicksLeft == 1) request.clicks = 1;
  return request;
}

bool MovedAway(TPoint from, TPoint to, std::uint32_t limit) {
  if (limit == 0) return false;
  const double dx = double(to.X) - double(from.X);
  const double dy = double(to.Y) - double(from.Y);
  return dx * dx + dy * dy >= double(limit) * double(limit);
}

PeriodSpread::PeriodSpread() : engine_(std::random_device{}()) {}

std::int32_t PeriodSpread::Reach(std::int32_t period, int variation) {
  if (period <= kShortestPeriod || variation <= 0) return 0;
  const std::int32_t wanted = static_cast<std::int32_t>(std::int64_t{period} * variation / 100);
  return std::min(wanted, period - kShortestPeriod);
}

std::int32_t PeriodSpread::Draw(std::int32_t period, int variation) {
  const std::int32_t reach = Reach(period, variation);
  if (reach == 0) return period;
  return std::uniform_int_distribution<std::int32_t>(period - reach, period + reach)(engine_);
}

}  // namespace tapmint
