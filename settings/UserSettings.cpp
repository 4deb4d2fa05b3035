#include "settings/UserSettings.h"

#include "core/Exceptions.h"
#include "settings/FileStore.h"
#include "settings/IniText.h"

namespace tapmint {
namespace fs = std::filesystem;

fs::path SettingsFilePath(std::string_view fileName) {
  return ExecutablePath().parent_path() / fs::path(fileName);
}

std::string Trim(std::string_view text) {
  const auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::optional<std::string> StoredValueIn(std::string_view text, IniEncoding encoding,
                                         std::string_view section, std::string_view key) {
  auto stored = FindIniValue(text, section, key);
  if (!stored) return std::nullopt;
  std::string value = UnquoteIniValue(*stored);
  // The read buffer holds characters of the file: bytes of a single-byte file, code units of a
  // UTF-16 one.
  if (encoding == IniEncoding::Bytes) {
    if (value.size() > kReadBufferSize - 1) value.resize(kReadBufferSize - 1);
  } else {
    value = CutToUtf16Units(value, kReadBufferSize - 1);
  }
  return Trim(value);
}

std::optional<std::string> StoredValue(std::string_view contents, std::string_view section,
                                       std::string_view key) {
  const IniFileText file = DecodeIniFile(contents);
  return StoredValueIn(file.text, file.encoding, section, key);
}

UserXX UserXXFromContents(std::string_view contents) {
  UserXX user;
  user.Rate = StoredValue(contents, kSettingsSection, kRateKey).value_or(std::string(kDefaultRate));
  return user;
}

UserXX ReadUserXXFrom(const fs::path& path) {
  return UserXXFromContents(ReadFileBytes(path).value_or(std::string()));
}

std::optional<std::string> ContentsWithValue(std::string_view contents, std::string_view section,
                                             std::string_view key, std::string_view value) {
  const IniFileText file = DecodeIniFile(contents);
  // A UTF-16 file is edited only when its text converts back to exactly its own bytes, so that
  // nothing but the value can change; any other is refused rather than half converted.
  if (file.encoding != IniEncoding::Bytes && EncodeIniFile(file.encoding, file.text) != contents) {
    return std::nullopt;
  }
  return EncodeIniFile(file.encoding, SetIniValue(file.text, section, key, value, NativeLineEnd()));
}

std::optional<std::string> ContentsWithRate(std::string_view contents, std::string_view rate) {
  return ContentsWithValue(contents, kSettingsSection, kRateKey, rate);
}

void WriteValueTo(const fs::path& path, std::string_view section, std::string_view key,
                  std::string_view value) {
  WriteValuesTo(path, section, {{std::string(key), std::string(value)}});
}

void WriteValuesTo(const fs::path& path, std::string_view section,
                   const std::vector<std::pair<std::string, std::string>>& values) {
  const auto fail = [&]() { return EIniFileException::UnableToWrite(PathToUtf8(path)); };
  // A line break in a value would split the entry and corrupt the file.
  for (const auto& [key, value] : values) {
    if (value.find_first_of("\r\n") != std::string::npos) throw fail();
  }
  // Only a file that is not there starts empty. One that cannot be inspected or read, for
  // whatever reason, must not be replaced by one holding only the values.
  const ExistingFile existing = ReadExistingFile(path);
  if (existing.state == ExistingFile::State::Unreadable) throw fail();
  std::optional<std::string> updated = existing.bytes;
  for (const auto& [key, value] : values) {
    updated = ContentsWithValue(*updated, section, key, value);
    if (!updated) throw fail();
  }
  if (!ReplaceFileContents(path, *updated)) throw fail();
}

void WriteUserXXTo(const fs::path& path, UserXX user) {
  WriteValueTo(path, kSettingsSection, kRateKey, user.Rate);
}

}  // namespace tapmint
