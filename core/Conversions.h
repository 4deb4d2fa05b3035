#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tapmint {

// Reads a signed 32-bit integer. Accepts leading blanks (code 32 only), one sign, and either
// decimal digits or hexadecimal digits after "$", "x", "X", "0x" or "0X"; hexadecimal values are
// taken as 32 unsigned bits read as signed. Anything else throws EConvertError carrying the whole
// text unchanged. Stored settings files rely on every one of these forms, so the rules are exact.
std::int32_t StrToInt(std::string_view text);

// Plain signed decimal: no leading zeros, no grouping.
std::string IntToStr(std::int32_t value);

// Milliseconds between clicks for `rate` clicks per second: 1000 / rate, truncated toward zero.
// `rate` must not be 0; callers test for it and raise EDivByZero themselves.
std::int32_t RatePeriod(std::int32_t rate);

}  // namespace tapmint
