/* A Wine window that records every left-button press and release it receives, one line each on
 * standard output: "press 1 <seconds>" or "release 1 <seconds>", timed with the performance
 * counter. It prints "ready <seconds>" once it is shown, so that a reader can relate the counter to
 * its own clock. Usage: click_target X Y WIDTH HEIGHT */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static double Seconds(void) {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return (double)counter.QuadPart / (double)frequency.QuadPart;
}

static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      printf("press 1 %.6f\n", Seconds());
      fflush(stdout);
      return 0;
    case WM_LBUTTONUP:
      printf("release 1 %.6f\n", Seconds());
      fflush(stdout);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      printf("press %d %.6f\n", message == WM_RBUTTONDOWN ? 3 : 2, Seconds());
      fflush(stdout);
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
