#include "desktop/win32/Win32Platform.h"

// The common controls' header builds on the types of <windows.h>, which the line above brings.
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Exceptions.h"
#include "desktop/Accessibility.h"
#include "desktop/win32/Text.h"
#include "settings/UserSettings.h"

namespace tapmint::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"TapmintMainWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;
constexpr int kResourceIcon = 1;

}  // namespace

Win32Platform::Win32Platform(HINSTANCE instance) : instance_(instance) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES |
                                                     ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&controls);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Win32Platform::WindowProc;
  windowClass.hInstance = instance_;
  windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(kResourceIcon));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);
  RegisterBoxClass(instance_);
}

Win32Platform::~Win32Platform() {
  DestroyMainWindow();
}

std::filesystem::path Win32Platform::ExecutablePath() {
  return tapmint::ExecutablePath();
}

void Win32Platform::CreateMainWindow(const FormDesign& design, MessageTarget& target) {
  design_ = &design;
  window_ = CreateWindowExW(kWindowExStyle, kWindowClass, Widen(design.caption).c_str(),
                            kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, nullptr, nullptr, instance_, this);
  if (!window_) throw EOutOfResources("Cannot create the main window");
  timer_.Attach(window_);

  // Created in z-order: Tab walks the controls in it as the design numbers them, and Windows
  // names a control without text after the static just before it. The slider also carries its
  // label's text as its own window text, which it never draws: every reader of the window,
  // Wine's included, then names it, whatever it makes of the z-order.
  annotations_ = std::make_unique<AccessibleAnnotations>();
  for (const ControlDesign* control : CreationOrder(design)) {
    const DWORD tabStop = control->tabOrder >= 0 ? WS_TABSTOP : 0;
    const wchar_t* className = WC_STATICW;
    DWORD style = WS_CHILD | WS_VISIBLE | tabStop;
    switch (control->kind) {
      case ControlKind::Label:
        style |= SS_LEFT | SS_NOPREFIX;
        break;
      case ControlKind::TrackBar:
        className = TRACKBAR_CLASSW;
        style |= TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS | TBS_FIXEDLENGTH;
        break;
      case ControlKind::Button:
        className = WC_BUTTONW;
        style |= BS_PUSHBUTTON;
        break;
    }
    HWND child = CreateWindowExW(
        0, className, Widen(AccessibleName(design, control->id)).c_str(), style, 0, 0, 0, 0,
        window_, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(control->id)), instance_, nullptr);
    if (!child) throw EOutOfResources("Cannot create the window's controls");
    controls_[control->id] = child;
    if (control->kind == ControlKind::TrackBar) {
      const TrackBarDesign& slider = design.trackBar;
      SendMessageW(child, TBM_SETRANGE, FALSE, MAKELPARAM(slider.min, slider.max));
      SendMessageW(child, TBM_SETLINESIZE, 0, slider.lineSize);
      SendMessageW(child, TBM_SETPAGESIZE, 0, slider.pageSize);
      SendMessageW(child, TBM_SETTICFREQ, slider.frequency, 0);
      SendMessageW(child, TBM_SETPOS, TRUE, slider.position);
      AnnounceSliderValue(child, slider.position);
    }
  }
  Layout(GetDpiForWindow(window_), nullptr);
  target_ = &target;
}

ScopedFont Win32Platform::FontFor(UINT dpi) const {
  return ScopedFont(CreateFontW(MulDiv(design_->fontHeight, static_cast<int>(dpi), 96), 0, 0, 0,
                                FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                Widen(design_->fontName).c_str()));
}

double Win32Platform::ScaleFor(HDC dc, TEXTMETRICW& metrics) {
  // Every place and size follows the font's real text height over the 13 pixels it has at 96 dpi.
  metrics = TEXTMETRICW{};
  GetTextMetricsW(dc, &metrics);
  return (metrics.tmHeight > 0 ? metrics.tmHeight : 13) / 13.0;
}

SIZE Win32Platform::WindowSizeFor(UINT dpi, double scale) const {
  RECT frame{0, 0, static_cast<int>(std::lround(design_->clientWidth * scale)),
             static_cast<int>(std::lround(design_->clientHeight * scale))};
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, dpi);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

SIZE Win32Platform::WindowSizeFor(UINT dpi) const {
  ScopedFont font = FontFor(dpi);
  ScopedWindowDC dc(window_);
  ScopedSelect selected(dc.get(), font.get());
  TEXTMETRICW metrics;
  return WindowSizeFor(dpi, ScaleFor(dc.get(), metrics));
}

void Win32Platform::Layout(UINT dpi, const RECT* suggested) {
  // The font's height follows the screen's dpi; every place and size then follows the font.
  ScopedFont font = FontFor(dpi);
  ScopedWindowDC dc(window_);
  ScopedSelect selected(dc.get(), font.get());
  TEXTMETRICW metrics;
  const double scale = ScaleFor(dc.get(), metrics);
  const auto scaled = [scale](int value) { return static_cast<int>(std::lround(value * scale)); };

  const SIZE size = WindowSizeFor(dpi, scale);
  const int left = suggested ? suggested->left : 0;
  const int top = suggested ? suggested->top : 0;
  SetWindowPos(window_, nullptr, left, top, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE | (suggested ? 0 : SWP_NOMOVE));

  for (const ControlDesign& control : design_->controls) {
    HWND child = controls_[control.id];
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    int width = scaled(control.width);
    int height = scaled(control.height);
    if (control.autoSize) {
      const SIZE extent = LabelExtent(child, dc.get(), metrics.tmHeight);
      width = extent.cx;
      height = extent.cy;
    }
    if (control.kind == ControlKind::TrackBar) {
      SendMessageW(child, TBM_SETTHUMBLENGTH, scaled(design_->trackBar.thumbLength), 0);
    }
    MoveWindow(child, scaled(control.left), scaled(control.top), width, height, TRUE);
  }
  // Only now that every control draws with the new font may the old one go.
  font_ = std::move(font);
}

SIZE Win32Platform::LabelExtent(HWND label, HDC dc, int textHeight) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(label)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(label, text.data(), static_cast<int>(text.size()))));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  return SIZE{extent.cx, textHeight};
}

void Win32Platform::DestroyMainWindow() {
  target_ = nullptr;
  annotations_.reset();  // before the windows it annotates go
  if (window_) {
    ShowWindow(window_, SW_HIDE);
    DestroyWindow(window_);
  }
  window_ = nullptr;
  controls_.clear();
  timer_.Attach(nullptr);
  resolution_.Hold(false);  // no run outlives its window
}

HWND Win32Platform::Control(ControlId id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

void Win32Platform::SetWindowCaption(const std::string& text) {
  if (window_) SetWindowTextW(window_, Widen(text).c_str());
}

void Win32Platform::SetControlText(ControlId control, const std::string& text) {
  HWND child = Control(control);
  if (!child) return;
  SetWindowTextW(child, Widen(text).c_str());
  // A label that sizes itself to its text keeps doing so: the legend names keys of any length.
  const auto designed = std::find_if(design_->controls.begin(), design_->controls.end(),
                                     [control](const ControlDesign& c) { return c.id == control; });
  if (designed == design_->controls.end() || !designed->autoSize) return;
  ScopedWindowDC dc(window_);
  ScopedSelect selected(dc.get(), font_.get());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc.get(), &metrics);
  const SIZE extent = LabelExtent(child, dc.get(), metrics.tmHeight);
  SetWindowPos(child, nullptr, 0, 0, extent.cx, extent.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Platform::SetTrackBarPosition(int position) {
  // TBM_SETPOS sends no WM_HSCROLL, so no notification comes of it.
  if (HWND slider = Control(ControlId::TrackBar1)) {
    SendMessageW(slider, TBM_SETPOS, TRUE, position);
    AnnounceSliderValue(slider, position);
  }
}

void Win32Platform::AnnounceSliderValue(HWND slider, int position) {
  if (annotations_ && design_)
    annotations_->SetValue(slider, Widen(SliderValueText(*design_, position)));
}

void Win32Platform::RunMessageLoop() {
  if (window_) {
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab between the slider and the button, as in a dialog.
    if (window_ && IsDialogMessageW(window_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32Platform::PostQuit() {
  PostQuitMessage(0);
}

void Win32Platform::Deliver(std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam) {
  if (!target_) return;
  TMessage message{msg, wParam, lParam, 0};
  target_->Deliver(message);
}

LRESULT CALLBACK Win32Platform::WindowProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<Win32Platform*>(create->lpCreateParams)->window_ = window;
  }
  auto* self = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && self->window_ == window) return self->HandleMessage(message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32Platform::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HOTKEY:
      HotKeyPressed(static_cast<std::uint32_t>(wParam));
      return 0;
    case kSideButtonMessage:
      Deliver(lParam != 0 ? static_cast<std::uint32_t>(WM_HOTKEY) : kMsgHotKeyUp,
              static_cast<std::uint32_t>(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kKeyWatchTimerId) {
        WatchHeldKeys();
      } else if (wParam == WindowTimer::kTimerId && timer_.Armed()) {
        Deliver(kMsgTimer, static_cast<std::uint32_t>(ControlId::Timer1));
      }
      return 0;
    case WindowTimer::kDeadlineMessage:
      if (timer_.TakeDeadline(wParam)) {
        Deliver(kMsgTimer, static_cast<std::uint32_t>(ControlId::Timer1));
      }
      return 0;
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) == Control(ControlId::TrackBar1)) {
        const auto position = static_cast<std::int32_t>(
            SendMessageW(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0));
        AnnounceSliderValue(reinterpret_cast<HWND>(lParam), position);
        Deliver(kMsgHScroll, static_cast<std::uint32_t>(ControlId::TrackBar1), position);
      }
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && reinterpret_cast<HWND>(lParam) != nullptr &&
          reinterpret_cast<HWND>(lParam) == Control(ControlId::Button1)) {
        Deliver(kMsgCommand, static_cast<std::uint32_t>(ControlId::Button1));
      } else if (LOWORD(wParam) == IDOK && lParam == 0) {
        // Enter, which the dialog keys pass on as IDOK: on the focused button it presses it, as
        // Space does; elsewhere it does nothing, since the window has no default button.
        HWND button = Control(ControlId::Button1);
        if (button && GetFocus() == button) SendMessageW(button, BM_CLICK, 0, 0);
      }
      return 0;
    case WM_CONTEXTMENU:
      // The controls' own procedures pass a right-click's request on to their parent; from the
      // keyboard (Shift+F10, the Menu key) the position is -1, -1.
      Deliver(kMsgContextMenu, 0, GET_X_LPARAM(lParam) == -1 && GET_Y_LPARAM(lParam) == -1 ? 0 : 1);
      return 0;
    case WM_ENDSESSION:
      // The session ends and the process with it, once this returns.
      if (wParam) Deliver(kMsgEndSession, 0);
      return 0;
    case WM_CLOSE:
      // The window logic decides; closing destroys nothing here.
      Deliver(kMsgClose, 0);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
        if (HWND slider = Control(ControlId::TrackBar1)) SetFocus(slider);
        return 0;
      }
      break;
    case WM_GETDPISCALEDSIZE:
      // Asked before a move to a monitor of another dpi: the size the window will have there
      // under the same rule as WM_DPICHANGED, so that the system places it right at once.
      *reinterpret_cast<SIZE*>(lParam) = WindowSizeFor(static_cast<UINT>(wParam));
      return TRUE;
    case WM_DPICHANGED:
      Layout(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace tapmint::win32
