/* A Wine window that records every press and release of a button it receives, one line each on
 * standard output: "press|release <button> <seconds> <x> <y> <event time>", the button numbered
 * as X numbers it (1 left, 2 middle, 3 right), timed with the performance counter. It prints
 * "ready <seconds>" once it is shown, so that a reader can relate the counter to its own clock.
 * Usage: click_target X Y WIDTH HEIGHT */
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
