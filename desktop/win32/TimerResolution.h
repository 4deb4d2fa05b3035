#pragma once

#include <windows.h>

#include "desktop/win32/ScopedWin.h"

namespace tapmint::win32 {

// Windows' default timer tick is about 15.6 ms, and SetTimer rounds every countdown up to whole
// ticks: left alone, a run could not click faster than about 64 times a second, whatever the
// slider says. During a run Tapmint asks for 1 ms ticks with timeBeginPeriod. Before Windows 10
// 2004 that request speeds up the whole system's clock, and it blocks power saving, so it is held
// only while a run's countdown is pending and given back as soon as the run ends. winmm is looked
// up at run time and the request skipped where it is missing.
class FineTimerResolution {
 public:
  FineTimerResolution() = default;
  ~FineTimerResolution() { Hold(false); }
  FineTimerResolution(const FineTimerResolution&) = delete;
  FineTimerResolution& operator=(const FineTimerResolution&) = delete;

  // Asks for 1 ms ticks or gives them back; repeated requests of the same kind change nothing,
  // so every timeBeginPeriod has exactly one timeEndPeriod.
  void Hold(bool fine) noexcept;
  bool Held() const { return held_; }

 private:
  using TimePeriod = UINT(WINAPI*)(UINT);
  bool Load() noexcept;

  ScopedModule winmm_;
  TimePeriod begin_ = nullptr;
  TimePeriod end_ = nullptr;
  bool loaded_ = false;
  bool held_ = false;
};

// Windows 11 ignores a process's timer resolution while its windows are hidden or covered, and an
// auto-clicker's window is usually covered by the application it clicks into: opt out of that
// throttling once, at start. Skipped where the system lacks SetProcessInformation.
void KeepTimerResolutionWhenHidden() noexcept;

}  // namespace tapmint::win32
