/*
 * Runs one backend countdown, either repeating by interval or single to a deadline; arming one
 * mode replaces the other.
 */
#include "core/ClickTimer.h"

#include "core/Exceptions.h"

namespace tapmint {

CountdownTimer::~CountdownTimer() {
  if (interval_ != 0 || toDeadline_) backend_.Disarm();
}

void CountdownTimer::SetInterval(std::uint32_t milliseconds) {
  // After SetDeadline the interval reads 0, so without the toDeadline_ test SetInterval(0) would
  // return here and leave the deadline countdown running.
  if (milliseconds == interval_ && !toDeadline_) return;
  toDeadline_ = false;
  interval_ = milliseconds;
  counting_ = false;
  if (milliseconds == 0) {
    backend_.Disarm();
  } else if (!backend_.Arm(milliseconds)) {  // arming replaces the countdown in progress
    throw EOutOfResources::NoTimers();
  } else {
    counting_ = true;
  }
}

}  // namespace tapmint

namespace tapmint {

void CountdownTimer::SetDeadline(std::chrono::steady_clock::time_point deadline) {
  interval_ = 0;
  counting_ = false;
  toDeadline_ = true;
  if (!backend_.ArmAt(deadline)) {
    toDeadline_ = false;
    throw EOutOfResources::NoTimers();
  }
  counting_ = true;
}

}  // namespace tapmint
