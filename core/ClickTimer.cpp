#include "core/ClickTimer.h"

#include "core/Exceptions.h"

namespace tapmint {

CountdownTimer::~CountdownTimer() {
  if (interval_ != 0) backend_.Disarm();
}

void CountdownTimer::SetInterval(std::uint32_t milliseconds) {
  if (milliseconds == interval_) return;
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
