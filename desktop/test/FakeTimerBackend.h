#pragma once

#include <algorithm>
#include <chrono>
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
  // The virtual clock counts milliseconds from the steady clock's epoch; a deadline between two
  // of them falls on the later one.
  bool ArmAt(std::chrono::steady_clock::time_point deadlineAt) override {
    const auto since = std::chrono::ceil<std::chrono::milliseconds>(deadlineAt.time_since_epoch());
    if (refuseArming) {
      armed = false;
      return false;
    }
    armed = true;
    period = 0;
    deadline = std::max<std::uint64_t>(now, static_cast<std::uint64_t>(since.count()));
    return true;
  }
  void Disarm() override { armed = false; }

  void Advance(std::uint64_t milliseconds) {
    const std::uint64_t until = now + milliseconds;
    while (armed && deadline <= until) {
      now = deadline;
      deadline += period;
      if (period == 0) armed = false;  // a deadline comes once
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
