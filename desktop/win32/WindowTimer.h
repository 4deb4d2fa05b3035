#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>

#include "core/ClickTimer.h"

namespace tapmint::win32 {

// The click timer on the main window, timer identifier 1: SetCoalescableTimer without
// coalescing where the system has it, SetTimer elsewhere.
class WindowTimer : public TimerBackend {
 public:
  static constexpr UINT_PTR kTimerId = 1;
  WindowTimer();
  void Attach(HWND window) {
    DropDeadline();
    window_ = window;
  }
  ~WindowTimer();
  bool Arm(std::uint32_t milliseconds) override;
  bool ArmAt(std::chrono::steady_clock::time_point deadline) override;
  void Disarm() override;
  // A WM_TIMER that was already on its way when the timer was killed is no tick.
  bool Armed() const { return armed_; }
  // The message a deadline posts, its WParam naming the deadline; only the latest one is a tick.
  static constexpr UINT kDeadlineMessage = WM_APP + 0x10;
  bool TakeDeadline(WPARAM which);

 private:
  using SetCoalescable = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC, ULONG);
  static void CALLBACK DeadlineDue(PVOID self, BOOLEAN);
  void DropDeadline();
  HWND window_ = nullptr;
  bool armed_ = false;
  HANDLE deadlineTimer_ = nullptr;
  WPARAM deadlineNumber_ = 0;
  SetCoalescable setCoalescableTimer_ = nullptr;
};

}  // namespace tapmint::win32
