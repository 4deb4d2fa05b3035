/* Holds a file open without sharing it, as a virus scanner or a sync client does for moments,
 * and clicks a button of another program while it holds it:
 *   hold_file PATH MILLISECONDS BUTTON_HWND     (the window handle in hex)
 * Prints "held" once the file is open, "released" once it is closed again; ends with 1 when the
 * file could not be opened. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    fputs("usage: hold_file PATH MILLISECONDS BUTTON_HWND\n", stderr);
    return 2;
  }
  HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "cannot open: error %lu\n", GetLastError());
    return 1;
  }
  puts("held");
  fflush(stdout);
  HWND button = (HWND)(ULONG_PTR)wcstoull(argv[3], NULL, 16); /* as the inspector lists it */
  PostMessageW(button, BM_CLICK, 0, 0);
  Sleep((DWORD)wcstoul(argv[2], NULL, 10));
  CloseHandle(file);
  puts("released");
  fflush(stdout);
  return 0;
}
