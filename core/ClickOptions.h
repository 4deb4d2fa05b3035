#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/KeyVocabulary.h"
#include "core/Types.h"

namespace tapmint {

enum class MouseButton { Left, Right, Middle };

inline constexpr KeyCombo kDefaultStartKey{kModCtrl, 0x7A};  // Ctrl+F11
inline constexpr KeyCombo kDefaultStopKey{kModCtrl, 0x7B};   // Ctrl+F12

inline constexpr std::uint32_t kMaxStopAfter = 1000000;
inline constexpr int kMaxVariation = 50;
inline constexpr std::uint32_t kMaxInterval = 86400000;       // a day, in ms
inline constexpr std::uint32_t kMaxPressTime = 10000;         // ms
inline constexpr std::uint32_t kMaxStopAfterSeconds = 86400;  // a day
inline constexpr std::uint32_t kMaxStartDelay = 3600000;      // an hour, in ms
inline constexpr std::size_t kMaxPoints = 100;
inline constexpr std::uint32_t kMaxStopOnMove = 1000;  // pixels
inline constexpr std::uint32_t kMaxRadius = 500;       // pixels
// The time from the start key to the first click when the user sets none.
inline constexpr std::uint32_t kDefaultStartDelay = 200;
// No drawn period is shorter than the shortest period of the slider's range.
inline constexpr std::int32_t kShortestPeriod = 10;

// What a user may choose beyond the rate. The defaults are the program's behaviour without options:
// one left click per tick at the pointer, at an even period, until the stop key.
struct ClickOptions {
  MouseButton button = MouseButton::Left;
  bool doubleClick = false;
  std::uint32_t stopAfter = 0;  // 0: until stopped
  int variation = 0;            // per cent of the period, either way
  KeyCombo startKey = kDefaultStartKey;
  KeyCombo stopKey = kDefaultStopKey;
  // Empty: wherever the pointer stands. Otherwise each tick clicks the next point, in turn, from
  // the first again after the last; each run starts at the first.
  std::vector<TPoint> points;
  bool holdToClick = false;            // a run lasts while the start key is held down
  std::uint32_t interval = 0;          // ms from one click to the next; 0: the slider's rate
  std::uint32_t pressTime = 0;         // ms each press is held; 0: released at once
  std::uint32_t stopAfterSeconds = 0;  // 0: no limit
  std::uint32_t startDelay = kDefaultStartDelay;  // ms from the start key to the first click
  std::optional<KeyCombo> key;  // a keyboard key that each tick presses instead of the button
  // The run stops when the user moves the pointer this many pixels from where the run found it;
  // 0: never.
  std::uint32_t stopOnMove = 0;
  // Each click lands at a random point at most this many pixels from its point (or from the
  // pointer), uniformly over the disc; 0: on the point itself.
  std::uint32_t radius = 0;
  friend bool operator==(const ClickOptions&, const ClickOptions&) = default;
};

// One key both starts and stops a run.
inline bool Toggles(const ClickOptions& options) {
  return options.startKey == options.stopKey;
}

// A key to press that is the start or the stop key: its own press would start or stop Tapmint.
inline bool KeyClashes(const ClickOptions& options) {
  return options.key && (*options.key == options.startKey || *options.key == options.stopKey);
}

// What one tick asks the platform to click.
struct ClickRequest {
  MouseButton button = MouseButton::Left;
  int clicks = 1;               // 1, or 2 for a double click
  std::optional<TPoint> point;  // none: wherever the pointer stands
  std::optional<KeyCombo> key;  // a key pressed instead of the button, into the focused program
  // The modifiers (kMod*) that the keyboard holds down already, the user's: pressed and let go by
  // no one but the user.
  std::uint32_t heldModifiers = 0;
  friend bool operator==(const ClickRequest&, const ClickRequest&) = default;
};

// The values as the settings file writes them, and their readers. A reader takes what a user may
// type by hand (any letter case, blanks around the parts) and returns nothing for anything else.
std::string ButtonText(MouseButton button);
std::optional<MouseButton> ParseButton(std::string_view text);
std::optional<bool> ParseFlag(std::string_view text);
std::optional<std::uint32_t> ParseStopAfter(std::string_view text);
std::optional<int> ParseVariation(std::string_view text);
// A whole number from 0 to `max`, in plain decimal digits.
std::optional<std::uint32_t> ParseWhole(std::string_view text, std::uint32_t max);
// "X,Y" in screen pixels into `point`, or an empty text for no point (the pointer); false, with
// `point` untouched, for anything else.
bool ParsePoint(std::string_view text, std::optional<TPoint>& point);
std::string PointText(const std::optional<TPoint>& point);
// "X,Y;X,Y;..." of 1 to kMaxPoints points, or an empty text for none (the pointer); nothing for
// anything else. A ";" at the end is allowed, as people leave one.
std::optional<std::vector<TPoint>> ParsePoints(std::string_view text);
std::string PointsText(const std::vector<TPoint>& points);

// The clicks of one tick: a double click is two, or one where it would pass the run's limit. `turn`
// counts the run's ticks from 0 and picks the point.
ClickRequest RequestFor(const ClickOptions& options, std::uint32_t clicksLeft, std::size_t turn);

// Whether the pointer has gone `limit` pixels or more from `from` (0: no limit).
bool MovedAway(TPoint from, TPoint to, std::uint32_t limit);

// Draws each period of a run uniformly within `variation` per cent either way of the rate's
// period, in whole milliseconds. The spread is narrowed where its lower end would fall under
// kShortestPeriod, symmetrically, so that the mean period, and with it the mean rate, stays the
// rate's: at 100 clicks a second there is no room left, and the period stays even.
class PeriodSpread {
 public:
  PeriodSpread();  // seeded from the system's entropy
  explicit PeriodSpread(std::uint32_t seed) : engine_(seed) {}
  // The largest distance from `period` that a draw may take.
  static std::int32_t Reach(std::int32_t period, int variation);
  // A period for the next countdown: `period` itself without variation, or for a period that is
  // not positive (those keep the timer's own reading of them).
  std::int32_t Draw(std::int32_t period, int variation);

 private:
  std::mt19937 engine_;
};

}  // namespace tapmint
