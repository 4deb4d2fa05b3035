/* Tells whether this system honours MOD_NOREPEAT: registers Ctrl+F10 with it on a window of its
 * own, prints "ready", counts the WM_HOTKEY messages that come within the given milliseconds and
 * prints their number. A key held down meanwhile gives 1 where the flag is honoured.
 *   norepeat_probe MILLISECONDS */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: norepeat_probe MILLISECONDS\n", stderr);
    return 2;
  }
  HWND window = CreateWindowExW(0, L"STATIC", L"norepeat probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                0, 0, 300, 200, NULL, NULL, GetModuleHandleW(NULL), NULL);
  if (!window || !RegisterHotKey(window, 1, MOD_CONTROL | MOD_NOREPEAT, VK_F10)) {
    fputs("cannot register the hot key\n", stderr);
    return 1;
  }
  SetForegroundWindow(window);
  puts("ready");
  fflush(stdout);
  const ULONGLONG end = GetTickCount64() + strtoul(argv[1], NULL, 10);
  int hotKeys = 0;
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    MsgWaitForMultipleObjects(0, NULL, FALSE, (DWORD)(end - now), QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
      if (message.message == WM_HOTKEY) ++hotKeys;
      DispatchMessageW(&message);
    }
  }
  printf("%d\n", hotKeys);
  return 0;
}
