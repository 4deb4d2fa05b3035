#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "core/ClickTimer.h"

namespace tapmint::linux_desktop {

// The click timer over a timerfd on the monotonic clock: a countdown starts the moment it is armed
// and ends to the microsecond, and the event loop wakes for nothing else.
class TimerfdBackend : public TimerBackend {
 public:
  // `onExpire` runs on the GUI thread, once per expiry that the event loop gets to.
  explicit TimerfdBackend(std::function<void()> onExpire);
  ~TimerfdBackend() override;
  TimerfdBackend(const TimerfdBackend&) = delete;
  TimerfdBackend& operator=(const TimerfdBackend&) = delete;

  bool Arm(std::uint32_t milliseconds) override;
  bool ArmAt(std::chrono::steady_clock::time_point deadline) override;
  void Disarm() override;
  // The countdown's length while armed by Arm, else 0.
  std::uint32_t ArmedMilliseconds() const { return armedMilliseconds_; }

 private:
  void OnReadable();
  void Stop();
  int fd_ = -1;
  std::uint32_t armedMilliseconds_ = 0;
  bool delivering_ = false;  // a tick's handler runs
  bool disarmHeld_ = false;  // a handler disarmed, and the timer still runs until it ends
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> onExpire_;
};

}  // namespace tapmint::linux_desktop
