#include "desktop/linux/TimerfdBackend.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace tapmint::linux_desktop {

TimerfdBackend::TimerfdBackend(std::function<void()> onExpire) : onExpire_(std::move(onExpire)) {
  fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ >= 0) {
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
  }
}

TimerfdBackend::~TimerfdBackend() {
  notifier_.reset();
  if (fd_ >= 0) close(fd_);
}

bool TimerfdBackend::Arm(std::uint32_t milliseconds) {
  if (fd_ < 0) return false;
  disarmHeld_ = false;  // the new countdown replaces the old one all the same
  itimerspec setting{};
  setting.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
  setting.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  setting.it_interval = setting.it_value;  // repeats until disarmed, like a system timer
  // A new setting also clears expiries not yet read, so no tick of the old countdown follows.
  if (timerfd_settime(fd_, 0, &setting, nullptr) == 0) {
    armedMilliseconds_ = milliseconds;
    return true;
  }
  Disarm();
  return false;
}

bool TimerfdBackend::ArmAt(std::chrono::steady_clock::time_point deadline) {
  if (fd_ < 0) return false;
  disarmHeld_ = false;
  // The steady clock is CLOCK_MONOTONIC, so the deadline is set as it is, to the nanosecond,
  // and a deadline that has passed expires at once. All zeros would disarm: never asked for.
  const auto since = deadline.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  itimerspec setting{};
  setting.it_value.tv_sec = static_cast<time_t>(seconds.count());
  setting.it_value.tv_nsec = static_cast<long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
  if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0) setting.it_value.tv_nsec = 1;
  if (timerfd_settime(fd_, TFD_TIMER_ABSTIME, &setting, nullptr) == 0) {
    armedMilliseconds_ = 0;
    return true;
  }
  Disarm();
  return false;
}

void TimerfdBackend::Disarm() {
  if (fd_ < 0) return;
  armedMilliseconds_ = 0;
  // A tick's handler disarms the timer and, a click later, arms it again, which replaces the
  // countdown anyway. So within a handler the disarm waits for the handler's end, and an arming
  // before then drops it: one system call per tick instead of two.
  if (delivering_) {
    disarmHeld_ = true;
    return;
  }
  Stop();
}

void TimerfdBackend::Stop() {
  disarmHeld_ = false;
  armedMilliseconds_ = 0;
  // Changing the setting also clears expiries not yet read, so no stale tick follows.
  itimerspec off{};
  timerfd_settime(fd_, 0, &off, nullptr);
}

void TimerfdBackend::OnReadable() {
  if (disarmHeld_) {
    // A loop run from within a handler (a box's) met an expiry of the countdown that the handler
    // had disarmed: the expiry is dropped, as the disarm would have dropped it.
    Stop();
    return;
  }
  std::uint64_t expirations = 0;
  if (read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;
  // Ticks that fell due while the loop was busy come as one, as a system timer's do.
  const bool outermost = !delivering_;
  delivering_ = true;
  onExpire_();
  if (!outermost) return;
  delivering_ = false;
  if (disarmHeld_) Stop();
}

}  // namespace tapmint::linux_desktop
