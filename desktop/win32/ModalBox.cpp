/*
 * Builds a popup window with hand-placed controls and runs a nested message loop on it until there
 * is an answer. A caller constructs the box, adds controls, sets the callbacks and then calls Run,
 * which sizes, centres and shows the window. A message that the loop takes is offered to the
 * filter, the Enter check and the dialog keys before it is dispatched. Procedure finds the box
 * through the window's user data and passes the message to Handle, which turns commands into
 * callbacks or into Finish, whose two flags end the loop and give Run its result.
 */
#include "desktop/win32/ModalBox.h"

#include <commctrl.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "desktop/SequenceEditor.h"
#include "desktop/win32/Text.h"

namespace tapmint::win32 {
namespace {

constexpr wchar_t kBoxClass[] = L"TapmintBox";

}  // namespace

void RegisterBoxClass(HINSTANCE instance) {
  WNDCLASSEXW boxClass{};
  boxClass.cbSize = sizeof boxClass;
  boxClass.lpfnWndProc = &ModalBox::Procedure;
  boxClass.hInstance = instance;
  boxClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A window class takes a system colour in place of a brush as the colour's index plus one.
  boxClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  boxClass.lpszClassName = kBoxClass;
  RegisterClassExW(&boxClass);
}

ModalBox::ModalBox(const BoxOwner& owner, const std::string& title, DWORD style)
    : owner_(owner),
      window_(CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kBoxClass,
                              Widen(title).c_str(), WS_POPUP | style, 0, 0, 0, 0, owner.window,
                              nullptr, owner.instance, this)) {
  ScopedWindowDC dc(window_.get());
  ScopedSelect selected(dc.get(), owner_.font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc.get(), &metrics);
  // Without a measured height the layout falls back to 13, at which Scaled leaves sizes unchanged.
  textHeight_ = metrics.tmHeight > 0 ? metrics.tmHeight : 13;
}

int ModalBox::Scaled(int value) const {
  // With a text height of 20, a margin of 11 becomes 220 / 13 = 16.9, rounded to 17.
  return static_cast<int>(std::lround(value * textHeight_ / 13.0));
}

int ModalBox::TextWidth(const std::string& text, bool accessKey) const {
  std::wstring wide = Widen(text);
  if (accessKey) {
    // "&&" shows one "&"; a lone "&" underlines the next character and shows nothing itself.
    std::wstring shown;
    for (std::size_t i = 0; i < wide.size(); ++i) {
      // Of "A&&B" the first "&" is skipped and the second kept; "&Go" leaves "Go". A "&" at the
      // very end has nothing to mark and is measured.
      if (wide[i] == L'&' && i + 1 < wide.size()) ++i;
      shown += wide[i];
    }
    wide = std::move(shown);
  }
  ScopedWindowDC dc(window_.get());
  ScopedSelect selected(dc.get(), owner_.font);
  SIZE extent{};
  GetTextExtentPoint32W(dc.get(), wide.c_str(), static_cast<int>(wide.size()), &extent);
  return extent.cx;
}

HWND ModalBox::Add(const wchar_t* className, const std::string& text, DWORD style, int id,
                   RECT place, DWORD exStyle) {
  // For a child window the menu argument carries the control's identifier, which WM_COMMAND later
  // brings back.
  HWND control = CreateWindowExW(
      exStyle, className, Widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, place.left, place.top,
      place.right - place.left, place.bottom - place.top, window_.get(),
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), owner_.instance, nullptr);
  if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(owner_.font), FALSE);
  return control;
}

HWND ModalBox::AddNumberField(std::uint32_t value, std::uint32_t max, int id, RECT place) {
  HWND field = Add(WC_EDITW, std::to_string(value), WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, id,
                   place, WS_EX_CLIENTEDGE);
  // The limit is the digit count of max: for 59 it is 2, so 99 can still be typed and is left for
  // TakeNumber to refuse.
  if (field) SendMessageW(field, EM_LIMITTEXT, std::to_string(max).size(), 0);
  return field;
}

// Laid out from the right: at scale one with right at 211, Cancel spans 136 to 211 and OK 54 to
// 129. OK is added first and so comes first in tab order.
void ModalBox::AddOkCancel(int right, int top) {
  const int width = Scaled(kBoxButtonWidth);
  const int height = Scaled(kBoxButtonHeight);
  Add(WC_BUTTONW, kOk, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK,
      Place(right - 2 * width - Scaled(kBoxGap), top, width, height));
  Add(WC_BUTTONW, kCancel, WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL,
      Place(right - width, top, width, height));
}

std::optional<std::uint32_t> ModalBox::TakeNumber(HWND field, std::uint32_t min,
                                                  std::uint32_t max) const {
  const auto number = ReadNumber(field, min, max);
  if (!number) {
    // Out of range, or no number at all: the user corrects it in place.
    MessageBeep(MB_ICONWARNING);
    SetFocus(field);
    SendMessageW(field, EM_SETSEL, 0, -1);
  }
  return number;
}

bool ModalBox::Run(SIZE client, HWND focus) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window_.get(), GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(window_.get(), GWL_EXSTYLE));
  RECT frame{0, 0, client.cx, client.cy};
  // The caller gives the client size only; the frame and any caption are added for the window's
  // dpi.
  AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, GetDpiForWindow(window_.get()));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT ownerRect{};
  GetWindowRect(owner_.window, &ownerRect);
  MONITORINFO monitor{sizeof monitor, {}, {}, 0};
  GetMonitorInfoW(MonitorFromWindow(owner_.window, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  // An owner from 100 to 900 and a box 300 wide give (1000 - 300) / 2 = 350. The upper bound never
  // falls below the lower, as clamp requires, so a box wider than the work area starts at its left
  // edge.
  const int left = std::clamp<int>((ownerRect.left + ownerRect.right - width) / 2, work.left,
                                   std::max<int>(work.left, work.right - width));
  const int top = std::clamp<int>((ownerRect.top + ownerRect.bottom - height) / 2, work.top,
                                  std::max<int>(work.top, work.bottom - height));
  SetWindowPos(window_.get(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

  ScopedDisable ownerDisabled(owner_.window);
  ShowWindow(window_.get(), SW_SHOW);
  SetFocus(focus ? focus : window_.get());
  MSG message;
  while (!finished_) {
    // The null window takes in messages for the whole thread, which is how the owner's timer gets
    // through this loop.
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      // The program ends: the main loop must see the request too.
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (filter && filter(message)) continue;
    if (PressFocusedButton(message)) continue;
    // IsDialogMessageW dispatches what it handles, so such a message must not be dispatched a
    // second time below.
    if (IsDialogMessageW(window_.get(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The owner is enabled again before the box goes, so that Windows activates it rather than
  // another program's window.
  return accepted_;
}

// Only ends the loop: the window stays until the box is destroyed, so its controls can still be
// read after Run. Nothing sets finished_ back, so a box serves one Run.
void ModalBox::Finish(bool accepted) {
  accepted_ = accepted;
  finished_ = true;
  // A loop waiting in GetMessage wakes only for a posted message.
  PostMessageW(window_.get(), WM_NULL, 0, 0);
}

bool ModalBox::PressFocusedButton(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN) return false;
  HWND focus = GetFocus();
  // A push button that is not the default reports DLGC_UNDEFPUSHBUTTON. With the focus on OK, the
  // default, the test fails and Enter is left to the dialog keys.
  if (!focus || !IsChild(window_.get(), focus) ||
      !(SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)) {
    return false;
  }
  // The box is no dialog, which would make the focused button its default: the dialog keys
  // would take Enter for OK.
  SendMessageW(window_.get(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
               reinterpret_cast<LPARAM>(focus));
  return true;
}

LRESULT ModalBox::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // The dialog keys send these same identifiers for Enter and Escape, so keys and button
      // clicks share this path.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        if (onCommand) {
          onCommand(LOWORD(wParam));
        } else {
          Finish(LOWORD(wParam) == IDOK);
        }
      } else if (onControl) {
        onControl(LOWORD(wParam), HIWORD(wParam));
      }
      return 0;
    case WM_NOTIFY:
      return onNotify ? onNotify(*reinterpret_cast<const NMHDR*>(lParam)) : 0;
    case WM_NEXTDLGCTL: {
      // What the dialog keys ask of a dialog: a label's access key moves the focus to the control
      // after it, an arrow key to the next of a group. A dialog's own procedure would do it.
      HWND next = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                 : GetNextDlgTabItem(window, GetFocus(), wParam != 0);
      if (next) {
        // Controls with selectable text, such as edit fields, get it selected whole, so that
        // typing replaces it.
        if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
          SendMessageW(next, EM_SETSEL, 0, -1);
        }
        SetFocus(next);
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) lastFocus_ = focus;
      } else if (lastFocus_ && IsChild(window, lastFocus_) && !HIWORD(wParam)) {
        SetFocus(lastFocus_);
        // The default handling would move the focus to the box itself.
        return 0;
      }
      break;
    case WM_CLOSE:
      // The default handling would destroy the window here and leave the loop without its box.
      Finish(false);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK ModalBox::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // The constructor passes the box as the creation parameter. Messages that come before
    // WM_NCCREATE find no pointer and get the default handling.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* box = reinterpret_cast<ModalBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // The box was read just above, so this last message still reaches it.
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  return box ? box->Handle(window, message, wParam, lParam)
             : DefWindowProcW(window, message, wParam, lParam);
}

// RECT holds edges, not sizes: left 11 and width 200 give a right edge of 211.
RECT Place(int left, int top, int width, int height) {
  return RECT{left, top, left + width, top + height};
}

std::string ControlText(HWND control) {
  // The extra place is for the terminating null that GetWindowTextW writes; resizing to the count
  // it returns drops that again.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return Narrow(text);
}

std::optional<std::uint32_t> ReadNumber(HWND field, std::uint32_t min, std::uint32_t max) {
  const std::string narrow = ControlText(field);
  std::uint64_t value = 0;
  const char* end = narrow.data() + narrow.size();
  const auto [stop, error] = std::from_chars(narrow.data(), end, value);
  // The whole text has to be digits: "12a" stops before the end and is refused, as are a sign, a
  // space and a number too large for 64 bits. Leading zeros pass, so "007" is 7.
  if (narrow.empty() || error != std::errc{} || stop != end || value < min || value > max) {
    return std::nullopt;
  }
  // The check against max has already brought the value within 32 bits.
  return static_cast<std::uint32_t>(value);
}

}  // namespace tapmint::win32
