#pragma once

#include <chrono>
#include <optional>

namespace tapmint {

// Decides when assistive technology hears that the title changed. During a run the title (the
// count) changes up to once a display frame, and a screen reader's bus carries every event a
// program sends: Qt 6.11's AT-SPI bridge sends two for each change of a window's name. So a change
// is told at once when the last was told at least kInterval ago, and otherwise held and told once
// that interval has passed: a few events a second at most, and the latest title always told
// last, so that a reader that keeps the name it last heard keeps the count on screen. The name
// itself is always read current; this paces the events only.
class AnnouncePacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(250);

  // The title changed at `now`. Zero: tell it now (it counts as told). A longer duration: wait
  // that long, then tell the title of that moment and call WaitOver. None: a wait is on already,
  // and its end tells this title too.
  std::optional<Clock::duration> Changed(Clock::time_point now) {
    if (waiting_) return std::nullopt;
    if (!told_ || now - *told_ >= kInterval) {
      told_ = now;
      return Clock::duration::zero();
    }
    waiting_ = true;
    return *told_ + kInterval - now;
  }
  // The wait that Changed asked for is over, and the title is told at `now`.
  void WaitOver(Clock::time_point now) {
    waiting_ = false;
    told_ = now;
  }

 private:
  std::optional<Clock::time_point> told_;
  bool waiting_ = false;
};

}  // namespace tapmint
