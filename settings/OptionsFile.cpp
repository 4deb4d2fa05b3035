#include "settings/OptionsFile.h"

#include "core/OptionTable.h"
#include "settings/FileStore.h"
#include "settings/IniText.h"
#include "settings/UserSettings.h"

namespace tapmint {

namespace {

// The options section of a file's decoded text.
struct Section {
  std::string_view name;
  std::string_view text;
  IniEncoding encoding;
  std::optional<std::string> Value(std::string_view key) const {
    return StoredValueIn(text, encoding, name, key);
  }
};

}  // namespace

StoredOptions OptionsFromContents(std::string_view contents, std::string_view section) {
  StoredOptions stored;
  ClickOptions& options = stored.options;
  // One pass over the file finds the section; a file of any size costs no more than that. A
  // single-byte file is its own text: only UTF-16 needs converting.
  const IniEncoding encoding = IniEncodingOf(contents);
  IniFileText file;
  if (encoding != IniEncoding::Bytes) file = DecodeIniFile(contents);
  const Section found{
      section,
      IniSectionText(encoding == IniEncoding::Bytes ? contents : std::string_view(file.text),
                     section),
      encoding};
  for (const OptionEntry& entry : OptionEntries()) {
    const auto value = found.Value(entry.key);
    if (value && !entry.read(*value, options)) {
      stored.unreadable.push_back({std::string(entry.key), *value});
    }
  }
  return stored;
}

std::string OptionText(const ClickOptions& options, std::string_view key) {
  const OptionEntry* entry = FindOption(key);
  return entry ? entry->write(options) : std::string();
}

void WriteOptionTo(const std::filesystem::path& path, const ClickOptions& options,
                   std::string_view key) {
  WriteValueTo(path, kOptionsSection, key, OptionText(options, key));
}

std::string UnreadableOptionsText(const std::vector<UnreadableOption>& unreadable,
                                  std::string_view section) {
  std::string text = "Tapmint.INI, [" + std::string(section) + "]: unknown value; the default is used.";
  for (const UnreadableOption& option : unreadable) {
    text += "\n" + option.key + "=" + option.value;
  }
  return text;
}

}  // namespace tapmint
