#include "desktop/win32/WindowTimer.h"

namespace tapmint::win32 {

#ifndef TIMERV_NO_COALESCING
#define TIMERV_NO_COALESCING 0xFFFFFFFF
#endif

WindowTimer::WindowTimer()
    : setCoalescableTimer_(reinterpret_cast<SetCoalescable>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetCoalescableTimer")))) {}

bool WindowTimer::Arm(std::uint32_t milliseconds) {
  DropDeadline();
  // Windows may stretch a timer's countdown to fire it together with others and save wake-ups;
  // a click timer that promises a rate must not be stretched. Both calls replace the timer of the
  // same identifier and take the value as it is; the system clamps what lies beyond its range.
  const UINT_PTR made =
      !window_ ? 0
      : setCoalescableTimer_
          ? setCoalescableTimer_(window_, kTimerId, milliseconds, nullptr, TIMERV_NO_COALESCING)
          : SetTimer(window_, kTimerId, milliseconds, nullptr);
  armed_ = made != 0;
  if (!armed_ && window_) KillTimer(window_, kTimerId);
  return armed_;
}

WindowTimer::~WindowTimer() {
  DropDeadline();
}

bool WindowTimer::ArmAt(std::chrono::steady_clock::time_point deadline) {
  // A window timer counts whole milliseconds from 10 on; a run of 1 ms or 5 ms needs finer
  // countdowns. A timer of the system's timer queue fires on a thread of the system's to the
  // timer resolution (1 ms while a run holds it) and posts the tick, which also reaches the
  // window through the loops of menus and boxes.
  if (window_) KillTimer(window_, kTimerId);
  DropDeadline();
  armed_ = false;
  if (!window_) return false;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  const DWORD due = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
  ++deadlineNumber_;
  if (!CreateTimerQueueTimer(&deadlineTimer_, nullptr, &WindowTimer::DeadlineDue, this, due, 0,
                             WT_EXECUTEINTIMERTHREAD | WT_EXECUTEONLYONCE)) {
    deadlineTimer_ = nullptr;
    return false;
  }
  armed_ = true;
  return true;
}

void CALLBACK WindowTimer::DeadlineDue(PVOID self, BOOLEAN) {
  // On the timer thread: only the message goes from here. The number was set before the timer
  // was made, and the GUI thread waits for this call to end before it changes either.
  const auto* timer = static_cast<const WindowTimer*>(self);
  PostMessageW(timer->window_, kDeadlineMessage, timer->deadlineNumber_, 0);
}

void WindowTimer::DropDeadline() {
  if (!deadlineTimer_) return;
  // Waits for a call in progress to end, so that none touches this timer afterwards.
  DeleteTimerQueueTimer(nullptr, deadlineTimer_, INVALID_HANDLE_VALUE);
  deadlineTimer_ = nullptr;
}

bool WindowTimer::TakeDeadline(WPARAM which) {
  if (!armed_ || !deadlineTimer_ || which != deadlineNumber_) return false;
  armed_ = false;  // a deadline comes once
  return true;
}

void WindowTimer::Disarm() {
  armed_ = false;
  DropDeadline();
  if (window_) KillTimer(window_, kTimerId);
}

}  // namespace tapmint::win32
