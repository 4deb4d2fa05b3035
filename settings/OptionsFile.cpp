#include "settings/OptionsFile.h"

#include "settings/FileStore.h"
#include "settings/IniText.h"
#include "settings/UserSettings.h"

namespace tapmint {

namespace {

// The options section of a file's decoded text.
struct Section {
  std::string_view text;
  IniEncoding encoding;
  std::optional<std::string> Value(std::string_view key) const {
    return StoredValueIn(text, encoding, kOptionsSection, key);
  }
};

// Reads one key into `field` with `parse`, which gives nothing for a value it cannot read; such a
// value leaves the field as it was and is noted.
template <typename Field, typename Parse>
void ReadKey(const Section& section, std::string_view key, StoredOptions& stored, Field& field,
             Parse parse) {
  const auto value = section.Value(key);
  if (!value) return;
  if (const auto parsed = parse(*value)) {
    field = *parsed;
  } else {
    stored.unreadable.push_back({std::string(key), *value});
  }
}

}  // namespace

StoredOptions OptionsFromContents(std::string_view contents) {
  StoredOptions stored;
  ClickOptions& options = stored.options;
  // One pass over the file finds the section; a file of any size costs no more than that. A
  // single-byte file is its own text: only UTF-16 needs converting.
  const IniEncoding encoding = IniEncodingOf(contents);
  IniFileText file;
  if (encoding != IniEncoding::Bytes) file = DecodeIniFile(contents);
  const Section section{
      IniSectionText(encoding == IniEncoding::Bytes ? contents : std::string_view(file.text),
                     kOptionsSection),
      encoding};
  ReadKey(section, kButtonKey, stored, options.button, ParseButton);
  ReadKey(section, kDoubleClickKey, stored, options.doubleClick, ParseFlag);
  ReadKey(section, kStopAfterKey, stored, options.stopAfter, ParseStopAfter);
  ReadKey(section, kVariationKey, stored, options.variation, ParseVariation);
  ReadKey(section, kStartKeyKey, stored, options.startKey, ParseKeyCombo);
  ReadKey(section, kStopKeyKey, stored, options.stopKey, ParseKeyCombo);
  // An empty point is a value of its own: wherever the pointer stands.
  if (const auto text = section.Value(kPointKey); text && !ParsePoint(*text, options.point)) {
    stored.unreadable.push_back({std::string(kPointKey), *text});
  }
  // Two keys on one combination cannot both be had: the stop key keeps its default.
  if (options.startKey == options.stopKey) {
    if (options.stopKey == kDefaultStopKey) {
      options.startKey = kDefaultStartKey;
    } else {
      options.stopKey = kDefaultStopKey;
    }
  }
  return stored;
}

std::string OptionText(const ClickOptions& options, std::string_view key) {
  if (key == kButtonKey) return ButtonText(options.button);
  if (key == kDoubleClickKey) return options.doubleClick ? "1" : "0";
  if (key == kStopAfterKey) return std::to_string(options.stopAfter);
  if (key == kVariationKey) return std::to_string(options.variation);
  if (key == kStartKeyKey) return KeyComboText(options.startKey);
  if (key == kStopKeyKey) return KeyComboText(options.stopKey);
  if (key == kPointKey) return PointText(options.point);
  return {};
}

void WriteOptionTo(const std::filesystem::path& path, const ClickOptions& options,
                   std::string_view key) {
  WriteValueTo(path, kOptionsSection, key, OptionText(options, key));
}

std::string UnreadableOptionsText(const std::vector<UnreadableOption>& unreadable) {
  std::string text = "Tapmint.INI, [Options]: unknown value; the default is used.";
  for (const UnreadableOption& option : unreadable) {
    text += "\n" + option.key + "=" + option.value;
  }
  return text;
}

}  // namespace tapmint
