#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/ClickTimer.h"

namespace tapmint::testing {

// A timer on a virtual clock. Advance() moves the clock and delivers every expiry that falls in
// the span, the way the event loop would: one tick at a time, each handled to its end.
class FakeTimerBackend : public TimerBackend {
 public:
  bool Arm(std::uint32_t milliseconds) override {
    armCalls.push_back(milliseconds);
    if (refuseArming) {
      armed = false;
      return false;
    }
    armed = true;
    period = milliseconds;
    deadline = now + milliseconds;
    return true;
  }
  void Disarm() override { armed = false; }

  void Advance(std::uint64_t milliseconds) {
    const std::uint64_t until = now + milliseconds;
    while (armed && deadline <= until) {
      now = deadline;
      deadline += period;
      if (onExpire) onExpire();
    }
    now = until;
  }

  std::function<void()> onExpire;
  bool refuseArming = false;
  bool armed = false;
  std::uint64_t now = 0;
  std::uint64_t deadline = 0;
  std::uint64_t period = 0;
  std::vector<std::uint32_t> armCalls;
};

}  // namespace tapmint::testing
