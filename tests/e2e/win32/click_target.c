/* A Wine window that records every press and release of a button it receives, one line each on
 * standard output: "press|release <button> <seconds> <x> <y> <event time>", the button numbered
 * as X numbers it (1 left, 2 middle, 3 right), timed with the performance counter. It prints
 * "ready <seconds>" once it is shown, so that a reader can relate the counter to its own clock.
 * The side buttons are buttons 8 and 9, as X numbers them. Every key it receives while it has the
 * focus: "keydown|keyup <virtual key> <seconds> <modifiers>", the modifiers as X's state bits
 * (1 Shift, 4 Ctrl, 8 Alt). Usage: click_target X Y WIDTH HEIGHT */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static double Seconds(void) {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return (double)counter.QuadPart / (double)frequency.QuadPart;
}

/* Where the button acted, in screen pixels, and the system's time stamp of the event, which
 * Windows gives an input event when it is sent rather than when the target gets to it. */
static void Report(const char* kind, int button, HWND window, LPARAM lParam) {
  POINT at = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
  ClientToScreen(window, &at);
  printf("%s %d %.6f %ld %ld %lu\n", kind, button, Seconds(), (long)at.x, (long)at.y,
         (unsigned long)GetMessageTime());
  fflush(stdout);
}

static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      Report("press", 1, window, lParam);
      return 0;
    case WM_LBUTTONUP:
      Report("release", 1, window, lParam);
      return 0;
    case WM_MBUTTONDOWN:
      /* A middle click takes the keyboard's focus too: a popup is not activated by a click of
       * its own, and the keys of a test go to the focused window. */
      SetForegroundWindow(window);
      SetFocus(window);
      Report("press", 2, window, lParam);
      return 0;
    case WM_MBUTTONUP:
      Report("release", 2, window, lParam);
      return 0;
    case WM_RBUTTONDOWN:
      Report("press", 3, window, lParam);
      return 0;
    case WM_RBUTTONUP:
      Report("release", 3, window, lParam);
      return 0;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
      Report(message == WM_XBUTTONDOWN ? "press" : "release",
             GET_XBUTTON_WPARAM(wParam) == XBUTTON2 ? 9 : 8, window, lParam);
      return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      unsigned state = 0;
      if (GetKeyState(VK_SHIFT) & 0x8000) state |= 1;
      if (GetKeyState(VK_CONTROL) & 0x8000) state |= 4;
      if (GetKeyState(VK_MENU) & 0x8000) state |= 8;
      const int down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
      printf("%s %u %.6f %u\n", down ? "keydown" : "keyup", (unsigned)wParam, Seconds(), state);
      fflush(stdout);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: click_target X Y WIDTH HEIGHT\n");
    return 2;
  }
  WNDCLASSW windowClass = {0};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = GetModuleHandleW(NULL);
  windowClass.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
  windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  windowClass.lpszClassName = L"ClickTarget";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, L"ClickTarget", L"click target", WS_POPUP | WS_VISIBLE,
                                atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), NULL,
                                NULL, windowClass.hInstance, NULL);
  UpdateWindow(window);
  printf("ready %.6f\n", Seconds());
  fflush(stdout);
  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
