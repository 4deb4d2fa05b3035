#pragma once

#include <chrono>
#include <optional>

namespace tapmint {

// Decides when the title that the window logic keeps goes on screen. Every title change costs
// the window manager (or the desktop's compositor) a redraw of the window's frame, and no one
// sees more than one title per display frame: at rate 100 a title shown at every tick made the
// window manager spend more CPU than the clicks themselves. So during a run a new title is shown
// only once the one on screen is a frame old, and otherwise held; the run's next tick (at most
// 14 ms later at the rates above one per frame) shows it. Once no countdown of the click timer
// is pending, no tick follows, and a held title is shown at once: the count on screen is exact
// whenever no run is going. This rides on the click timer's own ticks: no timer of its own.
class TitlePacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kFrame = std::chrono::milliseconds(16);

  // The window logic's title changed; it is held until Due() says to show it.
  void Changed() { held_ = true; }
  // Whether the held title is to be shown now; if so it counts as shown at `now`. `ticking`: a
  // countdown of the click timer is pending, so another tick will come.
  bool Due(bool ticking, Clock::time_point now) {
    if (!held_) return false;
    if (ticking && shown_ && now - *shown_ < kFrame) return false;
    held_ = false;
    shown_ = now;
    return true;
  }
  bool Held() const { return held_; }

 private:
  bool held_ = false;
  // When a title was last shown; none yet at first.
  std::optional<Clock::time_point> shown_;
};

}  // namespace tapmint
