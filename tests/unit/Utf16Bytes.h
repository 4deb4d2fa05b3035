#pragma once

#include <string>
#include <string_view>

namespace tapmint::test {

// The bytes of a UTF-16 file as an editor saves it, written out unit by unit so that the tests do
// not lean on the converters they check.
inline std::string Utf16LE(std::u16string_view text, bool withMark = true) {
  std::string bytes = withMark ? "\xFF\xFE" : "";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

inline std::string Utf16BE(std::u16string_view text) {
  std::string bytes = "\xFE\xFF";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

}  // namespace tapmint::test
