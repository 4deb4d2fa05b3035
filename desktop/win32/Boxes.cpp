#include "desktop/win32/Boxes.h"

#include <commctrl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <vector>

#include "desktop/win32/ScopedWin.h"
#include "desktop/win32/Text.h"
#include "desktop/win32/Win32Input.h"

namespace tapmint::win32 {
namespace {

constexpr wchar_t kBoxClass[] = L"TapmintBox";
constexpr int kPromptId = 100;
constexpr int kFieldId = 101;
constexpr int kNoteId = 102;

// Places and sizes are those of a dialog whose font has a text height of 13 pixels, scaled by the
// real text height as the main window's are.
constexpr int kMargin = 11;
constexpr int kGap = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kFieldHeight = 21;
constexpr int kLeastWidth = 200;

// One modal box: a popup of the main window with a message loop of its own, as a message box has.
class ModalBox {
 public:
  ModalBox(const BoxOwner& owner, const std::string& title, DWORD style)
      : owner_(owner),
        window_(CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kBoxClass,
                                Widen(title).c_str(), WS_POPUP | style, 0, 0, 0, 0, owner.window,
                                nullptr, owner.instance, this)) {
    ScopedWindowDC dc(window_.get());
    ScopedSelect selected(dc.get(), owner_.font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    textHeight_ = metrics.tmHeight > 0 ? metrics.tmHeight : 13;
  }
  ModalBox(const ModalBox&) = delete;
  ModalBox& operator=(const ModalBox&) = delete;

  explicit operator bool() const { return static_cast<bool>(window_); }
  HWND Window() const { return window_.get(); }
  int Scaled(int value) const { return static_cast<int>(std::lround(value * textHeight_ / 13.0)); }
  int TextHeight() const { return textHeight_; }

  int TextWidth(const std::string& text) const {
    const std::wstring wide = Widen(text);
    ScopedWindowDC dc(window_.get());
    ScopedSelect selected(dc.get(), owner_.font);
    SIZE extent{};
    GetTextExtentPoint32W(dc.get(), wide.c_str(), static_cast<int>(wide.size()), &extent);
    return extent.cx;
  }

  // A control, in tab order: each one is named after the static just before it.
  HWND Add(const wchar_t* className, const std::string& text, DWORD style, int id, RECT place,
           DWORD exStyle = 0) {
    HWND control = CreateWindowExW(
        exStyle, className, Widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, place.left,
        place.top, place.right - place.left, place.bottom - place.top, window_.get(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), owner_.instance, nullptr);
    if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(owner_.font), FALSE);
    return control;
  }

  // Sizes the box to its client area, centres it on its owner, and handles messages until
  // Finish. The owner takes no input meanwhile; its timer and hot keys are handled as ever.
  bool Run(SIZE client, HWND focus) {
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window_.get(), GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(window_.get(), GWL_EXSTYLE));
    RECT frame{0, 0, client.cx, client.cy};
    AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, GetDpiForWindow(window_.get()));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT ownerRect{};
    GetWindowRect(owner_.window, &ownerRect);
    MONITORINFO monitor{sizeof monitor, {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(owner_.window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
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
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got <= 0) {
        // The program ends: the main loop must see the request too.
        if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      if (filter && filter(message)) continue;
      if (IsDialogMessageW(window_.get(), &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // The owner is enabled again before the box goes, so that Windows activates it rather than
    // another program's window.
    return accepted_;
  }

  void Finish(bool accepted) {
    accepted_ = accepted;
    finished_ = true;
    // A loop waiting in GetMessage wakes only for a posted message.
    PostMessageW(window_.get(), WM_NULL, 0, 0);
  }

  // Sees each message the loop takes before the box's dialog keys do; true when it took it.
  std::function<bool(const MSG&)> filter;
  // OK (IDOK, also Enter) and Cancel (IDCANCEL, also Escape); by default each ends the box.
  std::function<void(int command)> onCommand;

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* box = reinterpret_cast<ModalBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (box) {
      switch (message) {
        case WM_COMMAND:
          if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            if (box->onCommand) {
              box->onCommand(LOWORD(wParam));
            } else {
              box->Finish(LOWORD(wParam) == IDOK);
            }
          }
          return 0;
        case WM_CLOSE:
          box->Finish(false);
          return 0;
        case WM_NCDESTROY:
          SetWindowLongPtrW(window, GWLP_USERDATA, 0);
          break;
        default:
          break;
      }
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

 private:
  BoxOwner owner_;
  ScopedWindow window_;
  int textHeight_ = 13;
  bool finished_ = false;
  bool accepted_ = false;
};

RECT Place(int left, int top, int width, int height) {
  return RECT{left, top, left + width, top + height};
}

// The number in an edit field, when it is one within min..max.
std::optional<std::uint32_t> ReadNumber(HWND field, std::uint32_t min, std::uint32_t max) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
  const std::string narrow = Narrow(text);
  std::uint64_t value = 0;
  const char* end = narrow.data() + narrow.size();
  const auto [stop, error] = std::from_chars(narrow.data(), end, value);
  if (narrow.empty() || error != std::errc{} || stop != end || value < min || value > max) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The picker that the low-level mouse hook serves. The hook runs on the thread that set it, the
// window's, inside that thread's wait for messages.
struct PointPick {
  HWND box = nullptr;
  bool pressed = false;
  std::vector<POINT> points;
};
constexpr UINT kPointTakenMessage = WM_APP + 1;
PointPick* activePick = nullptr;

LRESULT CALLBACK PickHook(int code, WPARAM wParam, LPARAM lParam) {
  PointPick* pick = activePick;
  if (code == HC_ACTION && pick) {
    const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    // Synthetic clicks, such as a run's own, are no answer of the user's.
    if (!(event->flags & LLMHF_INJECTED)) {
      if (wParam == WM_LBUTTONDOWN && !pick->pressed) {
        pick->pressed = true;
        pick->points.push_back(event->pt);
        return 1;
      }
      if (wParam == WM_LBUTTONUP && pick->pressed) {
        // The release is kept too: a program that saw only it might act on it.
        pick->pressed = false;
        PostMessageW(pick->box, kPointTakenMessage, 0, 0);
        return 1;
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void RegisterBoxClass(HINSTANCE instance) {
  WNDCLASSEXW boxClass{};
  boxClass.cbSize = sizeof boxClass;
  boxClass.lpfnWndProc = &ModalBox::Procedure;
  boxClass.hInstance = instance;
  boxClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  boxClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  boxClass.lpszClassName = kBoxClass;
  RegisterClassExW(&boxClass);
}

namespace {

// One whole number of a box, with the unit written after it (none for a lone number).
struct NumberField {
  std::uint32_t value;
  std::uint32_t min;
  std::uint32_t max;
  std::string unit;
};

// The prompt, the fields side by side, OK and Cancel; the numbers once each is within its range
// and `accept` takes them all. A number that is not is refused with a beep and the box stays
// open at that field.
std::optional<std::vector<std::uint32_t>> AskNumbers(
    const BoxOwner& owner, const std::string& title, const std::string& prompt,
    const std::vector<NumberField>& fields,
    const std::function<bool(const std::vector<std::uint32_t>&)>& accept) {
  ModalBox box(owner, title, WS_CAPTION | WS_SYSMENU);
  if (!box) return std::nullopt;
  const int margin = box.Scaled(kMargin);
  const int gap = box.Scaled(kGap);
  const int buttonWidth = box.Scaled(kButtonWidth);
  const int buttonHeight = box.Scaled(kButtonHeight);
  const int width =
      std::max({box.TextWidth(prompt), 2 * buttonWidth + gap, box.Scaled(kLeastWidth)});
  const int fieldTop = margin + box.TextHeight() + box.Scaled(4);
  const int buttonsTop = fieldTop + box.Scaled(kFieldHeight) + margin;
  box.Add(WC_STATICW, prompt, SS_LEFT | SS_NOPREFIX, kPromptId,
          Place(margin, margin, width, box.TextHeight()));
  // The fields share the width, each followed by its unit.
  int units = 0;
  for (const NumberField& field : fields)
    units += field.unit.empty() ? 0 : box.TextWidth(field.unit) + gap;
  const int count = static_cast<int>(fields.size());
  const int fieldWidth = (width - units - gap * (count - 1)) / count;
  std::vector<HWND> edits;
  int left = margin;
  for (int i = 0; i < count; ++i) {
    const NumberField& field = fields[static_cast<std::size_t>(i)];
    // The first field keeps the lone number's identifier; the others follow the note's.
    const int id = i == 0 ? kFieldId : kNoteId + i;
    HWND edit =
        box.Add(WC_EDITW, std::to_string(field.value), WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, id,
                Place(left, fieldTop, fieldWidth, box.Scaled(kFieldHeight)), WS_EX_CLIENTEDGE);
    if (!edit) return std::nullopt;
    SendMessageW(edit, EM_LIMITTEXT, std::to_string(field.max).size(), 0);
    edits.push_back(edit);
    left += fieldWidth + gap;
    if (!field.unit.empty()) {
      const int unitWidth = box.TextWidth(field.unit);
      box.Add(WC_STATICW, field.unit, SS_LEFT | SS_NOPREFIX, 0,
              Place(left - gap / 2, fieldTop + box.Scaled(3), unitWidth, box.TextHeight()));
      left += unitWidth + gap;
    }
  }
  box.Add(WC_BUTTONW, "确定", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK,
          Place(margin + width - 2 * buttonWidth - gap, buttonsTop, buttonWidth, buttonHeight));
  box.Add(WC_BUTTONW, "取消", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL,
          Place(margin + width - buttonWidth, buttonsTop, buttonWidth, buttonHeight));
  SendMessageW(edits.front(), EM_SETSEL, 0, -1);

  std::optional<std::vector<std::uint32_t>> answer;
  box.onCommand = [&](int command) {
    if (command == IDCANCEL) {
      box.Finish(false);
      return;
    }
    std::vector<std::uint32_t> numbers;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      const auto number = ReadNumber(edits[i], fields[i].min, fields[i].max);
      if (!number) {
        // Out of range, or no number at all: the user corrects it in place.
        MessageBeep(MB_ICONWARNING);
        SetFocus(edits[i]);
        SendMessageW(edits[i], EM_SETSEL, 0, -1);
        return;
      }
      numbers.push_back(*number);
    }
    if (!accept(numbers)) {
      MessageBeep(MB_ICONWARNING);
      SetFocus(edits.front());
      return;
    }
    answer = std::move(numbers);
    box.Finish(true);
  };
  if (!box.Run(SIZE{width + 2 * margin, buttonsTop + buttonHeight + margin}, edits.front())) {
    return std::nullopt;
  }
  return answer;
}

}  // namespace

std::optional<std::uint32_t> AskNumberBox(const BoxOwner& owner, const std::string& title,
                                          const std::string& prompt, std::uint32_t value,
                                          std::uint32_t min, std::uint32_t max) {
  const auto numbers = AskNumbers(owner, title, prompt, {{value, min, max, {}}},
                                  [](const std::vector<std::uint32_t>&) { return true; });
  if (!numbers) return std::nullopt;
  return numbers->front();
}

std::optional<std::uint32_t> AskTimeBox(const BoxOwner& owner, const std::string& title,
                                        const std::string& prompt, std::uint32_t valueMs,
                                        std::uint32_t maxMs) {
  static constexpr std::uint32_t kSizes[] = {3600000, 60000, 1000, 1};
  const auto total = [](const std::vector<std::uint32_t>& parts) {
    std::uint64_t ms = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) ms += std::uint64_t{kSizes[i]} * parts[i];
    return ms;
  };
  const std::vector<NumberField> fields = {
      {valueMs / 3600000, 0, maxMs / 3600000, "小时"},
      {valueMs / 60000 % 60, 0, 59, "分"},
      {valueMs / 1000 % 60, 0, 59, "秒"},
      {valueMs % 1000, 0, 999, "毫秒"},
  };
  const auto parts = AskNumbers(
      owner, title, prompt, fields,
      [&](const std::vector<std::uint32_t>& numbers) { return total(numbers) <= maxMs; });
  if (!parts) return std::nullopt;
  return static_cast<std::uint32_t>(total(*parts));
}

std::optional<KeyCombo> CaptureKeyBox(const BoxOwner& owner, const std::string& title,
                                      const std::string& prompt, KeyUse use) {
  ModalBox box(owner, title, WS_CAPTION | WS_SYSMENU);
  if (!box) return std::nullopt;
  const int margin = box.Scaled(kMargin);
  const int width = std::max(box.TextWidth(prompt), box.Scaled(kLeastWidth));
  const int noteTop = margin + box.TextHeight() + box.Scaled(kGap);
  box.Add(WC_STATICW, prompt, SS_LEFT | SS_NOPREFIX, kPromptId,
          Place(margin, margin, width, box.TextHeight()));
  HWND note = box.Add(WC_STATICW, "", SS_LEFT | SS_NOPREFIX, kNoteId,
                      Place(margin, noteTop, width, box.TextHeight()));

  std::optional<KeyCombo> combo;
  // Every key goes to the box before the dialog keys see it: Tab, Enter and Escape with
  // modifiers are combinations like any other, and Alt or F10 must not open the system menu.
  box.filter = [&](const MSG& message) {
    // A side button of the mouse over the box, for a hot key.
    const bool sideButton = message.message == WM_XBUTTONDOWN && use == KeyUse::HotKey;
    if (message.hwnd != box.Window() ||
        ((message.message < WM_KEYFIRST || message.message > WM_KEYLAST) && !sideButton)) {
      return false;
    }
    const bool repeated = (message.lParam & (1 << 30)) != 0;
    if (!sideButton &&
        ((message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) || repeated)) {
      return true;  // a key held since before the box opened is no answer either
    }
    KeyCombo pressed{ModifiersDown([](WORD key) { return (GetKeyState(key) & 0x8000) != 0; }),
                     static_cast<std::uint32_t>(message.wParam)};
    if (sideButton) {
      pressed.virtualKey = GET_XBUTTON_WPARAM(message.wParam) == XBUTTON2 ? kVkMouse5 : kVkMouse4;
    }
    if (pressed.virtualKey == VK_ESCAPE && pressed.modifiers == 0) {
      box.Finish(false);
    } else if (!KeyName(pressed.virtualKey)) {
      // A modifier alone, or a key that no hot key can use: the box waits on.
    } else if (use == KeyUse::Press) {
      combo = pressed;
      box.Finish(true);
    } else if (!UsableHotKey(pressed)) {
      // A key that types needs Ctrl, Alt or Win: say what was pressed and wait on.
      SetWindowTextW(note, Widen(KeyComboText(pressed) + std::string(kRefusedKeyMark)).c_str());
    } else {
      combo = pressed;
      box.Finish(true);
    }
    return true;
  };
  if (!box.Run(SIZE{width + 2 * margin, noteTop + box.TextHeight() + margin}, nullptr)) {
    return std::nullopt;
  }
  return combo;
}

std::optional<std::vector<TPoint>> PickPointsBox(const BoxOwner& owner, const std::string& prompt) {
  ModalBox box(owner, prompt, WS_BORDER);
  if (!box) return std::nullopt;
  const int margin = box.Scaled(kMargin);
  const int width = box.TextWidth(prompt);
  const int noteTop = margin + box.TextHeight() + box.Scaled(kGap);
  box.Add(WC_STATICW, prompt, SS_LEFT | SS_NOPREFIX, kPromptId,
          Place(margin, margin, width, box.TextHeight()));
  // The points taken so far, as a number that a screen reader reads too.
  HWND note = box.Add(WC_STATICW, "0", SS_LEFT | SS_NOPREFIX, kNoteId,
                      Place(margin, noteTop, width, box.TextHeight()));

  PointPick pick{box.Window(), false, {}};
  const auto counted = [&] {
    SetWindowTextW(note, std::to_wstring(pick.points.size()).c_str());
    if (pick.points.size() >= kMaxPoints) box.Finish(true);
  };
  // Enter ends (IDOK), Escape cancels (IDCANCEL), Backspace takes the last point back.
  box.onCommand = [&](int command) {
    box.Finish(command == IDOK && !pick.points.empty() && !pick.pressed);
  };
  box.filter = [&](const MSG& message) {
    if (message.hwnd == box.Window() && message.message == kPointTakenMessage) {
      counted();
      return true;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_BACK) {
      if (!pick.points.empty() && !pick.pressed) pick.points.pop_back();
      counted();
      return true;
    }
    return false;
  };
  // A low-level hook sees the click before any window does, wherever it lands, and can keep it.
  ScopedHook hook(SetWindowsHookExW(WH_MOUSE_LL, &PickHook, owner.instance, 0));
  if (!hook) return std::nullopt;
  activePick = &pick;
  const bool picked =
      box.Run(SIZE{width + 2 * margin, noteTop + box.TextHeight() + margin}, nullptr);
  activePick = nullptr;
  if (!picked || pick.points.empty()) return std::nullopt;
  std::vector<TPoint> points;
  for (const POINT& point : pick.points) points.push_back(TPoint{point.x, point.y});
  return points;
}

}  // namespace tapmint::win32
