#include "settings/OptionsFile.h"

#include "settings/FileStore.h"
#include "settings/UserSettings.h"

namespace tapmint {

namespace {

// Reads one key into `options` with `read`, which applies a readable value and says whether the
// value was readable.
template <typename Apply>
void ReadKey(std::string_view contents, std::string_view key, StoredOptions& stored, Apply read) {
  const auto value = StoredValue(contents, kOptionsSection, key);
  if (value && !read(*value)) stored.unreadable.push_back({std::string(key), *value});
}

}  // namespace

StoredOptions OptionsFromContents(std::string_view contents) {
  StoredOptions stored;
  ClickOptions& options = stored.options;
  ReadKey(contents, kButtonKey, stored, [&](const std::string& text) {
    const auto button = ParseButton(text);
    if (button) options.button = *button;
    return button.has_value();
  });
  ReadKey(contents, kDoubleClickKey, stored, [&](const std::string& text) {
    const auto flag = ParseFlag(text);
    if (flag) options.doubleClick = *flag;
    return flag.has_value();
  });
  ReadKey(contents, kStopAfterKey, stored, [&](const std::string& text) {
    const auto count = ParseStopAfter(text);
    if (count) options.stopAfter = *count;
    return count.has_value();
  });
  ReadKey(contents, kVariationKey, stored, [&](const std::string& text) {
    const auto share = ParseVariation(text);
    if (share) options.variation = *share;
    return share.has_value();
  });
  ReadKey(contents, kStartKeyKey, stored, [&](const std::string& text) {
    const auto combo = ParseKeyCombo(text);
    if (combo) options.startKey = *combo;
    return combo.has_value();
  });
  ReadKey(contents, kStopKeyKey, stored, [&](const std::string& text) {
    const auto combo = ParseKeyCombo(text);
    if (combo) options.stopKey = *combo;
    return combo.has_value();
  });
  ReadKey(contents, kPointKey, stored,
          [&](const std::string& text) { return ParsePoint(text, options.point); });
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
