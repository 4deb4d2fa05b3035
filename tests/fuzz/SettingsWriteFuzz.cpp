// Writing a value into any file: reading back gives exactly the value, and every line other than
// the key's stays as it was, byte for byte. A UTF-16 file stays valid UTF-16 after any write, with
// the same rule for its characters, or is refused when it would not keep its bytes. The input's
// first line is the value, the rest the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "settings/IniText.h"
#include "settings/UserSettings.h"
#include "tests/fuzz/Latin1.h"

namespace {

// The lines' texts without their endings, as the editor splits them.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty()) {
    const auto end = text.find_first_of("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
  return lines;
}

// The value reads back exactly, every old line is still there, in order; only the key's line
// changed or one or two were added.
void ExpectOnlyTheValueChanged(std::string_view before, std::string_view after,
                               std::string_view value) {
  const auto read = tapmint::FindIniValue(after, tapmint::kSettingsSection, tapmint::kRateKey);
  if (!read || *read != value) std::abort();
  const auto oldLines = Lines(before);
  const auto newLines = Lines(after);
  if (newLines.size() < oldLines.size() || newLines.size() > oldLines.size() + 2) std::abort();
  std::size_t changed = 0;
  for (std::size_t o = 0, n = 0; o < oldLines.size(); ++o, ++n) {
    while (n < newLines.size() && newLines[n] != oldLines[o] &&
           newLines.size() - n > oldLines.size() - o) {
      ++n;  // a line that the write added
    }
    if (n >= newLines.size()) std::abort();
    if (newLines[n] != oldLines[o]) ++changed;  // the key's own line
  }
  if (changed > 1) std::abort();
}

// Writes into a UTF-16 little-endian file: the result is valid UTF-16 little-endian whose text
// changed as a single-byte file's would; a refusal only where the file would not convert back to
// its own bytes or the value is no UTF-8.
void CheckUtf16Write(std::string_view before, std::string_view value) {
  using tapmint::EncodeIniFile;
  using tapmint::IniEncoding;
  const tapmint::IniFileText old = tapmint::DecodeIniFile(before);
  const bool keepable = EncodeIniFile(IniEncoding::Utf16LittleEndian, old.text) == before &&
                        EncodeIniFile(IniEncoding::Utf16LittleEndian, value).has_value();
  const auto after = tapmint::ContentsWithRate(before, value);
  if (after.has_value() != keepable) std::abort();
  if (!after) return;
  const tapmint::IniFileText written = tapmint::DecodeIniFile(*after);
  if (written.encoding != IniEncoding::Utf16LittleEndian || after->size() % 2 != 0 ||
      EncodeIniFile(IniEncoding::Utf16LittleEndian, written.text) != *after) {
    std::abort();
  }
  ExpectOnlyTheValueChanged(old.text, written.text, value);
}

// The UTF-16 little-endian file of the bytes read as Latin-1 characters.
std::string Latin1ToUtf16File(std::string_view bytes) {
  std::string file = "\xFF\xFE";
  for (const char c : bytes) file.append({c, '\0'});
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\n');
  const std::string_view value = input.substr(0, split);
  if (value.find('\r') != std::string_view::npos) return 0;  // refused before any editing
  const std::string_view before =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  const std::string after =
      tapmint::SetIniValue(before, tapmint::kSettingsSection, tapmint::kRateKey, value, "\r\n");
  ExpectOnlyTheValueChanged(before, after, value);
  if (after.substr(0, 3) == "\xEF\xBB\xBF" && before.substr(0, 3) != "\xEF\xBB\xBF") std::abort();

  // The rest as raw UTF-16 code units, odd bytes and lone surrogates included, and the same
  // characters as a valid UTF-16 file.
  CheckUtf16Write(std::string("\xFF\xFE") + std::string(before), value);
  CheckUtf16Write(Latin1ToUtf16File(before), Latin1ToUtf8(value));
  return 0;
}
