#include "settings/IniText.h"

#include <vector>

namespace tapmint {
namespace {

struct Line {
  std::size_t begin = 0;    // first byte of the line
  std::size_t end = 0;      // one past its last byte before the line ending
  std::size_t next = 0;     // first byte of the following line
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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

std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  std::size_t pos = content.substr(0, kByteOrderMark.size()) == kByteOrderMark ? 3 : 0;
  while (pos < content.size()) {
    Line line;
    line.begin = pos;
    std::size_t i = pos;
    while (i < content.size() && content[i] != '\n' && content[i] != '\r') ++i;
    line.end = i;
    if (i < content.size()) {
      i += (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ? 2 : 1;
    }
    line.next = i;
    lines.push_back(line);
    pos = i;
  }
  return lines;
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
  return TrimBlanks(close == std::string_view::npos ? text : text.substr(0, close));
}

struct Location {
  std::optional<std::size_t> sectionLine;  // index of the section header
  std::size_t sectionLastContentLine = 0;  // last non-blank line belonging to the section
  std::optional<std::size_t> keyLine;
  std::size_t valueBegin = 0;  // byte offset just after the key's "="
};

Location Locate(std::string_view content, const std::vector<Line>& lines, std::string_view section,
                std::string_view key) {
  Location where;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view text = TextOf(content, lines[index]);
    if (auto name = SectionName(text)) {
      if (where.sectionLine) break;  // the section ends where the next one begins
      if (EqualsIgnoringCase(*name, section)) {
        where.sectionLine = index;
        where.sectionLastContentLine = index;
      }
      continue;
    }
    if (!where.sectionLine) continue;
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty()) continue;
    where.sectionLastContentLine = index;
    if (trimmed.front() == ';') continue;
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (EqualsIgnoringCase(TrimBlanks(text.substr(0, equals)), key)) {
      where.keyLine = index;
      where.valueBegin = lines[index].begin + equals + 1;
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
  const auto lines = SplitLines(content);
  const Location where = Locate(content, lines, section, key);
  if (!where.keyLine) return std::nullopt;
  const Line& line = lines[*where.keyLine];
  return std::string(content.substr(where.valueBegin, line.end - where.valueBegin));
}

std::string SetIniValue(std::string_view content, std::string_view section, std::string_view key,
                        std::string_view value, std::string_view newFileLineEnd) {
  const auto lines = SplitLines(content);
  const Location where = Locate(content, lines, section, key);
  const std::string_view eol = LineEndOf(content, newFileLineEnd);
  const std::string entry = std::string(key) + "=" + std::string(value);
  std::string result;
  result.reserve(content.size() + entry.size() + section.size() + 8);

  if (where.keyLine) {
    const Line& line = lines[*where.keyLine];
    result.append(content.substr(0, where.valueBegin));
    result.append(value);
    result.append(content.substr(line.end));
  } else if (where.sectionLine) {
    const Line& last = lines[where.sectionLastContentLine];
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
    if (!content.empty() && !onlyByteOrderMark && content.back() != '\n' && content.back() != '\r') {
      result.append(eol);
    }
    result.append("[").append(section).append("]").append(eol);
    result.append(entry).append(eol);
  }
  return result;
}

}  // namespace tapmint
