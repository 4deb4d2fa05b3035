#include "settings/OptionsFile.h"

#include "core/OptionTable.h"
#include "settings/FileStore.h"
#include "settings/IniText.h"
#include "settings/UserSettings.h"

namespace tapmint {

namespace {

// One section of a file's text, found in one pass over the file: a file of any size costs no
// more than that. A single-byte file is its own text: only UTF-16 needs converting.
class Section {
 public:
  Section(std::string_view contents, std::string_view name)
      : name_(name), encoding_(IniEncodingOf(contents)) {
    if (encoding_ != IniEncoding::Bytes) file_ = DecodeIniFile(contents);
    text_ = IniSectionText(
        encoding_ == IniEncoding::Bytes ? contents : std::string_view(file_.text), name);
  }
  std::optional<std::string> Value(std::string_view key) const {
    return StoredValueIn(text_, encoding_, name_, key);
  }

 private:
  std::string_view name_;
  IniEncoding encoding_;
  IniFileText file_;
  std::string_view text_;
};

constexpr std::string_view kRepeatKey = "Repeat";

}  // namespace

StoredOptions OptionsFromContents(std::string_view contents, std::string_view section) {
  StoredOptions stored;
  const Section found(contents, section);
  for (const OptionEntry& entry : OptionEntries()) {
    const auto value = found.Value(entry.key);
    if (value && !entry.read(*value, stored.options)) {
      stored.unreadable.push_back({std::string(entry.key), *value});
    }
  }
  // A key that would press Tapmint's own start or stop key is as unreadable as any bad value.
  if (KeyClashes(stored.options)) {
    stored.unreadable.push_back({"Key", KeyComboText(*stored.options.key)});
    stored.options.key.reset();
  }
  return stored;
}

StoredSequence SequenceFromContents(std::string_view contents, std::string_view section,
                                    const ClickOptions& run) {
  StoredSequence stored;
  const Section found(contents, section);
  if (const auto repeat = found.Value(kRepeatKey)) {
    if (const auto value = ParseWhole(*repeat, kMaxRepeat)) {
      stored.sequence.repeat = *value;
    } else {
      stored.unreadable.push_back({std::string(kRepeatKey), *repeat});
    }
  }
  for (std::uint32_t number = 1; number <= kLastStepNumber; ++number) {
    const std::string key = "Step" + std::to_string(number);
    const auto text = found.Value(key);
    // A missing number, or one left empty, is no step.
    if (!text || text->find_first_not_of(" \t") == std::string::npos) continue;
    std::string bad;
    auto step = ParseStep(*text, bad);
    // A step's key that is the start or stop key would start or stop Tapmint by its own press.
    if (step && KeyClashes(StepOptions(run, *step))) {
      bad = "Key=" + KeyComboText(*StepOptions(run, *step).key);
      step.reset();
    }
    if (step) {
      stored.sequence.steps.push_back(std::move(*step));
    } else {
      stored.unreadable.push_back({key, bad});
    }
  }
  return stored;
}

void WriteSequenceTo(const std::filesystem::path& path, const ClickSequence& sequence,
                     std::string_view section) {
  std::vector<std::pair<std::string, std::string>> values;
  values.emplace_back(std::string(kRepeatKey), std::to_string(sequence.repeat));
  const std::string contents = ReadFileBytes(path).value_or(std::string());
  for (std::uint32_t number = 1; number <= kLastStepNumber; ++number) {
    const std::string key = "Step" + std::to_string(number);
    if (number <= sequence.steps.size()) {
      values.emplace_back(key, StepText(sequence.steps[number - 1]));
    } else if (StoredValue(contents, section, key)) {
      // A step the sequence no longer has: left empty, which is no step.
      values.emplace_back(key, std::string());
    }
  }
  WriteValuesTo(path, section, values);
}

std::string OptionText(const ClickOptions& options, std::string_view key) {
  const OptionEntry* entry = FindOption(key);
  return entry ? entry->write(options) : std::string();
}

void WriteOptionTo(const std::filesystem::path& path, const ClickOptions& options,
                   std::string_view key) {
  WriteValueTo(path, kOptionsSection, key, OptionText(options, key));
}

std::string UnreadableStepsText(const std::vector<UnreadableOption>& unreadable,
                                std::string_view section) {
  std::string text = "Tapmint.INI, [" + std::string(section) + "]: unknown value.";
  for (const UnreadableOption& bad : unreadable) {
    // Appended piece by piece: GCC 12 warns of an overlapping copy in "\n" + a temporary
    // (-Wrestrict) that cannot happen.
    text.append("\n").append(bad.key);
    if (bad.key == kRepeatKey) {
      text.append("=").append(bad.value).append(": 0 is used");
    } else {
      text.append(" is left out: ").append(bad.value);
    }
  }
  return text;
}

std::string UnreadableOptionsText(const std::vector<UnreadableOption>& unreadable,
                                  std::string_view section) {
  std::string text =
      "Tapmint.INI, [" + std::string(section) + "]: unknown value; the default is used.";
  for (const UnreadableOption& option : unreadable) {
    text += "\n" + option.key + "=" + option.value;
  }
  return text;
}

}  // namespace tapmint
