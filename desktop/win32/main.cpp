#include <windows.h>

#include "desktop/Startup.h"
#include "desktop/win32/TimerResolution.h"
#include "desktop/win32/Win32Platform.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // A portable program is often run from a downloads folder: no DLL there may ever be loaded.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  tapmint::win32::KeepTimerResolutionWhenHidden();
  tapmint::win32::Win32Platform platform(instance);
  return tapmint::WinMain(platform);
}
