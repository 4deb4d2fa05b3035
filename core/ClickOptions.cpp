/*
 * Reads click settings from text, writes some of them back, and works out what one tick clicks and
 * how long a countdown lasts. The number readers all end in one strict digit reader, so stray
 * characters or overflow give nothing rather than a partial value, and the list reader takes its
 * entries through the single-point one. A tick's request depends on its arguments alone, so the
 * caller keeps the turn and the clicks left. The one state held between calls is the random engine
 * behind the drawn periods.
 */
#include "core/ClickOptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "core/TextParts.h"

namespace tapmint {

namespace {

// Plain decimal digits only: no sign, no "$" or "0x", since these values are typed by hand.
template <typename Number>
std::optional<Number> Digits(std::string_view text) {
  text = Blankless(text);
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Same, with an optional minus sign, for screen coordinates left of or above the first monitor.
std::optional<std::int32_t> SignedDigits(std::string_view text) {
  text = Blankless(text);
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const auto magnitude = Digits<std::int64_t>(text);
  // The limit is on the magnitude, checked in 64 bits before narrowing, so the range is the same
  // on both sides of zero.
  if (!magnitude || *magnitude > 2147483647) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -*magnitude : *magnitude);
}

}  // namespace

std::string ButtonText(MouseButton button) {
  switch (button) {
    case MouseButton::Right:
      return "Right";
    case MouseButton::Middle:
      return "Middle";
    case MouseButton::Left:
      break;
  }
  return "Left";
}

std::optional<MouseButton> ParseButton(std::string_view text) {
  text = Blankless(text);
  for (const MouseButton button : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
    if (SameLetters(text, ButtonText(button))) return button;
  }
  return std::nullopt;
}

std::optional<bool> ParseFlag(std::string_view text) {
  text = Blankless(text);
  if (text == "0") return false;
  if (text == "1") return true;
  return std::nullopt;
}

std::optional<std::uint32_t> ParseStopAfter(std::string_view text) {
  return ParseWhole(text, kMaxStopAfter);
}

// Compares in 64 bits before narrowing, so 4294967297 is refused instead of wrapping to 1.
std::optional<std::uint32_t> ParseWhole(std::string_view text, std::uint32_t max) {
  const auto value = Digits<std::uint64_t>(text);
  if (!value || *value > max) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<int> ParseVariation(std::string_view text) {
  // "20%" as well as "20": the menu shows the share with its sign.
  text = Blankless(text);
  // Takes off one sign only: "20%%" still holds a "%" and gives nothing, as does "%" alone.
  if (!text.empty() && text.back() == '%') text.remove_suffix(1);
  const auto value = Digits<int>(text);
  if (!value || *value > kMaxVariation) return std::nullopt;
  return *value;
}

bool ParsePoint(std::string_view text, std::optional<TPoint>& point) {
  text = Blankless(text);
  if (text.empty()) {
    point.reset();
    return true;
  }
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const auto x = SignedDigits(text.substr(0, comma));
  // Takes all that follows the first comma, so "1,2,3" fails here on "2,3".
  const auto y = SignedDigits(text.substr(comma + 1));
  if (!x || !y) return false;
  point = TPoint{*x, *y};
  return true;
}

std::string PointText(const std::optional<TPoint>& point) {
  if (!point) return {};
  return std::to_string(point->X) + "," + std::to_string(point->Y);
}

std::optional<std::vector<TPoint>> ParsePoints(std::string_view text) {
  std::vector<TPoint> points;
  text = Blankless(text);
  // Drops a single ";", so "1,2;" is one point and ";" an empty list, while "1,2;;" leaves an
  // empty entry that is refused below.
  if (!text.empty() && text.back() == ';') text.remove_suffix(1);
  if (text.empty()) return points;
  for (;;) {
    const std::size_t semicolon = text.find(';');
    std::optional<TPoint> point;
    // ParsePoint accepts an empty text as no point, hence the second test. Without a semicolon,
    // substr takes the whole rest.
    if (!ParsePoint(text.substr(0, semicolon), point) || !point) return std::nullopt;
    // Tested before adding, so one point beyond kMaxPoints refuses the whole list.
    if (points.size() == kMaxPoints) return std::nullopt;
    points.push_back(*point);
    if (semicolon == std::string_view::npos) return points;
    text.remove_prefix(semicolon + 1);
  }
}

std::string PointsText(const std::vector<TPoint>& points) {
  std::string text;
  for (const TPoint& point : points) {
    if (!text.empty()) text += ';';
    text += PointText(point);
  }
  return text;
}

ClickRequest RequestFor(const ClickOptions& options, std::uint32_t clicksLeft, std::size_t turn) {
  ClickRequest request{options.button, options.doubleClick ? 2 : 1, std::nullopt, options.key};
  if (!options.points.empty() && !options.key) {
    // With 3 points, turns 0, 1, 2, 3 pick indexes 0, 1, 2, 0. The emptiness test above also keeps
    // the modulo from dividing by zero.
    request.point = options.points[turn % options.points.size()];
  }
  // A double click with one click left becomes a single one. A clicksLeft of 0 changes nothing, as
  // it stands for a run without a limit.
  if (clicksLeft == 1) request.clicks = 1;
  return request;
}

bool MovedAway(TPoint from, TPoint to, std::uint32_t limit) {
  if (limit == 0) return false;
  // Doubles, as the difference of two far-apart 32-bit coordinates can overflow. Squares spare the
  // root: a move of 3 and 4 against a limit of 5 gives 25 >= 25, which counts as away.
  const double dx = double(to.X) - double(from.X);
  const double dy = double(to.Y) - double(from.Y);
  return dx * dx + dy * dy >= double(limit) * double(limit);
}

PeriodSpread::PeriodSpread() : engine_(std::random_device{}()) {}

std::int32_t PeriodSpread::Reach(std::int32_t period, int variation) {
  if (period <= kShortestPeriod || variation <= 0) return 0;
  // The product needs 64 bits: a period of 86400000 at 50 per cent passes the 32-bit range before
  // the division. For a period of 15 at 50, wanted is 7 but only 5 remain above kShortestPeriod,
  // so draws run from 10 to 20.
  const std::int32_t wanted = static_cast<std::int32_t>(std::int64_t{period} * variation / 100);
  return std::min(wanted, period - kShortestPeriod);
}

std::int32_t PeriodSpread::Draw(std::int32_t period, int variation) {
  const std::int32_t reach = Reach(period, variation);
  if (reach == 0) return period;
  // Both ends are included: 100 at 20 per cent draws from 80 to 120.
  return std::uniform_int_distribution<std::int32_t>(period - reach, period + reach)(engine_);
}

}  // namespace tapmint
