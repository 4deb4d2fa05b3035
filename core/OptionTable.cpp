#include "core/OptionTable.h"

#include <algorithm>
#include <array>

namespace tapmint {

namespace {

// A whole number kept in a member of ClickOptions.
template <auto Member, std::uint32_t Max>
bool ReadWhole(std::string_view text, ClickOptions& options) {
  const auto value = ParseWhole(text, Max);
  if (!value) return false;
  options.*Member = static_cast<std::remove_reference_t<decltype(options.*Member)>>(*value);
  return true;
}

template <auto Member>
std::string WriteWhole(const ClickOptions& options) {
  return std::to_string(options.*Member);
}

template <auto Member>
std::uint32_t GetWhole(const ClickOptions& options) {
  return static_cast<std::uint32_t>(options.*Member);
}

template <auto Member>
void SetWhole(ClickOptions& options, std::uint32_t value) {
  options.*Member = static_cast<std::remove_reference_t<decltype(options.*Member)>>(value);
}

template <auto Member>
bool ReadFlag(std::string_view text, ClickOptions& options) {
  const auto value = ParseFlag(text);
  if (!value) return false;
  options.*Member = *value;
  return true;
}

template <auto Member>
std::string WriteFlag(const ClickOptions& options) {
  return options.*Member ? "1" : "0";
}

// Whole numbers: the reader and writer, and the menu's access to the value.
template <auto Member, std::uint32_t Max>
constexpr OptionEntry WholeEntry(std::string_view key, OptionMenu menu, std::string_view label,
                                 std::string_view prompt, std::string_view unit = {}) {
  return {key, &ReadWhole<Member, Max>, &WriteWhole<Member>, menu, label, prompt, unit,
          Max, &GetWhole<Member>,       &SetWhole<Member>};
}

template <auto Member>
constexpr OptionEntry FlagEntry(std::string_view key, std::string_view label) {
  return {key, &ReadFlag<Member>, &WriteFlag<Member>, OptionMenu::Flag, label, {}, {},
          1,   &GetWhole<Member>, &SetWhole<Member>};
}

bool ReadButton(std::string_view text, ClickOptions& options) {
  const auto button = ParseButton(text);
  if (button) options.button = *button;
  return button.has_value();
}

bool ReadVariation(std::string_view text, ClickOptions& options) {
  const auto variation = ParseVariation(text);
  if (variation) options.variation = *variation;
  return variation.has_value();
}

template <auto Member>
bool ReadKey(std::string_view text, ClickOptions& options) {
  const auto combo = ParseKeyCombo(text);
  if (combo) options.*Member = *combo;
  return combo.has_value();
}

template <auto Member>
std::string WriteKey(const ClickOptions& options) {
  return KeyComboText(options.*Member);
}

bool ReadPoints(std::string_view text, ClickOptions& options) {
  auto points = ParsePoints(text);
  if (points) options.points = std::move(*points);
  return points.has_value();
}

// Empty for the mouse button.
bool ReadPressedKey(std::string_view text, ClickOptions& options) {
  if (text.find_first_not_of(" \t") == std::string_view::npos) {
    options.key.reset();
    return true;
  }
  const auto key = ParsePressedKey(text);
  if (key) options.key = *key;
  return key.has_value();
}

// In the order in which the file and the menu list them.
const std::array kEntries{
    OptionEntry{"Button", &ReadButton,
                [](const ClickOptions& options) { return ButtonText(options.button); }},
    FlagEntry<&ClickOptions::doubleClick>("DoubleClick", "双击"),
    WholeEntry<&ClickOptions::stopAfter, kMaxStopAfter>("StopAfter", OptionMenu::Number,
                                                        "点击指定次数后停止",
                                                        "点击多少次后自动停止（0 为不限）：", "次"),
    OptionEntry{"Variation", &ReadVariation,
                [](const ClickOptions& options) { return std::to_string(options.variation); }},
    OptionEntry{"StartKey", &ReadKey<&ClickOptions::startKey>, &WriteKey<&ClickOptions::startKey>},
    OptionEntry{"StopKey", &ReadKey<&ClickOptions::stopKey>, &WriteKey<&ClickOptions::stopKey>},
    OptionEntry{"Point", &ReadPoints,
                [](const ClickOptions& options) { return PointsText(options.points); }},
    FlagEntry<&ClickOptions::holdToClick>("HoldToClick", "按住起动热键时点击"),
    WholeEntry<&ClickOptions::interval, kMaxInterval>("Interval", OptionMenu::Duration, "点击间隔",
                                                      "两次点击之间的时间（全为 0：按频率）："),
    WholeEntry<&ClickOptions::pressTime, kMaxPressTime>("PressTime", OptionMenu::Number, "按下时长",
                                                        "每次按下保持多少毫秒（0 为立即松开）：",
                                                        "毫秒"),
    WholeEntry<&ClickOptions::stopAfterSeconds, kMaxStopAfterSeconds>(
        "StopAfterSeconds", OptionMenu::Number, "运行指定时间后停止",
        "起动后多少秒自动停止（0 为不限）：", "秒"),
    WholeEntry<&ClickOptions::startDelay, kMaxStartDelay>(
        "StartDelay", OptionMenu::Number, "起动延迟", "按下起动热键后多少毫秒开始点击：", "毫秒"),
    OptionEntry{"Key", &ReadPressedKey,
                [](const ClickOptions& options) {
                  return options.key ? KeyComboText(*options.key) : std::string();
                }},
    WholeEntry<&ClickOptions::stopOnMove, kMaxStopOnMove>(
        "StopOnMove", OptionMenu::Number, "移动鼠标时停止",
        "鼠标移开多少像素后停止（0 为不停止）：", "像素"),
};

}  // namespace

std::span<const OptionEntry> OptionEntries() {
  return kEntries;
}

const OptionEntry* FindOption(std::string_view key) {
  const auto found = std::find_if(kEntries.begin(), kEntries.end(),
                                  [key](const OptionEntry& entry) { return entry.key == key; });
  return found == kEntries.end() ? nullptr : &*found;
}

std::string DurationText(std::uint32_t milliseconds) {
  static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> kUnits{{
      {3600000, "小时"},
      {60000, "分"},
      {1000, "秒"},
      {1, "毫秒"},
  }};
  if (milliseconds == 0) return "0 毫秒";
  std::string text;
  for (const auto& [size, name] : kUnits) {
    const std::uint32_t count = milliseconds / size;
    milliseconds %= size;
    if (count == 0) continue;
    if (!text.empty()) text += ' ';
    text.append(std::to_string(count)).append(" ").append(name);
  }
  return text;
}

}  // namespace tapmint
