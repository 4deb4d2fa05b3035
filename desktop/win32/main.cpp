#include <windows.h>

#include "desktop/Startup.h"
#include "desktop/win32/ScopedWin.h"
#include "desktop/win32/Win32Platform.h"

#ifndef PROCESS_POWER_THROTTLING_CURRENT_VERSION
#define PROCESS_POWER_THROTTLING_CURRENT_VERSION 1
#endif
#ifndef PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION
#define PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION 0x4
#endif

namespace {

using tapmint::win32::ScopedModule;

// Windows' default timer tick is about 15.6 ms, and SetTimer rounds every countdown up to whole
// ticks: left alone, a run could not click faster than about 64 times a second, whatever the
// slider says. While Tapmint runs it asks for 1 ms ticks. Windows 11 ignores that request for a
// process whose windows are hidden or covered unless the process opts out of that throttling, and
// an auto-clicker's window is usually covered by the application it clicks into. Both calls are
// looked up at run time and skipped where the system lacks them.
class TimerResolution {
 public:
  TimerResolution() {
    // winmm is no known system DLL: load it from System32 only, never from beside the program.
    winmm_.reset(LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (winmm_) {
      begin_ = reinterpret_cast<TimePeriod>(
          reinterpret_cast<void*>(GetProcAddress(winmm_.get(), "timeBeginPeriod")));
      end_ = reinterpret_cast<TimePeriod>(
          reinterpret_cast<void*>(GetProcAddress(winmm_.get(), "timeEndPeriod")));
      active_ = begin_ && end_ && begin_(1) == 0;
    }
    using SetInformation = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
    const auto setInformation = reinterpret_cast<SetInformation>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetProcessInformation")));
    if (setInformation) {
      PROCESS_POWER_THROTTLING_STATE state{};
      state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
      state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
      state.StateMask = 0;  // never ignore this process's timer resolution
      setInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
    }
  }
  ~TimerResolution() {
    if (active_) end_(1);
  }
  TimerResolution(const TimerResolution&) = delete;
  TimerResolution& operator=(const TimerResolution&) = delete;

 private:
  using TimePeriod = UINT(WINAPI*)(UINT);
  ScopedModule winmm_;
  TimePeriod begin_ = nullptr;
  TimePeriod end_ = nullptr;
  bool active_ = false;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // A portable program is often run from a downloads folder: no DLL there may ever be loaded.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  TimerResolution timerResolution;
  tapmint::win32::Win32Platform platform(instance);
  return tapmint::WinMain(platform);
}
