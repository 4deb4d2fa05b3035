#pragma once

#include <cstdint>
#include <string>

namespace tapmint {

// Identifiers of the two global hot keys: Ctrl+F11 starts a run, Ctrl+F12 stops it.
inline constexpr std::uint32_t StartHotKeyId = 2001;
inline constexpr std::uint32_t StopHotKeyId = 2002;

// A screen position in pixels.
struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// The settings record: the click rate in clicks per second as decimal text. Copies are
// independent; it is passed and returned by value.
struct UserXX {
  std::string Rate;
};

}  // namespace tapmint
