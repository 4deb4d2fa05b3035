#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tapmint {

// Editing of INI text in memory, with the rules of the Windows profile services as far as the
// settings file needs them: section and key names match without regard to ASCII letter case or
// surrounding blanks; lines whose first non-blank is ";" are comments; LF, CRLF and CR all end a
// line; a UTF-8 byte-order mark before the first line is ignored. Only the first section of a name
// counts, and in it the first entry of a key.
//
// No INI library that we know edits one key while keeping every other byte of the file as it was
// (the ones at hand re-serialise the whole file, dropping comments, spacing and line endings), so
// this small editor is written here.

// The whole text after the first "=" of the key's line, or nothing when the section or the key is
// missing.
std::optional<std::string> FindIniValue(std::string_view content, std::string_view section,
                                        std::string_view key);

// `content` with the key's value replaced by `value`. Only the text after the "=" of the key's line
// changes; a missing key is added after the last non-blank line of its section, a missing section
// at the end. New lines take the file's own line ending, or `newFileLineEnd` when the file has
// none. `value` must hold no line break.
std::string SetIniValue(std::string_view content, std::string_view section, std::string_view key,
                        std::string_view value, std::string_view newFileLineEnd);

}  // namespace tapmint
