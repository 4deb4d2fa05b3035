#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Types.h"
#include "settings/IniText.h"
#include "settings/SystemPaths.h"

namespace tapmint {

inline constexpr std::string_view kSettingsSection = "UserXX";
inline constexpr std::string_view kRateKey = "TapmintJG";
inline constexpr std::string_view kDefaultRate = "10";
// A stored value is read through a buffer of this size, so at most one character less comes back.
inline constexpr std::size_t kReadBufferSize = 2048;

// `fileName` in the folder of the running executable, built afresh at each call.
std::filesystem::path SettingsFilePath(std::string_view fileName);

// Without its leading and trailing characters of codes 0 to 32; codes 128 and above stay.
std::string Trim(std::string_view text);

// The record that settings file contents hold: the rate without a pair of quotes around it, cut as
// a read cuts it and trimmed, or "10" when the section or the key is missing. A UTF-16 file (by
// its byte-order mark) is read as its text; the rate comes back as UTF-8.
UserXX UserXXFromContents(std::string_view contents);

// The contents of a settings file after the rate is stored: `contents` with the key's value
// replaced or the key added, in the file's own encoding. Nothing when a UTF-16 file would not keep
// its other bytes exactly or cannot hold `rate`; see WriteUserXXTo. `rate` holds no line break.
std::optional<std::string> ContentsWithRate(std::string_view contents, std::string_view rate);

// The same for any key of any section of the file.
std::optional<std::string> ContentsWithValue(std::string_view contents, std::string_view section,
                                             std::string_view key, std::string_view value);

// The value of a key in settings file contents, as a read hands it out (quotes dropped, cut as the
// read buffer cuts it, trimmed); nothing when the section or the key is missing.
std::optional<std::string> StoredValue(std::string_view contents, std::string_view section,
                                       std::string_view key);
// The same in a file's text already decoded (IniFileText), `text` the whole file or a part of it
// that holds the section, `encoding` the file's.
std::optional<std::string> StoredValueIn(std::string_view text, IniEncoding encoding,
                                         std::string_view section, std::string_view key);

// Stores `value` under `key` in `section` of the settings file at `path`, as WriteUserXXTo stores
// the rate, with the same failures.
void WriteValueTo(const std::filesystem::path& path, std::string_view section, std::string_view key,
                  std::string_view value);
// Stores every key and value of `values` in `section` at once: one replacement of the file, which
// holds either all of them or, on a failure, none.
void WriteValuesTo(const std::filesystem::path& path, std::string_view section,
                   const std::vector<std::pair<std::string, std::string>>& values);

// The record stored in the settings file at `path`: the rate, trimmed, or "10" when the file, the
// section or the key is missing. Never fails; an unreadable file counts as missing.
UserXX ReadUserXXFrom(const std::filesystem::path& path);

// Stores `user.Rate` exactly as it stands in the settings file at `path`, creating the file and
// the section as needed and changing nothing else in it; a UTF-16 little-endian file gets the
// value in UTF-16 little-endian. Throws EIniFileException "Unable to write to <path>" when the
// file cannot be written, leaving the old file as it was: among those a UTF-16 file that would not
// keep its other bytes exactly (big-endian, an odd byte count, an unpaired surrogate) and a value
// that a UTF-16 file cannot hold (no valid UTF-8).
void WriteUserXXTo(const std::filesystem::path& path, UserXX user);

}  // namespace tapmint
