#include "desktop/win32/TimerResolution.h"

#ifndef PROCESS_POWER_THROTTLING_CURRENT_VERSION
#define PROCESS_POWER_THROTTLING_CURRENT_VERSION 1
#endif
#ifndef PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION
#define PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION 0x4
#endif

namespace tapmint::win32 {

bool FineTimerResolution::Load() noexcept {
  if (loaded_) return begin_ && end_;
  loaded_ = true;
  // winmm is no known system DLL: load it from System32 only, never from beside the program.
  winmm_.reset(LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!winmm_) return false;
  begin_ = reinterpret_cast<TimePeriod>(
      reinterpret_cast<void*>(GetProcAddress(winmm_.get(), "timeBeginPeriod")));
  end_ = reinterpret_cast<TimePeriod>(
      reinterpret_cast<void*>(GetProcAddress(winmm_.get(), "timeEndPeriod")));
  return begin_ && end_;
}

void FineTimerResolution::Hold(bool fine) noexcept {
  if (fine == held_) return;
  if (fine) {
    // TIMERR_NOERROR is 0; a refused request is not held, so nothing is given back for it.
    held_ = Load() && begin_(1) == 0;
  } else {
    end_(1);
    held_ = false;
  }
}

void KeepTimerResolutionWhenHidden() noexcept {
  using SetInformation = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
  const auto setInformation = reinterpret_cast<SetInformation>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetProcessInformation")));
  if (!setInformation) return;
  PROCESS_POWER_THROTTLING_STATE state{};
  state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
  state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
  state.StateMask = 0;  // never ignore this process's timer resolution
  setInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
}

}  // namespace tapmint::win32
