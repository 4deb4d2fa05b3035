#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/ClickOptions.h"

namespace tapmint {

// The click options live beside the rate in the settings file, in a section of their own whose
// keys a user may also set by hand:
//
//   [Options]
//   Button=Left|Right|Middle
//   DoubleClick=0|1
//   StopAfter=0..1000000        (0: until stopped)
//   Variation=0..50             (per cent of the period, either way)
//   StartKey=Ctrl+F11
//   StopKey=Ctrl+F12
//   Point=X,Y                   (empty: wherever the pointer stands)
//   HoldToClick=0|1
//   Interval=0..86400000        (ms; 0: the slider's rate)
//   PressTime=0..10000          (ms)
//   StopAfterSeconds=0..86400   (0: no limit)
//   StartDelay=0..3600000       (ms; 200 unless set)
//
// Each key's reading and writing is its entry in OptionEntries().
// A missing key means its default, so a file without the section behaves as one with every
// default; the section is written only when the user chooses an option.
inline constexpr std::string_view kOptionsSection = "Options";
inline constexpr std::string_view kButtonKey = "Button";
inline constexpr std::string_view kVariationKey = "Variation";
inline constexpr std::string_view kStartKeyKey = "StartKey";
inline constexpr std::string_view kStopKeyKey = "StopKey";
inline constexpr std::string_view kPointKey = "Point";
inline constexpr std::string_view kKeyKey = "Key";

// A stored value that could not be read, as the file holds it.
struct UnreadableOption {
  std::string key;
  std::string value;
  friend bool operator==(const UnreadableOption&, const UnreadableOption&) = default;
};

struct StoredOptions {
  ClickOptions options;  // an unreadable value leaves its default
  std::vector<UnreadableOption> unreadable;
};

// The options that settings file contents hold.
StoredOptions OptionsFromContents(std::string_view contents);

// The text under which `key` stores its option of `options`.
std::string OptionText(const ClickOptions& options, std::string_view key);

// Stores the one option `key` of `options` in the settings file at `path`, changing nothing else
// in it; throws EIniFileException as the rate's write does.
void WriteOptionTo(const std::filesystem::path& path, const ClickOptions& options,
                   std::string_view key);

// The warning that names each unreadable value, one a line.
std::string UnreadableOptionsText(const std::vector<UnreadableOption>& unreadable);

}  // namespace tapmint
