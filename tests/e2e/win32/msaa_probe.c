/* Reads a window as a screen reader does on Windows, through the system's accessibility:
 *   msaa_probe msaa HWND   MSAA: the window's own object and its client area, then each child's
 *                          client object in z-order, one line each: "window|client|child <hwnd>
 *                          <role> | <name> | <value> | <default action>"
 *   msaa_probe uia HWND    UI Automation: the elements of the window and of each child, one line
 *                          each: "element <hwnd> <control type> | <name>"; "unavailable <code>" where the
 *                          system has no UI Automation core
 * Roles and control types are numbers; texts are UTF-8, "-" where the object has none. */
#define COBJMACROS
#include <initguid.h>
#include <windows.h>
#include <oleacc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uiautomationclient.h>

/* Spelled out: the IID_IAccessible of MinGW-w64's import libraries links to other bytes, and
 * every call then answers E_NOINTERFACE. */
static const IID kIAccessible = {0x618736e0, 0x3c3d, 0x11cf,
                                 {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

static void PrintBstr(BSTR text) {
  char utf8[8192];
  if (!text || !WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL)) {
    fputs("-", stdout);
  } else {
    fputs(utf8, stdout);
  }
  SysFreeString(text);
}

static void PrintObject(const char* kind, HWND window, LONG object) {
  IAccessible* accessible = NULL;
  HRESULT hr = AccessibleObjectFromWindow(window, (DWORD)object, &kIAccessible,
                                          (void**)&accessible);
  if (FAILED(hr) || !accessible) {
    printf("%s %p none %08lx\n", kind, (void*)window, (unsigned long)hr);
    return;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  VARIANT role;
  VariantInit(&role);
  long roleNumber = 0;
  if (SUCCEEDED(IAccessible_get_accRole(accessible, self, &role)) && role.vt == VT_I4) {
    roleNumber = role.lVal;
  }
  printf("%s %p %ld | ", kind, (void*)window, roleNumber);
  BSTR text = NULL;
  if (FAILED(IAccessible_get_accName(accessible, self, &text))) text = NULL;
  PrintBstr(text);
  fputs(" | ", stdout);
  text = NULL;
  if (FAILED(IAccessible_get_accValue(accessible, self, &text))) text = NULL;
  PrintBstr(text);
  fputs(" | ", stdout);
  text = NULL;
  if (FAILED(IAccessible_get_accDefaultAction(accessible, self, &text))) text = NULL;
  PrintBstr(text);
  fputs("\n", stdout);
  IAccessible_Release(accessible);
}

static BOOL CALLBACK PrintChild(HWND child, LPARAM unused) {
  (void)unused;
  PrintObject("child", child, OBJID_CLIENT);
  return TRUE;
}

/* UI Automation's node API, looked up at run time: MinGW-w64's headers and libraries lack it. */
typedef void* UiaNode;
typedef HRESULT(WINAPI* NodeFromHandle)(HWND, UiaNode*);
typedef HRESULT(WINAPI* GetPropertyValue)(UiaNode, int, VARIANT*);
typedef BOOL(WINAPI* NodeRelease)(UiaNode);
static NodeFromHandle nodeFromHandle;
static GetPropertyValue getPropertyValue;
static NodeRelease nodeRelease;

static void PrintElement(HWND window) {
  UiaNode node = NULL;
  HRESULT hr = nodeFromHandle(window, &node);
  if (FAILED(hr) || !node) {
    printf("element %p none %08lx\n", (void*)window, (unsigned long)hr);
    return;
  }
  VARIANT type;
  VariantInit(&type);
  long typeNumber = 0;
  if (SUCCEEDED(getPropertyValue(node, UIA_ControlTypePropertyId, &type)) && type.vt == VT_I4) {
    typeNumber = type.lVal;
  }
  printf("element %p %ld | ", (void*)window, typeNumber);
  VARIANT name;
  VariantInit(&name);
  if (SUCCEEDED(getPropertyValue(node, UIA_NamePropertyId, &name)) && name.vt == VT_BSTR) {
    PrintBstr(name.bstrVal);
  } else {
    PrintBstr(NULL);
    VariantClear(&name);
  }
  fputs("\n", stdout);
  nodeRelease(node);
}

static BOOL CALLBACK PrintChildElement(HWND child, LPARAM unused) {
  (void)unused;
  PrintElement(child);
  return TRUE;
}

static int ReadUia(HWND window) {
  HMODULE core = LoadLibraryW(L"uiautomationcore.dll");
  if (core) {
    nodeFromHandle = (NodeFromHandle)(void*)GetProcAddress(core, "UiaNodeFromHandle");
    getPropertyValue = (GetPropertyValue)(void*)GetProcAddress(core, "UiaGetPropertyValue");
    nodeRelease = (NodeRelease)(void*)GetProcAddress(core, "UiaNodeRelease");
  }
  if (!nodeFromHandle || !getPropertyValue || !nodeRelease) {
    printf("unavailable %08lx\n", (unsigned long)GetLastError());
    return 0;
  }
  PrintElement(window);
  EnumChildWindows(window, PrintChildElement, 0);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: msaa_probe msaa|uia HWND\n", stderr);
    return 2;
  }
  HWND window = (HWND)(INT_PTR)strtoull(argv[2], NULL, 16);
  CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  int status = 0;
  if (strcmp(argv[1], "msaa") == 0) {
    PrintObject("window", window, OBJID_WINDOW);
    PrintObject("client", window, OBJID_CLIENT);
    EnumChildWindows(window, PrintChild, 0);
  } else if (strcmp(argv[1], "uia") == 0) {
    status = ReadUia(window);
  } else {
    status = 2;
  }
  fflush(stdout);
  CoUninitialize();
  return status;
}
