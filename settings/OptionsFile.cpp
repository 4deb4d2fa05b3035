#include "settings/OptionsFile.h"

#include "settings/FileStore.h"
#include "settings/UserSettings.h"

namespace tapmint {

namespace {

// Reads one key into `field` with `parse`, which gives nothing for a value it cannot read; such a
// value leaves the field as it was and is noted.
template <typename Field, typename Parse>
void ReadKey(std::string_view contents, std::string_view key, StoredOptions& stored, Field& field,
             Parse parse) {
  const auto value = StoredValue(contents, kOptionsSection, key);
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
  ReadKey(contents, kButtonKey, stored, options.button, ParseButton);
  ReadKey(contents, kDoubleClickKey, stored, options.doubleClick, ParseFlag);
  ReadKey(contents, kStopAfterKey, stored, options.stopAfter, ParseStopAfter);
  ReadKey(contents, kVariationKey, stored, options.variation, ParseVariation);
  ReadKey(contents, kStartKeyKey, stored, options.startKey, ParseKeyCombo);
  ReadKey(contents, kStopKeyKey, stored, options.stopKey, ParseKeyCombo);
  // An empty point is a value of its own: wherever the pointer stands.
  if (const auto text = StoredValue(contents, kOptionsSection, kPointKey);
      text && !ParsePoint(*text, options.point)) {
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

StoredOptions ReadOptionsFrom(const std::filesystem::path& path) {
  return OptionsFromContents(ReadFileBytes(path).value_or(std::string()));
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
