#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct IAccPropServices;

namespace tapmint::win32 {

// Values that Windows' accessibility (MSAA, and UI Automation through its MSAA proxy) reads of a
// standard control, where the control's class has nothing right to give: a trackbar's value is
// its bare position, without the unit that the window shows beside it. Dynamic Annotation is
// oleacc's way to override such a property without replacing the control's accessible object. Where
// COM or the annotation service is missing, nothing is annotated and the controls read as Windows
// describes them.
class AccessibleAnnotations {
 public:
  AccessibleAnnotations();
  ~AccessibleAnnotations();
  AccessibleAnnotations(const AccessibleAnnotations&) = delete;
  AccessibleAnnotations& operator=(const AccessibleAnnotations&) = delete;

  // Says whether the annotation service took it.
  bool SetValue(HWND control, const std::wstring& value);
  // Forgets every annotation; called before the annotated windows go.
  void ClearAll();

 private:
  bool Set(HWND control, const GUID& property, const std::wstring& text);

  IAccPropServices* services_ = nullptr;
  bool comStarted_ = false;
  std::vector<HWND> annotated_;
};

}  // namespace tapmint::win32
