#include "settings/IniText.h"

#include <algorithm>
#include <vector>

namespace tapmint {
namespace {

struct Line {
  std::size_t begin = 0;  // first byte of the line
  std::size_t end = 0;    // one past its last byte before the line ending
  std::size_t next = 0;   // first byte of the following line
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The line that starts at `pos`. Lines are walked one at a time rather than listed first, so
// that a file of millions of short lines costs no memory beyond its own bytes.
Line LineAt(std::string_view content, std::size_t pos) {
  Line line;
  line.begin = pos;
  std::size_t i = pos;
  while (i < content.size() && content[i] != '\n' && content[i] != '\r') ++i;
  line.end = i;
  if (i < content.size()) {
    i += (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ? 2 : 1;
  }
  line.next = i;
  return line;
}

std::size_t FirstLine(std::string_view content) {
  return content.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

std::string_view TextOf(std::string_view content, const Line& line) {
  return content.substr(line.begin, line.end - line.begin);
}

// The name of a section header line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty() || text.front() != '[') return std::nullopt;
  text.remove_prefix(1);
  const auto close = text.find(']');
  // The profile services take "[Name" without its "]" for an ordinary line, so must we: else a
  // hand-edited file would give a value that every other reader of it misses.
  if (close == std::string_view::npos) return std::nullopt;
  return TrimBlanks(text.substr(0, close));
}

struct Location {
  bool inSection = false;   // the section's header was found
  Line sectionLastContent;  // its header or its last non-blank line
  std::optional<Line> keyLine;
  std::size_t valueBegin = 0;  // byte offset just after the key's "="
};

Location Locate(std::string_view content, std::string_view section, std::string_view key) {
  Location where;
  for (std::size_t pos = FirstLine(content); pos < content.size();) {
    const Line line = LineAt(content, pos);
    pos = line.next;
    const std::string_view text = TextOf(content, line);
    if (auto name = SectionName(text)) {
      if (where.inSection) break;  // the section ends where the next one begins
      if (EqualsIgnoringCase(*name, section)) {
        where.inSection = true;
        where.sectionLastContent = line;
      }
      continue;
    }
    if (!where.inSection) continue;
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty()) continue;
    where.sectionLastContent = line;
    if (trimmed.front() == ';') continue;
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (EqualsIgnoringCase(TrimBlanks(text.substr(0, equals)), key)) {
      where.keyLine = line;
      where.valueBegin = line.begin + equals + 1;
      break;
    }
  }
  return where;
}

std::string_view LineEndOf(std::string_view content, std::string_view fallback) {
  const auto pos = content.find_first_of("\r\n");
  if (pos == std::string_view::npos) return fallback;
  if (content[pos] == '\n') return "\n";
  return (pos + 1 < content.size() && content[pos + 1] == '\n') ? "\r\n" : "\r";
}

}  // namespace

std::optional<std::string> FindIniValue(std::string_view content, std::string_view section,
                                        std::string_view key) {
  const Location where = Locate(content, section, key);
  if (!where.keyLine) return std::nullopt;
  const Line& line = *where.keyLine;
  return std::string(content.substr(where.valueBegin, line.end - where.valueBegin));
}

std::string_view IniSectionText(std::string_view content, std::string_view section) {
  // Only a line whose first non-blank is "[" can be a header, so the search goes from one "[" to
  // the next rather than line by line: a file of comments is passed over at memchr's speed.
  std::optional<std::size_t> begin;
  for (std::size_t bracket = content.find('['); bracket != std::string_view::npos;
       bracket = content.find('[', bracket + 1)) {
    std::size_t lineBegin = bracket;
    while (lineBegin > 0 && IsBlank(content[lineBegin - 1])) --lineBegin;
    const bool afterBom = lineBegin == kByteOrderMark.size() &&
                          content.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    if (lineBegin > 0 && !afterBom && content[lineBegin - 1] != '\n' &&
        content[lineBegin - 1] != '\r') {
      continue;
    }
    const std::size_t lineEnd = std::min(content.find_first_of("\r\n", bracket), content.size());
    const auto name = SectionName(content.substr(lineBegin, lineEnd - lineBegin));
    if (!name) continue;
    if (begin) return content.substr(*begin, lineBegin - *begin);
    if (EqualsIgnoringCase(*name, section)) begin = lineBegin;
  }
  return begin ? content.substr(*begin) : std::string_view();
}

std::string SetIniValue(std::string_view content, std::string_view section, std::string_view key,
                        std::string_view value, std::string_view newFileLineEnd) {
  const Location where = Locate(content, section, key);
  const std::string_view eol = LineEndOf(content, newFileLineEnd);
  const std::string entry = std::string(key) + "=" + std::string(value);
  std::string result;
  result.reserve(content.size() + entry.size() + section.size() + 8);

  if (where.keyLine) {
    const Line& line = *where.keyLine;
    result.append(content.substr(0, where.valueBegin));
    result.append(value);
    result.append(content.substr(line.end));
  } else if (where.inSection) {
    const Line& last = where.sectionLastContent;
    if (last.next > last.end) {  // the line has its ending: the entry follows it
      result.append(content.substr(0, last.next));
      result.append(entry).append(eol);
      result.append(content.substr(last.next));
    } else {  // the last line of a file without a final line ending
      result.append(content.substr(0, last.end));
      result.append(eol).append(entry);
      result.append(content.substr(last.end));
    }
  } else {
    result.append(content);
    const bool onlyByteOrderMark = content == kByteOrderMark;
    if (!content.empty() && !onlyByteOrderMark && content.back() != '\n' &&
        content.back() != '\r') {
      result.append(eol);
    }
    result.append("[").append(section).append("]").append(eol);
    result.append(entry).append(eol);
  }
  return result;
}

std::string UnquoteIniValue(std::string_view value) {
  // The white space that the profile services look past, Ctrl+Z of old DOS files among it; other
  // control characters before a quote keep it.
  const auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1A'; };
  std::size_t first = 0;
  while (first < value.size() && isBlank(value[first])) ++first;
  std::size_t last = value.size();
  while (last > first && isBlank(value[last - 1])) --last;
  std::string result(value);
  if (last - first < 2) return result;
  const char quote = value[first];
  if ((quote != '"' && quote != '\'') || value[last - 1] != quote) return result;
  result.erase(last - 1, 1);
  result.erase(first, 1);
  return result;
}

// The conversions between UTF-16 and UTF-8 are written here rather than taken from the standard
// library or the system: the standard's converters are deprecated, and the system's (iconv,
// MultiByteToWideChar) differ between the two platforms in what they do with an unpaired
// surrogate, which is exactly what decides whether a file may be written.
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}
bool IsHighSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The character that starts at `pos`, which then moves past it; nothing, with `pos` unchanged,
// when the bytes there are no shortest-form UTF-8 of a Unicode scalar value.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    length = 1;
    c = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (text.size() - pos < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      IsSurrogate(c)) {
    return std::nullopt;
  }
  pos += length;
  return c;
}

constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

}  // namespace

IniEncoding IniEncodingOf(std::string_view bytes) {
  if (bytes.starts_with(kUtf16LittleEndianMark)) return IniEncoding::Utf16LittleEndian;
  if (bytes.starts_with(kUtf16BigEndianMark)) return IniEncoding::Utf16BigEndian;
  return IniEncoding::Bytes;
}

IniFileText DecodeIniFile(std::string_view bytes) {
  IniFileText file;
  file.encoding = IniEncodingOf(bytes);
  if (file.encoding == IniEncoding::Bytes) {
    file.text = std::string(bytes);
    return file;
  }
  const bool little = file.encoding == IniEncoding::Utf16LittleEndian;
  bytes.remove_prefix(2);
  const std::size_t count = bytes.size() / 2;
  const auto unit = [&](std::size_t index) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[2 * index]);
    const auto second = static_cast<unsigned char>(bytes[2 * index + 1]);
    return little ? (first | second << 8) : (first << 8 | second);
  };
  file.text.reserve(bytes.size());
  for (std::size_t index = 0; index < count; ++index) {
    char32_t c = unit(index);
    if (IsHighSurrogate(c) && index + 1 < count && IsLowSurrogate(unit(index + 1))) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(++index) - 0xDC00);
    } else if (IsSurrogate(c)) {
      c = kReplacementCharacter;
    }
    AppendUtf8(file.text, c);
  }
  return file;
}

std::optional<std::string> EncodeIniFile(IniEncoding encoding, std::string_view text) {
  if (encoding == IniEncoding::Bytes) return std::string(text);
  if (encoding != IniEncoding::Utf16LittleEndian) return std::nullopt;
  std::string bytes(kUtf16LittleEndianMark);
  bytes.reserve(2 + 2 * text.size());
  const auto append = [&](char32_t unit) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = NextUtf8(text, pos);
    if (!c) return std::nullopt;
    if (*c < 0x10000) {
      append(*c);
    } else {
      append(0xD800 + ((*c - 0x10000) >> 10));
      append(0xDC00 + ((*c - 0x10000) & 0x3FF));
    }
  }
  return bytes;
}

std::string CutToUtf16Units(std::string_view text, std::size_t units) {
  std::size_t pos = 0;
  std::size_t counted = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const auto c = NextUtf8(text, next);
    if (!c) next = pos + 1;  // a stray byte counts as one unit, as the single-byte cut counts it
    const std::size_t width = (c && *c >= 0x10000) ? 2 : 1;
    if (counted + width > units) break;
    counted += width;
    pos = next;
  }
  return std::string(text.substr(0, pos));
}

}  // namespace tapmint
