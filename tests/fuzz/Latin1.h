#pragma once

#include <string>
#include <string_view>

// The bytes read as Latin-1 characters, in UTF-8: every byte string is a text that way, so the
// fuzz targets can make a UTF-16 file of any input.
inline std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}
