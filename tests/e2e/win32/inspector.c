/* Looks at other programs' windows from outside, as the tests need it:
 *   inspector list                 every top-level window with its children, one line each
 *   inspector click HWND           a button click (BM_CLICK)
 *   inspector key HWND VK          a key press and release sent to a control
 *   inspector close HWND           asks a window to close (WM_CLOSE)
 *   inspector ok HWND              presses OK on a message box
 *   inspector confirms SLIDER BUTTON N
 *                                  N times: Right on the slider, the button, Left, the button
 * Window lines: "window <hwnd> <pid> <visible> <class> | <text>";
 * child lines:  "child <hwnd> <id> <class> <trackbar position or -> | <text>". Texts are UTF-8. */
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void PrintText(HWND window) {
  WCHAR text[4096];
  char utf8[16384];
  int length = (int)SendMessageTimeoutW(window, WM_GETTEXT, 4096, (LPARAM)text, SMTO_ABORTIFHUNG,
                                        2000, NULL) ? GetWindowTextLengthW(window) : 0;
  text[0] = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, NULL);
  (void)length;
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
  if (bytes <= 0) utf8[0] = 0;
  /* Line breaks inside a text would split the record: show them as \n. */
  for (char* p = utf8; *p; ++p) {
    if (*p == '\n') {
      fputs("\\n", stdout);
    } else if (*p != '\r') {
      fputc(*p, stdout);
    }
  }
  fputc('\n', stdout);
}

static BOOL CALLBACK ListChild(HWND child, LPARAM unused) {
  (void)unused;
  WCHAR className[256];
  char classUtf8[512];
  GetClassNameW(child, className, 256);
  WideCharToMultiByte(CP_UTF8, 0, className, -1, classUtf8, sizeof classUtf8, NULL, NULL);
  printf("child %p %ld %s ", (void*)child, (long)GetDlgCtrlID(child), classUtf8);
  if (_wcsicmp(className, TRACKBAR_CLASSW) == 0) {
    DWORD_PTR position = 0;
    SendMessageTimeoutW(child, TBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &position);
    printf("%ld | ", (long)position);
  } else {
    printf("- | ");
  }
  PrintText(child);
  return TRUE;
}

static BOOL CALLBACK ListWindow(HWND window, LPARAM unused) {
  (void)unused;
  DWORD pid = 0;
  WCHAR className[256];
  char classUtf8[512];
  GetWindowThreadProcessId(window, &pid);
  GetClassNameW(window, className, 256);
  WideCharToMultiByte(CP_UTF8, 0, className, -1, classUtf8, sizeof classUtf8, NULL, NULL);
  printf("window %p %lu %d %s | ", (void*)window, (unsigned long)pid, IsWindowVisible(window) ? 1 : 0,
         classUtf8);
  PrintText(window);
  EnumChildWindows(window, ListChild, 0);
  return TRUE;
}

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "list") == 0) {
    EnumWindows(ListWindow, 0);
    return 0;
  }
  if (argc >= 3) {
    HWND window = (HWND)(INT_PTR)strtoull(argv[2], NULL, 16);
    if (strcmp(argv[1], "click") == 0) return PostMessageW(window, BM_CLICK, 0, 0) ? 0 : 1;
    if (strcmp(argv[1], "close") == 0) return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    if (strcmp(argv[1], "ok") == 0) return PostMessageW(window, WM_COMMAND, IDOK, 0) ? 0 : 1;
    if (strcmp(argv[1], "key") == 0 && argc == 4) {
      WPARAM key = (WPARAM)strtoul(argv[3], NULL, 0);
      PostMessageW(window, WM_KEYDOWN, key, 1);
      PostMessageW(window, WM_KEYUP, key, (LPARAM)0xC0000001u);
      return 0;
    }
    if (strcmp(argv[1], "confirms") == 0 && argc == 5) {
      HWND button = (HWND)(INT_PTR)strtoull(argv[3], NULL, 16);
      const WPARAM keys[2] = {VK_RIGHT, VK_LEFT};
      for (long n = strtol(argv[4], NULL, 10); n > 0; --n) {
        for (int k = 0; k < 2; ++k) {
          PostMessageW(window, WM_KEYDOWN, keys[k], 1);
          PostMessageW(window, WM_KEYUP, keys[k], (LPARAM)0xC0000001u);
          PostMessageW(button, BM_CLICK, 0, 0);
        }
      }
      return 0;
    }
  }
  fprintf(stderr,
          "usage: inspector list | click HWND | key HWND VK | close HWND | ok HWND | "
          "confirms SLIDER BUTTON N\n");
  return 2;
}
