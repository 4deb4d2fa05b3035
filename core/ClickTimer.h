#pragma once

#include <cstdint>

namespace tapmint {

// A platform's one-shot-or-repeating countdown that delivers its expiry as a tick on the GUI
// thread.
class TimerBackend {
 public:
  virtual ~TimerBackend() = default;
  // Starts a countdown of `milliseconds` (never 0) from now, repeating until Disarm(); a countdown
  // in progress is replaced, and a tick of it that is queued but not yet handled is dropped.
  // Returns false when the system grants no timer; nothing is armed then.
  virtual bool Arm(std::uint32_t milliseconds) = 0;
  // Cancels any countdown in progress. A tick already queued but not yet handled is dropped too.
  virtual void Disarm() = 0;
};

// The click timer. Its `Interval` in milliseconds is the only thing the program changes on it,
// and the click run relies on exactly these rules:
//  - setting the value it already holds changes nothing, a countdown in progress runs on;
//  - a different non-zero value cancels the countdown and starts a new one from the moment of
//    setting;
//  - 0 cancels the countdown.
// When the system grants no timer, SetInterval throws EOutOfResources and keeps the new value
// without a countdown, so setting that same value again arms nothing.
class CountdownTimer {
 public:
  explicit CountdownTimer(TimerBackend& backend) : backend_(backend) {}
  ~CountdownTimer();
  CountdownTimer(const CountdownTimer&) = delete;
  CountdownTimer& operator=(const CountdownTimer&) = delete;

  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t milliseconds);
  // Whether a countdown runs: false when disarmed and when the system refused the arming.
  bool Counting() const { return counting_; }

 private:
  TimerBackend& backend_;
  std::uint32_t interval_ = 0;
  bool counting_ = false;
};

}  // namespace tapmint
