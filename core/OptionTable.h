#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/ClickOptions.h"

namespace tapmint {

// How the window's menu offers an option.
enum class OptionMenu : std::uint8_t {
  Own,       // an entry of its own making (a choice among buttons, a key, a point)
  Flag,      // a tick that turns it on and off
  Number,    // asks for a whole number from `min` to `max`
  Duration,  // asks for a time in hours, minutes, seconds and milliseconds
};

// One option, declared once: its key in the settings file, how its text is read and written,
// and how the menu offers it. The file's reader and writer, the menu and the tests walk this
// table, so a new option is one more entry (and, for a menu of its own kind, its entry there).
struct OptionEntry {
  std::string_view key;
  // Reads a stored text into `options`; false, leaving them as they were, for a text it cannot
  // read. Takes what a user may type by hand (any letter case, blanks around the parts).
  bool (*read)(std::string_view text, ClickOptions& options);
  std::string (*write)(const ClickOptions& options);
  OptionMenu menu = OptionMenu::Own;
  std::string_view label{};   // the menu's text, in the window's language
  std::string_view prompt{};  // the question for a Number or Duration
  std::string_view unit{};    // what a Number counts, shown with its value
  std::uint32_t max = 0;      // the largest Number or Duration; the smallest is 0
  // The value a Flag, Number or Duration shows and sets (a Flag as 0 or 1).
  std::uint32_t (*get)(const ClickOptions& options) = nullptr;
  void (*set)(ClickOptions& options, std::uint32_t value) = nullptr;
};

std::span<const OptionEntry> OptionEntries();
// The entry of `key`, or null.
const OptionEntry* FindOption(std::string_view key);

// A time in milliseconds as the menu shows it: "1 小时 2 分 3 秒 4 毫秒", leaving out the parts
// that are 0 ("0 毫秒" for nothing).
std::string DurationText(std::uint32_t milliseconds);

}  // namespace tapmint
