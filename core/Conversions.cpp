#include "core/Conversions.h"

#include <cassert>

#include "core/Exceptions.h"

namespace tapmint {
namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// std::from_chars knows neither the "$" and "x" prefixes nor the signed reading of 32 hexadecimal
// bits that stored values use, so the rules are written out here.
std::int32_t StrToInt(std::string_view text) {
  const auto reject = [&]() { return EConvertError::InvalidInteger(std::string(text)); };
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == n) throw reject();

  bool hex = false;
  if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    hex = true;
    ++i;
  } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == n) throw reject();

  std::uint32_t magnitude = 0;
  if (hex) {
    for (; i < n; ++i) {
      const int digit = HexDigitValue(text[i]);
      if (digit < 0 || magnitude > 0x0FFFFFFFu) throw reject();
      magnitude = (magnitude << 4) | static_cast<std::uint32_t>(digit);
    }
  } else {
    const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
    for (; i < n; ++i) {
      if (text[i] < '0' || text[i] > '9') throw reject();
      const auto digit = static_cast<std::uint32_t>(text[i] - '0');
      if (magnitude > (limit - digit) / 10) throw reject();
      magnitude = magnitude * 10 + digit;
    }
  }
  // Unsigned arithmetic wraps by definition; the conversion to int32_t is modular in C++20.
  return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

std::string IntToStr(std::int32_t value) { return std::to_string(value); }

std::int32_t RatePeriod(std::int32_t rate) {
  assert(rate != 0);
  // 1000 / rate cannot overflow: the dividend is small and positive.
  return 1000 / rate;
}

}  // namespace tapmint
