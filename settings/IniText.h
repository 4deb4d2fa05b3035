#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tapmint {

// Editing of INI text in memory, with the rules of the Windows profile services as far as the
// settings file needs them: section and key names match without regard to ASCII letter case or
// surrounding blanks; lines whose first non-blank is ";" are comments; LF, CRLF and CR all end a
// line; a UTF-8 byte-order mark before the first line is ignored. A section header is "[", the
// name and "]"; a line with "[" but no "]" after it heads no section and belongs to the section
// before it. Only the first section of a name counts, and in it the first entry of a key.
//
// No INI library that we know edits one key while keeping every other byte of the file as it was
// (the ones at hand re-serialise the whole file, dropping comments, spacing and line endings), so
// this small editor is written here.

// The whole text after the first "=" of the key's line, or nothing when the section or the key is
// missing.
std::optional<std::string> FindIniValue(std::string_view content, std::string_view section,
                                        std::string_view key);

// The first section of the name, from its header line up to the next header, or nothing when
// there is none: for reading several keys of one section without going through a whole (possibly
// large) file for each.
std::string_view IniSectionText(std::string_view content, std::string_view section);

// `content` with the key's value replaced by `value`. Only the text after the "=" of the key's line
// changes; a missing key is added after the last non-blank line of its section, a missing section
// at the end. New lines take the file's own line ending, or `newFileLineEnd` when the file has
// none. `value` must hold no line break.
std::string SetIniValue(std::string_view content, std::string_view section, std::string_view key,
                        std::string_view value, std::string_view newFileLineEnd);

// A stored value as the profile services hand it out: one pair of matching double or single quotes
// around it is dropped; white space outside them stays for the trim. A quote on one side only
// stays, and so does a pair with any other character outside it.
std::string UnquoteIniValue(std::string_view value);

// How a settings file's bytes hold its text. UTF-16 files are known by their byte-order mark, as
// the profile services know them; everything else is single-byte or UTF-8 text, taken byte for
// byte.
enum class IniEncoding { Bytes, Utf16LittleEndian, Utf16BigEndian };

struct IniFileText {
  IniEncoding encoding = IniEncoding::Bytes;
  std::string text;  // UTF-8 for UTF-16 files, without the byte-order mark
};

// The encoding of a settings file's bytes, from its byte-order mark.
IniEncoding IniEncodingOf(std::string_view bytes);

// The text of a settings file, for the editor above. A last odd byte of a UTF-16 file is no
// character and is left out; a surrogate without its partner becomes U+FFFD. Such a file does not
// convert back to its own bytes, which is how the writer knows to leave it alone.
IniFileText DecodeIniFile(std::string_view bytes);

// The bytes of a file of `encoding` that holds `text`: a single-byte file's text as it is, a
// UTF-16 little-endian file's UTF-8 text converted, after the byte-order mark. Nothing when the
// text is no valid UTF-8, or for big-endian UTF-16, which is only read: that rare form has no
// writer on Windows' side to check ours against, so such a file is never rewritten.
std::optional<std::string> EncodeIniFile(IniEncoding encoding, std::string_view text);

// The UTF-8 `text` cut to its first `units` UTF-16 code units, the measure of a read from a UTF-16
// file; a character that would not fit whole is left out.
std::string CutToUtf16Units(std::string_view text, std::size_t units);

}  // namespace tapmint
