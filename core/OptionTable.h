#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ClickOptions.h"

namespace tapmint {

// How the window's menu offers an option, and so which of an entry's accessors it has.
enum class OptionMenu : std::uint8_t {
  Choice,      // radio items, one per `choices` value (get and set)
  Flag,        // a tick that turns it on and off (get and set, 0 or 1)
  Number,      // asks for a whole number from 0 to `max` (get and set)
  Duration,    // asks for a time in hours, minutes, seconds and milliseconds (get and set)
  HotKey,      // takes a new global key from the user (getKey and setKey)
  PressedKey,  // takes a key to press from the user (getKey and setKey; none: the button)
  Points,      // two items, `choices` 0 and 1: at the pointer, or points picked on the screen
               // (getPoints and setPoints)
};

// The groups of the menu, in their order, with a separator between any two that show.
enum class MenuGroup : std::uint8_t { What, When, Keys, Where };

// What a platform must be able to do for an option to take effect there. Where it cannot, the
// option keeps its default and the menu leaves it out.
enum class OptionNeeds : std::uint8_t {
  Nothing,
  ClickAtPoint,  // put the pointer at a point of the screen
  SeePointer,    // tell where the pointer is
};

struct PlatformAbilities {
  bool clickAtPoint = true;
  bool seePointer = true;
  bool Have(OptionNeeds needs) const {
    return needs == OptionNeeds::Nothing || (needs == OptionNeeds::ClickAtPoint && clickAtPoint) ||
           (needs == OptionNeeds::SeePointer && seePointer);
  }
};

// One value of a Choice and its text in the menu.
struct OptionChoice {
  std::uint32_t value;
  std::string_view label;
};

// One option, declared once: its key in the settings file, how its text is read and written,
// where and how the menu offers it, whether it changes how a run keeps time, and what the platform
// must be able to do for it. The file's reader and writer, the menu, the window's commands and the
// tests walk this table: a new option is one more entry, its field in ClickOptions and its
// behaviour in the run.
struct OptionEntry {
  std::string_view key;
  // Reads a stored text into `options`; false, leaving them as they were, for a text it cannot
  // read. Takes what a user may type by hand (any letter case, blanks around the parts).
  bool (*read)(std::string_view text, ClickOptions& options);
  std::string (*write)(const ClickOptions& options);
  OptionMenu menu;
  MenuGroup group;
  // Entries of one group with the same submenu share it, a separator between one entry's items
  // and the next's; empty: the entry's items stand in the group itself.
  std::string_view submenu{};
  std::string_view label{};   // the menu's text, in the window's language
  std::string_view title{};   // the question's title where it is not the label
  std::string_view prompt{};  // the question
  std::string_view unit{};    // what a Number counts, shown with its value
  std::uint32_t max = 0;      // the largest Number or Duration; the smallest is 0
  std::span<const OptionChoice> choices{};
  // A Choice's text for a value that none of `choices` has (one set by hand), shown in its place;
  // null: such a value shows nothing checked.
  std::string (*choiceText)(std::uint32_t value) = nullptr;
  // A value other than the default's makes a run keep a schedule of its own (KeepsSchedule).
  bool schedules = false;
  OptionNeeds needs = OptionNeeds::Nothing;
  // A step of a click sequence may set it for itself.
  bool inSteps = false;
  // The value a Choice, Flag, Number or Duration shows and sets (a Flag as 0 or 1); a Choice's
  // get says nothing where none of its values stands (a key pressed in place of the button).
  std::optional<std::uint32_t> (*get)(const ClickOptions& options) = nullptr;
  void (*set)(ClickOptions& options, std::uint32_t value) = nullptr;
  std::optional<KeyCombo> (*getKey)(const ClickOptions& options) = nullptr;
  void (*setKey)(ClickOptions& options, std::optional<KeyCombo> key) = nullptr;
  const std::vector<TPoint>& (*getPoints)(const ClickOptions& options) = nullptr;
  void (*setPoints)(ClickOptions& options, std::vector<TPoint> points) = nullptr;

  std::string_view QuestionTitle() const { return title.empty() ? label : title; }
  // Whether `options` hold this option at its default.
  bool AtDefault(const ClickOptions& options) const;
  // Puts this option of `options` back to its default.
  void Reset(ClickOptions& options) const;
};

std::span<const OptionEntry> OptionEntries();
// The entry of `key`, or null.
const OptionEntry* FindOption(std::string_view key);

// Whether a run keeps a schedule of its own: a first click after the chosen delay, clicks on a
// fixed schedule, presses held for a while or an end after a time. Without any of these a run
// keeps the slider's rhythm, in which each period starts after the tick's clicks.
bool KeepsSchedule(const ClickOptions& options);

// The keys of the options whose stored text differs between `before` and `after`.
std::vector<std::string_view> ChangedOptionKeys(const ClickOptions& before,
                                                const ClickOptions& after);

// `options` as a platform with `abilities` can carry them out: what it cannot do keeps its default.
ClickOptions OptionsFor(ClickOptions options, const PlatformAbilities& abilities);

// A time in milliseconds as the menu shows it: "1 小时 2 分 3 秒 4 毫秒", leaving out the parts
// that are 0 ("0 毫秒" for nothing).
std::string DurationText(std::uint32_t milliseconds);

}  // namespace tapmint
