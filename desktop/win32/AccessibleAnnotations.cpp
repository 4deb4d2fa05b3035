/*
 * Attaches replacement text to window handles through oleacc's annotation service, which the
 * constructor obtains from COM and the destructor gives back. Each control that takes an
 * annotation is remembered once, so that ClearAll can remove the overrides by handle. Construction
 * and destruction belong on the same thread, because COM counts its initialisation per thread.
 */
#include "desktop/win32/AccessibleAnnotations.h"

// The GUIDs are defined here from the header's values rather than taken from an import library:
// MinGW-w64's libraries are not to be trusted with oleacc's identifiers.
#include <initguid.h>
#include <objbase.h>
#include <oleacc.h>

#include <algorithm>

namespace tapmint::win32 {

AccessibleAnnotations::AccessibleAnnotations() {
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  comStarted_ = SUCCEEDED(started);  // S_FALSE too: each success has its CoUninitialize
  // RPC_E_CHANGED_MODE means that the thread already runs COM in another concurrency model: the
  // service can still be created, but there is no initialisation here to balance.
  if (!comStarted_ && started != RPC_E_CHANGED_MODE) return;
  void* services = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IAccPropServices, &services))) {
    services_ = static_cast<IAccPropServices*>(services);
  }
}

AccessibleAnnotations::~AccessibleAnnotations() {
  // The overrides go while the service is still held, and the service before COM does.
  ClearAll();
  if (services_) services_->Release();
  if (comStarted_) CoUninitialize();
}

bool AccessibleAnnotations::Set(HWND control, const GUID& property, const std::wstring& text) {
  if (!services_ || !control) return false;
  if (FAILED(services_->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                       property, text.c_str()))) {
    return false;
  }
  if (std::find(annotated_.begin(), annotated_.end(), control) == annotated_.end()) {
    annotated_.push_back(control);
  }
  return true;
}

bool AccessibleAnnotations::SetValue(HWND control, const std::wstring& value) {
  return Set(control, PROPID_ACC_VALUE, value);
}

void AccessibleAnnotations::ClearAll() {
  if (services_) {
    // Each property that Set is given has to be listed here, or its override would outlive
    // ClearAll.
    const MSAAPROPID properties[] = {PROPID_ACC_VALUE};
    for (HWND control : annotated_) {
      services_->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, properties,
                                static_cast<int>(std::size(properties)));
    }
  }
  annotated_.clear();
}

}  // namespace tapmint::win32
