#include "desktop/win32/Win32Platform.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Exceptions.h"
#include "desktop/Accessibility.h"
#include "desktop/win32/Text.h"
#include "settings/UserSettings.h"

namespace tapmint::win32 {
namespace {

Win32Platform* sideButtonPlatform = nullptr;  // the platform whose hook is set
constexpr UINT kSideButtonMessage = WM_APP + 2;

constexpr wchar_t kWindowClass[] = L"TapmintMainWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;
constexpr int kResourceIcon = 1;

}  // namespace

Win32Platform::Win32Platform(HINSTANCE instance) : instance_(instance) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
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

bool Win32Platform::RegisterHotKey(std::uint32_t id, std::uint32_t modifiers,
                                   std::uint32_t virtualKey) {
  if (IsMouseKey(virtualKey)) {
    const KeyCombo combo{modifiers, virtualKey};
    for (const auto& [other, taken] : sideButtonKeys_) {
      if (taken == combo) return false;  // as RegisterHotKey refuses a combination taken
    }
    if (!sideButtonHook_) {
      sideButtonPlatform = this;
      sideButtonHook_.reset(SetWindowsHookExW(WH_MOUSE_LL, &SideButtonHook, instance_, 0));
      if (!sideButtonHook_) return false;
    }
    sideButtonKeys_[id] = combo;
    return true;
  }
  // Without MOD_NOREPEAT a held key sends WM_HOTKEY at the keyboard's repeat rate, and each one
  // would restart the first countdown of a run.
  const bool registered =
      ::RegisterHotKey(window_, static_cast<int>(id), modifiers | MOD_NOREPEAT, virtualKey) != 0;
  if (registered) hotKeyKeys_[id] = virtualKey;
  return registered;
}

void Win32Platform::UnregisterHotKey(std::uint32_t id) {
  if (sideButtonKeys_.erase(id) != 0) {
    heldSideButtons_.erase(id);
    if (sideButtonKeys_.empty()) sideButtonHook_.reset();
    return;
  }
  ::UnregisterHotKey(window_, static_cast<int>(id));
  hotKeyKeys_.erase(id);
  heldHotKeys_.erase(id);
}

void Win32Platform::ShowMessageBox(const std::string& text, const std::string& caption,
                                   BoxIcon icon) {
  // A warning belongs to the main window, shown or not; an error to whichever window of ours is
  // active, or to none during start-up.
  HWND owner = icon == BoxIcon::Warning ? window_ : GetActiveWindow();
  const UINT flags = MB_OK | (icon == BoxIcon::Warning ? MB_ICONWARNING : MB_ICONERROR) |
                     (owner ? 0 : MB_TASKMODAL);
  MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(), flags);
}

bool Win32Platform::ReadCursorPos(TPoint& point) {
  POINT cursor;
  if (!GetCursorPos(&cursor)) return false;
  point.X = cursor.x;
  point.Y = cursor.y;
  return true;
}

namespace {

// Menus take '&' as the mark of an access key; each is doubled so that the text shows as it is.
std::wstring MenuText(const std::string& text) {
  std::wstring shown;
  for (const wchar_t c : Widen(text)) {
    if (c == L'&') shown += L'&';
    shown += c;
  }
  return shown;
}

// The native menu of the entries; nothing when the system cannot make it.
ScopedMenu BuildMenu(const std::vector<MenuEntry>& entries) {
  ScopedMenu menu(CreatePopupMenu());
  if (!menu) return menu;
  for (const MenuEntry& entry : entries) {
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    std::wstring text = MenuText(entry.text);
    ScopedMenu submenu;
    if (entry.command == 0 && entry.submenu.empty()) {
      item.fMask = MIIM_FTYPE;
      item.fType = MFT_SEPARATOR;
    } else {
      item.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE | MIIM_ID;
      item.fType = MFT_STRING | (entry.radio ? MFT_RADIOCHECK : 0);
      item.fState = entry.checked ? MFS_CHECKED : MFS_UNCHECKED;
      item.wID = entry.command;
      item.dwTypeData = text.data();
      if (!entry.submenu.empty()) {
        submenu = BuildMenu(entry.submenu);
        if (!submenu) return ScopedMenu();
        item.fMask |= MIIM_SUBMENU;
        item.hSubMenu = submenu.get();
      }
    }
    if (!InsertMenuItemW(menu.get(), static_cast<UINT>(GetMenuItemCount(menu.get())), TRUE,
                         &item)) {
      return ScopedMenu();
    }
    submenu.release();  // the menu destroys it with itself
  }
  return menu;
}

DWORD PressFlag(MouseButton button) {
  switch (button) {
    case MouseButton::Right:
      return MOUSEEVENTF_RIGHTDOWN;
    case MouseButton::Middle:
      return MOUSEEVENTF_MIDDLEDOWN;
    case MouseButton::Left:
      break;
  }
  return MOUSEEVENTF_LEFTDOWN;
}

DWORD ReleaseFlag(MouseButton button) {
  switch (button) {
    case MouseButton::Right:
      return MOUSEEVENTF_RIGHTUP;
    case MouseButton::Middle:
      return MOUSEEVENTF_MIDDLEUP;
    case MouseButton::Left:
      break;
  }
  return MOUSEEVENTF_LEFTUP;
}

INPUT MouseInput(DWORD flags, LONG dx = 0, LONG dy = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = dx;
  input.mi.dy = dy;
  input.mi.dwFlags = flags;
  return input;
}

// Absolute coordinates run from 0 to 65535 across the virtual screen, and the system takes a
// pixel as the coordinate times the screen's extent over 65536, cut down. Rounding up is what
// lands on exactly the pixel asked for.
LONG Normalised(LONG pixel, int origin, int extent) {
  if (extent <= 0) return 0;
  const std::int64_t scaled = (std::int64_t{pixel} - origin) * 65536;
  const std::int64_t rounded = scaled >= 0 ? (scaled + extent - 1) / extent : scaled / extent;
  return static_cast<LONG>(std::clamp<std::int64_t>(rounded, 0, 65535));
}

INPUT MoveTo(POINT at) {
  return MouseInput(
      MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK,
      Normalised(at.x, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN)),
      Normalised(at.y, GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)));
}

// The left key of each modifier bit, which a key's press uses.
WORD ModifierKey(std::uint32_t bit) {
  switch (bit) {
    case kModCtrl:
      return VK_LCONTROL;
    case kModAlt:
      return VK_LMENU;
    case kModShift:
      return VK_LSHIFT;
    default:
      return VK_LWIN;
  }
}

// A key's press or release with its scan code too, which programs that read the keyboard by
// position (games among them) go by.
INPUT KeyInput(WORD virtualKey, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  // The keys of the navigation block and the Windows key are extended keys: without the flag
  // their scan codes would be the number pad's.
  switch (virtualKey) {
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_LWIN:
    case VK_SNAPSHOT:
      input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
      break;
    default:
      break;
  }
  return input;
}

std::uint32_t ModifiersHeldNow() {
  const auto held = [](int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; };
  std::uint32_t modifiers = 0;
  if (held(VK_CONTROL)) modifiers |= kModCtrl;
  if (held(VK_MENU)) modifiers |= kModAlt;
  if (held(VK_SHIFT)) modifiers |= kModShift;
  if (held(VK_LWIN) || held(VK_RWIN)) modifiers |= kModWin;
  return modifiers;
}

}  // namespace

std::uint32_t Win32Platform::ShowPopupMenu(const std::vector<MenuEntry>& entries, bool atPointer) {
  if (!window_) return 0;
  ScopedMenu menu = BuildMenu(entries);
  if (!menu) return 0;
  POINT at{};
  HWND focus = GetFocus();
  if (atPointer || !focus || (focus != window_ && !IsChild(window_, focus))) {
    if (atPointer) GetCursorPos(&at);
    if (!atPointer) ClientToScreen(window_, &at);
  } else {
    // From the keyboard the menu opens at the control that has the focus.
    RECT rect{};
    GetWindowRect(focus, &rect);
    at = POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(window_);
  const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  // The menu's own loop goes on dispatching the window's timer ticks and hot keys.
  return static_cast<std::uint32_t>(
      TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | align | TPM_TOPALIGN, at.x, at.y,
                     0, window_, nullptr));
}

std::optional<std::uint32_t> Win32Platform::AskNumber(const std::string& title,
                                                      const std::string& prompt,
                                                      std::uint32_t value, std::uint32_t min,
                                                      std::uint32_t max) {
  if (!window_) return std::nullopt;
  return AskNumberBox(BoxesOwner(), title, prompt, value, min, max);
}

std::optional<std::uint32_t> Win32Platform::AskDuration(const std::string& title,
                                                        const std::string& prompt,
                                                        std::uint32_t valueMs,
                                                        std::uint32_t maxMs) {
  if (!window_) return std::nullopt;
  return AskTimeBox(BoxesOwner(), title, prompt, valueMs, maxMs);
}

std::optional<KeyCombo> Win32Platform::CaptureKeyCombo(const std::string& title,
                                                       const std::string& prompt, KeyUse use) {
  if (!window_) return std::nullopt;
  return CaptureKeyBox(BoxesOwner(), title, prompt, use);
}

std::optional<std::vector<TPoint>> Win32Platform::PickScreenPoints(const std::string& prompt) {
  if (!window_) return std::nullopt;
  return PickPointsBox(BoxesOwner(), prompt);
}

std::uint32_t Win32Platform::HeldModifiers() {
  return ModifiersHeldNow();
}

ClickOutcome Win32Platform::SendSteps(const ClickStretch& stretch) {
  // The stretch in one call: no real mouse event can come between its steps, and the system
  // takes it whole or not at all. Presses and releases carry neither a move nor coordinates: the
  // button acts wherever the pointer stands. A move goes to the point and back within the click,
  // so the user's own pointer is where it was once the click is over. While the secure desktop
  // has the input (lock screen, UAC prompt, Ctrl+Alt+Del) SendInput inserts fewer events than
  // asked for. Clicks that UIPI drops on their way to an elevated window are counted as sent:
  // Windows does not report them.
  const UINT asked = static_cast<UINT>(stretch.size());
  const UINT inserted = SendStretch(stretch);
  if (inserted == asked) return ClickOutcome::Taken;
  // A press without its release would leave the button or key held down for every program, and
  // a pointer moved to the point would stay there: should the system ever take only part of the
  // stretch, what sets both right follows on its own.
  ClickPlan partial;
  partial.count = 1;
  for (UINT i = 0; i < inserted; ++i) partial.stretches[0].Add(stretch[i]);
  const ClickStretch rest = LettingGo(partial, 1);
  if (!rest.empty()) SendStretch(rest);
  return ClickOutcome::Refused;
}

UINT Win32Platform::SendStretch(const ClickStretch& stretch) {
  // On the stack, since a tick allocates nothing.
  std::array<INPUT, ClickStretch::kMaxSteps> inputs{};
  UINT asked = 0;
  for (const ClickStep& step : stretch) {
    switch (step.kind) {
      case StepKind::MoveTo: {
        POINT standing{};
        if (!GetCursorPos(&standing)) return 0;  // nothing has gone yet
        // A pointer that reads as still at the previous click's point has not moved since the
        // move back: the reading lags behind it (Wine takes the X server's late word for where
        // the pointer went, once it crossed into another window). The user's pointer is where
        // that move back put it.
        const bool echo =
            lastMoveTo_ && standing.x == lastMoveTo_->x && standing.y == lastMoveTo_->y;
        if (!echo) back_ = standing;
        lastMoveTo_ = POINT{step.point.X, step.point.Y};
        inputs[asked++] = MoveTo(*lastMoveTo_);
      } break;
      case StepKind::Press:
      case StepKind::Release: {
        const bool down = step.kind == StepKind::Press;
        if (step.key != 0) {
          inputs[asked++] = KeyInput(static_cast<WORD>(step.key), down);
        } else {
          inputs[asked++] = MouseInput(down ? PressFlag(step.button) : ReleaseFlag(step.button));
        }
        break;
      }
      case StepKind::ModifierPress:
      case StepKind::ModifierRelease:
        inputs[asked++] = KeyInput(ModifierKey(step.key), step.kind == StepKind::ModifierPress);
        break;
      case StepKind::MoveBack:
        inputs[asked++] = MoveTo(back_);
        break;
    }
  }
  return asked == 0 ? 0 : SendInput(asked, inputs.data(), sizeof(INPUT));
}

LRESULT CALLBACK Win32Platform::SideButtonHook(int code, WPARAM wParam, LPARAM lParam) {
  Win32Platform* self = sideButtonPlatform;
  if (code == HC_ACTION && self && (wParam == WM_XBUTTONDOWN || wParam == WM_XBUTTONUP)) {
    const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    const std::uint32_t button = HIWORD(event->mouseData) == XBUTTON2 ? kVkMouse5 : kVkMouse4;
    const bool down = wParam == WM_XBUTTONDOWN;
    // A press of a registered combination, and the release of a button so taken, are kept from
    // every program; the window hears of them once this hook has returned, as the system wants
    // a low-level hook to return at once.
    std::optional<std::uint32_t> taken;
    if (down) {
      const KeyCombo pressed{ModifiersHeldNow(), button};
      for (const auto& [id, combo] : self->sideButtonKeys_) {
        if (combo == pressed) taken = id;
      }
      if (taken) self->heldSideButtons_[*taken] = button;
    } else {
      for (auto held = self->heldSideButtons_.begin(); held != self->heldSideButtons_.end();) {
        if (held->second == button) {
          taken = held->first;
          held = self->heldSideButtons_.erase(held);
        } else {
          ++held;
        }
      }
    }
    if (taken) {
      PostMessageW(self->window_, kSideButtonMessage, *taken, down ? 1 : 0);
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void Win32Platform::WatchHeldKeys() {
  std::vector<std::uint32_t> released;
  for (const auto& [id, key] : heldHotKeys_) {
    if (!(GetAsyncKeyState(static_cast<int>(key)) & 0x8000)) released.push_back(id);
  }
  for (const std::uint32_t id : released) heldHotKeys_.erase(id);
  if (heldHotKeys_.empty()) KillTimer(window_, kKeyWatchTimerId);
  for (const std::uint32_t id : released) Deliver(kMsgHotKeyUp, id);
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
    case WM_HOTKEY: {
      const auto id = static_cast<std::uint32_t>(wParam);
      // A key still held is not pressed again: what comes meanwhile is the keyboard's
      // auto-repeat, which systems that ignore MOD_NOREPEAT (some Wine versions) still post.
      if (heldHotKeys_.contains(id)) return 0;
      if (const auto key = hotKeyKeys_.find(id); key != hotKeyKeys_.end()) {
        heldHotKeys_[id] = key->second;
        SetTimer(window_, kKeyWatchTimerId, kKeyWatchMs, nullptr);
      }
      Deliver(WM_HOTKEY, id);
      return 0;
    }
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
