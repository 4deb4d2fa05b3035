#pragma once

#include <chrono>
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
  // One countdown that ends at `deadline` on the steady clock, or at once when that has passed,
  // and does not repeat; it replaces any in progress, as Arm does. Returns false when the system
  // grants no timer; nothing is armed then.
  virtual bool ArmAt(std::chrono::steady_clock::time_point deadline) = 0;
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
  // A single countdown to `deadline`, for a run that keeps its own schedule: it replaces any
  // countdown, and the Interval reads 0 meanwhile. Throws EOutOfResources as SetInterval does.
  void SetDeadline(std::chrono::steady_clock::time_point deadline);
  // Whether a countdown runs: false when disarmed and when the system refused the arming.
  bool Counting() const { return counting_; }

 private:
  TimerBackend& backend_;
  std::uint32_t interval_ = 0;
  bool counting_ = false;
  bool toDeadline_ = false;  // the countdown runs to a deadline, not by the Interval
};

}  // namespace tapmint
