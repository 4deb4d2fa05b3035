#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/ClickOptions.h"
#include "core/Sequence.h"

namespace tapmint {

// The click options live beside the rate in the settings file, in a section of their own
// (`[Options]`) whose keys a user may also set by hand, one key per entry of OptionEntries(),
// which reads and writes each. A missing key means its default, so a file without the section
// behaves as one with every default; the section is written only when the user chooses an option.
// Any other section may hold a set of options in the same keys.
inline constexpr std::string_view kOptionsSection = "Options";
// A click sequence, in a section of its own:
//   [Sequence]
//   Repeat=0..1000000            (passes; 0: until stopped)
//   Step1=Point=700,400;Clicks=3 (Step1 to Step100, in the order of their numbers)
inline constexpr std::string_view kSequenceSection = "Sequence";

// A stored value that could not be read, as the file holds it.
struct UnreadableOption {
  std::string key;
  std::string value;
  friend bool operator==(const UnreadableOption&, const UnreadableOption&) = default;
};

// A set of options as a section holds it: what could be read, and what could not.
struct StoredOptions {
  ClickOptions options;  // an unreadable value leaves its default
  std::vector<UnreadableOption> unreadable;
};

// The options that the section `section` of settings file contents holds.
StoredOptions OptionsFromContents(std::string_view contents,
                                  std::string_view section = kOptionsSection);

// A sequence as a section holds it: the steps that could be read, and the bad ones, each with
// the field that could not be read (and a Repeat that could not).
struct StoredSequence {
  ClickSequence sequence;
  std::vector<UnreadableOption> unreadable;
};
// `run`: the options in force, whose start and stop keys no step may press.
StoredSequence SequenceFromContents(std::string_view contents,
                                    std::string_view section = kSequenceSection,
                                    const ClickOptions& run = ClickOptions());

// Stores `sequence` in the section, its steps as Step1 to StepN in their order; a later step that
// the file holds is left empty. One replacement of the file; throws EIniFileException as the
// rate's write does.
void WriteSequenceTo(const std::filesystem::path& path, const ClickSequence& sequence,
                     std::string_view section = kSequenceSection);

// The text under which `key` stores its option of `options`.
std::string OptionText(const ClickOptions& options, std::string_view key);

// Stores the one option `key` of `options` in the settings file at `path`, changing nothing else
// in it; throws EIniFileException as the rate's write does.
void WriteOptionTo(const std::filesystem::path& path, const ClickOptions& options,
                   std::string_view key);

// The warning that names each bad step of `section` and its field, one a line.
std::string UnreadableStepsText(const std::vector<UnreadableOption>& unreadable,
                                std::string_view section = kSequenceSection);

// The warning that names each unreadable value of `section`, one a line.
std::string UnreadableOptionsText(const std::vector<UnreadableOption>& unreadable,
                                  std::string_view section = kOptionsSection);

}  // namespace tapmint
